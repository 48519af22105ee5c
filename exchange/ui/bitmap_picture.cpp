#include "exchange/ui/bitmap_picture.h"

WINDOW bmp_loadPicture(int32_t id, const char* name) {
    if (id == -1 || name) return NULL_WIN;
    return xvt_pict_create_res(id);
}

void bmp_destroyPicture(WINDOW picture) {
    if (picture) xvt_vobj_destroy(picture);
}

namespace {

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
    RCT dest = *rect;
    PNT from = source ? *source : PNT{0, 0};
    // A negative source corner moves the destination instead.
    if (from.h < 0) dest.left = short(dest.left - from.h), from.h = 0;
    if (from.v < 0) dest.top = short(dest.top - from.v), from.v = 0;
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    CBRUSH brush{PAT_SOLID, colour};
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_draw_pict(win, picture, &dest, &from, rasterOperation(mode, state));
    xvt_dwin_set_draw_ctools(win, &saved);
}
