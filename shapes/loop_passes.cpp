// Passes over loop files that every shape command shares: spline runs made into knots and fillers,
// one complete Boolean operation of two files, and the merge of all loops of one file.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/debug_trace.h"
#include "core/file_services.h"
#include "core/spline.h"
#include "core/system.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "shapes/overlap.h"
#include "shapes/overlap_engine.h"
#include "shapes/overlap_files.h"

namespace {

// A component smaller than this counts as zero in overlap_direction, so rounding noise in a
// coordinate cannot tilt an axis-parallel segment.
constexpr double kEps = 1e-8;
// Both ways of tabling loops, from a file in ovl_tableOf and from memory in overlap_mergeLoops,
// use this one value, so they measure loops alike.
constexpr double kLoopTolerance = 1.5;
// Closed runs wrap two knots around each end of the work arrays.
constexpr int32_t kLastKnot = SPLINE_WORK_ENTRIES - 3;

std::string tempPath(const char* name) {
    return path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
}

}  // namespace

// Points and header go into a separate file that takes the name only at commitScratch, so a failed
// write leaves the old file under that name. A descriptor opened on the name beforehand does not
// follow the swap: callers close theirs first or open the name again afterwards.
int ovl_replaceWith(const char* name, const PointStreamHeader& header,
                    const std::vector<ContourPoint>& pts) {
    AtomicFile aside;
    if (!file_openTempAside(&aside, tempPath(name))) {
        ovl_report(OVL_MSG_NO_TEMPFILE);
        return OVL_E_OPEN;
    }
    if (ovl_writePoints(aside.fd(), 0, pts.data(), pts.size()) != OVL_OK ||
        ovl_writeHeader(aside.fd(), header) != OVL_OK || !aside.commitScratch())
        return OVL_E_WRITE;
    sys_handOverTempFile(name);
    return OVL_OK;
}

// Count and bounding box come from the pass, the remaining fields from a fresh header based on
// frameFrom. Call it once the pass is complete, as the values are copied here.
PointStreamHeader ovl_headerFor(const PassOutput& o, const PointStreamHeader& frameFrom) {
    PointStreamHeader h = ovl_freshHeader(&frameFrom);
    h.pointCount = o.pointCount;
    h.minX = o.minX;
    h.minY = o.minY;
    h.maxX = o.maxX;
    h.maxY = o.maxY;
    return h;
}

// Fills both halves of the set: the loop table and the points. With expected 0 the table stays
// empty but the points are still read, so an empty file is no error.
int ovl_tableOf(int fd, int32_t expected, LoopSet& set) {
    set.loops.clear();
    if (expected > 0) {
        LoopInfo* table = nullptr;
        int32_t found = 0;
        if (loop_buildInfos(fd, &table, expected, kLoopTolerance, &found) != 1) {
            ovl_reportFatal(OVL_ERR_LOOP_INFOS, 0);
            return OVL_E_DAMAGED;
        }
        try {
            // The table belongs to this function until loop_freeInfos. Copying it can throw, so
            // the handler frees it before passing the exception on to the caller, who must be
            // ready for bad_alloc.
            set.loops.assign(table, table + found);
        } catch (const std::bad_alloc&) {
            loop_freeInfos(table);
            throw;
        }
        loop_freeInfos(table);
    }
    return ovl_readPoints(fd, set.pts, nullptr);
}

