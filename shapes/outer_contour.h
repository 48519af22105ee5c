// Outer contour: one new point-data object that surrounds the selected objects at a distance. The
// outer boundaries are offset outwards in memory, united into one region without holes, rounded
// on request and put behind all other objects. The in-memory offset of a path's loops serves the
// tool radius compensation too.
#pragma once

#include <cstdint>

#include "core/colour_entry.h"

struct Document;
struct Path;

// Flags of OuterOutlineRequest.
enum : int32_t {
    OUTER_CUT_CORNERS = 0x1,     // corners sharper than the limit are cut
    OUTER_KEEP_CROSSINGS = 0x2,  // the self-crossings of the offsets are not removed
};

// Results of contour_buildOuterOutline.
enum : int {
    OUTER_OK = 0,
    OUTER_E_SPLINES = -1,  // the spline work arrays could not be had
    OUTER_E_MEMORY = -4,
};

struct OuterOutlineRequest {
    int32_t flags;
    Path* path;         // in: the loops; out: a new path with their offsets (null after a failure)
    double distance;    // mm, positive: left of the direction of travel
    double limitAngle;  // radians; 0 means 30 degrees
};

// Offsets every loop of the request's path; the caller keeps the path it passed in.
int contour_buildOuterOutline(OuterOutlineRequest* request);

// Results of contour_computeOuter and contour_outerContourCmd.
enum : int {
    OUTER_DONE = 0,
    OUTER_E_NO_SELECTION = -10,
    OUTER_E_CANCELLED = -20,  // the command: the dialog was cancelled
    OUTER_E_FLATTEN = -20,    // an object's outline could not be written
    OUTER_E_READ = -30,       // read back, or the new object, failed
    OUTER_E_LOAD = -50,       // the new object did not take the path
    OUTER_E_OFFSET = -60,
    OUTER_E_UNION = -70,
    OUTER_E_EMPTY = -80,  // nothing closed to surround: no object is made
};

enum : int32_t { OUTER_F_ROUND = 0x1 };

struct OuterContourSettings {
    int32_t flags = 0;
    Document* document = nullptr;
    double distance = 5.0;  // mm
    double radius = 0;      // mm, of the rounding
    ColourEntry colour{};
    int32_t colourValue = 0x0400FFFF;
};

struct OuterContourModule {
    OuterContourSettings* settings = nullptr;
};
OuterContourModule& contour_outerModule();

// Start-up: the settings from the settings file. 0, or -10 without memory.
int contour_initOuterSettings();
// Shutdown: writes the settings and frees them. 0, or -10 when there were none.
int contour_saveOuterSettings();

// Builds the object around the document's selected objects with the module's settings (its
// defaults when the module is not started) and inserts it as one undo step. OUTER_DONE or a
// failure, the document then unchanged.
int contour_computeOuter(Document* document);
