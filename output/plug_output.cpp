#include "output/plug_output.h"

#include <algorithm>
#include <new>

#include "core/message_bus.h"
#include "core/program_settings.h"
#include "output/output_services.h"
#include "output/output_writers.h"

namespace {

PlugOutputModule gModule;

ListNode* owner() {
    return gModule.record ? gModule.record->owner : nullptr;
}

// The device record's own values; its strings and arrays live in its pool and stay as they are.
void putBackFixedFields(DeviceRecord& to, const DeviceRecord& from) {
    to.width = from.width;
    to.height = from.height;
    to.xOffset = from.xOffset;
    to.yOffset = from.yOffset;
    to.resolution = from.resolution;
    to.qualFakt = from.qualFakt;
    to.flags = from.flags;
    to.comFlags = from.comFlags;
    to.defSpeed = from.defSpeed;
    to.defAccel = from.defAccel;
    to.defTool = from.defTool;
    to.cmdLanguage = from.cmdLanguage;
    to.baudRate = from.baudRate;
    to.dataBits = from.dataBits;
    to.stopBits = from.stopBits;
    to.parity = from.parity;
    to.port = from.port;
    to.xonChar = from.xonChar;
    to.xoffChar = from.xoffChar;
    to.portType = from.portType;
    to.timeout = from.timeout;
    to.options = from.options;
    to.optionsDefault = from.optionsDefault;
    std::copy(from.rint, from.rint + 6, to.rint);
    to.maxRadArc = from.maxRadArc;
    to.minRadArc = from.minRadArc;
    to.plotOffsetX = from.plotOffsetX;
    to.plotOffsetY = from.plotOffsetY;
    to.plotOffsetZ = from.plotOffsetZ;
}
DeviceRecord fixedFieldsOf(const DeviceRecord& d) {
    DeviceRecord copy;
    putBackFixedFields(copy, d);
    return copy;
}

// The saved plot state over the current one, except what points to memory the plot module owns
// now (or to documents) and the segment grid that memory belongs to: the saved pointers may have
// been freed meanwhile.
void putBackPlotState(PlotState& to, const PlotState& from) {
    PlotState kept = to;
    to = from;
    to.sourceDocument = kept.sourceDocument;
    to.jobDocument = kept.jobDocument;
    to.segmentRects = kept.segmentRects;
    to.columns = kept.columns;
    to.rows = kept.rows;
    to.enabledSegments = kept.enabledSegments;
    to.cutList = kept.cutList;
    to.cutCount = kept.cutCount;
    to.pathCache = kept.pathCache;
    to.segmentPages = kept.segmentPages;
    to.dialectData = kept.dialectData;
}

int32_t switched(int32_t value, int32_t bit, bool on) {
    return on ? (value | bit) : (value & ~bit);
}

void applySetupFlags(int32_t setup, DeviceRecord* d, PlotState& s) {
    if (d) {
        d->flags = switched(d->flags, DEV_F_ENDLESS_LENGTH, setup & PLOT_SETUP_ENDLESS_LENGTH);
        d->flags = switched(d->flags, DEV_F_ENDLESS_WIDTH, setup & PLOT_SETUP_ENDLESS_WIDTH);
        d->flags = switched(d->flags, DEV_F_QUERY_WINDOW, !(setup & PLOT_SETUP_NO_WINDOW_QUERY));
    }
    auto stateFlag = [&](uint32_t bit, bool on) {
        s.flags = on ? (s.flags | bit) : (s.flags & ~bit);
    };
    stateFlag(PLOT_F_PLUGIN_Y_DOWN, setup & PLOT_SETUP_Y_DOWN);
    stateFlag(PLOT_F_PLUGIN_200, setup & PLOT_SETUP_STATE_200);
    stateFlag(PLOT_F_PLUGIN_400, setup & PLOT_SETUP_STATE_400);
}

void save(PlugOutputSaved& saved, PlotModule& m) {
    const DeviceModule& dev = dev_module();
    saved.settings = dev.plotterSettings;
    saved.userDoubles.clear();
    if (dev.deviceRecord && dev.plotterSettings.userDoubles)
        saved.userDoubles.assign(
            dev.plotterSettings.userDoubles,
            dev.plotterSettings.userDoubles + std::max(dev.deviceRecord->dblCount, 0));
    if (dev.deviceRecord) saved.device = fixedFieldsOf(*dev.deviceRecord);
    saved.plotState = m.plotState;
    saved.listIndex = dev.currentDeviceIndex;
    saved.optSpoolFile = m.optSpoolFile;
    saved.optFill = m.optFill;
    saved.optRotate = m.optRotate;
    saved.optMirror = m.optMirror;
    saved.optWeedFrame = m.optWeedFrame;
}

// The saved settings over the current ones. The saved pointer to the double values is good only
// while the device has not been loaded again (its pool holds them): with samePool false the values
// go into the current device's copy, or, without one, are left out.
void putBackSettings(const PlugOutputSaved& saved, bool samePool) {
    DeviceModule& dev = dev_module();
    const bool sameDevice = dev.currentDeviceId == saved.settings.id;
    double* doubles = samePool ? saved.settings.userDoubles : dev.plotterSettings.userDoubles;
    dev.plotterSettings = saved.settings;
    dev.plotterSettings.userDoubles = samePool || sameDevice ? doubles : nullptr;
    if (!samePool && sameDevice && doubles && dev.deviceRecord)
        std::copy_n(saved.userDoubles.begin(),
                    std::min<size_t>(saved.userDoubles.size(),
                                     size_t(std::max(dev.deviceRecord->dblCount, 0))),
                    doubles);
}

}  // namespace

