// Debug trace: short diagnostic lines while tracing is on (standard error stands in for the
// system's debug output), and the four test switches of the debug dialog.
#pragma once

#include <cstdint>

// The trace module's record: the trace switch (tracing is on when it is not 0) and the four test
// switches of the debug dialog. All 0 at start.
struct DebugSwitches {
    int16_t traceOn;
    int16_t debugFlag1;
    int16_t debugFlag2;
    int16_t debugFlag3;
    int16_t debugFlag4;
};
DebugSwitches& dbg_switches();
// Every switch back to 0, as at start.
void dbg_resetSwitches();

// Formats one line like the system's own formatter (integers, characters and texts; a
// floating-point conversion is not expanded), at most 253 characters, and writes it with CR LF
// while tracing is on. Always 1.
int dbg_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Start-up: tracing is switched on by KALVIO_TRACE=1 in the environment; then a banner. 0.
int dbg_begin();
// Shutdown: the count of temp files still open and a closing banner. 0.
int dbg_end();
// Breaks into an attached debugger while tracing is on; nothing without a debugger.
void dbg_break();
// Formats like dbg_trace into a buffer (tests, and callers that show the line elsewhere).
int dbg_format(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
