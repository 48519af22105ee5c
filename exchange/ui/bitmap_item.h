// Drawable bitmap items of tool bars and dialog items: a picture resource with its draw mode,
// state and colour, kept by its creator.
#pragma once

#include <cstdint>

#include "platform/xvt/xvt.h"

enum : int32_t {
    BMPITEM_MODE_MASK = 0xFFF,     // the draw mode (BMP_MODE_*)
    BMPITEM_OWN_PALETTE = 0x4000,  // loaded with its own palette (true colour: as any picture)
    BMPITEM_STRETCH = 0x8000,      // the whole picture stretched into the target rectangle
};

struct BitmapItem {
    WINDOW picture;            // null when the resource is missing
    int32_t flags;             // BMPITEM_*
    int16_t state;             // 0 normal, else pressed or selected
    COLOR colour;              // the mode's colour
    int16_t sourceY, sourceX;  // the top left corner of the part copied
};

// Results besides 0.
enum : int { BMPITEM_E_NO_RESOURCE = -10 };

// A new item of picture resource id (its picture null when there is none); null without memory.
BitmapItem* bmp_newBitmapItem(int32_t id, COLOR colour, int16_t state, int32_t flags);
// Destroys the picture and frees the item; null is ignored.
void bmp_freeBitmapItem(BitmapItem* item);
// The size of picture resource id: 0, or BMPITEM_E_NO_RESOURCE.
int bmp_getResourceBitmapSize(int32_t id, int* width, int* height);
// Draws the item into rect of win by its mode and state: with BMPITEM_STRETCH the whole picture
// stretched into it, else a rectangle-sized part from the item's source corner.
void bmp_drawBitmapItem(WINDOW win, const BitmapItem* item, const RCT* rect);
