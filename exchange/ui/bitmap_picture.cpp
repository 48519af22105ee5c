/*
 * Turns bitmap resources and logo previews into toolkit pictures, renders contour outlines into
 * stored previews, and draws pictures into windows. A logo preview goes the long way round: the
 * compact points are scaled into an off-screen picture, its pixels are read back and reduced to
 * black and white, and the resulting BMP image is written beside the logo or appended to it, where
 * the loader can find it again. Logo files are read whole into memory under a size limit, and
 * offsets taken from them are checked before points are decoded. RCT and PNT are initialised with
 * the vertical coordinate first.
 */
#include "exchange/ui/bitmap_picture.h"

#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codecs/contour_codec.h"
#include "core/system.h"
#include "exchange/bitmap.h"
#include "platform/bytes.h"
#include "platform/paths.h"

namespace {

// Logo files hold a library of symbols; none comes near this.
constexpr int64_t kMostLogoBytes = int64_t(64) << 20;

// A plain name in the logo directory, or the path as it stands.
std::string logoPath(const char* name) {
    if (!path_isPlainName(name)) return name;
    std::string dir = sys_kindDirectory(FILE_KIND_LOGO);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    return dir + name;
}

// A side of the logo's box in whole units; the empty box of a logo without points has none.
int32_t boxSide(float low, float high) {
    const float side = high - low;
    // A box that is not finite or not positive gives 0. The cap at 1e9 keeps the conversion within
    // int32_t, and the fraction is dropped: a side of 12.7 gives 12, one of 0.5 gives 0 and so
    // counts as no extent.
    return std::isfinite(side) && side > 0 ? int32_t(std::min(side, 1e9f)) : 0;
}

bool isLogoName(std::string_view name) {
    std::string upper(name);
    // The cast to unsigned char matters: toupper is undefined for the negative values that a plain
    // char may hold.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return char(std::toupper(c)); });
    // The extension may stand anywhere in the name and in either case, so "a.lgo.bak" matches too.
    return upper.find(".LGO") != std::string::npos;
}

bool readBounded(const std::string& path, std::vector<uint8_t>& out) {
    struct stat st;
    // Directories and devices are refused before reading, and so is a file above the limit. The
    // size is tested again after reading because the file may have grown in between.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMostLogoBytes)
        return false;
    return bytes::readFile(path, out) && int64_t(out.size()) <= kMostLogoBytes;
}

}  // namespace

// The picture returned belongs to the caller, who releases it with bmp_destroyPicture. On the logo
// path the DIB is a temporary copy: it is drawn into the picture and then freed, whether or not
// the picture could be made.
WINDOW bmp_loadPicture(int32_t id, const char* name) {
    if (id != -1) return xvt_pict_create_res(id);
    // Only plain names: a logo preview is always one of the logo directory.
    if (!name || !path_isPlainName(name)) return NULL_WIN;
    std::vector<uint8_t> file;
    if (!readBounded(logoPath(name), file)) return NULL_WIN;
    const int64_t start = bmp_logoPreviewStart(file.data(), file.size(), isLogoName(name));
    if (start < 0) return NULL_WIN;
    void* dib = bmp_readMonoPreview(file.data() + start, file.size() - size_t(start));
    if (!dib) return NULL_WIN;
    BitmapHandle view{0, {}, dib, nullptr};
    BitmapInfo info;
    WINDOW picture = NULL_WIN;
    // When the image's sizes cannot be read the picture stays null, and control still falls
    // through to the free below.
    if (bmp_getInfo(&view, &info) == 0) picture = xvt_pict_create(info.width, info.height);
    if (picture) {
        const RCT all{0, 0, short(info.height), short(info.width)};
        xvt_dwin_draw_dib(picture, &all, dib, bmp_dibSize(dib));
    }
    std::free(dib);
    return picture;
}

