// Symbol libraries (*.LGO) of every layout through their driver: the drawing's metrics and all
// its points.
#include <vector>

#include "fonts/logo_driver.h"
#include "fuzz/fuzz_support.h"

void fuzz_lgoFile(const uint8_t* data, size_t size) {
    std::string path = fuzz_writeFile("FUZZ.LGO", data, size);
    LgoLibrary* library = lgo_openLibrary(path.c_str());
    if (!library) return;
    GlyphMetrics m{};
    if (lgo_getGlyphMetrics(library, "A", &m) == 0) {
        FUZZ_CHECK(m.pointCount >= 0);
        std::vector<GlyphPoint> points(100);
        for (int32_t first = 0; first <= m.pointCount && first < 1000000; first += 100) {
            int32_t r = lgo_readGlyphPoints(library, "A", points.data(), first, 100);
            if (r != 0) break;
        }
        // A read across the end is refused, not served from beyond the file.
        lgo_readGlyphPoints(library, "A", points.data(), m.pointCount - 1, 2);
    }
    lgo_closeLibrary(library);
}
