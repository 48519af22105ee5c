// The driver table and the protocol every driver shares: its settings sections and the hand-out
// of its record with the fixed values of its row.
#include <cstring>
#include <string>

#include "plugins/framework/pf_services.h"
#include "rip/drivers/driver.h"
#include "rip/drivers/drv_shared.h"
#include "rip/rip.h"

namespace {

// The fixed values of one row.
struct DriverRow {
    // Also the key of the settings sections: after a rename, values stored under the old name are
    // no longer found.
    const char* name;
    double width, height;  // defaults in mm, for stored values of 0 or less
    double dpi;
    // ORed into the record's flags at hand-out. For example 0x18 is DRV_FLAG_OFFER_CUT_OFF (0x8)
    // plus DRV_FLAG_OFFER_AUTO_FEED (0x10).
    uint32_t fixedFlags;
    uint32_t colourModels, colourModel;  // 0: not set by the row
    int32_t modeListText;
    // Copied only when it is not 0, unlike modeListText, which replaces the record's value in
    // every case.
    int32_t cutterId;
    bool ownSectionPrefixed;  // its own keys under "TN-" + name
    bool keepsQuality;        // stores the quality index
    bool qualityNotNegative;  // a negative stored quality becomes 0
};

// Handed out by pointer as the colourants of the rows named in isThermal, so it needs static
// lifetime.
constexpr const char* kThermalColourants = "/Yellow /Magenta /Cyan /Black";

// clang-format off
constexpr DriverRow kRows[DRV_ROW_COUNT] = {
    {"ENCAD NovaJET",              1000, 1500,     300, 0x18,    0,    0,   15, 0,  false, true,  false},
    {"HP DeskJet 560C",            210,  297,      300, 0x10,    0,    0,   15, 0,  false, true,  false},
    {"Canon BJC-800",              290,  558.8,    360, 0x0,     0,    0,   24, 0,  false, true,  false},
    {"SummaChrome",                609.6, 1016,    406, 0x11150, 0,    0,   36, 0,  false, true,  false},
    {"SummaPaint",                 1300, 1500,     300, 0x6010,  0,    0,   15, 75, true,  true,  false},
    {"Raster Graphics DCS",        1328.928, 15240, 200, 0x50,   0,    0,   37, 0,  false, true,  false},
    {"HP-DesignJET 6xx/7xx",       900,  1500,     300, 0x10,    0,    0,   37, 0,  false, false, false},
    {"Graphtec GC1300",            300,  900,      400, 0x150,   0,    0,   37, 0,  false, false, false},
    {"Graphtec SignJet PRO",       1000, 1500,     300, 0x2018,  0,    0,   15, 74, true,  true,  false},
    {"Roland PNC-5000",            381,  1500,     360, 0x10,    0,    0,   37, 0,  false, false, false},
    {"CalComp EcoGrafix II",       910,  1200,     400, 0xC50,   0,    0,   39, 0,  false, true,  false},
    {"Mimaki JV-1300",             1270, 1500,     360, 0x18,    0,    0,   44, 0,  false, true,  false},
    {"HP-DesignJET 2x00-CP",       884,  1500,     300, 0x18,    0,    0,   45, 0,  false, true,  true},
    {"Roland-CammJet",             1256, 1500,     360, 0x6010,  0,    0,   37, 79, true,  false, false},
    {"HP-DesignJET 3x00-CP",       1300, 1500,     300, 0x18,    0,    0,   45, 0,  false, true,  true},
    {"Calcomp CrystalJet",         884,  1500,     360, 0x10,    0,    0,   47, 0,  false, true,  true},
    {"ENCAD NovaJET-PRO-600e",     1000, 1500,     300, 0x18,    0,    0,   48, 0,  false, true,  false},
    {"Roland-ColorCAMM PRO/PC-60", 500,  600,      300, 0x16150, 0,    0,   49, 83, false, false, false},
    {"Roland-HiFi-Jet",            1256, 1500,     360, 0x24010, 0x15, 0x10, 50, 0, true,  false, false},
    {"Mimaki JV2-130",             1270, 1500,     360, 0x60018, 0x15, 0x1, 52, 0,  false, true,  false},
    {"DuraChrome",                 1270, 4000,     304, 0x10110, 0,    0,   37, 0,  false, false, false},
    {"Epson-StylusColor-3000",     290,  380,      360, 0x60018, 0x1,  0x1, 53, 0,  false, true,  false},
};
// clang-format on

bool isThermal(int32_t row) {
    // These are the same four rows whose fixedFlags contain DRV_FLAG_COLORANT_ORDER (0x100); keep
    // the list and the flag in step when adding a row.
    return row == DRV_SUMMACHROME || row == DRV_GRAPHTEC_GC1300 ||
           row == DRV_ROLAND_COLORCAMM_PRO || row == DRV_DURACHROME;
}

// Gives "TN-SummaPaint" for SummaPaint but plain "SummaChrome" for SummaChrome. The row isn't
// checked here or in the functions that build on it, so callers must pass one below DRV_ROW_COUNT.
std::string ownSection(int32_t row) {
    return kRows[row].ownSectionPrefixed ? std::string("TN-") + kRows[row].name : kRows[row].name;
}

}  // namespace

