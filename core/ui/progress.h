// The progress window of long operations: a bold title, a subtext, a bar filled to the percentage
// (moving stripes while the amount is unknown) and optionally a cancel button. A listener on the
// message bus may take the box over and show the progress in its own bar.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "platform/xvt/xvt.h"

struct ProgressPrivate;

constexpr int32_t PROGRESS_UNKNOWN = INT_MAX;

// Owned by the caller, who fills title, subtext and percent. Plug-ins hand it to the host, so
// its layout is fixed (checked below).
struct ProgressBox {
    WINDOW window;             // the progress window, or the window of the listener that took over
    int32_t percent;           // 0..100, or PROGRESS_UNKNOWN
    intptr_t listenerControl;  // kept for the listener that takes the box over
    char title[254];
    char subtext[254];
    int16_t cancel;       // set when the user pressed the cancel button
    int16_t redraw;       // the whole window is drawn again at the next update
    int16_t cancellable;  // the window has a cancel button
    int16_t takenOver;    // a listener shows the progress
    ProgressPrivate* priv;
};
static_assert(offsetof(ProgressBox, percent) == 8);
static_assert(offsetof(ProgressBox, listenerControl) == 16);
static_assert(offsetof(ProgressBox, title) == 24);
static_assert(offsetof(ProgressBox, subtext) == 278);
static_assert(offsetof(ProgressBox, cancel) == 532);
static_assert(offsetof(ProgressBox, takenOver) == 538);
static_assert(offsetof(ProgressBox, priv) == 544);
static_assert(sizeof(ProgressBox) == 552);

// Opening, updating and closing are broadcast on the message bus (MSG_PROGRESS_*, data = the
// box); a listener that answers MSG_PROGRESS_OPEN with exactly 1 takes the box over.
void ui_openProgress(ProgressBox* box, int cancellable);
// Draws the window at the current percent (clamped to 0..100) and lets pending events run;
// 1 to go on, 0 when the user cancelled or the box has no window.
int ui_updateProgress(ProgressBox* box);
void ui_setProgressText(ProgressBox* box, const char* text);
// One step of a long operation of a lower layer (contour files): a changed percent redraws the
// box, an unchanged one only lets pending events run. 1 to go on, 0 when the user cancelled.
// Core's progressStep service: core cannot draw.
int ui_progressStep(ProgressBox* box, int32_t percent);
void ui_closeProgress(ProgressBox* box);

long progress_win_cb(WINDOW win, EVENT* ep);
void ui_startProgressTimer(ProgressBox* box);
void ui_stopProgressTimer(ProgressBox* box);
void ui_animateProgress(ProgressBox* box);

// Id of the cancel button.
enum : int { PROGRESS_CANCEL_ID = 128 };
