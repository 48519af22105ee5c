// Output through a plug-in: the record of the plug-in that claimed the current device and the
// port slots it took over, with the forwarders that stand in those slots.
#pragma once

#include <cstdint>
#include <memory>

#include "core/messages.h"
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

struct PlugOutputRecord {
    ListNode* owner = nullptr;  // the claiming plug-in's listener; null: none claimed
    int32_t takeoverMask = 0;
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
