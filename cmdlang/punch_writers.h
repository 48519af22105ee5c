// The punching and nibbling machine's binary records (CMDL_BINARY_TOOL). Every cut line or arc is
// one record that carries both of its end points; moves send nothing but remember the position.
// The machine can be told to stop for scrap removal after each loop or after each object.
#pragma once

#include <cstdint>
#include <memory>

#include "core/geometry.h"

struct Document;
struct DocObject;

// The language's row of the language table, and the punching dialog's resource.
enum : int32_t { PUNCH_ROW = 31, PUNCH_DIALOG = 194 };

// Tool kinds, compensation sides, stroke rates, lubrication and scrap removal: a dialog radio
// button's position in its group.
enum : int32_t { PUNCH_TOOL_ROUND, PUNCH_TOOL_SQUARE, PUNCH_TOOL_RECT_X, PUNCH_TOOL_RECT_Y };
enum : int32_t { PUNCH_COMP_NONE, PUNCH_COMP_SLOT, PUNCH_COMP_LEFT, PUNCH_COMP_RIGHT };
enum : int32_t { PUNCH_SCRAP_NONE, PUNCH_SCRAP_LOOP, PUNCH_SCRAP_OBJECT };

// Coordinates the records carry (device units, signed 16 bits).
constexpr int32_t PUNCH_COORD_MIN = -32768;
constexpr int32_t PUNCH_COORD_MAX = 32767;
// The arc divisor of a device that defines none (RINT1 of the device).
constexpr int32_t PUNCH_ARC_DIVISOR = 20;

// The message of a job that reaches beyond the coordinates a record carries (string resource).
enum : int { PUNCH_STR_OUT_OF_RANGE = 2392 };

struct PunchJobRecord {
    int32_t counter;  // number of the last record sent
    int32_t x, y;     // last position, device units
    double speed;
    double toolSize;  // mm
    int32_t toolKind;
    int32_t compensation;
    int32_t strokeRate;   // 0 no change, 1 low, 2 high
    int32_t lubrication;  // 0 no change, 1 on, 2 off
    int32_t scrapRemoval;
    int16_t stopPending;  // a scrap-removal stop goes out at the next move
};

struct PunchModule {
    std::unique_ptr<PunchJobRecord> record;  // also the plot state's per-row data while it lives
};
PunchModule& punch_module();
void punch_resetModule();
// The record of the plot window; null while none lives.
PunchJobRecord* punch_record();

// The job's values from RINT1..RINT5 of the settings, and back.
void punch_fromSettings(PunchJobRecord* r);
void punch_toSettings(const PunchJobRecord* r);

int16_t punch_begin(Document* doc);
int16_t punch_end(Document* doc);
void punch_toolUpDown(int16_t up);
int16_t punch_jobHook(Document* doc, int32_t phase);
void punch_moveTo(Document* doc, const double point[2]);
void punch_drawTo(Document* doc, const double point[2]);
void punch_arcTo(Document* doc, const Arc* arc);
void punch_objectEnd(Document* doc, DocObject* obj);