// The order matters: draw_tempfile may put a new file under the name, so it runs before the open;
// the orientation marks must be set before the table is built, and the table must exist before the
// loops are turned.
int ovl_prepareFile(const char* name, int16_t invert, LoopSet& set, PointStreamHeader* frame) {
    int32_t count = 0;
    int rc = draw_tempfile(name, &count, 0);
    if (rc != OVL_OK) return rc;
    UniqueFd fd(::open(tempPath(name).c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid()) return OVL_E_OPEN;
    // Orientation goes by the marks: they are set afresh, whoever wrote the file.
    if (count > 0 && loop_markOrientation(fd.get(), -1, &count) != 1) return OVL_E_DAMAGED;
    if ((rc = ovl_tableOf(fd.get(), count, set)) != OVL_OK) return rc;
    if (count > 0) {
        // loop_orientStream takes the descriptor by address and may hand back another one.
        // Ownership is given up for the call and taken again from handle before the result is
        // tested, so the error return closes the right descriptor.
        int handle = fd.release();
        int orc = loop_orientStream(&handle, name, set.loops.data(), int32_t(set.loops.size()),
                                    invert, 0);
        fd.reset(handle);
        if (orc != 1) return orc == CFILE_E_MEMORY ? OVL_E_MEMORY : OVL_E_WRITE;
        // The points read with the table date from before the turning, so they are read again;
        // otherwise set.pts could run against the file.
        if ((rc = ovl_readPoints(fd.get(), set.pts, nullptr)) != OVL_OK) return rc;
    }
    if (frame && (rc = ovl_readHeader(fd.get(), frame)) != OVL_OK) return rc;
    return OVL_OK;
}

// --- Spline runs ------------------------------------------------------------------------------

void overlap_emitSplineRun(int32_t first, int32_t last, int16_t closed, int32_t endCode) {
    // Writes the curve from knot first to the solver's last knot. Knot first itself is not
    // written, as the caller already has it in the output. The solver drops knots that repeat
    // their predecessor, so end can be lower than last and the loop must not run to last.
    PassOutput& o = overlap_module().output;
    int32_t end = spline_solve(first, last, closed);
    const SplineWork& w = spline_module().splineWork;
    for (int32_t i = first; i < end; ++i) {
        // Up to three fillers divide each segment at quarters of its chord length: a chord of 8
        // gives t = 2, 4 and 6. A chord of 0 fails the test at k = 1 (0 < 0), so no fillers are
        // written on the spot.
        double h = w.chord[i], q = h / 4;
        for (int k = 1; k <= 3; ++k) {
            double t = k * q;
            if (!(t < 0.96 * h)) break;
            double x = ((w.dx[i] * t + w.cx[i]) * t + w.bx[i]) * t + w.knotX[i];
            double y = ((w.dy[i] * t + w.cy[i]) * t + w.by[i]) * t + w.knotY[i];
            ovl_appendRaw(o, ContourPoint{PT_FILLER, x, y});
        }
        // Inner knots keep a spline code; the final one takes the code of the point that ended the
        // run, so the outline goes on from there as before.
        int32_t code = i + 1 == end ? endCode : closed ? PT_SPLINE_CLOSED : PT_SPLINE;
        ovl_appendRaw(o, ContourPoint{code, w.knotX[i + 1], w.knotY[i + 1]});
    }
}

int draw_tempfile(const char* name, int32_t* loopCount, int showProgress) {
    // Zeroed before anything can fail, so callers read 0 after an error and for an empty name,
    // which counts as success with nothing done.
    if (loopCount) *loopCount = 0;
    if (!name || !*name) return OVL_OK;
    // A name that is not plain is never opened; -1 sends it down the same path as a file that is
    // not there.
    UniqueFd src(path_isPlainName(name) ? ::open(tempPath(name).c_str(), O_RDONLY | O_CLOEXEC)
                                        : -1);
    if (!src.valid()) {
        ovl_report(OVL_MSG_NO_TEMPFILE);
        return OVL_E_OPEN;
    }
    std::vector<ContourPoint> pts;
    PointStreamHeader header;
    try {
        int rc = ovl_readPoints(src.get(), pts, &header);
        if (rc != OVL_OK) return rc;
    } catch (const std::bad_alloc&) {
        ovl_report(OVL_MSG_NO_BUFFER);
        return OVL_E_MEMORY;
    }
    // Without spline points and points to drop, and with its header in order, the file would
    // come out as it is.
    if (std::memcmp(header.magic, "ssZZ", 4) == 0 && header.version == CFILE_VERSION_RAW &&
        std::none_of(pts.begin(), pts.end(), [](const ContourPoint& p) {
            // The low three bits of the code are the kind. Kind 0 is dropped by the loop below and
            // spline points gain fillers, so either one makes a rewrite necessary.
            int kind = p.code & 7;
            return kind == 0 || kind == PT_SPLINE_CLOSED || kind == PT_SPLINE;
        })) {
        // The file stays untouched here, but callers still need the count: it is the table size
        // they expect in ovl_tableOf.
        if (loopCount)
            *loopCount = int32_t(std::count_if(pts.begin(), pts.end(), [](const ContourPoint& p) {
                return (p.code & 7) == PT_START;
            }));
        return OVL_OK;
    }
    AtomicFile aside;
    if (!file_openTempAside(&aside, tempPath(name))) {
        ovl_report(OVL_MSG_NO_TEMPFILE);
        return OVL_E_OPEN;
    }
    // The output is shared module state and only borrows the descriptor of aside. Both ways out
    // below set o.fd back to -1, so that a later pass cannot write to a descriptor that is gone.
    PassOutput& o = overlap_module().output;
    ovl_resetOutput(o, aside.fd());
    o.header = header;

    bool splines = spline_allocWork(SPLINE_WORK_ENTRIES) != 0;
    // Missing work arrays do not end the pass: points are then copied with their codes unchanged,
    // spline points without fillers, and work must not be used.
    if (!splines) {
        spline_freeWork();
        ovl_report(OVL_MSG_NO_DRAW_SPLINES);
    }
    // Only touched while the work arrays exist (splines set).
    SplineWork* work = splines ? &spline_module().splineWork : nullptr;
    int32_t loops = 0;
    bool open = false;
    int16_t closed = 0;
    int32_t last = SPLINE_FIRST_KNOT - 1;
    ContourPoint prev{};
    auto closeRun = [&](int32_t endCode) {
        overlap_emitSplineRun(SPLINE_FIRST_KNOT, last, closed, endCode);
        open = false;
        closed = 0;
    };
    auto addKnot = [&](const ContourPoint& p) {
        // A run longer than the work arrays goes on as an open run from the knot it reached.
        if (last + 1 > kLastKnot) {
            // The joint is copied before closeRun, because solving may move knots when repeats are
            // dropped. It is written with a spline code, as the run continues, and then becomes
            // the first knot of the next piece.
            ContourPoint joint{PT_SPLINE, work->knotX[last], work->knotY[last]};
            closeRun(PT_SPLINE);
            open = true;
            last = SPLINE_FIRST_KNOT;
            work->knotX[last] = joint.x;
            work->knotY[last] = joint.y;
        }
        ++last;
        work->knotX[last] = p.x;
        work->knotY[last] = p.y;
    };
    try {
        size_t n = pts.size();
        for (size_t i = 0; i < n; ++i) {
            const ContourPoint& p = pts[i];
            // Reports once every 4096 points, in percent: point 8192 of 20000 gives 40.
            if (showProgress && n > 0 && i % 4096 == 0) ovl_step(1, int32_t(i * 100 / n));
            int kind = p.code & 7;
            // Leaves before prev is set, so a dropped point never becomes the first knot of a run.
            if (kind == 0) continue;
            if (!splines) {
                if (kind == PT_START) ++loops;
                ovl_appendRaw(o, p);
                prev = p;
                continue;
            }
            switch (kind) {
                case PT_START:
                    // A start point belongs to the next loop and cannot end the curve, so the run
                    // closes on its own last knot, coded as a line.
                    if (open) closeRun(PT_LINE);
                    ++loops;
                    ovl_appendRaw(o, p);
                    break;
                case PT_SPLINE_CLOSED:
                case PT_SPLINE:
                    // The first spline point decides whether the run is closed. The point before
                    // it becomes the first knot; it is already in the output, which is why
                    // overlap_emitSplineRun starts writing behind it.
                    if (!open) {
                        closed = int16_t(kind == PT_SPLINE_CLOSED);
                        open = true;
                        last = SPLINE_FIRST_KNOT;
                        work->knotX[last] = prev.x;
                        work->knotY[last] = prev.y;
                    }
                    addKnot(p);
                    break;
                default:  // 2, 3, 6 and 7 end a run or are lines
                    if (open) {
                        // The ending point is the curve's last knot and is written by closeRun
                        // with its own code. Appending it here as well would double it.
                        addKnot(p);
                        closeRun(p.code);
                    } else {
                        ovl_appendRaw(o, p);
                    }
                    break;
            }
            prev = p;
        }
        if (open) closeRun(pts.back().code);
    } catch (const std::bad_alloc&) {
        if (splines) spline_freeWork();
        o.fd = -1;
        ovl_report(OVL_MSG_NO_BUFFER);
        return OVL_E_MEMORY;
    }
    if (splines) spline_freeWork();

    // The header goes back as it was but for the new count.
    header.pointCount = o.pointCount;
    o.header = header;
    o.minX = header.minX;
    o.minY = header.minY;
    o.maxX = header.maxX;
    o.maxY = header.maxY;
    // Buffered points must be in the file before commitScratch gives it the name.
    int rc = ovl_flush(o);
    o.fd = -1;
    if (rc != OVL_OK || !aside.commitScratch()) return OVL_E_WRITE;
    sys_handOverTempFile(name);
    if (loopCount) *loopCount = loops;
    return OVL_OK;
}

// --- One Boolean operation of two files -------------------------------------------------------

int overlap_combineFiles(const char* nameA, const char* nameB, int keepA, int keepB, int continues,
                         int pass, int passCount) {
    // The result replaces the file nameB and takes its header frame from A. The file nameA stays,
    // but with its splines expanded and its loops turned as keepA asks.
    if (!nameA || !nameB || !path_isPlainName(nameA) || !path_isPlainName(nameB)) return OVL_E_OPEN;
    // These two numbers go into the trace only: a single operation shows as 1/6, while pass 2 of
    // 12 in a continued one shows as 3/12.
    int base = continues ? pass : 0;
    int total = continues ? passCount : 6;
    dbg_trace("overlap: pass %d/%d", base + 1, total);
    int32_t countA = 0, countB = 0;
    int rc = draw_tempfile(nameA, &countA, 1);
    if (rc == OVL_OK) rc = draw_tempfile(nameB, &countB, 1);
    if (rc != OVL_OK) return rc;

    // Opened only after both draw_tempfile calls, since a descriptor from before would still show
    // the file without fillers.
    UniqueFd fdA(::open(tempPath(nameA).c_str(), O_RDWR | O_CLOEXEC));
    UniqueFd fdB(::open(tempPath(nameB).c_str(), O_RDWR | O_CLOEXEC));
    if (!fdA.valid() || !fdB.valid()) return OVL_E_OPEN;
    PassOutput& o = overlap_module().output;
    try {
        LoopSet a, b;
        // Loop tables, then each file turned so that its kept pieces run the result's way.
        for (auto [fd, name, count, keep, set] : {std::tuple{&fdA, nameA, countA, keepA, &a},
                                                  std::tuple{&fdB, nameB, countB, keepB, &b}}) {
            if ((rc = ovl_tableOf(fd->get(), count, *set)) != OVL_OK) return rc;
            int handle = fd->release();
            int orc = loop_orientStream(&handle, name, set->loops.data(),
                                        int32_t(set->loops.size()), int16_t(keep ? 1 : 0), 0);
            fd->reset(handle);
            if (orc != 1) return OVL_E_WRITE;
            if ((rc = ovl_readPoints(fd->get(), set->pts, nullptr)) != OVL_OK) return rc;
        }
        PointStreamHeader frame;
        if ((rc = ovl_readHeader(fdA.get(), &frame)) != OVL_OK) return rc;

        ovl_step(1, 100);
        // With no descriptor the result collects in memory. The input files are thus replaced only
        // after the whole overlay has succeeded.
        ovl_resetOutput(o, -1);
        // An intersection runs its loops against the way of the other results, as both files
        // were turned round for it.
        rc = ovl_overlay(a, &b,
                         {OvlRule::Boolean, keepA, keepB, false, false, true, keepA && keepB}, o);
        if (rc != OVL_OK) {
            ovl_report(OVL_MSG_OVERLAP_OPEN);
            o.buffer.clear();
            return rc;
        }
        // Both inputs are closed before the name of B changes hands; their points are in a and b,
        // and A's header is in frame.
        fdA.reset();
        fdB.reset();
        rc = ovl_replaceWith(nameB, ovl_headerFor(o, frame), ovl_memoryPoints(o));
        o.buffer.clear();
        return rc;
    } catch (const std::bad_alloc&) {
        ovl_reportFatal(OVL_ERR_CROSSINGS, 0);
        o.buffer.clear();
        return OVL_E_MEMORY;
    }
}

// --- Merging the loops of one file ------------------------------------------------------------

int overlap_mergeLoops(int fd, const char* name, int32_t loopCount, int showProgress) {
    // On -1 the caller still owns fd, which stays open. With no loops fd itself comes back; after
    // a merge a new descriptor does and fd is closed. calcContour relies on this when it compares
    // the result with its own descriptor.
    if (fd < 0 || !name || !path_isPlainName(name)) return -1;
    PassOutput& o = overlap_module().output;
    try {
        // The loops are counted and tabled here: the start marks of the input and the nesting
        // depths would be of no use, as every loop is classified again and the input replaced.
        LoopSet input;
        if (ovl_readPoints(fd, input.pts, nullptr) != OVL_OK) return -1;
        // -1 asks for the loops to be counted here. Any other value serves only for the test
        // against 0 and the traced comparison, as the merge works from the table built below.
        if (loopCount == -1) {
            loopCount = 0;
            for (const ContourPoint& p : input.pts)
                loopCount += (p.code & 0xF) == PT_START;
        }
        if (loopCount <= 0) return fd;
        ovl_buildInfos(input, kLoopTolerance);
        if (int32_t(input.loops.size()) != loopCount)
            dbg_trace("merge: %d loops, %d expected", int(input.loops.size()), int(loopCount));
        PointStreamHeader frame;
        if (ovl_readHeader(fd, &frame) != OVL_OK) return -1;
        ovl_resetOutput(o, -1);
        OvlOptions merge{OvlRule::Merge, 0, 0, dbg_switches().debugFlag3 != 0, false, true, false};
        if (ovl_overlay(input, nullptr, merge, o) != OVL_OK) {
            o.buffer.clear();
            ovl_report(OVL_MSG_MERGE_OPEN);
            return -1;
        }
        ovl_step(showProgress, 100);
        int rc = ovl_replaceWith(name, ovl_headerFor(o, frame), o.buffer);
        o.buffer.clear();
        if (rc != OVL_OK) return -1;
    } catch (const std::bad_alloc&) {
        o.buffer.clear();
        ovl_reportFatal(OVL_ERR_CROSSINGS, 1);
        return -1;
    }
    // fd still refers to the replaced input, so the result has to be opened by name. fd is closed
    // only once that has worked.
    int merged = ::open(tempPath(name).c_str(), O_RDWR | O_CLOEXEC);
    if (merged < 0) return -1;
    UniqueFd(fd).close();  // the merged file has taken the name
    return merged;
}

// --- Direction --------------------------------------------------------------------------------

double overlap_direction(double dx, double dy) {
    // Axis-parallel segments get fixed angles: dx = 1e-9, dy = 2 gives 1.5707963268. A zero vector
    // takes this branch too and counts as downward, 4.712. All others come from atan2, which is
    // negative for negative dy: (1, -1) gives about -0.785.
    if (std::fabs(dx) < kEps) return dy > 0 ? 1.5707963268 : 4.7123889803850005;
    if (std::fabs(dy) < kEps) return dx > 0 ? 0.0 : 3.14159265359;
    return std::atan2(dy, dx);
}