// An unknown row gives an empty string, never null, so the result can go straight into string
// functions.
const char* drv_rowName(int32_t row) {
    return row >= 0 && row < DRV_ROW_COUNT ? kRows[row].name : "";
}

std::string drv_ownSection(int32_t row) {
    return ownSection(row);
}

// Replaces the record's flags with the stored ones; the row's fixed bits come back at the next
// hand-out. ownKeys, if given, reads the driver's additional keys from the same open section.
int32_t drv_loadBase(int32_t row, DriverRecord* r, DrvOwnKeys ownKeys) {
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, ownSection(row).c_str());
    r->flags = uint32_t(pf_settingsGetLong(&b, "PROP_FLAGS"));
    r->widthMm = pf_settingsGetDouble(&b, "WIDTH");
    r->heightMm = pf_settingsGetDouble(&b, "HEIGHT");
    // Has to follow the two reads, since it is what turns a missing or non-positive size into the
    // row's default.
    drv_defaultMedia(row, r);
    // The quality index belongs to the job, not to the record, so without a job the stored value
    // is simply not read. Where the row asks for it, -1 becomes 0.
    if (kRows[row].keepsQuality && rip_job()) {
        const int32_t q = pf_settingsGetInt(&b, "QUALITY");
        rip_job()->qualityIndex = kRows[row].qualityNotNegative && q < 0 ? 0 : q;
    }
    if (ownKeys) ownKeys(&b);
    // Corrections use the plain name even for prefixed rows: SummaPaint keeps its sizes under
    // "TN-SummaPaint" and its corrections under "SummaPaint".
    return drv_readCorrections(r, kRows[row].name);
}

// The counterpart of drv_loadBase, with the same sections and keys; a key added to one belongs in
// the other. Without a job the stored QUALITY is left untouched rather than overwritten.
int32_t drv_saveBase(int32_t row, const DriverRecord* r, DrvOwnKeys ownKeys) {
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, ownSection(row).c_str());
    pf_settingsSetLong(&b, "PROP_FLAGS", int32_t(r->flags));
    pf_settingsSetDouble(&b, "WIDTH", r->widthMm);
    pf_settingsSetDouble(&b, "HEIGHT", r->heightMm);
    if (kRows[row].keepsQuality && rip_job())
        pf_settingsSetInt(&b, "QUALITY", rip_job()->qualityIndex);
    if (ownKeys) ownKeys(&b);
    return drv_writeCorrections(r, kRows[row].name);
}

// Each dimension is judged by itself. On the DesignJET 2x00 row, a width of 0 and a height of 2000
// give 884 by 2000.
void drv_defaultMedia(int32_t row, DriverRecord* r) {
    if (r->widthMm <= 0) r->widthMm = kRows[row].width;
    if (r->heightMm <= 0) r->heightMm = kRows[row].height;
}

// Can be applied to the same record again and again: the flags are ORed, so user bits remain, and
// the other values are simply set to the row's.
void drv_applyRow(int32_t row, DriverRecord* r) {
    const DriverRow& fixed = kRows[row];
    r->name = fixed.name;
    if (isThermal(row)) r->colourants = kThermalColourants;
    r->flags |= fixed.fixedFlags;
    // A row with 0 leaves both model fields as the driver set them; otherwise the offered set and
    // the current model are replaced together.
    if (fixed.colourModels) {
        r->colourModels = fixed.colourModels;
        r->colourModel = fixed.colourModel;
    }
    r->modeListText = fixed.modeListText;
    if (fixed.cutterId) r->cutterId = fixed.cutterId;
    // Repeated here although loading does it too, so a size set to 0 or less since then is also
    // replaced before the record leaves.
    drv_defaultMedia(row, r);
    r->dpi = fixed.dpi;
}

// In row order; a new driver is appended before the end mark.
// clang-format off
const DriverRegister drv_table[] = {
    encad_register,       deskjet_register,   bjc800_register,    summachrome_register,
    summapaint_register,  rgdcs_register,     dj700_register,     gc1300_register,
    signjet_register,     pnc_register,       ecografix_register, jv1300_register,
    dj2000_register,      cammjet_register,   dj3000_register,    crystaljet_register,
    encadpro_register,    colorcamm_register, hifijet_register,   jv2_register,
    durachrome_register,  epson3000_register, nullptr};
// clang-format on

int32_t drv_countRows() {
    // Relies on the null end mark; without it the loop would run past the array. The entries must
    // stay in the order of the row enum and of kRows, because one number indexes all three.
    int32_t n = 0;
    while (drv_table[n])
        ++n;
    return n;
}

DriverRecord* drv_handOut(int32_t row) {
    if (row < 0 || row >= drv_countRows()) return nullptr;
    // The address of a local can be neither DRV_CREATE nor DRV_DESTROY, so the register function
    // takes this as a hand-out. If it writes nothing, the caller gets null.
    DriverRecord* record = nullptr;
    drv_table[row](reinterpret_cast<intptr_t>(&record));
    return record;
}
