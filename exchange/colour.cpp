#include "exchange/colour.h"

#include <algorithm>
#include <cmath>

#include "core/array.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace {

ColourModule* gModule = nullptr;

}  // namespace

ColourModule* col_module() {
    return gModule;
}

int col_destroyTable(ColourTable* table) {
    if (!table) return -1;
    if (table->entries) arr_destroy(table->entries);
    table->entries = nullptr;
    return 0;
}

namespace {
// "(r/g/b)" with the channels in percent.
void percentName(uint32_t colour, char* out, size_t size) {
    num_snprintf(out, size, "(%d/%d/%d)", int((colour >> 16) & 0xFF) * 100 / 255,
                 int((colour >> 8) & 0xFF) * 100 / 255, int(colour & 0xFF) * 100 / 255);
}
}  // namespace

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
    percentName(*colour, out->name, sizeof out->name);
}

void col_cmykToRgb(const ColourEntry* entry, uint32_t* colour) {
    if (!entry || !colour) return;
    auto channel = [&](int32_t ink) {
        double level = std::ceil(std::max(0, 100 - ink - entry->black) * 2.55);
        return uint32_t(std::min(level, 255.0));
    };
    *colour = channel(entry->cyan) << 16 | channel(entry->magenta) << 8 | channel(entry->yellow);
}

void col_getName(const DocObject* obj, char* out, int32_t size) {
    if (!out || size <= 0) return;
    out[0] = '\0';
    if (!obj) return;
    if (obj->colourEntry.name[0])
        text_copy(out, size_t(size), obj->colourEntry.name);
    else
        percentName(obj->colour, out, size_t(size));
}
