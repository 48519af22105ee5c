/*
 * Supplies the raster methods by row index. rmeth_fetch checks the index and calls that row's
 * register function with the caller's RasterMethod, which fill overwrites with constant values.
 * The rows keep no state, so a fetch needs no earlier create call.
 */
#include "rip/raster_methods.h"

#include <cstring>

namespace {

int32_t rmeth_noop(Document*) {
    return 0;
}

int32_t fill(intptr_t arg, const RasterMethod& row) {
    if (arg == RMETH_CREATE || arg == RMETH_DESTROY) return 0;
    auto* out = reinterpret_cast<RasterMethod*>(arg);
    std::memset(out, 0, sizeof *out);
    *out = row;
    return 0;
}

// Kind 5 means device screens with the bits kept, kind 6 a halftone text with the bits kept; 63
// sets all six settingsMask flags.
RasterMethod screening(const char* name, int32_t kind, int32_t deviceText, int32_t halftoneText) {
    return {name,    kind,    63,         deviceText, halftoneText,
            nullptr, nullptr, rmeth_noop, rmeth_noop, nullptr};
}

int32_t rmeth_registerPostScript(intptr_t arg) {
    return fill(arg, {"PostScript", 4, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr});
}
int32_t rmeth_registerRaster(intptr_t arg) {
    return fill(arg, screening("TintorelRaster", 5, 30006, 0));
}
int32_t rmeth_registerSmooth(intptr_t arg) {
    return fill(arg, screening("Tintorel-Smooth", 5, 30007, 0));
}
int32_t rmeth_registerFloydSteinberg(intptr_t arg) {
    return fill(arg, screening("Floyd-Steinberg", 5, 30008, 0));
}
int32_t rmeth_registerOrderedDither(intptr_t arg) {
    return fill(arg, screening("Ordered Dither", 6, 30005, 30003));
}
int32_t rmeth_registerFmScreen(intptr_t arg) {
    return fill(arg, screening("FM-Screen", 6, 30005, 30002));
}

}  // namespace

// Stored settings keep these positions and rmeth_countRows stops at the null, so a new row belongs
// directly before it.
const RasterMethodRegister rmeth_table[] = {
    rmeth_registerPostScript,
    rmeth_registerRaster,
    rmeth_registerSmooth,
    rmeth_registerFloydSteinberg,
    rmeth_registerOrderedDither,
    rmeth_registerFmScreen,
    nullptr,
};

int32_t rmeth_countRows() {
    int32_t n = 0;
    while (rmeth_table[n])
        ++n;
    return n;
}

int32_t rmeth_fetch(int32_t row, RasterMethod* out) {
    if (!out || row < 0 || row >= rmeth_countRows()) return -1;
    return rmeth_table[row](reinterpret_cast<intptr_t>(out));
}
