// The ENCAD NovaJET family (NovaJET, NovaJET-PRO-600e, Graphtec SignJet PRO): PCL raster rows
// framed by the printer's own parameter escape for firing rate, quality and media handling.
#include <cstdio>

#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

constexpr uint32_t LOCAL_EXPANDED_AREA = 0x1;
// A stored rate below 1 becomes the default, while a positive one below the minimum is raised to
// it; see load.
constexpr int32_t kFiringDefault = 4000, kFiringMin = 3000;

struct NovaJetInstance {
    DriverRecord record;
    DrvWorkBuffer buffer;
    uint32_t localFlags;  // the two NovaJETs only
    int32_t firingRate;
    // The SignJet PRO sends its job prologue with the first band.
    int16_t headerArmed;
    // Set once the prologue has been attempted; until then beginPage stays silent on the SignJet
    // PRO.
    int16_t headerSent;
    // The core's pointer, kept from beginJob to the first band and never freed here.
    void* jobData;
};

template <int32_t Row>
NovaJetInstance* self() {
    return drv_instance<NovaJetInstance>(Row);
}

template <int32_t Row>
constexpr int32_t maxFiringRate() {
    return Row == DRV_ENCAD_NOVAJET_PRO600E ? 20000 : 10000;
}

int32_t quality() {
    const JobContext* job = rip_job();
    return job ? job->qualityIndex : 0;
}

// Builds the printer's own escape from a number and a value: parameter(4, 4000) sends ESC
// "*t5698r4p4000V". Two full-length integers still fit the 40 bytes.
bool parameter(int32_t number, int32_t value) {
    char text[40];
    std::snprintf(text, sizeof text, "\x1b*t5698r%dp%dV", number, value);
    return drv_out(text);
}

// Parameters of the quality block after the resolution: {1, 2, 3} values; -1 = not sent.
struct QualityParams {
    // A negative p1 means that none of the three is sent; a negative p2 leaves out parameter 2
    // alone.
    int32_t p1, p2, p3;
};
constexpr QualityParams kNovaQuality[] = {
    {-1, -1, -1}, {2, 1, 0}, {0, 1, 0}, {1, 1, 0}, {1, 1, 1}, {1, 1, 2}, {1, 1, 3},
};
constexpr QualityParams kProQuality[] = {
    {-1, -1, -1}, {2, -1, 0}, {1, -1, 5}, {1, -1, 4}, {1, -1, 1}, {1, -1, 2},
};
// Twice the size of kProQuality, since each of its entries serves two indexes.
constexpr int32_t kProQualityCount = 12;

// The PRO-600e's index outside its list counts as the first entry.
int32_t proQuality() {
    const int32_t q = quality();
    return q >= 0 && q < kProQualityCount ? q : 0;
}

// Stops at its first failed write; the callers go on whatever it answers.
template <int32_t Row>
bool qualityBlock() {
    const NovaJetInstance* d = self<Row>();
    if (Row != DRV_GRAPHTEC_SIGNJET_PRO) {
        const bool expanded = d && (d->localFlags & LOCAL_EXPANDED_AREA);
        if (!parameter(13, expanded ? 1 : 0)) return false;
    }
    // Starts as "send nothing", which is what a NovaJET index outside the list keeps: the block
    // then ends after the resolution.
    QualityParams p{-1, -1, -1};
    if (Row == DRV_ENCAD_NOVAJET_PRO600E) {
        const int32_t q = proQuality();
        if (!parameter(0, q % 2 ? 3 : 0)) return false;
        if (!parameter(0, 0)) return false;
        // The index packs two choices: the remainder is the resolution, the quotient the quality.
        // Index 5 gives remainder 1 and entry 2, {1, -1, 5}, so parameter 1 is sent as 1,
        // parameter 2 is skipped and parameter 3 is 5.
        p = kProQuality[q / 2];
    } else {
        const int32_t q = quality();
        if (!parameter(0, 0)) return false;
        if (q >= 0 && q < int32_t(std::size(kNovaQuality))) p = kNovaQuality[q];
    }
    if (p.p1 < 0) return true;
    if (!parameter(1, p.p1)) return false;
    if (p.p2 >= 0 && !parameter(2, p.p2)) return false;
    return parameter(3, p.p3);
}

