// The object bitmap cache: an object that took longer to draw than its picture would take to
// store keeps the off-screen result of the screen drawing buffer as its cached picture, which
// later repaints copy into the window instead of drawing the object again, until a change of the
// object or of the view marks it stale. Moves and scrolls move an unclipped picture with its
// object.
//
// The pictures are private to the running program, so they are kept in memory as pictures of
// the GUI layer (within the module's byte budget) instead of temporary files.
#pragma once

#include <cstdint>

#include "core/view_coords.h"
#include "platform/xvt/xvt.h"

struct Document;
struct DocObject;

// ObjectScreenCache::flags
constexpr uint32_t OSC_CACHED = 0x1;   // the stored picture shows the object
constexpr uint32_t OSC_PARTIAL = 0x2;  // the rectangle was clipped to the view when drawn
constexpr uint32_t OSC_LARGE = 0x4;    // a colour picture of the screen's depth

// One record per object, made and freed with it.
struct ObjectScreenCache {
    uint32_t flags;
    Rect16 windowRect;     // where the picture goes; set by each object begin
    WINDOW picture;        // the stored picture; null when the object has none
    int64_t pictureBytes;  // what it takes of the budget
};

// Results.
enum : int {
    OSC_OK = 0,
    OSC_NOT_CACHED = 1,    // the caller draws the object
    OSC_OTHER_DEVICE = 2,  // drawn to another output device: the caller draws it
    OSC_ERR_NO_DOCUMENT = -1,
    OSC_ERR_NO_OBJECT = -2,  // also: no memory for the record
    OSC_ERR_NO_RECORD = -3,
    // Saving and loading a picture.
    OSC_ERR_NO_PICTURE = -1,  // nothing to load, or no picture to save
    OSC_ERR_MEMORY = -2,      // beyond the budget, or a stored picture of another size
};

// Made zero-filled with the object (and its copies): 0, -1 without document, -2 without object
// or memory.
int view_allocObjectCache(Document* doc, DocObject* obj);
// Frees the record and its picture: 0, -1, -2 as above, -3 when the object has none.
int view_freeObjectCache(Document* doc, DocObject* obj);
// Marks pictures stale: of the object, a group's members, the objects and the sign frame of a
// placed document; with no object, of every object of the document and of its shown sign frame.
int view_invalidateObjectCache(Document* doc, DocObject* obj);
// Moves the cached pictures of the object (and of what it holds, as above; with no object of
// every object) by dh, dv pixels; a picture clipped when drawn goes stale instead. 0.
int view_moveObjectCache(Document* doc, DocObject* obj, int16_t dh, int16_t dv);
// Inside a repaint: copies the object's picture into the window. 0 copied; 1 not cached; 2 drawn
// to another output device; -1, -2, -3 as above. A picture that cannot be loaded goes stale and
// the caller draws the object (1); with the trace on it is reported once per object.
int view_drawCachedObject(Document* doc, DocObject* obj);
// At the end of an off-screen object: 1 save its picture, 0 drop it.
int view_shouldKeepBitmap(DocObject* obj);
// The current object's off-screen result becomes its stored picture: 0; -1 without a record or
// result; -2 beyond the budget.
int off_saveBitmap(Document* doc, DocObject* obj);
// The object's stored picture becomes the source of the buffer's copy: 0; -1 none stored; -2 its
// size is not the one the record's rectangle needs.
int off_loadBitmap(Document* doc, DocObject* obj);

// The records of the document's sign frame and objects (from the back), for a drawing that must
// leave them as they were; null without memory. Restore writes them back in the same order and
// frees the snapshot.
struct CacheSnapshot;
CacheSnapshot* view_saveCacheRecords(Document* doc);
int view_restoreCacheRecords(Document* doc, CacheSnapshot* snapshot);
