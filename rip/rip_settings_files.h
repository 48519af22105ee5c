// The RIP's colour settings files (calibration *.ZCA, colour correction *.ZCO, raster settings
// *.ZRA), the block file they share with the colour library, the spot function table, and the
// dialogs that edit them and the job information.
#pragma once

#include <cstddef>
#include <cstdint>

#include "colourmgmt/blockfile/block_file.h"
#include "rip/raster_methods.h"
#include "shell/plugin_abi.h"

// One row of the spot function table.
constexpr int32_t RIP_SPOT_ROWS = 25;
struct SpotFunctionRow {
    int32_t kind;           // 1 a built-in PostScript text, 0 a file
    uint32_t settingsMask;  // RMETH_FIX_* for PostScript screening with this function
    char name[12];          // at most 11 characters
    int32_t textId;
    int32_t secondTextId;  // -1 none
};
static_assert(sizeof(SpotFunctionRow) == 28);

// Result codes of the settings files.
enum : int32_t {
    RSF_E_CREATE = -1,         // writing: the file cannot be made
    RSF_E_WRITE_MAGIC = -2,    // writing: the magic, the version or the body did not go out
    RSF_E_WRITE_VERSION = -3,  // whole
    RSF_E_WRITE_BODY = -4,
    RSF_E_NO_LINE_END = -2,  // no CR or LF among the bytes read
    RSF_E_NO_METHOD = -10,   // a raster method index outside the table
    RSF_E_ICC_OPEN = -10,    // the profile cannot be opened
    RSF_E_ICC_SHORT = -20,   // its header is too short
    RSF_E_NO_MEMORY = -2,    // the dialog's copies could not be had
    RSF_E_OPEN_CANCELLED = -1,
    RSF_E_SAVE_CANCELLED = -2,
};

enum : uint32_t {
    RSF_CALIBRATION_VERSION = 3,
    RSF_COLOUR_CORRECTION_VERSION = 1,
    RSF_RASTER_VERSION = 2,
};

// The one block file reader, the colour library's.
inline int32_t rip_readBlockFile(const char* path, uint32_t magic, uint32_t version, void* buffer,
                                 size_t size) {
    return cm_readRawSettingsFile(path, magic, version, buffer, size);
}
// Replaces the file by magic, version and the size bytes of the buffer, written aside and
// renamed: 0 or an RSF_E_ write code.
int32_t rip_writeBlockFile(const char* path, uint32_t magic, uint32_t version, const void* buffer,
                           size_t size);
// One line of the descriptor into buffer (at most size bytes read): its length, the position
// left just behind the line end (CR LF, LF CR, CR CR and LF LF count as one); RSF_E_NO_LINE_END
// when the bytes read hold no line end.
int32_t rip_readTextLine(int fd, char* buffer, size_t size);
// The colour space of an ICC profile into kind: 1 RGB, 2 CMYK, 3 GRAY, 4 Lab, 0 other. 0 or
// RSF_E_ICC_OPEN, RSF_E_ICC_SHORT.
int32_t rip_iccColourSpace(const char* path, int32_t* kind);

// Calibration: versions 3, 2 and 1 are read; the older ones turn colour management off and
// empty the output profile. 0 or the last read error; on failure the record keeps what it had.
int32_t rip_readCalibration(CalibrationRecord* record, const char* path);
int32_t rip_writeCalibration(const CalibrationRecord* record, const char* path);
// Identity tables and flags CAL_FLAG_ALL_CHANNELS; the texts stay.
void rip_resetCalibration(CalibrationRecord* record);
// The identity table for ink 0..3, or for all four with -1.
void rip_resetCalibrationCurves(CalibrationRecord* record, int32_t ink);

int32_t rip_readColourCorrection(ColourCorrectionRecord* record, const char* path);
int32_t rip_writeColourCorrection(const ColourCorrectionRecord* record, const char* path);
void rip_resetColourCorrection(ColourCorrectionRecord* record);
void rip_resetColourCorrectionInks(ColourCorrectionRecord* record, int32_t ink);

// Version 2, else version 1 (reduction 0); a reduction outside 0..7 is read as 0. The spot row
// follows the stored name (0 when the table lacks it); a method row outside the table gives
// RSF_E_NO_METHOD, else the row's method is fetched into method.
int32_t rip_readRasterSettings(RasterSettingsRecord* record, RasterMethod* method,
                               const char* path);
int32_t rip_writeRasterSettings(const RasterSettingsRecord* record, const char* path);
void rip_resetRasterSettings(RasterSettingsRecord* record, RasterMethod* method);
// Frequency 60 and the ink's default angle for ink 0..3, or for all four with -1.
void rip_resetRasterInks(RasterSettingsRecord* record, int32_t ink);

// The spot function table of the job context: "Default" and the files SPOT/*.PS below RIP_PATH
// (else below the program directory's TINTOREL), in name order; built once. 0.
int32_t rip_buildSpotTable();
// The row whose name is the text, 0 when none.
int32_t rip_findSpotRow(const char* name);

// The host's three-button question whether the named file is saved first: 0 save, 1 discard,
// 2 cancel.
int32_t rip_askSaveChanges(const char* fileName);
// The name with its extension replaced by ext (".ZCA"), or ext appended when it has none.
void rip_replaceExtension(char* path, size_t size, const char* ext);

// The file dialogs: open reads the chosen file into copies that replace the record (and method)
// and its name only on success; save puts the extension on the chosen name and writes. 0, the
// read or write error, RSF_E_OPEN_CANCELLED or RSF_E_SAVE_CANCELLED.
int32_t rip_calibrationFileDialog(CalibrationRecord* record, char* name, size_t nameSize,
                                  int16_t open);
int32_t rip_colourCorrectionFileDialog(ColourCorrectionRecord* record, char* name, size_t nameSize,
                                       int16_t open);
int32_t rip_rasterFileDialog(RasterSettingsRecord* record, RasterMethod* method, char* name,
                             size_t nameSize, int16_t open);

// The editing dialogs: each works on copies and copies them back on OK. 1 OK, 0 cancel,
// RSF_E_NO_MEMORY.
int32_t rip_calibrationCommand(WINDOW window, CalibrationRecord* record, char* name,
                               size_t nameSize);
// Works on the record itself; Cancel restores it. 1 OK, 0 cancel.
int32_t rip_colourManagementDialog(WINDOW window, CalibrationRecord* record);
int32_t rip_colourCorrectionCommand(WINDOW window, ColourCorrectionRecord* record, char* name,
                                    size_t nameSize);
int32_t rip_rasterCommand(WINDOW window, RasterSettingsRecord* record, RasterMethod* method,
                          char* name, size_t nameSize);
int32_t rip_jobInfoCommand(WINDOW window, int32_t* flags, char* text, size_t textSize);

// The menu commands "Job Info...", "Color Correction...", "Calibration..." and "Raster..." on the
// job context's records and file names: true when the command is one of them.
bool rip_settingsCommand(int16_t command, WINDOW window);

// The test print of the calibration and raster dialogs: the test-page job with set-up flags
// 0x3A. Replaceable, so that a caller can watch what the job context holds at that moment.
using RipTestPrint = int32_t (*)(int32_t setupFlags);
RipTestPrint& rip_testPrintHook();
constexpr int32_t RIP_TEST_PAGE_SETUP = 0x3A;
