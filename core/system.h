// System services: the program's directories and the per-kind directory table, temp files and
// their clean-up, date and time texts, the hand-over to a running instance, timing helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

struct InstanceServer;

enum FileKind : int32_t {
    FILE_KIND_FONT = 0,
    FILE_KIND_LOGO = 1,
    FILE_KIND_TEMP = 2,
    FILE_KIND_COLOURTABLE = 3,
    FILE_KIND_TOOLLIST = 4,
};
constexpr int FILE_KIND_COUNT = 5;

using InstanceTokenHandler = void (*)(const std::string& token, void* user);

constexpr size_t SYS_DIR_CHARS = 256;

// The system module's record.
struct SystemModule {
    int32_t tempFileCount = 0;  // temp files created and not yet deleted or handed over
    uint32_t tempSerial = 0;    // the number of the last temp file name tried; 0 before the first
    char kindDir[FILE_KIND_COUNT][SYS_DIR_CHARS] = {};  // the per-kind directory table
    std::string programDir;
    std::map<std::string, std::string> intlOverride;  // profile values set by sys_setIntlProfile
    // The listening end for later instances and whom it hands their tokens to.
    InstanceServer* server = nullptr;
    InstanceTokenHandler handler = nullptr;
    void* handlerUser = nullptr;
};
const SystemModule& sys_module();
// Stops the instance server and puts every field back to its start value.
void sys_resetModule();

// The directory text of a kind (only the low 24 bits of the kind count); empty for an unknown kind.
const char* sys_kindDirectory(int32_t kind);
void sys_setKindDirectory(int32_t kind, const char* text);
// The kind's extension without the dot ("FNT", "LGO", "TMP", "CTB", "ZTL").
const char* sys_kindExtension(int32_t kind);

// Stores the directory of the running program. 0.
int sys_initProgramDir();
const char* sys_programDir();
// The "Windows directory", home of the settings files.
std::string sys_windowsDirectory();
// Results of the temp directory and the instance search.
enum : int {
    SYS_ERR_TEMP_DIR = -1,   // the private temp directory cannot be made, or its lock taken
    SYS_INSTANCE_FOUND = 0,  // sys_findRunningInstance: another instance runs
    SYS_INSTANCE_NONE = 1,   // sys_findRunningInstance: none runs
};

// Sets the temp kind's directory to the private temp directory; 0, or SYS_ERR_TEMP_DIR.
int sys_initTempDirectory();
// Deletes leftover temp files of earlier runs, only while no other instance runs. The number of
// files deleted, 0 when another instance holds the temp directory, or SYS_ERR_TEMP_DIR.
int sys_cleanTempFiles();
// Completes the font, logo and colour-table directories after the settings are loaded: the
// program's own ones lie below the user data directory, where it may write.
void sys_initDataDirectories();
// Where the program keeps what it writes for itself (KalData, colour tables): the user data
// directory, or the program directory when there is none.
std::string sys_userDataDir();
// The same place below the program directory as dir below the user data directory, where the
// program finds what it ships; empty when dir lies elsewhere or both directories are one.
std::string sys_programCounterpart(const std::string& dir);

// Appends "." and the kind's extension when the name has no "."; the name is cut to fit size.
void sys_addKindExtension(char* name, size_t size, int32_t kind);
// Cuts the name to an 8.3 short name: the base at most 8 characters; unless nameOnly, "." and the
// remembered extension (kind -1) or the kind's extension.
void sys_makeShortName(char* name, size_t size, int32_t kind, int nameOnly);

// Creates a new temp file ("~KA" + hex + ".TMP") in the temp directory, opened for reading and
// writing; the name without the directory goes to nameOut. The descriptor, or -1.
int sys_createTempFile(char* nameOut, size_t size);
// Takes one file off the temp-file count without touching any file; the trace line names it (a
// plain name). For a temp file that was deleted (file_deleteTemp), and for one written aside that
// took another temp file's place under that file's name (named by the place).
void sys_handOverTempFile(const char* name);

// Today's date and the current time in the user's format (see sys_setIntlProfile).
void sys_formatDate(char* out, size_t size);
void sys_formatTime(char* out, size_t size);
// The same for a given local time.
void sys_formatDateAt(const struct tm& when, char* out, size_t size);
void sys_formatTimeAt(const struct tm& when, char* out, size_t size);
// The "intl" profile: sShortDate, sTime, s1159, s2359, iTime, iTLZero. Values come from the
// locale with the usual defaults; a value set here wins (null value: back to the locale).
void sys_setIntlProfile(const char* key, const char* value);

// Looks for a running instance of this user: SYS_INSTANCE_FOUND (its connection in *peer) or
// SYS_INSTANCE_NONE.
int sys_findRunningInstance(int* peer);
// Hands the command-line tokens to the instance found; true when all were sent.
bool sys_sendToRunningInstance(int peer, const std::vector<std::string>& tokens);
// The first instance: listens for later instances. The descriptor to watch, or -1 (also when
// another instance already listens).
int sys_startInstanceServer(InstanceTokenHandler handler, void* user);
// Delivers the tokens of the instances that connected since the last call; their number.
int sys_pollInstanceServer();
void sys_stopInstanceServer();

// Whether the path lies on a removable medium, an optical disc or a network mount.
bool sys_isRemovablePath(const char* path);

uint32_t sys_tickCount();
// Busy-waits n * 10 milliseconds without processing events.
void sys_busyWait(int n);

void sys_noop();
void sys_nothing();
int sys_true1();
int sys_true2();
int sys_true3();
