// The Canon BJC-800 bubble-jet: binary ESC ( commands, each raster row as four PackBits colour
// rows and a line advance, on a sheet chosen from a small table or of a custom size.
#include <algorithm>

#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

constexpr int32_t kRow = DRV_CANON_BJC800;
// Used by load() when the stored width or height is zero or negative.
constexpr double kCustomWidth = 290.0, kCustomHeight = 558.8;

// Index 0 is the custom size.
constexpr DrvSheet kSheets[] = {
    {"Custom", -1.0, -1.0}, {"A5", 138.0, 200.0},      {"A4", 200.0, 285.0},
    {"A3", 285.0, 410.0},   {"Maximal", 285.0, 550.0},
};
// Taken from the table, so load() keeps clamping correctly when sheets are added; with five
// entries it is 4.
constexpr int32_t kLastSheet = int32_t(std::size(kSheets)) - 1;

// The sheet holds the user's choice, and the record's width and height are derived from it. Call
// applySheet after every change to the sheet, or the two drift apart.
struct Bjc800State {
    DriverRecord record;
    DrvWorkBuffer buffer;
    DrvSheetValues sheet;
};

Bjc800State* self() {
    return drv_instance<Bjc800State>(kRow);
}

// The record's media: the sheet's, or the custom size.
void applySheet(Bjc800State* d) {
    // Index 2 gives 200 x 285, while index 0 takes the custom size and so keeps the table's -1
    // placeholders out of the record. The index must lie within the table, which load() ensures by
    // clamping.
    const DrvSheetValues& s = d->sheet;
    d->record.widthMm = s.sizeIndex > 0 ? kSheets[s.sizeIndex].width : s.customWidth;
    d->record.heightMm = s.sizeIndex > 0 ? kSheets[s.sizeIndex].height : s.customHeight;
}

int32_t load() {
    Bjc800State* d = self();
    if (!d) return 0;
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, drv_rowName(kRow));
    d->record.flags = uint32_t(pf_settingsGetLong(&b, "PROP_FLAGS"));
    // The table ends at "Maximal": a larger stored index takes that.
    d->sheet.sizeIndex = std::clamp(pf_settingsGetInt(&b, "SIZE_INDX"), 0, kLastSheet);
    d->sheet.customWidth = pf_settingsGetDouble(&b, "WIDTH");
    if (d->sheet.customWidth <= 0) d->sheet.customWidth = kCustomWidth;
    d->sheet.customHeight = pf_settingsGetDouble(&b, "HEIGHT");
    if (d->sheet.customHeight <= 0) d->sheet.customHeight = kCustomHeight;
    // The quality belongs to the job, not to this driver's state: without a job it is neither
    // loaded here nor written by save().
    if (JobContext* job = rip_job()) job->qualityIndex = pf_settingsGetInt(&b, "QUALITY");
    applySheet(d);
    return drv_readCorrections(&d->record, drv_rowName(kRow));
}

int32_t save() {
    const Bjc800State* d = self();
    if (!d) return 0;
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, drv_rowName(kRow));
    pf_settingsSetLong(&b, "PROP_FLAGS", int32_t(d->record.flags));
    pf_settingsSetInt(&b, "SIZE_INDX", d->sheet.sizeIndex);
    // Stores the custom size rather than the record's, so it survives while a standard sheet is
    // selected.
    pf_settingsSetDouble(&b, "WIDTH", d->sheet.customWidth);
    pf_settingsSetDouble(&b, "HEIGHT", d->sheet.customHeight);
    if (const JobContext* job = rip_job()) pf_settingsSetInt(&b, "QUALITY", job->qualityIndex);
    return drv_writeCorrections(&d->record, drv_rowName(kRow));
}

int32_t beginJob(void*) {
    if (Bjc800State* d = self()) drv_freeBuffer(&d->buffer);
    return 0;
}

int32_t endJob(void*) {
    if (Bjc800State* d = self()) drv_freeBuffer(&d->buffer);
    return 0;
}

