// What the printer drivers share: the row encoders, the scale corrections, the writes to the
// printer, the work buffer for packed rows, the PCL plane-row transfer and the register protocol
// of a driver with an instance of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "plugins/framework/pf_services.h"
#include "rip/drivers/driver.h"
#include "rip/rip.h"

// ---- row encoders ----
// Each writes the code of one row into out, which must hold the encoder's worst case, and answers
// the number of bytes written.

// PackBits as PCL compression method 2 and TIFF take it: runs of three (two at the start of a
// literal), never from the last two bytes.
constexpr size_t drv_packBitsWorst(size_t length) {
    return length + (length + 127) / 128;
}
int32_t drv_packBits(std::span<uint8_t> out, std::span<const uint8_t> row);
// PackBits that breaks a literal at every pair of equal bytes.
constexpr size_t drv_packBitsPairsWorst(size_t length) {
    return 4 * length / 3 + 1;
}
int32_t drv_packBitsPairs(std::span<uint8_t> out, std::span<const uint8_t> row);
// Run lengths as PCX images have them: runs of at most 63.
constexpr size_t drv_rleCount63Worst(size_t length) {
    return 2 * length;
}
int32_t drv_rleCount63(std::span<uint8_t> out, std::span<const uint8_t> row);
// The CalComp run-length code.
constexpr size_t drv_calcompRleWorst(size_t length) {
    return 4 * length / 3 + 2;
}
int32_t drv_calcompRle(std::span<uint8_t> out, std::span<const uint8_t> row);
// Flips every bit in place: 1 when the row held ink before.
int32_t drv_invertRow(std::span<uint8_t> row);
// 1 when any byte is not 0.
int32_t drv_rowHasInk(std::span<const uint8_t> row);

// ---- settings ----
// ACT_CORRECTION_X and _Y of the section: exactly 0 (also missing) reads as 1.0. 0.
int32_t drv_readCorrections(DriverRecord* record, const char* section);
int32_t drv_writeCorrections(const DriverRecord* record, const char* section);

// The fixed values of a table row onto the record at its hand-out: name, colourants, fixed
// flags, colour models, mode list, cutter, the default media for 0 or less, resolution.
void drv_applyRow(int32_t row, DriverRecord* record);
// The row's registered name, and the section of its own keys ("TN-" + name for four drivers).
const char* drv_rowName(int32_t row);
std::string drv_ownSection(int32_t row);
// The settings every driver keeps: PROP_FLAGS, WIDTH, HEIGHT (the row's default for 0 or less) and
// QUALITY where the row keeps it, in its own section; the corrections in the section of its name.
// A driver's own keys come on top; ownKeys, when given, reads or writes keys of the own section
// between QUALITY and the corrections. 0.
using DrvOwnKeys = void (*)(ServiceSettingsBlock* block);
int32_t drv_loadBase(int32_t row, DriverRecord* record, DrvOwnKeys ownKeys = nullptr);
int32_t drv_saveBase(int32_t row, const DriverRecord* record, DrvOwnKeys ownKeys = nullptr);
// COLSEPINDEX, the job's separation mode, as a driver's own key.
void drv_loadSeparationMode(ServiceSettingsBlock* block);
void drv_saveSeparationMode(ServiceSettingsBlock* block);
// The row's default media, for a stored value of 0 or less.
void drv_defaultMedia(int32_t row, DriverRecord* record);

// ---- output ----
// A zero-ended text or bytes to the printer through the job's outWrite: false when it failed.
bool drv_out(const char* text);
bool drv_outBytes(const void* data, int32_t length);
// A zero-ended PostScript line to the interpreter; its result is not read by the drivers.
void drv_ps(const char* text);

// One write of a fixed sequence with the hook's code when it fails.
struct DrvWrite {
    const char* text;
    int32_t code;
};
// Writes in order up to the first failure: 0 or that write's code.
int32_t drv_sequence(std::span<const DrvWrite> writes);

// ---- work buffer ----
// Host memory for packed rows, kept from band to band and only grown.
struct DrvWorkBuffer {
    uint8_t* data;
    int32_t size;
};
// Grown to trunc(1.2 x row bytes), at least worst bytes: the buffer, null when memory is short.
uint8_t* drv_growBuffer(DrvWorkBuffer* buffer, int32_t rowBytes, size_t worst);
void drv_freeBuffer(DrvWorkBuffer* buffer);

// The PCL plane-row transfer: per row and plane "\x1b*b%dV" (the last plane "\x1b*b%dW") with the
// PackBits length, then the packed bytes; a null plane sends length 0. With skipInkless a row
// without ink goes out with length 0 unpacked. 0, -1 (transfer command) or -2 (row data).
int32_t drv_pclBand(DrvWorkBuffer* buffer, int32_t rowBytes, int32_t firstRow, int32_t endRow,
                    uint8_t** planes, int32_t planeCount, bool skipInkless);

