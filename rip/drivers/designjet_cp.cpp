// The DesignJET 2x00-CP and 3x00-CP printers: each page a PJL job of its own, with an optional
// print-mode block patched with the user's carriage speed, direction and dry time, then HP-GL/2
// set-up and PCL raster graphics.
#include <cstdio>
#include <vector>

#include "platform/bytes.h"
#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

// These bits live in localFlags and are stored whole under LOCAL_FLAGS. The dialog changes only
// the direction bit, so a LOCAL_PLAIN_EC already in the settings survives every load, edit and
// save.
enum : uint32_t {
    LOCAL_BIDIRECTIONAL = 0x1,
    LOCAL_PLAIN_EC = 0x20,  // "EC;" in place of "EC1;"; nothing in the interface sets it
};

// buffer holds one packed row at a time. writeBand lets it grow, and both beginJob and endJob free
// it, so it doesn't outlive a finished job.
struct DesignJetInstance {
    DriverRecord record;
    DrvWorkBuffer buffer;
    uint32_t localFlags;
    int32_t dryTime;  // seconds
    // Kept as the user entered it; speedValue turns it into the printer's number only when a page
    // starts.
    int32_t speed;
};

// The print-mode block of index i is file i + base; indexes 0 and 1 have none.
constexpr int32_t kBlockBase2000 = 898, kBlockBase3000 = 908;
// With the bases above, the last index, 9, reaches file 907 for the 2x00 and 917 for the 3x00.
constexpr int32_t kQualityCount = 10;

// The hooks are plain function pointers without an instance argument, so each one is instantiated
// per table row and finds its instance through that row. The result can be null, and the callers
// test for it.
template <int32_t Row>
DesignJetInstance* self() {
    return drv_instance<DesignJetInstance>(Row);
}

// An index outside the list counts as the first entry.
int32_t quality() {
    // Without a job the first entry counts too, so load-time and dialog-time callers get a usable
    // index.
    const JobContext* job = rip_job();
    const int32_t q = job ? job->qualityIndex : 0;
    return q >= 0 && q < kQualityCount ? q : 0;
}

int32_t resolution() {
    // Odd indexes are the 600 dpi entries: 4 gives 300, 5 gives 600. The order of the quality list
    // therefore has to keep this alternation.
    return quality() % 2 ? 600 : 300;
}

// Scales by 100 and holds the result within 333 to 2833. Speeds 4 to 28 go through as 400 to 2800;
// anything lower becomes 3, then 300, then 333, and anything higher becomes 29, then 2900, then
// 2833.
int32_t speedValue(int32_t speed) {
    if (speed > 28) speed = 29;
    if (speed < 4) speed = 3;
    const int32_t v = speed * 100;
    return v < 334 ? 333 : v > 2832 ? 2833 : v;
}

// Limits the time to 0 to 3600 seconds, which also fits the 16-bit field that patchBlock writes.
int32_t dryValue(int32_t seconds) {
    return seconds > 3599 ? 3600 : seconds < 1 ? 0 : seconds;
}

// The block patched in a copy: the dry time, then speed and direction in every pass record; only
// what lies inside the block is touched. The bytes to send: up to the second byte after the
// last 0xFF (all of a well-formed block).
size_t patchBlock(std::vector<uint8_t>& block, int32_t speed, int32_t dry, bool bidirectional) {
    // Offsets count from the byte after the first CR LF. If there is none, base ends up past the
    // block, so every write below is skipped and the pass count is 0.
    size_t base = 0;
    while (base + 1 < block.size() && !(block[base] == '\r' && block[base + 1] == '\n'))
        ++base;
    base += 2;
    auto put16 = [&](size_t at, int32_t v) {
        if (at + 2 <= block.size()) bytes::putU16be(&block[at], uint16_t(v));
    };
    put16(base + 22, dry);
    // One byte gives the number of pass records. They are 22 bytes apart, so the speed of pass 0
    // is at base + 42 and that of pass 1 at base + 64, each followed by its direction byte.
    const size_t passes = base + 36 < block.size() ? block[base + 36] : 0;
    for (size_t k = 0; k < passes; ++k) {
        put16(base + 42 + 22 * k, speed);
        if (base + 44 + 22 * k < block.size()) block[base + 44 + 22 * k] = bidirectional ? 1 : 0;
    }
    // Searches backwards after patching. With the last 0xFF at index 97, 100 bytes are sent even
    // if the block is longer.
    for (size_t i = block.size(); i-- > 0;)
        if (block[i] == 0xFF) return i + 3 < block.size() ? i + 3 : block.size();
    return block.size();
}

