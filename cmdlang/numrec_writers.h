// The numeric record language (CMDL_NUMREC) of milling and engraving machines: text records of a
// command number and two integers. Moves and draws are absolute positions; curve runs go as
// relative steps, told beforehand the smallest radius of curvature of the run. The working speed
// and two waiting times are asked before each job and kept in the user values RINT1 to RINT3.
#pragma once

#include <cstdint>
#include <memory>

struct Document;

// The parameter dialog and the ranges it accepts.
constexpr int32_t NUMREC_DLG_PARAMETERS = 191;
constexpr int32_t NUMREC_SPEED_MIN = 1, NUMREC_SPEED_MAX = 1000;
constexpr int32_t NUMREC_WAIT_MAX = 10000;
// A run flatter than this radius (plot units) is sent with it.
constexpr double NUMREC_RADIUS_MAX = 500.0;

// The parameters of the plot window's jobs: copies of RINT2, RINT3 and RINT1.
struct NumrecParams {
    int32_t waitBeforeUp;   // ms
    int32_t waitAfterDown;  // ms
    int32_t speed;          // mm/s
};

struct NumrecModule {
    std::unique_ptr<NumrecParams> params;  // while the plot window is open
};
NumrecModule& numrec_module();
void numrec_resetModule();

// The speed and the waits (in 10 ms), from the window's parameters or else the user values. 1.
int16_t numrec_begin(Document* doc);
void numrec_moveTo(Document* doc, const double point[2]);
// Outside curve runs an absolute position; inside a relative step.
void numrec_drawTo(Document* doc, const double point[2]);
void numrec_drawStep(Document* doc, const double point[2]);
// Window open and close keep the parameters; the job start asks for them (0 cancels the job);
// curve runs switch the draw writer and send the run's smallest radius first.
int16_t numrec_jobHook(Document* doc, int32_t phase);
// The smallest radius of curvature (plot units) of the solved run first .. last at the job's
// scale, examined from the second segment on; NUMREC_RADIUS_MAX at most.
double numrec_smallestRadius(int32_t first, int32_t last, double scale);
