#include "output/path_cache.h"

#include <memory>
#include <unordered_map>
#include <vector>

#include "core/contour.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/path.h"
#include "document/doc_object.h"
#include "document/document.h"
#include "output/job_runner.h"
#include "output/output_writers.h"
#include "output/plot_state.h"

namespace {

constexpr uint32_t LISTEN_CLASSES = 0xC4000000u;
constexpr int32_t LISTEN_PRIORITY = 10000;

// The loops of one object as they reached the slots; a curve run cannot be kept, so an object
// with one is drawn again each time.
struct CachedObject {
    std::vector<ContourPoint> points;
    bool complete = true;
};

struct PathCacheState {
    ListNode* listener = nullptr;
    Document* document = nullptr;
    DocDrawSlots saved{};
    std::unordered_map<ObjectKey, CachedObject, ObjectKeyHash> cache;
    CachedObject* current = nullptr;
    bool replaying = false;
};

std::unique_ptr<PathCacheState> gState;
int64_t gCaptured = 0;

ObjectKey keyOf(DocObject* obj) {
    return plot_objectKey(obj);
}

void replayPoints(Document* doc, const ContourPoint* points, int32_t count) {
    const DocDrawSlots& slots = gState->saved;
    const ContourPoint* arcMiddle = nullptr;
    const ContourPoint* previous = nullptr;
    const PlotModule* m = plot_module();
    for (const ContourPoint* q = points; q < points + count; ++q) {
        const ContourPoint& p = *q;
        if (m && m->abortRequested) break;
        const int32_t code = p.code & 0xF;
        if (code == PT_START) {
            if (previous && outputWriters.toolUpDown) outputWriters.toolUpDown(1);
            if (slots.moveTo) slots.moveTo(doc, &p);
        } else if (code == PT_ARC) {
            arcMiddle = &p;
        } else if (arcMiddle && previous) {
            const ContourPoint* start = previous == arcMiddle ? nullptr : previous;
            if (slots.arcTo && start) slots.arcTo(doc, start, arcMiddle, &p);
            arcMiddle = nullptr;
        } else if (slots.lineTo) {
            slots.lineTo(doc, &p);
        }
        if (code != PT_ARC) previous = &p;
    }
    if (outputWriters.toolUpDown) outputWriters.toolUpDown(1);
}

void replayPoints(Document* doc, const CachedObject& entry) {
    replayPoints(doc, entry.points.data(), int32_t(entry.points.size()));
}

// The object's complete path as its listeners get it: one loop from each start point.
Path* pathOf(const CachedObject& entry, int32_t id) {
    Path* path = path_create(1);
    if (!path) return nullptr;
    path_setId(path, id);
    const std::vector<ContourPoint>& pts = entry.points;
    for (size_t first = 0; first < pts.size();) {
        size_t end = first + 1;
        while (end < pts.size() && (pts[end].code & 0xF) != PT_START)
            ++end;
        Contour* loop = contour_create(int32_t(end - first));
        if (!loop || contour_insertPoints(loop, 0, &pts[first], int32_t(end - first)) != 0 ||
            path_addLoop(path, loop) != 0) {
            if (loop) contour_destroy(loop);
            path_destroy(path);
            return nullptr;
        }
        first = end;
    }
    return path;
}

void captureMove(Document* doc, const ContourPoint* p) {
    if (gState->current) gState->current->points.push_back(*p);
    if (gState->saved.moveTo) gState->saved.moveTo(doc, p);
}

void captureLine(Document* doc, const ContourPoint* p) {
    if (gState->current) gState->current->points.push_back(*p);
    if (gState->saved.lineTo) gState->saved.lineTo(doc, p);
}

void captureArc(Document* doc, const ContourPoint* start, const ContourPoint* middle,
                const ContourPoint* end) {
    if (gState->current) {
        ContourPoint mid = *middle, last = *end;
        mid.code = PT_ARC;
        last.code = PT_BREAK;
        gState->current->points.push_back(mid);
        gState->current->points.push_back(last);
    }
    if (gState->saved.arcTo) gState->saved.arcTo(doc, start, middle, end);
}

void captureCurve(Document* doc, int32_t first, int32_t last, int32_t closedRun, int32_t endsLoop) {
    if (gState->current) gState->current->complete = false;
    if (gState->saved.curveTo) gState->saved.curveTo(doc, first, last, closedRun, endsLoop);
}

int32_t listen(uint32_t code, intptr_t data, void*) {
    PathCacheState* st = gState.get();
    auto* rec = reinterpret_cast<BusRecordHeader*>(data);
    if (!st || (rec && rec->document != st->document)) return 0;
    Document* doc = st->document;
    switch (code) {
        case MSG_DRAW_OBJECT_BEGIN: {
            if (st->replaying || !rec || !rec->object) return 0;
            st->current = nullptr;
            auto found = st->cache.find(keyOf(rec->object));
            if (found != st->cache.end() && found->second.complete) {
                // Drawn by its group: played from the cache instead.
                st->replaying = true;
                replayPoints(doc, found->second);
                st->replaying = false;
                return 1;
            }
            st->current = &st->cache[keyOf(rec->object)];
            st->current->points.clear();
            st->current->complete = true;
            ++gCaptured;
            DocDrawSlots& slots = doc->drawSlots;
            slots.moveTo = captureMove;
            slots.lineTo = captureLine;
            slots.arcTo = captureArc;
            slots.curveTo = captureCurve;
            return 0;
        }
        case MSG_DRAW_OBJECT_END: {
            if (st->replaying) return 0;
            CachedObject* done = st->current;
            st->current = nullptr;
            if (!done) return 0;
            DocDrawSlots& slots = doc->drawSlots;
            slots.moveTo = st->saved.moveTo;
            slots.lineTo = st->saved.lineTo;
            slots.arcTo = st->saved.arcTo;
            slots.curveTo = st->saved.curveTo;
            // The users of whole object paths (the band fill) get it once, when it is captured.
            if (done->complete && rec && rec->object) {
                if (Path* path = pathOf(*done, rec->object->id)) {
                    PlotJobRecord record{};
                    record.header =
                        BusRecordHeader{BUSREC_JOB, int32_t(sizeof record), doc, rec->object};
                    record.path = path;
                    message_send(MSG_JOB_OBJECT_PATH, reinterpret_cast<intptr_t>(&record), 0);
                    path_destroy(path);
                }
            }
            return 0;
        }
        default:
            return 0;
    }
}

}  // namespace