// The reset goes out even when there is no instance; -1 and -2 tell which of its two writes
// failed.
template <int32_t Row>
int32_t beginJob(void*) {
    if (DesignJetInstance* d = self<Row>()) drv_freeBuffer(&d->buffer);
    return drv_out("\x1b") ? drv_out("E") ? 0 : -2 : -1;
}

// The order matters: PJL settings first, then the print-mode block, then the switch to HP-GL/2 and
// from there to PCL raster. Each write has its own negative code, so a failure names the exact
// step.
template <int32_t Row>
int32_t beginPage(void*) {
    const DesignJetInstance* d = self<Row>();
    if (!d) return 0;
    const int32_t q = quality();
    const int32_t r = resolution();
    const DrvWrite head[] = {
        {"\x1b%-12345X@PJL JOB\r\n", -20},
        {r == 300 ? "@PJL SET RESOLUTION=300\r\n" : "@PJL SET RESOLUTION=600\r\n", -25},
        {"@PJL SET RENDERMODE=COLOR\r\n", -30},
        {"@PJL SET PRINTAREA=INKEDAREA\r\n", -35},
    };
    if (const int32_t code = drv_sequence(head)) return code;
    if (q > 1) {
        char name[32], path[RIP_PATH_ROOM];
        const int32_t base = Row == DRV_HP_DESIGNJET_2000CP ? kBlockBase2000 : kBlockBase3000;
        // Index 2 gives PRINTMODE/900.BIN on the 2x00 and PRINTMODE/910.BIN on the 3x00. A file
        // that is missing, unreadable or empty is passed over and the page prints without a block.
        std::snprintf(name, sizeof name, "PRINTMODE/%d.BIN", q + base);
        std::vector<uint8_t> block;
        if (rip_findShippedFile(name, path, sizeof path) == 0 && bytes::readFile(path, block) &&
            !block.empty()) {
            const size_t size = patchBlock(block, speedValue(d->speed), dryValue(d->dryTime),
                                           d->localFlags & LOCAL_BIDIRECTIONAL);
            if (!drv_outBytes(block.data(), int32_t(size))) return -50;
            // Leaves the block's data and returns to PJL, which the ENTER LANGUAGE line in tail
            // needs.
            if (!drv_out("\x1b%-12345X")) return -55;
        }
    }
    char raster[24];
    // tail keeps a pointer to this text, so it must be filled and stay alive until drv_sequence
    // has run.
    std::snprintf(raster, sizeof raster, "\x1b*t%dR", r);
    const DrvWrite tail[] = {
        {"@PJL ENTER LANGUAGE=HPGL2\r\n", -62},
        {"BP5,1;\r\n", -65},
        {d->localFlags & LOCAL_PLAIN_EC ? "EC;\r\n" : "EC1;\r\n", -70},
        {"\x1b%1A", -75},
        {raster, -80},
        {"\x1b*r-4U", -85},
        {"\x1b*b2M", -90},
        {"\x1b*r0A", -100},
    };
    return drv_sequence(tail);
}

// Undoes beginPage in reverse: end of raster, page advance in HP-GL/2, then out of the language to
// close the PJL job opened for this page.
constexpr DrvWrite kPageEnd[] = {
    {"\x1b*rC", -1}, {"PG;\n", -2}, {"\x1b%-12345X@PJL EOJ\n\r\n\r\n", -3}};

