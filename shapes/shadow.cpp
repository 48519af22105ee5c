/*
 * Builds a shadow contour for a drawing object by sweeping its outline along an offset vector.
 * shadow_apply flattens the object into temp loop files, has shadow_runPasses turn them into a
 * result file and loads that into a new object. Both modes use turnLoop to find the runs of edges
 * that face the offset: block mode makes a polygon of each run, unites them and cuts the object
 * out, while outline mode shifts the runs in place and then removes self-crossings. The parameters
 * live in one module record, and points travel through the overlap module's shared output buffer,
 * so runs must not overlap.
 */
#include "shapes/shadow.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/debug_trace.h"
#include "core/file_services.h"
#include "core/loop_info.h"
#include "core/path.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_services.h"
#include "document/object_contour_file.h"
#include "document/object_flatten.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "shapes/offset.h"
#include "shapes/overlap.h"
#include "shapes/overlap_files.h"

namespace {

ShadowModule gModule;

constexpr double kTwoPi = 6.28318530718;
// Lies slightly above pi, so a difference of 3.14159265358979, an edge running straight against
// the offset, is not taken as facing.
constexpr double kPi = 3.14159265359;
constexpr size_t kNameSize = 256;
constexpr double kJoinTolerance = 1.0;

std::string tempPath(const char* name) {
    return path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
}

// One closed loop as its distinct vertices, turned so that no run of facing edges wraps through
// its first point, with the facing flag of the edge that starts at each vertex.
struct Turned {
    std::vector<ContourPoint> v;
    std::vector<bool> facing;
};

// Returns false when fewer than two distinct vertices are left, and then leaves out untouched, so
// a caller that reuses one Turned must skip the loop and not read the old contents. Vertex i of
// the result starts edge i, and the last edge leads back to vertex 0.
bool turnLoop(const LoopSet& set, const LoopInfo& l, double theta, Turned& out) {
    std::vector<ContourPoint> v;
    for (int32_t i = 0; i < l.pointCount; ++i) {
        ContourPoint p = set.pts[size_t(l.firstIndex + i)];
        // Keeps the low four bits, the kind of point, and drops the marks above them, because the
        // points are written again into loops with an orientation of their own.
        p.code &= 0xF;
        // A repeated point would give an edge of zero length, which has no direction to test.
        if (!v.empty() && p.x == v.back().x && p.y == v.back().y) continue;
        v.push_back(p);
    }
    // The closing point equals the first one; the modulo below supplies the closing edge instead.
    if (v.size() > 1 && v.front().x == v.back().x && v.front().y == v.back().y) v.pop_back();
    size_t n = v.size();
    if (n < 2) return false;
    std::vector<bool> facing(n);
    for (size_t i = 0; i < n; ++i) {
        const ContourPoint& p = v[i];
        const ContourPoint& q = v[(i + 1) % n];
        // The difference is brought into one turn before the test. With theta 0, an edge pointing
        // at 3/2 pi gives 4.71 and faces, one at 1/2 pi gives 1.57 and does not. For theta 3/2 pi
        // and an edge at 1/2 pi, -3.14 becomes 3.14, which is not above kPi.
        double rel = overlap_direction(q.x - p.x, q.y - p.y) - theta;
        if (rel < 0) rel += kTwoPi;
        if (rel > kTwoPi) rel -= kTwoPi;
        facing[i] = rel > kPi;
    }
    // Looks for the first vertex whose incoming edge does not face. Flags 1 0 0 1 give r = 2 and
    // are turned to 0 1 1 0, so the run that wrapped round the end is in one piece and the callers
    // can scan from 0 to n - 1.
    size_t r = 0;
    while (r < n && facing[(r + n - 1) % n])
        ++r;
    if (r == n) r = 0;  // every edge faces: one run round the whole loop
    out.v.resize(n);
    out.facing.resize(n);
    for (size_t i = 0; i < n; ++i) {
        out.v[i] = v[(i + r) % n];
        out.facing[i] = facing[(i + r) % n];
    }
    return true;
}

// Turning the loop can put its old start point in the middle of a run, where a second PT_START
// would begin a new loop, so it is written as a line point.
int32_t pointCode(const ContourPoint& p) {
    return p.code == PT_START ? PT_LINE : p.code;
}

}  // namespace

ShadowModule& shadow_module() {
    return gModule;
}

