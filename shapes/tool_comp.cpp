#include "shapes/tool_comp.h"

#include <new>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/path.h"
#include "core/settings_access.h"
#include "output/path_cache.h"
#include "shapes/outer_contour.h"

namespace {

constexpr uint32_t kListenClasses = 0xB0000000u;
constexpr int32_t kListenPriority = 8500;  // before the corner rounding: offset, then round
constexpr double kNesting = 0.05;
constexpr const char* kRadiusKey = "PLOTKONTDIST";

CompModule gModule;

// The record's path offset by the tool radius; the replaced path is the module's to free.
void compensate(CompSettings& s, PlotJobRecord& rec) {
    OuterOutlineRequest rq{OUTER_CUT_CORNERS, static_cast<Path*>(rec.path), s.toolRadius, 0};
    if (contour_buildOuterOutline(&rq) != OUTER_OK || !rq.path) return;
    path_destroy(static_cast<Path*>(rec.path));
    rec.path = rq.path;
}

void replayBegin(CompSettings& s, PlotJobRecord& rec) {
    Path* path = static_cast<Path*>(rec.path);
    if (s.orderCheckOn && !s.legendActive && !s.replaying && s.pathCached) {
        // Held back: the loop is cut with the others of its object once they are all known.
        if (!s.collected) s.collected = path_create(1);
        if (s.collected) path_appendLoops(s.collected, path, 1);
        return;
    }
    if (s.compensationOn && !s.legendActive) compensate(s, rec);
}

void replayEnd(CompSettings& s, PlotJobRecord& rec) {
    if (!s.orderCheckOn || s.legendActive || s.replaying || !s.pathCached || !s.collected) return;
    path_appendLoops(static_cast<Path*>(rec.path), s.collected, 1);
    path_destroy(s.collected);
    s.collected = nullptr;
}

// The object's complete cached path: sorted and oriented by nesting, shown to the listeners of
// the replay (this module's compensation, then the corner rounding) and cut. The cache takes the
// loops as they were cut, so that further copies and segments cut the same.
void orderedOutput(CompSettings& s, PlotJobRecord& object) {
    Path* cached = static_cast<Path*>(object.path);
    if (!cached) return;
    PathNormaliseRequest norm{PATH_NORM_SORT | PATH_NORM_ORIENT, cached};
    path_normaliseLoops(&norm, kNesting);
    Path* work = path_clone(cached);
    if (work) {
        s.replaying = 1;
        PlotJobRecord rec{};
        rec.header =
            BusRecordHeader{BUSREC_JOB, int32_t(sizeof rec), object.header.document, nullptr};
        rec.path = work;
        message_send(MSG_JOB_REPLAY_BEGIN, reinterpret_cast<intptr_t>(&rec), 0);
        message_send(MSG_JOB_REPLAY_END, reinterpret_cast<intptr_t>(&rec), 0);
        if (rec.path) {
            plot_replayCachedLoops(static_cast<Path*>(rec.path), 0);
            path_clear(cached, 1);
            path_appendLoops(cached, static_cast<Path*>(rec.path), 1);
            path_destroy(static_cast<Path*>(rec.path));
        }
    }
    s.replaying = 0;
    s.pathCached = 0;
}

}  // namespace

CompModule& comp_module() {
    return gModule;
}

int comp_initModule() {
    if (gModule.settings) return 0;
    CompSettings* s = new (std::nothrow) CompSettings();
    if (!s) return 0;  // no compensation: loops are cut as drawn
    ini_getDouble(cfg_iniSection(), kRadiusKey, &s->toolRadius, 2.0);
    s->listener = message_register(comp_listener, kListenClasses, kListenPriority, nullptr);
    gModule.settings = s;
    return 0;
}

int comp_cleanupModule() {
    CompSettings* s = gModule.settings;
    if (!s) return 0;
    if (s->listener) message_unregister(s->listener);
    ini_putDouble(cfg_iniSection(), kRadiusKey, s->toolRadius);
    if (s->collected) path_destroy(s->collected);
    delete s;
    gModule.settings = nullptr;
    return 0;
}

int32_t comp_listener(uint32_t code, intptr_t data, void*) {
    CompSettings* s = gModule.settings;
    if (!s) return 0;
    auto* rec = reinterpret_cast<PlotJobRecord*>(data);
    switch (code) {
        case MSG_JOB_RUN_BEGIN:
        case MSG_JOB_LEGEND_DONE:
            s->legendActive = 0;
            return 0;
        case MSG_JOB_LEGEND:
            s->legendActive = 1;
            return 0;
        case MSG_JOB_WANT_CACHE:
            if (s->orderCheckOn && rec) rec->answer = 1;
            return 0;
        case MSG_JOB_PATH_CACHED:
            s->pathCached = 1;
            return 0;
        case MSG_JOB_REPLAY_BEGIN:
            if (rec && rec->path) replayBegin(*s, *rec);
            return 0;
        case MSG_JOB_REPLAY_END:
            if (rec && rec->path) replayEnd(*s, *rec);
            return 0;
        case MSG_JOB_OBJECT_PATH:
            if (rec && s->orderCheckOn && !s->legendActive && s->pathCached)
                orderedOutput(*s, *rec);
            return 0;
        default:
            return 0;
    }
}
