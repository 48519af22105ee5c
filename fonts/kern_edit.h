// The spacing editor's working state without its window: a copy of one font's tables, the pair
// being edited with its value at the editor's text height, the memory, and the outline buffers of
// the two glyphs. The file changes only when the state is saved, and then only its kerning table.
//
// One table unit u is height / 240 mm: a pair value v (mm) and its table byte b are related by
// v = b x height / 240 and b = v x 240 / height, truncated toward zero.
#pragma once

#include <cstdint>
#include <memory>

#include "fonts/char_io.h"

// Steps shared by the scroll bars and the keys.
enum : int32_t {
    KERN_STEP_UP = 1,
    KERN_STEP_DOWN = 2,
    KERN_STEP_PAGE_UP = 3,
    KERN_STEP_PAGE_DOWN = 4,
    KERN_STEP_HOME = 21,
    KERN_STEP_END = 22,
};

constexpr double KERN_UNITS_PER_HEIGHT = 240.0;  // 9600 / 40
constexpr double KERN_START_HEIGHT = 240.0;
constexpr int32_t KERN_BUFFER_LIMIT = 65535;  // bytes of each outline buffer, at most

struct KernState {
    double height;          // mm; the text height at which values are shown
    double pairValue;       // mm; the current pair's kerning at that height
    double fieldValue;      // the spacing field's value, taken into pairValue when applied
    double memory;          // mm
    uint8_t characters[2];  // OEM codes of the left and right character; 0 none
    uint8_t slots[2];       // their slots
    int16_t pairChanged;    // pairValue differs from the table and is stored before another pair
    int16_t tableChanged;   // the table differs from the file
    FontInfoTable font;
    int32_t pointCapacity;                 // points of each buffer
    int32_t subdivision;                   // parts of each curve segment in the preview; 0 none
    std::unique_ptr<int16_t[]> points[2];  // {state, x, y} in pixels, y upwards
    int32_t pointCounts[2];
};

double kern_unit(double height);
double kern_byteToValue(int8_t byte, double height);
int8_t kern_valueToByte(double value, double height);
// The value held within -128 u .. 127 u.
double kern_limitValue(double value, double height);
// The value after a step (KERN_STEP_*); other codes change nothing.
double kern_stepValueBy(double value, double height, int32_t code);
// The value a drag of dx pixels at mmPerPixel gives from pairValue: cut toward zero to a whole
// number of units, within the range.
double kern_dragValue(double pairValue, int32_t dx, double mmPerPixel, double height);
// The character a step leads to from code (0: none), testing each candidate with present.
uint8_t kern_stepCode(uint8_t code, int32_t step, const FontInfoTable* font);
// The multiplier of the outline buffers for a font whose largest character has maxPoints points:
// the largest k of 4, 3, 2, 1 whose two buffers of (maxPoints + 10) x k points stay below
// KERN_BUFFER_LIMIT bytes each; 0 when none does.
int32_t kern_bufferMultiplier(int32_t maxPoints);
// The grid cell under (x, y) relative to the grid's top left corner: its code and side (1 the
// right half). False outside the 32 x 7 cells.
bool kern_gridHit(int32_t x, int32_t y, uint8_t* code, int32_t* side);

// Reads the font's tables and sizes the outline buffers (largest multiplier first, smaller while
// they cannot be had); the pair, the values and the flags start empty. 1; 0 when the font cannot
// be read or no buffers can be had (the state then as it was).
int kern_loadFont(KernState* state, const char* fontName, const char* dirName);
// Stores a changed pair value into the table under the current pair.
void kern_storePair(KernState* state);
// The pair's value read from the table anew.
void kern_showPairFromTable(KernState* state);
// Stores the pending pair and writes the kerning table into the font (nothing else of the file
// changes). On success the changed flags clear and a shared table of the same font takes the
// tables. 1; 0 when the font could not be written (the flags stay).
int kern_saveTables(KernState* state);
// The character's outline in pixels at scale pixels per design unit (each character's own scale
// applied), curve runs cut into `subdivision` parts per segment: into buffer (capacity points of
// three int16), the count into *count. 0; -1 when the font cannot be read.
int kern_outlinePoints(const FontInfoTable* font, uint8_t character, double scale,
                       int32_t subdivision, int16_t* buffer, int32_t capacity, int32_t* count);
