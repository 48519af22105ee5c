// The PCL raster printers: PackBits plane rows between a job reset, a page prologue that starts
// raster graphics and a page end that ejects or feeds; some framed in HP-GL/2.
#include <cstdint>

#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

// One layout serves all five printers; each still has its own instance, found by its row.
struct PclInstance {
    DriverRecord record;
    DrvWorkBuffer buffer;
    int32_t firingRate;  // SummaPaint's
};

template <int32_t Row>
PclInstance* self() {
    return drv_instance<PclInstance>(Row);
}

// Each write carries the code to answer when it fails, which lets drv_sequence run these lists
// without knowing the printer.
constexpr DrvWrite kReset[] = {{"\x1b", -1}, {"E", -2}};

// The members' sequences.
constexpr DrvWrite kCammPage[] = {
    {"\x1b%1A", -10},   {"\x1b", -1},       {"E", -2},          {"\x1b%0B", -15},
    {"PU;PA0,0;", -20}, {"\x1b%1A", -25},   {"\x1b&a1N", -30},  {"\x1b*b0L", -40},
    {"\x1b*v1N", -50},  {"\x1b*t13J", -60}, {"\x1b*r-4U", -70}, {"\x1b*t360R", -80},
    {"\x1b*r1A", -90},  {"\x1b*b2M", -100},
};
// Ends in HP-GL/2 mode, which the pen commands cammEndPage sends next depend on.
constexpr DrvWrite kCammEnd[] = {{"\x1b*rC", -1}, {"\x1b%0B", -4}};
// Shared, like the page and end lists below, by the DesignJet 700 and the DeskJet 560C; a change
// here reaches both.
constexpr DrvWrite kDjJob[] = {{"\x1b", -1}, {"E", -2}, {"\x1b*b2M", -3}};
// Resolution and ink count stand before "*r0A", since PCL accepts them only until raster graphics
// start.
constexpr DrvWrite kDjPage[] = {
    {"\x1b*t300R", -2}, {"\x1b*p2N", -2}, {"\x1b*r2Q", -2},
    {"\x1b*r-4U", -3},  {"\x1b*b2M", -5}, {"\x1b*r0A", -4},
};
// Raster graphics end before the page is ejected, and the reset comes last, so the next page needs
// its whole prologue again.
constexpr DrvWrite kDjEnd[] = {{"\x1b*rbC", -1}, {"\x1b&l0H", -1}, {"\x1b", -2}, {"E", -3}};
// Unlike the DesignJet list this one opens with a reset, so it relies on nothing from the job
// begin or an earlier page. The codes do not follow the order of the writes.
constexpr DrvWrite kPncPage[] = {
    {"\x1b", -10}, {"E", -20}, {"\x1b*t360R", -40}, {"\x1b*r1A", -60}, {"\x1b*b2M", -50},
};
constexpr DrvWrite kPncEnd[] = {{"\x1b*rC", -1}, {"\x1b", -2}, {"E", -3}};
constexpr DrvWrite kSummaPage[] = {{"\x1b*b2M", -3}, {"\x1b*r0A", -4}};
// The reset precedes "%0B" because it would otherwise undo the switch to HP-GL/2 that kSummaFeed
// needs.
constexpr DrvWrite kSummaEnd[] = {{"\x1b", -2}, {"E", -3}, {"\x1b%0B", -4}};
// All three writes share code -4 with the last one of kSummaEnd, so that code alone does not tell
// which failed.
constexpr DrvWrite kSummaFeed[] = {{"BP;", -4}, {"PU;PA 1000,0;", -4}, {"PG1;", -4}};

constexpr int32_t kFiringDefault = 4000, kFiringMin = 3000, kFiringMax = 10000;

// The shared hooks; the work buffer is forgotten at the job begin and given back at its end.
template <int32_t Row, const auto& Job>
int32_t beginJob(void*) {
    // Only freeing the buffer depends on the instance; the job's sequence goes out without one
    // too.
    if (PclInstance* d = self<Row>()) drv_freeBuffer(&d->buffer);
    return drv_sequence(Job);
}