int bmp_writeLogoPreview(const char* path, int width, int height, int16_t separate) {
    // Three pixels of each side are taken off before scaling, so a side of 3 or less would leave a
    // scale of zero or below.
    if (!path || width <= 3 || height <= 3) return 0;
    const std::string file = logoPath(path);
    std::vector<uint8_t> bytes;
    if (!readBounded(file, bytes) || bytes.size() < CFILE_HEADER_SIZE) return 0;
    const ContourFileHeader h = cfile_decodeHeader(bytes.data());
    // The end of the point run is computed in 64 bits, where count times point size cannot
    // overflow. The decoding loop below relies on this check and tests no bounds itself.
    if (h.version != CFILE_VERSION_COMPACT || h.pointCount < 0 || h.pointOffset < 0 ||
        int64_t(h.pointOffset) + int64_t(h.pointCount) * int64_t(CFILE_COMPACT_POINT_SIZE) >
            int64_t(bytes.size()))
        return 0;
    // A zero extent (a point, a straight line) takes no part in the scale; with both zero it is 1.
    const int32_t dx = boxSide(h.minX, h.maxX), dy = boxSide(h.minY, h.maxY);
    double scale = 1.0;
    if (dx > 0 && dy > 0)
        scale = std::min(double(width - 3) / dx, double(height - 3) / dy);
    else if (dx > 0)
        scale = double(width - 3) / dx;
    else if (dy > 0)
        scale = double(height - 3) / dy;
    // The outline is centred with its truncated size. For a 103 x 53 picture and a 200 x 50 box
    // the scale is min(100/200, 50/50) = 0.5, giving ox = (103 - 100) / 2 + 1 = 2 and oy = (53 -
    // 25) / 2 - 1 = 13.
    const int32_t ox = (width - int32_t(dx * scale)) / 2 + 1;
    const int32_t oy = (height - int32_t(dy * scale)) / 2 - 1;

    WINDOW pict = xvt_pict_create(width, height);
    if (!pict) return 0;
    const RCT all{0, 0, short(height), short(width)};
    const CBRUSH white{PAT_SOLID, COLOR_WHITE};
    xvt_dwin_set_cbrush(pict, &white);
    xvt_dwin_set_std_cpen(pict, TL_PEN_HOLLOW);
    xvt_dwin_draw_rect(pict, &all);
    xvt_dwin_set_std_cpen(pict, TL_PEN_BLACK);
    for (int32_t i = 0; i < h.pointCount; ++i) {
        const CompactPoint p = cfile_decodeCompactPoint(bytes.data() + h.pointOffset +
                                                        size_t(i) * CFILE_COMPACT_POINT_SIZE);
        // Logo y grows upwards and picture y downwards, hence the subtraction from the height.
        // With the numbers above, the box's lower left corner lands at x 2, y 40 and its upper
        // right corner at x 102, y 15.
        const PNT at{short(height - int32_t((p.y - h.minY) * scale) - oy),
                     short(int32_t((p.x - h.minX) * scale) + ox)};
        // Code 1 starts a new stroke by moving the pen; any other code draws a line from the last
        // position.
        if (p.code == 1)
            xvt_dwin_draw_set_pos(pict, at);
        else
            xvt_dwin_draw_line(pict, at);
    }
    std::vector<COLOR> pixels(size_t(width) * size_t(height));
    const bool read = xvt_dwin_read_pixels(pict, pixels.data(), width, height);
    xvt_vobj_destroy(pict);
    if (!read) return 0;
    std::vector<uint8_t> whites(pixels.size());
    // A pixel is white when at least one channel is 0x80 or more: 0x800000 counts as white,
    // 0x7F7F7F as black.
    for (size_t i = 0; i < pixels.size(); ++i)
        whites[i] = (pixels[i] & 0x808080) != 0;
    const std::vector<uint8_t> image = bmp_monoPreviewBmp(whites.data(), width, height);
    if (image.empty()) return 0;

    if (separate) {
        std::string bmpPath = file;
        const size_t slash = bmpPath.rfind('/');
        // The search for the dot starts behind the last slash, so dots in directory names do not
        // count. The first dot of the name ends it: "a.b.lgo" becomes "a.BMP".
        const size_t dot = bmpPath.find('.', slash == std::string::npos ? 0 : slash + 1);
        bmpPath = bmpPath.substr(0, dot) + ".BMP";
        std::FILE* out = std::fopen(bmpPath.c_str(), "wb");
        if (!out) return 0;
        const bool ok = bytes::writeAll(out, image.data(), image.size());
        return std::fclose(out) == 0 && ok ? 1 : 0;
    }
    // Appended behind what the file holds; the header points at the new image.
    std::FILE* f = std::fopen(file.c_str(), "r+b");
    if (!f) return 0;
    uint8_t header[CFILE_HEADER_SIZE];
    std::memcpy(header, bytes.data(), sizeof header);
    // Bytes 28 and 32 of the header hold the preview's size and offset. A 700-byte image appended
    // to a 5000-byte file is entered as 700 and 5000.
    bytes::putU32le(header + 28, uint32_t(image.size()));
    bytes::putU32le(header + 32, uint32_t(bytes.size()));
    // The length must still be the one read at the start, or the offset just entered would be
    // wrong. The image goes out before the header, so a failed append leaves the old header in
    // place.
    bool ok = std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == long(bytes.size()) &&
              bytes::writeAll(f, image.data(), image.size()) && std::fseek(f, 0, SEEK_SET) == 0 &&
              bytes::writeAll(f, header, sizeof header);
    // fclose stands first so that the file is closed even after a failure; its own result counts
    // because buffered bytes may be written only here.
    ok = std::fclose(f) == 0 && ok;
    return ok ? 1 : 0;
}

void bmp_destroyPicture(WINDOW picture) {
    if (picture) xvt_vobj_destroy(picture);
}

namespace {

// A non-zero state selects the pressed variant where the mode has one; the NOT XOR and mask modes
// ignore it, and an unknown mode copies.
unsigned long rasterOperation(int32_t mode, int16_t state) {
    switch (mode) {
        case BMP_MODE_COPY:
            return state ? ROP_XOR : ROP_COPY;
        case BMP_MODE_COLOUR:
            return state ? ROP_ERASE : ROP_BRUSH_OR_AND;
        case BMP_MODE_NOT_XOR:
            return ROP_NOT_XOR;
        case BMP_MODE_MERGE:
            return state ? ROP_PAINT : ROP_MERGE_PAINT;
        case BMP_MODE_MASK:
            return ROP_MASK_BRUSH;
        default:
            return ROP_COPY;
    }
}

}  // namespace

void bmp_drawResourceBitmap(WINDOW win, int16_t, WINDOW picture, const PNT* source, const RCT* rect,
                            COLOR colour, int16_t state, int32_t mode) {
    if (!picture || !rect) return;
    // Both corners are changed as copies. With a source h of -5 and a left edge of 10, drawing
    // begins at 15 from source column 0, while the right edge stays put.
    RCT dest = *rect;
    PNT from = source ? *source : PNT{0, 0};
    // A negative source corner moves the destination instead.
    if (from.h < 0) dest.left = short(dest.left - from.h), from.h = 0;
    if (from.v < 0) dest.top = short(dest.top - from.v), from.v = 0;
    // The window's drawing tools are put back afterwards, since the brush set here serves only the
    // raster operations that use one.
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    CBRUSH brush{PAT_SOLID, colour};
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_draw_pict(win, picture, &dest, &from, rasterOperation(mode, state));
    xvt_dwin_set_draw_ctools(win, &saved);
}
