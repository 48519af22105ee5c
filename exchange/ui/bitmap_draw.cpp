/*
 * Converts the part of an image that lies over the window's client area into a temporary DIB and
 * hands it to XVT for drawing; the DIB is freed right after the call.
 */
#include "exchange/ui/bitmap_draw.h"

#include <cstdlib>

#include "exchange/bitmap.h"

int bmp_drawDib(WINDOW win, const RCT* rct, const BitmapHandle* bmp) {
    if (!win || !rct || !bmp) return BMP_E_NULL;
    BitmapInfo info;
    if (bmp_getInfo(bmp, &info) != 0) return BMP_E_NO_DIB;
    RCT area;
    if (!xvt_vobj_get_client_rect(win, &area)) return BMP_E_NULL;
    // Only the part of the image over the window is converted and drawn.
    const int32_t corners[4] = {rct->left, rct->top, rct->right, rct->bottom};
    int32_t dest[4];
    void* part = bmp_surfacePart(bmp, corners, area.right, area.bottom, dest);
    if (!part) return 1;
    DibPalette palette;
    const int32_t entries = bmp_paletteCount(part);
    if (entries >= 1 && entries <= 256) bmp_createDibPalette(part, entries, &palette);
    // dest is ordered left, top, right, bottom, while RCT begins with top.
    const RCT at{short(dest[1]), short(dest[0]), short(dest[3]), short(dest[2])};
    xvt_dwin_draw_dib(win, &at, part, bmp_dibSize(part));
    std::free(part);
    return 1;
}
