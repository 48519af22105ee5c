// Bitmap resources as toolkit pictures, and drawing them into windows with the raster modes that
// the bars, tool buttons and markers use.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

// Draw modes of bmp_drawResourceBitmap.
enum : int32_t {
    BMP_MODE_COPY = 0,  // the picture as it is; pressed: inverted against the window
    BMP_MODE_COLOUR =
        1,  // the picture's dark pixels in the colour; pressed: picture AND NOT window
    BMP_MODE_NOT_XOR = 2,  // NOT (picture XOR window): drawing it twice restores the window
    BMP_MODE_MERGE = 3,    // NOT picture OR window; pressed: picture OR window
    BMP_MODE_MASK = 4711,  // the colour where the picture is white
};

// The picture resource id as a toolkit picture, or null when there is none. The name of a logo
// or BMP file in place of an id is not taken yet: null.
WINDOW bmp_loadPicture(int32_t id, const char* name);
// Destroys the picture; null is ignored.
void bmp_destroyPicture(WINDOW picture);
// Copies a rectangle-sized part of the picture from the source corner (null: its top-left corner)
// into the rectangle of the window, by the draw mode and state; colour is the mode's colour.
// nativeFlag is always 0 (a toolkit window).
void bmp_drawResourceBitmap(WINDOW win, int16_t nativeFlag, WINDOW picture, const PNT* source,
                            const RCT* rect, COLOR colour, int16_t state, int32_t mode);
