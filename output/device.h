// Output devices: the device list, the record of the current device as its section of the device
// definition file describes it, and the user's settings for that device.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "output/port.h"

struct FileSpec;

// Results of the device module.
enum DevResult : int {
    DEV_OK = 0,
    // Reading the device list.
    DEV_ERR_NO_FILE = -1,    // the definition file cannot be opened
    DEV_ERR_NO_LIST = -2,    // no memory for the list
    DEV_ERR_NO_BUFFER = -3,  // no memory for the read buffer
    DEV_ERR_NO_DEVICE = -4,  // the file names no device
    DEV_ERR_NO_RECORD = -5,  // no memory for the device record
    // Reading the definition file's lines.
    DEV_ERR_SEEK = -1,     // the file cannot be positioned there
    DEV_END_OF_FILE = -1,  // no further line with a tag
    // Converting a value.
    DEV_ERR_INT = -10,  // int or options value not a number
    DEV_ERR_DOUBLE = -11,
    DEV_ERR_LONG = -12,    // long or flags value not a number
    DEV_ERR_STRING = -13,  // a string value without both quotes
    DEV_ERR_CHAR = -14,
    // Unquoting a string value.
    DEV_UNQUOTE_NO_CLOSE = -1,
    DEV_UNQUOTE_NO_OPEN = -2,
    DEV_UNQUOTE_CUT_ESCAPE = -3,  // an escape whose two digits do not come before the closing quote
    // Binding the settings.
    DEV_ERR_NO_PLOT_MODULE = -1,  // the plot module is not started
};

// Messages of the device module (string resources).
enum : int {
    RES_STR_NO_DEFINITION_FILE = 2051,
    RES_STR_INIT_FILE_FAILED = 2061,
};
// The string resource that tells the user of a DEV_* result of dev_loadPlotterList, 0 for none:
// the module shows nothing, the command that loaded the list shows it.
int dev_resultMessage(int result);

// The device list holds PLOTTERMAX devices, PLOTTERMAX kept within these bounds.
constexpr int32_t DEV_PLOTTERMAX_MIN = 10;
constexpr int32_t DEV_PLOTTERMAX_MAX = 128;
// Counts from the definition file are kept within bounds, so that a wrong line can neither
// exhaust memory nor size an array below zero: the pool (at least its shared empty string) and
// PENCOUNT, CNTSPECIAL and DBLCNT.
constexpr int32_t DEV_POOL_MIN = 3;
constexpr int32_t DEV_POOL_MAX = 1 << 20;
constexpr int32_t DEV_COUNT_MAX = 256;

// One device of the device list (sorted by name).
struct PlotterListEntry {
    char name[32];  // also the name of the device's settings section
    int32_t id;
    int32_t sectionOffset;  // file offset of the first byte after the device's ID line
};

// Device FLAGS bits the settings and the output geometry look at.
enum : int32_t {
    DEV_F_ENDLESS_LENGTH = 0x1,         // one segment along, however long the job
    DEV_F_LIFT_AT_EDGE = 0x8,           // lift the tool where a line leaves the window
    DEV_F_NO_CLIP = 0x20,               // nothing is clipped to the segment
    DEV_F_ENDLESS_WIDTH = 0x400000,     // one segment across
    DEV_F_HW_HANDSHAKE = 0x2,           // serial hardware handshake
    DEV_F_CTS_HANDSHAKE = 0x4,          // hardware handshake by CTS rather than DSR
    DEV_F_QUERY_WINDOW = 0x10,          // the device reports its drawing window
    DEV_F_CAN_CUT = 0x40,               // the device has a knife
    DEV_F_USER_INTS = 0x8000,           // RINT1..RINT6 are kept per job in the plot state
    DEV_F_SPOOL_NO_EXTENSION = 0x1000,  // output files are named without extension
    DEV_F_SPOOL_DEVICE = 0x800,         // jobs always go into a spool file
};
// Device OPTIONS bits.
enum : int32_t {
    DEV_OPT_AUTO_TRANSPORT = 0x1,
    DEV_OPT_CUT_OFF = 0x2,
    DEV_OPT_AUTO_END_TRANSPORT = 0x4,  // transport at the job's end
    DEV_OPT_MARK_SEGMENTS = 0x10,      // a mark at each segment's end
};

