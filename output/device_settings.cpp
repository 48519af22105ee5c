#include "output/device_settings.h"

#include <cstring>
#include <string>

#include "core/app_identity.h"
#include "core/program_settings.h"
#include "core/settings_access.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "platform/numtext.h"

namespace {

// Each reader keeps the value held when the key is missing.
void getInt(const char* section, const char* key, int32_t& v) {
    ini_getInt(section, key, &v, v);
}
void getShort(const char* section, const char* key, int16_t& v) {
    int32_t t = v;
    ini_getInt(section, key, &t, t);
    v = int16_t(t);
}
void getDouble(const char* section, const char* key, double& v) {
    ini_getDouble(section, key, &v, v);
}

std::string rintKey(int i) {
    return "RINT" + std::to_string(i + 1);
}
std::string dblKey(int i) {
    return num_format("DBL%i", i);
}

bool hasUserDoubles() {
    const DeviceModule& m = dev_module();
    return m.deviceRecord && m.deviceRecord->dblCount > 0 && m.plotterSettings.userDoubles;
}

// The section of the current device: its name in the device list.
std::string currentSection() {
    const DeviceModule& m = dev_module();
    if (!m.plotterList || m.currentDeviceIndex < 0 || m.currentDeviceIndex >= m.plotterCount)
        return {};
    const PlotterListEntry& e = m.plotterList[m.currentDeviceIndex];
    return std::string(e.name, strnlen(e.name, sizeof e.name));
}

}  // namespace

void dev_readDeviceSection(const char* section) {
    const DeviceRecord* deviceRecord = dev_module().deviceRecord;
    PlotState* plotState = plot_state();
    PlotWindowData* plotWindowData = plot_module() ? &plot_module()->plotWindowData : nullptr;
    PlotterSettings& s = dev_module().plotterSettings;
    PortSettings& p = s.port;
    getInt(section, "BAUDRATE", p.baudIndex);
    getInt(section, "DATABITS", p.dataBitsIndex);
    getInt(section, "STOPBITS", p.stopBitsIndex);
    getInt(section, "PARITY", p.parityIndex);
    getShort(section, "HARDPROT", p.hardwareHandshake);
    getInt(section, "PORT", p.comIndex);
    getInt(section, "PORTNUMBER", p.lptIndex);
    getInt(section, "PORTTYPE", p.kind);
    ini_getString(section, "NETQUEUE", p.portName, sizeof p.portName, "");
    getDouble(section, "XOFFSET", s.xOffset);
    getDouble(section, "YOFFSET", s.yOffset);
    getInt(section, "CUT", s.cut);
    getDouble(section, "WIDTH", s.width);
    getDouble(section, "HEIGHT", s.height);
    getInt(section, "USEPLOTTERWINDOW", s.usePlotterWindow);
    getDouble(section, "YSTRIPEDIST", s.yStripeDist);
    getInt(section, "SPEED", s.speed);
    getInt(section, "ACCEL", s.accel);
    getInt(section, "OPTIONS", s.options);
    for (int i = 0; i < 6; ++i)
        getInt(section, rintKey(i).c_str(), s.rint[i]);
    ini_getLong(section, "FLAGS", &s.flags, s.flags);
    p.ctsHandshake = deviceRecord && (deviceRecord->flags & DEV_F_CTS_HANDSHAKE) ? 1 : 0;
    getInt(section, "HARDPROTTYPE", p.ctsHandshake);
    // The handshake characters are not stored: they always come from the definition.
    if (deviceRecord) {
        p.xonChar = static_cast<signed char>(deviceRecord->xonChar);
        p.xoffChar = static_cast<signed char>(deviceRecord->xoffChar);
    }
    if (plotState) getDouble(section, "ARCMINANGLE", plotState->arcMinAngle);
    if (hasUserDoubles() && deviceRecord->dblValues)
        for (int i = 0; i < deviceRecord->dblCount; ++i)
            getDouble(section, dblKey(i).c_str(), s.userDoubles[i]);
    if (plotWindowData) {
        int32_t dflt = deviceRecord ? deviceRecord->defTool : plotWindowData->currentTool;
        ini_getInt(section, "DEF_TOOL", &plotWindowData->currentTool, dflt);
        ini_getFileSpec(section, "TOOLLIST", &plotWindowData->toolListFile, nullptr);
    }
    if (plotState) {
        int32_t on = plotState->initFileOn;
        ini_getInt(section, "INITFILE_ON", &on, 0);
        plotState->initFileOn = int16_t(on);
        if (ini_getFileSpec(section, "INITFILE", &plotState->initFile, nullptr) != 0)
            plotState->initFileOn = 0;
    }
}

void dev_loadSettings(int32_t id) {
    if (id == -1) ini_getInt(cfg_iniSection(), "AKT_PLOTTER_ID", &id, -1);
    int index = dev_loadDeviceRecord(id, 1);
    if (index >= 0) id = dev_module().plotterList[index].id;
    if (!dev_selectDevice(id, 0, 0)) id = -1;
    if (!dev_selectDevice(id, 1, 1)) return;
    std::string section = currentSection();
    if (!section.empty()) dev_readDeviceSection(section.c_str());
}

