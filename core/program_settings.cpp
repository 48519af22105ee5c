/*
 * Loads and saves the program's settings in one section of the INI file, driven by a fixed table
 * of keys that gives type, access, default and special rule. The variables belong to other code,
 * which ties them to keys with the cfg_bind functions; the bindings sit in an array running
 * parallel to the table and hold bare pointers. A load or save walks the table in order and moves
 * each permitted value between file and variable, while some entries call a service or the system
 * module instead. Binding has to come before loading or saving, because an entry that needs a
 * variable and has none is passed over. Bound memory must stay valid until it is unbound.
 */
#include "core/program_settings.h"

#include <cstring>
#include <iterator>
#include <string>

#include "core/app_identity.h"
#include "core/core_services.h"
#include "core/services_record.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "platform/numtext.h"

namespace {

// KindText goes to the system module and Step runs a service call, so neither uses a binding; the
// other types do, apart from an entry with the ProgramDirW rule on saving.
enum class Type : uint8_t { Int, Double, Text, Directory, FileSpec, KindText, Step };
// Bit mask: a load takes the entries with R set, a save those with W set, and RW has both bits.
enum Access : uint8_t { R = 1, W = 2, RW = 3 };
// What a missing key gives: the number or text of the entry, the value the field holds, the
// program directory, or a cleared record.
enum class Dflt : uint8_t { Value, Current, ProgramDir, Cleared };
enum class Rule : uint8_t {
    None,
    Bool,         // any non-zero value counts as 1
    RangeElse0,   // outside 0..2 becomes 0
    RangeElse1,   // outside 0..2 becomes 1
    ZeroToOne,    // 0 becomes 1
    Reciprocal,   // a non-zero value is kept as its reciprocal
    SwitchOff,    // missing or rejected: the key named in `other` is set to 0
    SetsPresent,  // companion = value != -1
    ClearsOther,  // companion = 0
    MarksLoaded,  // companion = 1
    ProgramDirW,  // written from the program directory, never read
};
// Kept in KeyDef::number as a double and turned back by stepOf; such small whole numbers survive
// the round trip exactly.
enum Step : int { STEP_RECENT_FILES, STEP_RECENT_TABLES, STEP_DEVICE };

struct KeyDef {
    const char* name;
    Type type;
    uint8_t access;
    Dflt dflt;
    double number;     // Int and Double defaults; the kind of a KindText, the step of a Step
    const char* text;  // text default
    int textSize;      // the key's text limit, end mark included
    Rule rule;
    const char* other;  // SwitchOff: the key that is switched off
};

// Plain number entry; the default is held as a double for integers too and cast to int32_t on
// loading.
constexpr KeyDef V(const char* n, Type t, uint8_t a, double v, Rule r = Rule::None) {
    return {n, t, a, Dflt::Value, v, nullptr, 0, r, nullptr};
}
constexpr KeyDef T(const char* n, uint8_t a, const char* v, int size) {
    return {n, Type::Text, a, Dflt::Value, 0, v, size, Rule::None, nullptr};
}
// Directory entry that falls back to the program directory when the key is missing.
constexpr KeyDef D(const char* n) {
    return {n, Type::Directory, RW, Dflt::ProgramDir, 0, nullptr, 0, Rule::None, nullptr};
}
// Places a service call at a fixed point in the key order; its name is not used for lookup, as
// findKey skips steps.
constexpr KeyDef S(Step s) {
    return {"", Type::Step, RW, Dflt::Value, double(s), nullptr, 0, Rule::None, nullptr};
}
int stepOf(const KeyDef& k) {
    return int(k.number);
}

// The keys in the order in which they are written; read-only keys sit where they are read.
constexpr KeyDef kKeys[] = {
    {"APPLDIR", Type::Directory, W, Dflt::ProgramDir, 0, nullptr, 0, Rule::ProgramDirW, nullptr},
    D("SPOOLDIR"),
    D("DOCDIR"),
    {"FONTDIR", Type::KindText, RW, Dflt::Value, FILE_KIND_FONT, "@", 256, Rule::None, nullptr},
    {"SYMBOLDIR", Type::KindText, RW, Dflt::Value, FILE_KIND_LOGO, "@", 256, Rule::None, nullptr},
    D("IMPDIR"),
    V("IMPTYPE", Type::Int, RW, 0),
    T("LAST_TEMPLATE", RW, "", 256),
    D("EXPDIR"),
    V("EXPTYPE", Type::Int, RW, 0),
    V("BMPPREVIEW_LIMIT", Type::Int, RW, 20),
    V("BMPPREVIEW_SIZE", Type::Int, RW, 500),
    T("BMPPREVIEW_PATH", RW, "", 255),
    S(STEP_RECENT_FILES),
    S(STEP_RECENT_TABLES),
    T("DOC_INFOLABEL_1", R, "", 20),
    T("DOC_INFOLABEL_2", R, "", 20),
    T("DOC_INFOLABEL_3", R, "", 20),
    T("DOC_INFOLABEL_4", R, "", 20),
    T("DOC_INFOLABEL_5", R, "", 20),
    T("DOC_INFOLABEL_6", R, "", 20),
    T("DOC_INFOLABEL_7", R, "", 20),
    {"DOC_INFOLABEL_8", Type::Text, R, Dflt::Value, 0, "", 20, Rule::MarksLoaded, nullptr},
    V("WRITE_DOUBLE_POINTS", Type::Int, R, 0),
    V("IMPORT_UNIT_HPGL_X", Type::Double, R, 0.025),
    V("IMPORT_UNIT_HPGL_Y", Type::Double, R, 0.025),
    V("MARKER_SIZE", Type::Double, R, 1.5),
    V("SHOWPREVIEW", Type::Int, RW, 0, Rule::Bool),
    V("SAVEPREVIEW", Type::Int, RW, 0, Rule::Bool),
    V("UNIT", Type::Int, RW, -1, Rule::RangeElse0),
    V("IREFV", Type::Int, RW, -1, Rule::RangeElse1),
    V("DIGIGLBL", Type::Int, RW, 0),
    V("LINEXOR", Type::Int, R, 0),
    V("MEASURE", Type::Int, RW, 0),
    T("CREATOR", RW, "", 20),
    V("LEGEND_ON", Type::Int, RW, 0),
    {"LEGEND", Type::FileSpec, RW, Dflt::Cleared, 0, nullptr, 0, Rule::SwitchOff, "LEGEND_ON"},
    {"PS_LIMIT", Type::Int, R, Dflt::Current, 0, nullptr, 0, Rule::None, nullptr},
    S(STEP_DEVICE),
    V("PLOT_COPYDIST_X", Type::Double, RW, 0),
    V("PLOT_COPYDIST_Y", Type::Double, RW, 0),
    V("PLOT_SEGOVERLAP_X", Type::Double, RW, 0),
    V("PLOT_SEGOVERLAP_Y", Type::Double, RW, 0),
    V("PLOT_FILLDIST", Type::Double, RW, 0.25),
    V("PLOT_WEEDDIST", Type::Double, RW, 10.0),
    V("PLOT_RETURNPOS", Type::Int, RW, 0),
    V("PLOT_SEGCUT_X", Type::Int, RW, 0),
    V("PLOT_SEGCUT_Y", Type::Int, RW, 0),
    V("PLOT_SEGMARK_ONZERO", Type::Int, R, 0),
    V("PLOT_QUALITY", Type::Int, RW, 5, Rule::ZeroToOne),
    V("TAB_ID", Type::Int, RW, -1, Rule::SetsPresent),
    V("TAB_BAUDRATE", Type::Int, RW, 8),
    V("TAB_DATABITS", Type::Int, RW, 3),
    V("TAB_STOPBITS", Type::Int, RW, 2),
    V("TAB_PARITY", Type::Int, RW, 0),
    V("TAB_HARDPROT", Type::Int, RW, 1, Rule::ClearsOther),
    V("TAB_PORT", Type::Int, RW, 0),
    V("TAB_WIDTH", Type::Double, RW, 300.0),
    V("TAB_HEIGHT", Type::Double, RW, 300.0),
    V("TAB_RES", Type::Double, R, 0, Rule::Reciprocal),
};
// Sizes the binding array too, so an index into kKeys is also valid in gBindings.
constexpr size_t kKeyCount = std::size(kKeys);

// Where a key's value lives: a field of `size` bytes (2 or 4 for integers, the buffer size for
// texts), and for some keys a second field of `companionSize` bytes.
struct Binding {
    // Null means unbound. The pointer is borrowed and is written through on every load of the key.
    void* target = nullptr;
    size_t size = 0;
    // Only used when the target is bound as well, because loadKey returns earlier without one.
    void* companion = nullptr;
    size_t companionSize = 0;
};

// Entry i belongs to kKeys[i]; everything starts unbound.
Binding gBindings[kKeyCount];

using RecentSet = int (*)(const FileSpec* items, int count);
using RecentGet = int (*)(FileSpec* out, int count);

// Exact, case-sensitive search; -1 for a null or unknown key. Steps are left out, so they can be
// neither bound nor loaded singly.
int findKey(const char* key) {
    if (!key) return -1;
    for (size_t i = 0; i < kKeyCount; ++i)
        if (kKeys[i].type != Type::Step && std::strcmp(kKeys[i].name, key) == 0) return int(i);
    return -1;
}

// Checks the type against the table, since loadKey and saveKey later cast the target by that type
// alone. Binding a key again replaces its target but leaves its companion as it was.
int bind(const char* key, Type type, void* target, size_t size) {
    int i = findKey(key);
    if (i < 0 || !target || size == 0) return CFG_ERR_NO_KEY;
    if (kKeys[i].type != type) return CFG_ERR_KEY_TYPE;
    gBindings[i].target = target;
    gBindings[i].size = size;
    return 0;
}

// The width comes from the binding: 2 bytes are read as int16_t, any other size as int32_t.
int32_t readInt(const Binding& b) {
    return b.size == sizeof(int16_t) ? *static_cast<int16_t*>(b.target)
                                     : *static_cast<int32_t*>(b.target);
}

// A 2-byte field keeps just the low 16 bits, so the value should lie within -32768 to 32767.
void writeInt(void* target, size_t size, int32_t value) {
    if (size == sizeof(int16_t))
        *static_cast<int16_t*>(target) = int16_t(value);
    else
        *static_cast<int32_t*>(target) = value;
}

// Covers the rules that change the number itself; the others return it unchanged and act
// elsewhere. A missing UNIT, for example, has the default -1, which RangeElse0 turns into 0, while
// the same -1 becomes 1 for IREFV under RangeElse1.
int32_t applyRule(Rule rule, int32_t v) {
    switch (rule) {
        case Rule::Bool:
            return v != 0 ? 1 : 0;
        case Rule::RangeElse0:
            return v >= 0 && v <= 2 ? v : 0;
        case Rule::RangeElse1:
            return v >= 0 && v <= 2 ? v : 1;
        case Rule::ZeroToOne:
            return v == 0 ? 1 : v;
        default:
            return v;
    }
}

void setCompanion(const Binding& b, int32_t value) {
    if (b.companion) writeInt(b.companion, b.companionSize, value);
}

// Reads numbered keys, such as MRU_DOC_0 to MRU_DOC_3 for a count of 4, and hands the whole list
// over in one call. Slots without a key are passed on too, so positions stay the same.
void loadRecent(const char* section, const char* pattern, int count, RecentSet set,
                const char* entry) {
    if (!set) {
        core_traceMissingService(entry);
        return;
    }
    // Sets the upper limit for count; the longest list in use has exactly 10 entries.
    FileSpec items[10];
    for (int i = 0; i < count; ++i) {
        char key[32];
        num_snprintf(key, sizeof key, pattern, i);
        ini_getFileSpec(section, key, &items[i], nullptr);
    }
    set(items, count);
}

// Counterpart of loadRecent. With anyCount the getter may return any number from 0 up as success;
// without it only 0 counts as success, and otherwise nothing is written.
void saveRecent(const char* section, const char* pattern, int count, RecentGet get,
                const char* entry, bool anyCount) {
    if (!get) {
        core_traceMissingService(entry);
        return;
    }
    // Zeroed so that slots the getter leaves untouched have an empty name and are skipped below.
    FileSpec items[10] = {};
    int got = get(items, count);
    if (anyCount ? got < 0 : got != 0) return;
    for (int i = 0; i < count; ++i) {
        // The key number is the slot number, so a gap is not closed up: with slot 1 empty, slots 0
        // and 2 are written as numbers 0 and 2.
        if (!items[i].name[0]) continue;
        char key[32];
        num_snprintf(key, sizeof key, pattern, i);
        ini_putFileSpec(section, key, &items[i]);
    }
}

// Loads one entry. Steps and KindText are dealt with first because they have no target; after that
// an unbound entry is left alone. The deviceId matters only to the device step.
void loadKey(const char* section, size_t i, int32_t deviceId) {
    const KeyDef& k = kKeys[i];
    const Binding& b = gBindings[i];
    switch (k.type) {
        case Type::Step: {
            const CoreServices& services = core_services();
            if (stepOf(k) == STEP_RECENT_FILES)
                loadRecent(section, "MRU_DOC_%d", 4, services.setRecentFiles, "setRecentFiles");
            else if (stepOf(k) == STEP_RECENT_TABLES)
                loadRecent(section, "MRU_CTAB_%d", 10, services.setRecentTables, "setRecentTables");
            else if (services.loadDevice)
                services.loadDevice(deviceId);
            else
                core_traceMissingService("loadDevice");
            return;
        }
        case Type::KindText: {
            char text[256];
            ini_getString(section, k.name, text, sizeof text, k.text);
            sys_setKindDirectory(int32_t(k.number), text);
            return;
        }
        default:
            break;
    }
    if (!b.target) return;
    switch (k.type) {
        case Type::Int: {
            // Read beforehand because a Dflt::Current key such as PS_LIMIT uses the field's
            // present value as its default. The 32-bit local also lets 2-byte fields share the
            // same reader.
            int32_t v = readInt(b);
            int32_t dflt = k.dflt == Dflt::Current ? v : int32_t(k.number);
            ini_getInt(section, k.name, &v, dflt);
            v = applyRule(k.rule, v);
            writeInt(b.target, b.size, v);
            // Tested after the value is stored: a missing TAB_ID gives -1 and so companion 0,
            // while a TAB_ID of 0 gives 1.
            if (k.rule == Rule::SetsPresent) setCompanion(b, v != -1 ? 1 : 0);
            if (k.rule == Rule::ClearsOther) setCompanion(b, 0);
            return;
        }
        case Type::Double: {
            double* v = static_cast<double*>(b.target);
            ini_getDouble(section, k.name, v, k.dflt == Dflt::Current ? *v : k.number);
            // A stored 40 becomes 0.025 in the variable. Zero, which is also the default of
            // TAB_RES, is kept and so never divides. The key is read-only, so the reciprocal is
            // not written back by a save.
            if (k.rule == Rule::Reciprocal && *v != 0.0) *v = 1.0 / *v;
            return;
        }
        case Type::Text: {
            // The smaller of buffer and table limit wins: CREATOR has a limit of 20, so a 64-byte
            // buffer is offered as 20 and a 10-byte buffer as 10.
            size_t size = b.size < size_t(k.textSize) ? b.size : size_t(k.textSize);
            ini_getString(section, k.name, static_cast<char*>(b.target), int(size), k.text);
            // The rule sits on the last of the eight labels, so in a full load the companion is
            // set after the other seven have had their turn.
            if (k.rule == Rule::MarksLoaded) setCompanion(b, 1);
            return;
        }
        case Type::Directory: {
            DirRecord program = ini_programDirectory();
            ini_getDirectory(section, k.name, static_cast<DirRecord*>(b.target), &program);
            return;
        }
        case Type::FileSpec: {
            int rc = ini_getFileSpec(section, k.name, static_cast<FileSpec*>(b.target), nullptr);
            // Works in a full load because LEGEND_ON stands before LEGEND in the table; the other
            // way round, loading LEGEND_ON would overwrite this 0.
            if (rc != 0 && k.rule == Rule::SwitchOff) {
                int other = findKey(k.other);
                if (other >= 0 && gBindings[other].target)
                    writeInt(gBindings[other].target, gBindings[other].size, 0);
            }
            return;
        }
        default:
            return;
    }
}

// Writes one entry, with the same split as loadKey: steps, KindText and the program directory need
// no binding, and other unbound entries write nothing.
void saveKey(const char* section, size_t i) {
    const KeyDef& k = kKeys[i];
    const Binding& b = gBindings[i];
    switch (k.type) {
        case Type::Step: {
            const CoreServices& services = core_services();
            if (stepOf(k) == STEP_RECENT_FILES)
                saveRecent(section, "MRU_DOC_%d", 4, services.getRecentFiles, "getRecentFiles",
                           false);
            else if (stepOf(k) == STEP_RECENT_TABLES)
                saveRecent(section, "MRU_CTAB_%d", 10, services.getRecentTables, "getRecentTables",
                           true);
            else if (services.saveDevice)
                services.saveDevice();
            else
                core_traceMissingService("saveDevice");
            return;
        }
        case Type::KindText:
            ini_putString(section, k.name, sys_kindDirectory(int32_t(k.number)));
            return;
        default:
            break;
    }
    // Has to come before the target check, as this entry takes its value from the program
    // directory and not from a variable.
    if (k.rule == Rule::ProgramDirW) {
        DirRecord program = ini_programDirectory();
        ini_putDirectory(section, k.name, &program);
        return;
    }
    if (!b.target) return;
    switch (k.type) {
        case Type::Int: {
            int32_t v = readInt(b);
            // A Bool field may hold any non-zero number by now, so 7 is written as 1. Other rules
            // are not applied again on saving.
            ini_putInt(section, k.name, k.rule == Rule::Bool ? applyRule(k.rule, v) : v);
            return;
        }
        case Type::Double:
            ini_putDouble(section, k.name, *static_cast<double*>(b.target));
            return;
        case Type::Text: {
            const char* text = static_cast<char*>(b.target);
            // strnlen stops at the buffer's end, so a completely filled buffer without an end mark
            // is not read past; the string copy then adds the mark.
            ini_putString(section, k.name, std::string(text, strnlen(text, b.size)).c_str());
            return;
        }
        case Type::Directory:
            ini_putDirectory(section, k.name, static_cast<DirRecord*>(b.target));
            return;
        case Type::FileSpec:
            ini_putFileSpec(section, k.name, static_cast<FileSpec*>(b.target));
            return;
        default:
            return;
    }
}

// Half-open test on the start address of p: with begin 1000 and size 16, 1015 is inside and 1016
// is not. Subtracting instead of forming begin + size avoids an overflow at the top of the address
// space, and null is never inside.
bool inside(const void* p, const void* begin, size_t size) {
    auto a = reinterpret_cast<uintptr_t>(p), lo = reinterpret_cast<uintptr_t>(begin);
    return p && a >= lo && a - lo < size;
}

}  // namespace

