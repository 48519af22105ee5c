/*
 * Runs the Boolean operation on loop files in the temp directory, once for a plain combination and
 * three times for trapping. Each pass takes two file names and leaves its result in the second,
 * and start marks are set anew before a pass reads them. Trapping forms a band where the lower
 * outline lies under the grown upper one, trims the band's ends in memory and joins it to the
 * upper outline. The trimming first turns crossings into cuts, then applies them to point lists
 * whose indexes stay fixed, and writes the surviving points back.
 */
#include "shapes/overlap_modes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "core/loop_info.h"
#include "core/system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "shapes/offset.h"
#include "shapes/overlap.h"
#include "shapes/overlap_engine.h"
#include "shapes/overlap_files.h"

namespace {

// The Boolean passes orient loops by their start marks; they are set afresh, whoever wrote the
// file.
bool markOrientation(const char* name) {
    std::string full = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    UniqueFd fd(::open(full.c_str(), O_RDWR | O_CLOEXEC));
    int32_t loops = 0;
    return fd.valid() && loop_markOrientation(fd.get(), -1, &loops) == 1;
}

}  // namespace

int overlap_combineModes(const char* lower, const char* upper, int keepA, int keepB,
                         double distance, char* result) {
    if (!lower || !upper || !path_isPlainName(lower) || !path_isPlainName(upper)) return OVL_E_OPEN;
    char grown[256] = "";
    // The distance counts only for lower less upper (flags 0 and 1); a union or an intersection
    // ignores it. Whether the offset worked is read from the name it leaves in grown, and upper is
    // deleted only after that check.
    if (distance != 0 && keepA == 0 && keepB == 1) {
        contour_offsetFile(upper, grown, distance, 1);
        if (!grown[0]) return OVL_E_OPEN;
        file_deleteTemp(upper);
    }
    // The name has to be in place before the pass, which writes its outcome into this same file.
    text_copy(result, 256, grown[0] ? grown : upper);
    if (!markOrientation(lower) || !markOrientation(result)) return OVL_E_DAMAGED;
    int rc = overlap_combineFiles(lower, result, keepA, keepB, 0, 0, 0);
    file_deleteTemp(lower);
    return rc;
}

// --- Trapping ------------------------------------------------------------------------------------

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kTwoPi = 6.28318530718;
// Crossing points are put a hair off the upper outline, so that the later union meets no vertex
// of it exactly.
constexpr double kNudge = 1e-8;

// Corrects by a single turn, so the angle may lie at most one turn outside the range: 3 pi becomes
// pi, and -1 becomes about 5.28.
double inTurn(double a) {
    if (a < 0) a += kTwoPi;
    if (a > kTwoPi) a -= kTwoPi;
    return a;
}

// The band loops of a prepared set, closing points left out; open loops as they are.
struct BandLoops {
    std::vector<std::vector<ContourPoint>> loops;
    // Per loop, 1 when its closing point was taken off and indexes therefore wrap at the loop's
    // size; other loops get no cuts.
    std::vector<int16_t> closed;
};

BandLoops bandLoopsOf(const LoopSet& band) {
    BandLoops b;
    for (const LoopInfo& l : band.loops) {
        auto first = band.pts.begin() + l.firstIndex;
        std::vector<ContourPoint> v(first, first + l.pointCount);
        // With three points or fewer, closing point included, no area is left to cut, so the loop
        // counts as open. A closed square of five points is kept as four.
        bool closed = l.closed && v.size() > 3;
        if (closed) v.pop_back();
        b.loops.push_back(std::move(v));
        b.closed.push_back(int16_t(closed));
    }
    return b;
}

