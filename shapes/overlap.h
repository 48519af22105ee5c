// Polygon Boolean operations on loop files (raw point streams, version 512, in the temp
// directory): union, intersection and both differences of the closed loops of two files, and the
// passes that every shape command shares (spline runs turned into knots and fillers, one complete
// Boolean operation of two files, the merge of all loops of one file).
//
// The operation keeps the loops of both files in memory. The step-wise functions below (crossing
// records, classification by upward rays, the trace from crossing to crossing) follow one set of
// rules with a tolerance of 1e-8 throughout; the shadow passes use them. The complete operation
// and the merge run as an overlay instead: the segments are snapped onto an integer grid so that
// they meet only at their ends, shared edges become one edge, and exact ray counts decide which
// region lies on either side of every edge, so touching, shared and repeated edges give the
// set-theoretic result.
#pragma once

#include <cstdint>
#include <vector>

#include "core/contour.h"
#include "core/contour_file.h"
#include "core/loop_info.h"
#include "core/user_reports.h"

struct ProgressBox;

// Results of the module's operations.
enum : int {
    OVL_OK = 1,
    OVL_E_OPEN = -1,     // no file, or one that cannot be opened or created
    OVL_E_MEMORY = -3,   // memory ran short; the operation was cancelled
    OVL_E_WRITE = -4,    // a write failed
    OVL_E_DAMAGED = -5,  // counts that do not fit the file, or a damaged loop table
};

// What the shape operations have to tell the user, kept in the module's record for the command
// layer to show (shapes/ui/shape_reports.h): the library runs without a screen as well.
enum : int32_t {
    OVL_MSG_NO_TEMPFILE = 1,       // a loop file could not be opened
    OVL_MSG_NO_BUFFER,             // no memory for the drawing buffer
    OVL_MSG_NO_DRAW_SPLINES,       // no memory for the splines of a drawing
    OVL_MSG_NO_CONTOUR_SPLINES,    // no memory for the splines of a contour
    OVL_MSG_NO_LOOP_INFO,          // no memory for the loop table of a contour
    OVL_MSG_NO_CROSSING_ARRAY,     // no memory for the crossings of a contour
    OVL_MSG_NO_CROSSING_INSERT,    // no memory to insert the crossings of a contour
    OVL_MSG_MERGED_OFFSET_OPEN,    // the merged offset does not close into loops
    OVL_MSG_LOOP_LEFT_OUT,         // a result loop of the stepwise operation does not close
    OVL_MSG_OVERLAP_OPEN,          // the result of a Boolean operation does not close
    OVL_MSG_MERGE_OPEN,            // the merge of one file does not close
    OVL_MSG_NO_TRAPPING,           // the trapping could not be computed
    OVL_MSG_NO_SHADOW,             // the shadow could not be computed
    OVL_MSG_SLICE_FAILED,          // the slice was cancelled
    OVL_MSG_INTERNAL_ERROR,        // value the internal error number (shown with 0)
    OVL_MSG_MERGE_INTERNAL_ERROR,  // ... of a merge (shown with 1)
};

// Internal error numbers shown in the fatal-error box (with the value 0, or 1 for the merge).
enum : int32_t {
    OVL_ERR_LOOP_INFOS = 1012,
    OVL_ERR_CROSSINGS = 1013,
    OVL_ERR_BACKWARD_COPY = 1014,
};

// Results of overlap_intersectSegments.
enum : int {
    OVL_X_CROSSING = 1,    // the lines cross inside both segments
    OVL_X_OUTSIDE = 2,     // the lines cross outside a segment
    OVL_X_PARALLEL = 3,    // parallel and not collinear, or collinear without overlap
    OVL_X_P1_IN_B = 0x80,  // collinear: the end points that lie within the other segment
    OVL_X_P2_IN_B = 0x40,
    OVL_X_P3_IN_A = 0x20,
    OVL_X_P4_IN_A = 0x10,
    OVL_X_P1_IS_P3 = 0x100,  // coincident end points, after one segment was found inside the
    OVL_X_P1_IS_P4 = 0x200,  // other
    OVL_X_P2_IS_P3 = 0x400,
    OVL_X_P2_IS_P4 = 0x800,
};

// Flags on the point codes of shadow side edges.
constexpr int32_t OVL_EDGE_START = 0x2000;
constexpr int32_t OVL_EDGE_END = 0x4000;

