// The merge of an offset result: the region that all its loops enclose together, written back as
// loops that cross nowhere.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "core/file_services.h"
#include "core/system.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "shapes/offset.h"
#include "shapes/overlap.h"
#include "shapes/overlap_engine.h"
#include "shapes/overlap_files.h"

namespace {

constexpr double kLoopTolerance = 1.5;  // a loop ending this close to its start is closed

}  // namespace

int contour_mergeOffsetLoops(int fd, const char* name) {
    if (fd < 0 || !name || !path_isPlainName(name)) return -1;
    std::vector<ContourPoint> out;
    PointStreamHeader frame;
    try {
        std::vector<ContourPoint> pts;
        if (ovl_readPoints(fd, pts, &frame) != OVL_OK) return -1;
        // Closed loops (their last point laid onto the first) take part; open ones stay as they
        // are.
        LoopSet closed;
        for (size_t i = 0; i < pts.size();) {
            size_t end = i + 1;
            while (end < pts.size() && (pts[end].code & 0xF) != PT_START)
                ++end;
            const ContourPoint &a = pts[i], &b = pts[end - 1];
            if (end - i >= 4 && std::fabs(a.x - b.x) < kLoopTolerance &&
                std::fabs(a.y - b.y) < kLoopTolerance)
                closed.pts.insert(closed.pts.end(), pts.begin() + ptrdiff_t(i),
                                  pts.begin() + ptrdiff_t(end));
            else
                out.insert(out.end(), pts.begin() + ptrdiff_t(i), pts.begin() + ptrdiff_t(end));
            i = end;
        }
        if (closed.pts.empty()) return fd;
        ovl_buildInfos(closed, kLoopTolerance);
        // The region the loops wind round as outer loops run (clockwise), spline codes and
        // fillers kept, so the contour is drawn as a spline again.
        PassOutput merged{};
        ovl_resetOutput(merged, -1);
        if (ovl_overlay(closed, nullptr, {OvlRule::Winding, 0, 0, false, true, false, false},
                        merged) != OVL_OK) {
            ovl_report(OVL_MSG_MERGED_OFFSET_OPEN);
            return -1;
        }
        out.insert(out.end(), merged.buffer.begin(), merged.buffer.end());
    } catch (const std::bad_alloc&) {
        ovl_reportFatal(OVL_ERR_CROSSINGS, 1);
        return -1;
    }

    PointStreamHeader h = ovl_freshHeader(&frame);
    h.pointCount = int32_t(out.size());
    for (const ContourPoint& p : out) {
        h.minX = std::min(h.minX, p.x);
        h.minY = std::min(h.minY, p.y);
        h.maxX = std::max(h.maxX, p.x);
        h.maxY = std::max(h.maxY, p.y);
    }
    const std::string path = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    AtomicFile aside;
    if (!file_openTempAside(&aside, path)) return -1;
    if (ovl_writePoints(aside.fd(), 0, out.data(), out.size()) != OVL_OK ||
        ovl_writeHeader(aside.fd(), h) != OVL_OK || !aside.commitScratch())
        return -1;
    sys_handOverTempFile(name);
    int merged = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (merged < 0) return -1;
    UniqueFd(fd).close();  // the merged file has taken the name
    return merged;
}
