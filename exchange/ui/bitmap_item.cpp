/*
 * Creates, draws, measures and frees the pictures behind tool bar and dialog items. Each item owns
 * the picture loaded for it. Drawing ends in bmp_drawResourceBitmap, which gets either the item's
 * own picture with a source corner or, for stretched items, a temporary picture already scaled to
 * the target.
 */
#include "exchange/ui/bitmap_item.h"

#include <cstdlib>
#include <new>

#include "exchange/bitmap.h"
#include "exchange/ui/bitmap_picture.h"
#include "exchange/ui/dib_convert.h"

namespace {

// The picture stretched to width x height, as a new picture; null when it cannot be made.
WINDOW stretched(WINDOW picture, int width, int height) {
    size_t size = 0;
    void* dib = bmp_ddbToDib(picture, 24, &size);
    if (!dib) return NULL_WIN;
    WINDOW out = xvt_pict_create(width, height);
    if (out) {
        const RCT all{0, 0, short(height), short(width)};
        xvt_dwin_draw_dib(out, &all, dib, size);
    }
    std::free(dib);
    return out;
}

}  // namespace

BitmapItem* bmp_newBitmapItem(int32_t id, COLOR colour, int16_t state, int32_t flags) {
    auto* item = new (std::nothrow) BitmapItem{};
    if (!item) return nullptr;
    // A missing resource leaves the picture null; the item is still returned, and drawing it does
    // nothing.
    item->picture = bmp_loadPicture(id, nullptr);
    item->flags = flags;
    item->state = state;
    item->colour = colour;
    return item;
}

void bmp_freeBitmapItem(BitmapItem* item) {
    if (!item) return;
    bmp_destroyPicture(item->picture);
    delete item;
}

int bmp_getResourceBitmapSize(int32_t id, int* width, int* height) {
    WINDOW picture = bmp_loadPicture(id, nullptr);
    if (!picture) return BMPITEM_E_NO_RESOURCE;
    RCT r{};
    xvt_vobj_get_client_rect(picture, &r);
    // Either output may be null when the caller wants only one side.
    if (width) *width = r.right - r.left;
    if (height) *height = r.bottom - r.top;
    bmp_destroyPicture(picture);
    return 0;
}

void bmp_drawBitmapItem(WINDOW win, const BitmapItem* item, const RCT* rect) {
    if (!win || !item || !item->picture || !rect) return;
    const int32_t mode = item->flags & BMPITEM_MODE_MASK;
    if (item->flags & BMPITEM_STRETCH) {
        WINDOW whole = stretched(item->picture, rect->right - rect->left, rect->bottom - rect->top);
        if (!whole) return;
        // The scaled copy already has the target's size, so no source corner is passed.
        bmp_drawResourceBitmap(win, 0, whole, nullptr, rect, item->colour, item->state, mode);
        bmp_destroyPicture(whole);
        return;
    }
    const PNT source{item->sourceY, item->sourceX};
    bmp_drawResourceBitmap(win, 0, item->picture, &source, rect, item->colour, item->state, mode);
}
