/*
 * Serves a contour file's point records from memory and reads the file only when no entry matches
 * its present state. A lookup tries the kept entries first, where a mismatch drops the entry; a
 * miss reads header and records, then files them under the path. The map, the use list and the
 * byte total describe the same entries and must change together.
 */
#include "document/contour_point_cache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "core/file_io.h"
#include "platform/unique_fd.h"

namespace {

bool before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The size and list position come from the entry, so the map erase goes last. Callers still
// holding the shared points keep them.
void drop(ContourPointCache& m,
          std::unordered_map<std::string, ContourPointCache::Entry>::iterator it) {
    m.bytes -= it->second.points->records.size();
    m.uses.erase(it->second.use);
    m.entries.erase(it);
}

}  // namespace

ContourPointCache& contour_pointCache() {
    static ContourPointCache module;
    return module;
}

void contour_resetPointCache() {
    contour_pointCache() = ContourPointCache{};
}

std::shared_ptr<const ContourPoints> contour_keptPoints(const std::string& path) {
    ContourPointCache& m = contour_pointCache();
    auto it = m.entries.find(path);
    if (it == m.entries.end()) return nullptr;
    const ContourPointCache::Entry& e = it->second;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && e.device == st.st_dev && e.inode == st.st_ino &&
        e.size == st.st_size && same(e.modified, st.st_mtim) && same(e.changed, st.st_ctim)) {
        // Splicing moves the node without invalidating e.use.
        m.uses.splice(m.uses.begin(), m.uses, e.use);
        return e.points;
    }
    drop(m, it);
    return nullptr;
}

std::shared_ptr<const ContourPoints> contour_cachedPoints(const std::string& path, int* rc) {
    ContourPointCache& m = contour_pointCache();
    *rc = 0;
    if (auto kept = contour_keptPoints(path)) return kept;

    // Times the file takes from now on lie at or after this moment.
    timespec readAt{};
    // Taken before the open, so a write during the read leaves times not before readAt and the
    // points are not kept.
    clock_gettime(CLOCK_REALTIME_COARSE, &readAt);
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    auto points = std::make_shared<ContourPoints>();
    if (!file.valid()) {
        *rc = CFILE_E_OPEN;
        return nullptr;
    }
    if (int r = contour_readInfoFd(file.get(), &points->info); r != 0) {
        *rc = r;
        return nullptr;
    }
    const int32_t count = std::max(points->info.pointCount, 0);
    const bool compact = points->info.header.version == CFILE_VERSION_COMPACT;
    points->recordSize = compact ? CFILE_COMPACT_POINT_SIZE : CFILE_LEGACY_POINT_SIZE;
    points->records.resize(size_t(count) * points->recordSize);
    if (!points->records.empty() && !fio_readAt(file.get(), points->info.dataOffset,
                                                points->records.data(), points->records.size())) {
        *rc = CFILE_E_DAMAGED;
        return nullptr;
    }
    ++m.reads;
    // Kept only when its times will show any later change.
    struct stat now {};
    // The comparison is strict: with times equal to readAt, a later write in the same tick could
    // go unseen.
    if (::fstat(file.get(), &now) != 0 || !before(now.st_mtim, readAt) ||
        !before(now.st_ctim, readAt) || points->records.size() > m.budget)
        return points;

    ContourPointCache::Entry e;
    e.points = points;
    e.device = now.st_dev;
    e.inode = now.st_ino;
    e.size = now.st_size;
    e.modified = now.st_mtim;
    e.changed = now.st_ctim;
    m.uses.push_front(path);
    e.use = m.uses.begin();
    m.bytes += points->records.size();
    // contour_keptPoints has already dropped any stale entry for this path, so this inserts.
    m.entries.emplace(path, std::move(e));
    // The new entry is at the front and fits the budget alone, so it stays: with 64 MiB allowed,
    // 60 held and 10 added, the oldest go until at most 64 remain.
    while (m.bytes > m.budget && !m.uses.empty())
        drop(m, m.entries.find(m.uses.back()));
    return points;
}
