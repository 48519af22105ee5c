#include "exchange/colour.h"

#include <algorithm>

#include "platform/numtext.h"

namespace {

ColourModule* gModule = nullptr;

}  // namespace

ColourModule* col_module() {
    return gModule;
}

void col_rgbToCmyk(const uint32_t* colour, ColourEntry* out) {
    if (!colour || !out) return;
    const int red = int((*colour >> 16) & 0xFF);
    const int green = int((*colour >> 8) & 0xFF);
    const int blue = int(*colour & 0xFF);
    const int k = std::min({255 - red, 255 - green, 255 - blue});
    *out = ColourEntry{};
    out->cyan = int32_t((255 - red - k) / 2.55);
    out->magenta = int32_t((255 - green - k) / 2.55);
    out->yellow = int32_t((255 - blue - k) / 2.55);
    out->black = int32_t(k / 2.55);
    num_snprintf(out->name, sizeof out->name, "(%d/%d/%d)", red * 100 / 255, green * 100 / 255,
                 blue * 100 / 255);
}
