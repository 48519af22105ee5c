// The text record languages: each move and draw is one short text record, relative to the device
// position (CMDL_SXY_CC, CMDL_RI_CR, CMDL_M69_XYR, CMDL_UXY_CR) or absolute in whole device units
// without the plot offsets (CMDL_MD_ETX, CMDL_AT0M, CMDL_UD_LF).
#pragma once

#include <cstdint>

#include "core/geometry.h"

struct Document;

// The speed prompt of CMDL_M69_XYR (string resource).
enum : int { TREC_STR_SPEED = 2384 };

// The speed prompt's answer of CMDL_M69_XYR, kept for the program's run so that the next job
// shows it again.
struct TrecModule {
    char speedAnswer[254] = "";
};
TrecModule& trec_module();
void trec_resetModule();

// CMDL_SXY_CC
void trec_sxyMoveTo(Document* doc, const double point[2]);
void trec_sxyDrawTo(Document* doc, const double point[2]);
void trec_sxyArcTo(Document* doc, const Arc* arc);
int32_t trec_sxySegmentStart(Document* doc, int32_t column, int32_t row, double feed);
int16_t trec_sxyEnd(Document* doc);
// CMDL_RI_CR
void trec_riMoveTo(Document* doc, const double point[2]);
void trec_riDrawTo(Document* doc, const double point[2]);
int32_t trec_riSegmentStart(Document* doc, int32_t column, int32_t row, double feed);
// CMDL_M69_XYR: the speed prompt starts the job; 0 when it was cancelled.
int16_t trec_m69Begin(Document* doc);
void trec_m69MoveTo(Document* doc, const double point[2]);
void trec_m69DrawTo(Document* doc, const double point[2]);
// CMDL_MD_ETX
void trec_mdMoveTo(Document* doc, const double point[2]);
void trec_mdDrawTo(Document* doc, const double point[2]);
int32_t trec_mdSegmentStart(Document* doc, int32_t column, int32_t row, double feed);
// CMDL_UXY_CR: draws inside a curve run are "P" steps, its last step and a draw cut at the
// window's edge "F"; other draws "D".
void trec_uxyMoveTo(Document* doc, const double point[2]);
void trec_uxyDrawTo(Document* doc, const double point[2]);
// CMDL_AT0M: a draw is the same record as a move.
void trec_at0mMoveTo(Document* doc, const double point[2]);
// CMDL_UD_LF
void trec_udMoveTo(Document* doc, const double point[2]);
void trec_udDrawTo(Document* doc, const double point[2]);
