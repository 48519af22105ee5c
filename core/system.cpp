/*
 * Keeps one process-wide record of directories, temp-file bookkeeping, profile overrides and the
 * instance listener, and builds paths, temp files, date and time texts and the single-instance
 * hand-over from it. The program directory has to be stored first, because the user data directory
 * falls back to it, and the settings have to be loaded before the data directories are completed.
 * Temp files are created in, and cleaned from, the directory held in the temp slot of the table.
 * The finder and the listener of instances meet at one socket path below the temp directory. Date
 * and time formatting draw their patterns from the overrides first, then from the locale or fixed
 * defaults.
 */
#include "core/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <utility>

#include "core/app_identity.h"
#include "core/debug_trace.h"
#include "platform/clock.h"
#include "platform/dirs.h"
#include "platform/instance.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

SystemModule gSystem{};

const char* const kKindExt[FILE_KIND_COUNT] = {"FNT", "LGO", "TMP", "CTB", "ZTL"};

// Masks off the high byte, so 0x01000002 gives 2. The masked value cannot be negative, which is
// why only the upper bound is tested; -1 becomes 0xFFFFFF and is rejected as unknown.
int kindIndex(int32_t kind) {
    int k = kind & 0xFFFFFF;
    return k < FILE_KIND_COUNT ? k : -1;
}

// Creation and clean-up both take their prefix from here, so the names one makes are those the
// other looks for. An empty setting falls back to "~KAL", cut to "~KA".
std::string tempPrefix3() {
    std::string p = cfg_tempPrefix();
    if (p.empty()) p = "~KAL";
    return p.substr(0, 3);
}

std::string socketPath() {
    std::string dir = dir_temp();
    return dir.empty() ? std::string() : path_join(dir, "instance.sock");
}

// The locale's short-date pattern in the profile's letters ("%d.%m.%y" -> "DD.MM.YY").
std::string localeShortDate() {
    // A null second argument only queries the locale. The C and POSIX locales carry no user
    // preference, so they give an empty result and the caller's default applies.
    const char* loc = std::setlocale(LC_TIME, nullptr);
    if (!loc || !std::strcmp(loc, "C") || !std::strcmp(loc, "POSIX")) return {};
    std::string fmt = nl_langinfo(D_FMT), out;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%' || i + 1 >= fmt.size()) {
            out += fmt[i];
            continue;
        }
        // Only plain numeric day, month and year conversions can be expressed in the profile's
        // letters. Anything else, such as a month name, gives up the whole pattern rather than
        // returning half of it.
        char c = fmt[++i];
        if (c == 'd' || c == 'e')
            out += "DD";
        else if (c == 'm')
            out += "MM";
        else if (c == 'y')
            out += "YY";
        else if (c == 'Y')
            out += "YYYY";
        else
            return {};
    }
    return out;
}

std::string intl(const char* key, const char* dflt, size_t maxChars) {
    std::string v;
    // An override wins even when its text is empty; only a missing key reaches the locale or the
    // default. The cut to maxChars further down applies to all three sources.
    if (auto it = gSystem.intlOverride.find(key); it != gSystem.intlOverride.end()) {
        v = it->second;
    } else if (!std::strcmp(key, "sShortDate")) {
        v = localeShortDate();
        if (v.empty()) v = dflt;
    } else {
        v = dflt;
    }
    if (v.size() > maxChars) v.resize(maxChars);
    return v;
}

}  // namespace

const SystemModule& sys_module() {
    return gSystem;
}

void sys_resetModule() {
    // The server has to be closed while the record still holds its pointer; overwriting the record
    // first would lose it.
    sys_stopInstanceServer();
    gSystem = SystemModule{};
}

// The pointer leads into the module's table, so a later change of that kind's directory changes
// the text under the caller. Keep a copy where it must last.
const char* sys_kindDirectory(int32_t kind) {
    int k = kindIndex(kind);
    return k < 0 ? "" : gSystem.kindDir[k];
}

