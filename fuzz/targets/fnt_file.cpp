// Font files (*.FNT) through their driver: every character's metrics, points and kerning.
#include <vector>

#include "fonts/fnt_driver.h"
#include "fuzz/fuzz_support.h"

void fuzz_fntFile(const uint8_t* data, size_t size) {
    std::string path = fuzz_writeFile("FUZZ.FNT", data, size);
    FntFont* font = fnt_open(path.c_str());
    if (!font) return;
    std::vector<GlyphPoint> points(64);
    for (int c = 1; c < 256; ++c) {
        char ch[2] = {char(c), 0};
        GlyphMetrics m{};
        if (fnt_getGlyphMetrics(font, ch, &m) != 0) continue;
        FUZZ_CHECK(m.pointCount >= 0);
        // Points are read in pieces, as the lettering does; one piece beyond the end as well.
        for (int32_t first = 0; first <= m.pointCount; first += 64) {
            int32_t r = fnt_readGlyphPoints(font, ch, points.data(), first, 64);
            if (r != 0) break;
        }
        double kern = 0;
        fnt_getKerning(font, ch, "A", &kern, 0);
        fnt_getKerning(font, "A", ch, &kern, 0);
    }
    float units = 0;
    FUZZ_CHECK(fnt_getInfo(4, font, &units) == 0);
    fnt_close(font);
}
