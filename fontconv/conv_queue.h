// The type table of the converters, the conversion queue and the conversion of one entry.
//
// A detector gets the full path of a source file and answers nonzero when the file is of its
// type (0 also when it cannot be read); it shows nothing. A converter reads the source and writes
// the destination into the descriptor it is given: the file is written aside and takes the
// destination's name only when the converter answers CONV_OK, so a failed conversion leaves no
// half-written file and an existing one untouched. Converters neither change the current
// directory nor write beside the source: their temp files come from conv_openTempFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fontconv/converter.h"

struct ConvJob;

using ConvDetect = int16_t (*)(const char* path);
using ConvConvert = int (*)(ConvJob* job);
using ConvProgress = void (*)(int percent, void* user);

struct ConverterType {
    const char* longName;   // shown in the rename dialog
    const char* shortName;  // shown in the queue line and stored in the entry
    const char* extension;  // of the destination, with its dot
    ConvDetect detect;      // null: claims nothing
    ConvConvert convert;    // null: the type cannot be converted yet
};

constexpr int CONV_TYPE_COUNT = 10;
constexpr int CONV_TYPE_UNKNOWN = -1;
constexpr int CONV_TYPE_TYPE1 = 1;
constexpr int CONV_TYPE_V2FONT = 0;
constexpr int CONV_TYPE_V2LOGO = 2;
constexpr int CONV_TYPE_URW_FONT = 3;
constexpr int CONV_TYPE_URW_LOGO = 6;
constexpr int CONV_TYPE_GRAFITRONIC = 5;
constexpr int CONV_TYPE_SWAPPED_FONT = 7;
constexpr int CONV_TYPE_SWAPPED_LOGO = 8;
constexpr int CONV_TYPE_FDS = 9;

// The row of a type, or null.
const ConverterType* conv_type(int type);
// Replaces a type's detector and converter (tests; the converters as they are built).
void conv_setTypeHandlers(int type, ConvDetect detect, ConvConvert convert);
// Puts the table back as built.
void conv_resetTypes();
// Fonts go to the fonts directory, logos to the logos directory.
bool conv_typeIsFont(int type);
// Runs the detectors in their order; the type of the first that claims the file, or -1.
int conv_detectType(const char* path);
// Type 4: TrueType fonts are left to the main program.
int16_t conv_trueTypeDetect(const char* path);
int conv_trueTypeConvert(ConvJob* job);

// One entry of the conversion queue.
struct QueueEntry {
    int32_t sourceIndex;
    char source[256];       // as listed, without the directory
    char destination[256];  // base name without the extension
    char typeName[256];     // the type's short name
};

// The queue lives in the state record; these keep it and nothing else (the ui keeps the lines).
int conv_queueCreate();
void conv_queueDestroy();
int32_t conv_queueCount();
// Appends an entry unless one has the same source; true when it was appended.
bool conv_queueAppend(int32_t sourceIndex, const char* source, int type);
bool conv_queueGet(int32_t index, QueueEntry* out);
void conv_queueRemove(int32_t index);
void conv_queueClear();
void conv_queueSetDestination(int32_t index, const char* destination);
// The type of an entry found again from its stored short name, or -1.
int conv_entryType(const QueueEntry& entry);
// The line the queue list shows for an entry.
std::string conv_queueLine(const char* source, const char* destination, int type);
// A source name's destination: the name cut at its last '.'.
std::string conv_destinationName(const char* source);

// What a converter gets: the source, the destination's descriptor and the paths around it.
struct ConvJob {
    std::string sourcePath;       // full path of the source (for type 0: without its extension)
    std::string destinationPath;  // where the file lands when the conversion succeeds
    int destinationFd = -1;       // open for reading and writing on asidePath
    ConvProgress progress = nullptr;
    void* progressUser = nullptr;
    std::vector<std::string> tempFiles;  // removed after the file, failed or not
};

// A new temp file in the private temp directory, created exclusively; its descriptor (the caller
// closes it) and full path, or -1.
int conv_openTempFile(ConvJob* job, std::string* path);
// Reports progress of the running conversion (0..100).
void conv_reportProgress(ConvJob* job, int percent);
// The whole source file, when it holds no more than most bytes. CONV_OK, CONV_ERR_SOURCE when it
// cannot be read, CONV_ERR_FAILED when it is larger.
int conv_readSource(const std::string& path, size_t most, std::vector<uint8_t>* out);

// For detectors: reads up to n bytes of the file at offset into buf; how many were read (0 also
// when the file cannot be opened).
size_t conv_readAt(const char* path, long offset, void* buf, size_t n);

// The file in dir of the source name's base (cut at its first '.') with the extension, in any
// letter case (the exact spelling first); "" when there is none.
std::string conv_findSibling(const std::string& dir, const std::string& sourceName,
                             const std::string& extension);

// Draws a logo file's outline into its appended preview image (path, width, height, separate);
// the windows set it, as drawing needs them. Logo files get their preview when written.
using ConvLogoPreview = int (*)(const char* path, int width, int height, int16_t separate);
void conv_setLogoPreview(ConvLogoPreview preview);

// Converts one entry: the source in sourceDir, the destination base name in the fonts or logos
// directory with the type's extension. CONV_OK or a CONV_ERR_ result; the temp files are gone
// afterwards either way.
int conv_convertFile(const char* sourceDir, const char* targetDir, const char* source,
                     const char* destination, int type, ConvProgress progress, void* user);
// The path a destination lands on.
std::string conv_destinationPath(const char* targetDir, const char* destination, int type);
