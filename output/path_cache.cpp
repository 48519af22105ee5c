/*
 * Catches the loops an outline pass draws, plays each one to the output as soon as it is complete,
 * and can keep them per object so that plot_replayObject plots the object again from them. A bus
 * listener drives the capture by exchanging the document's move and line slots around each loop.
 * Replay drops loops outside the segment, flattens what the output cannot take and walks the
 * points into the slots. The shared state hangs in the plot module from plot_openPathCache to
 * plot_closePathCache.
 */
#include "output/path_cache.h"

#include <algorithm>
#include <new>
#include <optional>

#include "core/contour.h"
#include "core/flatten.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/path.h"
#include "core/spline.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "document/outline_pass.h"
#include "document/spline_draw.h"
#include "output/device.h"
#include "output/job_runner.h"
#include "output/output_geometry.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

namespace {

constexpr uint32_t LISTEN_CLASSES = 0xC4000000u;
constexpr int32_t LISTEN_PRIORITY = 10000;
constexpr int32_t CAPTURE_LOOP_CAPACITY = 100;
constexpr int32_t OBJECT_PATH_CAPACITY = 5;

// Null while no cache is open; the callers below take that as their sign to do nothing.
PathCacheState* cacheState() {
    PlotModule& m = plot_module();
    return m.plotState.pathCache;
}

// The state can exist with the flag off. Loops are then still captured and played, but no object's
// path is kept.
bool cacheOn() {
    const PlotModule& m = plot_module();
    return m.plotState.pathCache && (m.plotState.flags & PLOT_F_PATH_CACHE);
}

// The record lives on this stack frame, so a listener must not hold on to its address after the
// call.
void sendJob(uint32_t code, Document* doc, DocObject* obj, Path* path) {
    PlotJobRecord rec{};
    rec.header = BusRecordHeader{BUSREC_JOB, int32_t(sizeof rec), doc, obj};
    rec.path = path;
    message_send(code, reinterpret_cast<intptr_t>(&rec), 0);
}

// The capture slot: the point in output units, with its code.
void capturePoint(Document*, const ContourPoint* p) {
    PathCacheState* st = cacheState();
    if (!st || !st->loop || !p) return;
    const double scale = plot_state()->scale;
    // Takes the plot scale out again: at scale 2 an x of 30 is stored as 15. A scale of 0 leaves
    // the point as it came instead of dividing by it.
    const double f = scale != 0 ? 1 / scale : 1.0;
    const ContourPoint q{p->code, p->x * f, p->y * f};
    contour_addPoint(st->loop, &q);
}

// Saves the slots on each loop, because endLoop puts them back before it replays. They are changed
// only once the contour exists, so a failed allocation leaves the normal drawing intact.
void beginLoop(PathCacheState& st) {
    Document* doc = st.document;
    st.loop = contour_create(CAPTURE_LOOP_CAPACITY);
    if (!st.loop) return;  // drawn straight into the slots
    st.savedMoveTo = doc->drawSlots.moveTo;
    st.savedLineTo = doc->drawSlots.lineTo;
    doc->drawSlots.moveTo = capturePoint;
    doc->drawSlots.lineTo = capturePoint;
}

// Does nothing without an open loop, so it may be called at a begin as well as at an end.
void endLoop(PathCacheState& st) {
    if (!st.loop) return;
    Document* doc = st.document;
    // The slots have to be back before the replay below: it sends its points through them, and
    // capturePoint would swallow them.
    doc->drawSlots.moveTo = st.savedMoveTo;
    doc->drawSlots.lineTo = st.savedLineTo;
    Contour* loop = st.loop;
    st.loop = nullptr;
    Path* path = path_create(1);
    // Once added, the loop belongs to the path and goes with it; after a failure it is still ours
    // to destroy.
    if (!path || path_addLoop(path, loop) != 0) {
        contour_destroy(loop);
        if (path) path_destroy(path);
        return;
    }
    PlotJobRecord rec{};
    rec.header = BusRecordHeader{BUSREC_JOB, int32_t(sizeof rec), doc, nullptr};
    rec.path = path;
    message_send(MSG_JOB_REPLAY_BEGIN, reinterpret_cast<intptr_t>(&rec), 0);
    // From the first message on only rec.path counts, because a listener may exchange it. Null
    // means nothing is drawn, cached or destroyed here. With 0 units the replay moves no progress.
    if (rec.path) plot_replayCachedLoops(static_cast<Path*>(rec.path), 0);
    message_send(MSG_JOB_REPLAY_END, reinterpret_cast<intptr_t>(&rec), 0);
    // The cache keeps the loops as the listeners left them.
    if (rec.path && cacheOn() && st.current)
        path_appendLoops(st.current, static_cast<Path*>(rec.path), 1);
    if (rec.path) path_destroy(static_cast<Path*>(rec.path));
}

// A group measures its members through their drawing, announced like a drawing that outputs: such
// a pass outputs nothing and must not be taken for the object's path.
bool measuring(const Document* doc) {
    const int32_t mode = doc->screenCacheMode;
    return mode == OUTLINE_MODE_MEASURE || mode == OUTLINE_MODE_ATTACHED_BOX ||
           mode == OUTLINE_MODE_PLOT_EXTENT;
}

int32_t unitsOf(DocObject* obj) {
    return plot_countUnits(obj->document, obj);
}

// Called for an object that has no entry yet. It enters an empty path, which endLoop then fills
// loop by loop through st.current; on each early return current stays null and the object's loops
// are played without being kept.
void objectBegin(PathCacheState& st, DocObject* obj) {
    st.current = nullptr;
    st.currentObject = nullptr;
    if (!cacheOn() || !obj || st.replaying) return;
    const ObjectKey key = plot_objectKey(obj);
    Path* path = path_create(OBJECT_PATH_CAPACITY);
    if (!path) return;  // not cached: drawn again next time
    path_setId(path, obj->id);
    try {
        // From here the cache owns the path, and plot_closePathCache destroys it. If the entry
        // cannot be made, the path has no other owner and is destroyed at once.
        st.cache.emplace(key, path);
    } catch (const std::bad_alloc&) {
        path_destroy(path);
        return;
    }
    ++plot_module().capturedObjects;
    st.current = path;
    st.currentObject = obj;
    sendJob(MSG_JOB_PATH_CACHED, st.document, obj, path);
}

// Answers 0 to let the drawing go on and 1 when the object has been played from the cache.
// Messages for other documents are ignored; one without a record gets through, which is why the
// cases test rec again.
int32_t plot_pathCacheListener(uint32_t code, intptr_t data, void*) {
    PathCacheState* st = cacheState();
    auto* rec = reinterpret_cast<BusRecordHeader*>(data);
    if (!st || (rec && rec->document != st->document)) return 0;
    switch (code) {
        case MSG_JOB_RUN_BEGIN:
            // Taken once per run and remembered, so that the end of the run frees only what was
            // taken here. If the allocation fails the job still runs: plot_replayLoop asks
            // spline_workReady before it keeps splines.
            if (!st->splinesTaken) {
                st->splinesTaken = spline_allocWork(SPLINE_WORK_ENTRIES) != 0;
                if (!st->splinesTaken) spline_freeWork();
            }
            return 0;
        case MSG_JOB_RUN_END:
            if (st->splinesTaken) spline_freeWork();
            st->splinesTaken = false;
            return 0;
        case MSG_OUTLINE_PATH_BEGIN:
            // A begin without an end before it must first finish the open loop. Otherwise
            // beginLoop would save capturePoint as the slot to restore, and the real writers would
            // be lost.
            endLoop(*st);
            beginLoop(*st);
            return 0;
        case MSG_OUTLINE_PATH_END:
            endLoop(*st);
            return 0;
        case MSG_DRAW_OBJECT_BEGIN: {
            // Comes before anything is changed, so a measuring pass inside a drawing leaves the
            // current capture as it is.
            if (measuring(st->document)) return 0;
            // plot_replayObject sends this message itself with replaying set. Without that test
            // the cached object would be found here and played a second time.
            if (!rec || !rec->object || st->replaying || !cacheOn()) {
                st->current = nullptr;
                st->currentObject = nullptr;
                return 0;
            }
            auto found = st->cache.find(plot_objectKey(rec->object));
            if (found == st->cache.end()) {
                objectBegin(*st, rec->object);
                return 0;
            }
            // An object drawn by its group: the listener plays it, its outline pass is skipped.
            st->current = nullptr;
            st->currentObject = nullptr;
            plot_replayCachedLoops(found->second, unitsOf(rec->object));
            return 1;
        }
        case MSG_DRAW_OBJECT_END:
            // One object is captured at a time: the begin of another replaces current, and an end
            // that does not match currentObject sends nothing. The path stays in the cache; the
            // message only shows it to the listeners.
            if (!measuring(st->document) && cacheOn() && st->current && rec &&
                rec->object == st->currentObject) {
                Path* path = st->current;
                st->current = nullptr;
                st->currentObject = nullptr;
                sendJob(MSG_JOB_OBJECT_PATH, st->document, rec->object, path);
            }
            return 0;
        default:
            return 0;
    }
}

// Edges that just touch count as overlapping, so a loop lying exactly on the segment's border is
// still plotted.
bool boxesOverlap(const Box& a, const Box& b) {
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

// The loop's box where the slots will put it, against the segment.
bool touchesSegment(Contour* loop) {
    const PlotModule& m = plot_module();
    double b[4];  // top, left, bottom, right
    // A loop whose bounds cannot be had counts as outside and is not plotted.
    if (contour_query(loop, CONTOUR_Q_BOUNDS, b) != 0) return false;
    double p[2], q[2];  // across, along
    // Two opposite corners are converted and then sorted again, since the larger value may come
    // from either: across values 10 and 4 give top 10 and bottom 4, whichever corner they belong
    // to. The copy's offset is added last, so each copy is tested at its own place.
    plot_jobPosition(b[1], b[2], p);
    plot_jobPosition(b[3], b[0], q);
    const Box box{
        std::max(p[0], q[0]) + m.copyOffsetAcross, std::min(p[1], q[1]) + m.copyOffsetAlong,
        std::min(p[0], q[0]) + m.copyOffsetAcross, std::max(p[1], q[1]) + m.copyOffsetAlong};
    return boxesOverlap(box, m.segRect);
}

// Whether a point of the code needs the flattening (a plain loop is walked as it stands).
bool plainCode(int32_t code) {
    return code == PT_START || code == PT_LINE || code == PT_BREAK;
}

// The loop with the curve kinds the output cannot take flattened at the plotting step: arcs stay
// for an arc writer (within its radii), spline runs for the native spline emitter. Null when it
// cannot be made.
Contour* flattenForOutput(Contour* loop, bool keepSplines) {
    const PlotModule& m = plot_module();
    const DeviceRecord* device = dev_module().deviceRecord;
    FlattenRequest r{};
    r.source = loop;
    r.splineCode = r.arcCode = r.circleCode = PT_LINE;
    // A plotting step of 0 or less cannot serve as a tolerance; 1.0 stands in for it.
    r.splineTolerance = r.arcTolerance = r.circleTolerance = m.plotStep > 0 ? m.plotStep : 1.0;
    // The walk has no way to send a circle element: circles are always flattened.
    r.flags = FLAT_CIRCLES;
    if (!keepSplines) r.flags |= FLAT_SPLINES;
    // Without an arc writer all arcs become lines; with one, the device's radius limits decide
    // which of them do.
    if (!output_writers().arcTo) {
        r.flags |= FLAT_ARCS;
    } else if (device && (device->minRadArc > 0 || device->maxRadArc > 0)) {
        r.flags |= FLAT_ARCS | FLAT_RADIUS_LIMITS;
        r.radiusBelow = device->minRadArc;
        r.radiusAbove = device->maxRadArc;
    }
    // The result is a new contour that the caller has to destroy; the source stays with the path.
    return contour_flatten(&r);
}

// A spline run of the replay in the spline work arrays, from SPLINE_FIRST_KNOT on.
class SplineRun {
  public:
    explicit SplineRun(Document* doc) : doc_(doc) {
        SplineWork& w = spline_module().splineWork;
        work_ = &w;
        // With 100 entries the limit is 97, which leaves 98 and 99 free.
        limit_ = w.entries - 3;  // a closed run needs two free entries behind its last knot
    }
    bool open() const { return open_; }
    // The knots begin with the point before the run, since the curve sets out from there.
    void start(const ContourPoint& from, bool closed) {
        open_ = true;
        closed_ = closed;
        last_ = SPLINE_FIRST_KNOT;
        put(from);
    }
    void append(const ContourPoint& p) {
        if (last_ >= limit_) {
            // The flattening already breaks longer runs at this length; should one come through
            // all the same, the run so far goes out open and the rest goes on from its last knot.
            const ContourPoint knot{PT_SPLINE, work_->knotX[last_], work_->knotY[last_]};
            closed_ = false;
            end(0);
            start(knot, false);
        }
        ++last_;
        put(p);
    }
    // Hands the knots over as index range in the shared work arrays, so they must be sent before
    // the next run overwrites them. endsLoop is 1 when the loop has no further points after the
    // run.
    void end(int32_t endsLoop) {
        open_ = false;
        if (auto curve = doc_->drawSlots.curveTo)
            curve(doc_, SPLINE_FIRST_KNOT, last_, closed_ ? 1 : 0, endsLoop);
    }

  private:
    void put(const ContourPoint& p) {
        work_->knotX[last_] = p.x;
        work_->knotY[last_] = p.y;
    }
    Document* doc_;
    SplineWork* work_;
    int32_t limit_;
    int32_t last_ = 0;
    bool open_ = false;
    bool closed_ = false;
};

// Sends one loop's points to the document's slots. Arcs and spline runs span several points, so
// they are gathered first and sent when their last point arrives. The pointers to earlier points
// lead into the caller's array, which must therefore live until the walk is over.
void walkLoop(Document* doc, const ContourPoint* points, int32_t n) {
    PlotModule& m = plot_module();
    const DocDrawSlots& slots = doc->drawSlots;
    std::optional<SplineRun> run;
    const ContourPoint* previous = nullptr;
    const ContourPoint* arcStart = nullptr;
    const ContourPoint* arcMiddle = nullptr;
    // The abort request is looked at before each point, so a stopped job also leaves a long loop
    // early; a spline run still open then is not sent.
    for (int32_t i = 0; i < n && !m.abortRequested; ++i) {
        const ContourPoint& p = points[i];
        // Only the low four bits hold the kind of point; other bits in the code must not influence
        // the comparison.
        const int32_t code = p.code & 0xF;
        // Set before the slot is called, so that the writers can see which kind of point they are
        // being sent.
        m.plotState.replayLoopState = code;
        if (code == PT_START) {
            if (run && run->open()) run->end(1);
            if (slots.moveTo) slots.moveTo(doc, &p);
        } else if (code == PT_SPLINE_CLOSED || code == PT_SPLINE) {
            if (!run) run.emplace(doc);
            if (!run->open()) run->start(previous ? *previous : p, code == PT_SPLINE_CLOSED);
            run->append(p);
        } else if (code == PT_ARC) {
            // An arc takes three points: start A, arc point B and line point C give arcTo(A, B,
            // C). B alone sends nothing, it is only remembered until C comes.
            arcStart = previous;
            arcMiddle = &p;
        } else if (run && run->open()) {
            // A line point behind spline points is the run's last knot, not a line of its own:
            // start A, splines B and C, line D go out as one curve through A, B, C and D.
            run->append(p);
            run->end(i == n - 1 ? 1 : 0);
        } else if (arcMiddle) {
            // Without a start point or an arc slot the arc shrinks to a straight line to its end
            // point.
            if (arcStart && slots.arcTo)
                slots.arcTo(doc, arcStart, arcMiddle, &p);
            else if (slots.lineTo)
                slots.lineTo(doc, &p);
            arcStart = arcMiddle = nullptr;
        } else if (slots.lineTo) {
            slots.lineTo(doc, &p);
        }
        // A loop may also end on a spline point, with no further point to close the run.
        if (i == n - 1 && run && run->open()) run->end(1);
        previous = &p;
    }
}

}  // namespace

// The document is part of the key, so equal ids in two documents do not share a path.
ObjectKey plot_objectKey(const DocObject* obj) {
    return ObjectKey{obj->document, obj->id};
}

int32_t plot_openPathCache() {
    PlotModule& m = plot_module();
    if (!m.plotState.jobDocument) return PLOT_CACHE_OFF;
    PlotState& s = m.plotState;
    // An older cache goes first, which also restores the view flag it had cleared; saved before
    // that, the cleared flag would be taken for the document's own setting.
    plot_closePathCache();
    auto* st = new (std::nothrow) PathCacheState{};
    if (!st) {
        s.flags &= ~PLOT_F_PATH_CACHE;
        return PLOT_CACHE_NO_MEMORY;
    }
    Document* doc = s.jobDocument;
    st->document = doc;
    // Curves as points: the outline pass announces every loop, curve runs included.
    st->savedViewFlags = doc->viewFlags;
    doc->viewFlags &= ~VIEW_F_SMOOTH_CURVES;
    // The listener finds its state through the module, so this has to be set before it is
    // registered.
    s.pathCache = st;
    s.flags &= ~PLOT_F_PATH_CACHE;
    st->listener =
        message_register(plot_pathCacheListener, LISTEN_CLASSES, LISTEN_PRIORITY, nullptr);

    PlotJobRecord want{};
    want.header = BusRecordHeader{BUSREC_JOB, int32_t(sizeof want), doc, nullptr};
    // The record is passed by address, and a listener that wants the paths kept sets its answer
    // before the send returns.
    message_send(MSG_JOB_WANT_CACHE, reinterpret_cast<intptr_t>(&want), 0);
    // Only notes that the job plots more than one segment or copy, for example two copies along.
    // Whether paths are kept is decided separately below.
    const bool repeated = s.enabledSegments > 1 || m.copiesAlong > 1 || m.copiesAcross > 1;
    if (repeated)
        s.flags |= PLOT_F_PATH_CACHE_STATE;
    else
        s.flags &= ~PLOT_F_PATH_CACHE_STATE;
    // The flag is set last, after the listeners have answered; plotting segments between elements
    // rules keeping out even when it was asked for.
    if ((want.answer || m.optFill) && !s.segmentBetweenElements) s.flags |= PLOT_F_PATH_CACHE;
    return PLOT_CACHE_OK;
}

// May be called with no cache open. The listener goes first, so that no message reaches the state
// while it is being taken apart.
int32_t plot_closePathCache() {
    PlotModule& m = plot_module();
    PlotState& s = m.plotState;
    s.flags &= ~PLOT_F_PATH_CACHE;
    PathCacheState* st = s.pathCache;
    if (!st) return PLOT_CACHE_OK;
    message_unregister(st->listener);
    // A job can stop in the middle of a loop. The slots must then be put back here, or the
    // document would go on drawing into capturePoint.
    if (st->loop) {
        st->document->drawSlots.moveTo = st->savedMoveTo;
        st->document->drawSlots.lineTo = st->savedLineTo;
        contour_destroy(st->loop);
    }
    if (st->splinesTaken) spline_freeWork();
    for (auto& [key, path] : st->cache)
        path_destroy(path);
    // Only the one bit is restored, so other view flags changed during the job keep their new
    // values.
    st->document->viewFlags = (st->document->viewFlags & ~VIEW_F_SMOOTH_CURVES) |
                              (st->savedViewFlags & VIEW_F_SMOOTH_CURVES);
    delete st;
    s.pathCache = nullptr;
    return PLOT_CACHE_OK;
}

// Plays an object from the cache between the same begin and end messages a drawing sends, so other
// listeners can follow it. An object without an entry gives PLOT_CACHE_NOT_CACHED, and nothing has
// been sent by then.
int32_t plot_replayObject(Document* doc, DocObject* obj) {
    PathCacheState* st = cacheState();
    if (!st || !cacheOn() || !obj) return PLOT_CACHE_OFF;
    auto found = st->cache.find(plot_objectKey(obj));
    if (found == st->cache.end()) return PLOT_CACHE_NOT_CACHED;
    // Text of these two kinds takes its pen from the object it is attached to, if there is one.
    const bool carried = obj->flags & (OBJ_F_SHAPE_TEXT | OBJ_F_PATH_TEXT);
    if (doc->drawSlots.penSelect)
        doc->drawSlots.penSelect(doc, carried && obj->attached ? obj->attached : obj, 1);
    BusDrawRecord rec{};
    rec.header = BusRecordHeader{BUSREC_DRAW, int32_t(sizeof rec), doc, obj};
    // Must span both messages, because our own listener receives them too and would otherwise play
    // or capture the object.
    st->replaying = true;
    message_send(MSG_DRAW_OBJECT_BEGIN, reinterpret_cast<intptr_t>(&rec), 0);
    plot_replayCachedLoops(found->second, unitsOf(obj));
    message_send(MSG_DRAW_OBJECT_END, reinterpret_cast<intptr_t>(&rec), 0);
    st->replaying = false;
    return PLOT_CACHE_OK;
}

int32_t plot_replayCachedLoops(Path* path, int32_t units) {
    if (!cacheState() || !path) return PLOT_CACHE_OFF;
    const int32_t n = path_query(path, PATH_Q_LOOPS, nullptr);
    int32_t shown = 0;
    for (int32_t i = 0; i < n; ++i) {
        Contour* loop = nullptr;
        if (path_getLoop(path, i, &loop) == 0 && loop) plot_replayLoop(loop);
        // Spreads the object's units over its loops: 2 units and 5 loops give 0, 0, 1, 1, 2, so
        // the gauge steps after the third and the fifth. Loops outside the segment count too. The
        // product is formed in 64 bits, and with no loops the division is never reached.
        const int32_t progress = int32_t(int64_t(units) * (i + 1) / n);
        if (progress != shown) plot_progressStep();
        shown = progress;
    }
    return PLOT_CACHE_OK;
}

int32_t plot_replayLoop(Contour* loop) {
    PathCacheState* st = cacheState();
    if (!st || !loop) return PLOT_CACHE_OFF;
    const int32_t n = contour_query(loop, CONTOUR_Q_COUNT, nullptr);
    if (n <= 0 || !touchesSegment(loop)) return PLOT_CACHE_OUTSIDE;
    Document* doc = st->document;
    const ContourPoint* points = contour_getPointData(loop);
    // A loop of plain points is walked directly, which saves a flattened copy.
    const bool plain = std::all_of(points, points + n,
                                   [](const ContourPoint& p) { return plainCode(p.code & 0xF); });
    // Splines stay whole only if the slot is the native emitter itself and the work arrays have
    // room for at least one knot beyond the first; otherwise they are flattened.
    const bool keepSplines = doc->drawSlots.curveTo == spline_emitToDevice && spline_workReady() &&
                             spline_module().splineWork.entries - 3 > SPLINE_FIRST_KNOT;
    Contour* flat = plain ? nullptr : flattenForOutput(loop, keepSplines);
    if (flat)
        walkLoop(doc, contour_getPointData(flat), contour_query(flat, CONTOUR_Q_COUNT, nullptr));
    else if (plain)
        walkLoop(doc, points, n);
    // Lifts the tool after the loop, also when an abort cut the walk short.
    if (output_writers().toolUpDown) output_writers().toolUpDown(1);
    if (flat) contour_destroy(flat);
    return PLOT_CACHE_OK;
}

// Counts objects whose path was entered in the cache; playing them again does not add to it.
int64_t plot_capturedObjects() {
    const PlotModule& m = plot_module();
    return m.capturedObjects;
}
