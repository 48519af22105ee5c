// The node editor's loops in contour files. The loops of the object being point-edited (the head
// of the document's selection, a point-data object with its loop store open) are written as a
// compact or raw contour file in the object's own frame, its rotation, slant and mirroring undone;
// the loops of a contour file of any form are read into new loops of the store, turned, slanted,
// mirrored and sized like the object.
#pragma once

#include <cstddef>
#include <cstdint>

struct DocObject;
struct Document;

// Flags of cfile_writeLoops.
enum : uint32_t {
    CFILE_LOOPS_SELECTED = 0x2,     // only selected points; each run of them becomes a loop
    CFILE_LOOPS_MARKED = 0x4,       // only loops showing point markers; clears CFILE_LOOPS_SELECTED
    CFILE_LOOPS_TAKE_SIZE = 0x80,   // the object takes the file's size, origin and box (compact)
    CFILE_LOOPS_RUN_ENDS = 0x100,   // with CFILE_LOOPS_SELECTED: each run ends with code 2
    CFILE_LOOPS_RAW = 0x200,        // raw form (version 512); else compact (version 1024)
    CFILE_LOOPS_NO_ORIGIN = 0x400,  // the reference box's corner is not subtracted
};
// The value argument of cfile_writeLoops that keeps the object's size whatever the flags say.
constexpr int32_t CFILE_LOOPS_KEEP_SIZE = 2;

// Flags of cfile_readLoops.
enum : uint32_t {
    CFILE_READ_UNDO = 0x1,           // the new loops go into the open undo step (loop building)
    CFILE_READ_SELECTED = 0x2,       // the new points and loops are selected
    CFILE_READ_REF_BOX = 0x10,       // afterwards the reference box from the position and the file
    CFILE_READ_RAW_RELATIVE = 0x20,  // raw points relative to their extent, transformed
    CFILE_READ_OFFSETS = 0x40,       // height and width are offsets added to every point (y and x)
};

// Loops are split so that they stay well inside the largest slot of the store.
constexpr int32_t CFILE_LOOP_SPLIT = 5500;       // records before any point ends a loop
constexpr int32_t CFILE_LOOP_SPLIT_LINE = 4500;  // records before a line point ends it

// The object being point-edited: the head of the document's selection when it is a point-data
// object with its loop store open; null otherwise.
DocObject* cfile_editedObject(Document* doc);

// Writes the edited object's loops into a file of the kind's directory: path a plain name there
// (or a full path), or, for the temp kind, empty: a new temp file whose name goes into path. A
// file that exists is replaced only when the new one is complete. *scale (when given) becomes
// 1.0. With CFILE_LOOPS_TAKE_SIZE (compact form, value not CFILE_LOOPS_KEEP_SIZE) the object
// takes the file's reference size, the reference box's corner as its position and the file's box.
// The number of points written; 0 when the file cannot be opened or written (nothing replaced).
int32_t cfile_writeLoops(Document* doc, char* path, size_t pathSize, int32_t kind, int32_t value,
                         double* scale, uint32_t flags);

// Appends the loops of a contour file (a plain name in the temp directory, or a full path) to the
// edited object's store through the node editor's loop building (document services). Without
// CFILE_READ_OFFSETS a compact file is sized to width x height (its reference size), an older one
// to its extent; otherwise 1 / scale applies (1.0 when 0, 1/40 mm units for the older forms). A
// loop that reaches CFILE_LOOP_SPLIT records (CFILE_LOOP_SPLIT_LINE at a line point) ends with an
// end point that starts the next loop again. The file's point count; 0 when it has none or cannot
// be read.
int32_t cfile_readLoops(Document* doc, const char* path, double height, double width, double scale,
                        uint32_t flags);
