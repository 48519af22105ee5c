// Foreign fonts and logos through the converter's readers: FDS fonts, IK fonts with their DK
// kerning file (the input's first four bytes give the IK part's length, the rest is the DK file;
// none when empty) and URW logos. What they write must hold what its tables say.
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "codecs/fnt_codec.h"
#include "core/contour_file.h"
#include "fontconv/converter.h"
#include "fontconv/fds_font.h"
#include "fontconv/urw.h"
#include "fuzz/fuzz_support.h"
#include "platform/bytes.h"

void fuzz_checkConvertedFont(const std::vector<uint8_t>& file, bool startsLoops) {
    FUZZ_CHECK(file.size() >= FNT_HEADER_SIZE + FNT_CHAR_TABLE_SIZE + FNT_KERNING_SIZE);
    const FntHeader h = fnt_decodeHeader(file.data());
    FUZZ_CHECK(h.pointOffset <= file.size());
    FUZZ_CHECK((file.size() - h.pointOffset) % FNT_POINT_SIZE == 0);
    const size_t points = (file.size() - h.pointOffset) / FNT_POINT_SIZE;
    FUZZ_CHECK(points <= size_t(FNT_MAX_POINTS));
    FntCharTable records{};
    fnt_decodeCharTable(file.data() + h.charTableOffset, &records);
    for (const FntCharRecord& r : records) {
        FUZZ_CHECK(r.pointCount >= 0);
        if (r.pointCount == 0) continue;
        FUZZ_CHECK(r.firstPoint >= 1 && size_t(r.firstPoint - 1 + r.pointCount) <= points);
        const FntPoint first = fnt_decodePoint(file.data() + h.pointOffset +
                                               size_t(r.firstPoint - 1) * FNT_POINT_SIZE);
        FUZZ_CHECK(!startsLoops || first.state == 1);
    }
}

void fuzz_fdsFont(const uint8_t* data, size_t size) {
    fuzz_checkConvertedFont(conv_fdsFontBuild(data, size), true);
}

void fuzz_urwFont(const uint8_t* data, size_t size) {
    if (size < 4) return;
    const size_t ik = std::min<size_t>(bytes::getU32le(data), size - 4);
    const size_t dk = size - 4 - ik;
    fuzz_checkConvertedFont(conv_urwFontBuild(data + 4, ik, dk ? data + 4 + ik : nullptr, dk),
                            true);
}

void fuzz_urwLogo(const uint8_t* data, size_t size) {
    const int stream = fuzz_memFile(nullptr, 0);
    const int dest = fuzz_memFile(nullptr, 0);
    if (conv_urwLogoBuild(data, size, stream, dest) == CONV_OK) {
        ContourFileInfo info{};
        FUZZ_CHECK(contour_readInfoFd(dest, &info) == 0);
        FUZZ_CHECK(info.header.version == CFILE_VERSION_COMPACT);
    }
    ::close(stream);
    ::close(dest);
}
