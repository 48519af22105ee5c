/*
 * Gives typed access, by section and key, to the one settings file held in the module record
 * gModule. Typed readers go through fetch, which brings the text into a shared buffer, and then
 * convert it; typed writers format into the same buffer and hand it to the engine through store.
 * Plain strings bypass that buffer. Changes stay in memory until ini_flushSettings or
 * ini_closeSettings writes the file. Without an open file, readers answer defaults and writers
 * return without storing.
 */
#include "core/settings_access.h"

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "core/debug_trace.h"
#include "core/settings_file.h"
#include "core/system.h"
#include "platform/numtext.h"
#include "platform/paths.h"

namespace {

// The buffer is shared by the typed readers and writers, so its text lasts only until the next
// typed call. Its 254 bytes hold 253 characters and the end mark.
struct SettingsAccess {
    IniFile* file = nullptr;
    char valueBuffer[254] = {};
};

// The module's record: the open settings file and the test for removable media.
struct SettingsAccessModule {
    // May be set while its file is null, after a failed open; hence the checks go through
    // openFile, not this pointer.
    SettingsAccess* access = nullptr;
    // Lives outside the access record, so it survives closing and reopening the settings.
    IniRemovableTest removableTest = nullptr;
};
SettingsAccessModule gModule;

IniFile* openFile() {
    return gModule.access ? gModule.access->file : nullptr;
}

// Fetches the value text into valueBuffer; false when the key is missing or holds "NONE".
bool fetch(const char* section, const char* key) {
    IniFile* file = openFile();
    if (!file) return false;
    ini_getValue(file, section, key, "NONE", gModule.access->valueBuffer,
                 sizeof gModule.access->valueBuffer);
    return std::strcmp(gModule.access->valueBuffer, "NONE") != 0;
}

// Uses the access record unchecked: callers must have seen openFile succeed. An empty buffer
// deletes the key.
int store(const char* section, const char* key) {
    return ini_putString(section, key, gModule.access->valueBuffer);
}

int getNumber(const char* section, const char* key, int32_t* out, int32_t dflt) {
    if (!fetch(section, key)) {
        if (out) *out = dflt;
        return INI_ERR_NO_VALUE;
    }
    char* end = nullptr;
    long v = num_strtol(gModule.access->valueBuffer, &end, 10);
    // With no number at the start, end stays at the buffer's beginning and *out is left alone. A
    // long may be wider than 32 bits, so 3000000000 is held at 2147483647 instead of wrapping in
    // the cast.
    if (out && end != gModule.access->valueBuffer) {
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        *out = int32_t(v);
    }
    return 0;
}

int putNumber(const char* section, const char* key, int32_t value) {
    if (!openFile()) return 0;
    num_snprintf(gModule.access->valueBuffer, sizeof gModule.access->valueBuffer, "%d", int(value));
    store(section, key);
    return 0;
}

}  // namespace

int ini_openSettings(const char* fileName) {
    // Reopening first writes and frees the file that was open.
    if (gModule.access) ini_closeSettings();
    gModule.access = new (std::nothrow) SettingsAccess;
    if (!gModule.access) return INI_ERR_NO_ACCESS;
    std::string dir = sys_windowsDirectory();
    // The access record stays allocated with a null file; ini_closeSettings frees it later.
    if (dir.empty() || !fileName || !path_isPlainName(fileName)) return INI_ERR_NOT_LOADED;
    gModule.access->file = ini_load(path_join(dir, fileName).c_str());
    return gModule.access->file ? 0 : INI_ERR_NOT_LOADED;
}

int ini_closeSettings() {
    if (!gModule.access) return 0;
    // The write must come before the deletes, since changes exist only in memory; both records are
    // freed whatever the result.
    int rc = ini_flushSettings();
    delete gModule.access->file;
    delete gModule.access;
    gModule.access = nullptr;
    return rc;
}

int ini_flushSettings() {
    IniFile* file = openFile();
    if (!file) return 0;
    return ini_save(file) == 0 ? 0 : INI_ERR_NOT_WRITTEN;
}

void ini_getString(const char* section, const char* key, char* buffer, int size, const char* dflt) {
    if (!buffer || size <= 0) return;
    // A stored "NONE" is returned as ordinary text here, and the length limit is the caller's
    // buffer. A null file yields the default.
    ini_getValue(openFile(), section, key, dflt ? dflt : "", buffer, size);
}

int ini_putString(const char* section, const char* key, const char* value) {
    IniFile* file = openFile();
    if (!file) return 0;
    return ini_setValue(file, section, key, value);
}

int ini_getInt(const char* section, const char* key, int32_t* out, int32_t dflt) {
    return getNumber(section, key, out, dflt);
}

