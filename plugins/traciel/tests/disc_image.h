// A disc of index 1 on background 0, centred in a square image.
#pragma once

#include "plugins/traciel/trace_core.h"

inline IndexImage discImage(int32_t size, int32_t radius) {
    IndexImage image;
    image.width = image.height = size;
    image.pixels.assign(size_t(size) * size_t(size), 0);
    int32_t c = size / 2;
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            if ((x - c) * (x - c) + (y - c) * (y - c) <= radius * radius) {
                image.at(x, y) = 1;
            }
        }
    }
    return image;
}