ObjectKey plot_objectKey(const DocObject* obj) {
    return ObjectKey{obj->document, obj->id};
}

int32_t plot_openPathCache() {
    PlotModule* m = plot_module();
    if (!m || !m->plotState.jobDocument) return PLOT_CACHE_OFF;
    PlotState& s = m->plotState;
    gState = std::make_unique<PathCacheState>();
    gState->document = s.jobDocument;
    gState->saved = s.jobDocument->drawSlots;
    gState->listener = message_register(listen, LISTEN_CLASSES, LISTEN_PRIORITY, nullptr);

    PlotJobRecord want{};
    want.header = BusRecordHeader{BUSREC_JOB, int32_t(sizeof want), s.jobDocument, nullptr};
    message_send(MSG_JOB_WANT_CACHE, reinterpret_cast<intptr_t>(&want), 0);
    const bool repeated = s.enabledSegments > 1 || m->copiesAlong > 1 || m->copiesAcross > 1;
    if (repeated)
        s.flags |= PLOT_F_PATH_CACHE_STATE;
    else
        s.flags &= ~PLOT_F_PATH_CACHE_STATE;
    if ((want.answer || m->optFill) && !s.segmentBetweenElements)
        s.flags |= PLOT_F_PATH_CACHE;
    else
        s.flags &= ~PLOT_F_PATH_CACHE;
    if (!(s.flags & PLOT_F_PATH_CACHE)) {
        message_unregister(gState->listener);
        gState->listener = nullptr;
    }
    return PLOT_CACHE_OK;
}

int32_t plot_closePathCache() {
    if (gState) {
        message_unregister(gState->listener);
        gState.reset();
    }
    if (PlotModule* m = plot_module()) m->plotState.flags &= ~PLOT_F_PATH_CACHE;
    return PLOT_CACHE_OK;
}

int32_t plot_replayObject(Document* doc, DocObject* obj) {
    const PlotModule* m = plot_module();
    if (!gState || !m || !(m->plotState.flags & PLOT_F_PATH_CACHE) || !obj) return PLOT_CACHE_OFF;
    auto found = gState->cache.find(keyOf(obj));
    if (found == gState->cache.end() || !found->second.complete) return PLOT_CACHE_NOT_CACHED;
    if (doc->drawSlots.penSelect) doc->drawSlots.penSelect(doc, obj, 1);
    BusRecordHeader rec{BUSREC_DRAW, int32_t(sizeof rec), doc, obj};
    gState->replaying = true;
    message_send(MSG_DRAW_OBJECT_BEGIN, reinterpret_cast<intptr_t>(&rec), 0);
    replayPoints(doc, found->second);
    message_send(MSG_DRAW_OBJECT_END, reinterpret_cast<intptr_t>(&rec), 0);
    gState->replaying = false;
    return PLOT_CACHE_OK;
}

int32_t plot_replayCachedLoops(Path* path, int32_t units) {
    if (!gState || !path) return PLOT_CACHE_OFF;
    const int32_t n = path_query(path, PATH_Q_LOOPS, nullptr);
    int32_t shown = 0;
    for (int32_t i = 0; i < n; ++i) {
        Contour* loop = nullptr;
        if (path_getLoop(path, i, &loop) != 0 || !loop) continue;
        const int32_t count = contour_query(loop, CONTOUR_Q_COUNT, nullptr);
        if (count > 0) replayPoints(gState->document, contour_getPointData(loop), count);
        const int32_t progress = int32_t(int64_t(units) * (i + 1) / n);
        if (progress != shown) plot_progressStep();
        shown = progress;
    }
    return PLOT_CACHE_OK;
}

int64_t plot_capturedObjects() {
    return gCaptured;
}
