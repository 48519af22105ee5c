// Band assembly: the interpreter's separations of a band are kept in per-separation blocks, the
// one separation asked for is picked, rows rendered reduced are widened, and the whole band goes
// to the driver. Also how many planes a page has.
#pragma once

#include <cstdint>

struct InterpreterBinding;

// The planes of a colour model: 1 → 4, 2 → 1, 4 → 6, 8 → 7, 16 → 6, 32 → 8, 64 and 128 → 3,
// any other → 4.
int32_t drv_countPlanes(uint32_t model);
// Every bit of the source, most significant first, factor times in a row into the destination
// (source bytes × factor bytes). 0.
int32_t drv_replicateBits(uint8_t* destination, const uint8_t* source, int32_t sourceBytes,
                          int32_t factor);
// The planes of the page for the progress, from the selected driver and the separation mode.
int32_t bands_planeCount();
// Stores rows first .. end - 1 of the next separation of the band; once every announced
// separation has arrived, hands the band to the driver. True when a band was handed over.
bool bands_store(InterpreterBinding* binding, int32_t firstRow, int32_t endRow,
                 const uint8_t* data);
// Gives the band blocks and widened rows back.
void bands_free(InterpreterBinding* binding);
