// The Roland ColorCAMM PRO thermal printer: one ribbon per pass over the same sheet, each pass an
// HP-GL/2 ribbon selection followed by a one-bit PCL raster; spot colours print as passes with the
// ribbon their spot text names.
#include <cstdio>
#include <cstring>

#include "core/array.h"
#include "core/colour_entry.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/drivers/drv_shared.h"
#include "rip/rip_spot_colours.h"
#include "rip/ui/driver_dialogs.h"

namespace {

constexpr int32_t kRow = DRV_ROLAND_COLORCAMM_PRO;
constexpr int32_t kSpotMode = 5;
constexpr int32_t kSpotMaximum = 6;
// Yellow, Magenta, Cyan, Black.
constexpr int32_t kDefaultRibbons[] = {13, 14, 15, 12};
constexpr int32_t kProcessPlanes = 4;

struct ColorCammState {
    DriverRecord record;
    DrvWorkBuffer buffer;
    uint32_t spotFlags;  // SPOT_TABLE_ALL: the spot dialog lists the whole table
    int32_t passCounter;
    int32_t* inkOfPlane;
    int32_t inkCount;
    char spotTableFile[SPOT_PATH_ROOM];
};

ColorCammState* self() {
    return drv_instance<ColorCammState>(kRow);
}

int32_t separationMode() {
    const JobContext* job = rip_job();
    return job ? job->separationMode : 0;
}

int32_t resolution() {
    const JobContext* job = rip_job();
    return job && job->qualityIndex == 1 ? 600 : 300;
}

void spotTableKey(ServiceSettingsBlock* block) {
    if (ColorCammState* d = self())
        pf_settingsGetString(block, "SPOTTABLE", d->spotTableFile, sizeof d->spotTableFile);
}

void saveSpotTableKey(ServiceSettingsBlock* block) {
    if (const ColorCammState* d = self())
        pf_settingsSetString(block, "SPOTTABLE", d->spotTableFile);
}

int32_t loadSettings() {
    ColorCammState* d = self();
    return d ? drv_loadBase(kRow, &d->record, spotTableKey) : 0;
}

int32_t saveSettings() {
    const ColorCammState* d = self();
    return d ? drv_saveBase(kRow, &d->record, saveSpotTableKey) : 0;
}

void freeInks(ColorCammState* d) {
    pf_free(d->inkOfPlane);
    d->inkOfPlane = nullptr;
    d->inkCount = 0;
}

bool setInkCount(ColorCammState* d, int32_t count) {
    freeInks(d);
    d->inkOfPlane = static_cast<int32_t*>(pf_alloc(sizeof(int32_t) * size_t(count)));
    if (!d->inkOfPlane) return false;
    d->inkCount = count;
    return true;
}

// Dialog 20 chooses the spot colours; each chosen one becomes a pass with its own ribbon.
int32_t chooseSpotColours(ColorCammState* d, JobContext* job) {
    SpotTable* s = rip_spotModule().spots;
    if (!s) return -22;
    std::snprintf(s->tablePath, sizeof s->tablePath, "%s", d->spotTableFile);
    s->flags = (s->flags & ~SPOT_TABLE_ALL) | int32_t(d->spotFlags & SPOT_TABLE_ALL);
    s->maximum = kSpotMaximum;
    if (pf_dialogBox(nullptr, RIP_SPOT_DIALOG, spottable_dlg_cb, 0) != 1) return -20;
    std::snprintf(d->spotTableFile, sizeof d->spotTableFile, "%s", s->tablePath);
    d->spotFlags = (d->spotFlags & ~uint32_t(SPOT_TABLE_ALL)) | uint32_t(s->flags & SPOT_TABLE_ALL);
    if (rip_collectSpotColours() != 0 || !s->jobList) return -22;
    const int32_t count = arr_query(s->jobList, ARR_Q_COUNT);
    if (count < 1) return -30;
    if (!setInkCount(d, count)) return -22;
    job->spotColourCount = count;
    for (int32_t i = 0; i < count; ++i) {
        ColourEntry entry{};
        SpotEntry spot{};
        arr_get(s->jobList, i, &entry);
        rip_parseSpotEntry(&entry, &spot);
        d->inkOfPlane[i] = spot.ink;
    }
    return 0;
}

int32_t beginJob(void*) {
    ColorCammState* d = self();
    JobContext* job = rip_job();
    if (!d || !job) return 0;
    drv_freeBuffer(&d->buffer);
    d->record.dpi = resolution();
    job->spotColourCount = kProcessPlanes;
    if (!setInkCount(d, kProcessPlanes)) return -22;
    std::memcpy(d->inkOfPlane, kDefaultRibbons, sizeof kDefaultRibbons);
    return job->separationMode == kSpotMode ? chooseSpotColours(d, job) : 0;
}

int32_t endJob(void*) {
    rip_releaseSpotLists();
    if (ColorCammState* d = self()) {
        freeInks(d);
        drv_freeBuffer(&d->buffer);
    }
    return 0;
}

int32_t beginPage(void*) {
    if (ColorCammState* d = self()) d->passCounter = -1;
    const DrvWrite writes[] = {{"\x1b%1A", -10}, {"\x1b", -1}, {"E", -2}};
    return drv_sequence(writes);
}

int32_t endPage() {
    const ColorCammState* d = self();
    if (!drv_out("\x1b%0B")) return -4;
    const bool feed = d && (d->record.flags & DRV_FLAG_END_FEED);
    return drv_out(feed ? "PU;PG;" : "PU;PA0,0;") ? 0 : -20;
}

// The single-separation modes print the pass of their colour (black the fourth, yellow the
// first), with that pass's own ribbon.
bool passPrinted(const ColorCammState* d) {
    const int32_t mode = separationMode();
    if (mode == 0 || mode >= kSpotMode) return true;
    return 3 - d->passCounter == mode - 1;
}

bool ribbonKnown(const ColorCammState* d, int32_t planeId) {
    return planeId >= 0 && planeId < d->inkCount;
}

int32_t rasterHeader(int32_t, int32_t, int32_t, int32_t planeId) {
    ColorCammState* d = self();
    if (!d) return 0;
    ++d->passCounter;
    if (!passPrinted(d) || !ribbonKnown(d, planeId)) return 0;
    char ribbon[16], raster[24];
    std::snprintf(ribbon, sizeof ribbon, "%d;", d->inkOfPlane[planeId]);
    std::snprintf(raster, sizeof raster, "\x1b*t%dR", resolution());
    const DrvWrite lead[] = {
        {"\x1b%0B", -15}, {"PU;PA0,0;", -20}, {"!CL", -100}, {ribbon, -100}, {"\x1b%1A", -25}};
    if (const int32_t code = drv_sequence(lead)) return code;
    static const uint8_t kConfigure[] = {0x1b, '*', 'v', '6', 'W', 0, 0, 1, 1, 1, 1};
    if (!drv_outBytes(kConfigure, sizeof kConfigure)) return -30;
    const DrvWrite rest[] = {{"\x1b&a1N", -30}, {"\x1b*v1a1b1c0I", -30}, {"\x1b*v0a0b0c1I", -30},
                             {raster, -80},     {"\x1b*r1A", -90},       {"\x1b*b2M", -100}};
    return drv_sequence(rest);
}

int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t, int32_t planeId) {
    ColorCammState* d = self();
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
    if (arg == DRV_DESTROY)
        if (ColorCammState* d = self()) freeInks(d);
    return drv_register<ColorCammState>(kRow, arg, loadSettings, saveSettings, hooks);
}
