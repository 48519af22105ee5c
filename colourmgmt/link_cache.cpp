/*
 * Keeps an index of link files on disk and drops the entries whose profiles have changed since
 * they were recorded. load decodes the index, checks its entries against the disk and sweeps the
 * directory; linkPathFor then answers from memory, and save checks again before it replaces the
 * index. An entry has to go through validate(RECORD) before a save, or its sizes and times will
 * not match and it is dropped with its link file. The lastUse stamps decide which entry add
 * evicts.
 */
#include "colourmgmt/link_cache.h"

#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/atomic_file.h"
#include "platform/bytes.h"

namespace {

// Shared by makeLinkFile and lc_isLinkFileName: if either text changed, link files left by earlier
// runs would no longer be recognised and swept.
constexpr const char* LINK_PREFIX = "CAH";
constexpr const char* LINK_SUFFIX = ".tmp";

int32_t now() {
    return int32_t(std::time(nullptr));
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

// A stored string: a 32-bit length, then the bytes without end mark (only the length when empty).
void putString(bytes::Writer& w, const std::string& s) {
    w.u32le(uint32_t(s.size()));
    w.bytes(s.data(), s.size());
}

// The string ends at the first zero byte of its stored bytes; a length past the end fails the
// reader.
std::string getString(bytes::Reader& r) {
    const uint32_t n = r.u32le();
    // The result is empty both for a length of 0 and for a damaged one; decode tells them apart by
    // r.ok().
    if (n == 0 || n > r.remaining()) {
        if (n != 0) r.skip(r.remaining() + 1);
        return {};
    }
    std::string s(n, '\0');
    r.read(s.data(), n);
    s.resize(s.find('\0') == std::string::npos ? s.size() : s.find('\0'));
    return s;
}

// The field order must match readEntry, as nothing in the stored bytes names a field. linkFile
// goes in twice because readEntry takes a string at both places; leaving one out would shift the
// fields behind it.
void writeEntry(bytes::Writer& w, const LinkCacheEntry& e) {
    putString(w, e.tag);
    w.i32le(e.version);
    putString(w, e.linkFile);
    putString(w, e.inputProfile);
    putString(w, e.outputProfile);
    w.i32le(e.inputSize);
    w.i32le(e.outputSize);
    putString(w, e.linkFile);
    w.i32le(e.inputTime);
    w.i32le(e.outputTime);
    w.i32le(e.lastUse);
    w.i32le(e.key);
}

void readEntry(bytes::Reader& r, LinkCacheEntry& e) {
    e.tag = getString(r);
    e.version = r.i32le();
    e.linkFile = getString(r);
    e.inputProfile = getString(r);
    e.outputProfile = getString(r);
    e.inputSize = r.i32le();
    e.outputSize = r.i32le();
    e.linkFile = getString(r);  // the second copy is the one kept
    e.inputTime = r.i32le();
    e.outputTime = r.i32le();
    e.lastUse = r.i32le();
    if (e.version >= 2) e.key = r.i32le();
}

// Size and time are narrowed to the index's 32-bit fields both when recorded and when checked, so
// the two compare alike. A failed stat leaves both outputs as they were.
bool fileStatus(const std::string& path, int32_t& size, int32_t& time) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    size = int32_t(st.st_size);
    time = int32_t(st.st_mtime);
    return true;
}

bool exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void removeLinkFile(const std::string& path) {
    if (exists(path)) ::unlink(path.c_str());  // a file in use stays; the next clean-up tries again
}

}  // namespace

bool lc_isLinkFileName(const std::string& name) {
    const size_t pre = std::char_traits<char>::length(LINK_PREFIX);
    const size_t suf = std::char_traits<char>::length(LINK_SUFFIX);
    // Something must stand between the two ends: CAH.tmp has 7 characters, not more than 3 + 4,
    // and is refused, while CAHa1B2c3.tmp with 13 passes. Letter case counts here.
    return name.size() > pre + suf && name.compare(0, pre, LINK_PREFIX) == 0 &&
           name.compare(name.size() - suf, suf, LINK_SUFFIX) == 0;
}

bool LinkCacheEntry::validate(Mode mode) {
    if (mode == RECORD) {
        // Both calls run before their results are joined, so the output profile is recorded even
        // when the input profile cannot be read.
        const bool input = fileStatus(inputProfile, inputSize, inputTime);
        const bool output = fileStatus(outputProfile, outputSize, outputTime);
        return input && output;
    }
    int32_t size = 0, time = 0;
    if (!fileStatus(inputProfile, size, time) || size != inputSize || time != inputTime)
        return false;
    if (!fileStatus(outputProfile, size, time) || size != outputSize || time != outputTime)
        return false;
    return exists(linkFile);
}

const std::string& LinkCacheEntry::makeLinkFile(const std::string& dir) {
    lastUse = now();
    // An entry that already has a path keeps it, without a look at whether the file is still
    // there.
    if (linkFile.empty()) {
        std::string name = dir + LINK_PREFIX + "XXXXXX" + LINK_SUFFIX;
        // mkstemps replaces the six X in place and creates the file in the same step, so two
        // processes cannot be given the same name. It finds them by the suffix length: for the
        // directory /c/ the template is /c/CAHXXXXXX.tmp with a suffix of 4.
        const int fd = ::mkstemps(name.data(), int(std::char_traits<char>::length(LINK_SUFFIX)));
        if (fd >= 0) {
            ::close(fd);
            linkFile = name;
        }
    }
    return linkFile;
}