template <int32_t Row>
int32_t endJob(void*) {
    if (PclInstance* d = self<Row>()) drv_freeBuffer(&d->buffer);
    return 0;
}

// The list is a template argument, so it must be an object with static storage, as the constants
// above are; its length comes with its type.
template <const auto& Page>
int32_t beginPage(void*) {
    return drv_sequence(Page);
}

template <const auto& End>
int32_t endPage() {
    return drv_sequence(End);
}

// SummaPaint is the only printer here that passes true as the last argument; the others pass
// false.
template <int32_t Row>
int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    PclInstance* d = self<Row>();
    if (!d) return 0;
    return drv_pclBand(&d->buffer, rowBytes, firstRow, endRow, planes, planeCount,
                       Row == DRV_SUMMAPAINT);
}

// Gives the hook for a row as a constant, ready to be passed to drv_register. SummaPaint does not
// use it because it also stores a firing rate.
template <int32_t Row>
constexpr auto loadBase = drv_loadBaseHook<PclInstance, Row>;
template <int32_t Row>
constexpr auto saveBase = drv_saveBaseHook<PclInstance, Row>;

template <int32_t Row, const DrvSizeDialog& Kind>
int32_t sizeDialog(WINDOW parent, int32_t) {
    if (PclInstance* d = self<Row>()) drvdlg_size(parent, Kind, &d->record);
    return 0;
}

// The feed item chooses how the CammJet leaves the page.
int32_t cammEndPage() {
    // A failed write ends the page here, so the pen commands are not sent to a printer that may
    // still be in PCL.
    if (const int32_t code = drv_sequence(kCammEnd)) return code;
    const PclInstance* d = self<DRV_ROLAND_CAMMJET>();
    // Without an instance the pen goes back to the origin and no page feed is asked for.
    const bool feed = d && (d->record.flags & DRV_FLAG_END_FEED);
    return drv_out(feed ? "PU;PG;" : "PU;PA0,0;!PG0;") ? 0 : -20;
}

int32_t summaEndPage() {
    if (const int32_t code = drv_sequence(kSummaEnd)) return code;
    const PclInstance* d = self<DRV_SUMMAPAINT>();
    // The feed is an addition to the common end: without the flag, or without an instance, the
    // page is complete after kSummaEnd.
    return d && (d->record.flags & DRV_FLAG_END_FEED) ? drv_sequence(kSummaFeed) : 0;
}

// Reads the base settings, then the rate from the driver's own section. A rate of 0 or less
// becomes 4000, 1200 is raised to 3000 and 12000 lowered to 10000.
int32_t summaLoad() {
    PclInstance* d = self<DRV_SUMMAPAINT>();
    if (!d) return 0;
    drv_loadBase(DRV_SUMMAPAINT, &d->record);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, drv_ownSection(DRV_SUMMAPAINT).c_str());
    int32_t rate = pf_settingsGetInt(&b, "FIRINGRATE");
    if (rate <= 0) rate = kFiringDefault;
    d->firingRate = rate < kFiringMin ? kFiringMin : rate > kFiringMax ? kFiringMax : rate;
    return 0;
}

// Writes the rate under the same section and key that summaLoad reads; the two must change
// together.
int32_t summaSave() {
    PclInstance* d = self<DRV_SUMMAPAINT>();
    if (!d) return 0;
    drv_saveBase(DRV_SUMMAPAINT, &d->record);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, drv_ownSection(DRV_SUMMAPAINT).c_str());
    pf_settingsSetInt(&b, "FIRINGRATE", d->firingRate);
    return 0;
}

int32_t summaDialog(WINDOW parent, int32_t) {
    PclInstance* d = self<DRV_SUMMAPAINT>();
    if (!d) return 0;
    // The last two values tell the dialog that this printer has no expanded area to offer.
    DrvFiringValues v{
        d->record.widthMm, d->record.heightMm, d->firingRate, kFiringMax, false, false};
    // Only the answer 1 takes the values over; otherwise the record and the rate stay unchanged.
    if (drvdlg_firing(parent, &v) == 1) {
        d->record.widthMm = v.width;
        d->record.heightMm = v.length;
        d->firingRate = v.firingRate;
    }
    return 0;
}