// The six-ink printers' separation list replaces the plot window's, the job's mode chosen. 0.
int32_t drv_addSeparationList();
// The thermal printers' list: the four colours, each plane alone, and the spot colours.
int32_t drv_addThermalSeparationList();
// The colour model of a separation mode of that list: 5 and 6 the six-ink sets, else CMYK.
uint32_t drv_modelOfSeparation(int32_t mode);

// ---- spot colours of the thermal printers ----
// The ink of each plane of the job, and what the spot colour table dialog keeps from job to job.
struct DrvSpotInks {
    uint32_t allColours;  // SPOT_TABLE_ALL: the dialog lists the whole table
    int32_t* inkOfPlane;  // host memory, one per plane of the job
    int32_t inkCount;
    char spotTableFile[254];  // SPOTTABLE
};
// The process planes with their default inks; the job's plane count becomes their number. 0, or
// -22 when memory is short.
int32_t drv_processInks(DrvSpotInks* inks, std::span<const int32_t> defaults);
// Dialog 20 on the spot table, the device's maximum set, and on OK one plane per chosen spot
// colour (at most planeLimit, 0 = no limit) with the ink its spot text names. 0, -20 (cancelled),
// -22 (no list) or -30 (no colour chosen).
int32_t drv_chooseSpotInks(DrvSpotInks* inks, int32_t maximum, int32_t planeLimit);
void drv_freeInks(DrvSpotInks* inks);
// SPOTTABLE of the driver's own section.
void drv_loadSpotTable(ServiceSettingsBlock* block, DrvSpotInks* inks);
void drv_saveSpotTable(ServiceSettingsBlock* block, const DrvSpotInks* inks);

// The interpreter's line for the printers' 600 dpi modes.
constexpr const char* DRV_PS_600_DPI = "<</HWResolution [600 600] >>setpagedevice";

// ---- register protocol ----
// A driver's instance holds `record` and `buffer`; it lives in the module's slot of its row.
template <typename Instance>
Instance* drv_instance(int32_t row) {
    return static_cast<Instance*>(rip_module().drivers[row]);
}

// The register function of a driver with its own instance: create (zero-filled instance, then its
// settings), destroy (settings, buffer, instance) and hand-out (the row's values, the settings
// hooks and the driver's own hooks). 0.
template <typename Instance>
int32_t drv_register(int32_t row, intptr_t arg, int32_t (*load)(), int32_t (*save)(),
                     void (*hooks)(DriverRecord&)) {
    void*& slot = rip_module().drivers[row];
    if (arg == DRV_CREATE) {
        if (!slot) slot = pf_alloc(sizeof(Instance));
        if (slot) load();
        return 0;
    }
    auto* d = static_cast<Instance*>(slot);
    if (arg == DRV_DESTROY) {
        if (!d) return 0;
        save();
        drv_freeBuffer(&d->buffer);
        pf_free(slot);
        slot = nullptr;
        return 0;
    }
    auto** out = reinterpret_cast<DriverRecord**>(arg);
    *out = nullptr;
    if (!d) return 0;
    drv_applyRow(row, &d->record);
    d->record.loadSettings = load;
    d->record.saveSettings = save;
    hooks(d->record);
    *out = &d->record;
    return 0;
}

// The settings hooks of a driver that keeps only the common keys.
template <typename Instance, int32_t Row>
int32_t drv_loadBaseHook() {
    Instance* d = drv_instance<Instance>(Row);
    return d ? drv_loadBase(Row, &d->record) : 0;
}

template <typename Instance, int32_t Row>
int32_t drv_saveBaseHook() {
    Instance* d = drv_instance<Instance>(Row);
    return d ? drv_saveBase(Row, &d->record) : 0;
}

// The register functions of the drivers that have their own modules.
int32_t cammjet_register(intptr_t arg);
int32_t dj700_register(intptr_t arg);
int32_t deskjet_register(intptr_t arg);
int32_t pnc_register(intptr_t arg);
int32_t summapaint_register(intptr_t arg);
int32_t dj2000_register(intptr_t arg);
int32_t dj3000_register(intptr_t arg);
int32_t rgdcs_register(intptr_t arg);
int32_t encad_register(intptr_t arg);
int32_t encadpro_register(intptr_t arg);
int32_t signjet_register(intptr_t arg);
int32_t hifijet_register(intptr_t arg);
int32_t bjc800_register(intptr_t arg);
int32_t crystaljet_register(intptr_t arg);
int32_t ecografix_register(intptr_t arg);
int32_t epson3000_register(intptr_t arg);
int32_t jv2_register(intptr_t arg);
int32_t jv1300_register(intptr_t arg);
int32_t colorcamm_register(intptr_t arg);
int32_t gc1300_register(intptr_t arg);
int32_t durachrome_register(intptr_t arg);
int32_t summachrome_register(intptr_t arg);