PlugOutputResult plot_openPlugOutput() {
    PlotModule& m = plot_module();
    // The job's placement is the window's, not the device's: the set-up leaves it alone.
    const double originX = m.originX, originY = m.originY;
    const double gapAlong = m.copyGapAlong, gapAcross = m.copyGapAcross;
    const double overlapAlong = m.plotOverlapAlong, overlapAcross = m.plotOverlapAcross;
    const int16_t cutAlong = m.cutSegmentBordersAlong, cutAcross = m.cutSegmentBordersAcross;
    auto putBackPlacement = [&] {
        m.originX = originX;
        m.originY = originY;
        m.copyGapAlong = gapAlong;
        m.copyGapAcross = gapAcross;
        m.plotOverlapAlong = overlapAlong;
        m.plotOverlapAcross = overlapAcross;
        m.cutSegmentBordersAlong = cutAlong;
        m.cutSegmentBordersAcross = cutAcross;
    };

    if (gModule.record) plot_closePlugOutput();
    bool setUp = false;  // the plug-in was asked to set the device up: it is released on failure
    try {
        gModule.record = std::make_unique<PlugOutputRecord>();
        PlugOutputRecord& r = *gModule.record;
        int32_t plugId = 0;
        message_send(MSG_PLOT_DRIVER_QUERY, reinterpret_cast<intptr_t>(&plugId),
                     MSG_SEND_STOP_AT_POSITIVE);
        if (plugId == 0) return PLUGOUT_DONE;
        auto find = output_services().findPluginListener;
        r.owner = find ? find(plugId) : nullptr;
        if (!r.owner) return PLUGOUT_DONE;

        DeviceModule& dev = dev_module();
        save(r.saved, m);
        cfg_saveSettings();

        BusPlotSetupRecord setup{};
        setup.header.tag = BUSREC_PLOT_SETUP;
        setup.header.size = sizeof setup;
        setUp = true;
        message_sendTo(r.owner, MSG_PLOT_DRIVER_SETUP, reinterpret_cast<intptr_t>(&setup));
        if (setup.deviceId != 0) {
            r.deviceSwitched = 1;
            cfg_loadSettings(setup.deviceId);
        }
        dev.plotterSettings.width = setup.width;
        dev.plotterSettings.height = setup.height;
        applySetupFlags(setup.flags, dev.deviceRecord, m.plotState);
        putBackPlacement();

        BusPlotPortsRecord ports{};
        ports.header.tag = BUSREC_PLOT_PORTS;
        ports.header.size = sizeof ports;
        if (message_sendTo(r.owner, MSG_PLOT_DRIVER_PORTS, reinterpret_cast<intptr_t>(&ports)) == 0)
            r.takeoverMask = ports.functions;
        plugout_applyTakeover(&output_writers());
        return PLUGOUT_DONE;
    } catch (const std::bad_alloc&) {
        // Nothing stays half claimed: a plug-in that set the device up lets go of it again.
        try {
            if (setUp)
                plot_closePlugOutput();
            else
                gModule.record.reset();
        } catch (const std::bad_alloc&) {
            gModule.record.reset();
        }
        putBackPlacement();
        return PLUGOUT_ERR_NO_MEMORY;
    }
}

void plot_closePlugOutput() {
    if (!gModule.record) return;
    // The record goes first, so that nothing sent below reaches the plug-in's forwarders.
    std::unique_ptr<PlugOutputRecord> record = std::move(gModule.record);
    PlugOutputRecord& r = *record;
    PlotModule& m = plot_module();
    if (!r.owner) return;
    message_sendTo(r.owner, MSG_PLOT_DRIVER_RELEASE, 0);
    DeviceModule& dev = dev_module();
    const PlugOutputSaved& saved = r.saved;
    putBackSettings(saved, !r.deviceSwitched);
    putBackPlotState(m.plotState, saved.plotState);
    // The settings are saved under the device they belong to.
    dev.currentDeviceIndex = saved.listIndex;
    dev.currentDeviceId = saved.settings.id;
    m.optSpoolFile = saved.optSpoolFile;
    m.optFill = saved.optFill;
    m.optRotate = saved.optRotate;
    m.optMirror = saved.optMirror;
    m.optWeedFrame = saved.optWeedFrame;
    cfg_saveSettings();
    if (saved.settings.id != 0 || r.deviceSwitched) {
        cfg_loadSettings(saved.settings.id);
        // What the device was before the set-up, not only what its section holds.
        putBackSettings(saved, false);
    }
    if (dev.deviceRecord) putBackFixedFields(*dev.deviceRecord, saved.device);
}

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
