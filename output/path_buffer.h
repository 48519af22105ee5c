// The path buffer: the points of a job's output path kept in a temp file, so that a writer can
// send a whole path once it is complete; optionally with the box of every loop and with loops
// whose end lies near their start closed onto it. One buffer at a time, reached through the
// module.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/unique_fd.h"

struct Document;

// Flags of the buffer.
enum : int32_t {
    PATHBUF_F_LOOP_BOXES = 0x1,
    PATHBUF_F_CLOSE_LOOPS = 0x2,
    PATHBUF_F_CLOSING_STOPPED = 0x8000,  // set by the buffer, cleared by a reset
};

// Results of the buffer's calls.
enum PathBufferResult : int {
    PATHBUF_OK = 0,
    PATHBUF_ERR_NONE_OPEN = -1,  // reset, close or read with no buffer
    PATHBUF_ERR_OPEN = -1,       // no memory or no temp file at open
    PATHBUF_ERR_IO = -2,         // the temp file refused a write or a read
};

// The size of one record in the temp file: int32 code, double x, double y.
constexpr int32_t PATHBUF_RECORD_SIZE = 20;

struct PathLoopBox {
    double maxY, minX, minY, maxX;
    int32_t pointCount;
};
// The empty box: maxY and maxX one tenth of the most negative double, minX and minY the largest.
PathLoopBox cmdl_emptyLoopBox();

// One record read back: the caller's point code and the point in device scale.
struct PathRecord {
    int32_t code;
    double x, y;
};

struct PathBuffer {
    int32_t flags = 0;
    char tempName[256] = {};
    UniqueFd fd;
    int64_t writePos = 0;  // where the next record goes
    int32_t pointCount = 0;
    int32_t loopCount = 0;
    double loopStart[2] = {};
    double lastPoint[2] = {};
    double closeTolerance = 0;
    PathLoopBox totalBox = {};
    std::vector<PathLoopBox> loops;  // one per finished loop, only with PATHBUF_F_LOOP_BOXES
    PathLoopBox currentLoop = {};
    int16_t curveMark = 0;
    // A write to the temp file failed: the path it holds is not the one given.
    int16_t ioFailed = 0;
};

struct PathBufferModule {
    PathBuffer* buffer = nullptr;
};
PathBufferModule& cmdl_pathBufferModule();
// The open buffer, or null.
PathBuffer* cmdl_pathBuffer();

// Opens the buffer with the flags (an open one is closed first) and a new temp file, empty.
// PATHBUF_OK or PATHBUF_ERR_OPEN (no buffer then).
int cmdl_pathBufferOpen(Document* doc, int32_t flags);
// Closes the buffer and deletes its temp file. PATHBUF_OK or PATHBUF_ERR_NONE_OPEN.
int cmdl_pathBufferClose();
// Empties the buffer; the file keeps its bytes, only the first pointCount records count.
// PATHBUF_OK or PATHBUF_ERR_NONE_OPEN.
int cmdl_pathBufferReset();
// Appends a point (across, along in mm) with the code; a null point ends the path.
void cmdl_pathBufferAdd(Document* doc, int32_t code, const double* point);
// The move and draw writers of the printer.
void cmdl_pathBufferMove(Document* doc, const double point[2]);
void cmdl_pathBufferLine(Document* doc, const double point[2]);
// Record index (0 .. pointCount - 1) into *out. PATHBUF_OK, PATHBUF_ERR_NONE_OPEN, or
// PATHBUF_ERR_IO for an index outside the records or a failed read.
int cmdl_pathBufferRead(int32_t index, PathRecord* out);
// All records into *out, in order. PATHBUF_OK, PATHBUF_ERR_NONE_OPEN or PATHBUF_ERR_IO.
int cmdl_pathBufferReadAll(std::vector<PathRecord>* out);