int cfg_openSettings() {
    return ini_openSettings(cfg_iniFileName());
}

int cfg_closeSettings() {
    return ini_closeSettings();
}

// Keeps to table order, which the SwitchOff and MarksLoaded rules rely on.
void cfg_loadSettings(int32_t deviceId) {
    const char* section = cfg_iniSection();
    for (size_t i = 0; i < kKeyCount; ++i)
        if (kKeys[i].access & R) loadKey(section, i, deviceId);
}

// Reloads a single bound key with the same defaults and rules as a full load. FONTDIR and
// SYMBOLDIR give CFG_ERR_NO_KEY, because no bind function accepts their type.
int cfg_loadKey(const char* key) {
    const int i = findKey(key);
    if (i < 0 || !gBindings[i].target) return CFG_ERR_NO_KEY;
    // The -1 is only a filler: findKey never returns a step, so no device is loaded from here.
    loadKey(cfg_iniSection(), size_t(i), -1);
    return 0;
}

// Puts the writable entries first and flushes once at the end; the result is that of the flush.
int cfg_saveSettings() {
    const char* section = cfg_iniSection();
    for (size_t i = 0; i < kKeyCount; ++i)
        if (kKeys[i].access & W) saveKey(section, i);
    return ini_flushSettings();
}

// BMPDIR and BMPTYPE are not in the key table, so the caller passes the variables directly. A null
// argument skips that value.
int cfg_loadBitmapDir(DirRecord* dir, int32_t* type) {
    const char* section = cfg_iniSection();
    DirRecord program = ini_programDirectory();
    if (dir) ini_getDirectory(section, "BMPDIR", dir, &program);
    if (type) ini_getInt(section, "BMPTYPE", type, 0);
    return 0;
}

