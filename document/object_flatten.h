// Flattening objects into contour objects: the outline of one object, or of the selection, as
// every kind draws it through the document's drawing slots, collected into one contour file. As a
// command the objects are replaced by a single point-data object that owns the file; the shape
// operations take the file alone, in drawing coordinates, with each loop's orientation marked in
// its start code when they ask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/contour.h"
#include "document/doc_object.h"
#include "document/document.h"

// Flags of cfile_flattenObjects.
constexpr uint32_t CFILE_FLAT_COMPACT = 0x1;  // compact form (version 1024), else the raw form
constexpr uint32_t CFILE_FLAT_ALL = 0x4;      // no OBJ_NO_FLATTEN test; bitmaps and plug-in
                                              // objects give their frame rectangle

// What one flattening collects; current for the duration of one call.
struct OutlineCollectState {
    int32_t pointCount;
    int32_t loopCount;
    std::vector<ContourPoint> stream;  // the points as they came, codes marked
    double minX, maxX, minY, maxY;
    double startX, startY;  // first point of the current loop
    double prevX, prevY;
    double area;         // running signed-area sum of the current loop
    size_t startOffset;  // the current loop's start record in stream
    int16_t loopOpen;    // a loop was started and not yet finished
    int16_t markOrientation;
    uint32_t flags;
};

// The module's record: the collection that runs, and the name of the file written last.
struct FlattenModule {
    OutlineCollectState* current = nullptr;
    std::string lastFile;
};
FlattenModule& cfile_flattenModule();
void cfile_resetFlattenModule();

// Flattens the object, or the selection for null (its head becomes the contour object), into the
// file of that plain name in the temp directory, or a new temp file for null. absolute: drawing
// coordinates, else relative to the extent's lower-left. fileOnly: only the file is written.
// keepOthers: the other selected objects stay. markOrientation: a counter-clockwise loop's start
// gets code 129. 1 done; 0 nothing done (a restricted object, no outline, a name that is not a
// plain name, or a file that cannot be written: no file is left then).
int16_t cfile_flattenObjects(Document* doc, DocObject* obj, const char* path, uint32_t flags,
                             int16_t absolute, int16_t fileOnly, int16_t keepOthers,
                             int16_t markOrientation);

// The steps: the outlines streamed into the current state, the point slot installed while they
// run, and the close of a loop's area sum that marks its start.
void cfile_collectOutlines(Document* doc, DocObject* obj);
void cfile_collectPoint(Document* doc, const ContourPoint* p);
void cfile_finishLoopOrientation();