void shadow_resetModule() {
    gModule = ShadowModule{};
    // Zeroed parameters mean SHADOW_OUTLINE, so block mode has to be set explicitly. The zero
    // offset stays, and shadow_checkParams refuses it until a real one is entered.
    gModule.params.mode = SHADOW_BLOCK;
}

int32_t shadow_checkParams(const ShadowParams& p) {
    // Only a zero vector is refused: an offset of 0 and 5 passes, since it still has a direction.
    // The sign of distance is not looked at here because shadow_apply takes its absolute value.
    if (p.offsetX == 0 && p.offsetY == 0) return STR_SHADOW_BAD_OFFSET;
    if (p.mode == SHADOW_OUTLINE && p.distance == 0) return STR_SHADOW_BAD_OUTLINE;
    return 0;
}

// Each run of facing edges becomes one closed polygon: out along the shifted copy, back along the
// original. A single edge A B gives A, A', B', B, A; a run A B C gives A, A', B', C', C, B, A. The
// polygons may overlap and run either way round, which blockShadow sorts out.
int32_t shadow_buildBlockParts(const LoopSet& object, double offsetX, double offsetY,
                               PassOutput& out) {
    const double theta = overlap_direction(offsetX, offsetY);
    // P carries the offset and R does not, so the choice of writer decides on which of the two
    // copies of the outline a point lands.
    const LoopWriter P{0, 1, 1, 1, offsetX, offsetY, 0};
    const LoopWriter R{0, 1, 1, 0, 0, 0, 0};
    const LoopWriter& Q = R;
    int32_t parts = 0;
    Turned t;
    for (const LoopInfo& l : object.loops) {
        if (!l.closed || !turnLoop(object, l, theta, t)) continue;
        size_t n = t.v.size();
        for (size_t i = 0; i < n; ++i) {
            if (!t.facing[i] || (i > 0 && t.facing[i - 1])) continue;
            size_t j = i;
            while (j + 1 < n && t.facing[j + 1])
                ++j;
            // The run's vertices i .. j + 1.
            auto at = [&](size_t k) -> const ContourPoint& { return t.v[k % n]; };
            ovl_writePoint(out, PT_START, at(i).x, at(i).y, R);
            for (size_t k = i; k <= j + 1; ++k)
                ovl_writePoint(out, pointCode(at(k)), at(k).x, at(k).y, P);
            ovl_writePoint(out, pointCode(at(j + 1)), at(j + 1).x, at(j + 1).y, R);
            // Goes back over the inner vertices only; both ends of the run, j + 1 and i, are
            // written outside this loop.
            for (size_t k = j; k > i; --k)
                ovl_writePoint(out, pointCode(at(k)), at(k).x, at(k).y, Q);
            ovl_writePoint(out, PT_LINE, at(i).x, at(i).y, R);
            ++parts;
            // Together with the loop's own increment this continues after the run, so its edges
            // are not taken up twice.
            i = j;
        }
    }
    return parts;
}

// Writes one loop for each source loop it accepts, keeping edges that do not face where they are
// and shifting the facing runs, with connecting edges at both ends of a run. A triangle whose
// second edge alone faces comes out as A, B, B', C', C, A. The result may cross itself, and
// removeSelfCrossings deals with that.
int32_t shd_outlineLoops(const LoopSet& object, double offsetX, double offsetY, PassOutput& out,
                         std::vector<int16_t>* marks) {
    const double theta = overlap_direction(offsetX, offsetY);
    const LoopWriter P{0, 1, 1, 1, offsetX, offsetY, 0};
    const LoopWriter Q{0, 1, 1, 0, 0, 0, 0};
    int32_t loops = 0;
    Turned t;
    for (const LoopInfo& l : object.loops) {
        if (!l.closed || !turnLoop(object, l, theta, t)) continue;
        size_t n = t.v.size();
        auto at = [&](size_t k) -> const ContourPoint& { return t.v[k % n]; };
        ovl_writePoint(out, PT_START, at(0).x, at(0).y, Q);
        for (size_t i = 0; i < n; ++i) {
            if (!t.facing[i]) {
                // Writes the end of the edge, as its start is already there. For the last edge, i
                // + 1 wraps to vertex 0 and closes the loop.
                ovl_writePoint(out, pointCode(at(i + 1)), at(i + 1).x, at(i + 1).y, Q);
                continue;
            }
            size_t j = i;
            while (j + 1 < n && t.facing[j + 1])
                ++j;
            for (size_t k = i; k <= j + 1; ++k)
                ovl_writePoint(out, pointCode(at(k)), at(k).x, at(k).y, P);
            ovl_writePoint(out, pointCode(at(j + 1)), at(j + 1).x, at(j + 1).y, Q);
            i = j;
        }
        // Pushed only for loops that are written, so entry k belongs to output loop k;
        // removeSelfCrossings compares the two counts.
        if (marks) marks->push_back(l.positive ? int16_t(PT_POSITIVE_AREA) : int16_t(0));
        ++loops;
    }
    return loops;
}