int ini_putInt(const char* section, const char* key, int32_t value) {
    return putNumber(section, key, value);
}

int ini_getLong(const char* section, const char* key, int32_t* out, int32_t dflt) {
    return getNumber(section, key, out, dflt);
}

int ini_putLong(const char* section, const char* key, int32_t value) {
    return putNumber(section, key, value);
}

int ini_getDouble(const char* section, const char* key, double* out, double dflt) {
    if (!fetch(section, key)) {
        if (out) *out = dflt;
        return INI_ERR_NO_VALUE;
    }
    char* end = nullptr;
    double v = num_strtod(gModule.access->valueBuffer, &end);
    if (out && end != gModule.access->valueBuffer) *out = v;
    return 0;
}

int ini_putDouble(const char* section, const char* key, double value) {
    if (!openFile()) return 0;
    // "%f" writes every digit before the point: from about 1e246 on they no longer fit.
    int n =
        num_snprintf(gModule.access->valueBuffer, sizeof gModule.access->valueBuffer, "%f", value);
    // The length needed shows a cut text: 247 digits, the point and six decimals make 254
    // characters, one too many. Returning before store keeps the old value.
    if (n < 0 || size_t(n) >= sizeof gModule.access->valueBuffer) {
        dbg_trace("ini_putDouble : [%s] %s : value cannot be stored", section ? section : "",
                  key ? key : "");
        return INI_ERR_NOT_STORABLE;
    }
    store(section, key);
    return 0;
}

DirRecord ini_programDirectory() {
    DirRecord dir{};
    xvtk_fsys_convert_str_to_dir(sys_programDir(), &dir);
    return dir;
}

int ini_getDirectory(const char* section, const char* key, DirRecord* out, const DirRecord* dflt) {
    if (!out) return INI_ERR_NO_VALUE;
    // Text that does not convert falls through to the default, just like a missing key.
    if (fetch(section, key) && xvtk_fsys_convert_str_to_dir(gModule.access->valueBuffer, out))
        return 0;
    if (dflt)
        *out = *dflt;
    else
        *out = DirRecord{};
    return INI_ERR_NO_VALUE;
}

int ini_putDirectory(const char* section, const char* key, DirRecord* dir) {
    if (!dir) return INI_ERR_NULL_RECORD;
    if (!openFile()) return 0;
    int32_t saveAll = 0;
    // This read overwrites the shared buffer, so it has to come before the directory text is put
    // there.
    ini_getInt(section, "SAVE_ALL_PATH", &saveAll, 0);
    // Paths shorter than two characters, such as "/", are not tested and stay as they are.
    IniRemovableTest removable =
        gModule.removableTest ? gModule.removableTest : sys_isRemovablePath;
    // A directory on a medium that may be gone at the next start is not worth remembering.
    if (saveAll == 0 && strnlen(dir->path, sizeof dir->path) >= 2 && removable(dir->path))
        *dir = ini_programDirectory();
    char* buf = gModule.access->valueBuffer;
    // If the record has no text form, the program directory is stored but the caller's record
    // keeps its content. If that fails too, the empty text deletes the key.
    if (!xvtk_fsys_convert_dir_to_str(dir, buf, sizeof gModule.access->valueBuffer)) {
        DirRecord program = ini_programDirectory();
        if (!xvtk_fsys_convert_dir_to_str(&program, buf, sizeof gModule.access->valueBuffer))
            buf[0] = 0;
    }
    store(section, key);
    return 0;
}

int ini_getFileSpec(const char* section, const char* key, FileSpec* out, const FileSpec* dflt) {
    if (!out) return INI_ERR_NO_VALUE;
    if (fetch(section, key) && fsys_splitPath(gModule.access->valueBuffer, out) == 0) return 0;
    if (dflt)
        *out = *dflt;
    else
        std::memset(out, 0, sizeof *out);
    return INI_ERR_NO_VALUE;
}

int ini_putFileSpec(const char* section, const char* key, const FileSpec* spec) {
    if (!spec) return INI_ERR_NULL_RECORD;
    if (!openFile()) return 0;
    // A failed join returns before store, so the key keeps its earlier value.
    if (fsys_joinPath(spec, gModule.access->valueBuffer, sizeof gModule.access->valueBuffer) != 0) {
        dbg_trace("ini_putFileSpec : [%s] %s : path too long", section ? section : "",
                  key ? key : "");
        return INI_ERR_TOO_LONG;
    }
    store(section, key);
    return 0;
}

void ini_setRemovableTest(IniRemovableTest test) {
    gModule.removableTest = test;
}
