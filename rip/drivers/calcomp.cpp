// The CalComp raster language of the CrystalJet and the EcoGrafix II: a text block of device-
// control lines, short binary records and CalComp run-length rows; the EcoGrafix prints one
// separation at a time, chosen at job begin.
#include <algorithm>
#include <cstdio>
#include <string>

#include "plugins/framework/pf_services.h"
#include "rip/drivers/drv_shared.h"
#include "rip/ui/driver_dialogs.h"

namespace {

// The EcoGrafix's own flags: the data-output mode in bits 0-1, then its separation dialog's.
enum : uint32_t {
    // Modes 1 and 2 each add a record to the page start in ecoBeginPage; 0 and 3 add none.
    ECO_OUTPUT_MODE = 0x3,
    // When set, beginJob skips the separation dialog and the job keeps the separationMode it has.
    ECO_NO_DIALOG = 0x4,
};

// One type serves both printers, but each driver row reaches its own instance through self<Row>().
struct CalcompInstance {
    DriverRecord record;
    DrvWorkBuffer buffer;
    uint32_t ecoFlags;  // EcoGrafix only
    // Borrowed, not owned: beginJob stores it for the CrystalJet and endJob clears it, so it is
    // not used beyond the job.
    void* printData;    // the job's document, for the CrystalJet's job name
};

template <int32_t Row>
CalcompInstance* self() {
    return drv_instance<CalcompInstance>(Row);
}

// Without a job this gives 0, which the CrystalJet prints at 360 dpi and for which the EcoGrafix
// sends no Rast_Mode line.
int32_t quality() {
    const JobContext* job = rip_job();
    return job ? job->qualityIndex : 0;
}

// Two bytes, high byte first.
bool outHighLow(int32_t value) {
    const uint8_t b[] = {uint8_t(value >> 8), uint8_t(value)};
    return drv_outBytes(b, 2);
}

// The product is formed in 64 bits so that a wide row cannot overflow before the division. 5760
// pixels of 4 bits give 2880 bytes, which outHighLow sends as 0B 40.
int32_t rowLength(int32_t width, int32_t bits) {
    return int32_t(int64_t(width) * bits / 8);
}

constexpr const char* kControlBegin = "&&&&CALCOMP DEVICE CONTROL\n";
constexpr const char* kControlEnd = "^^^^END OF FILE\n";

// The document's name goes into a bracketed line: a bracket or a control byte would end it early
// or add lines of its own, so those become "_". Cut to the printer's 128-byte name.
std::string jobName(void* printData) {
    char title[PF_PATH_ROOM] = {};
    if (!printData || pf_host(SVC_DOC_TITLE, intptr_t(printData), intptr_t(title)) != 0)
        return "Kalvio";
    // Leaves at most 127 characters and the terminator.
    title[127] = 0;
    std::string name = title;
    // Replacing byte for byte keeps the length: "Plan (A)" becomes "Plan _A_". The cast to uint8_t
    // matters where char is signed, since accented letters from 0x80 up would be negative there
    // and be replaced as control bytes.
    for (char& c : name)
        if (c == '(' || c == ')' || uint8_t(c) < 0x20) c = '_';
    return name;
}

// Declared without a body because the two printers start a job differently; each supplies its own
// specialisation below.
template <int32_t Row>
int32_t beginJob(void* printData);

template <int32_t Row>
int32_t endJob(void*) {
    if (CalcompInstance* d = self<Row>()) {
        drv_freeBuffer(&d->buffer);
        d->printData = nullptr;
    }
    return 0;
}

int32_t endPage() {
    return drv_outBytes("\x00\x03\x00\x00", 4) ? 0 : -1;
}

// Sends the band row by row and, within a row, plane by plane, each as one run-length record. A
// null plane is skipped without a placeholder.
template <int32_t Row>
int32_t writeBand(int32_t, int32_t rowBytes, int32_t firstRow, int32_t endRow, uint8_t** planes,
                  int32_t planeCount, int32_t) {
    CalcompInstance* d = self<Row>();
    if (!d || rowBytes < 0) return 0;
    const size_t length = size_t(rowBytes);
    // The buffer is grown once, to the worst packed size of a row, so the packer has room for
    // whatever the row holds.
    uint8_t* packed =
        drv_growBuffer(&d->buffer, rowBytes, std::max(2 * length, drv_calcompRleWorst(length)));
    if (!packed) return 0;
    const std::span<uint8_t> out(packed, size_t(d->buffer.size));
    // Plane pointers start at the band's own first row, so r counts from 0: for rows 64 to 128 it
    // runs from 0 to 63.
    for (int32_t r = 0; r < endRow - firstRow; ++r) {
        for (int32_t k = 0; k < planeCount; ++k) {
            if (!planes[k]) continue;
            const int32_t n = drv_calcompRle(out, {planes[k] + size_t(r) * length, length});
            if (n > 0 && !drv_outBytes(packed, n)) return -2;
        }
    }
    return 0;
}

// ---- CrystalJet ----

constexpr int32_t kCrystal = DRV_CALCOMP_CRYSTALJET;

// Only remembers the document; its title is asked for later, when crystalRasterHeader builds the
// JOB_NAME line.
template <>
int32_t beginJob<kCrystal>(void* printData) {
    if (CalcompInstance* d = self<kCrystal>()) {
        drv_freeBuffer(&d->buffer);
        d->printData = printData;
    }
    return 0;
}

// Sends nothing, as crystalRasterHeader writes the control block together with the row length.
int32_t crystalBeginPage(void*) {
    return 0;
}

// The control block goes out with the page's first separation.
int32_t crystalRasterHeader(int32_t width, int32_t, int32_t bits, int32_t planeId) {
    // The later planes of the page share the header sent for plane 0.
    if (planeId != 0) return 0;
    const CalcompInstance* d = self<kCrystal>();
    // A named string, because the block below keeps just its c_str() pointer and is written after
    // this statement.
    const std::string name = "JOB_NAME(" + jobName(d ? d->printData : nullptr) + ")\n";
    const bool fine = quality() == 1;
    // Each entry pairs a text with the code to return if its write fails, so the result tells
    // which step broke off.
    const DrvWrite block[] = {
        {kControlBegin, -1},
        {"CCRF()\n", -2},
        {name.c_str(), -10},
        {"JUSTIFICATION(EDGE)\n", -20},
        {fine ? "PRINTER_MODE(720,0,0,0,0)\n" : "PRINTER_MODE(360,0,0,0,0)\n", fine ? -35 : -30},
        {kControlEnd, -40},
    };
    if (const int32_t code = drv_sequence(block)) return code;
    // Binary records pass their length explicitly because they contain zero bytes.
    if (!drv_outBytes("\x02\x00\x06\x08", 4)) return -50;
    if (!drv_outBytes("\x00\x08\x08", 3)) return -60;
    if (!drv_outBytes("\x00\x04", 2)) return -1;
    if (!outHighLow(rowLength(width, bits))) return -2;
    return drv_outBytes("\x00\x0b\x00\x00\x00\x02\x05\x0f", 8) ? 0 : -10;
}

// Matches PRINTER_MODE(720) in the raster header: both depend on quality 1, and must change
// together or the rows would not fit the printer's mode.
int32_t crystalJobSetup() {
    if (quality() == 1) drv_ps("<</HWResolution [720 720] >>setpagedevice");
    return 0;
}

int32_t crystalSetupDialog(WINDOW parent, int32_t) {
    if (CalcompInstance* d = self<kCrystal>()) drvdlg_size(parent, DRVDLG_MEDIA, &d->record);
    return 0;
}

void crystalHooks(DriverRecord& r) {
    r.beginJob = beginJob<kCrystal>;
    r.endJob = endJob<kCrystal>;
    r.beginPage = crystalBeginPage;
    r.endPage = endPage;
    r.rasterHeader = crystalRasterHeader;
    r.writeBand = writeBand<kCrystal>;
    r.setupDialog = crystalSetupDialog;
    r.psJobSetup = crystalJobSetup;
}

// ---- EcoGrafix II ----

constexpr int32_t kEco = DRV_CALCOMP_ECOGRAFIX;

// Asks which separation to print unless told not to; its choice goes to the plot window.
template <>
int32_t beginJob<kEco>(void*) {
    CalcompInstance* d = self<kEco>();
    JobContext* job = rip_job();
    if (!d || !job) return 0;
    drv_freeBuffer(&d->buffer);
    if (d->ecoFlags & ECO_NO_DIALOG) return 0;
    // The dialog writes straight into the job and the flags, so the choice is read after it
    // returns. Any answer but 1 stops the job with -10.
    if (drvdlg_separation(job->documentWindow, &job->separationMode, &d->ecoFlags) != 1) return -10;
    int32_t choice = job->separationMode;
    pf_host(SVC_PLOT_SET_DEVICE_CHOICE, intptr_t(&choice), 0);
    return 0;
}

// The control block goes out here for each page, before any separation's header. A quality outside
// 1 to 3 leaves the Rast_Mode line out.
int32_t ecoBeginPage(void*) {
    const CalcompInstance* d = self<kEco>();
    const int32_t q = quality();
    if (!drv_out(kControlBegin)) return -10;
    const char* mode = q == 1   ? "Rast_Mode(PROOF)\n"
                       : q == 2 ? "Rast_Mode(STANDARD)\n"
                       : q == 3 ? "Rast_Mode(ENHANCED)\n"
                                : nullptr;
    if (mode && !drv_out(mode)) return -15;
    if (!drv_out("CCRF()\n")) return -18;
    if (!drv_out(kControlEnd)) return -20;
    if (!drv_outBytes("\x02\x00\x06\x08", 4)) return -25;
    const uint32_t output = d ? d->ecoFlags & ECO_OUTPUT_MODE : 0;
    if (output == 1 && !drv_outBytes("\x00\x0a\x01", 3)) return -30;
    if (output == 2 && !drv_outBytes("\x00\x0a\x00", 3)) return -30;
    return drv_outBytes("\x00\x08\x08", 3) ? 0 : -40;
}

// Every separation's header: its row length and its height in 400-row blocks.
int32_t ecoRasterHeader(int32_t width, int32_t height, int32_t bits, int32_t) {
    if (!drv_outBytes("\x00\x04", 2)) return -1;
    if (!outHighLow(rowLength(width, bits))) return -2;
    if (!drv_outBytes("\x00\x01", 2)) return -3;
    // The division rounds down and one is added, so 1000 rows give 3 blocks and fewer than 400
    // give 1.
    if (!outHighLow(height / 400 + 1)) return -4;
    return drv_outBytes("\x00", 1) ? 0 : -1;
}

int32_t ecoJobSetup() {
    const JobContext* job = rip_job();
    const int32_t mode = job ? job->separationMode : 0;
    // Mode 0 prints a composite. Modes 2, 3 and 4 pick cyan, magenta and yellow, and every other
    // value falls to black.
    if (mode == 0) {
        drv_ps("<</Separations false >>setpagedevice");
    } else {
        drv_ps("<</Separations true >>setpagedevice");
        drv_ps(mode == 2   ? "<</SeparationOrder [/Cyan] >>setpagedevice"
               : mode == 3 ? "<</SeparationOrder [/Magenta] >>setpagedevice"
               : mode == 4 ? "<</SeparationOrder [/Yellow] >>setpagedevice"
                           : "<</SeparationOrder [/Black] >>setpagedevice");
    }
    // The same quality that selects Rast_Mode(ENHANCED) in ecoBeginPage.
    if (quality() == 3) drv_ps("<</HWResolution [400 800] >>setpagedevice");
    return 0;
}

int32_t ecoSetupDialog(WINDOW parent, int32_t) {
    CalcompInstance* d = self<kEco>();
    if (!d) return 0;
    // The dialog edits a copy, which is taken over only on answer 1, so leaving it otherwise
    // changes nothing. The record's height is the dialog's length.
    DrvEcoValues v{d->record.widthMm, d->record.heightMm, d->ecoFlags};
    if (drvdlg_ecoGrafix(parent, &v) != 1) return 0;
    d->record.widthMm = v.width;
    d->record.heightMm = v.length;
    d->ecoFlags = v.ecoFlags;
    return 0;
}

// Passed to drv_loadBase as a callback that gets just the settings block, so it finds the instance
// through self(). ecoSaveKeys writes the same key, and the casts carry all 32 flag bits through
// the signed value.
void ecoLoadKeys(ServiceSettingsBlock* b) {
    if (CalcompInstance* d = self<kEco>())
        d->ecoFlags = uint32_t(pf_settingsGetLong(b, "ECO_FLAGS"));
}

void ecoSaveKeys(ServiceSettingsBlock* b) {
    if (CalcompInstance* d = self<kEco>()) pf_settingsSetLong(b, "ECO_FLAGS", int32_t(d->ecoFlags));
}

int32_t ecoLoad() {
    CalcompInstance* d = self<kEco>();
    return d ? drv_loadBase(kEco, &d->record, ecoLoadKeys) : 0;
}

int32_t ecoSave() {
    CalcompInstance* d = self<kEco>();
    return d ? drv_saveBase(kEco, &d->record, ecoSaveKeys) : 0;
}

void ecoHooks(DriverRecord& r) {
    r.beginJob = beginJob<kEco>;
    r.endJob = endJob<kEco>;
    r.beginPage = ecoBeginPage;
    r.endPage = endPage;
    r.rasterHeader = ecoRasterHeader;
    r.writeBand = writeBand<kEco>;
    r.setupDialog = ecoSetupDialog;
    r.psJobSetup = ecoJobSetup;
}

}  // namespace

// The CrystalJet has no settings of its own, so the shared load and save hooks do; the EcoGrafix
// needs its own pair for ECO_FLAGS.
int32_t crystaljet_register(intptr_t arg) {
    return drv_register<CalcompInstance>(kCrystal, arg, drv_loadBaseHook<CalcompInstance, kCrystal>,
                                         drv_saveBaseHook<CalcompInstance, kCrystal>, crystalHooks);
}

int32_t ecografix_register(intptr_t arg) {
    return drv_register<CalcompInstance>(kEco, arg, ecoLoad, ecoSave, ecoHooks);
}
