/*
 * Treats one picture resource as a grid of equal icons, finds the cell of icon n by arithmetic and
 * passes it to the bitmap drawing; the sheet owns its picture until it is freed.
 */
#include "shell/ui/icon_sheet.h"

#include <cstdlib>

#include "exchange/ui/bitmap_picture.h"

IconSheet* ctl_newIconSheet(int32_t pictureId, int32_t cellWidth, int32_t cellHeight) {
    auto* sheet = static_cast<IconSheet*>(std::calloc(1, sizeof(IconSheet)));
    if (!sheet) return nullptr;
    sheet->picture = bmp_loadPicture(pictureId, nullptr);
    if (sheet->picture) {
        sheet->cellWidth = cellWidth;
        sheet->cellHeight = cellHeight;
    }
    return sheet;
}

int ctl_freeIconSheet(IconSheet* sheet) {
    if (!sheet) return -1;
    bmp_destroyPicture(sheet->picture);
    std::free(sheet);
    return 0;
}

// With cells of 15 by 15, icon 23 lies in row 2, column 3, so its corner is v 30, h 45.
PNT ctl_iconSource(const IconSheet* sheet, int32_t n) {
    return PNT{short(n / 10 * sheet->cellHeight), short(n % 10 * sheet->cellWidth)};
}

int ctl_drawIcon(const IconSheet* sheet, int16_t nativeFlag, int32_t n, WINDOW window, PNT point,
                 COLOR colour, int32_t mode) {
    if (!sheet) return 0;
    PNT source = ctl_iconSource(sheet, n);
    RCT dest{point.v, point.h, short(point.v + sheet->cellHeight),
             short(point.h + sheet->cellWidth)};
    bmp_drawResourceBitmap(window, nativeFlag, sheet->picture, &source, &dest, colour, 0, mode);
    return 0;
}
