// Path capture, cache and replay: while a job runs, each loop of the outline pass is captured,
// shown to the listeners and replayed into the output slots; with the cache on, an object's loops
// are kept so that further copies and segments replay them without another outline pass. Objects
// are keyed by their document and id, so that objects of a placed document never stand in for the
// host's objects of the same id.
#pragma once

#include <cstdint>
#include <functional>

#include "core/messages.h"

struct Document;
struct DocObject;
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

// The record of the job's path messages (MSG_JOB_OBJECT_PATH: the object's complete path, a
// Path*, sent once when the object is captured); a listener that needs the cache answers
// MSG_JOB_WANT_CACHE by setting answer to 1.
struct PlotJobRecord {
    BusRecordHeader header;
    void* path;
    int32_t answer;
};

// Results of the path cache.
enum : int32_t {
    PLOT_CACHE_OK = 0,
    PLOT_CACHE_OFF = -1,         // no job document, or the cache is off
    PLOT_CACHE_NO_MEMORY = -2,   // open: no memory
    PLOT_CACHE_NOT_CACHED = -2,  // replay: the object is not in the cache
    PLOT_CACHE_OUTSIDE = 1,      // replayLoop: the loop lies outside the segment
};

int32_t plot_openPathCache();
int32_t plot_closePathCache();
// Plays the object's cached loops through the document's slots with its begin and end messages.
int32_t plot_replayObject(Document* doc, DocObject* obj);
// Plays every loop of the path through the job document's output slots; one progress step each
// time units x (loops played) / loops grows. PLOT_CACHE_OFF outside a job.
int32_t plot_replayCachedLoops(Path* path, int32_t units);
// How many times the outline pass ran for objects while the cache was open (tests and the
// benchmark read it).
int64_t plot_capturedObjects();
