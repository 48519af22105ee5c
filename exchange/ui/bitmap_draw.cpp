#include "exchange/ui/bitmap_draw.h"

#include <algorithm>
#include <cstdlib>

#include "exchange/bitmap.h"

namespace {

// The first shown column of a source of n pixels drawn over the destination from d0 to d1 when
// the surface starts at 0 and ends at limit, and the end after the last shown one.
struct Span {
    int32_t first, end;
};
Span visibleSpan(int32_t n, int32_t d0, int32_t d1, int32_t limit) {
    const int64_t extent = int64_t(d1) - d0;
    Span s{0, n};
    if (d0 < 0) s.first = int32_t(-int64_t(d0) * n / extent);
    if (d1 > limit) s.end = int32_t(n + int64_t(n) * (limit - d1) / extent);
    return s;
}

// Where the source position a of n lands between d0 and d1.
int16_t destAt(int32_t a, int32_t n, int32_t d0, int32_t d1) {
    return int16_t(d0 + (int64_t(d1) - d0) * a / n);
}

}  // namespace

int bmp_drawDib(WINDOW win, const RCT* rct, const BitmapHandle* bmp) {
    if (!win || !rct || !bmp) return BMP_E_NULL;
    BitmapInfo info;
    if (bmp_getInfo(bmp, &info) != 0) return BMP_E_NO_DIB;
    // Corner 2 left of or above corner 1 mirrors the image.
    const bool mirrorX = rct->right < rct->left, mirrorY = rct->bottom < rct->top;
    const int32_t left = std::min(rct->left, rct->right), right = std::max(rct->left, rct->right);
    const int32_t top = std::min(rct->top, rct->bottom), bottom = std::max(rct->top, rct->bottom);
    if (left == right || top == bottom) return 1;
    RCT area;
    if (!xvt_vobj_get_client_rect(win, &area)) return BMP_E_NULL;
    // Only the part of the image over the surface is converted and drawn.
    const Span cols = visibleSpan(info.width, left, right, area.right);
    const Span rows = visibleSpan(info.height, top, bottom, area.bottom);
    if (cols.end <= cols.first || rows.end <= rows.first) return 1;
    void* part = bmp_visiblePart(bmp->dib, cols.first, rows.first, cols.end - cols.first,
                                 rows.end - rows.first, mirrorX, mirrorY);
    if (!part) return BMP_E_NO_DIB;
    DibPalette palette;
    const int32_t entries = bmp_paletteCount(part);
    if (entries >= 1 && entries <= 256) bmp_createDibPalette(part, entries, &palette);
    const RCT dest{
        destAt(rows.first, info.height, top, bottom), destAt(cols.first, info.width, left, right),
        destAt(rows.end, info.height, top, bottom), destAt(cols.end, info.width, left, right)};
    xvt_dwin_draw_dib(win, &dest, part, bmp_dibSize(part));
    std::free(part);
    return 1;
}
