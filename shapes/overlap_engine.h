// The Boolean operation on loops held in memory: what the file operations of shapes/overlap.h
// run after reading their files. Functions here throw std::bad_alloc; the file operations catch
// it and report.
#pragma once

#include <cstdint>
#include <vector>

#include "shapes/overlap.h"

// The points of one loop file and its loop table.
struct LoopSet {
    std::vector<ContourPoint> pts;
    std::vector<LoopInfo> loops;
};

// Both crossing lists and, per serial, each record's position in its list.
struct CrossingLists {
    std::vector<CrossingRecord> a, b;
    std::vector<int32_t> posA, posB;  // by serial; -1 for a removed record
    void index();
};

// A record at point on segment; its distance from reference, or 0 at a vertex. Serial, used
// and inside 0.
CrossingRecord ovl_makeRecord(const ContourPoint& point, const ContourPoint& reference,
                              const ContourPoint& next, int32_t segment, int32_t otherLoop,
                              bool atVertex, bool touch);

// The loop table of the points as loop_buildInfos makes it (starts, counts, extents, closed
// within the tolerance with the last point moved onto the start); depths are not computed.
void ovl_buildInfos(LoopSet& set, double tolerance);

void ovl_findCrossings(LoopSet& a, int32_t loopA, LoopSet& b, int32_t loopB, CrossingLists& out);
void ovl_classify(LoopSet& set, int32_t loop, std::vector<CrossingRecord>& records,
                  const LoopSet& other, int32_t otherLoop, int nudge);
// Traces into out (points, counts and extent continue from what it holds). The number of traces
// abandoned and taken back out.
int32_t ovl_trace(const LoopSet& a, int32_t loopA, const LoopSet& b, int32_t loopB,
                  CrossingLists& lists, int keepA, int keepB, int keepFillers, PassOutput& out);

// Which regions an overlay keeps: Boolean, the even-odd region of each of a and b combined by
// keepA and keepB as in the trace; Merge, the union of the loops of a that meet another loop,
// each loop by its own inside whatever its direction, and every loop that meets no other loop
// as it is (all of them with ignoreContacts); Winding, the region the loops of a wind round
// negatively (clockwise, y up), taken as they run.
enum class OvlRule { Boolean, Merge, Winding };
struct OvlOptions {
    OvlRule rule;
    int keepA, keepB;
    bool ignoreContacts;
    bool keepFillers;
    bool splineToPoint;  // code 4 written as 5
    bool reverse;        // the kept region on the left of the result's edges
};

// The operation as an overlay of snapped segments: the result loops (the kept region on the
// right of their edges unless reverse) go to out; b is used by the Boolean rule only. OVL_OK, or
// OVL_E_DAMAGED when the result edges do not close into loops (what was traced stays in out).
int ovl_overlay(const LoopSet& a, const LoopSet* b, const OvlOptions& options, PassOutput& out);

// Output helpers on any pass output.
void ovl_resetOutput(PassOutput& out, int fd);
void ovl_writePoint(PassOutput& out, int32_t code, double x, double y, const LoopWriter& w);
// Appends a point as it is: counted, extent widened, no writer rules.
void ovl_appendRaw(PassOutput& out, const ContourPoint& p);
// Copies points from..to of a set through the writer rules (forwards: codes to four bits).
void ovl_copyPoints(PassOutput& out, const std::vector<ContourPoint>& pts, int32_t from, int32_t to,
                    const LoopWriter& w);
// The points written so far (buffer and file) when fd is -1: the buffer itself.
const std::vector<ContourPoint>& ovl_memoryPoints(const PassOutput& out);