// Puts every crossing of the band's list into its loop and turns it into a cut.
std::vector<TrapCut> cutsOf(const LoopSet& band, CrossingLists& lists, BandLoops& b) {
    std::vector<TrapCut> cuts;
    // Records number segments by the band's original points, so the points already put into the
    // loop are added. This needs the records in order along the band: loop only moves forward, and
    // the indexes of earlier cuts are not shifted. With firstIndex 10 and one point inserted, a
    // crossing on segment 12 starts from 12 - 10 + 1 = 3 and goes in at 4.
    std::vector<int32_t> inserted(b.loops.size(), 0);
    size_t loop = 0;
    for (const CrossingRecord& r : lists.a) {
        while (loop < band.loops.size() &&
               r.segment >= band.loops[loop].firstIndex + band.loops[loop].pointCount)
            ++loop;
        if (loop == band.loops.size()) break;
        if (!b.closed[loop] || r.segment < band.loops[loop].firstIndex) continue;
        size_t serial = size_t(r.serial);
        // A crossing whose partner was removed from the other list gives no cut; a negative serial
        // becomes a huge size_t and is skipped here too.
        if (serial >= lists.posB.size() || lists.posB[serial] < 0) continue;
        const CrossingRecord& q = lists.b[size_t(lists.posB[serial])];
        std::vector<ContourPoint>& v = b.loops[loop];
        int32_t at = r.segment - band.loops[loop].firstIndex + inserted[loop];
        if (r.distance != 0) {
            ++at;
            v.insert(v.begin() + at, ContourPoint{PT_LINE, r.x + kNudge, r.y + kNudge});
            ++inserted[loop];
        }
        // A crossing at a vertex takes the vertex itself.
        at %= int32_t(v.size());
        const ContourPoint& next = v[size_t(at + 1) % v.size()];
        // After the half turns, l points from the crossing along the band's piece outside the
        // upper outline, and t along the outline's piece inside the band.
        double l = overlap_direction(next.x - r.x, next.y - r.y);
        if (r.inside) l += kPi;
        double t = overlap_direction(q.nextX - q.x, q.nextY - q.y);
        if (!q.inside) t += kPi;
        l = inTurn(l);
        t = inTurn(t);
        double bisector;
        // The sweep from l to t runs counter-clockwise when the band enters the outline here and
        // clockwise when it leaves, so the bisector falls on the band's side. Entering with l = 5
        // and t = 1, t becomes 7.28 and the bisector 6.14; a value past a full turn does no harm
        // to the sine and cosine.
        if (r.inside) {
            if (l > t) t += kTwoPi;
            bisector = l + (t - l) / 2;
        } else {
            if (l < t) l += kTwoPi;
            bisector = l - (l - t) / 2;
        }
        // The cut keeps the exact crossing as the origin of its ray; only the point in the loop is
        // nudged.
        cuts.push_back(TrapCut{int32_t(loop), at, r.x, r.y, bisector, r.inside});
    }
    return cuts;
}

}  // namespace

int overlap_cutBandEnd(int32_t index, const std::vector<TrapCut>& cuts,
                       std::vector<std::vector<ContourPoint>>& bandLoops, double limit) {
    const TrapCut& c = cuts[size_t(index)];
    std::vector<ContourPoint>& v = bandLoops[size_t(c.loop)];
    const int32_t m = int32_t(v.size());
    const ContourPoint from{PT_LINE, c.x, c.y};
    const ContourPoint to{PT_LINE, c.x + limit * std::cos(c.bisector),
                          c.y + limit * std::sin(c.bisector)};
    const double minX = std::min(from.x, to.x), maxX = std::max(from.x, to.x);
    const double minY = std::min(from.y, to.y), maxY = std::max(from.y, to.y);
    // Away from the inside piece; the segments that touch the crossing itself are not tested.
    const int32_t step = c.inside ? -1 : 1;
    // The second modulo brings negative indexes back: point 1, step -1, k = 3 and m = 8 give -2,
    // then 6.
    auto at = [&](int32_t k) { return size_t(((c.point + step * k) % m + m) % m); };
    for (int32_t s = 1; s + 1 < m; ++s) {
        ContourPoint& near = v[at(s)];
        const ContourPoint& far = v[at(s + 1)];
        if (std::max(near.x, far.x) < minX || std::min(near.x, far.x) > maxX ||
            std::max(near.y, far.y) < minY || std::min(near.y, far.y) > maxY)
            continue;
        ContourPoint hit{};
        // Only a proper crossing ends the walk; with any other answer it goes on to the next
        // segment.
        if (overlap_intersectSegments(from, to, near, far, &hit) != OVL_X_CROSSING) continue;
        for (int32_t k = 1; k < s; ++k)
            v[at(k)].code = PT_FILLER;
        // Points are overwritten or marked, never erased, so the indexes held by the other cuts
        // stay valid. With point 2, step 1 and a hit at s = 2, point 3 becomes a filler and point
        // 4 moves to the hit.
        near = ContourPoint{PT_LINE, hit.x, hit.y};
        return OVL_BAND_CUT;
    }
    // Without a hit the crossing's point drops out, and its two neighbours are joined directly
    // when the loop is written.
    v[size_t(c.point)].code = PT_FILLER;
    return OVL_BAND_MISSED;
}

