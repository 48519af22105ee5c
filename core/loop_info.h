// Loop files of the shape operations: raw contour files (version 512) in the temp directory, one
// loop after another, each opened by a start point. Services: marking each loop's orientation in
// its start code (129 for positive area, that is counter-clockwise with y up), a table of the
// loops with extent, closedness and nesting depth, rewriting the file so that every loop runs in
// the direction its depth calls for, and removing filler points.
//
// Every count read from a file and every table entry is checked against the file's size: a short
// or damaged file gives CFILE_E_DAMAGED (core/contour_file.h) and is left as it was.
#pragma once

#include <cstdint>

struct LoopInfo {
    int32_t firstIndex;  // index of the start point (at file offset 90 + 20 * index)
    int32_t pointCount;  // start point included
    double firstX, firstY;
    double minX, maxX, minY, maxY;
    int16_t positive;  // 0x80 as read from the start code; loop_orientStream toggles 0 and 1
    int16_t closed;    // last point within the tolerance of the start, in x and in y
    int32_t depth;     // closed loops (other than this one) that contain the start point
    int32_t spare;
};

// Rewrites every start point with code 1, or 129 when its loop's signed area (closing edge
// included) is above 0; the number of loops goes to *loops. count -1: the header's point count.
// Afterwards the descriptor stands behind the points. 1, or a CFILE_E_* code.
int loop_markOrientation(int fd, int32_t count, int32_t* loops);

// Allocates the table (free it with loop_freeInfos) and fills it from the file: a point with code
// 1 (low four bits), and the very first point whatever its code, opens a loop; the last point of a
// closed loop is moved exactly onto its start with code 2; then the nesting depths (a loop's
// depth counts the closed loops around its start; when the start lies on such a loop's outline,
// the loop's first point off that outline decides). The table has
// room for the expected count and for every loop found (a different number is kept as
// CORE_REPORT_LOOPS_ABOVE or _BELOW); the number found goes to *found when given. With fd < 0 the
// table holds expected zeroed records. 1; 0 when expected is 0 or memory is short (*out null);
// CFILE_E_* for a damaged file.
int loop_buildInfos(int fd, LoopInfo** out, int32_t expected, double tolerance,
                    int32_t* found = nullptr);
void loop_freeInfos(LoopInfo* table);

// Copies the file (a plain name in the temp directory, open as *fd) loop by loop into a new temp
// file, reversing a loop when (positive and even depth) or (not positive and odd depth), never
// with keep, the decision negated with invert; a reversed loop's positive flag toggles. Every start
// is written with code 1; a reversed loop's old start gets code 2. The new file then replaces the
// old one under its name and is opened into *fd. 1, or a CFILE_E_* code (the file unchanged).
int loop_orientStream(int* fd, const char* name, LoopInfo* table, int32_t count, int16_t invert,
                      int16_t keep);

// Removes the points whose code is exactly 15 in place, reduces the other codes to their low four
// bits and stores the new point count in the header (the file is not shortened). The number of
// points kept, or a CFILE_E_* code.
int loop_compactStream(int fd);

// What is to be told goes to core's reports (core/user_reports.h): the loop count, and an
// internal error number when memory runs short.
