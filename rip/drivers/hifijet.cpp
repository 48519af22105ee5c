// The Roland HiFi-Jet: PJL job control, PCL raster rows of four or six inks and an HP-GL/2 page
// end; its six-ink colour models are chosen through the separation mode.
#include <cstdio>

#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

constexpr int32_t kRow = DRV_ROLAND_HIFIJET;

struct HiFiJetState {
    DriverRecord record;
    DrvWorkBuffer buffer;
};

// The hooks allow for null here: beginJob, beginPage and writeBand then answer 0 and write
// nothing, while endPage still closes the page, without the feed.
HiFiJetState* self() {
    return drv_instance<HiFiJetState>(kRow);
}

// Entry q of the quality list: the interpreter's and the printer's resolution and the passes
// (0: not sent).
struct QualityEntry {
    // psJobSetup hands interpreter to PostScript, beginPage hands the other two to the printer.
    // Entry 7, {720, 1440, 8}, renders at 720 while the printer is sent RESOLUTION=1440, "*t1440R"
    // and PASSES=8.
    int32_t interpreter, printer, passes;
};
constexpr QualityEntry kQuality[] = {
    {360, 360, 0}, {720, 720, 0}, {720, 1440, 0}, {360, 360, 2},
    {360, 360, 4}, {720, 720, 4}, {720, 720, 8},  {720, 1440, 8},
};

// An index outside the list counts as the first entry.
const QualityEntry& quality() {
    const JobContext* job = rip_job();
    const int32_t q = job ? job->qualityIndex : 0;
    return kQuality[q >= 0 && q < int32_t(std::size(kQuality)) ? q : 0];
}

// Has to run before beginPage, which picks the four- or six-ink command from the colour model
// stored here. As in the other hooks, a negative answer names the write that failed.
int32_t beginJob(void*) {
    HiFiJetState* d = self();
    if (!d) return 0;
    drv_freeBuffer(&d->buffer);
    if (!drv_out("\x1b")) return -1;
    if (!drv_out("E")) return -2;
    d->record.colourModel = drv_modelOfSeparation(rip_job() ? rip_job()->separationMode : 0);
    return 0;
}

int32_t beginPage(void*) {
    const HiFiJetState* d = self();
    if (!d) return 0;
    const QualityEntry& q = quality();
    if (!drv_out("\x1b")) return -1;
    if (!drv_out("E")) return -2;
    // The universal exit sequence makes the printer listen for PJL, so each @PJL line must come
    // between it and ENTER LANGUAGE.
    if (!drv_out("\x1b%-12345X@PJL COMMENT Kalvio-Controled-Device\n")) return -12;
    // Entries with 0 passes skip this whole block, so overprint and mirror are not sent for them
    // either.
    if (q.passes) {
        char passes[40];
        std::snprintf(passes, sizeof passes, "@PJL SET PASSES=%d\n", q.passes);
        const DrvWrite lines[] = {
            {passes, -14}, {"@PJL SET OVERPRINT=1\n", -18}, {"@PJL SET MIRROR=OFF\n", -20}};
        if (const int32_t code = drv_sequence(lines)) return code;
    }
    // Both texts must outlive drv_sequence below, since the list holds only pointers to them.
    char resolution[40], raster[24];
    std::snprintf(resolution, sizeof resolution, "@PJL SET RESOLUTION=%d\n", q.printer);
    std::snprintf(raster, sizeof raster, "\x1b*t%dR", q.printer);
    const uint32_t model = d->record.colourModel;
    // Ink count and resolution precede "*r0A" because PCL takes them only before raster graphics
    // start.
    const DrvWrite rest[] = {
        {resolution, -22},
        {"@PJL ENTER LANGUAGE=RESET\n", -24},
        {model == 0 || model == 0x1 ? "\x1b*r-4U" : "\x1b*r-6U", -70},
        {raster, -80},
        {"\x1b*r0A", -90},
        {"\x1b*b2M", -100},
    };
    return drv_sequence(rest);
}

// Raster graphics end first, then "%0B" switches to HP-GL/2; the pen and page commands after it
// would mean nothing in PCL.
int32_t endPage() {
    const HiFiJetState* d = self();
    if (!drv_out("\x1b*rC")) return -1;
    if (!drv_out("\x1b%0B")) return -4;
    const bool feed = d && (d->record.flags & DRV_FLAG_END_FEED);
    return drv_out(feed ? "PU;PG;" : "PU;PA0,0;!PG0;") ? 0 : -20;
}

int32_t endJob(void*) {
    if (HiFiJetState* d = self()) drv_freeBuffer(&d->buffer);
    return 0;
}

// The rows are packed through the instance's buffer, which both beginJob and endJob free.
int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    HiFiJetState* d = self();
    return d ? drv_pclBand(&d->buffer, rowBytes, firstRow, endRow, planes, planeCount, false) : 0;
}

int32_t psJobSetup() {
    char line[64];
    const int32_t r = quality().interpreter;
    std::snprintf(line, sizeof line, "<</HWResolution [%d %d] >>setpagedevice", r, r);
    drv_ps(line);
    return 0;
}

int32_t setupDialog(WINDOW parent, int32_t) {
    if (HiFiJetState* d = self()) drvdlg_size(parent, DRVDLG_MEDIA, &d->record);
    return 0;
}

// Besides the job and page hooks this adds the separation list, whose choice beginJob turns into
// the colour model.
void hooks(DriverRecord& r) {
    r.beginJob = beginJob;
    r.endJob = endJob;
    r.beginPage = beginPage;
    r.endPage = endPage;
    r.writeBand = writeBand;
    r.setupDialog = setupDialog;
    r.addDialogItems = drv_addSeparationList;
    r.psJobSetup = psJobSetup;
}

}  // namespace

int32_t hifijet_register(intptr_t arg) {
    return drv_register<HiFiJetState>(kRow, arg, drv_loadBaseHook<HiFiJetState, kRow>,
                                      drv_saveBaseHook<HiFiJetState, kRow>, hooks);
}