int overlap_cutTrapBand(const char* bandPath, const char* upperPath, double limit) {
    if (!bandPath || !upperPath || !path_isPlainName(bandPath) || !path_isPlainName(upperPath))
        return OVL_E_OPEN;
    try {
        LoopSet band, upper;
        PointStreamHeader frame;
        if (ovl_prepareFile(bandPath, 0, band, &frame) != OVL_OK ||
            ovl_prepareFile(upperPath, 0, upper, nullptr) != OVL_OK)
            return OVL_E_OPEN;
        CrossingLists lists;
        ovl_findCrossings(band, -1, upper, -1, lists);
        ovl_classify(band, -1, lists.a, upper, -1, 0);
        ovl_classify(upper, -1, lists.b, band, -1, 0);
        BandLoops b = bandLoopsOf(band);
        std::vector<TrapCut> cuts = cutsOf(band, lists, b);
        // All crossings are inserted before the first cut is made, because an insertion would
        // shift the points that cuts refer to. A missed ray needs no handling here.
        for (int32_t i = 0; i < int32_t(cuts.size()); ++i)
            overlap_cutBandEnd(i, cuts, b.loops, limit);

        PassOutput out{};
        ovl_resetOutput(out, -1);
        for (size_t l = 0; l < b.loops.size(); ++l) {
            size_t first = out.buffer.size();
            for (const ContourPoint& p : b.loops[l]) {
                if (p.code == PT_FILLER) continue;
                // The original start may have become a filler, so the first surviving point takes
                // the start code, and a later start code is turned into a line.
                int32_t code = out.buffer.size() == first ? PT_START : p.code & 0xF;
                if (code == PT_START && out.buffer.size() != first) code = PT_LINE;
                ovl_appendRaw(out, ContourPoint{code, p.x, p.y});
            }
            // The closing point repeats the first surviving point, not the original start; a loop
            // with nothing left writes nothing.
            if (b.closed[l] && out.buffer.size() > first) {
                ContourPoint close = out.buffer[first];
                close.code = PT_LINE;
                ovl_appendRaw(out, close);
            }
        }
        int rc = ovl_replaceWith(bandPath, ovl_headerFor(out, frame), ovl_memoryPoints(out));
        if (rc != OVL_OK) return rc;
        std::string full = path_join(sys_kindDirectory(FILE_KIND_TEMP), upperPath);
        UniqueFd fd(::open(full.c_str(), O_RDWR | O_CLOEXEC));
        if (!fd.valid() || loop_compactStream(fd.get()) < 0) return OVL_E_WRITE;
        return 0;
    } catch (const std::bad_alloc&) {
        return OVL_E_MEMORY;
    }
}

namespace {

// A copy of a temp loop file; its name to copy (256 characters).
bool copyOf(const char* name, char* copy) {
    char source[256];
    text_copy(source, sizeof source, name);
    return file_copyKindFile(FILE_KIND_TEMP, source, sizeof source, copy, 256) == 0;
}

}  // namespace

namespace {

// The upper outline is needed again after the second pass, which overwrites its second file, so
// that pass works on copyB. At the end copyB holds the lower result and upper the upper result.
int trap(const char* lower, const char* upper, double d, char* copyA, char* copyB, char* band) {
    if (!copyOf(lower, copyA) || !copyOf(upper, copyB)) return OVL_E_OPEN;
    contour_offsetFile(upper, band, d, 1);
    if (!band[0]) return OVL_E_OPEN;
    // The band: the lower outline under the grown upper one.
    if (!markOrientation(copyA) || !markOrientation(band)) return OVL_E_DAMAGED;
    int rc = overlap_combineFiles(copyA, band, 1, 1, 1, 0, 18);
    if (rc != OVL_OK) return rc;
    file_deleteTemp(copyA);
    // Cleared so that the caller's cleanup does not delete the file a second time.
    copyA[0] = 0;
    // The lower outline less the upper one.
    if (!markOrientation(lower) || !markOrientation(copyB)) return OVL_E_DAMAGED;
    if ((rc = overlap_combineFiles(lower, copyB, 0, 1, 1, 6, 18)) != OVL_OK) return rc;
    if (!markOrientation(band) || !markOrientation(upper)) return OVL_E_DAMAGED;
    // The bisector may cross the band at a slant, so the ray is longer than the band's width.
    // Between parallel edges d apart, 8 d reaches the far one down to an angle of about 7 degrees.
    if ((rc = overlap_cutTrapBand(band, upper, 8 * d)) != 0) return rc;
    if (!markOrientation(band) || !markOrientation(upper)) return OVL_E_DAMAGED;
    // The upper outline with the band.
    return overlap_combineFiles(band, upper, 0, 0, 1, 12, 18);
}

}  // namespace

int overlap_trapFiles(const char* lower, const char* upper, double distance, char* lowerResult,
                      char* upperResult) {
    if (!lower || !upper || !path_isPlainName(lower) || !path_isPlainName(upper)) return OVL_E_OPEN;
    lowerResult[0] = upperResult[0] = 0;
    // Declared outside the try block so that the cleanup also sees names made before an exception.
    char copyA[256] = "", copyB[256] = "", band[256] = "";
    int rc;
    try {
        rc = trap(lower, upper, std::fabs(distance), copyA, copyB, band);
    } catch (const std::bad_alloc&) {
        rc = OVL_E_MEMORY;
    }
    // These go on success and failure alike; copyB and upper stay only when they become the
    // results.
    for (const char* name : std::initializer_list<const char*>{copyA, band, lower})
        if (name[0]) file_deleteTemp(name);
    if (rc == OVL_OK) {
        text_copy(lowerResult, 256, copyB);
        text_copy(upperResult, 256, upper);
        return OVL_OK;
    }
    if (copyB[0]) file_deleteTemp(copyB);
    file_deleteTemp(upper);
    // A failed run cancels the command; the user learns why.
    if (rc == OVL_E_MEMORY)
        ovl_reportFatal(OVL_ERR_CROSSINGS, 0);
    else
        ovl_report(OVL_MSG_NO_TRAPPING);
    return rc;
}
