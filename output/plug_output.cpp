#include "output/plug_output.h"

#include "core/message_bus.h"
#include "output/output_writers.h"

namespace {

PlugOutputModule gModule;

ListNode* owner() {
    return gModule.record ? gModule.record->owner : nullptr;
}

}  // namespace

PlugOutputModule& plugout_module() {
    return gModule;
}

void plugout_resetModule() {
    gModule = PlugOutputModule{};
}

int plugout_applyTakeover(OutputWriters* w) {
    if (!owner()) return 0;
    const int32_t mask = gModule.record->takeoverMask;
    if (mask & PLUGOUT_OPEN) w->portOpen = plugport_open;
    if (mask & PLUGOUT_CLOSE) w->portClose = plugport_close;
    if (mask & PLUGOUT_ABORT_CLOSE) w->portAbortClose = plugport_abortClose;
    if (mask & PLUGOUT_PURGE) w->portPurge = plugport_purge;
    if (mask & PLUGOUT_SET_TIMEOUT) w->portSetTimeout = plugport_setTimeout;
    if (mask & PLUGOUT_READ_LINE) w->portReadLine = plugport_readLine;
    if (mask & PLUGOUT_READ_BYTE) w->portReadByte = plugport_readByte;
    if (mask & PLUGOUT_WRITE) w->portWrite = plugport_write;
    if (mask & PLUGOUT_EXTRA) w->portExtra = plugport_extra;
    return 1;
}

// The plug-in owns the line: an open port is one with handle 0.
int32_t plugport_open(PortSettings* port, int32_t, int32_t) {
    port->handle = 0;
    return 1;
}

void plugport_close(PortSettings* port) {
    port->handle = -1;
    port->comIndex = -1;
}

void plugport_abortClose(PortSettings* port, Document*) {
    plugport_close(port);
}

void plugport_purge(PortSettings*) {}

void plugport_setTimeout(PortSettings*, int32_t) {}

int16_t plugport_readLine(PortSettings*, char*, int32_t) {
    return 1;
}

int16_t plugport_readByte(PortSettings*, uint8_t*) {
    return 1;
}

int32_t plugport_write(PortSettings*, const void* data, int32_t length) {
    BusPlotWriteRecord r{{BUSREC_PLOT_WRITE, int32_t(sizeof r), nullptr, nullptr}, data, length};
    return message_sendTo(owner(), MSG_PLOT_PORT_WRITE, reinterpret_cast<intptr_t>(&r));
}

void plugport_extra(PortSettings*) {
    message_sendTo(owner(), MSG_PLOT_PORT_EXTRA, 0);
}
