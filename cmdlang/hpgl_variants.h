// The writers in which the HP-GL languages differ: plot starts, segment feeds with cut-offs,
// device-specific window queries, the pen-speed and pen-parameter writers, the milling end and
// the job hooks that ask for milling parameters before a job. Lengths are millimetres; device
// units are millimetres times RESOLUTION, truncated toward zero.
#pragma once

#include <cstdint>

struct Document;
struct DocObject;

// Device FLAGS bits of the variants.
enum : int32_t {
    HPGL_F_SELECT_PEN = 0x200,         // the plot start selects the cut or draw pen with "SP"
    HPGL_F_PEN_PARAMETERS = 0x200000,  // tool 2 is driven by the pen table "PW"
};

// The plotter.def ID whose rotated feed advances the page with "PG;" rather than "FR;".
constexpr int32_t HPGL_ID_PAGE_FEED = 32;

// The milling-parameter dialogs.
enum : int32_t {
    HPGL_DLG_ENGRAVE = 190,
    HPGL_DLG_MILLING = 192,
    HPGL_DLG_PEN_TABLE = 197,
};

// Plot starts; each answers 1.
int16_t hpgl_beginSetPen(Document* doc);
int16_t hpgl_beginPenTable(Document* doc);
int16_t hpgl_beginSpeedOnly(Document* doc);
int16_t hpgl_beginFrameWidth(Document* doc);
int16_t hpgl_beginMilling(Document* doc);
int16_t hpgl_beginEngrave(Document* doc);

// Feeds before a segment (feed in millimetres); each lifts the tool first (but hpgl_feedInit)
// and answers 1. The roll-cut feeds cut the copies of the cut list off on the way.
int32_t hpgl_feedRollCut(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedRollCutRint(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedPage0(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedPage(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedInit(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedPageDevice(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedPageMm(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedZt3(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedAbsolute(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedSheetOff(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedLength(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedFrame(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedRotated(Document* doc, int32_t column, int32_t row, double feed);
int32_t hpgl_feedCrossCut(Document* doc, int32_t column, int32_t row, double feed);

// Window queries (top, left, bottom, right in mm). A device that does not answer gets message
// 2026 and leaves the user's window; each answers 1 but hpgl_queryWindowZt3, which then answers
// 0 (the plot window stays closed) with the device's size centred on the origin.
int16_t hpgl_queryWindowOH(double rect[4]);
int16_t hpgl_queryWindowOP(double rect[4]);
int16_t hpgl_queryWindowRotated(double rect[4]);
int16_t hpgl_queryWindowOW(double rect[4]);
int16_t hpgl_queryWindowLimited(double rect[4]);
int16_t hpgl_queryWindowZt3(double rect[4]);
int16_t hpgl_queryWindowMargins(double rect[4]);

// ";VS" with the speed for the percentage.
void hpgl_penSpeed(int32_t first, int32_t percent);
// The default pen selection, then the pen parameters of tool 2.
void hpgl_selectPenTable(Document* doc, DocObject* obj, int32_t pen);
// End and abort of the milling language: spindle off, the return move, STREND. 1.
int16_t hpgl_endMilling(Document* doc);

// Job hooks (output/output_writers.h phases): before a job the user confirms the milling
// parameters; Cancel (0) cancels the job.
int16_t hpgl_jobHookPenTable(Document* doc, int32_t phase);
int16_t hpgl_jobHookMilling(Document* doc, int32_t phase);
int16_t hpgl_jobHookEngrave(Document* doc, int32_t phase);

// Measures the material surface: the device lowers its tool onto it and reports the depth
// ("ZI", "OZ"). 1 with *mm set; 0 when the device did not answer (message 2026).
int16_t hpgl_measureSurface(double* mm);