int32_t beginPage(void*) {
    const JobContext* job = rip_job();
    // Built at run time because its last byte is the job's quality, 0 without a job.
    const uint8_t quality[] = {0x1B, 0x28, 0x63, 0x01, 0x00, uint8_t(job ? job->qualityIndex : 0)};
    // ESC [ K (initialise), ESC ( g, raster compressed on, the quality, 360 dpi.
    if (!drv_outBytes("\x1b", 1)) return -1;
    if (!drv_outBytes("\x5b\x4b\x02\x00\x00\x0f", 6)) return -2;
    // After the command letter comes a byte count, low byte first: 03 00 announces the three bytes
    // DC 01 72.
    if (!drv_outBytes("\x1b\x28\x67\x03\x00\xdc\x01\x72", 8)) return -2;
    if (!drv_outBytes("\x1b\x28\x62\x01\x00\x01", 6)) return -1;
    if (!drv_outBytes(quality, sizeof quality)) return -3;
    // The count 02 00 is low byte first, but the resolution is high byte first: 01 68 is 0x0168,
    // or 360.
    return drv_outBytes("\x1b\x28\x64\x02\x00\x01\x68", 7) ? 0 : -4;
}

// Switches the compression off again, resets the printer with ESC @ and ejects the sheet with a
// form feed.
int32_t endPage() {
    if (!drv_outBytes("\x1b\x28\x62\x01\x00\x00", 6)) return -4;
    if (!drv_outBytes("\x1b", 1)) return -1;
    if (!drv_outBytes("@", 1)) return -2;
    return drv_outBytes("\x0c", 1) ? 0 : -1;
}

// Four colour rows per raster row: a fifth plane has no letter, a missing one goes out empty.
constexpr int32_t kPlanes = 4;
// The order is tied to the planes: plane i prints with letter i, so plane 0 must be black.
constexpr char kLetters[kPlanes] = {'K', 'C', 'M', 'Y'};

int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    Bjc800State* d = self();
    if (!d || rowBytes < 0) return 0;
    const size_t length = size_t(rowBytes);
    uint8_t* packed = drv_growBuffer(&d->buffer, rowBytes, drv_packBitsWorst(length));
    if (!packed) return 0;
    const std::span<uint8_t> out(packed, size_t(d->buffer.size));
    // The planes hold just this band, so r starts at 0 whatever firstRow is.
    for (int32_t r = 0; r < endRow - firstRow; ++r) {
        for (int32_t i = 0; i < kPlanes; ++i) {
            const uint8_t* plane = i < planeCount ? planes[i] : nullptr;
            const int32_t k = plane ? drv_packBits(out, {plane + size_t(r) * length, length}) : 0;
            // Low byte first: 300 packed bytes go out as 2C 01.
            const uint8_t size[] = {uint8_t(k & 0xFF), uint8_t(k >> 8)};
            if (!drv_outBytes("\x1b\x28\x41", 3)) return -1;
            if (!drv_outBytes(size, 2)) return -2;
            if (!drv_outBytes(&kLetters[i], 1)) return -3;
            if (k > 0 && !drv_outBytes(packed, k)) return -4;
            // The advance is 0 after K, C and M, so the next colour prints over the same row, and
            // 1 after Y, which moves on to the next row.
            const bool last = i == kPlanes - 1;
            if (!drv_outBytes(
                    last ? "\x1b\x28\x65\x02\x00\x00\x01" : "\x1b\x28\x65\x02\x00\x00\x00", 7))
                return -5;
        }
    }
    return 0;
}

// The sheet is applied whatever the dialog answers; if nothing was changed, this sets the same
// size again.
int32_t setupDialog(WINDOW parent, int32_t) {
    Bjc800State* d = self();
    if (!d) return 0;
    drvdlg_sheet(parent, kSheets, &d->sheet);
    applySheet(d);
    return 0;
}

void hooks(DriverRecord& r) {
    r.beginJob = beginJob;
    r.endJob = endJob;
    r.beginPage = beginPage;
    r.endPage = endPage;
    r.writeBand = writeBand;
    r.setupDialog = setupDialog;
}

}  // namespace

int32_t bjc800_register(intptr_t arg) {
    return drv_register<Bjc800State>(kRow, arg, load, save, hooks);
}
