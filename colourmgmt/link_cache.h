// The device-link cache: which link file was built for which pair of ICC profiles and intent,
// kept across jobs in the index "SPCache.DAT" of the cache directory, so that a link is built
// only once while both profiles stay unchanged on disk.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Results of loading and saving the index.
enum : int {
    LC_OK = 0,
    LC_ERR_FILE = -10,  // the index cannot be opened, or not be written
};

// The cache holds at most this many entries after an addition.
constexpr size_t LC_MAX_ENTRIES = 21;

struct LinkCacheEntry {
    int32_t version = 2;
    std::string tag = "SPCE";
    std::string linkFile;
    std::string inputProfile;
    std::string outputProfile;
    int32_t inputSize = 0;
    int32_t outputSize = 0;
    int32_t inputTime = 0;
    int32_t outputTime = 0;
    int32_t lastUse = 0;
    int32_t key = 2;

    enum Mode { CHECK = 0, RECORD = 1 };
    // RECORD: takes the sizes and times of both profiles (false when either cannot be read).
    // CHECK: true only when both profiles are as recorded and the link file exists.
    bool validate(Mode mode);
    // Stamps the last use; a new entry gets a new, empty file "CAH….tmp" in dir (which ends in a
    // separator). The link file's path, empty when none could be made.
    const std::string& makeLinkFile(const std::string& dir);
};

class LinkCache {
  public:
    int32_t version = 1;
    std::vector<std::unique_ptr<LinkCacheEntry>> entries;
    std::string cacheFile;
    std::string cacheDir;  // ends in a separator
    std::string tag = "SPCA";

    // Reads the index, dropping entries no longer valid (and their link files), then deletes the
    // link files of the directory that no entry names. LC_ERR_FILE when there is no index (and
    // nothing is deleted); LC_OK also without a cache file.
    int load();
    // Drops the entries no longer valid and writes the index; LC_ERR_FILE when it cannot be
    // written. LC_OK also without a cache file.
    int save();
    // Takes the entry, evicting the least recently used one when the cache is full.
    void add(std::unique_ptr<LinkCacheEntry> entry);
    // The first entry for the two profiles (letter case ignored) and key, else -1.
    int find(const std::string& inputProfile, const std::string& outputProfile, int32_t key) const;
    // Stamps the last use of every entry it passes; the first naming path, else -1.
    int findByLinkFile(const std::string& path);
    // The link file for the profiles and key, its entry stamped; empty when none is known.
    std::string linkPathFor(const std::string& inputProfile, const std::string& outputProfile,
                            int32_t key);

    // The index's stored form.
    std::vector<uint8_t> encode() const;
    // Reads a stored index into this cache; false, with nothing taken, when a count or length
    // runs past the end.
    bool decode(const std::vector<uint8_t>& data);
};

// Whether a file name is one the cache made for a link ("CAH…" ".tmp").
bool lc_isLinkFileName(const std::string& name);
