// What the arc writers of the command languages share: the arc mapped as the output geometry maps
// points (mirrored, turned, placed in its copy), cut into its pieces inside the segment window
// and moved into device-window coordinates, and its sweep per piece.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "output/output_geometry.h"

struct CmdlArcRun {
    Arc arc;                          // mapped, in job coordinates
    Arc pieces[PLOT_ARC_PIECES_MAX];  // inside the window, in device-window coordinates
    int32_t count;
    int16_t moveFirst;  // the first piece is reached by a move
    double centre[2];   // across, along in the device window
};

// Every tenth call lets pending events run; false when the user stopped the job meanwhile (the
// run is not filled then).
bool cmdl_prepareArc(const Arc* given, CmdlArcRun* run);
// The piece's sweep in degrees, negative when the arc turns clockwise.
double cmdl_arcSweepDegrees(const Arc& piece, int16_t clockwise);
// The arc's end in the device window (across, along).
void cmdl_arcEndInWindow(const CmdlArcRun& run, double end[2]);
// The next line is clipped from the arc's real end.
void cmdl_finishArc(const CmdlArcRun& run);
