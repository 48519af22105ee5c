#include "exchange/ui/bitmap_draw.h"

#include "exchange/bitmap.h"

int bmp_drawDib(WINDOW win, const RCT* rct, const BitmapHandle* bmp) {
    if (!win || !rct || !bmp) return BMP_E_NULL;
    size_t size = bmp_dibSize(bmp->dib);
    if (!size) return BMP_E_NO_DIB;
    xvt_dwin_draw_dib(win, rct, bmp->dib, size);
    return 0;
}
