// Drawing a loaded image into a window.
#pragma once

#include "platform/xvt/xvt.h"

struct BitmapHandle;

// Draws the image stretched into rct of win, {top, left, bottom, right}: a right side left of
// the left one mirrors it left-right, a bottom above the top mirrors it top-bottom. Only the
// part of the image over the window is converted and drawn. 1; -1 for a missing window,
// rectangle or handle; -2 when the handle holds no DIB the program can draw.
int bmp_drawDib(WINDOW win, const RCT* rct, const BitmapHandle* bmp);
