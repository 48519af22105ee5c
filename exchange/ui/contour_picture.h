// Pictures of loop files for previews.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

// Rasterises the raw loop file name (a plain name in the temp directory) into a new width x
// height picture: the loops, each begun by a point whose code has 1 in its low three bits, filled
// even-odd in black on white. A point (x, y) lands on pixel (trunc((x - originX) * scale) + 1,
// height - trunc((y - originY) * scale) - 1). With fit the scale that fits the header's extent
// into the picture with a pixel to spare on each side is computed, and the extent's minimum
// becomes the origin; both are returned. Without fit the given ones are used. Null when the file
// cannot be read or the picture cannot be made; the caller destroys the picture.
WINDOW bmp_renderContourFile(const char* name, int width, int height, int16_t fit, double* originX,
                             double* originY, double* scale);

// The loops of count 6-byte points {code, x, y} (a code with 1 in its low three bits begins a
// loop; y upwards) filled even-odd and outlined in black on white, in a new picture that holds
// their extent with a pixel to spare on each side; box gets the picture's extent (top, left,
// bottom, right). Null for no points or when the picture cannot be made; the caller destroys it.
WINDOW bmp_fillOutline(const int16_t* points, int32_t count, RCT* box);
