// The G-code languages of milling and engraving machines: rapid moves G00 with the tool up, cuts
// G01 with the tool down, arcs G02/G03. They differ in the number format, line numbering, how
// the tool is lifted and lowered, program start and end, and what is asked when a job starts:
// CMDL_GCODE_2DEC (two decimals, zero tails removed, M-code tool), CMDL_GCODE_3DEC_R (three
// decimals, arcs by radius), CMDL_GCODE_1DEC_N (one decimal, numbered lines), CMDL_GCODE_Z
// (whole numbers, a Z axis lifts and plunges) and CMDL_GCODE_INT (integers, all texts from the
// parameter file).
#pragma once

#include <cstdint>

#include "core/geometry.h"

struct Document;

// The languages' rows of the language table.
enum : int32_t {
    GCODE_ROW_2DEC = 27,
    GCODE_ROW_3DEC_R = 33,
    GCODE_ROW_1DEC_N = 36,
    GCODE_ROW_Z = 41,
    GCODE_ROW_INT = 44,
};

// Line numbers of CMDL_GCODE_1DEC_N run from 10 to 32000, of CMDL_GCODE_Z from 200 to 9999.
constexpr int32_t GCODE_LINE_FIRST_N = 10;
constexpr int32_t GCODE_LINE_LAST_N = 32000;
constexpr int32_t GCODE_LINE_FIRST_Z = 200;
constexpr int32_t GCODE_LINE_LAST_Z = 9999;

int16_t gcode_begin2Dec(Document* doc);
int16_t gcode_end2Dec(Document* doc);
void gcode_toolUpDown2Dec(int16_t up);
int16_t gcode_jobHook2Dec(Document* doc, int32_t phase);
void gcode_moveTo2Dec(Document* doc, const double point[2]);
void gcode_drawTo2Dec(Document* doc, const double point[2]);
void gcode_arcTo2Dec(Document* doc, const Arc* arc);

void gcode_moveTo3DecR(Document* doc, const double point[2]);
void gcode_drawTo3DecR(Document* doc, const double point[2]);
void gcode_arcTo3DecR(Document* doc, const Arc* arc);

int16_t gcode_begin1DecN(Document* doc);
int16_t gcode_end1DecN(Document* doc);
void gcode_toolUpDown1DecN(int16_t up);
int16_t gcode_jobHook1DecN(Document* doc, int32_t phase);
void gcode_moveTo1DecN(Document* doc, const double point[2]);
void gcode_drawTo1DecN(Document* doc, const double point[2]);
void gcode_arcTo1DecN(Document* doc, const Arc* arc);

int16_t gcode_beginZ(Document* doc);
int16_t gcode_endZ(Document* doc);
void gcode_toolUpDownZ(int16_t up);
int16_t gcode_jobHookZ(Document* doc, int32_t phase);
void gcode_moveToZ(Document* doc, const double point[2]);
void gcode_drawToZ(Document* doc, const double point[2]);
void gcode_arcToZ(Document* doc, const Arc* arc);

int16_t gcode_beginInt(Document* doc);
int16_t gcode_endInt(Document* doc);
void gcode_toolUpDownInt(int16_t up);
int16_t gcode_jobHookInt(Document* doc, int32_t phase);
void gcode_moveToInt(Document* doc, const double point[2]);
void gcode_drawToInt(Document* doc, const double point[2]);
void gcode_arcToInt(Document* doc, const Arc* arc);
