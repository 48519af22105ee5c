// Splines: the one set of work arrays into which every consumer of a spline run puts its knots,
// the solver that fits a cubic through them with the chord length as parameter, and the step rule
// of spline output. The drawing-slot emitters that walk a solved run live with the document
// (screen and line steps) and with the command languages (arcs, native device curves).
#pragma once

#include <cstdint>

// Twelve arrays of `entries` doubles each. Segment k runs over t = 0 .. chord[k]:
// x(t) = knotX[k] + bx[k] t + cx[k] t^2 + dx[k] t^3, likewise y.
struct SplineWork {
    int32_t entries;  // per array; set by the first spline_allocWork
    double* knotX;
    double* knotY;
    double* chord;
    double* bx;
    double* cx;
    double* dx;
    double* by;
    double* cy;
    double* dy;
    double* diagInv;  // rows of the tridiagonal elimination
    double* ratio;
    double* rhs;
};

// Closed runs need two free entries before the first knot and two after the last, so runs are
// placed from index 2 on and end at index entries - 3 at the latest.
constexpr int32_t SPLINE_WORK_ENTRIES = 1010;  // what every consumer asks for
constexpr int32_t SPLINE_FIRST_KNOT = 2;

// The module's record: filled by the first spline_allocWork, back to its start values with the
// last spline_freeWork.
// One set for the whole program: no two runs are solved at once.
struct SplineModule {
    int32_t refCount;  // starts not yet matched by spline_freeWork
    SplineWork splineWork;
    // The run being drawn by the emitters, the segments drawn so far (read by the output
    // writers) and the output step of the current run (output scale x plotting step).
    int32_t splineRunFirst;
    int32_t splineRunLast;
    int32_t splineSegmentCount;
    double splineOutputStep;
    double lastStep;  // remembered by spline_stepLength for the next segment
    // Scales the output steps of spline_stepLength: finer curves for a run that asks for them
    // (the vector export), 1.0 otherwise.
    double curveStepFactor = 1.0;
};
// Always there; refCount 0 while the module is not started.
SplineModule& spline_module();

// Counted start of the module. The first call makes the module's record and allocates the arrays
// zeroed for `entries` doubles each; later calls only count and the arrays keep the size of the
// first call. 1 when all twelve exist, else 0: the count stays raised and the caller releases with
// spline_freeWork.
int16_t spline_allocWork(int32_t entries);
// The call that brings the count to zero frees the arrays and the record.
void spline_freeWork();
int16_t spline_workReady();

// Fits the spline through the knots first .. last (a closed run repeats its first knot as its last
// one and wraps two knots around each end). Knots repeating their predecessor are removed first,
// moving the rest down; the run keeps its first index. Returns the index of the run's last knot
// afterwards: the segments to walk are first .. result - 1. A run that does not fit the arrays is
// shortened to them; a closed run of fewer than three knots, without room for its wrap, or that
// would repeat a knot across its closure is solved as an open one.
int32_t spline_solve(int32_t first, int32_t last, int16_t closed);

// The running output job's output scale and plotting step (core's services); 1.0 while they are
// not installed.
double spline_outputScale();
double spline_plotStep();

// Output step along segment k of a solved run (first: the run's first segment), from the
// curvature at the segment's end, the output scale and the plotting step of the running job
// (core's services), times the curve step factor; at least 0.1 mm. *radius, when given, receives
// the radius of curvature at the segment's end that the step of a later segment is taken from (the
// largest double for the first segment and where the curve is straight).
double spline_stepLength(int32_t k, int32_t first, double* radius = nullptr);
