// Icon sheets: one picture resource holding equal icons in a grid ten cells wide; icon n is the
// cell in row n / 10, column n % 10.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

struct IconSheet {
    WINDOW picture;  // owned; null when the resource could not be loaded
    int32_t cellWidth;
    int32_t cellHeight;
};

// A sheet of picture resource pictureId; without the picture it is returned all the same, with
// cell sizes 0. Null only when memory is short.
IconSheet* ctl_newIconSheet(int32_t pictureId, int32_t cellWidth, int32_t cellHeight);
int ctl_freeIconSheet(IconSheet* sheet);  // -1 for null
// The cell's top-left corner in the picture.
PNT ctl_iconSource(const IconSheet* sheet, int32_t n);
// Draws icon n with its top-left corner at point, by the draw mode of the bitmap drawing
// (exchange/ui/bitmap_picture.h) with its colour.
int ctl_drawIcon(const IconSheet* sheet, int16_t nativeFlag, int32_t n, WINDOW window, PNT point,
                 COLOR colour, int32_t mode);