int32_t endPage() {
    return drv_sequence(kPageEnd);
}

template <int32_t Row>
int32_t endJob(void*) {
    if (DesignJetInstance* d = self<Row>()) drv_freeBuffer(&d->buffer);
    return 0;
}

// Passes false for skipInkless, so blank rows are packed and sent like the others. The packing
// matches compression method 2, which beginPage selected.
template <int32_t Row>
int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    DesignJetInstance* d = self<Row>();
    return d ? drv_pclBand(&d->buffer, rowBytes, firstRow, endRow, planes, planeCount, false) : 0;
}

// The table row fixes the record at 300 dpi, so only the odd quality indexes need the PostScript
// side told.
int32_t psJobSetup() {
    if (resolution() == 600) drv_ps(DRV_PS_600_DPI);
    return 0;
}

// drv_loadBase comes first because it also restores the job's quality index. A missing or
// non-positive speed becomes 20; upper limits are left to speedValue and dryValue.
template <int32_t Row>
int32_t load() {
    DesignJetInstance* d = self<Row>();
    if (!d) return 0;
    drv_loadBase(Row, &d->record);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, drv_rowName(Row));
    d->localFlags = uint32_t(pf_settingsGetLong(&b, "LOCAL_FLAGS"));
    d->speed = pf_settingsGetInt(&b, "SPEED");
    if (d->speed < 1) d->speed = 20;
    d->dryTime = pf_settingsGetInt(&b, "DRYTIME");
    if (d->dryTime < 1) d->dryTime = 0;
    return 0;
}

template <int32_t Row>
int32_t save() {
    DesignJetInstance* d = self<Row>();
    if (!d) return 0;
    drv_saveBase(Row, &d->record);
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, drv_rowName(Row));
    pf_settingsSetLong(&b, "LOCAL_FLAGS", int32_t(d->localFlags));
    pf_settingsSetInt(&b, "SPEED", d->speed);
    pf_settingsSetInt(&b, "DRYTIME", d->dryTime);
    return 0;
}

// Works on a copy, so any result other than 1 leaves the instance as it was. Accepted values stay
// in memory until save writes them.
template <int32_t Row>
int32_t setupDialog(WINDOW parent, int32_t) {
    DesignJetInstance* d = self<Row>();
    if (!d) return 0;
    DrvDesignJetValues v{d->record.widthMm, d->record.heightMm, d->speed, d->dryTime,
                         (d->localFlags & LOCAL_BIDIRECTIONAL) != 0};
    if (drvdlg_designJet(parent, &v) != 1) return 0;
    d->record.widthMm = v.width;
    d->record.heightMm = v.length;
    d->speed = v.speed;
    d->dryTime = v.dryTime;
    d->localFlags = v.bidirectional ? d->localFlags | LOCAL_BIDIRECTIONAL
                                    : d->localFlags & ~uint32_t(LOCAL_BIDIRECTIONAL);
    return 0;
}

template <int32_t Row>
void hooks(DriverRecord& r) {
    r.beginJob = beginJob<Row>;
    r.endJob = endJob<Row>;
    r.beginPage = beginPage<Row>;
    r.endPage = endPage;
    r.writeBand = writeBand<Row>;
    r.setupDialog = setupDialog<Row>;
    r.psJobSetup = psJobSetup;
}

}  // namespace

int32_t dj2000_register(intptr_t arg) {
    constexpr int32_t row = DRV_HP_DESIGNJET_2000CP;
    return drv_register<DesignJetInstance>(row, arg, load<row>, save<row>, hooks<row>);
}

int32_t dj3000_register(intptr_t arg) {
    constexpr int32_t row = DRV_HP_DESIGNJET_3000CP;
    return drv_register<DesignJetInstance>(row, arg, load<row>, save<row>, hooks<row>);
}