// One crossing as seen from one file.
struct CrossingRecord {
    int32_t segment;  // index of the point at which the carrying segment starts
    double distance;  // from that point; exactly 0 for a crossing attributed to a vertex
    double x, y;
    double nextX, nextY;  // far end of the piece that begins here
    int32_t serial;       // shared by the two records of one crossing
    int32_t otherLoop;    // loop of the other file on which the crossing lies
    int16_t used;
    int16_t touch;   // end of a collinear overlap or a marked shared vertex
    int16_t inside;  // the piece that starts here lies inside the other file's region
};

// How points go into the output.
struct LoopWriter {
    int16_t reverse;
    int16_t splineToPoint;  // code 4 written as 5
    int16_t keepFillers;
    int16_t shift;
    double dx, dy;
    int32_t codeAdd;
};

// The output of the current pass. Points go through a buffer and reach the file at
// overlap_flushOutput; fd -1 keeps them in memory only.
struct PassOutput {
    int fd;
    int32_t pointCount;
    int32_t loopCount;
    int32_t lastCode;  // before codeAdd
    double lastX, lastY;
    int16_t haveLast;
    double minX, minY, maxX, maxY;
    PointStreamHeader header;  // what overlap_flushOutput writes, count and extent updated
    int32_t bufferBase;        // index of the first buffered point
    std::vector<ContourPoint> buffer;
    int16_t failed;  // a write failed
};

constexpr double OVL_EXTENT_MIN_START = 1.7976931348623157e308;
constexpr double OVL_EXTENT_MAX_START = -1.7976931348623158e307;

// The module's record: the crossing count of the last search, the output of the current pass,
// the progress box of the running shape command (null for none), stepped through core's
// progressStep service, and the reports (OVL_MSG_*) not yet shown, oldest first, each as often as
// it happened.
struct OverlapModule {
    int32_t crossingCount;
    PassOutput output;
    ProgressBox* progress;
    UserReports reports;
};
OverlapModule& overlap_module();
// The reports not yet shown, oldest first; the record keeps none after.
std::vector<UserReport> overlap_takeReports();
// Back to the state at start (closes nothing).
void overlap_resetModule();

// --- Output ---------------------------------------------------------------------------------

// Makes fd the output: writes a header with count 0 and the start extent, the rest of the header
// taken from base (null: a plain header), and resets the counters. OVL_OK or OVL_E_WRITE.
int overlap_startOutput(int fd, const PointStreamHeader* base);
// Continues the output in fd after the points its header counts, with its count and extent.
int overlap_continueOutput(int fd);
// Writes the buffered points and the header (magic, version, count, extent). OVL_OK, or
// OVL_E_WRITE when any write of the output failed.
int overlap_flushOutput();

// One point to the output by the writer's rules: fillers dropped unless kept, code 4 as 5 with
// splineToPoint, the shift added; a point other than a loop start on the last written point is
// dropped, unless the last written code was 5 and this one is not, when it replaces that point.
void overlap_writePoint(int32_t code, double x, double y, const LoopWriter* writer);
// Points from..to (inclusive) of the loop file fd through overlap_writePoint; forwards with codes
// reduced to four bits, backwards (writer reverse) with codes as read. OVL_OK or an error.
int overlap_copyPoints(int fd, int32_t from, int32_t to, const LoopWriter* writer);
// Point index of the loop file fd. OVL_OK or OVL_E_DAMAGED.
int overlap_readPoint(int fd, int32_t index, ContourPoint* out);
// Appends count points of src from index first (count < 0: all of them) to dst, whose header gets
// the new count and extent; fresh: dst starts with a header of count 0 and the start extent.
// Does not touch the pass output. The number of points appended, or an error.
int overlap_appendStream(int src, int dst, int32_t first, int32_t count, int fresh);

// --- The Boolean operation ------------------------------------------------------------------

// Result code of two segments A = p1 -> p2 and B = p3 -> p4; the crossing point goes to out for
// OVL_X_CROSSING and OVL_X_OUTSIDE.
int overlap_intersectSegments(const ContourPoint& p1, const ContourPoint& p2,
                              const ContourPoint& p3, const ContourPoint& p4, ContourPoint* out);