std::vector<uint8_t> LinkCache::encode() const {
    bytes::Writer w;
    putString(w, tag);
    w.i32le(version);
    w.i32le(int32_t(entries.size()));
    for (const auto& e : entries)
        writeEntry(w, *e);
    return std::move(w.data());
}

bool LinkCache::decode(const std::vector<uint8_t>& data) {
    bytes::Reader r(data.data(), data.size());
    std::string readTag = getString(r);
    const int32_t readVersion = r.i32le();
    const int32_t count = r.i32le();
    if (!r.ok() || count < 0) return false;
    // The count is not trusted: entries are read while the file lasts.
    std::vector<std::unique_ptr<LinkCacheEntry>> read;
    for (int32_t i = 0; i < count; ++i) {
        auto e = std::make_unique<LinkCacheEntry>();
        readEntry(r, *e);
        if (!r.ok()) return false;
        read.push_back(std::move(e));
    }
    // The members change only after the last entry has been read, so the early returns above need
    // no undoing.
    tag = std::move(readTag);
    version = readVersion;
    entries = std::move(read);
    return true;
}

int LinkCache::load() {
    if (cacheFile.empty()) return LC_OK;
    std::vector<uint8_t> data;
    // Leaves before the sweep: with no entries to name them, all the link files in the directory
    // would count as unknown.
    if (!bytes::readFile(cacheFile, data)) return LC_ERR_FILE;
    // A damaged index is dropped whole; its link files go with the clean-up below.
    if (!decode(data)) entries.clear();
    // After an erase i stays put, because the next entry has moved into its place.
    for (size_t i = 0; i < entries.size();) {
        if (entries[i]->validate(LinkCacheEntry::CHECK)) {
            ++i;
            continue;
        }
        removeLinkFile(entries[i]->linkFile);
        entries.erase(entries.begin() + std::ptrdiff_t(i));
    }
    // Only link files this cache made and no entry names: the directory may be shared.
    std::error_code ec;
    // Paths are gathered first and deleted after the walk, since the standard leaves open whether
    // a directory iterator still shows files removed during it.
    std::vector<std::string> unknown;
    for (std::filesystem::directory_iterator it(cacheDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const std::string name = it->path().filename().string();
        // The paths are compared as text, so apart from letter case cacheDir must be spelled like
        // the directory given to makeLinkFile; otherwise a file that an entry names counts as
        // unknown and is deleted.
        if (lc_isLinkFileName(name) && findByLinkFile(cacheDir + name) < 0)
            unknown.push_back(cacheDir + name);
    }
    for (const std::string& path : unknown)
        ::unlink(path.c_str());
    return LC_OK;
}

int LinkCache::save() {
    if (cacheFile.empty()) return LC_OK;
    AtomicFile file;
    // Opened before the entries are checked, so a failure here leaves them and their link files
    // alone.
    if (!file.openUnique(cacheFile)) return LC_ERR_FILE;
    // Runs backwards so that an erase shifts only entries already checked. With three entries i is
    // 2, 1, 0, and testing before the decrement ends the loop without using a wrapped index.
    for (size_t i = entries.size(); i-- > 0;) {
        if (entries[i]->validate(LinkCacheEntry::CHECK)) continue;
        removeLinkFile(entries[i]->linkFile);
        entries.erase(entries.begin() + std::ptrdiff_t(i));
    }
    const std::vector<uint8_t> data = encode();
    if (!fd_writeAll(file.fd(), data.data(), data.size()) || !file.commit()) return LC_ERR_FILE;
    return LC_OK;
}

void LinkCache::add(std::unique_ptr<LinkCacheEntry> entry) {
    // A loop rather than one test, because decode accepts more entries than the limit: with 23
    // loaded, three go, which leaves 20 and room for the new one.
    while (entries.size() >= LC_MAX_ENTRIES) {
        // The least recently used goes, the earliest among equals; its link file is left to the
        // clean-up of the next load.
        int32_t oldest = now();
        // Stays 0 when no stamp is earlier than now, so each round still removes an entry and the
        // loop ends. Stamps of 50, 30 and 30 give victim 1.
        size_t victim = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i]->lastUse < oldest) {
                oldest = entries[i]->lastUse;
                victim = i;
            }
        }
        entries.erase(entries.begin() + std::ptrdiff_t(victim));
    }
    entries.push_back(std::move(entry));
}

// The answer is a position in entries and holds only until add, load or save changes the list.
int LinkCache::find(const std::string& inputProfile, const std::string& outputProfile,
                    int32_t key) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        const LinkCacheEntry& e = *entries[i];
        if (e.key == key && sameIgnoringCase(e.inputProfile, inputProfile) &&
            sameIgnoringCase(e.outputProfile, outputProfile))
            return int(i);
    }
    return -1;
}

int LinkCache::findByLinkFile(const std::string& path) {
    const int32_t stamp = now();
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i]->lastUse = stamp;
        if (sameIgnoringCase(entries[i]->linkFile, path)) return int(i);
    }
    return -1;
}

std::string LinkCache::linkPathFor(const std::string& inputProfile,
                                   const std::string& outputProfile, int32_t key) {
    const int i = find(inputProfile, outputProfile, key);
    if (i < 0) return {};
    // The fresh stamp puts this entry behind the others in line for eviction by add. The disk is
    // not looked at here: that happens in load and save.
    entries[size_t(i)]->lastUse = now();
    return entries[size_t(i)]->linkFile;
}
