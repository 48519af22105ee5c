// Offset contours: lines that run parallel to an object's outline at signed distances (positive to
// the left of the direction of travel), and the removal of the self-crossings that an offset walk
// leaves behind.
//
// The walk places one offset point per outline point: corners joined by intersecting the two
// offset lines, sharp convex corners cut perpendicular to their bisector at 1.5 times the distance,
// concave corners given two points whose small reversed loop the removal cuts away, spline runs
// followed along their normals. Raw offset points go to a scratch stream in the temp directory;
// the removal takes one loop at a time from there into the result loop file. It cuts each loop at
// its crossings (found by a sweep over the segments' boxes) and keeps, of a closed loop, the
// pieces that bound the region its source loop encloses by winding number: where the offset is
// wider than a flattened curve is tight, the small loops of neighbouring corners overlap and a
// running count of crossings no longer tells them from the offset. The merge of a result goes by
// winding numbers too, so that counters stay counters when they grow through their outline.
//
// The contour parameters are fields of the object record (document/doc_object.h):
// contourDistances (a slot whose absolute value is not above 0.001 is empty), extraContours,
// keepOriginal, needsRebuild, cutCorners, cornerAngle and the direction check bit
// OBJ_D_CHECK_DIRECTION of displayFlags. The object's name names the source loop file and its
// tempFile the result loop file; both must be plain names of files in the private temp directory.
#pragma once

#include <cstdint>
#include <vector>

#include "core/contour.h"
#include "document/doc_object.h"
#include "platform/unique_fd.h"

struct Path;

// Results of the module's file steps.
enum : int {
    OFS_OK = 1,
    OFS_E_OPEN = -1,     // a file that cannot be opened or created
    OFS_E_REFUSED = -2,  // a file name that is not a plain name of the temp directory
    OFS_E_MEMORY = -3,   // memory ran short
    OFS_E_WRITE = -4,    // a write failed
    OFS_E_DAMAGED = -5,  // a loop file whose counts do not fit it
};

// One entry per raw offset loop, written by whoever runs the removal.
struct OffsetLoopInfo {
    int32_t firstIndex;  // first raw offset point of the loop
    int32_t lastIndex;   // its last raw offset point
    int16_t used;        // written by an offset run
    int16_t closed;      // the source loop is closed
    int16_t positiveArea;
};

// One crossing as seen from one of the two segments it lies on.
struct OffsetCrossing {
    double x, y;
    double distance;   // from the start point of the segment
    int32_t index;     // that start point; after insertion the crossing point itself
    int16_t entering;  // a piece of the offset starts here
    int32_t level;     // running nesting level along the loop
};

// The state of one offset run; the removal reads its table, side and tolerances.
struct OffsetRun {
    UniqueFd scratch;  // raw offset point k at byte 90 + 20 k; none when closed
    int32_t rawCount;  // raw points written
    std::vector<OffsetLoopInfo> loops;
    int32_t loopCount;        // entries of loops in use; the removal sets it to the pieces it wrote
    ContourPoint last;        // the last emitted point
    double closingTolerance;  // also the joining tolerance of the removal
    double compareTolerance;
    int16_t side;  // 1: the offset lies to the left of the direction of travel
    // Raw points not yet written, from index bufferBase on.
    int32_t bufferBase;
    std::vector<ContourPoint> buffer;
    int16_t failed;    // a write of the scratch stream failed
    int16_t inMemory;  // the raw points stay in buffer (no scratch stream)
};

// The module's record. The run, and with it the closing tolerance of the latest offset run, stays
// for callers that run the removal on their own.
struct ContourOffsetModule {
    OffsetRun run;
};
ContourOffsetModule& contour_offsetModule();
// Back to the state at start; a scratch stream left open is closed.
void contour_resetOffsetModule();

// Computes the offset contours of the object for every used distance slot. With points null the
// points come from the loop file named by the object's name; otherwise the count points given are
// used (the direction check may reverse loops of the array in place). createNew 1 starts the
// result file afresh: a new temp file when the object names none (its name goes into tempFile),
// else the named file truncated, or a new temp file in its place when it no longer exists.
// createNew 0 appends to the named result file. mergeResult 1 merges the finished file's loops
// into the region they enclose together (contour_mergeOffsetLoops). A name that is not a plain name
// of the temp directory, or a symbolic link there, is refused: the run ends and no file is created
// or changed. needsRebuild is 0 afterwards (unless the spline work arrays could not be had; then
// nothing happens but the message).
void calcContour(DocObject* object, ContourPoint* points, int count, int16_t createNew,
                 int16_t mergeResult);

// Offsets every loop of the loop file source (a plain name in the temp directory, re-oriented by
// nesting on the way: outer loops clockwise) by distance into a new temp loop file whose name goes
// to destination (at least 256 characters). The point count of the result; 0 when nothing could
// be made (destination then stays empty unless a result file was made).
int contour_offsetFile(const char* source, char* destination, double distance, int16_t mergeResult);

// Writes one raw offset point to the run's scratch stream at index, or at the next free index for
// -1 (the raw count grows). Remembers it as the last emitted point.
void contour_emitPoint(int index, int code, double x, double y);

// The merge of a result whose outer loops run clockwise (as orientation by nesting leaves them):
// the region its closed loops enclose together, where the winding number is negative (counters
// that break through their outline stay counters), written back into the file name (a plain name
// in the temp directory) as loops that cross nowhere. Open loops stay as they are. Returns the
// descriptor of the merged file, which has taken the name (fd is closed), or fd itself for a file
// without closed loops; -1 on failure, with fd open and its file unchanged.
int contour_mergeOffsetLoops(int fd, const char* name);

// The raw offset of one loop in memory (its next point after the last is point 1; only the last
// point ends it), appended to out with its entry in info (indices into out). Corners sharper than
// limit (radians) are cut when cut is set. False when memory ran short; the caller holds the
// spline work arrays.
bool contour_offsetLoop(const ContourPoint* pts, int32_t count, double distance, bool cut,
                        double limit, double closingTolerance, Contour* out, OffsetLoopInfo* info);

// The self-crossing removal of the run's loops: reads each loop of the table from scratchFile and
// writes the kept pieces to resultFile at its current position (which then stands behind them).
// The number of points written; the run's loop count becomes the number of pieces.
int calc_intersect(int scratchFile, int resultFile);

// The same for one loop in memory: the crossing points are inserted into loop; a new path holds
// the kept pieces, each a new contour. Null when its records cannot be allocated.
Path* contour_removeSelfCrossings(Contour* loop, OffsetLoopInfo* info, int16_t side);