// The job prologue: reset, firing rate, quality, compression.
template <int32_t Row>
int32_t prologue() {
    NovaJetInstance* d = self<Row>();
    if (!d) return 0;
    drv_freeBuffer(&d->buffer);
    if (Row == DRV_GRAPHTEC_SIGNJET_PRO && !drv_out("\x1b%0B\x1b*t5698r2000p2V")) return -1;
    // The reset comes before the rate, quality and compression because it would return them to the
    // printer's defaults.
    if (!drv_out("\x1b")) return -1;
    if (!drv_out("E")) return -2;
    if (!parameter(4, d->firingRate)) return -2;
    qualityBlock<Row>();
    return drv_out("\x1b*b2M") ? 0 : -3;
}

// On the SignJet PRO this runs twice per job: the core's call only stores the pointer and arms the
// header, and writeBand's call sends the prologue. The other printers send it at once.
template <int32_t Row>
int32_t beginJob(void* printData) {
    if (Row != DRV_GRAPHTEC_SIGNJET_PRO) return prologue<Row>();
    NovaJetInstance* d = self<Row>();
    if (!d) return 0;
    if (!d->headerArmed) {
        // The core's call: the prologue waits for the first band.
        d->jobData = printData;
        d->headerArmed = 1;
        d->headerSent = 0;
        return 0;
    }
    const int32_t code = prologue<Row>();
    // Both marks change whatever the prologue answered, so a failed prologue is not repeated with
    // the next band.
    d->headerArmed = 0;
    d->headerSent = 1;
    return code;
}

template <int32_t Row>
int32_t beginPage(void*) {
    const NovaJetInstance* d = self<Row>();
    // The core opens the first page before any band has come; writeBand calls again once the
    // prologue is out. Later pages pass straight through.
    if (Row == DRV_GRAPHTEC_SIGNJET_PRO && (!d || !d->headerSent)) return 0;
    // Sent again for each page because endPage may have reset the printer, which loses the quality
    // and the compression.
    qualityBlock<Row>();
    if (!drv_out("\x1b*b2M")) return -3;
    return drv_out("\x1b*r0A") ? 0 : -4;
}

// With auto feed the page ends without a reset, and endJob sends one later for the NovaJETs.
// Without it the reset comes here.
template <int32_t Row>
int32_t endPage() {
    const NovaJetInstance* d = self<Row>();
    const uint32_t flags = d ? d->record.flags : 0;
    const bool feed = flags & DRV_FLAG_AUTO_FEED;
    if (Row == DRV_GRAPHTEC_SIGNJET_PRO) {
        if (!drv_out("\x1b*rC")) return -1;
        if (feed) return 0;
        return drv_out("\x1b") ? drv_out("E") ? 0 : -3 : -2;
    }
    const bool cut = flags & DRV_FLAG_CUT_OFF;
    // The raster offset has to go out while raster graphics are still active, so before "*rC"; the
    // cut parameter follows after it.
    if (feed && !cut && !drv_out("\x1b*b236Y")) return -1;
    if (!drv_out("\x1b*rC")) return -1;
    if (feed) return cut && !parameter(225, 0) ? -1 : 0;
    if (!drv_out("\x1b")) return -2;
    if (!drv_out("E")) return -3;
    return parameter(25, quality()) ? 0 : -3;
}

template <int32_t Row>
int32_t endJob(void*) {
    NovaJetInstance* d = self<Row>();
    if (!d) return 0;
    // Makes up for the reset that endPage left out on fed pages.
    if (Row != DRV_GRAPHTEC_SIGNJET_PRO && (d->record.flags & DRV_FLAG_AUTO_FEED)) {
        if (!drv_out("\x1b")) return -2;
        if (!drv_out("E")) return -3;
    }
    drv_freeBuffer(&d->buffer);
    return 0;
}

