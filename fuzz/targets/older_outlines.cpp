// Older and byte-swapped fonts and logos through the converter's readers: 2.x font sets (the
// input's first eight bytes give the INX and SPT parts' lengths, the rest is the DAT file; no SPT
// file when its length is 0), 2.x logos, Tafelon fonts and logos and Grafitronic logos. What they
// write must hold what its tables say.
#include <unistd.h>

#include <algorithm>

#include "core/contour_file.h"
#include "fontconv/converter.h"
#include "fontconv/grafitronic.h"
#include "fontconv/older_gen.h"
#include "fontconv/swapped.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"

namespace {

// A logo written by build(dest) is a compact file whose points and loop table fit it.
template <typename Build>
void checkLogo(Build build) {
    const int dest = fuzz_memFile(nullptr, 0);
    if (build(dest) == CONV_OK) {
        ContourFileInfo info{};
        FUZZ_CHECK(contour_readInfoFd(dest, &info) == 0);
        FUZZ_CHECK(info.header.version == CFILE_VERSION_COMPACT);
    }
    ::close(dest);
}

}  // namespace

void fuzz_v2Font(const uint8_t* data, size_t size) {
    if (size < 8) return;
    const size_t inx = std::min<size_t>(bytes::getU32le(data), size - 8);
    const size_t spt = std::min<size_t>(bytes::getU32le(data + 4), size - 8 - inx);
    const uint8_t* rest = data + 8;
    const std::vector<uint8_t> file = conv_v2FontBuild(rest, inx, spt ? rest + inx : nullptr, spt,
                                                       rest + inx + spt, size - 8 - inx - spt);
    if (!file.empty()) fuzz_checkConvertedFont(file, true);
}

void fuzz_v2Logo(const uint8_t* data, size_t size) {
    checkLogo([&](int dest) { return conv_v2LogoBuild(data, size, dest); });
}

void fuzz_swappedFont(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> file = conv_swappedFontBuild(data, size);
    // The points come over as they stand: a glyph's first need not start a loop.
    if (!file.empty()) fuzz_checkConvertedFont(file, false);
}

void fuzz_swappedLogo(const uint8_t* data, size_t size) {
    checkLogo([&](int dest) { return conv_swappedLogoBuild(data, size, dest); });
}

void fuzz_grafitronicLogo(const uint8_t* data, size_t size) {
    const int stream = fuzz_memFile(nullptr, 0);
    checkLogo([&](int dest) { return conv_grafitronicBuild(data, size, stream, dest); });
    ::close(stream);
}
