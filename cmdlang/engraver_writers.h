// The engraver's step codes (CMDL_39PLUS): short CR-ended commands, relative steps with explicit
// signs, relative arcs, one-digit tool commands, and a fixed start and end with pauses. A
// parameter file may replace the start, end and tool texts; the speed is confirmed at every job
// start.
#pragma once

#include <cstdint>

#include "core/geometry.h"

struct Document;

// The language's row of the language table.
enum : int32_t { ENGR_ROW = 29 };

// Speeds the operator may give at the job start.
constexpr int32_t ENGR_SPEED_MIN = 1;
constexpr int32_t ENGR_SPEED_MAX = 9999;

int16_t engr_begin(Document* doc);
int16_t engr_end(Document* doc);
void engr_toolUpDown(int16_t up);
int16_t engr_jobHook(Document* doc, int32_t phase);
void engr_moveTo(Document* doc, const double point[2]);
void engr_drawTo(Document* doc, const double point[2]);
void engr_arcTo(Document* doc, const Arc* arc);
