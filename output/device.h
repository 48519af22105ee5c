// Output devices: the device list, the record of the current device as its section of the device
// definition file describes it, and the user's settings for that device.
#pragma once

#include <cstdint>
#include <vector>

#include "output/port.h"

// One device of the device list (sorted by name).
struct PlotterListEntry {
    char name[32];  // also the name of the device's settings section
    int32_t id;
    int32_t sectionOffset;  // file offset of the first byte after the device's ID line
};

// Device FLAGS bits the settings look at.
enum : int32_t {
    DEV_F_HW_HANDSHAKE = 0x2,   // serial hardware handshake
    DEV_F_CTS_HANDSHAKE = 0x4,  // hardware handshake by CTS rather than DSR
    DEV_F_QUERY_WINDOW = 0x10,  // the device reports its drawing window
    DEV_F_CAN_CUT = 0x40,       // the device has a knife
    DEV_F_USER_INTS = 0x8000,   // RINT1..RINT6 are kept per job in the plot state
};
// Device OPTIONS bits.
enum : int32_t {
    DEV_OPT_AUTO_TRANSPORT = 0x1,
    DEV_OPT_CUT_OFF = 0x2,
};

// The current device's definition. Strings point into the pool (the pool's shared empty string
// when not set); the per-tool arrays are empty while absent, their absent entries null.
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
    std::vector<char> pool;  // poolLen bytes; the first block holds the shared empty string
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
};
DeviceModule& dev_module();
// Back to the start: no list, no device record, no current device, the settings at their
// defaults. The list and the record stay with whoever made them.
void dev_resetModule();

// Empties the record for the next device: arrays released, pool reset to its shared empty string,
// every field at its default.
void dev_resetDeviceRecord(DeviceRecord* record);
// Makes the record describe the device with that id (flags bit 1: the list's first device when no
// device has it). The list index, or -1. Writes a trace line.
int dev_loadDeviceRecord(int id, int flags);
// Makes the device current (-1: the list's first); copyPort copies the definition's port values
// into plotterSettings, copyPlot its plot values. 1, or 0 when no device has the id.
int dev_selectDevice(int id, short copyPort, short copyPlot);