namespace {

// Writes the points of an output to a new temp file; its name goes to name.
int writeNew(const PassOutput& o, const PointStreamHeader& frame, char* name) {
    char fresh[kNameSize];
    // Only the name is wanted: the file is written aside and renamed onto it.
    if (!UniqueFd(sys_createTempFile(fresh, sizeof fresh)).valid()) return OVL_E_OPEN;
    int rc;
    // Catches the exception here, where fresh is still known, so that the temp file can be
    // deleted. The caller's name stays empty until the file is complete.
    try {
        rc = ovl_replaceWith(fresh, ovl_headerFor(o, frame), ovl_memoryPoints(o));
    } catch (const std::bad_alloc&) {
        rc = OVL_E_MEMORY;
    }
    if (rc != OVL_OK) {
        file_deleteTemp(fresh);
        return rc;
    }
    text_copy(name, kNameSize, fresh);
    return OVL_OK;
}

// The block shadow: the union of the sweep parts less the object. The parts, each turned to run
// clockwise, are united by their winding; the object (or its grown outline) is cut out by the
// even-odd rule.
int blockShadow(const LoopSet& object, const char* offsetName, double ox, double oy,
                PassOutput& out) {
    PassOutput partsOut{};
    ovl_resetOutput(partsOut, -1);
    shadow_buildBlockParts(object, ox, oy, partsOut);
    LoopSet parts;
    parts.pts = std::move(partsOut.buffer);
    ovl_buildInfos(parts, 1.5);
    for (const LoopInfo& l : parts.loops) {
        int32_t a = l.firstIndex, b = l.firstIndex + l.pointCount - 1;
        // Twice the signed area by the shoelace sum. The square 0,0 1,0 1,1 0,1 gives 2, runs
        // counter-clockwise and is reversed. Without a common direction, two overlapping parts
        // could add up to winding number 0 and leave a hole in the union.
        double area = 0;
        for (int32_t i = a; i < b; ++i) {
            const ContourPoint& p = parts.pts[size_t(i)];
            const ContourPoint& q = parts.pts[size_t(i + 1)];
            area += p.x * q.y - q.x * p.y;
        }
        if (area <= 0) continue;
        std::reverse(parts.pts.begin() + a, parts.pts.begin() + b + 1);
        // Reversing the points carries the codes along, leaving the start code on the last point,
        // so both ends are coded anew.
        parts.pts[size_t(a)].code = PT_START;
        parts.pts[size_t(b)].code = PT_LINE;
    }
    PassOutput sweptOut{};
    ovl_resetOutput(sweptOut, -1);
    int rc =
        ovl_overlay(parts, nullptr, {OvlRule::Winding, 0, 0, false, true, true, false}, sweptOut);
    if (rc != OVL_OK) return rc;
    LoopSet swept;
    swept.pts = std::move(sweptOut.buffer);
    ovl_buildInfos(swept, 1.5);
    LoopSet grown;
    if (offsetName && offsetName[0]) {
        rc = ovl_prepareFile(offsetName, 1, grown, nullptr);
        if (rc != OVL_OK) return rc;
    }
    // With a grown outline the shadow keeps a distance from the object; without one it touches the
    // object's own outline.
    const LoopSet& cut = offsetName && offsetName[0] ? grown : object;
    return ovl_overlay(swept, &cut, {OvlRule::Boolean, 0, 1, false, true, true, false}, out);
}

// The swept outlines in out, each cut at its self-crossings down to the pieces that bound the
// region its source loop encloses (marks: the sources' orientation marks), written back to out.
int removeSelfCrossings(PassOutput& out, const std::vector<int16_t>& marks) {
    LoopSet swept;
    swept.pts = std::move(out.buffer);
    ovl_resetOutput(out, -1);
    ovl_buildInfos(swept, 1.5);
    // Loops and marks are matched by index below, so a differing count ends the run before the
    // path module is set up.
    if (swept.loops.size() != marks.size()) return OVL_E_DAMAGED;
    if (path_initModule() < 0) return OVL_E_MEMORY;
    // Pieces join within the tolerance an offset of a loop file works with.
    OffsetRun& run = contour_offsetModule().run;
    // The tolerance belongs to the offset module and is shared with its other users, so the old
    // value is kept and put back after the loop.
    const double tolerance = run.closingTolerance;
    run.closingTolerance = kJoinTolerance;
    const LoopWriter plain{0, 1, 1, 0, 0, 0, 0};
    int rc = OVL_OK;
    std::vector<ContourPoint> pts;
    for (size_t i = 0; i < swept.loops.size() && rc == OVL_OK; ++i) {
        const LoopInfo& l = swept.loops[i];
        OffsetLoopInfo info{l.firstIndex, l.firstIndex + l.pointCount - 1, 0, l.closed, marks[i]};
        Contour* loop = contour_create(l.pointCount);
        Path* pieces = nullptr;
        if (loop && contour_setPoints(loop, 0, &swept.pts[size_t(l.firstIndex)], l.pointCount) == 0)
            pieces = contour_removeSelfCrossings(loop, &info, 1);
        if (loop) contour_destroy(loop);
        if (!pieces) {
            rc = OVL_E_MEMORY;
            // Leaving by break rather than return still reaches the lines that restore the
            // tolerance and clean up the path module.
            break;
        }
        int32_t count = path_query(pieces, PATH_Q_LOOPS, nullptr);
        for (int32_t k = 0; k < count; ++k) {
            Contour* piece = nullptr;
            if (path_getLoop(pieces, k, &piece) != 0 || !piece) continue;
            int32_t n = contour_query(piece, CONTOUR_Q_COUNT, nullptr);
            pts.resize(size_t(std::max(n, 0)));
            if (n > 0) contour_getPoints(piece, 0, pts.data(), n);
            for (int32_t j = 0; j < n; ++j) {
                // A piece left open at a crossing ends there like any other point.
                int32_t code = pts[size_t(j)].code & 0xF;
                // A piece gets a single start, at its first point whatever code that had; a later
                // start code would split the piece into two loops.
                if (j == 0)
                    code = PT_START;
                else if (code == PT_START || code == 6)
                    code = PT_LINE;
                ovl_writePoint(out, code, pts[size_t(j)].x, pts[size_t(j)].y, plain);
            }
        }
        path_destroy(pieces);
    }
    run.closingTolerance = tolerance;
    path_cleanupModule();
    return rc;
}

}  // namespace

