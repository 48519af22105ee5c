// The font converter's program-wide record and what it keeps of the settings: the language with
// its resource offsets, the source, fonts and logos directories, and the directory listing of the
// main dialog. Without a user interface: the dialogs live in ui/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DynArray;

// Results of the converter's modules.
enum : int {
    CONV_OK = 0,
    CONV_ERR_NO_CONVERTER = -1,  // the type has no converter (yet)
    CONV_ERR_SOURCE = -2,        // the source cannot be opened or read
    CONV_ERR_DESTINATION = -3,   // the destination cannot be created or written
    CONV_ERR_FAILED = -4,        // the converter gave up
    CONV_ERR_TEMP = -5,          // no temp file can be made
    CONV_ERR_TYPE = -6,          // no such type number
    CONV_ERR_MEMORY = -7,
};

constexpr int CONV_DIR_CHARS = 256;
constexpr int CONV_LIST_MAX = 5000;  // most names a listing keeps

// The name of the queue entry being handled by a run.
struct ConvCurrent {
    char source[CONV_DIR_CHARS] = {};
    char destination[CONV_DIR_CHARS] = {};
    int16_t type = -1;
};

// The program-wide state: lives from start-up to shutdown.
struct ConverterState {
    int16_t language = 0;
    int32_t stringOffset = 1000;
    int32_t dialogOffset = 1000;
    const char* fontsDefaultName = "KALDATA\\FONTS\\";
    const char* logosDefaultName = "KALDATA\\LOGOS\\";
    std::string startDir;  // the current directory when the program started, ending in '/'
    // The directories as texts, each ending in '/' when used.
    char sourceDirText[CONV_DIR_CHARS] = {};
    char fontsDirText[CONV_DIR_CHARS] = {};
    char logosDirText[CONV_DIR_CHARS] = {};
    int16_t eventArgument = 0;
    int16_t progressPercent = -1;
    int16_t cancelRequested = 0;
    int16_t dialogPresent = 0;
    ConvCurrent current;
    DynArray* queue = nullptr;  // QueueEntry records (conv_queue.h)
};

ConverterState& conv_state();
// Puts every field back to its start value (the queue must be freed before).
void conv_resetState();

// The settings section of the converter and the main program's section it reads.
inline constexpr const char* CONV_SECTION = "Kalvio-FontConverter";
inline constexpr const char* CONV_MAIN_SECTION = "Kalvio/Windows";
inline constexpr const char* CONV_SETTINGS_FILE = "KAL32.INI";

// Sets the language (outside 0..3: 0), its offsets and default directory names.
void conv_setLanguage(int language);
// Reads "Language" and "SourceDir" of the converter's section: the language is set, and the
// stored source directory taken when it still is a directory. The file is read, never written.
void conv_loadSettings();
// Sets "Language" and "SourceDir" in the settings file as it stands now, leaving every other key
// as whoever wrote it last left it. CONV_OK, or CONV_ERR_DESTINATION when it cannot be written.
int conv_saveSettings();
// The main program's font (kind 1) or logo (kind 2) directory, ending in '/': "FONTDIR" or
// "SYMBOLDIR"; where that is missing, "NONE" or "@", the main program's own directory of the kind.
std::string conv_readTargetDir(int kind);

// A directory text as a label: without its final separator; longer than 40 characters, its
// first 31 and "...".
std::string conv_dirLabel(const char* dirText);
// The sorted names of the files (not directories) of dir, without those that contain one of the
// excluded texts (case matters); at most CONV_LIST_MAX of them, the first found. namesOnly cuts
// each name at its first '.'.
std::vector<std::string> conv_listFiles(const std::string& dir, bool namesOnly,
                                        const std::vector<std::string>& excluded);
// A directory text with its final separator.
std::string conv_withSeparator(const char* dirText);
