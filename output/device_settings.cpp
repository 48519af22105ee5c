/*
 * Loads and saves the settings of the current output device. One table, kKeys, ties a key name to
 * a field accessor, a type, a default rule and access rights, and the reader and the writer both
 * walk it, so an ordinary new setting is one more row. Loading selects the device first and reads
 * the section named after it afterwards; the order matters because most missing keys keep what the
 * field already holds. Saving puts the device's id and name into the main section, then fills the
 * device's own section. The bind functions at the end tie fields of the plot module to fixed key
 * names.
 */
#include "output/device_settings.h"

#include <cstring>
#include <string>

#include "core/app_identity.h"
#include "core/program_settings.h"
#include "core/settings_access.h"
#include "output/device.h"
#include "output/plot_state.h"

namespace {

// Chooses the ini call and the cast applied to the field. Int and Long both pass through a 32-bit
// value and differ in the ini function called; the width of the field itself comes from
// Slot::size.
enum class Type : uint8_t { Int, Long, Double, Text, FileSpec };
// Bits, tested with & by the load and save loops.
enum Access : uint8_t { R = 1, W = 2, RW = 3 };
// What a missing key gives.
enum class Dflt : uint8_t {
    Held,     // the value the field holds: after the selection, the definition's
    None,     // 0; texts and files are always empty when missing
    CtsFlag,  // the definition's handshake by CTS, set into the field before the read
    DefTool,  // the definition's default tool (the value held without a definition)
};
enum class Rule : uint8_t {
    None,
    // Checked by writeKey alone: reading takes the key whether or not a list is named.
    WithToolList,  // written only while a tool list file is named
    // Takes effect on reading, and there just for FileSpec rows.
    SwitchOff,     // missing or unreadable: the key named in `other` is set to 0
};
// Numbered keys: the name is a prefix, the number counts from 1 (RINT1..RINT6) or 0 (DBL0..).
enum class Series : uint8_t { One, Rint, Dbl };

// The records of the current device; a plot record that is not there takes its keys along.
struct Records {
    PlotterSettings* settings;
    PortSettings* port;
    // Null while no definition is loaded, so each use has to test it.
    const DeviceRecord* device;
    PlotState* plot;
    PlotWindowData* window;
};

// A key's field and its size.
struct Slot {
    // Null stands for a field whose record is absent; eachKey then passes over the row.
    void* p = nullptr;
    size_t size = 0;
};
// The overloads take the size from the field's declared type, so changing a field between int16_t
// and int32_t needs no change in the table.
Slot slot(int32_t& v) {
    return {&v, sizeof v};
}
Slot slot(int16_t& v) {
    return {&v, sizeof v};
}
Slot slot(double& v) {
    return {&v, sizeof v};
}
template <size_t N>
Slot slot(char (&v)[N]) {
    // N is the whole array, terminator included; it becomes the buffer length given to
    // ini_getString.
    return {v, N};
}
Slot slot(FileSpec& v) {
    return {&v, sizeof v};
}

using Rs = const Records&;
using Field = Slot (*)(Rs r, int i);

struct DeviceKey {
    const char* name;
    Type type;
    // A lambda without captures, so that it converts to a plain function pointer and the table can
    // be constexpr. i counts from 0 within a series; single keys ignore it.
    Field field;
    Dflt dflt = Dflt::Held;
    uint8_t access = RW;
    Rule rule = Rule::None;
    Series series = Series::One;
    // Looked up by text in switchOff, so it must equal the other row's name exactly, and that row
    // must hold an integer field.
    const char* other = nullptr;
};

// The keys of a device's section in the order in which they are written; the read-only key sits
// where it is read.
constexpr DeviceKey kKeys[] = {
    {"BAUDRATE", Type::Int, [](Rs r, int) { return slot(r.port->baudIndex); }},
    {"DATABITS", Type::Int, [](Rs r, int) { return slot(r.port->dataBitsIndex); }},
    {"STOPBITS", Type::Int, [](Rs r, int) { return slot(r.port->stopBitsIndex); }},
    {"PARITY", Type::Int, [](Rs r, int) { return slot(r.port->parityIndex); }},
    {"HARDPROT", Type::Int, [](Rs r, int) { return slot(r.port->hardwareHandshake); }},
    {"HARDPROTTYPE", Type::Int, [](Rs r, int) { return slot(r.port->ctsHandshake); },
     Dflt::CtsFlag},
    {"PORT", Type::Int, [](Rs r, int) { return slot(r.port->comIndex); }},
    {"PORTNUMBER", Type::Int, [](Rs r, int) { return slot(r.port->lptIndex); }},
    {"PORTTYPE", Type::Int, [](Rs r, int) { return slot(r.port->kind); }},
    {"NETQUEUE", Type::Text, [](Rs r, int) { return slot(r.port->portName); }, Dflt::None},
    {"XOFFSET", Type::Double, [](Rs r, int) { return slot(r.settings->xOffset); }},
    {"YOFFSET", Type::Double, [](Rs r, int) { return slot(r.settings->yOffset); }},
    {"CUT", Type::Int, [](Rs r, int) { return slot(r.settings->cut); }},
    {"WIDTH", Type::Double, [](Rs r, int) { return slot(r.settings->width); }},
    {"HEIGHT", Type::Double, [](Rs r, int) { return slot(r.settings->height); }},
    {"USEPLOTTERWINDOW", Type::Int, [](Rs r, int) { return slot(r.settings->usePlotterWindow); }},
    {"YSTRIPEDIST", Type::Double, [](Rs r, int) { return slot(r.settings->yStripeDist); }},
    {"SPEED", Type::Int, [](Rs r, int) { return slot(r.settings->speed); }},
    {"ACCEL", Type::Int, [](Rs r, int) { return slot(r.settings->accel); }},
    {"OPTIONS", Type::Int, [](Rs r, int) { return slot(r.settings->options); }},
    {"RINT", Type::Int, [](Rs r, int i) { return slot(r.settings->rint[i]); }, Dflt::Held, RW,
     Rule::None, Series::Rint},
    {"FLAGS", Type::Long, [](Rs r, int) { return slot(r.settings->flags); }},
    {"ARCMINANGLE", Type::Double,
     [](Rs r, int) { return r.plot ? slot(r.plot->arcMinAngle) : Slot{}; }, Dflt::Held, R},
    {"DBL", Type::Double, [](Rs r, int i) { return slot(r.settings->userDoubles[i]); }, Dflt::Held,
     RW, Rule::None, Series::Dbl},
    {"DEF_TOOL", Type::Int,
     [](Rs r, int) { return r.window ? slot(r.window->currentTool) : Slot{}; }, Dflt::DefTool, RW,
     Rule::WithToolList},
    {"TOOLLIST", Type::FileSpec,
     [](Rs r, int) { return r.window ? slot(r.window->toolListFile) : Slot{}; }, Dflt::None, RW,
     Rule::WithToolList},
    {"INITFILE_ON", Type::Int, [](Rs r, int) { return r.plot ? slot(r.plot->initFileOn) : Slot{}; },
     Dflt::None},
    {"INITFILE", Type::FileSpec, [](Rs r, int) { return r.plot ? slot(r.plot->initFile) : Slot{}; },
     Dflt::None, RW, Rule::SwitchOff, Series::One, "INITFILE_ON"},
};

// The pointers lead into the live modules, so a write through them takes effect at once.
// deviceRecord is taken as it stands now: records fetched before a change of device would keep the
// old definition.
Records currentRecords() {
    DeviceModule& d = dev_module();
    PlotModule& m = plot_module();
    return {&d.plotterSettings, &d.plotterSettings.port, d.deviceRecord, &m.plotState,
            &m.plotWindowData};
}

// How many keys a series has: the six free integers; the user doubles only while the device has
// them and the user copy exists (reading wants the definition's values as well).
int countOf(const DeviceKey& k, Rs r, bool reading) {
    switch (k.series) {
        case Series::Rint:
            return 6;
        case Series::Dbl:
            // The row's accessor indexes userDoubles without a check of its own; the zero count is
            // what keeps a null array from being touched.
            if (!r.device || r.device->dblCount <= 0 || !r.settings->userDoubles) return 0;
            if (reading && !r.device->dblValues) return 0;
            return r.device->dblCount;
        default:
            return 1;
    }
}

// Index 0 gives RINT1 in one series and DBL0 in the other. Both starts belong to the stored
// format: shifting one would leave existing values under names that are no longer read.
std::string keyName(const DeviceKey& k, int i) {
    switch (k.series) {
        case Series::Rint:
            return k.name + std::to_string(i + 1);
        case Series::Dbl:
            return k.name + std::to_string(i);
        default:
            return k.name;
    }
}

// Reading a 16-bit field as 32 bits would take in the bytes of its neighbour, hence the test of
// the size.
int32_t readInt(const Slot& s) {
    return s.size == sizeof(int16_t) ? *static_cast<int16_t*>(s.p) : *static_cast<int32_t*>(s.p);
}

// A short field keeps the low 16 bits: a stored 70000 arrives as 4464 (70000 - 65536).
void writeInt(const Slot& s, int32_t v) {
    if (s.size == sizeof(int16_t))
        *static_cast<int16_t*>(s.p) = int16_t(v);
    else
        *static_cast<int32_t*>(s.p) = v;
}

// Changes the field in memory and leaves the stored key alone. A row whose record is absent is
// skipped.
void switchOff(const char* key, Rs r) {
    for (const DeviceKey& k : kKeys)
        if (std::strcmp(k.name, key) == 0)
            if (Slot s = k.field(r, 0); s.p) writeInt(s, 0);
}

// Calls fn(field, key name) for every key of the entry whose field is there.
template <typename Fn>
void eachKey(const DeviceKey& k, Rs r, bool reading, Fn fn) {
    for (int i = 0, n = countOf(k, r, reading); i < n; ++i) {
        Slot s = k.field(r, i);
        if (!s.p) return;
        // The name is a temporary that lives until fn returns, so fn must not keep the pointer.
        fn(s, keyName(k, i).c_str());
    }
}

void readKey(const char* section, const DeviceKey& k, Rs r) {
    eachKey(k, r, true, [&](const Slot& s, const char* key) {
        switch (k.type) {
            case Type::Int:
            case Type::Long: {
                // The held value serves both as start value and as default, which is how a missing
                // key leaves a Held field unchanged.
                int32_t v = readInt(s), dflt = v;
                if (k.dflt == Dflt::None) dflt = 0;
                if (k.dflt == Dflt::DefTool && r.device) dflt = r.device->defTool;
                // Here v is replaced along with the default, so a handshake value left over in the
                // field cannot show through when the key is missing.
                if (k.dflt == Dflt::CtsFlag)
                    v = dflt = r.device && (r.device->flags & DEV_F_CTS_HANDSHAKE) ? 1 : 0;
                if (k.type == Type::Long)
                    ini_getLong(section, key, &v, dflt);
                else
                    ini_getInt(section, key, &v, dflt);
                // The ini call worked on a 32-bit local; writeInt brings the result down to the
                // field's own width.
                writeInt(s, v);
                break;
            }
            case Type::Double: {
                double* v = static_cast<double*>(s.p);
                // v is the target and also the source of the default. *v is evaluated before the
                // call, so the old value is passed on even if the call overwrites the field.
                ini_getDouble(section, key, v, k.dflt == Dflt::None ? 0.0 : *v);
                break;
            }
            case Type::Text:
                ini_getString(section, key, static_cast<char*>(s.p), int(s.size), "");
                break;
            case Type::FileSpec:
                // Any result but 0 counts as missing or unreadable. INITFILE_ON stands earlier in
                // the table and has been read by now, so the 0 set here is final; with the two
                // rows swapped, a stored 1 would come back.
                if (ini_getFileSpec(section, key, static_cast<FileSpec*>(s.p), nullptr) != 0 &&
                    k.rule == Rule::SwitchOff)
                    switchOff(k.other, r);
                break;
        }
    });
}

void writeKey(const char* section, const DeviceKey& k, Rs r) {
    // Returns without touching the section, so keys written while a list was named stay there.
    if (k.rule == Rule::WithToolList && !(r.window && r.window->toolListFile.name[0])) return;
    eachKey(k, r, false, [&](const Slot& s, const char* key) {
        switch (k.type) {
            case Type::Int:
                ini_putInt(section, key, readInt(s));
                break;
            case Type::Long:
                ini_putLong(section, key, readInt(s));
                break;
            case Type::Double:
                ini_putDouble(section, key, *static_cast<double*>(s.p));
                break;
            case Type::Text: {
                const char* text = static_cast<char*>(s.p);
                // The array may be full to its last byte without a terminator; strnlen stops at
                // the field's size and the std::string supplies the terminator.
                ini_putString(section, key, std::string(text, strnlen(text, s.size)).c_str());
                break;
            }
            case Type::FileSpec:
                ini_putFileSpec(section, key, static_cast<FileSpec*>(s.p));
                break;
        }
    });
}

// The section of the current device: its name in the device list.
std::string currentSection() {
    const DeviceModule& m = dev_module();
    // Without a valid list entry the name is empty, which the callers take as having no section to
    // read or write.
    if (!m.plotterList || m.currentDeviceIndex < 0 || m.currentDeviceIndex >= m.plotterCount)
        return {};
    const PlotterListEntry& e = m.plotterList[m.currentDeviceIndex];
    return std::string(e.name, strnlen(e.name, sizeof e.name));
}

}  // namespace

