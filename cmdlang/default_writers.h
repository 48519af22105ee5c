// The default writers: end, abort, tool and pen selection in the strings of the device's
// definition alone, so that a language that installs nothing of its own still works, and the
// helpers that most languages reuse: the return move, the check of a window a device answered
// and the tool of an object's colour.
#pragma once

#include <cstdint>

struct Document;
struct DocObject;

// Device FLAGS bits the default writers look at.
enum : int32_t {
    CMDL_F_INIT_DRAW = 0x80,          // one-pen devices: STRINITDRAW selects the drawing tool
    CMDL_F_STEP_AFTER_MOVE = 0x4000,  // a move is followed by a draw of one device step
    CMDL_F_MULTI_PEN = 0x80000,       // PENCOUNT 2 or more
};

// No pen given to the pen selection.
constexpr int32_t CMDL_NO_PEN = -100;

// The return move, then STREND. 1.
int16_t cmdl_endDefault(Document* doc);
// A move to the device window's lower left corner, then STRABORT. 1.
int16_t cmdl_abortDefault(Document* doc);
// STRPENUP or STRPENDOWN when the pen changes state; penIsDown follows the request.
void cmdl_toolUpDownDefault(int16_t up);
// Selects the pen for an object (or pen, or CMDL_NO_PEN) by the tool choice: its select string
// after lifting the tool, then its speed and acceleration strings.
void cmdl_selectPenDefault(Document* doc, DocObject* obj, int32_t pen);
// The tool that the tool table gives the object's colour; currentTool when none.
int32_t cmdl_toolForObjectColour(Document* doc, DocObject* obj);
// A window answer (top, left, bottom, right) narrower or lower than 10 mm takes the user's
// WIDTH or HEIGHT on that side. 1 when both sides were kept, 0 when one was replaced.
int16_t cmdl_checkWindowAnswer(double rect[4]);
// Moves to the corner that returnPos names and, with FLAGS 0x4000, draws one device step on.
void cmdl_returnMove(Document* doc);
// The feed writer of the languages that have none of their own: lifts the tool and plots the
// segment.
int32_t cmdl_segmentStartDefault(Document* doc, int32_t column, int32_t row, double feed);
// The feed between segments of the relative languages: the tool up, then a move along to feed
// that keeps the across position (the device position in mm, as the move writer takes it); the
// along position starts again at 0. 1.
int32_t cmdl_feedAlong(Document* doc, double feed, void (*move)(Document*, const double[2]));
