// The letter-command milling language (CMDL_LETTER_CONTOUR): a three-axis milling machine driven
// by short binary commands led by a letter. Absolute X/Y/Z positions, relative X/Y steps along
// curves, relative Z moves and a speed command; the tool goes down to the surface plus the
// milling depth to cut and up to the surface minus the travel height to move (Z grows downward).
// Curves are stepped by their curvature and the feed is lowered in tight curves. Before each job
// the parameter dialog asks for speed, surface, depth and travel height, and can move the Z axis
// to each height so that the user can check it on the machine.
#pragma once

#include <cstdint>

struct Document;

// Command sizes.
constexpr int32_t LTR_POSITION_SIZE = 10;
constexpr int32_t LTR_STEP_SIZE = 7;
constexpr int32_t LTR_ZMOVE_SIZE = 7;
// The largest Z move one command carries, in machine units.
constexpr int32_t LTR_ZMOVE_CHUNK = 32000;
// Speed factors by index (0 full speed .. 8 the tightest curves).
constexpr int32_t LTR_SPEED_FACTORS = 9;
extern const double ltr_speedFactors[LTR_SPEED_FACTORS];

// The writer's state: the Z axis's height (mm, downward), and whether the next tool-up is the
// first of the job, which sends nothing.
struct LtrModule {
    double currentZ = 0;
    int16_t firstUp = 0;
    // The parameter dialog's session: the port it opened, and the options it switched off.
    int16_t dialogPortOpen = 0;
    int16_t savedMoveToOriginOnly = 0, savedInitFileOn = 0;
};
LtrModule& ltr_module();
void ltr_resetModule();

// The job's heights from the settings' user values (tenths of a millimetre): surface plus depth,
// surface minus travel height.
double ltr_zDown();
double ltr_zUp();
// The speed factor index of a curve of radius r (mm).
int32_t ltr_speedIndex(double radius);

// Commands.
void ltr_sendPosition(const double point[2], double z);
void ltr_sendStep(int32_t dX, int32_t dY);
// Moves the Z axis by dz mm in commands of at most LTR_ZMOVE_CHUNK units; the current Z follows.
void ltr_moveZ(double dz);
void ltr_sendSpeed(int32_t factorIndex);

// Phase 3 asks the parameter dialog; its answer (1 start). 1 for every other phase.
int16_t ltr_jobHook(Document* doc, int32_t phase);
int16_t ltr_begin(Document* doc);
// The end and abort writer. 1.
int16_t ltr_end(Document* doc);
void ltr_toolUpDown(int16_t up);
void ltr_moveTo(Document* doc, const double point[2]);
void ltr_drawTo(Document* doc, const double point[2]);
// The document's curve slot: the run in plot units, placed in its copy, solved and stepped.
void ltr_curveTo(Document* doc, int32_t first, int32_t last, int32_t closed, int32_t endsLoop);
// The stepping of a solved run: per interval the speed by its curvature and curve steps along it,
// clipped to the segment; then full speed again.
void ltr_curveNative(Document* doc, int32_t first, int32_t last, int16_t closed);

// What the parameter dialog shows and edits: speed in percent, the three heights in mm.
struct LtrParameters {
    double speed;
    double surface, depth, travel;
};
// Which height a check box or scroll bar of the dialog stands for.
enum LtrHeight : int32_t { LTR_HEIGHT_SURFACE = 0, LTR_HEIGHT_DEPTH = 1, LTR_HEIGHT_TRAVEL = 2 };

// The dialog's session with the machine: opening takes the values from RINT1..RINT4 and switches
// the job's move-to-origin and init file off until it closes.
void ltr_dialogOpen(LtrParameters* values);
// The Z height (mm) that the height stands for with the values.
double ltr_dialogHeight(const LtrParameters& values, LtrHeight which);
// Moves the Z axis to z mm, opening the port and sending the plot start before the first move.
// 0 when the port cannot be opened (tried again at the next move).
int16_t ltr_dialogMoveZ(Document* doc, double z);
// Stores the values in RINT1..RINT4 (the speed kept within 0..100, heights in tenths).
void ltr_dialogStore(const LtrParameters& values);
// Stores the values, copies them into the plot state's device values and saves all settings.
void ltr_dialogSave(const LtrParameters& values);
// The dialog closes: when it opened the port, the Z axis goes to Zup after a start, else back to
// 0, the end writer runs with move-to-origin set and the port is closed. The switched options
// come back.
void ltr_dialogClose(Document* doc, int16_t started);
