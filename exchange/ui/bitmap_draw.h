// Drawing a loaded image into a window.
#pragma once

#include "platform/xvt/xvt.h"

struct BitmapHandle;

// Draws the image stretched into rct of win, clipped to the window. 0; -1 for a missing window,
// rectangle or handle; -2 when the handle holds no DIB the program can draw.
int bmp_drawDib(WINDOW win, const RCT* rct, const BitmapHandle* bmp);