// Expects the device to be selected already, since the values now in the fields act as defaults.
void dev_readDeviceSection(const char* section) {
    Records r = currentRecords();
    for (const DeviceKey& k : kKeys)
        if (k.access & R) readKey(section, k, r);
    // The handshake characters are not stored: they always come from the definition.
    if (r.device) {
        // Going through signed char makes a byte above 127 negative whether or not plain char is
        // signed: 0x91 gives -111.
        r.port->xonChar = static_cast<signed char>(r.device->xonChar);
        r.port->xoffChar = static_cast<signed char>(r.device->xoffChar);
    }
}

void dev_loadSettings(int32_t id) {
    if (id == -1) ini_getInt(cfg_iniSection(), "AKT_PLOTTER_ID", &id, -1);
    int index = dev_loadDeviceRecord(id, 1);
    // The id is taken from the entry found, which need not carry the id that was asked for.
    if (index >= 0) id = dev_module().plotterList[index].id;
    // The first call tries the id; if it is refused, the second is made with -1. If that fails
    // too, no section is read and the fields stay as they are.
    if (!dev_selectDevice(id, 0, 0)) id = -1;
    if (!dev_selectDevice(id, 1, 1)) return;
    std::string section = currentSection();
    if (!section.empty()) dev_readDeviceSection(section.c_str());
}