// Fills record number crossingCount of list; commit raises the count (the first record of a pair
// is written without, the second with, so both get the same serial).
void overlap_addCrossing(CrossingRecord* list, const ContourPoint& point,
                         const ContourPoint& reference, const ContourPoint& next, int32_t segment,
                         int32_t otherLoop, int atVertex, int commit, int touch);
// Order of the lists: segment, then distance, then touch records first; 0 for equal.
int overlap_compareCrossings(const CrossingRecord* r1, const CrossingRecord* r2);
// The index in other (crossingCount records) of the record with the serial of list[index];
// crossingCount when there is none.
int32_t overlap_findPartner(const CrossingRecord* list, const CrossingRecord* other, int32_t index);
// The record after index on the same loop, or the loop's first record (wrapped set).
int32_t overlap_nextOnLoop(int32_t index, const CrossingRecord* records, const LoopInfo* loops,
                           int32_t loop, int* wrapped);

// Every crossing of a closed loop of A (all, or loop loopA) with one of B (all, or loopB). The
// two lists (free them with overlap_freeCrossings) hold *count records each, sorted; each loop's
// spare field gets its number of records. OVL_OK, or an error (internal error 1013 for memory).
int overlap_findIntersections(int fdA, LoopInfo* loopsA, int32_t countA, int32_t loopA, int fdB,
                              LoopInfo* loopsB, int32_t countB, int32_t loopB,
                              CrossingRecord** recordsA, CrossingRecord** recordsB, int32_t* count,
                              int showProgress);
void overlap_freeCrossings(CrossingRecord* recordsA, CrossingRecord* recordsB);

// Sets the positive field of every loop in range (all, or loop) and the inside field of every
// record (crossingCount of them) of the file fd: 1 when inside the region of otherFd (all its
// loops, or loop otherLoop of otherLoops) by the even-odd rule. nudge moves the loops' test
// points off the other file's vertices.
int overlap_classifyLoops(int fd, LoopInfo* loops, int32_t count, int32_t loop,
                          CrossingRecord* records, int otherFd, const LoopInfo* otherLoops,
                          int32_t otherLoop, ProgressBox* progress, int nudge);

// Appends the result loops to the pass output and writes its header. keepA, keepB: keep the
// pieces of that file inside the other region. A trace that cannot close is taken back out; the
// loops that did close are written, the user is told, and the result is OVL_E_DAMAGED.
int overlap_traceResult(int fdA, LoopInfo* loopsA, int32_t countA, int32_t loopA, int fdB,
                        LoopInfo* loopsB, int32_t countB, int32_t loopB, CrossingRecord* recordsA,
                        CrossingRecord* recordsB, int32_t count, int keepA, int keepB,
                        int keepFillers);

// --- Passes over loop files -----------------------------------------------------------------

// Rewrites the loop file name (a plain name in the temp directory) so that spline runs become
// their knots with filler points (code 15) at quarter steps between; points whose code has 0 in
// its low three bits are dropped. The number of loops goes to *loopCount. OVL_OK; nothing happens
// for an empty name.
int draw_tempfile(const char* name, int32_t* loopCount, int showProgress);
// Writes the solved spline run first..last of the spline work arrays to the pass output.
void overlap_emitSplineRun(int32_t first, int32_t last, int16_t closed, int32_t endCode);

// The Boolean operation of the files nameA and nameB (plain names in the temp directory): the
// result takes B's place, A is left prepared and oriented. Each file's region is taken by the
// even-odd rule of its loops. The result's loop count stays in the pass output. OVL_OK or an error
// (both files then as far as they got; OVL_E_DAMAGED, reported, when the result does not close
// into loops).
int overlap_combineFiles(const char* nameA, const char* nameB, int keepA, int keepB, int continues,
                         int pass, int passCount);

// The union of all loops of the loop file fd (name: its plain name in the temp directory;
// loopCount -1: counted first): loops that meet another loop (cross, touch or share an edge) are
// united, each loop taken by its own inside whatever its direction; a loop that meets no other
// loop is kept as it is, so one lying inside the union nests there as a hole. The result carries
// no fillers. Returns the descriptor of the merged file, which has taken the name (fd is closed),
// or fd itself for a file without loops; -1 on failure (also when the result does not close into
// loops, which is reported), with fd open and its file unchanged.
int overlap_mergeLoops(int fd, const char* name, int32_t loopCount, int showProgress);

// Direction of a vector in radians.
double overlap_direction(double dx, double dy);
