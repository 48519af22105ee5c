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

// The picture resource id as a toolkit picture, or null when there is none. With id -1 the
// monochrome preview of the logo file or BMP file name, a plain name in the logo directory:
// null for another name, a logo version other than 1024 and 768, or an image that is not a
// 1-bit BMP whose sizes agree with the file.
WINDOW bmp_loadPicture(int32_t id, const char* name);
// Draws the outline of the compact contour file path (a plain name: in the logo directory) into
// a width x height monochrome picture and stores it as a BMP image: with separate 0 appended to
// the file, whose header's preview size and offset then point at it; else as the file of the
// same name with the extension ".BMP". 1; 0 when the file cannot be read or written or is no
// compact contour file.
int bmp_writeLogoPreview(const char* path, int width, int height, int16_t separate);
// Destroys the picture; null is ignored.
void bmp_destroyPicture(WINDOW picture);
// Copies a rectangle-sized part of the picture from the source corner (null: its top-left corner)
// into the rectangle of the window, by the draw mode and state; colour is the mode's colour.
// nativeFlag is always 0 (a toolkit window).
void bmp_drawResourceBitmap(WINDOW win, int16_t nativeFlag, WINDOW picture, const PNT* source,
                            const RCT* rect, COLOR colour, int16_t state, int32_t mode);