template <int32_t Row>
int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    NovaJetInstance* d = self<Row>();
    if (!d) return 0;
    if (Row == DRV_GRAPHTEC_SIGNJET_PRO && !d->headerSent) {
        // Armed first so that beginJob takes its sending branch; that sets headerSent, which in
        // turn lets beginPage write. Swapping the two calls would lose the page prologue.
        d->headerArmed = 1;
        beginJob<Row>(d->jobData);
        beginPage<Row>(d->jobData);
    }
    return drv_pclBand(&d->buffer, rowBytes, firstRow, endRow, planes, planeCount, false);
}

int32_t proJobSetup() {
    // Odd indexes are the ones for which qualityBlock sends resolution value 3, so both tests must
    // keep the same parity.
    if (proQuality() % 2) drv_ps(DRV_PS_600_DPI);
    return 0;
}

// Brings the stored rate into range: 0 becomes 4000, 2500 becomes 3000, and 25000 becomes 20000 on
// the PRO-600e but 10000 on the others.
template <int32_t Row>
int32_t load() {
    NovaJetInstance* d = self<Row>();
    if (!d) return 0;
    drv_loadBase(Row, &d->record);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, drv_ownSection(Row).c_str());
    if (Row != DRV_GRAPHTEC_SIGNJET_PRO)
        d->localFlags = uint32_t(pf_settingsGetLong(&b, "LOCAL_FLAGS"));
    int32_t rate = pf_settingsGetInt(&b, "FIRINGRATE");
    if (rate < 1) rate = kFiringDefault;
    d->firingRate = rate < kFiringMin             ? kFiringMin
                    : rate > maxFiringRate<Row>() ? maxFiringRate<Row>()
                                                  : rate;
    return 0;
}

template <int32_t Row>
int32_t save() {
    NovaJetInstance* d = self<Row>();
    if (!d) return 0;
    drv_saveBase(Row, &d->record);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, drv_ownSection(Row).c_str());
    if (Row != DRV_GRAPHTEC_SIGNJET_PRO)
        pf_settingsSetLong(&b, "LOCAL_FLAGS", int32_t(d->localFlags));
    pf_settingsSetInt(&b, "FIRINGRATE", d->firingRate);
    return 0;
}

template <int32_t Row>
int32_t setupDialog(WINDOW parent, int32_t) {
    NovaJetInstance* d = self<Row>();
    if (!d) return 0;
    const bool expandable = Row != DRV_GRAPHTEC_SIGNJET_PRO;
    DrvFiringValues v{d->record.widthMm, d->record.heightMm,
                      d->firingRate,     maxFiringRate<Row>(),
                      expandable,        (d->localFlags & LOCAL_EXPANDED_AREA) != 0};
    // An answer other than 1 leaves the record, the rate and the flags as they were.
    if (drvdlg_firing(parent, &v) != 1) return 0;
    d->record.widthMm = v.width;
    d->record.heightMm = v.length;
    d->firingRate = v.firingRate;
    // Changes the expanded area bit alone and keeps the other local flags.
    if (expandable)
        d->localFlags =
            v.expanded ? d->localFlags | LOCAL_EXPANDED_AREA : d->localFlags & ~LOCAL_EXPANDED_AREA;
    return 0;
}

template <int32_t Row>
void hooks(DriverRecord& r) {
    r.beginJob = beginJob<Row>;
    r.endJob = endJob<Row>;
    r.beginPage = beginPage<Row>;
    r.endPage = endPage<Row>;
    r.writeBand = writeBand<Row>;
    r.setupDialog = setupDialog<Row>;
    // The PRO-600e alone gets a PostScript setup, as only its quality index carries a resolution.
    if (Row == DRV_ENCAD_NOVAJET_PRO600E) r.psJobSetup = proJobSetup;
}

template <int32_t Row>
int32_t registerDriver(intptr_t arg) {
    return drv_register<NovaJetInstance>(Row, arg, load<Row>, save<Row>, hooks<Row>);
}

}  // namespace

int32_t encad_register(intptr_t arg) {
    return registerDriver<DRV_ENCAD_NOVAJET>(arg);
}

int32_t encadpro_register(intptr_t arg) {
    return registerDriver<DRV_ENCAD_NOVAJET_PRO600E>(arg);
}

int32_t signjet_register(intptr_t arg) {
    return registerDriver<DRV_GRAPHTEC_SIGNJET_PRO>(arg);
}