void sys_setKindDirectory(int32_t kind, const char* text) {
    int k = kindIndex(kind);
    if (k >= 0) text_copy(gSystem.kindDir[k], SYS_DIR_CHARS, text ? text : "");
}

const char* sys_kindExtension(int32_t kind) {
    int k = kindIndex(kind);
    return k < 0 ? "" : kKindExt[k];
}

int sys_initProgramDir() {
    gSystem.programDir = dir_program();
    return 0;
}

const char* sys_programDir() {
    return gSystem.programDir.c_str();
}

std::string sys_windowsDirectory() {
    return dir_config();
}

// On failure the temp slot of the table keeps its earlier text.
int sys_initTempDirectory() {
    std::string dir = dir_temp();
    if (dir.empty()) return SYS_ERR_TEMP_DIR;
    sys_setKindDirectory(FILE_KIND_TEMP, dir.c_str());
    return 0;
}

int sys_cleanTempFiles() {
    std::string dir = sys_kindDirectory(FILE_KIND_TEMP);
    if (dir.empty()) return SYS_ERR_TEMP_DIR;
    std::string prefix = tempPrefix3();
    int deleted = 0;
    // The scan runs inside the lock call. If another instance holds the lock, the callback does
    // not run and the count stays 0, which is also the result when the directory cannot be opened.
    int rc = dir_lockTemp([&] {
        DIR* d = ::opendir(dir.c_str());
        if (!d) return;
        while (dirent* e = ::readdir(d)) {
            if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
            std::string full = path_join(dir, e->d_name);
            struct stat st;
            // Only plain files that are not write-protected; others were left there on purpose.
            if (::lstat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & S_IWUSR))
                continue;
            if (::unlink(full.c_str()) == 0) ++deleted;
        }
        ::closedir(d);
    });
    return rc == DIR_ERR_LOCK ? SYS_ERR_TEMP_DIR : deleted;
}

void sys_initDataDirectories() {
    const std::string data = sys_userDataDir();
    const std::string base = path_join(data, "KalData");
    for (auto [kind, sub] :
         {std::pair{FILE_KIND_FONT, "Fonts"}, std::pair{FILE_KIND_LOGO, "Logos"}}) {
        // "@" stands for the program's own directory and is replaced here; a directory the user
        // chose is left alone. The colour-table directory below is set unconditionally.
        if (std::strcmp(gSystem.kindDir[kind], "@") != 0) continue;
        const std::string dir = path_join(base, sub);
        path_makeDirectories(dir);
        sys_setKindDirectory(kind, dir.c_str());
    }
    sys_setKindDirectory(FILE_KIND_COLOURTABLE, data.c_str());
}

std::string sys_userDataDir() {
    std::string data = dir_userData();
    return data.empty() ? gSystem.programDir : data;
}

std::string sys_programCounterpart(const std::string& dir) {
    const std::string data = sys_userDataDir();
    if (gSystem.programDir.empty() || data == gSystem.programDir) return {};
    if (dir == data) return gSystem.programDir;
    // The character after the shared prefix must be a slash. With data "/u/d" and program "/p",
    // "/u/d/KalData" gives "/p/KalData", while "/u/data2" is refused although it begins with the
    // same text.
    if (dir.size() <= data.size() || dir.compare(0, data.size(), data) != 0 ||
        dir[data.size()] != '/')
        return {};
    return gSystem.programDir + dir.substr(data.size());
}

void sys_addKindExtension(char* name, size_t size, int32_t kind) {
    // A dot anywhere in the name counts as an extension, so "A.B" stays as it is, while "PLATE"
    // with the logo kind becomes "PLATE.LGO".
    if (!name || std::strchr(name, '.')) return;
    std::string s = std::string(name) + "." + sys_kindExtension(kind);
    text_copy(name, size, s);
}