void dev_saveSettings() {
    const char* main = cfg_iniSection();
    ini_putInt(main, "AKT_PLOTTER_ID", dev_module().currentDeviceId);
    std::string name = currentSection();
    if (name.empty()) return;
    ini_putString(main, "AKT_PLOTTER_NAME", name.c_str());

    const char* section = name.c_str();
    const DeviceRecord* deviceRecord = dev_module().deviceRecord;
    const PlotState* plotState = plot_state();
    const PlotWindowData* plotWindowData = plot_module() ? &plot_module()->plotWindowData : nullptr;
    const PlotterSettings& s = dev_module().plotterSettings;
    const PortSettings& p = s.port;
    ini_putInt(section, "BAUDRATE", p.baudIndex);
    ini_putInt(section, "DATABITS", p.dataBitsIndex);
    ini_putInt(section, "STOPBITS", p.stopBitsIndex);
    ini_putInt(section, "PARITY", p.parityIndex);
    ini_putInt(section, "HARDPROT", p.hardwareHandshake);
    ini_putInt(section, "HARDPROTTYPE", p.ctsHandshake);
    ini_putInt(section, "PORT", p.comIndex);
    ini_putInt(section, "PORTNUMBER", p.lptIndex);
    ini_putInt(section, "PORTTYPE", p.kind);
    ini_putString(section, "NETQUEUE", p.portName);
    ini_putDouble(section, "XOFFSET", s.xOffset);
    ini_putDouble(section, "YOFFSET", s.yOffset);
    ini_putInt(section, "CUT", s.cut);
    ini_putDouble(section, "WIDTH", s.width);
    ini_putDouble(section, "HEIGHT", s.height);
    ini_putInt(section, "USEPLOTTERWINDOW", s.usePlotterWindow);
    ini_putDouble(section, "YSTRIPEDIST", s.yStripeDist);
    ini_putInt(section, "SPEED", s.speed);
    ini_putInt(section, "ACCEL", s.accel);
    ini_putInt(section, "OPTIONS", s.options);
    for (int i = 0; i < 6; ++i)
        ini_putInt(section, rintKey(i).c_str(), s.rint[i]);
    ini_putLong(section, "FLAGS", s.flags);
    if (hasUserDoubles())
        for (int i = 0; i < deviceRecord->dblCount; ++i)
            ini_putDouble(section, dblKey(i).c_str(), s.userDoubles[i]);
    if (plotWindowData && plotWindowData->toolListFile.name[0]) {
        ini_putInt(section, "DEF_TOOL", plotWindowData->currentTool);
        ini_putFileSpec(section, "TOOLLIST", &plotWindowData->toolListFile);
    }
    if (plotState) {
        ini_putInt(section, "INITFILE_ON", plotState->initFileOn);
        ini_putFileSpec(section, "INITFILE", &plotState->initFile);
    }
}

int dev_bindSettings() {
    cfg_setDeviceHooks(dev_loadSettings, dev_saveSettings);
    PlotModule* m = plot_module();
    if (!m) return -1;
    cfg_bindDirectory("SPOOLDIR", &m->spoolFile.dir);
    cfg_bindInt("PS_LIMIT", &m->psLimit);
    cfg_bindDouble("PLOT_COPYDIST_X", &m->copyGapAlong);
    cfg_bindDouble("PLOT_COPYDIST_Y", &m->copyGapAcross);
    cfg_bindDouble("PLOT_SEGOVERLAP_X", &m->plotOverlapAlong);
    cfg_bindDouble("PLOT_SEGOVERLAP_Y", &m->plotOverlapAcross);
    cfg_bindShort("PLOT_SEGCUT_X", &m->cutSegmentBordersAlong);
    cfg_bindShort("PLOT_SEGCUT_Y", &m->cutSegmentBordersAcross);
    cfg_bindInt("PLOT_SEGMARK_ONZERO", &m->segmentMarkOnZero);
    cfg_bindInt("PLOT_QUALITY", &m->plotQuality);
    cfg_bindInt("MEASURE", &m->plotState.legendLevel);
    cfg_bindShort("LEGEND_ON", &m->plotState.legendOn);
    cfg_bindFileSpec("LEGEND", &m->plotState.legendFile);
    cfg_bindDouble("PLOT_FILLDIST", &m->plotState.fillDistance);
    cfg_bindInt("PLOT_RETURNPOS", &m->plotState.returnPos);
    cfg_bindDouble("PLOT_WEEDDIST", &m->plotWindowData.weedFrameDistanceSetting);
    return 0;
}

void dev_unbindSettings() {
    if (const PlotModule* m = plot_module()) cfg_unbindRange(m, sizeof *m);
    cfg_setDeviceHooks(nullptr, nullptr);
}
