// What a device's language asks of the plot window through the output services: the mark
// settings and a button of its own in the window's option bar with an entry in its menu.
#pragma once

#include <cstdint>

struct JobButton;

// MARKER_X, MARKER_Y and MARKER_COUNT: with ask 0 read, else dialog 189 over the values, stored
// on OK. 1 when read or confirmed, 0 when cancelled.
int app_jobMarkerSettings(int ask, double* x, double* y, int32_t* count);
// Adds the button to the open plot window's option bar (pressed as asked) and, with a menu text,
// an enabled entry to the popup; redraws the bar. 1, or 0 without an open plot window or bar.
int app_addJobButton(JobButton* button);
