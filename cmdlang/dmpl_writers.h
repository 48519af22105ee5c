// The DM/PL coordinate-list languages (CMDL_DMPL, CMDL_DMPL_O, CMDL_NUMREC_OBJ): the pen state goes
// by the device's pen-up and pen-down strings, and moves and draws only append absolute pairs
// ",X,Y" in device units (X along, Y across) to the current list. The third keeps back points
// where the path runs straight on.
#pragma once

#include <cstdint>
#include <memory>

struct Document;
struct DocObject;

// What the straight-run reduction keeps between draws.
struct StraightRunState {
    double anchor[2];   // the last point sent (or the last move target)
    double pending[2];  // the last draw target, not yet sent
    int16_t hasPending;
    double limitAngle;  // radians: a turn to an angle below it is sent
};

struct DmplModule {
    std::unique_ptr<StraightRunState> run;  // of the running job of the third language
};
DmplModule& dmpl_module();
void dmpl_resetModule();

// The pair of a point: X = along x RESOLUTION, Y = across x RESOLUTION, truncated.
void dmpl_sendPair(const double point[2]);

// Moves and draws of the first two languages (and of the marker language).
void dmpl_moveTo(Document* doc, const double point[2]);
void dmpl_drawTo(Document* doc, const double point[2]);
// Feeds: " F n " (first language) or a move to (0, feed) and " O ". 1.
int32_t dmpl_feedF(Document* doc, int32_t column, int32_t row, double feed);
int32_t dmpl_feedO(Document* doc, int32_t column, int32_t row, double feed);
// Asks the device for its window ("@ ;:ER @"). Without an answer message 2026 and the user's
// window; an answer of fewer than eight numbers leaves rect as it was. 1.
int16_t dmpl_queryWindow(double rect[4]);
// The eight numbers of a window answer (its first character skipped) into left, bottom, right,
// top of the device window in device units. False, answer untouched, without all eight.
bool dmpl_parseWindowAnswer(const char* line, double answer[4]);

// The straight-run language.
int16_t dmpl_beginStraight(Document* doc);
void dmpl_moveToStraight(Document* doc, const double point[2]);
void dmpl_drawToStraight(Document* doc, const double point[2]);
int32_t dmpl_feedStraight(Document* doc, int32_t column, int32_t row, double feed);
void dmpl_objectBeginStraight(Document* doc, DocObject* obj);
void dmpl_objectEndStraight(Document* doc, DocObject* obj);
// Curve runs are framed by the device's first two special strings. 1.
int16_t dmpl_jobHookStraight(Document* doc, int32_t phase);