// A null dir leaves out the directory, but the type is written in either case.
int cfg_saveBitmapDir(DirRecord* dir, int32_t type) {
    const char* section = cfg_iniSection();
    if (dir) ini_putDirectory(section, "BMPDIR", dir);
    ini_putInt(section, "BMPTYPE", type);
    return 0;
}

int cfg_bindInt(const char* key, int32_t* target) {
    return bind(key, Type::Int, target, sizeof *target);
}
// Shares Type::Int with cfg_bindInt; the size stored in the binding is what later selects 16-bit
// access.
int cfg_bindShort(const char* key, int16_t* target) {
    return bind(key, Type::Int, target, sizeof *target);
}
int cfg_bindDouble(const char* key, double* target) {
    return bind(key, Type::Double, target, sizeof *target);
}
// The size must be the true buffer size, since it limits both reading into the buffer and scanning
// it on a save.
int cfg_bindText(const char* key, char* target, size_t size) {
    return bind(key, Type::Text, target, size);
}
int cfg_bindDirectory(const char* key, DirRecord* target) {
    return bind(key, Type::Directory, target, sizeof *target);
}
int cfg_bindFileSpec(const char* key, FileSpec* target) {
    return bind(key, Type::FileSpec, target, sizeof *target);
}

// Accepts only keys whose rule writes a second field: TAB_ID, TAB_HARDPROT and DOC_INFOLABEL_8. It
// may be called before or after the target is bound, as the two are stored separately.
static int bindCompanion(const char* key, void* target, size_t size) {
    int i = findKey(key);
    if (i < 0 || !target) return CFG_ERR_NO_KEY;
    Rule r = kKeys[i].rule;
    if (r != Rule::SetsPresent && r != Rule::ClearsOther && r != Rule::MarksLoaded)
        return CFG_ERR_KEY_TYPE;
    gBindings[i].companion = target;
    gBindings[i].companionSize = size;
    return 0;
}
int cfg_bindCompanion(const char* key, int16_t* target) {
    return bindCompanion(key, target, sizeof *target);
}
int cfg_bindCompanion(const char* key, int32_t* target) {
    return bindCompanion(key, target, sizeof *target);
}

// To be called before memory with bound fields is released, since later loads and saves would
// still use the pointers. Target and companion are tested separately, so one may go while the
// other stays.
void cfg_unbindRange(const void* begin, size_t size) {
    for (Binding& b : gBindings) {
        if (inside(b.target, begin, size)) b.target = nullptr, b.size = 0;
        if (inside(b.companion, begin, size)) b.companion = nullptr, b.companionSize = 0;
    }
}

void cfg_unbindAll() {
    for (Binding& b : gBindings)
        b = Binding{};
}
