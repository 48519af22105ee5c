// Type 1 fonts through the converter's reader: a PFB (first byte 128) from its segments on, any
// other input as the charstring text itself, so that the interpreter is reached without the
// encryption in the way; the bytes serve as the AFM text as well.
#include <memory>
#include <string>

#include "fontconv/type1.h"
#include "fuzz/fuzz_support.h"

void fuzz_type1Font(const uint8_t* data, size_t size) {
    std::string text;
    if (size > 0 && data[0] == 128) {
        std::string first;
        if (conv_type1Segments(data, size, &first) != T1_OK) return;
        if (conv_type1CharstringText(first, &text) != T1_OK) return;
    } else {
        text.assign(reinterpret_cast<const char*>(data), size);
    }
    auto font = std::make_unique<T1Font>();
    if (conv_type1ReadFont(text, font.get()) != T1_OK) return;
    for (const T1Slot& s : font->slots)
        FUZZ_CHECK(s.points.size() <= size_t(T1_GLYPH_POINTS));
    FntCharTable records{};
    std::vector<uint8_t> file = conv_type1WriteFont(font.get(), &records);
    const FntHeader h = fnt_decodeHeader(file.data());
    FUZZ_CHECK(file.size() == h.pointOffset + size_t(h.pointEnd) * FNT_POINT_SIZE);
    for (const FntCharRecord& r : records)
        FUZZ_CHECK(r.pointCount == 0 ||
                   (r.firstPoint >= 1 && r.firstPoint - 1 + r.pointCount <= int32_t(h.pointEnd)));
    auto kern = std::make_unique<FntKerningTable>();
    conv_type1Kerning(records, font->scale, std::string(text, 0, 1 << 16), kern.get());
}
