// The DuraChrome thermal printer: its head lies along the raster rows, so the rows of all planes
// are held in blocks of 1280 and each plane of a block goes out as columns of one pixel position.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "rip/drivers/drv_shared.h"
#include "rip/rip_spot_colours.h"
#include "rip/ui/driver_dialogs.h"

namespace {

constexpr int32_t kRow = DRV_DURACHROME;
constexpr int32_t kBlockRows = 1280;
// One bit for each block row: 1280 / 8 = 160 bytes a column, whether or not the block is full.
constexpr size_t kColumnBytes = kBlockRows / 8;
constexpr int32_t kSpotMode = 5;
constexpr int32_t kSpotMaximum = 8;
constexpr size_t kInkBytes = 15, kNameBytes = 8;
// Yellow, Magenta, Cyan, Black.
constexpr int32_t kDefaultInks[] = {3, 2, 1, 4};

// The blocks live for one page: the first band allocates them and endPage frees them. blockPlanes
// is the length of the blockBuffers table, so it may only change while no blocks are held.
struct DuraChromeState {
    DriverRecord record;
    DrvWorkBuffer buffer;
    DrvSpotInks inks;
    bool headerSent;  // the job header of the current page is out
    int32_t rowBytes;
    int32_t pixelWidth;
    int32_t blockRows;
    int32_t blockPlanes;
    uint8_t** blockBuffers;  // blockPlanes blocks of kBlockRows rows of rowBytes bytes; null: none
};

// Null until the driver was created, which is why the hooks test it before they touch any state.
DuraChromeState* self() {
    return drv_instance<DuraChromeState>(kRow);
}

void loadSpotTable(ServiceSettingsBlock* block) {
    if (DuraChromeState* d = self()) drv_loadSpotTable(block, &d->inks);
}

void saveSpotTable(ServiceSettingsBlock* block) {
    if (const DuraChromeState* d = self()) drv_saveSpotTable(block, &d->inks);
}

int32_t loadSettings() {
    DuraChromeState* d = self();
    return d ? drv_loadBase(kRow, &d->record, loadSpotTable) : 0;
}

int32_t saveSettings() {
    const DuraChromeState* d = self();
    return d ? drv_saveBase(kRow, &d->record, saveSpotTable) : 0;
}

// Also clears up after an allocation that stopped half way, whose remaining table entries are
// still null. blockPlanes must be the count the table was made with.
void freeBlocks(DuraChromeState* d) {
    if (d->blockBuffers)
        for (int32_t v = 0; v < d->blockPlanes; ++v)
            pf_free(d->blockBuffers[v]);
    pf_free(d->blockBuffers);
    d->blockBuffers = nullptr;
}

// The block buffers for the rows of this page, all zero.
bool allocateBlocks(DuraChromeState* d, int32_t rowBytes) {
    // Stays the row stride of the blocks until they are freed, even when a later band brings rows
    // of another length.
    d->rowBytes = rowBytes;
    d->blockBuffers = static_cast<uint8_t**>(pf_alloc(sizeof(uint8_t*) * size_t(d->blockPlanes)));
    if (!d->blockBuffers) return false;
    for (int32_t v = 0; v < d->blockPlanes; ++v) {
        d->blockBuffers[v] =
            static_cast<uint8_t*>(pf_alloc(size_t(kBlockRows) * size_t(std::max(rowBytes, 1))));
        // The partly filled table is left in place; writeBand hands it to freeBlocks.
        if (!d->blockBuffers[v]) return false;
    }
    return true;
}

// Only the low 8 bits go out, so callers shift the byte they want down first: 1280 is sent as 1280
// >> 8 = 5 and then 1280 = 0x500, which leaves 0.
bool outByte(int32_t value) {
    const uint8_t b = uint8_t(value);
    return drv_outBytes(&b, 1);
}

// Columns from the last pixel to the first; block row s is bit s mod 8 of column byte s div 8.
void buildColumns(const uint8_t* rows, int32_t rowBytes, int32_t width, uint8_t* columns) {
    std::memset(columns, 0, size_t(width) * kColumnBytes);
    // With width 16, column 0 takes pixel 15: mask 0x01 in byte 1 of each row. Ink there in block
    // row 10 sets bit 2 of byte 1 of the column. Pixels count from the high bit of a byte, block
    // rows from the low bit.
    for (int32_t c = 0; c < width; ++c) {
        const int32_t x = width - 1 - c;
        const uint8_t mask = uint8_t(0x80 >> (x % 8));
        uint8_t* column = columns + size_t(c) * kColumnBytes;
        for (int32_t s = 0; s < kBlockRows; ++s)
            if (rows[size_t(s) * size_t(rowBytes) + size_t(x / 8)] & mask)
                column[s / 8] |= uint8_t(1 << (s % 8));
    }
}

// The block as one command per plane; the rows are emptied after it was sent.
int32_t flushBlock(DuraChromeState* d) {
    // Never more columns than the rows hold.
    const int32_t width = std::clamp(d->pixelWidth, 0, 8 * d->rowBytes);
    const size_t columnsSize = size_t(width) * kColumnBytes;
    // The encoder's worst case is the larger term only for a width of 0, where it keeps the size
    // at 1 instead of 0.
    const size_t outSize = std::max(2 * columnsSize, drv_packBitsPairsWorst(columnsSize));
    auto* columns = static_cast<uint8_t*>(pf_alloc(std::max(columnsSize, size_t(1))));
    auto* out = columns ? static_cast<uint8_t*>(pf_alloc(outSize)) : nullptr;
    // Frees both work buffers on the way out, so every exit below has to go through it.
    auto result = [&](int32_t code) {
        pf_free(columns);
        pf_free(out);
        return code;
    };
    if (!columns) return result(-12);
    if (!out) return result(-13);
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // the 4 would become part of the escape. The same holds for the digits and the F further down.
    if (!drv_outBytes("\x1b"
                      "4",
                      2))
        return result(-110);
    // The count of rows really filled, high byte first. The last block of a page may be shorter,
    // yet its columns keep their 160 bytes, with zeros for the absent rows.
    if (!outByte(d->blockRows >> 8)) return result(-130);
    if (!outByte(d->blockRows)) return result(-120);
    // For each plane: its ink, the column count in two bytes, the packed length in three, the
    // packed columns and a carriage return. One line feed then closes the whole block.
    for (int32_t v = 0; v < d->blockPlanes; ++v) {
        if (!drv_outBytes("\x1b"
                          "2",
                          2))
            return result(-10);
        if (!outByte(v < d->inks.inkCount ? d->inks.inkOfPlane[v] : 0)) return result(-20);
        if (!drv_outBytes("\x1b"
                          "1\0\0",
                          4))
            return result(-25);
        if (!outByte(width >> 8)) return result(-130);
        if (!outByte(width)) return result(-120);
        if (d->blockBuffers) buildColumns(d->blockBuffers[v], d->rowBytes, width, columns);
        const int32_t n = drv_packBitsPairs({out, outSize}, {columns, columnsSize});
        // Three bytes, high one first, as a block easily packs to more than 65535 bytes: 70000
        // goes out as 0x01, 0x11, 0x70.
        if (!outByte(n >> 16)) return result(-120);
        if (!outByte(n >> 8)) return result(-130);
        if (!outByte(n)) return result(-120);
        if (n && !drv_outBytes(out, n)) return result(-1111);
        if (!drv_outBytes("\r", 1)) return result(-100);
    }
    if (!drv_outBytes("\n", 1)) return result(-100);
    // A short last block or a narrower band does not overwrite everything, so ink left here would
    // print again in the next block.
    if (d->blockBuffers)
        for (int32_t v = 0; v < d->blockPlanes; ++v)
            std::memset(d->blockBuffers[v], 0, size_t(kBlockRows) * size_t(d->rowBytes));
    d->blockRows = 0;
    return result(0);
}

int32_t beginJob(void*) {
    DuraChromeState* d = self();
    JobContext* job = rip_job();
    if (!d || !job) return 0;
    // Has to come before blockPlanes changes, because it walks the table with the old count.
    freeBlocks(d);
    if (const int32_t code = drv_processInks(&d->inks, kDefaultInks)) return code;
    if (job->separationMode == kSpotMode)
        if (const int32_t code = drv_chooseSpotInks(&d->inks, kSpotMaximum, kSpotMaximum))
            return code;
    // Read last: drv_processInks and, in the spot mode, drv_chooseSpotInks both set the job's
    // plane count.
    d->blockPlanes = job->spotColourCount;
    return 0;
}

int32_t endJob(void*) {
    rip_releaseSpotLists();
    DuraChromeState* d = self();
    if (!d) return 0;
    // Blocks are still held here when a page was not ended or its last flush failed.
    freeBlocks(d);
    d->blockRows = 0;
    int32_t code = 0;
    if (!drv_outBytes("\x1b"
                      "5\0\x7f",
                      4))
        code = -10;
    else if (!drv_outBytes("\x1b:", 2))
        code = -20;
    // Reached after a failed write too, so the inks are released whatever code is returned.
    drv_freeInks(&d->inks);
    return code;
}

int32_t beginPage(void*) {
    // Makes the next raster header send the page header again; further ones of the same page only
    // update the width.
    if (DuraChromeState* d = self()) d->headerSent = false;
    return 0;
}

// The page's job name: the document's file name up to its first dot, at most 8 characters, upper
// case and padded with zeros.
void jobName(uint8_t* name) {
    char title[256] = {};
    const JobContext* job = rip_job();
    if (!job || !job->document ||
        pf_host(SVC_DOC_TITLE, intptr_t(job->document), intptr_t(title)) != 0)
        std::snprintf(title, sizeof title, "Kalvio");
    // "poster.v2.ps" becomes "POSTER" and two zeros; a title that starts with a dot gives eight
    // zeros.
    if (char* dot = std::strchr(title, '.')) *dot = 0;
    std::memset(name, 0, kNameBytes);
    // The cast to uint8_t comes before toupper, which is undefined for the negative values a plain
    // char can have.
    for (size_t i = 0; i < kNameBytes && title[i]; ++i)
        name[i] = uint8_t(std::toupper(uint8_t(title[i])));
}

int32_t rasterHeader(int32_t w, int32_t h, int32_t, int32_t) {
    DuraChromeState* d = self();
    const JobContext* job = rip_job();
    if (!d || !job) return 0;
    if (!d->headerSent) {
        uint8_t name[kNameBytes];
        jobName(name);
        // All 15 entries are sent, those past the job's inks as 0.
        uint8_t inks[kInkBytes] = {};
        for (int32_t v = 0; v < d->inks.inkCount && v < int32_t(kInkBytes); ++v)
            inks[v] = uint8_t(d->inks.inkOfPlane[v]);
        if (!drv_outBytes("\x1b"
                          "F",
                          2))
            return -10;
        // Width and height take two bytes each, high byte first: 5000 goes out as 0x13, 0x88.
        if (!outByte(w >> 8)) return -30;
        if (!outByte(w)) return -20;
        if (!outByte(h >> 8)) return -50;
        if (!outByte(h)) return -40;
        if (!outByte(1)) return -60;
        if (!outByte(job->spotColourCount)) return -70;
        if (!outByte(job->separationMode == kSpotMode ? 3 : 1)) return -80;
        if (!drv_outBytes(name, kNameBytes)) return -90;
        if (!drv_outBytes("\x1b"
                          "O",
                          2))
            return -100;
        if (!drv_outBytes(inks, kInkBytes)) return -110;
        // Set only after the last write, so a header that failed part way is sent anew at the next
        // call.
        d->headerSent = true;
    }
    // Tells flushBlock how many columns to build.
    d->pixelWidth = w;
    return 0;
}

int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    DuraChromeState* d = self();
    if (!d) return 0;
    // Allocated here because the row length is first known with the page's first band.
    if (!d->blockBuffers && !allocateBlocks(d, rowBytes)) {
        freeBlocks(d);
        return -20;
    }
    // A later band with other rows: what fits, the rest stays zero.
    const size_t copied = size_t(std::clamp(rowBytes, 0, d->rowBytes));
    // The planes hold just this band, so r counts from the band's start and firstRow serves only
    // for the row count.
    for (int32_t r = 0; r < endRow - firstRow; ++r) {
        for (int32_t v = 0; v < planeCount; ++v) {
            if (!planes || !planes[v]) return -10;
            if (v >= d->blockPlanes) return -40;
            std::memcpy(d->blockBuffers[v] + size_t(d->blockRows) * size_t(d->rowBytes),
                        planes[v] + size_t(r) * size_t(rowBytes), copied);
            // The block row is complete only with the job's last plane; until then the other
            // planes are copied to the same row.
            if (v != d->blockPlanes - 1) continue;
            // The flush sets blockRows back to 0, so a band may run across blocks. A page of 3000
            // rows gives two full blocks here and leaves 440 rows for endPage.
            if (++d->blockRows == kBlockRows)
                if (const int32_t code = flushBlock(d)) return code;
        }
    }
    return 0;
}

