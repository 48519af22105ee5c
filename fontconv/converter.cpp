/*
 * Keeps the converter's single state record and moves the language and the directories between it
 * and the settings file in sys_windowsDirectory(). Loading, saving and looking up a target
 * directory each parse the file anew, so no parsed copy outlives a call. conv_setLanguage sets the
 * language together with the offsets and folder names that depend on it, and conv_loadSettings
 * goes through it. gState is shared without a lock; the listing and label functions do not touch
 * it.
 */
#include "fontconv/converter.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/settings_file.h"
#include "core/system.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

ConverterState gState;

// Empty when the directory is unknown; loading then falls back to defaults and saving answers
// CONV_ERR_DESTINATION.
std::string settingsPath() {
    const std::string dir = sys_windowsDirectory();
    return dir.empty() ? std::string() : path_join(dir, CONV_SETTINGS_FILE);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

ConverterState& conv_state() {
    return gState;
}

void conv_resetState() {
    gState = ConverterState{};
}

std::string conv_withSeparator(const char* dirText) {
    std::string s = dirText ? dirText : "";
    // An empty text stays empty, because adding the separator would turn it into the root
    // directory.
    if (!s.empty() && s.back() != '/') s += '/';
    return s;
}

void conv_setLanguage(int language) {
    if (language < 0 || language > 3) language = 0;
    gState.language = int16_t(language);
    // Language 0 gives 1000 and language 3 gives 4000.
    gState.stringOffset = gState.dialogOffset = 1000 * (language + 1);
    // Only the German set spells the default folders in mixed case.
    gState.fontsDefaultName = language == 1 ? "KALDATA\\Fonts\\" : "KALDATA\\FONTS\\";
    gState.logosDefaultName = language == 1 ? "KALDATA\\Logos\\" : "KALDATA\\LOGOS\\";
}

void conv_loadSettings() {
    int language = 0;
    const std::string path = settingsPath();
    std::unique_ptr<IniFile> file(path.empty() ? nullptr : ini_load(path.c_str()));
    if (file) {
        char buf[CONV_DIR_CHARS];
        ini_getValue(file.get(), CONV_SECTION, "Language", "0", buf, sizeof buf);
        char* end = nullptr;
        long v = num_strtol(buf, &end, 10);
        // end equal to buf means that no number was read. Both "x" and "7" therefore give language
        // 0.
        language = end != buf && v >= 0 && v <= 3 ? int(v) : 0;
        ini_getValue(file.get(), CONV_SECTION, "SourceDir", "", buf, sizeof buf);
        // A directory that no longer exists leaves the start directory.
        const std::string dir = path_fromWindows(buf);
        if (!dir.empty() && isDirectory(dir))
            text_copy(gState.sourceDirText, sizeof gState.sourceDirText,
                      conv_withSeparator(dir.c_str()));
    }
    // Runs without a settings file too, so the offsets and folder names are set in either case.
    conv_setLanguage(language);
}

int conv_saveSettings() {
    const std::string path = settingsPath();
    if (path.empty()) return CONV_ERR_DESTINATION;
    // The file as it stands now: the main program may have saved it while we ran.
    std::unique_ptr<IniFile> file(ini_load(path.c_str()));
    if (!file) return CONV_ERR_MEMORY;
    char language[8];
    num_snprintf(language, sizeof language, "%d", int(gState.language));
    ini_setValue(file.get(), CONV_SECTION, "Language", language);
    ini_setValue(file.get(), CONV_SECTION, "SourceDir", gState.sourceDirText);
    return ini_save(file.get()) == 0 ? CONV_OK : CONV_ERR_DESTINATION;
}

std::string conv_readTargetDir(int kind) {
    // Starting from "NONE" sends an unknown path or a file that fails to load down the same
    // fallback as a stored "NONE".
    char buf[CONV_DIR_CHARS] = "NONE";
    const std::string path = settingsPath();
    if (std::unique_ptr<IniFile> file{path.empty() ? nullptr : ini_load(path.c_str())})
        ini_getValue(file.get(), CONV_MAIN_SECTION, kind == 1 ? "FONTDIR" : "SYMBOLDIR", "NONE",
                     buf, sizeof buf);
    if (buf[0] && std::strcmp(buf, "NONE") != 0 && std::strcmp(buf, "@") != 0)
        return conv_withSeparator(path_fromWindows(buf).c_str());
    // The main program's own directory of the kind, where it looks for what we write.
    const int32_t fileKind = kind == 1 ? FILE_KIND_FONT : FILE_KIND_LOGO;
    // Unlike the branch above, this one changes the directory setting of the kind for the whole
    // program.
    sys_setKindDirectory(fileKind, "@");
    sys_initDataDirectories();
    return conv_withSeparator(sys_kindDirectory(fileKind));
}

std::string conv_dirLabel(const char* dirText) {
    std::string s = dirText ? dirText : "";
    if (!s.empty() && s.back() == '/' && s.size() > 1) s.pop_back();
    // A text of 40 characters stays whole, while one of 41 shrinks to 31 + 3 = 34.
    if (s.size() > 40) s = s.substr(0, 31) + "...";
    return s;
}

std::vector<std::string> conv_listFiles(const std::string& dir, bool namesOnly,
                                        const std::vector<std::string>& excluded) {
    std::vector<std::string> names;
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!d) return names;
    while (const dirent* e = ::readdir(d.get())) {
        // The limit applies in directory order, before sorting, so a longer listing does not keep
        // the alphabetically first 5000.
        if (names.size() >= size_t(CONV_LIST_MAX)) break;
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (isDirectory(path_join(dir, name))) continue;
        // The cut comes before the exclusion test, so with namesOnly an excluded text that
        // contains a dot matches nothing. "A.X" and "A.Y" both become "A" and are listed twice.
        if (namesOnly) name = name.substr(0, name.find('.'));
        if (std::any_of(excluded.begin(), excluded.end(),
                        [&](const std::string& x) { return name.find(x) != std::string::npos; }))
            continue;
        names.push_back(name.substr(0, CONV_DIR_CHARS - 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}