// A PostScript setup that sends nothing and reports success; only the DeskJet 560C installs it.
int32_t noOutput() {
    return 0;
}

// The two hooks that differ between the printers by row alone. Each printer's own function adds
// its begin, page end and dialog hooks.
template <int32_t Row>
void commonHooks(DriverRecord& r) {
    r.endJob = endJob<Row>;
    r.writeBand = writeBand<Row>;
}

void cammHooks(DriverRecord& r) {
    commonHooks<DRV_ROLAND_CAMMJET>(r);
    r.beginJob = beginJob<DRV_ROLAND_CAMMJET, kReset>;
    r.beginPage = beginPage<kCammPage>;
    r.endPage = cammEndPage;
    r.setupDialog = sizeDialog<DRV_ROLAND_CAMMJET, DRVDLG_MEDIA>;
}

void dj700Hooks(DriverRecord& r) {
    commonHooks<DRV_HP_DESIGNJET_700>(r);
    r.beginJob = beginJob<DRV_HP_DESIGNJET_700, kDjJob>;
    r.beginPage = beginPage<kDjPage>;
    r.endPage = endPage<kDjEnd>;
    r.setupDialog = sizeDialog<DRV_HP_DESIGNJET_700, DRVDLG_MEDIA>;
}

void deskjetHooks(DriverRecord& r) {
    commonHooks<DRV_HP_DESKJET_560C>(r);
    r.beginJob = beginJob<DRV_HP_DESKJET_560C, kDjJob>;
    r.beginPage = beginPage<kDjPage>;
    r.endPage = endPage<kDjEnd>;
    r.setupDialog = sizeDialog<DRV_HP_DESKJET_560C, DRVDLG_DESKJET>;
    r.psJobSetup = noOutput;
}

void pncHooks(DriverRecord& r) {
    commonHooks<DRV_ROLAND_PNC5000>(r);
    r.beginJob = beginJob<DRV_ROLAND_PNC5000, kReset>;
    r.beginPage = beginPage<kPncPage>;
    r.endPage = endPage<kPncEnd>;
    r.setupDialog = sizeDialog<DRV_ROLAND_PNC5000, DRVDLG_MEDIA>;
}

// SummaPaint pairs the shared begin hooks with its own page end, for the optional feed, and its
// own dialog, for the firing rate.
void summaHooks(DriverRecord& r) {
    commonHooks<DRV_SUMMAPAINT>(r);
    r.beginJob = beginJob<DRV_SUMMAPAINT, kReset>;
    r.beginPage = beginPage<kSummaPage>;
    r.endPage = summaEndPage;
    r.setupDialog = summaDialog;
}

}  // namespace

int32_t cammjet_register(intptr_t arg) {
    return drv_register<PclInstance>(DRV_ROLAND_CAMMJET, arg, loadBase<DRV_ROLAND_CAMMJET>,
                                     saveBase<DRV_ROLAND_CAMMJET>, cammHooks);
}

int32_t dj700_register(intptr_t arg) {
    return drv_register<PclInstance>(DRV_HP_DESIGNJET_700, arg, loadBase<DRV_HP_DESIGNJET_700>,
                                     saveBase<DRV_HP_DESIGNJET_700>, dj700Hooks);
}

int32_t deskjet_register(intptr_t arg) {
    return drv_register<PclInstance>(DRV_HP_DESKJET_560C, arg, loadBase<DRV_HP_DESKJET_560C>,
                                     saveBase<DRV_HP_DESKJET_560C>, deskjetHooks);
}

int32_t pnc_register(intptr_t arg) {
    return drv_register<PclInstance>(DRV_ROLAND_PNC5000, arg, loadBase<DRV_ROLAND_PNC5000>,
                                     saveBase<DRV_ROLAND_PNC5000>, pncHooks);
}

int32_t summapaint_register(intptr_t arg) {
    return drv_register<PclInstance>(DRV_SUMMAPAINT, arg, summaLoad, summaSave, summaHooks);
}
