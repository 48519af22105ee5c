// The point records of contour files kept in memory, so that drawing an object does not read its
// file again. An entry holds what one read of the file gave; it is used only while the file is
// unchanged (same file, size and change times) and was already unchanged when it was read, so a
// rewrite in the same clock tick is never missed. Entries beyond the byte budget go, the least
// recently used first.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/contour_file.h"

// The file's header and its points as the drawer streams them: 10-byte records of a compact
// file, 6-byte records of the older forms.
struct ContourPoints {
    ContourFileInfo info{};
    size_t recordSize = 0;
    std::vector<uint8_t> records;  // info.pointCount records
};

struct ContourPointCache {
    struct Entry {
        std::shared_ptr<const ContourPoints> points;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{}, changed{};
        std::list<std::string>::iterator use;
    };
    std::unordered_map<std::string, Entry> entries;
    std::list<std::string> uses;  // most recently used first
    size_t bytes = 0;
    size_t budget = size_t(64) << 20;
    int64_t reads = 0;  // files read, for the tests
};

ContourPointCache& contour_pointCache();
// Forgets every entry and restores the budget.
void contour_resetPointCache();

// The points kept of the file at path while it is unchanged; null otherwise (nothing is read).
std::shared_ptr<const ContourPoints> contour_keptPoints(const std::string& path);
// The header and the points of the contour file at path, from the header's data offset: from
// memory while the file is unchanged, else read. Null when the file cannot be opened or read
// whole; *rc then holds the reason (CFILE_E_*), else 0.
std::shared_ptr<const ContourPoints> contour_cachedPoints(const std::string& path, int* rc);
