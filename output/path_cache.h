// Path capture, cache and replay: while a job runs, each loop of the outline pass is captured in
// output units (divided by the job's scale), shown to the listeners and replayed into the output
// slots; with the cache on, an object's loops are kept so that further copies and segments replay
// them without another outline pass. Objects are keyed by their document and id, so that objects
// of a placed document never stand in for the host's objects of the same id.
//
// Curve runs: the outline pass announces its loops only while it draws curves as points, so the
// job document draws that way for the whole run. A curve run then reaches the capture as its
// knots (codes 4 and 5) inside its loop, and only the replay rebuilds it in the spline work arrays
// and hands it to the document's curve slot: captured once, sent once.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "core/contour.h"
#include "core/messages.h"

struct Document;
struct DocObject;
struct ListNode;
struct Path;

// An object of the job by identity: a placed document's object of the same id is another object.
struct ObjectKey {
    const Document* document;
    int32_t id;
    bool operator==(const ObjectKey&) const = default;
};
struct ObjectKeyHash {
    size_t operator()(const ObjectKey& k) const noexcept {
        return std::hash<const void*>()(k.document) * 31u + std::hash<int32_t>()(k.id);
    }
};
ObjectKey plot_objectKey(const DocObject* obj);

// The path cache of the running job (PlotState::pathCache).
struct PathCacheState {
    Document* document = nullptr;  // the job document
    ListNode* listener = nullptr;
    Contour* loop = nullptr;  // the loop being captured
    void (*savedMoveTo)(Document*, const ContourPoint*) = nullptr;
    void (*savedLineTo)(Document*, const ContourPoint*) = nullptr;
    uint32_t savedViewFlags = 0;
    Path* current = nullptr;  // the cache path of the object being drawn
    const DocObject* currentObject = nullptr;
    std::unordered_map<ObjectKey, Path*, ObjectKeyHash> cache;
    bool splinesTaken = false;  // the job holds the spline work arrays
    bool replaying = false;     // inside plot_replayObject
};

// Results of the path cache.
enum : int32_t {
    PLOT_CACHE_OK = 0,
    PLOT_CACHE_OFF = -1,         // no job document, or the cache is off
    PLOT_CACHE_NO_MEMORY = -2,   // open: no memory
    PLOT_CACHE_NOT_CACHED = -2,  // replay: the object is not in the cache
    PLOT_CACHE_OUTSIDE = 1,      // replayLoop: the loop lies outside the segment
};

// At job start, after the writers are bound: the capture listens from now on; the cache is on
// when a listener asks for it or the band fill is on, and the job does not segment between
// elements.
int32_t plot_openPathCache();
// At job end: stops listening, frees the cache. PLOT_CACHE_OK.
int32_t plot_closePathCache();
// Plays the object's cached loops through the document's slots with its begin and end messages.
int32_t plot_replayObject(Document* doc, DocObject* obj);
// Plays every loop of the path through the job document's output slots; one progress step each
// time units x (loops played) / loops grows. PLOT_CACHE_OFF outside a job.
int32_t plot_replayCachedLoops(Path* path, int32_t units);
// One loop into the job document's slots, with the tool lifted afterwards; PLOT_CACHE_OUTSIDE,
// with nothing output, when the loop's box misses the segment.
int32_t plot_replayLoop(Contour* loop);
// How many objects the cache has captured since the plot module started (tests and the benchmark
// read it).
int64_t plot_capturedObjects();
