// The Roland ColorCAMM PRO thermal printer: one ribbon per pass over the same sheet, each pass an
// HP-GL/2 ribbon selection followed by a one-bit PCL raster; spot colours print as passes with the
// ribbon their spot text names.
#include <cstdio>

#include "rip/drivers/drv_shared.h"
#include "rip/rip_spot_colours.h"
#include "rip/ui/driver_dialogs.h"

namespace {

constexpr int32_t kRow = DRV_ROLAND_COLORCAMM_PRO;
// The job's separationMode for spot colours. From this value up passPrinted lets every pass
// through, and exactly this value makes beginJob ask for the spot inks.
constexpr int32_t kSpotMode = 5;
constexpr int32_t kSpotMaximum = 6;
// Yellow, Magenta, Cyan, Black.
constexpr int32_t kDefaultRibbons[] = {13, 14, 15, 12};

struct ColorCammState {
    DriverRecord record;
    DrvWorkBuffer buffer;
    // Filled at job begin and released with drv_freeInks, at job end and when the driver is
    // destroyed.
    DrvSpotInks inks;
    // Index of the current pass on the page: beginPage sets it to -1 and rasterHeader adds one, so
    // the first pass is 0.
    int32_t passCounter;
};

ColorCammState* self() {
    return drv_instance<ColorCammState>(kRow);
}

int32_t separationMode() {
    const JobContext* job = rip_job();
    return job ? job->separationMode : 0;
}

// Both the record's dpi and the raster command use this value, which keeps the rendered rows and
// the printer in step. Without a job it is 300.
int32_t resolution() {
    const JobContext* job = rip_job();
    return job && job->qualityIndex == 1 ? 600 : 300;
}

void loadSpotTable(ServiceSettingsBlock* block) {
    if (ColorCammState* d = self()) drv_loadSpotTable(block, &d->inks);
}

void saveSpotTable(ServiceSettingsBlock* block) {
    if (const ColorCammState* d = self()) drv_saveSpotTable(block, &d->inks);
}

int32_t loadSettings() {
    ColorCammState* d = self();
    return d ? drv_loadBase(kRow, &d->record, loadSpotTable) : 0;
}

int32_t saveSettings() {
    const ColorCammState* d = self();
    return d ? drv_saveBase(kRow, &d->record, saveSpotTable) : 0;
}

int32_t beginJob(void*) {
    ColorCammState* d = self();
    JobContext* job = rip_job();
    if (!d || !job) return 0;
    drv_freeBuffer(&d->buffer);
    d->record.dpi = resolution();
    // The four process ribbons are set up first, and the spot inks are chosen after them. A
    // nonzero code from either step ends the job start.
    if (const int32_t code = drv_processInks(&d->inks, kDefaultRibbons)) return code;
    // The device takes any number of spot passes; the dialog only warns above its maximum.
    return job->separationMode == kSpotMode ? drv_chooseSpotInks(&d->inks, kSpotMaximum, 0) : 0;
}

int32_t endJob(void*) {
    rip_releaseSpotLists();
    if (ColorCammState* d = self()) {
        drv_freeInks(&d->inks);
        drv_freeBuffer(&d->buffer);
    }
    return 0;
}

int32_t beginPage(void*) {
    if (ColorCammState* d = self()) d->passCounter = -1;
    // The escape byte and the E are separate writes: in one literal, "\x1bE" would be read as a
    // single hex escape.
    const DrvWrite writes[] = {{"\x1b%1A", -10}, {"\x1b", -1}, {"E", -2}};
    return drv_sequence(writes);
}

int32_t endPage() {
    const ColorCammState* d = self();
    if (!drv_out("\x1b%0B")) return -4;
    // PG ejects the sheet; otherwise the pen goes back to the origin and the sheet stays in.
    const bool feed = d && (d->record.flags & DRV_FLAG_END_FEED);
    return drv_out(feed ? "PU;PG;" : "PU;PA0,0;") ? 0 : -20;
}

// The single-separation modes print the pass of their colour (black the fourth, yellow the
// first), with that pass's own ribbon.
bool passPrinted(const ColorCammState* d) {
    const int32_t mode = separationMode();
    if (mode == 0 || mode >= kSpotMode) return true;
    // Passes run yellow 0, magenta 1, cyan 2, black 3. Mode 1 matches black, as 3 - 3 = 0, and
    // mode 4 matches yellow, as 3 - 0 = 3. This holds only once rasterHeader has counted the pass.
    return 3 - d->passCounter == mode - 1;
}

// Guards the index into inkOfPlane, so a plane without an ink prints nothing.
bool ribbonKnown(const ColorCammState* d, int32_t planeId) {
    return planeId >= 0 && planeId < d->inks.inkCount;
}

int32_t rasterHeader(int32_t, int32_t, int32_t, int32_t planeId) {
    ColorCammState* d = self();
    if (!d) return 0;
    // Counted before the checks, so skipped passes count too; otherwise the later ones would be
    // taken for the wrong colour.
    ++d->passCounter;
    if (!passPrinted(d) || !ribbonKnown(d, planeId)) return 0;
    char ribbon[16], raster[24];
    std::snprintf(ribbon, sizeof ribbon, "%d;", d->inks.inkOfPlane[planeId]);
    std::snprintf(raster, sizeof raster, "\x1b*t%dR", resolution());
    // Enters HP-GL/2, goes to the origin so that the passes register, selects the ribbon and
    // returns to PCL. For yellow the third and fourth entries join to "!CL13;".
    const DrvWrite lead[] = {
        {"\x1b%0B", -15}, {"PU;PA0,0;", -20}, {"!CL", -100}, {ribbon, -100}, {"\x1b%1A", -25}};
    if (const int32_t code = drv_sequence(lead)) return code;
    // The 6 before the W announces six data bytes. Two of them are zero, so the array is sent by
    // size.
    static const uint8_t kConfigure[] = {0x1b, '*', 'v', '6', 'W', 0, 0, 1, 1, 1, 1};
    if (!drv_outBytes(kConfigure, sizeof kConfigure)) return -30;
    // ESC*b2M selects PackBits rows, which is what writeBand sends; the two must change together.
    const DrvWrite rest[] = {{"\x1b&a1N", -30}, {"\x1b*v1a1b1c0I", -30}, {"\x1b*v0a0b0c1I", -30},
                             {raster, -80},     {"\x1b*r1A", -90},       {"\x1b*b2M", -100}};
    return drv_sequence(rest);
}

int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t, int32_t planeId) {
    ColorCammState* d = self();
    // The same two checks as in rasterHeader, so a pass that got no header sends no rows either.
    if (!d || !passPrinted(d) || !ribbonKnown(d, planeId)) return 0;
    const uint8_t* plane = planes ? planes[0] : nullptr;
    uint8_t* packed = nullptr;
    if (plane) {
        packed = drv_growBuffer(&d->buffer, rowBytes, drv_packBitsWorst(size_t(rowBytes)));
        if (!packed) return -1;
    }
    for (int32_t r = 0; r < endRow - firstRow; ++r) {
        int32_t n = 0;
        if (plane)
            n = drv_packBits({packed, size_t(d->buffer.size)},
                             {plane + size_t(r) * size_t(rowBytes), size_t(rowBytes)});
        char command[24];
        // With a null plane n stays 0, and the empty ESC*b0W still moves the raster on by one row.
        std::snprintf(command, sizeof command, "\x1b*b%dW", n);
        if (!drv_out(command)) return -1;
        if (n && !drv_outBytes(packed, n)) return -2;
    }
    if (firstRow == 0 && !drv_out("\x1b*rC")) return -1;
    return 0;
}

int32_t setupDialog(WINDOW parent, int32_t) {
    if (ColorCammState* d = self()) drvdlg_size(parent, DRVDLG_MEDIA, &d->record);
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
    r.psJobSetup = rip_emitSpotSeparations;
    r.colourFilter = rip_setSpotColour;
    r.isSpotColour = rip_isSpotColour;
}

}  // namespace

int32_t colorcamm_register(intptr_t arg) {
    // The ink lists are freed here, before drv_register handles the same request, while the state
    // can still be reached.
    if (arg == DRV_DESTROY)
        if (ColorCammState* d = self()) drv_freeInks(&d->inks);
    return drv_register<ColorCammState>(kRow, arg, loadSettings, saveSettings, hooks);
}