void sys_makeShortName(char* name, size_t size, int32_t kind, int nameOnly) {
    if (!name || size == 0) return;
    std::string s = name, ext;
    // The name is split at its first dot, and the extension is cut to three characters.
    // "longfilename.text" with kind -1 becomes "longfile.tex", and with the font kind
    // "longfile.FNT".
    if (size_t dot = s.find('.'); dot != std::string::npos) {
        ext = s.substr(dot + 1, 3);
        s.resize(dot);
    }
    if (s.size() > 8) s.resize(8);
    if (!nameOnly) s += "." + (kind == -1 ? ext : std::string(sys_kindExtension(kind)));
    text_copy(name, size, s);
}

int sys_createTempFile(char* nameOut, size_t size) {
    std::string dir = sys_kindDirectory(FILE_KIND_TEMP);
    if (dir.empty()) {
        if (sys_initTempDirectory() != 0) return -1;
        dir = sys_kindDirectory(FILE_KIND_TEMP);
    }
    std::string prefix = tempPrefix3();
    uint32_t& unique = gSystem.tempSerial;
    // The serial is seeded on first use from process id and tick count, so that separate runs tend
    // to start at different names.
    if (unique == 0) unique = (uint32_t(::getpid()) << 8) ^ clock_tickCount();
    for (int attempt = 0; attempt < 100000; ++attempt) {
        char name[32];
        // At most five hex digits remain after the mask, so with the three-character prefix the
        // base stays within eight characters.
        std::snprintf(name, sizeof name, "%s%04X.TMP", prefix.c_str(),
                      unsigned(++unique & 0xFFFFF));
        std::string full = path_join(dir, name);
        // O_EXCL makes the name check and the creation one step: a name already taken fails with
        // EEXIST and the next serial is tried. Any other error ends the loop, since a new name
        // would not cure it. Mode 0600 keeps the file private to the user.
        int fd = ::open(full.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            text_copy(nameOut, size, name);
            ++gSystem.tempFileCount;
            dbg_trace("cr tf (%i) %s", gSystem.tempFileCount, full.c_str());
            return fd;
        }
        if (errno != EEXIST) break;
    }
    if (nameOut && size) nameOut[0] = 0;
    return -1;
}

void sys_handOverTempFile(const char* name) {
    dbg_trace("del tf (%d) %s", gSystem.tempFileCount, name ? name : "");  // the count before
    --gSystem.tempFileCount;
}

void sys_setIntlProfile(const char* key, const char* value) {
    if (!key) return;
    if (value)
        gSystem.intlOverride[key] = value;
    else
        gSystem.intlOverride.erase(key);
}

namespace {
std::tm localNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}
}  // namespace

void sys_formatDate(char* out, size_t size) {
    sys_formatDateAt(localNow(), out, size);
}
void sys_formatTime(char* out, size_t size) {
    sys_formatTimeAt(localNow(), out, size);
}

void sys_formatDateAt(const std::tm& tm, char* out, size_t size) {
    std::string fmt = intl("sShortDate", "DD.MM.YY", 254);
    // Overrides may use small letters, while the searches below look for capitals only.
    for (char& c : fmt)
        c = char(std::toupper(uint8_t(c)));
    size_t posD = fmt.find('D'), posM = fmt.find('M'), posY = fmt.find('Y');
    // The first character that is not D, M or Y serves as both separators; a dot is used when the
    // pattern has none.
    char sep = '.';
    for (char c : fmt)
        if (c != 'D' && c != 'M' && c != 'Y') {
            sep = c;
            break;
        }
    char day[16], month[16], year[16];
    std::snprintf(day, sizeof day, fmt.find("DD") != std::string::npos ? "%02d" : "%d", tm.tm_mday);
    std::snprintf(month, sizeof month, fmt.find("MM") != std::string::npos ? "%02d" : "%d",
                  tm.tm_mon + 1);
    // The year is written in full even for a "YY" pattern: 5 March 2024 under "DD.MM.YY" gives
    // "05.03.2024", and under "M/D/YYYY" it gives "3/5/2024".
    std::snprintf(year, sizeof year, "%d", tm.tm_year + 1900);
    // A part the format lacks goes to the end.
    struct Part {
        size_t pos;
        const char* text;
        // Breaks ties between parts missing from the pattern: they share the position npos, the
        // largest value, and follow in the order day, month, year.
        int order;
    } parts[3] = {{posD, day, 0}, {posM, month, 1}, {posY, year, 2}};
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j)
            if (parts[j].pos < parts[i].pos ||
                (parts[j].pos == parts[i].pos && parts[j].order < parts[i].order))
                std::swap(parts[i], parts[j]);
    std::string s = std::string(parts[0].text) + sep + parts[1].text + sep + parts[2].text;
    text_copy(out, size, s);
}

