// The six-byte binary record languages (CMDL_BINREC_A, CMDL_BINREC_B): each move and draw is a
// record of a type byte, two 16-bit values (high byte first) and a CR. The device answers its
// status and window questions with lines of hexadecimal digits coded as "@" to "O", and feeds its
// material on a text command. CMDL_BINREC_A sends X then Y; CMDL_BINREC_B the flipped Y first.
#pragma once

#include <cstdint>

struct Document;

// The message of a job that reaches beyond the values a record carries (string resource).
enum : int { BREC_STR_OUT_OF_RANGE = 2391 };

// The largest value a record carries.
constexpr int32_t BREC_VALUE_MAX = 65535;

// The six bytes of a record: type ">" (move) or "=" (draw) and the two values, each clamped to
// 0 .. BREC_VALUE_MAX.
void brec_record(char type, int64_t first, int64_t second, uint8_t out[6]);
// The two numbers of an answer line: bytes 2 to 5 and 6 to 9, each digit 0x40 plus its value,
// most significant first. False for a line shorter than ten bytes before its end, which counts
// as no answer.
bool brec_decodeAnswer(const char* line, int32_t* p, int32_t* q);

// Job start (phase 3 of the job hook): the job is refused with a message when a point it can
// reach lies outside the values a record carries, before anything is sent. 1 for every other
// phase and for a job that fits.
int16_t brec_jobHook(Document* doc, int32_t phase);

// Status and feed exchange between segments (both rows). 1.
int32_t brec_segmentStart(Document* doc, int32_t column, int32_t row, double feed);

// CMDL_BINREC_A
void brec_moveToA(Document* doc, const double point[2]);
void brec_drawToA(Document* doc, const double point[2]);
int16_t brec_queryWindowA(double rect[4]);
// CMDL_BINREC_B
void brec_moveToB(Document* doc, const double point[2]);
void brec_drawToB(Document* doc, const double point[2]);
int16_t brec_queryWindowB(double rect[4]);
