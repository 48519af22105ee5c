// The bitmap preview cache: a reduced copy of each large image that a bitmap object shows, kept as
// a file of its own (*.zpf) in the cache directory and handed out for screen drawing in place of
// the full image. One program-wide module from start-up to shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/user_reports.h"
#include "platform/fsys.h"

struct BitmapHandle;

// Status bits of preview_classify.
enum : int32_t {
    PREVIEW_CACHED = 0x01,          // an entry holds the image file
    PREVIEW_STALE = 0x02,           // cached, and the image changed after its preview was made
    PREVIEW_SOURCE_MISSING = 0x04,  // the image file cannot be examined (alone)
    PREVIEW_WORTHWHILE = 0x08,      // the image file is larger than twice the threshold
};

// The stored form of a preview file: magic, version, record size, the record, then a whole BMP
// file of the reduced image.
constexpr char PREVIEW_MAGIC[4] = {'f', 'p', 'z', 'Z'};
constexpr int32_t PREVIEW_VERSION = 256;
constexpr size_t PREVIEW_HEADER_SIZE = 12;
constexpr size_t PREVIEW_RECORD_SIZE = 272;

// The record after the header (272 bytes stored). Times are seconds, stored as unsigned 32 bits.
struct PreviewRecord {
    int32_t status;      // written as 0
    uint32_t lastUse;    // decides compaction across runs
    uint32_t imageSize;  // the image file's size when the preview was made (its low 32 bits)
    uint32_t imageTime;  // the image file's modification time then
    char path[256];      // full path of the image file
};

struct PreviewCacheEntry {
    int32_t flags;  // PREVIEW_ENTRY_CHANGED
    char fileName[20];
    int64_t fileSize;  // of the preview file
    PreviewRecord record;
};
enum : int32_t { PREVIEW_ENTRY_CHANGED = 1 };

// Results besides 0.
enum : int {
    PREVIEW_E_NO_ENTRY = -1,  // preview_remove: no entry for the file
    // preview_readFile
    PREVIEW_E_NO_MEMORY = -1,
    PREVIEW_E_OPEN = -2,
    PREVIEW_E_MAGIC = -3,
    PREVIEW_E_BMP = -4,
};

// What the module has to tell the user: the cache directory cannot be made (text: its path).
enum : int32_t { PREVIEW_REPORT_NO_DIRECTORY = 1 };

struct PreviewCache {
    std::vector<PreviewCacheEntry> entries;  // in the order registered; compaction sorts them
    int64_t threshold = 0;                   // bytes
    int64_t limit = 0;                       // bytes
    std::string directory;                   // the cache directory, no separator at its end
    bool enabled = false;                    // off without a directory: nothing is stored
    // The settings as they stand in the file: the limit in MB, the threshold in kB, the path.
    int32_t limitMb = 20;
    int32_t thresholdKb = 500;
    char pathSetting[255] = {};
    // The system's tick count (the numbers of new files) and the clock (seconds).
    uint32_t (*tickCount)() = nullptr;
    int64_t (*now)() = nullptr;
    UserReports reports;
};
PreviewCache& preview_module();

// Start-up: the settings, the cache directory (made when missing; message 2066 and the cache
// off when it cannot be made), the listing and the compaction. 0.
int preview_init();
// Shutdown: changed records are written back, the settings written and unbound. 0.
int preview_exit();

int32_t preview_classify(const FileSpec* file);
// The preview for drawing: the cached one (a stale one too), else one made now through the
// filters with BMPREQ_PREVIEW added to *flags and stored. Null when no filter reads the image.
BitmapHandle* preview_get(const FileSpec* file, int32_t* flags);
// Makes a new preview, replacing a cached one. 0.
int preview_build(const FileSpec* file);
// Drops the file's entry, deleting its preview file or writing its changed record back.
// 0, or PREVIEW_E_NO_ENTRY.
int preview_remove(const FileSpec* file, bool deleteFile);
// Marks the entry (of the file, or the one given) as used now.
void preview_touch(const FileSpec* file, PreviewCacheEntry* entry);

// Inside the module, open for tests.
void preview_iniList();
void preview_compact();
// Stores the image as a new preview file of the file; 0, or -1 when it could not be written.
int preview_store(const FileSpec* file, const BitmapHandle* image);
// Reads the preview file of that name; null with *error set (PREVIEW_E_*).
BitmapHandle* preview_readFile(const char* fileName, bool lock, int* error);
PreviewCacheEntry* preview_find(const char* path);