int32_t endPage() {
    DuraChromeState* d = self();
    if (!d) return 0;
    // Sends the rows that did not fill a block. After a failure the blocks stay allocated, for
    // endJob or the next beginJob to free.
    if (const int32_t code = flushBlock(d)) return code;
    freeBlocks(d);
    return 0;
}

int32_t psJobSetup() {
    rip_emitSpotSeparations();
    return 0;
}

int32_t setupDialog(WINDOW parent, int32_t) {
    if (DuraChromeState* d = self()) drvdlg_size(parent, DRVDLG_MEDIA, &d->record);
    return 0;
}

void hooks(DriverRecord& r) {
    r.beginJob = beginJob;
    r.endJob = endJob;
    r.beginPage = beginPage;
    r.endPage = endPage;
    r.rasterHeader = rasterHeader;
    r.writeBand = writeBand;
    r.setupDialog = setupDialog;
    r.addDialogItems = drv_addThermalSeparationList;
    r.psJobSetup = psJobSetup;
    r.colourFilter = rip_setSpotColour;
    r.isSpotColour = rip_isSpotColour;
}

}  // namespace

int32_t durachrome_register(intptr_t arg) {
    if (arg == DRV_DESTROY)
        if (DuraChromeState* d = self()) {
            // drv_register frees the work buffer and the instance but knows nothing of the blocks
            // and inks, so they must go while the instance still holds their pointers.
            freeBlocks(d);
            drv_freeInks(&d->inks);
        }
    return drv_register<DuraChromeState>(kRow, arg, loadSettings, saveSettings, hooks);
}
