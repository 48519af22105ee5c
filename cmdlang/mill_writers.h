// The milling machine's buffered G-code with feed control (CMDL_GCODE_JN). The writers collect a
// contour (a move and the cuts and arcs after it) and write it whole when the next move comes or
// the job ends: short segments get a lower feed, and runs that go on nearly straight are marked
// smooth (G9 ... G0). Before the tool goes down for every contour but the first, the machine (or
// the operator with the key 1) confirms that the previous contour is done (JN9999).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/geometry.h"

struct Document;

// The language's row of the language table.
enum : int32_t { MILL_ROW = 48 };

constexpr int32_t MILL_TEXT_SIZE = 512;
constexpr int32_t MILL_BUFFER_START = 50;  // elements the point buffer starts with
// Speeds the operator may give at the job start.
constexpr int32_t MILL_SPEED_MIN = 1;
constexpr int32_t MILL_SPEED_MAX = 999;
// The wait for the machine asks whether to stop after this long (ms).
constexpr uint64_t MILL_WAIT_MAX = 1000000;

// Kinds of the point buffer's elements.
enum : int32_t { MILL_MOVE = 1, MILL_CUT = 2, MILL_ARC = 7 };

struct MillElement {
    int32_t kind;
    double point[2];   // y, x (mm); an arc's end
    double centre[2];  // an arc's centre: y, x
    int16_t clockwise;
    // Computed when the contour is written.
    double length;  // mm x 100 from the previous element's point
    double feed;
    double corner;       // radians at the point, pi = straight on
    int32_t arcRunning;  // added by the arc writer
};

enum : int32_t { MILL_TEXT_BEGIN, MILL_TEXT_END, MILL_TEXT_UP, MILL_TEXT_DOWN, MILL_TEXT_COUNT };

struct MillJobRecord {
    int32_t firstLowering;  // from the plot start until the first lowering
    int32_t arcRunning;     // while the arc writer adds its pieces
    int32_t confirmed;      // the key 1 came while waiting
    double speed;           // device value 0
    double arcRadiusFactor;
    double arcFeedFactor;
    double lineFeedFactor;
    char texts[MILL_TEXT_COUNT][MILL_TEXT_SIZE];       // sections I, E, U, D of the parameter file
    std::unique_ptr<std::vector<MillElement>> points;  // the contour, from begin to end
    long savedHook;                                    // the character hook before the job
    int16_t hookSet;                                   // the job's hook is installed
    int16_t stopped;  // the abort writer ran: the job's last contour stays unwritten
};

struct MillModule {
    std::unique_ptr<MillJobRecord> record;  // also the plot state's per-row data while it lives
};
MillModule& mill_module();
void mill_resetModule();
// The record of the plot window; null while none lives.
MillJobRecord* mill_record();

// "%.2lf" of the value without trailing zeros and then without a trailing "."; "0" when nothing
// is left. text holds at least 32 bytes.
void mill_formatNumber(char* text, double value);
// Writes the collected contour and empties the buffer.
void mill_flushContour();
// Sends "JN9999" and, on a serial port, waits until the machine or the operator confirms with 1,
// the user stops the job, or the stop question after MILL_WAIT_MAX ms is answered with stop.
void mill_waitReady();
// Reads the parameter file's texts and the device values 0 to 3 into the record.
void mill_readParamFile();

int16_t mill_begin(Document* doc);
int16_t mill_end(Document* doc);
int16_t mill_abort(Document* doc);
void mill_toolUpDown(int16_t up);
int16_t mill_jobHook(Document* doc, int32_t phase);
void mill_moveTo(Document* doc, const double point[2]);
void mill_drawTo(Document* doc, const double point[2]);
void mill_arcTo(Document* doc, const Arc* arc);
