/*
 * Keeps reduced copies of images as files in one directory, mirrored by a list in memory.
 * preview_init reads the settings, fixes the directory, lists its files and compacts them; the
 * functions share gCache until preview_exit writes changed records back. preview_get looks up the
 * image's full path and reads the cached file, or else loads the image and hands it to
 * preview_store, which reserves a name, writes header, record and BMP, and registers the entry.
 * Entry pointers lead into a vector, so registering, dropping or compacting can invalidate them.
 */
#include "exchange/preview_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "core/debug_trace.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "exchange/bitmap.h"
#include "platform/atomic_file.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

PreviewCache gCache;

// Equal to the size of PreviewRecord::path, so a joined path fits the record with its end mark.
constexpr size_t kPathChars = 256;
// The part of the image file's name a preview file begins with.
constexpr size_t kNameStem = 4;

int64_t systemNow() {
    return int64_t(std::time(nullptr));
}

// A tick function installed in the module takes precedence over the system's, which lets a caller
// fix the numbers in new file names.
uint32_t ticks() {
    return gCache.tickCount ? gCache.tickCount() : sys_tickCount();
}

uint32_t now32() {
    return uint32_t(gCache.now ? gCache.now() : systemNow());
}

// The full path is the key of the list. It is empty for a null file or a failed join, and examine
// then reports no image.
std::string joined(const FileSpec* file) {
    char path[kPathChars];
    if (!file || fsys_joinPath(file, path, sizeof path) != 0) return {};
    return path;
}

std::string inCache(const char* name) {
    return path_join(gCache.directory, name);
}

std::string timeText(uint32_t seconds) {
    const time_t t = time_t(seconds);
    struct tm when {};
    char text[32] = "";
    if (localtime_r(&t, &when)) std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &when);
    return text;
}

struct ImageState {
    int64_t size;
    uint32_t time;
};
// Yields nothing for an empty path, a failed stat or anything but a regular file, so a directory
// does not count as an image. The time is cut to the 32 bits that the record stores.
std::optional<ImageState> examine(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return ImageState{int64_t(st.st_size), uint32_t(st.st_mtime)};
}

// The fields are written one by one in little-endian order, independent of the struct's layout in
// memory: four of 4 bytes, then the path at 16, and 16 + 256 gives PREVIEW_RECORD_SIZE, 272.
void putRecord(uint8_t* out, const PreviewRecord& r) {
    bytes::putU32le(out, uint32_t(r.status));
    bytes::putU32le(out + 4, r.lastUse);
    bytes::putU32le(out + 8, r.imageSize);
    bytes::putU32le(out + 12, r.imageTime);
    std::memcpy(out + 16, r.path, sizeof r.path);
}

PreviewRecord getRecord(const uint8_t* in) {
    PreviewRecord r{};
    r.status = int32_t(bytes::getU32le(in));
    r.lastUse = bytes::getU32le(in + 4);
    r.imageSize = bytes::getU32le(in + 8);
    r.imageTime = bytes::getU32le(in + 12);
    std::memcpy(r.path, in + 16, sizeof r.path);
    // The path is later compared and traced as a C string, so it must end inside the array.
    r.path[sizeof r.path - 1] = 0;  // whatever the file holds
    return r;
}

bool hasMagic(const uint8_t* header) {
    return std::memcmp(header, PREVIEW_MAGIC, sizeof PREVIEW_MAGIC) == 0;
}

void deleteFile(const char* name) {
    ::unlink(inCache(name).c_str());
}