// The object comes grown already (the offset outline), so the distance itself is not needed.
int shadow_runPasses(const char* objectPath, char* resultPath, double offsetX, double offsetY,
                     double /*distance*/, int16_t mode) {
    if (!objectPath || !resultPath || !path_isPlainName(objectPath)) return OVL_E_OPEN;
    char offsetName[kNameSize];
    // resultPath serves as input and output. Its name is saved and then emptied, so that on
    // failure a name found in it belongs to a file made here, and the caller's offset outline is
    // not deleted by mistake.
    text_copy(offsetName, sizeof offsetName, resultPath);
    resultPath[0] = 0;
    PassOutput& out = overlap_module().output;
    int rc = OVL_OK;
    try {
        LoopSet object;
        PointStreamHeader frame;
        rc = ovl_prepareFile(objectPath, 0, object, &frame);
        if (rc == OVL_OK) {
            ovl_resetOutput(out, -1);
            if (mode == SHADOW_BLOCK) {
                rc = blockShadow(object, offsetName, offsetX, offsetY, out);
            } else {
                std::vector<int16_t> marks;
                shd_outlineLoops(object, offsetX, offsetY, out, &marks);
                rc = removeSelfCrossings(out, marks);
            }
        }
        if (rc == OVL_OK) rc = writeNew(out, frame, resultPath);
        out.buffer.clear();
        UniqueFd merged;
        // The block shadow comes out of the overlay merged already.
        if (rc == OVL_OK && mode == SHADOW_OUTLINE) {
            UniqueFd opened(::open(tempPath(resultPath).c_str(), O_RDWR | O_CLOEXEC));
            const int m = opened.valid() ? overlap_mergeLoops(opened.get(), resultPath, -1, 0) : -1;
            // A merge that worked has closed the file or handed it back.
            if (m >= 0) opened.release();
            merged.reset(m);
            if (m < 0) rc = OVL_E_WRITE;
        }
        // The inset goes in after the merge as loops of its own, so the merge does not see it
        // together with the swept outline.
        if (rc == OVL_OK && mode == SHADOW_OUTLINE && offsetName[0]) {
            UniqueFd inset(::open(tempPath(offsetName).c_str(), O_RDONLY | O_CLOEXEC));
            int appended =
                inset.valid() ? overlap_appendStream(inset.get(), merged.get(), 0, -1, 0) : -1;
            if (appended < 0) rc = OVL_E_WRITE;
        }
    } catch (const std::bad_alloc&) {
        rc = OVL_E_MEMORY;
    }
    if (rc != OVL_OK) {
        out.buffer.clear();
        out.buffer.shrink_to_fit();
        // An empty name means that no result file was made yet; writeNew fills it in only on
        // success.
        if (resultPath[0]) file_deleteTemp(resultPath);
        resultPath[0] = 0;
    }
    // A failed run cancels the command; the user learns why.
    if (rc == OVL_E_MEMORY)
        ovl_reportFatal(SHADOW_ERR_NO_MEMORY, 0);
    else if (rc != OVL_OK)
        ovl_report(OVL_MSG_NO_SHADOW);
    return rc;
}

