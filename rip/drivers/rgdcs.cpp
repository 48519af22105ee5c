// The Raster Graphics DCS printer: each separation a 64-byte raster header and its PackBits rows,
// the page opened by a banner with the document's name.
#include <cstring>
#include <string>

#include "platform/bytes.h"
#include "plugins/framework/pf_services.h"
#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

constexpr int32_t kRow = DRV_RASTERGRAPHICS_DCS;
constexpr size_t kHeaderSize = 64;

struct DcsInstance {
    DriverRecord record;
    DrvWorkBuffer buffer;
    int32_t pageState[2];  // cleared at every page
};

// May answer null. writeBand then does nothing, while the banner, the raster header and the page
// end are written all the same, as they need no instance state.
DcsInstance* self() {
    return drv_instance<DcsInstance>(kRow);
}

int32_t beginJob(void*) {
    if (DcsInstance* d = self()) drv_freeBuffer(&d->buffer);
    return 0;
}

int32_t endJob(void*) {
    if (DcsInstance* d = self()) drv_freeBuffer(&d->buffer);
    return 0;
}

// The document's name goes into a quoted command: a quote, a semicolon or a control byte would
// end it early, so those become "_".
std::string banner(void* printData) {
    char title[PF_PATH_ROOM] = {};
    // With no print data, or when the host answers anything but 0, the banner carries a single
    // blank as its name.
    if (!printData || pf_host(SVC_DOC_TITLE, intptr_t(printData), intptr_t(title)) != 0)
        return "BP1,\" \";";
    // Makes sure the text ends inside the array, whatever the host wrote into it.
    title[sizeof title - 1] = 0;
    std::string name = title;
    for (char& c : name)
        if (c == '"' || c == ';' || uint8_t(c) < 0x20 || uint8_t(c) == 0x7F) c = '_';
    return "BP1,\"" + name + "\";";
}

int32_t beginPage(void* printData) {
    if (DcsInstance* d = self()) std::memset(d->pageState, 0, sizeof d->pageState);
    // The temporary string lives until the whole condition is evaluated, so its pointer stays
    // valid during the write.
    if (!drv_out(banner(printData).c_str())) return -1;
    return drv_out("XR0;") ? 0 : -3;
}

// Writes "ZN" and then 64 bytes: the plane number counted from 1, a fixed 5, and width and height
// as little-endian words at offsets 12 and 16. A width of 1000 gives E8 03 00 00; bytes not set
// stay zero. It is sent by length because those zeros would end a string.
int32_t rasterHeader(int32_t width, int32_t height, int32_t, int32_t planeId) {
    uint8_t header[kHeaderSize] = {};
    header[0] = uint8_t(planeId + 1);
    header[1] = 5;
    bytes::putU32le(header + 12, uint32_t(width));
    bytes::putU32le(header + 16, uint32_t(height));
    if (!drv_out("ZN")) return -1;
    return drv_outBytes(header, int32_t(kHeaderSize)) ? 0 : -2;
}

// Sends bare PackBits data with no marker per row or plane, so the printer has only the header
// from rasterHeader to tell it the size.
int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    DcsInstance* d = self();
    if (!d || rowBytes < 0) return 0;
    const size_t length = size_t(rowBytes);
    // Room for the worst case of one row; each packed row overwrites the last after it has been
    // sent.
    uint8_t* packed = drv_growBuffer(&d->buffer, rowBytes, drv_packBitsWorst(length));
    if (!packed) return 0;
    const std::span<uint8_t> out(packed, size_t(d->buffer.size));
    for (int32_t r = 0; r < endRow - firstRow; ++r) {
        // The planes of a row go out one after another before the next row starts; a null plane is
        // passed over and adds no bytes.
        for (int32_t k = 0; k < planeCount; ++k) {
            if (!planes[k]) continue;
            // Rows are counted from the band's top, as the plane pointers begin at firstRow: for
            // rows 16 to 24, r = 2 reads at twice the row length.
            const int32_t n = drv_packBits(out, {planes[k] + size_t(r) * length, length});
            if (n > 0 && !drv_outBytes(packed, n)) return -2;
        }
    }
    return 0;
}

int32_t endPage() {
    return drv_out("PG;") ? 0 : -1;
}

int32_t setupDialog(WINDOW parent, int32_t) {
    if (DcsInstance* d = self()) drvdlg_size(parent, DRVDLG_DCS, &d->record);
    return 0;
}

// The DCS also fills rasterHeader, because its rows cannot be understood without the header sent
// ahead of them.
void hooks(DriverRecord& r) {
    r.beginJob = beginJob;
    r.endJob = endJob;
    r.beginPage = beginPage;
    r.endPage = endPage;
    r.rasterHeader = rasterHeader;
    r.writeBand = writeBand;
    r.setupDialog = setupDialog;
}

}  // namespace

int32_t rgdcs_register(intptr_t arg) {
    return drv_register<DcsInstance>(kRow, arg, drv_loadBaseHook<DcsInstance, kRow>,
                                     drv_saveBaseHook<DcsInstance, kRow>, hooks);
}
