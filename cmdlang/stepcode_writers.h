// The step-code language (CMDL_STEPCODE): every action is a short framed record of printable
// characters. Moves and draws are relative steps in whole device units, their two parts written
// as base-95 digits after a command byte that tells the digit counts and signs; steps beyond
// 32767 units go as equal chunks, each its own record.
#pragma once

#include <cstdint>
#include <string>

struct Document;

// The largest part a step record carries.
constexpr int32_t STEP_PART_MAX = 32767;

// The record of the data bytes: STX, 0x20, each byte + 0x20, ETX.
std::string step_record(const std::string& data);
// The data of a step of (x, y) units, |x| and |y| at most STEP_PART_MAX: the command byte, then
// the digits of x and of y. Empty for a zero step.
std::string step_stepData(int32_t x, int32_t y);

int16_t step_begin(Document* doc);
// End and abort: the return move, then the end record. 1.
int16_t step_end(Document* doc);
// Sends the tool-up or tool-down record on every call.
void step_toolUpDown(int16_t up);
void step_moveTo(Document* doc, const double point[2]);
void step_drawTo(Document* doc, const double point[2]);
int32_t step_segmentStart(Document* doc, int32_t column, int32_t row, double feed);
