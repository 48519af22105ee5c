// Slicing an object: a generated pattern (strips, rings, a band or a wedge) is combined with the
// object's outline by the Boolean operation, and with BiColor the complementary pieces make a
// second object, optionally kept apart from the first by a gap.
//
// Pattern files are loop files in the private temp directory whose header carries only the point
// count and the extent (magic, version and frame 0). Points are rotated about the object's
// position point by its rotation angle.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/colour_entry.h"
#include "document/document.h"

constexpr int SLICE_PARAMETERS = 8;
constexpr int SLICE_PATTERNS = 5;

// Results of the generators: 0, or one of these. A parameter error -(1000 + i) names parameter i.
enum : int {
    SLICE_OK = 0,
    SLICE_E_WRITE = -1,           // the pattern file could not be created or written
    SLICE_E_COUNT = -1000,        // n below 2 (strips and rings) or above 1000; the codes
                                  // at or below this are parameter errors
    SLICE_E_PARAMETER_1 = -1001,  // -1001 .. -1007: parameter 1 .. 7 above 1000
    SLICE_E_GAP = -1018,          // a strip or the strips' length not wider than the gap
};

// Generator flags.
enum : int {
    SLICE_F_CHECK_ONLY = 1,   // check the parameters, write nothing
    SLICE_F_NO_ROTATION = 2,  // ignore the object's rotation
};

// Message texts.
enum : int {
    RES_STR_SLICE_FAILED = 2052,  // "Fehler, Sliceberechnung abgebrochen !"
    RES_STR_SLICE_TITLE = 2302,   // progress title
};

struct SliceSettings {
    int32_t pattern;  // row of the pattern table; -1 until one was chosen
    double values[SLICE_PARAMETERS];
    int16_t invert;  // keep the object's parts inside the pattern
    int16_t biColor;
    double biColorGap;  // mm; used when above 0.001
    int32_t colourValue;
    ColourEntry colourRecord;
};

// Where a pattern point goes: rotation (radians) about the centre, and the header it widens.
struct SliceWriter {
    int fd;
    double angle;
    double cx, cy;
    int32_t pointCount;
    double minX, minY, maxX, maxY;
    int16_t failed;
};

using SliceGenerator = int (*)(Document* doc, const DocObject* obj, SliceSettings* settings,
                               int flags, char* patternPath, size_t pathSize);

struct SlicePattern {
    SliceGenerator generator;  // null in the terminator
    int32_t word;              // 0; -1 in the terminator
    int32_t picture;
    const char* labels[SLICE_PARAMETERS];  // null: the pattern has no such parameter
    double defaults[SLICE_PARAMETERS];
};

// The five rows and the terminator.
extern const SlicePattern slice_patterns[SLICE_PATTERNS + 1];

struct SliceModule {
    SliceSettings settings;
};
SliceModule& slice_module();
void slice_resetModule();

// The generators. patternPath (pathSize bytes, at least 256) names the previous pattern file,
// which is deleted; it receives the new file's plain name, or is cleared on an error.
int slice_makeStrips(Document* doc, const DocObject* obj, SliceSettings* settings, int flags,
                     char* patternPath, size_t pathSize);
int slice_makeRings(Document* doc, const DocObject* obj, SliceSettings* settings, int flags,
                    char* patternPath, size_t pathSize);
int slice_makeBand(Document* doc, const DocObject* obj, SliceSettings* settings, int flags,
                   char* patternPath, size_t pathSize);
int slice_makeWedge(Document* doc, const DocObject* obj, SliceSettings* settings, int flags,
                    char* patternPath, size_t pathSize);

// One rotated pattern point; the count and extent grow.
void slice_writePoint(SliceWriter* w, int32_t code, double x, double y);
// A circle of |segments| + 2 points; a positive count runs counter-clockwise and marks its start
// as positive area, knots between as closed spline points.
void slice_writeCircle(SliceWriter* w, double cx, double cy, double radius, int32_t segments);

// The passes on the object's outline (a loop file with orientation marks) and the pattern file
// (resultPath on entry), both plain names in the temp directory. resultPath receives the first
// result (it takes the pattern file's name); with BiColor secondPath receives the second result.
// 1 on success; 0 on failure, and secondPath is empty. When the first result stands (the gap
// offset came out empty, after "Fehler, Sliceberechnung abgebrochen !", or the second result
// failed) resultPath still names it; otherwise the pattern file is deleted and resultPath empty.
int slice_compute(const char* objectPath, char* resultPath, char* secondPath, size_t pathSize,
                  const SliceSettings* settings);