namespace {

// The object's outline as a raw loop file in drawing coordinates; its name, or empty.
std::string flattenOutline(Document* doc, DocObject* obj, int16_t marked) {
    if (!cfile_flattenObjects(doc, obj, nullptr, 0, 1, 1, 1, marked)) return {};
    return cfile_flattenModule().lastFile;
}

}  // namespace

int shadow_apply(Document* doc, DocObject* obj) {
    if (!doc || !obj || (obj->flags & (OBJ_F_HOLDS_SHAPE_TEXT | OBJ_F_HOLDS_PATH_TEXT)) ||
        sel_hasRestriction(doc, obj, OBJ_NO_SHADOW))
        return 0;
    const ShadowParams& p = gModule.params;
    if (shadow_checkParams(p)) return 0;
    char result[kNameSize] = "";
    if (p.mode == SHADOW_OUTLINE || p.distance != 0) {
        // The object is restored after this first flattening, so the second one below starts from
        // the same state.
        DocObject saved = *obj;
        std::string outline = flattenOutline(doc, obj, 0);
        *obj = saved;
        if (outline.empty()) return 0;
        // The mode alone decides the direction, whatever sign was entered: a distance of -3 gives
        // 3 in block mode, growing the outline, and -3 in outline mode, insetting it.
        double d = p.mode == SHADOW_BLOCK ? std::fabs(p.distance) : -std::fabs(p.distance);
        contour_offsetFile(outline.c_str(), result, d, 1);
        file_deleteTemp(outline.c_str());
    }
    std::string outline = flattenOutline(doc, obj, 1);
    if (outline.empty()) {
        if (result[0]) file_deleteTemp(result);
        return 0;
    }
    // shadow_runPasses overwrites result, so the offset outline's name is kept here; the file is
    // needed until the passes are over and is deleted afterwards.
    std::string offsetName = result;
    int rc = shadow_runPasses(outline.c_str(), result, p.offsetX, p.offsetY, p.distance, p.mode);
    file_deleteTemp(outline.c_str());
    if (!offsetName.empty()) file_deleteTemp(offsetName.c_str());
    if (rc != OVL_OK) return 0;

    const double posX = obj->posX, posY = obj->posY, width = obj->width, height = obj->height;
    if (contour_newObject(doc) != 1) {
        file_deleteTemp(result);
        return 0;
    }
    // The new object is taken from the head of the selection, so nothing that changes the
    // selection may come between its creation and this line.
    DocObject* shadow = doc->selection;
    shadow->flags |= OBJ_F_DIALOG_EDITED;
    shadow->posX = posX;
    shadow->posY = posY;
    shadow->kindData.pointData.naturalWidth = width;
    shadow->kindData.pointData.naturalHeight = height;
    int loaded = cfile_fromPointStream(shadow, result);
    file_deleteTemp(result);
    if (loaded != 1) {
        // Without its contour the new object is removed again. The undo record is made only
        // further down, so this failure adds none.
        obj_delete(doc, shadow, 1, 0);
        return 0;
    }
    obj_resetAttributes(doc, shadow);
    // Set after the attributes are reset, so that the reset cannot replace it.
    shadow->colour = 0;
    undo_recordNewObject(doc, shadow, UNDO_SHADOW);
    // The cache service is optional; a null hook is skipped.
    if (auto stale = doc_cacheServices().invalidateObjectCache) stale(doc, shadow);
    return 1;
}
