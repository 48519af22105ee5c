// The plot window's two item bars: the option bar with the job's switches and sizes, and the job
// bar with the object set, tool, speed, quality and legend combos, the origin, size, scale, copy
// and page fields and the start and cancel buttons. Their events change the plot options, the
// plot state or the current device's settings.
#pragma once

#include <cstdint>

struct Document;
struct ItemBar;

// Item counts of the bars; the option bar gets the segment counters on screens of at least
// PLOT_TALL_SCREEN pixels.
constexpr int32_t PLOT_OPTION_ITEMS = 30;
constexpr int32_t PLOT_OPTION_ITEMS_TALL = 33;
constexpr int32_t PLOT_JOB_ITEMS = 27;
constexpr int32_t PLOT_TALL_SCREEN = 799;

// Option bar items.
enum : int32_t {
    PLOT_OPT_MEDIA_WIDTH = 1,
    PLOT_OPT_MEDIA_LENGTH = 2,
    PLOT_OPT_JOB_WIDTH = 4,
    PLOT_OPT_JOB_LENGTH = 5,
    PLOT_OPT_TOTAL_WIDTH = 7,
    PLOT_OPT_TOTAL_LENGTH = 8,
    PLOT_OPT_INIT_FILE = 9,
    PLOT_OPT_INIT_NAME = 10,
    PLOT_OPT_MIRROR = 11,
    PLOT_OPT_ROTATE = 12,
    PLOT_OPT_FILL = 13,
    PLOT_OPT_WEED_FRAME = 14,
    PLOT_OPT_AT_ORIGIN = 15,
    PLOT_OPT_BETWEEN_ELEMENTS = 16,
    PLOT_OPT_SPOOL_FILE = 17,
    PLOT_OPT_SHOW_OBJECTS = 18,
    PLOT_OPT_FIT_COPIES = 19,
    PLOT_OPT_UNMARK_SEGMENTS = 20,
    PLOT_OPT_CUTTING_TEST = 21,
    PLOT_OPT_SEGMENT_LINE = 22,
    PLOT_OPT_AUTO_TRANSPORT = 23,
    PLOT_OPT_END_TRANSPORT = 24,
    PLOT_OPT_CUT_OFF = 25,
    PLOT_OPT_LEGEND = 26,
    PLOT_OPT_LEGEND_NAME = 27,
    PLOT_OPT_REG_MARKS = 28,
    PLOT_OPT_CUT_MARKS = 29,
    PLOT_OPT_COLUMNS = 31,
    PLOT_OPT_ROWS = 32,
};

// Job bar items.
enum : int32_t {
    PLOT_JOB_GAUGE = 0,
    PLOT_JOB_OBJECTS = 1,
    PLOT_JOB_TOOL = 2,
    PLOT_JOB_SPEED = 3,
    PLOT_JOB_ACCEL = 4,
    PLOT_JOB_STANDARD = 5,
    PLOT_JOB_QUALITY = 6,
    PLOT_JOB_LEGEND_LEVEL = 7,
    PLOT_JOB_MOVE_TO_ORIGIN = 9,
    PLOT_JOB_RESET_ORIGIN = 10,
    PLOT_JOB_ORIGIN_X = 11,
    PLOT_JOB_ORIGIN_Y = 12,
    PLOT_JOB_RESET_SIZE = 13,
    PLOT_JOB_WIDTH = 14,
    PLOT_JOB_LENGTH = 15,
    PLOT_JOB_RESET_SCALE = 16,
    PLOT_JOB_SCALE = 17,
    PLOT_JOB_RESET_COPIES = 19,
    PLOT_JOB_COPIES_ALONG = 20,
    PLOT_JOB_COPIES_ACROSS = 21,
    PLOT_JOB_RESET_PAGES = 22,
    PLOT_JOB_PAGES = 23,
    PLOT_JOB_START = 25,
    PLOT_JOB_CANCEL = 26,
};

// Strings of the bars.
enum : int32_t {
    PLOT_STR_SPEED = 3002,  // .. 3005
    PLOT_STR_ACCEL = 3006,  // .. 3009
    PLOT_STR_NO_LEGEND = 3010,
    PLOT_STR_LEGEND_LEVEL = 3011,  // "%d"
    PLOT_STR_STANDARD = 3012,
    PLOT_STR_HIGH_QUALITY = 3016,
    PLOT_STR_LOW_QUALITY = 3017,
    PLOT_STR_QUALITY_LEVEL = 3018,  // "%d"
    PLOT_STR_PLOT = 3019,
    PLOT_STR_PRINT = 3020,
    PLOT_STR_CANCEL = 2106,
    PLOT_STR_NO_REFERENCE = 2175,
    PLOT_STR_NO_PLOTTER = 2176,
    PLOT_STR_INIT_FILE_TITLE = 2331,
    PLOT_STR_ALL_FILES = 2216,
    PLOT_STR_OPEN = 2101,  // the legend document: the documents' open dialog
    PLOT_STR_DOCUMENTS = 2221,
    PLOT_DLG_INTERRUPT = 146,
};

// Builds both bars in the plot window for a screen of that height: 0, -1 when a bar cannot be
// made.
int plot_buildBars(Document* doc, int32_t screenHeight);
// Lays both bars out in the window.
void plot_layoutBars();
void plot_freeBars();
void plot_updateBarStates();
void plot_refreshBarValues();
void plot_clearToolCombos();
void plot_showProgress(int16_t show);
void plot_hideProgress();
void plot_setRunning(int16_t running);
// Before a job: only the chosen objects when the object set says so, no move to the reference
// point alone, and the device's knife by the tool choice.
void plot_setJobChoices();
int16_t plot_optionBar_cb(ItemBar* bar, int32_t id, int32_t event, int32_t value, int32_t flags);
int16_t plot_jobBar_cb(ItemBar* bar, int32_t id, int32_t event, int32_t value, int32_t flags);
int16_t plot_chooseInitFile(Document* doc);
int16_t plot_chooseLegend();
void plot_askInterrupt();
// Recomputes the job extent, the grid, the bar values and repaints the preview.
void plot_refreshJob(Document* doc);