void dev_saveSettings() {
    const char* main = cfg_iniSection();
    // Stored before the test of the name, so the id is kept even when the current index points at
    // no list entry.
    ini_putInt(main, "AKT_PLOTTER_ID", dev_module().currentDeviceId);
    std::string name = currentSection();
    if (name.empty()) return;
    ini_putString(main, "AKT_PLOTTER_NAME", name.c_str());

    Records r = currentRecords();
    // A row without W, at present ARCMINANGLE, is left out, and what the section holds for it is
    // not overwritten.
    for (const DeviceKey& k : kKeys)
        if (k.access & W) writeKey(name.c_str(), k, r);
}

int dev_bindSettings() {
    PlotModule& m = plot_module();
    cfg_bindDirectory("SPOOLDIR", &m.spoolFile.dir);
    cfg_bindInt("PS_LIMIT", &m.psLimit);
    cfg_bindDouble("PLOT_COPYDIST_X", &m.copyGapAlong);
    cfg_bindDouble("PLOT_COPYDIST_Y", &m.copyGapAcross);
    cfg_bindDouble("PLOT_SEGOVERLAP_X", &m.plotOverlapAlong);
    cfg_bindDouble("PLOT_SEGOVERLAP_Y", &m.plotOverlapAcross);
    cfg_bindShort("PLOT_SEGCUT_X", &m.cutSegmentBordersAlong);
    cfg_bindShort("PLOT_SEGCUT_Y", &m.cutSegmentBordersAcross);
    cfg_bindInt("PLOT_SEGMARK_ONZERO", &m.segmentMarkOnZero);
    cfg_bindDouble("MARKER_SIZE", &m.markerSize);
    cfg_bindInt("PLOT_QUALITY", &m.plotQuality);
    cfg_bindInt("MEASURE", &m.plotState.legendLevel);
    cfg_bindShort("LEGEND_ON", &m.plotState.legendOn);
    cfg_bindFileSpec("LEGEND", &m.plotState.legendFile);
    cfg_bindDouble("PLOT_FILLDIST", &m.plotState.fillDistance);
    cfg_bindInt("PLOT_RETURNPOS", &m.plotState.returnPos);
    cfg_bindDouble("PLOT_WEEDDIST", &m.plotWindowData.weedFrameDistanceSetting);
    return 0;
}

void dev_unbindSettings() {
    // The bindings made above all point into this one record, so its address range covers them. A
    // binding to a field outside PlotModule would survive this call.
    cfg_unbindRange(&plot_module(), sizeof(PlotModule));
}
