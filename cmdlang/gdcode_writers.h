// The G/D-code languages: text commands of G and D codes separated by commas, absolute moves and
// draws and native arcs (CMDL_GDCODE), or moves as text and every point of an object as a binary
// record in DEC VAX F_floating layout, through which the device draws lines and splines itself
// (CMDL_GDCODE_CURVE). While the plot window is open the device's cut and draw init strings carry
// the user's RINT1 and RINT2.
#pragma once

#include <cstdint>

#include "core/geometry.h"

struct Document;
struct DocObject;

// The device's start strings while the plot window is open (dialectData of the plot state).
struct GdStartStrings {
    const char* savedCutString;
    const char* savedDrawString;
    char cutString[128];
    char drawString[128];
};

// Codes of the point records.
enum : int32_t {
    GD_CODE_MOVE = 1,
    GD_CODE_KNOT_CLOSED = 4,
    GD_CODE_KNOT_OPEN = 5,
    GD_CODE_OBJECT_END = 6,
};

constexpr int32_t GD_RECORD_SIZE = 10;

struct GdModule {
    int32_t pendingCode = 0;
    double pendingX = 0, pendingY = 0;  // device units
    int16_t firstPoint = 0;             // the next point only becomes the pending one
    int16_t insideObject = 0;           // moves and draws go to the point records
};
GdModule& gd_module();
void gd_resetModule();

// The 10-byte record of a point: its code's low byte, 0, then X and Y as F_floating.
void gd_pointRecord(int32_t code, double x, double y, uint8_t out[GD_RECORD_SIZE]);
// A point of an object in device units: sent as the record of the point before it, unless the
// two lie within 0.025 x RESOLUTION of each other (merged) or both are moves (replaced).
void gd_pointSink(int32_t code, double x, double y);

int16_t gd_begin(Document* doc);
int16_t gd_beginCurve(Document* doc);
void gd_moveTo(Document* doc, const double point[2]);
void gd_drawTo(Document* doc, const double point[2]);
void gd_arcTo(Document* doc, const Arc* arc);
int32_t gd_segmentStart(Document* doc, int32_t column, int32_t row, double feed);
int16_t gd_jobHook(Document* doc, int32_t phase);
// CMDL_GDCODE_CURVE
void gd_curveMoveTo(Document* doc, const double point[2]);
void gd_objectBegin(Document* doc, DocObject* obj);
void gd_objectEnd(Document* doc, DocObject* obj);
void gd_curveKnots(Document* doc, int32_t first, int32_t last, int32_t closed, int32_t endsLoop);
