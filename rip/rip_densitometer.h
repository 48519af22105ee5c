// Densitometers: the instruments whose measurements of the calibration chart give a new
// linearisation table, their serial lines (the plug-in only listens), the lines they send and
// the table computed from the densities of a measurement.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/ports/port_settings.h"
#include "rip/rip_settings_files.h"
#include "shell/plugin_abi.h"

// Result codes of the densitometers.
enum : int32_t {
    DENS_E_CANCELLED = -1,
    DENS_E_WINDOW = -10,  // the measurement window cannot be created
    DENS_E_NO_MEMORY = -15,
};

// Register calls of a row, as the drivers' (a pointer: the record handed out there).
enum : intptr_t {
    DENS_CREATE = 0,
    DENS_DESTROY = -1,
};

// The rows, in table order: the row is the index kept as ACT_DENSITOMETER.
enum : int32_t {
    DENS_NONE = 0,
    DENS_MACBETH = 1,
    DENS_TECHKON = 2,
    DENS_GRETAG = 3,
    DENS_XRITE = 4,
    DENS_ROW_COUNT = 5,
};

constexpr size_t DENS_LINE_ROOM = 1024;
constexpr int32_t DENS_INKS = 4;
constexpr int32_t DENS_PATCHES = 12;  // 0, 10, ..., 100 % and the full ink

struct DensitometerRecord {
    const char* name;  // shown in the setup dialog; also the settings section
    PortSettings port;
    PortSettings defaultPort;
    char terminator;  // last character of a line the instrument sends
    void (*saveSettings)(const char* section, DensitometerRecord* record);
    void (*loadSettings)(const char* section, DensitometerRecord* record);
    // Present for every instrument: enables the setup dialog's "Interface..." button.
    int32_t (*interfaceHook)();
    // 1 when the line (with its terminator) gave the ink's density (ink 0..3: c, m, y, k).
    int16_t (*parseLine)(const char* line, int32_t ink, double* value);
};

using DensRegister = int32_t (*)(intptr_t arg);
// The rows' register functions, ended by a null entry.
extern const DensRegister dens_table[];
int32_t dens_countRows();

// An open serial line of an instrument.
struct ComPort;
using ComCallback = int16_t (*)(ComPort* port, int32_t event, int32_t arg);
struct ComPort {
    uint32_t flags;  // COM_FLAG_*
    int handle;
    int32_t drainTimeoutMs;
    int32_t spare;
    ComCallback callback;
};
enum : uint32_t {
    COM_FLAG_OPEN = 0x1,
    COM_FLAG_HANDSHAKE = 0x2,
};

// Opens the instrument's serial line COM<index + 1> (its device by the ports' rule) and sets it:
// null when the device cannot be opened or set.
ComPort* com_open(const PortSettings* port, int32_t drainTimeoutMs, int32_t spare,
                  ComCallback callback);
// One byte when one waits: 1, else 0.
int16_t com_readByte(ComPort* port, uint8_t* byte);
// Discards what the line holds in both directions.
void com_purge(int handle);
void com_close(ComPort* port);

// One measurement: the inks checked and the densities of their patches.
struct MeasureRecord {
    uint32_t flags;  // MEASURE_*
    std::array<int16_t, DENS_INKS> checked;
    std::array<std::array<double, DENS_PATCHES>, DENS_INKS> density;
};
enum : uint32_t {
    MEASURE_CONFIRMED = 0x80000000u,
    MEASURE_CANCELLED = 0x40000000u,
};

// The densitometers' module record: the rows' records, and while a measurement window is open
// its line, its buffer and the window that gets the lines.
struct DensBlock;
struct DensModule {
    DensBlock* block = nullptr;
    ComPort* port = nullptr;
    char* line = nullptr;
    size_t lineFill = 0;
    const DensitometerRecord* instrument = nullptr;
    WINDOW window = nullptr;
};
DensModule& dens_module();

// The rows' records for the plug-in's run. 0, or DENS_E_NO_MEMORY.
int32_t dens_createBlock();
void dens_freeBlock();
// The record of a row; null outside the table or without the block.
DensitometerRecord* dens_record(int32_t index);

// The host's serial settings dialog on the row's line: non-zero when it was confirmed.
int32_t dens_interfaceDialog(int32_t index);

// The bytes that arrived on the open line: each goes into the line buffer; a full buffer is
// emptied and the line purged; a terminator passes the line to the measurement window.
void dens_readLine();

// Runs the measurement window over the calibration dialog and computes the record's table from
// a confirmed measurement. 0, DENS_E_CANCELLED, DENS_E_WINDOW or DENS_E_NO_MEMORY.
int32_t dens_measure(WINDOW parent, CalibrationRecord* record);
// The new table rows of the checked inks. An ink whose full ink is as dense as its paper keeps
// its row.
void dens_computeTable(const MeasureRecord& measure, CalibrationRecord* record);

// The measurement window (rip/ui): runs it modally on the record; its end value.
int32_t dens_runWindow(WINDOW parent, MeasureRecord* measure);
// A line from the instrument for the open measurement window.
void dens_lineToWindow(WINDOW window, const char* line);