void sys_formatTimeAt(const std::tm& tm, char* out, size_t size) {
    std::string sep = intl("sTime", ":", 5);
    std::string am = intl("s1159", "", 5), pm = intl("s2359", "", 5);
    long iTime = 1, iTLZero = 1;
    num_parseLong(intl("iTime", "1", 5), &iTime);
    num_parseLong(intl("iTLZero", "1", 5), &iTLZero);
    int hour = tm.tm_hour;
    // The s2359 text is also the suffix in 24-hour mode; only iTime 0 chooses between the two
    // marks. With "PM" set, 14:05:09 then becomes "02:05:09PM", or "2:05:09PM" when iTLZero is 0.
    std::string mark = pm;
    if (iTime == 0) {
        mark = hour < 12 ? am : pm;
        if (hour > 12) hour -= 12;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, iTLZero ? "%02d%s%02d%s%02d%s" : "%d%s%02d%s%02d%s", hour,
                  sep.c_str(), tm.tm_min, sep.c_str(), tm.tm_sec, mark.c_str());
    text_copy(out, size, buf);
}

int sys_findRunningInstance(int* peer) {
    std::string path = socketPath();
    UniqueFd fd(path.empty() ? -1 : inst_connect(path));
    bool found = fd.valid();
    // Releasing the descriptor passes the connection to the caller, which has to close it. That is
    // why the result is noted before the release.
    if (peer) *peer = fd.release();
    return found ? SYS_INSTANCE_FOUND : SYS_INSTANCE_NONE;
}

bool sys_sendToRunningInstance(int peer, const std::vector<std::string>& tokens) {
    return inst_send(peer, tokens);
}

int sys_startInstanceServer(InstanceTokenHandler handler, void* user) {
    // A repeated start returns the existing descriptor and keeps the first handler and user
    // pointer.
    if (gSystem.server) return inst_fd(gSystem.server);
    std::string path = socketPath();
    if (path.empty()) return -1;
    if (inst_listen(path, &gSystem.server) != INST_LISTENING) return -1;
    gSystem.handler = handler;
    gSystem.handlerUser = user;
    return inst_fd(gSystem.server);
}

int sys_pollInstanceServer() {
    return inst_poll(
        gSystem.server,
        [](const std::string& token, void*) {
            // The callback captures nothing and reads handler and user pointer from the record for
            // each token.
            if (gSystem.handler) gSystem.handler(token, gSystem.handlerUser);
        },
        nullptr);
}

void sys_stopInstanceServer() {
    inst_close(gSystem.server);
    gSystem.server = nullptr;
    gSystem.handler = nullptr;
    gSystem.handlerUser = nullptr;
}

bool sys_isRemovablePath(const char* path) {
    return path && path_isRemovableOrNetwork(path);
}

uint32_t sys_tickCount() {
    return clock_tickCount();
}

void sys_busyWait(int n) {
    uint32_t start = clock_tickCount();
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to
    // 0x0000000A it is 26.
    while (clock_tickCount() - start < uint32_t(n) * 10u) {
    }
}

void sys_noop() {}
void sys_nothing() {}
int sys_true1() {
    return 1;
}
int sys_true2() {
    return 1;
}
int sys_true3() {
    return 1;
}
