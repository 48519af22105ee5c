// Output through a plug-in: the record of the plug-in that claimed the current device and the
// port slots it took over, with the forwarders that stand in those slots.
#pragma once

#include <cstdint>
#include <memory>

#include "core/messages.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "output/port.h"

struct ListNode;
struct OutputWriters;

// Takeover mask bits: the port slot each one hands to the plug-in.
enum : int32_t {
    PLUGOUT_OPEN = 0x1,
    PLUGOUT_CLOSE = 0x2,
    PLUGOUT_ABORT_CLOSE = 0x4,
    PLUGOUT_PURGE = 0x8,
    PLUGOUT_SET_TIMEOUT = 0x10,
    PLUGOUT_READ_LINE = 0x20,
    PLUGOUT_READ_BYTE = 0x40,
    PLUGOUT_WRITE = 0x80,
    PLUGOUT_EXTRA = 0x100,
};

// What the plug-in may change, as it was before its set-up: put back when it lets go.
struct PlugOutputSaved {
    PlotterSettings settings;
    std::vector<double> userDoubles;  // the values settings.userDoubles pointed to
    DeviceRecord device;              // only the fixed fields are put back
    PlotState plotState;
    int32_t listIndex = -1;
    int16_t optSpoolFile = 0, optFill = 0, optRotate = 0, optMirror = 0, optWeedFrame = 0;
};

struct PlugOutputRecord {
    ListNode* owner = nullptr;  // the claiming plug-in's listener; null: none claimed
    int32_t takeoverMask = 0;
    int32_t deviceSwitched = 0;  // the plug-in made another device current
    PlugOutputSaved saved;
};

// The data of MSG_PLOT_PORT_WRITE.
struct BusPlotWriteRecord {  // BUSREC_PLOT_WRITE
    BusRecordHeader header;
    const void* data;
    int32_t count;  // 0: a NUL-ended text
};

struct PlugOutputModule {
    std::unique_ptr<PlugOutputRecord> record;  // absent while no output went through a plug-in
};
PlugOutputModule& plugout_module();
void plugout_resetModule();

enum PlugOutputResult : int32_t {
    PLUGOUT_DONE = 0,
    PLUGOUT_ERR_NO_MEMORY =
        -1,  // no memory for the record or the set-up: no plug-in holds the device
};

// Asks the plug-ins whether one drives the current device; the one that does gets the device set
// up and takes over the port slots it names. Releases an earlier claim first. Callers skip it
// while printing claimed the device. Without memory the device, the settings and the port slots
// stay the program's own, and a plug-in that had set the device up is released.
PlugOutputResult plot_openPlugOutput();
// The claiming plug-in lets go: the device, its settings, the plot state and the plot options
// are put back as they were before its set-up. The record goes.
void plot_closePlugOutput();

// Replaces each port slot whose bit the owning plug-in's takeover mask holds by its forwarder.
// 1 when a plug-in owns the output, else 0 (nothing changed).
int plugout_applyTakeover(OutputWriters* writers);

// The forwarders.
int32_t plugport_open(PortSettings* port, int32_t firstTimeout, int32_t timeout);
void plugport_close(PortSettings* port);
void plugport_abortClose(PortSettings* port, Document* doc);
void plugport_purge(PortSettings* port);
void plugport_setTimeout(PortSettings* port, int32_t tenths);
int16_t plugport_readLine(PortSettings* port, char* line, int32_t size);
int16_t plugport_readByte(PortSettings* port, uint8_t* byte);
int32_t plugport_write(PortSettings* port, const void* data, int32_t length);
void plugport_extra(PortSettings* port);
