// Corner rounding: sharp corners of a loop replaced by circular fillets of a given radius. Used by
// the outer contour, the point editor (marked points only) and, while a job runs with the plot
// window's option on, by the output of every loop.
//
// The loop is worked as a linked ring of points, so that each fillet removes and inserts its
// points in place and the walk goes on behind it: the work grows with the points, not with
// corners times points.
#pragma once

#include <cstdint>

#include "core/contour.h"

struct ListNode;

// Kinds of corner (RoundSettings::mode).
enum : int32_t {
    ROUND_OUTER = 0x1,    // corners pointing out of the filled area
    ROUND_INNER = 0x2,    // corners pointing into it
    ROUND_CONSUME = 0x4,  // the input loop is destroyed
    ROUND_MARKED = 0x8,   // only points whose code has ROUND_MARK_BIT
};
constexpr int32_t ROUND_MARK_BIT = 0x8000;

struct RoundSettings {
    int32_t mode = ROUND_OUTER | ROUND_INNER;
    double radius = 5.0;                // mm
    double limitAngle = 2.98451302092;  // radians: corners opening less are rounded
    double closingTolerance = 1.0;      // first and last point this close in x and y: closed
    ListNode* listener = nullptr;
    int16_t roundOnOutput = 0;  // the plot window's option
    int16_t legendActive = 0;   // the plot legend is being composed
};

struct RoundModule {
    RoundSettings* settings = nullptr;  // between round_initModule and round_cleanupModule
};
RoundModule& round_module();

// Start-up: the settings with their defaults and ROUNDDATA, the bus listener. 0.
int round_initModule();
// Shutdown: writes ROUNDDATA, lets the listener go, frees the settings. 0.
int round_cleanupModule();

// Reads and writes the settings' text of ROUNDDATA: "radius limit mode". Read answers false, with
// the settings unchanged, for a text that does not hold three numbers.
bool round_parseSettings(const char* text, RoundSettings* settings);
void round_formatSettings(const RoundSettings& settings, char* out, int size);

// The loop with its corners rounded by radius (null: the module's) and mode (0: the module's) at
// the module's limit angle. A new loop; with ROUND_CONSUME the input is destroyed, else it stays
// the caller's. When the work copies cannot be made, the input itself.
Contour* round_roundCorners(Contour* loop, const double* radius, int32_t mode);

// The bus listener: the job's loops are rounded as they are replayed.
int32_t round_listener(uint32_t code, intptr_t data, void* user);
