// The overlap modes of two outlines: silhouette (union), overlap (the lower outline less the upper
// one, grown or shrunk by a distance first) and inside (intersection).
#pragma once

#include <cstdint>

// The Boolean operation of the lower loop file lower and the upper loop file upper (plain names
// in the temp directory), the upper one offset by distance first when that is not 0 and the flags
// are (0, 1). The name of the result file goes to result (at least 256 characters; upper, or the
// offset file, upper then deleted); the lower file is deleted. OVL_OK or an error.
int overlap_combineModes(const char* lower, const char* upper, int keepA, int keepB,
                         double distance, char* result);
