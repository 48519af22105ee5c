// The writers that the HP-GL languages share: the pen-up move, the pen-down draw in its relative,
// absolute and decimal forms, the absolute draw of the PA dialect, the native arc, and the window
// query "OH;". All format into the writer state's command buffer and send it to the plotter port.
#pragma once

#include <cstdint>

#include "core/geometry.h"

struct Document;

// Device FLAGS bits of the HP-GL writers.
enum : int32_t {
    HPGL_F_POINT_COMMANDS = 0x10000,  // every drawn point as its own ";PD" command
    HPGL_F_DECIMALS = 0x8000000,      // coordinates with two decimals
    HPGL_F_ABSOLUTE = 0x20000000,     // draws as absolute pairs after "PD"
};

// The window query's messages (string resources).
enum : int { HPGL_STR_NO_TRANSFER = 2026 };

// Formats a command into the writer state's command buffer and sends it to the plotter port.
// Commands are formatted in the "C" locale: a German locale must not put decimal commas into them.
void hpgl_send(const char* format, ...) __attribute__((format(printf, 1, 2)));

void hpgl_moveTo(Document* doc, const double point[2]);
void hpgl_drawTo(Document* doc, const double point[2]);
void hpgl_drawToAbsolute(Document* doc, const double point[2]);
void hpgl_arcTo(Document* doc, const Arc* arc);
// The exchange of the window queries: a time-out on the plotter port asks the stop question; the
// port is opened with 2 s for the first answer, request is sent and one line of four numbers is
// read (left, bottom, right, top; device units). 1 when they came, else 0. The port stays open
// for further requests: the caller closes it with the portClose slot.
int16_t hpgl_askWindow(const char* request, double answer[4]);
// A device that did not answer: message 2026, and the plotted document's window is marked for a
// full repaint.
void hpgl_reportNoAnswer();
// Asks the device for its window (top, left, bottom, right in mm); a device that does not answer
// leaves the user's window after a message. Always 1.
int16_t hpgl_queryWindow(double rect[4]);
