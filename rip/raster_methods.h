// The raster methods: how a page is screened into the planes the drivers print, one table row
// per method; the raster settings keep the row's index.
#pragma once

#include <cstdint>

struct Document;

// Bits of RasterMethod::settingsMask and of a spot function row's mask: what the raster dialog
// leaves fixed.
enum : uint32_t {
    RMETH_FIX_ANGLE = 0x1,
    RMETH_FIX_FREQUENCY = 0x2,
    RMETH_FIX_ACCURATE = 0x4,
    RMETH_FIX_SPOT = 0x8,
    RMETH_FIX_INKS = 0x10,
    RMETH_OFFER_REDUCTION = 0x20,
};

// Bits of RasterMethod::kind.
enum : int32_t {
    RMETH_KIND_DEVICE_SCREENS = 0x1,  // the interpreter's output device screens; no halftone
    RMETH_KIND_HALFTONE_TEXT = 0x2,   // a threshold or FM halftone text is sent
    RMETH_KIND_KEEP_BITS = 0x4,       // clear: the band store reverses the bits of every byte
};

// One row, filled by its register function. Hooks answer 0 or a negative status; null = none.
struct RasterMethod {
    const char* name;
    int32_t kind;
    uint32_t settingsMask;
    int32_t deviceTextId;    // the interpreter's output-device line, 0 = the built-in one
    int32_t halftoneTextId;  // the halftone dictionary body, 0 = none
    int32_t (*methodBeginJob)(Document* document);
    int32_t (*methodEndJob)(Document* document);
    int32_t (*methodBeginPage)(Document* document);
    int32_t (*methodEndPage)(Document* document);
    int32_t (*convertBand)(int32_t width, int32_t rowBytes, int32_t firstRow, int32_t endRow,
                           int32_t separation, uint8_t* data, int32_t* rowsOut);
};

// A register function: 0 (create) and -1 (destroy) do nothing; any other value is the
// RasterMethod* to fill with the row. 0.
using RasterMethodRegister = int32_t (*)(intptr_t arg);
constexpr intptr_t RMETH_CREATE = 0;
constexpr intptr_t RMETH_DESTROY = -1;

// The table, ended by a null entry; row 0 is PostScript screening.
extern const RasterMethodRegister rmeth_table[];
int32_t rmeth_countRows();
// The row's method into out: 0, or -1 for a row the table lacks (out untouched).
int32_t rmeth_fetch(int32_t row, RasterMethod* out);