// Writes the entry's record back at its place in the preview file.
void writeRecord(const PreviewCacheEntry& e) {
    // Opened without O_CREAT, so a preview file that has gone is not made again as a bare record.
    UniqueFd fd(::open(inCache(e.fileName).c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid()) return;
    uint8_t record[PREVIEW_RECORD_SIZE];
    putRecord(record, e.record);
    // The record has a fixed size and place, bytes 12 to 283, so it can be overwritten without
    // touching the BMP behind it.
    if (::pwrite(fd.get(), record, sizeof record, PREVIEW_HEADER_SIZE) != ssize_t(sizeof record))
        dbg_trace("preview_writeRecord: %s not written", e.fileName);
}

void registerEntry(const PreviewCacheEntry& e) {
    dbg_trace("preview_register: %s (created: %s - %s byte)", e.record.path,
              timeText(e.record.imageTime).c_str(), std::to_string(e.record.imageSize).c_str());
    dbg_trace("                  %s (lastUsed: %s - %s bytes)", e.fileName,
              timeText(e.record.lastUse).c_str(), std::to_string(e.fileSize).c_str());
    // The list holds one entry per image path: registering a known path overwrites that entry in
    // place, and a new path goes to the end.
    if (PreviewCacheEntry* old = preview_find(e.record.path))
        *old = e;
    else
        gCache.entries.push_back(e);
}

// The entry leaves the list; its file is deleted, or its changed record written back.
void dropEntry(size_t at, bool deleteIt) {
    PreviewCacheEntry& e = gCache.entries[at];
    if (deleteIt)
        deleteFile(e.fileName);
    else if (e.flags & PREVIEW_ENTRY_CHANGED)
        writeRecord(e);
    // The erase comes last because e refers into the vector. The entries behind it move down by
    // one, so pointers to them no longer match.
    gCache.entries.erase(gCache.entries.begin() + std::ptrdiff_t(at));
}

bool endsWithZpf(const char* name) {
    const size_t n = std::strlen(name);
    // A bare ".zpf" with no stem is not accepted; the case of the extension does not matter.
    return n > 4 && strcasecmp(name + n - 4, ".zpf") == 0;
}

// The whole file's bytes, or nothing when it cannot be read.
std::optional<std::vector<uint8_t>> readAll(const std::string& path, int* openError) {
    // openError is set only when the open fails; the caller initialises it.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        if (openError) *openError = 1;
        return {};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return {};
    std::vector<uint8_t> data(size_t(st.st_size));
    size_t got = 0;
    // A read may return less than asked, so it repeats until the size from fstat is reached. If
    // the file ends or fails earlier, the result is cut to the bytes received.
    while (got < data.size()) {
        const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    data.resize(got);
    return data;
}

// The BMP file image of the preview (bmp_writeBmp into memory).
std::vector<uint8_t> bmpBytes(const void* dib) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&buffer, &size);
    if (!memory) return {};
    const int written = bmp_writeBmp(memory, dib);
    // The stream must be closed before buffer and size are used, since open_memstream brings them
    // up to date on a flush or close. The buffer then belongs to this function and is freed after
    // the copy.
    std::fclose(memory);
    std::vector<uint8_t> out;
    if (written == 0) out.assign(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Reserves a new name in the cache directory: created exclusively, the number raised while the
// name is taken. Empty when none can be made.
std::string reserveName(const char* imageName) {
    // Up to four characters of the image name, ending at the first dot, then the tick count in
    // hex: "landscape.tif" at tick 0x1a2b gives "land1a2b.zpf", and "a.bmp" gives "a1a2b.zpf". The
    // longest name has 4 + 8 + 4 = 16 characters and fits PreviewCacheEntry::fileName.
    char stem[kNameStem + 1] = {};
    size_t n = 0;
    while (n < kNameStem && imageName[n] && imageName[n] != '.') {
        stem[n] = imageName[n];
        ++n;
    }
    uint32_t number = ticks();
    for (int tries = 0; tries < 10000; ++tries, ++number) {
        char name[20];
        std::snprintf(name, sizeof name, "%s%04x.zpf", stem, number);
        // O_EXCL makes the test and the creation one step, so two programs cannot take the same
        // name. The empty file stays behind as the reservation, and the caller must fill or delete
        // it.
        UniqueFd fd(::open(inCache(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valid()) return name;
        // Only a taken name is worth another number; other errors, such as a directory that cannot
        // be written, would repeat.
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

PreviewCache& preview_module() {
    return gCache;
}

// Compares the path exactly, including case. The pointer holds until the list next changes.
PreviewCacheEntry* preview_find(const char* path) {
    if (!path) return nullptr;
    for (PreviewCacheEntry& e : gCache.entries)
        if (std::strcmp(e.record.path, path) == 0) return &e;
    return nullptr;
}

int preview_init() {
    PreviewCache& c = gCache;
    // The defaults are set before the settings are bound and loaded, so a key without a value in
    // the file can keep its default.
    c.entries.clear();
    c.enabled = false;
    c.limitMb = 20;
    c.thresholdKb = 500;
    c.pathSetting[0] = 0;
    cfg_bindInt("BMPPREVIEW_LIMIT", &c.limitMb);
    cfg_bindInt("BMPPREVIEW_SIZE", &c.thresholdKb);
    cfg_bindText("BMPPREVIEW_PATH", c.pathSetting, sizeof c.pathSetting);
    for (const char* key : {"BMPPREVIEW_LIMIT", "BMPPREVIEW_SIZE", "BMPPREVIEW_PATH"})
        cfg_loadKey(key);
    // The byte values are derived after loading: the default 20 MB becomes 20971520 and 500 kB
    // becomes 512000.
    c.limit = int64_t(c.limitMb) << 20;
    c.threshold = int64_t(c.thresholdKb) * 1024;
    // The threshold can raise the bitmap module's limit but not lower it, since the present limit
    // is the lower bound of the clamp.
    bmp_module().previewLimit =
        int32_t(std::clamp<int64_t>(c.threshold, bmp_module().previewLimit, INT32_MAX));

    std::string dir = path_fromWindows(text_view(c.pathSetting));
    if (dir.empty()) dir = path_join(sys_userDataDir(), "BMPPVIEW");
    // Separators at the end are removed, but a lone "/" is kept.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) path_makeDirectories(dir);
    // Examined again after the attempt to make it, so success is judged by the directory being
    // there.
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        // Without its own directory the cache stays off: it never lists or deletes elsewhere.
        c.reports.keep(PREVIEW_REPORT_NO_DIRECTORY, 0, dir);
        c.directory.clear();
        return 0;
    }
    c.directory = dir;
    c.enabled = true;
    // The listing must come first: compaction adds up the sizes of the listed entries.
    preview_iniList();
    preview_compact();
    return 0;
}

int preview_exit() {
    PreviewCache& c = gCache;
    // Dropping from the end moves no other entries. This must run before the directory is cleared,
    // because writing a changed record back builds its path from it.
    while (!c.entries.empty())
        dropEntry(c.entries.size() - 1, false);
    // The settings were bound to fields inside the module, so unbinding its whole address range
    // covers all three.
    cfg_unbindRange(&c, sizeof c);
    // A default-constructed module supplies the limit that preview_init may have raised.
    bmp_module().previewLimit = BitmapModule{}.previewLimit;
    c.enabled = false;
    c.directory.clear();
    return 0;
}

void preview_iniList() {
    PreviewCache& c = gCache;
    c.entries.clear();
    DIR* d = ::opendir(c.directory.c_str());
    if (!d) return;
    // Names are collected before any file is deleted, so the directory does not change while it is
    // being read. Sorting makes the order of registration independent of the file system.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (endsWithZpf(e->d_name)) names.emplace_back(e->d_name);
    ::closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // fileName holds 19 characters and the end mark; a longer name could not be stored whole.
        if (name.size() >= sizeof PreviewCacheEntry::fileName) continue;  // never one of ours
        UniqueFd fd(::open(inCache(name.c_str()).c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid()) continue;
        uint8_t head[PREVIEW_HEADER_SIZE + PREVIEW_RECORD_SIZE];
        const ssize_t got = ::read(fd.get(), head, sizeof head);
        // A file without the magic is not ours and stays.
        if (got < ssize_t(PREVIEW_HEADER_SIZE) || !hasMagic(head)) continue;
        struct stat st {};
        ::fstat(fd.get(), &st);
        fd.close();
        // From here on the file carries the magic and counts as the cache's own. Another version,
        // a cut record or an image that no longer exists makes it useless, and it is deleted.
        bool keep =
            int32_t(bytes::getU32le(head + 4)) == PREVIEW_VERSION && got == ssize_t(sizeof head);
        PreviewCacheEntry entry{};
        if (keep) {
            entry.record = getRecord(head + PREVIEW_HEADER_SIZE);
            text_copy(entry.fileName, sizeof entry.fileName, name);
            entry.fileSize = int64_t(st.st_size);
            keep = examine(entry.record.path).has_value();
        }
        if (keep) {
            registerEntry(entry);
        } else {
            deleteFile(name.c_str());
            dbg_trace("preview_iniList: file %s removed", name.c_str());
        }
    }
}

void preview_compact() {
    PreviewCache& c = gCache;
    int64_t total = 0;
    for (const PreviewCacheEntry& e : c.entries)
        total += e.fileSize;
    dbg_trace("preview_compact: totalSize %s byte", std::to_string(total).c_str());
    // Below the limit nothing is sorted or deleted; a total equal to the limit already compacts.
    if (total < c.limit) return;
    std::stable_sort(c.entries.begin(), c.entries.end(),
                     [](const PreviewCacheEntry& a, const PreviewCacheEntry& b) {
                         return a.record.lastUse < b.record.lastUse;
                     });
    // Compaction goes down to 90 percent, which leaves room before the next one. With a limit of
    // 100 and files of 40, 30 and 30, oldest first, the total of 100 exceeds 90, the 40 is
    // dropped, and 60 ends the loop.
    const auto floor = int64_t(0.9 * double(c.limit));
    while (total > floor && !c.entries.empty()) {
        // The size is subtracted and the trace written before the drop, after which this reference
        // is no longer the same entry.
        const PreviewCacheEntry& oldest = c.entries.front();
        total -= oldest.fileSize;
        dbg_trace("preview_compact: %s (lastUsed: %s - %s byte)", oldest.record.path,
                  timeText(oldest.record.lastUse).c_str(), std::to_string(oldest.fileSize).c_str());
        dropEntry(0, true);
    }
}

int32_t preview_classify(const FileSpec* file) {
    const std::string path = joined(file);
    const std::optional<ImageState> image = examine(path);
    // A missing image returns this bit alone, even when an entry for its path is still listed.
    if (!image) return PREVIEW_SOURCE_MISSING;
    int32_t status = 0;
    if (const PreviewCacheEntry* e = preview_find(path.c_str())) {
        status |= PREVIEW_CACHED;
        if (image->time > e->record.imageTime) status |= PREVIEW_STALE;
    }
    // With the default threshold of 512000 bytes, an image file must be larger than 1024000 bytes.
    if (image->size > 2 * gCache.threshold) status |= PREVIEW_WORTHWHILE;
    return status;
}

void preview_touch(const FileSpec* file, PreviewCacheEntry* entry) {
    // A given entry takes precedence and saves the lookup. Only memory changes here; the new time
    // reaches the file when the entry is dropped without deletion.
    if (!entry && file) entry = preview_find(joined(file).c_str());
    if (!entry) return;
    entry->flags |= PREVIEW_ENTRY_CHANGED;
    entry->record.lastUse = now32();
}

int preview_remove(const FileSpec* file, bool deleteIt) {
    const PreviewCacheEntry* e = preview_find(joined(file).c_str());
    if (!e) return PREVIEW_E_NO_ENTRY;
    // The pointer from the lookup is turned into the index that dropEntry expects.
    dropEntry(size_t(e - gCache.entries.data()), deleteIt);
    return 0;
}

int preview_store(const FileSpec* file, const BitmapHandle* image) {
    PreviewCache& c = gCache;
    if (!c.enabled || !file || !image) return -1;
    // Runs before the new file is counted, so the total may pass the limit until the next
    // compaction.
    preview_compact();
    const std::string path = joined(file);
    const std::optional<ImageState> source = examine(path);
    if (!source || path.size() >= kPathChars) return -1;
    // The image is converted before a name is reserved, so a failure here leaves no empty file in
    // the directory.
    const std::vector<uint8_t> bmp = bmpBytes(bmp_getDibHandle(image));
    if (bmp.empty()) return -1;

    PreviewCacheEntry e{};
    e.record.lastUse = now32();
    e.record.imageSize = uint32_t(source->size);
    e.record.imageTime = source->time;
    text_copy(e.record.path, sizeof e.record.path, path);
    const std::string name = reserveName(file->name);
    if (name.empty()) return -1;
    text_copy(e.fileName, sizeof e.fileName, name);

    std::vector<uint8_t> bytes(PREVIEW_HEADER_SIZE + PREVIEW_RECORD_SIZE);
    std::memcpy(bytes.data(), PREVIEW_MAGIC, sizeof PREVIEW_MAGIC);
    bytes::putU32le(bytes.data() + 4, uint32_t(PREVIEW_VERSION));
    bytes::putU32le(bytes.data() + 8, uint32_t(PREVIEW_RECORD_SIZE));
    putRecord(bytes.data() + PREVIEW_HEADER_SIZE, e.record);
    bytes.insert(bytes.end(), bmp.begin(), bmp.end());
    // The size covers header, record and BMP, 284 bytes more than the BMP alone, and is what
    // compaction counts.
    e.fileSize = int64_t(bytes.size());

    // The reserved name gets the whole file at once; a cut file never stands there.
    const std::string target = inCache(name.c_str());
    AtomicFile out;
    if (!out.openUnique(target) || !fd_writeAll(out.fd(), bytes.data(), bytes.size()) ||
        !out.commit(false)) {
        // Besides the temporary file, the reserved name must go, or an empty .zpf file would
        // remain.
        out.discard();
        ::unlink(target.c_str());
        return -1;
    }
    // Registered only after the commit, so a failed write adds no entry to the list.
    registerEntry(e);
    return 0;
}

BitmapHandle* preview_readFile(const char* fileName, bool lock, int* error) {
    int failure = 0, openError = 0;
    BitmapHandle* bmp = nullptr;
    const std::optional<std::vector<uint8_t>> data =
        fileName ? readAll(inCache(fileName), &openError) : std::nullopt;
    if (!data) {
        failure = PREVIEW_E_OPEN;
    } else if (data->size() < PREVIEW_HEADER_SIZE || !hasMagic(data->data())) {
        failure = PREVIEW_E_MAGIC;
    } else {
        // The BMP's start follows from the record size stored in the file, 12 + 272 = 284 for
        // files written here. A start at or past the end of the data counts as a BMP error.
        const size_t skip = PREVIEW_HEADER_SIZE + bytes::getU32le(data->data() + 8);
        if (skip < data->size()) bmp = bmp_readBmp(data->data() + skip, data->size() - skip, lock);
        if (!bmp) failure = PREVIEW_E_BMP;
    }
    if (error) *error = failure;
    return bmp;
}

BitmapHandle* preview_get(const FileSpec* file, int32_t* flags) {
    if (!file || !flags) return nullptr;
    const std::string path = joined(file);
    if (preview_classify(file) & PREVIEW_CACHED) {
        // The entry exists, since the cached bit comes from the same lookup and nothing has
        // changed the list since.
        PreviewCacheEntry* e = preview_find(path.c_str());
        int error = 0;
        BitmapHandle* bmp = preview_readFile(e->fileName, *flags & BMPREQ_LOCKED, &error);
        if (bmp) {
            preview_touch(nullptr, e);
            return bmp;
        }
        dbg_trace("preview_get: %s unreadable (%d), made again", e->fileName, error);
        // The unreadable file and its entry go first, so that the preview made below takes their
        // place. e must not be used after this.
        preview_remove(file, true);
    }
    *flags |= BMPREQ_PREVIEW;
    BitmapHandle* bmp = bmp_load(file, nullptr, flags);
    // The result of storing is ignored: with the cache off or the disk full, the caller still gets
    // the bitmap.
    if (bmp) preview_store(file, bmp);
    return bmp;
}

int preview_build(const FileSpec* file) {
    if (!gCache.enabled || !file) return 0;
    // The old preview is removed before the load, so if the image cannot be read, none is left.
    if (preview_classify(file) & PREVIEW_CACHED) preview_remove(file, true);
    int32_t flags = BMPREQ_LOCKED | BMPREQ_PREVIEW | BMPREQ_PROGRESS;
    if (BitmapHandle* bmp = bmp_load(file, nullptr, &flags)) {
        preview_store(file, bmp);
        // Only the stored file is wanted here, so the bitmap is freed whether or not storing
        // succeeded.
        bmp_free(bmp);
    }
    return 0;
}
