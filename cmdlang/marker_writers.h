// The registration-mark languages of cutters with an optical sensor (CMDL_DMPL_MARKER speaks
// DM/PL, CMDL_HPGL_MARKER HP-GL): the device first finds printed marks, then cuts relative to
// them. While the plot window is open the marker module keeps the mark settings, puts a menu
// entry and an option-bar button into the window and listens on the message bus; the plot start
// sends the mark set-up and asks whether the device found the marks.
#pragma once

#include <cstdint>
#include <memory>

struct Document;
struct ListNode;

// Mark settings as the language takes them: values outside the ranges read as the defaults.
constexpr int32_t MARKER_COUNT_MIN = 2, MARKER_COUNT_MAX = 64, MARKER_COUNT_DEFAULT = 3;
constexpr double MARKER_X_MIN = 30, MARKER_X_MAX = 1300, MARKER_X_DEFAULT = 540;
constexpr double MARKER_Y_MIN = 30, MARKER_Y_MAX = 100, MARKER_Y_DEFAULT = 60;
// Across, the marks keep this margin (mm) from the cut.
constexpr double MARKER_MARGIN = 10.0;
// The set-up block counts in units of 1/40 mm.
constexpr double MARKER_UNITS_PER_MM = 40;

// Resources and the bus.
enum : int32_t {
    MARKER_STR_MENU = 2341,
    MARKER_STR_FOUND = 2342,
    MARKER_STR_LABEL = 5542,
    MARKER_PICTURE = 698,
    MARKER_POPUP = 1792,
    MARKER_LISTEN_PRIORITY = 2000,
};
constexpr uint32_t MARKER_LISTEN_CLASSES = 0xb0000000u;  // jobs, menus, item bars
// The button: an icon button with a bitmap by name, toggled, tight, its text on the left.
constexpr uint32_t MARKER_BUTTON_STYLE = 0x10310;
// PlotState flag with which the HP-GL language sets up the marks even with the button off.
constexpr uint32_t MARKER_PLOT_F_FORCE = 0x400;

struct MarkerState {
    ListNode* listener;
    int16_t markerMode;    // the job uses the marks (the button's state)
    int16_t mirrorActive;  // a segment of a marker job with rotate on is running
    int16_t menuCommand;   // 0 when no menu entry was added
    void* bar;             // the option bar that holds the button
    int32_t barItem;
    char label[128];
    int32_t markerCount;
    double markerX, markerY;  // mm
    double markerMargin;      // mm
};

struct MarkerModule {
    std::unique_ptr<MarkerState> state;  // from the plot window's opening to its closing
};
MarkerModule& marker_module();
void marker_resetModule();

// The job hook of both languages: opening the plot window makes the state, closing frees it. 0
// when the state cannot be made (the job must not run without it) or, at closing, there was none.
int16_t marker_jobHook(Document* doc, int32_t phase);
// The bus listener: the menu entry and the button open the settings or switch the marks on and
// off; the job's run and segment messages follow whether the segment is mirrored.
int32_t marker_listen(uint32_t code, intptr_t data, void* userData);
// The settings dialog over the state's values, which it takes back on OK. 1.
int32_t marker_openSettings();

// Plot starts: the mark set-up when the marks are on (or, HP-GL, forced by the plot state), then
// the language's own start. 0 when the user says the marks were not found.
int16_t marker_beginDmpl(Document* doc);
int16_t marker_beginHpgl(Document* doc);
// Moves and draws: DM/PL pairs, mirrored inside the copy while mirrorActive is set; HP-GL moves
// and relative draws less the margin across while the marks are on.
void marker_moveToDmpl(Document* doc, const double point[2]);
void marker_drawToDmpl(Document* doc, const double point[2]);
void marker_moveToHpgl(Document* doc, const double point[2]);
void marker_drawToHpgl(Document* doc, const double point[2]);
