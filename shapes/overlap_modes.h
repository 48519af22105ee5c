// The overlap modes of two outlines: silhouette (union), overlap (the lower outline less the upper
// one, grown or shrunk by a distance first) and inside (intersection).
#pragma once

#include <cstdint>
#include <vector>

#include "core/contour.h"

// The Boolean operation of the lower loop file lower and the upper loop file upper (plain names
// in the temp directory), the upper one offset by distance first when that is not 0 and the flags
// are (0, 1). The name of the result file goes to result (at least 256 characters; upper, or the
// offset file, upper then deleted); the lower file is deleted. OVL_OK or an error.
int overlap_combineModes(const char* lower, const char* upper, int keepA, int keepB,
                         double distance, char* result);

// --- Trapping --------------------------------------------------------------------------------

// Results of overlap_cutBandEnd.
enum : int {
    OVL_BAND_CUT = 0,      // the band was cut at the crossing
    OVL_BAND_MISSED = -1,  // the ray from the crossing met the band nowhere
};

// One crossing of the trap band with the upper outline, put into its band loop.
struct TrapCut {
    int32_t loop;   // band loop
    int32_t point;  // index of the crossing's point in that loop (its closing point left out)
    double x, y;
    double bisector;  // direction of the cut, radians
    int16_t inside;   // the band's piece after the crossing lies inside the upper outline
};

// Cuts band loop cuts[index].loop along a ray from the crossing in the bisector's direction,
// limit long: the loop (closed, its closing point left out) is walked from the crossing away from
// its inside piece; at the first band segment the ray crosses, the segment's point nearer to the
// crossing along the walk takes the hit point and the points passed before it become fillers.
// A crossing whose ray meets nothing has its own point made a filler.
int overlap_cutBandEnd(int32_t index, const std::vector<TrapCut>& cuts,
                       std::vector<std::vector<ContourPoint>>& bandLoops, double limit);

// Cuts the ends of the trap band (loop file bandPath) where the upper outline (upperPath) crosses
// it, along the bisector of the band's and the outline's pieces there, rays limit long; a
// crossing at a band vertex takes that vertex. Both files are left oriented without fillers.
// 0; OVL_E_OPEN when a file cannot be read; OVL_E_MEMORY when memory ran short (the band
// unchanged then).
int overlap_cutTrapBand(const char* bandPath, const char* upperPath, double limit);

// Trapping of the lower loop file lower and the upper one upper (plain names in the temp
// directory) by |distance|: lowerResult names the lower outline less the upper one, upperResult
// the upper outline spread into the lower one by the distance where the lower one lies under it,
// the band's ends cut along the bisectors (both at least 256 characters). Both inputs are
// deleted. OVL_OK, or an error with no result file left.
int overlap_trapFiles(const char* lower, const char* upper, double distance, char* lowerResult,
                      char* upperResult);