// The current device's definition. Strings point into the pool (the pool's shared empty string
// when not set, null when the pool had no room: nothing to send); the per-tool arrays are empty
// while absent, their absent entries null.
struct DeviceRecord {
    double width = 0;
    double height = 0;
    double xOffset = 10.0;
    double yOffset = 10.0;
    double resolution = 0;
    double qualFakt = 0;
    int32_t flags = 0;
    int32_t comFlags = 0;
    int32_t defSpeed = 0;
    int32_t defAccel = 0;
    int32_t penCount = 0;
    int32_t defTool = 0;
    int32_t cmdLanguage = 0;
    int32_t baudRate = 0;
    int32_t dataBits = 0;
    int32_t stopBits = 0;
    int32_t parity = 0;
    int32_t port = 0;
    char xonChar = 17;
    char xoffChar = 19;
    int32_t portType = 0;
    int32_t timeout = 450;  // tenths of a second
    int32_t options = 0;
    int32_t optionsDefault = 0;
    const char* strInit = nullptr;
    const char* strInitCut = nullptr;
    const char* strInitDraw = nullptr;
    const char* strEnd = nullptr;
    const char* strAbort = nullptr;
    const char* strPenUp = nullptr;
    const char* strPenDown = nullptr;
    std::vector<const char*> strSetPen;     // PENCOUNT entries
    std::vector<const char*> strPenName;    // PENCOUNT entries
    std::vector<const char*> speedStrings;  // (PENCOUNT + 1) x 3
    std::vector<const char*> accelStrings;  // (PENCOUNT + 1) x 3
    const char* strSpoolExt = nullptr;
    std::vector<const char*> strSpecial;  // CNTSPECIAL entries
    int32_t cntSpecial = 0;
    int32_t rint[6] = {};
    int32_t dblCount = 0;
    double* dblValues = nullptr;  // DBLCNT defaults of the free double values
    int32_t poolLen = 1024;
    int32_t poolUsed = 3;
    double maxRadArc = 0;
    double minRadArc = 0;
    double plotOffsetX = 0;
    double plotOffsetY = 0;
    double plotOffsetZ = 0;
    // poolLen bytes in blocks: a 2-byte block size, the bytes and a NUL; the first block holds the
    // shared empty string.
    std::vector<char> pool;
};

// The user's values for the current device.
struct PlotterSettings {
    int32_t id = -1;
    double width = 0;
    double height = 0;
    double yStripeDist = 0;
    double xOffset = 0;
    double yOffset = 0;
    int32_t flags = 0;
    int32_t usePlotterWindow = 0;
    int32_t cut = 0;
    int32_t speed = 0;
    int32_t accel = 0;
    PortSettings port;
    int32_t options = 0;
    int32_t rint[6] = {};
    double* userDoubles = nullptr;  // DBLCNT values; valid until the next device load
};

// The device module's record.
struct DeviceModule {
    // The device list (plotterCount entries) and the record of the current device; set up by the
    // device definition reader at start-up.
    PlotterListEntry* plotterList = nullptr;
    int32_t plotterCount = 0;
    DeviceRecord* deviceRecord = nullptr;
    PlotterSettings plotterSettings;
    // The current device's id and its position in the list; -1 while none is current.
    int32_t currentDeviceId = -1;
    int32_t currentDeviceIndex = -1;
    // The definition file to read; empty: plotter.def in the program directory.
    std::string definitionFile;
    // The list and the record when dev_loadPlotterList made them.
    std::unique_ptr<PlotterListEntry[]> ownedList;
    std::unique_ptr<DeviceRecord> ownedRecord;
};
DeviceModule& dev_module();
// Back to the start: no list, no device record, no current device, the settings at their
// defaults. A list and a record that the module did not make stay with whoever made them.
void dev_resetModule();

// Start-up: reads the device list from the definition file (sorted by name) and allocates the
// device record. DEV_OK, or DEV_ERR_NO_FILE (message 2051), DEV_ERR_NO_LIST,
// DEV_ERR_NO_BUFFER, DEV_ERR_NO_DEVICE or DEV_ERR_NO_RECORD, with neither list nor record left.
int dev_loadPlotterList();
// Exit: frees the list and the record; the user copy of the double values becomes absent. 0.
int dev_freePlotterList();
// The list index of the first device (in name order) with that id, or -1.
int dev_findDevice(int id);
// A block of the current record's pool: a copy of len bytes of text (len 0: its whole length;
// the empty text is the shared empty string), or len zero bytes when text is null, placed so that
// doubles can live in it. Null when the pool has no room.
char* dev_poolAlloc(const char* text, int len);

// Empties the record for the next device: arrays released, pool reset to its shared empty string,
// every field at its default.
void dev_resetDeviceRecord(DeviceRecord* record);
// Makes the record describe the device with that id from its section of the definition file
// (flags bit 1: the list's first device when no device has it). The list index, or -1 when no
// device has the id or the file cannot be read. Writes a trace line.
int dev_loadDeviceRecord(int id, int flags);
// Makes the device current (-1: the list's first); copyPort copies the definition's port values
// into plotterSettings, copyPlot its plot values. 1, or 0 when no device has the id.
int dev_selectDevice(int id, short copyPort, short copyPlot);
// Sends the file byte by byte through the portWrite slot, so that whatever stands in that slot
// (a port, a spool file, a driver plug-in) receives it. 1; 0 when the file cannot be read or no
// slot is bound, with message 2061 in the output report.
int dev_sendInitFile(PortSettings* port, const FileSpec& file);

// The user's free double value n (0-based) of the current device; 0.0 when n is outside
// 0..DBLCNT-1 or the values are absent.
double dev_getDblValue(int n);
// Stores v as the user's double value n (saved with the device's settings as DBLn). 0, or -1
// when n is outside 0..DBLCNT-1 or the values are absent.
int dev_setDblValue(int n, double v);
