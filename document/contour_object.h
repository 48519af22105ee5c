// Contour (point-data) objects: an outline kept as a compact contour file in the temp directory,
// named in the object's part-file slots; the object record holds only the placement and the
// file's reference size and box. Here: the slots, new objects, drawing an object from its file
// (and an object's raw contour file), reading an object's loops and making a loop list its file,
// and the raw point streams that the shape operations, importers and plug-ins exchange.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/contour_file.h"
#include "document/doc_object.h"

struct Path;
struct ProgressBox;

// One part-file slot (268 bytes); the array is owned by the object and allocated with
// std::calloc.
struct PartFileSlot {
    char name[256];  // a file in the temp directory; empty: no file
    int32_t reserved1;
    int32_t reserved2;
    int32_t sidePosition;  // -1; a position in the clipboard side file while it is pasted
};
static_assert(sizeof(PartFileSlot) == 268);

// Message texts.
enum : int {
    RES_STR_SYMBOL_NOT_FOUND = 2012,  // with the file name
};

// Result codes of the part-file slots.
enum : int {
    CONTOUR_OBJ_ERR_NULL = -1,    // no object
    CONTOUR_OBJ_ERR_MEMORY = -2,  // no memory for the slot
};

// Flags of contour_writeRawFile and contour_loadObjectExtent.
enum : uint32_t {
    CONTOUR_RAW_DESTROY = 0x1,    // the path is destroyed afterwards
    CONTOUR_RAW_NORMALISE = 0x2,  // fillers out, starts and ends coded, closed loops kept closed
};
enum : int32_t { CONTOUR_EXTENT_KEEP_SIZE = 0x1 };

// Gives the object one empty part-file slot (partFileCount 1), replacing a slot array it had (the
// files named there are not touched). 0; CONTOUR_OBJ_ERR_NULL for a null object,
// CONTOUR_OBJ_ERR_MEMORY without memory.
int contour_initFileSlots(Document* doc, DocObject* obj);

// The number of points in the object's first part file; 0 when it has none or it cannot be read.
int32_t contour_firstPartPoints(const DocObject* obj);

// A new point-data object, the only selected one, whose part file holds just a header (no points,
// no loops). 1; 0 when no object could be made.
int contour_newObject(Document* doc);

// The point-data drawer: streams the object's file through the outline pass (a symbol object's
// library the same way). A shape or path that holds a text gathers its outline as the boundary
// of its text and then draws the text into it or along it. A file that cannot be opened or read
// is kept as DOC_REPORT_SYMBOL_NOT_FOUND with its name; an empty file draws nothing.
void contour_drawObject(Document* doc, DocObject* obj);

// Draws the raw contour file named in the object's tempFile (its additional contours) through a
// pass of its own; textLine is handed to the pass. Nothing without a file; a file that cannot be
// opened is kept as DOC_REPORT_NO_TEMPFILE.
void contour_drawRawObject(Document* doc, DocObject* obj, int32_t textLine);

// The object's loops as a new path: every loop starts at a code-1 point (points before the first
// one are dropped); the older integer forms are measured from the file's minimum. Null when the
// file cannot be read, holds no points, or without memory; when memory runs out during reading,
// the loops read so far.
Path* contour_readObjectLoops(Document* doc, DocObject* obj);

// Writes the path (consumed in every case) as the object's compact file in its first part-file
// slot (a new temp file when the slot is empty) and takes the file's reference size and box over
// as the object's size; with CONTOUR_EXTENT_KEEP_SIZE the reference size is the object's present
// width and height. The object is marked edited by dialog. 0; otherwise the writer's result
// (CFILE_E_*, or 1 when cancelled on the progress box), and the object is unchanged.
int contour_loadObjectExtent(Document* doc, DocObject* obj, Path* path, int32_t flags,
                             ProgressBox* progress);

// Reads a raw point stream (a plain name in the temp directory, or a full path): the first point
// starts a loop whatever its code, and so does every point whose code has 1 in its low four bits.
// The header goes to *header when given. Null when the file cannot be opened or its header read,
// or without memory; a stream shorter than its count ends where the file ends.
Path* contour_readRawFile(const char* name, PointStreamHeader* header);

// Writes the path's loops over an existing file (not created, not truncated) as a raw point
// stream: the header given, or one made from the path's count and box; the first point of each
// loop with code 1. The header's count is corrected to the points written. With
// CONTOUR_RAW_NORMALISE each loop loses its filler points, starts with code 1 and ends with code 2,
// and a loop that was closed is closed again when the fillers took its closing point. With
// CONTOUR_RAW_DESTROY the path is destroyed in every case. 0; -1 for a null path, a file that
// cannot be opened or a failed write.
int contour_writeRawFile(const char* name, const PointStreamHeader* header, Path* path,
                         uint32_t flags);
