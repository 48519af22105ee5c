// Spline output to devices: the link through which the spline module reads the running job, and
// the curve slots that hand spline runs to a device as arcs or in its own device units (the
// command languages that draw splines themselves, PostScript printers).
#pragma once

#include <cstdint>

struct Document;

// What spline output asks of the running job, installed at start-up as services of core and of
// the document model: the output scale and the plotting step (1.0 while the plot module is not
// started), the plot state's curve-run flags (nothing without it) and the writers' job hook (when
// one is set).
double spline_jobOutputScale();
double spline_jobPlotStep();
void spline_jobSetCurveRun(int16_t active, int16_t lastStep);
void spline_jobHook(Document* doc, int32_t phase);

// The curve slot of devices that take curves as native arcs: each segment of the run becomes two
// three-point arcs through the arcTo writer (over its quarters of the chord); a segment shorter
// than output scale x plotting step becomes a line to its end knot. Drawing exactly for output
// (mode DOC_MODE_OUTPUT_COPY alone) the job hook and the curve-run flags frame the run as with
// spline_emitToDevice. The last argument is not used.
void spline_emitAsArcs(Document* doc, int32_t first, int32_t last, int32_t closed,
                       int32_t endsLoop);
// The curve slot of devices that draw splines themselves: converts the knots to device units in
// place (resolution; output scale when the plot state takes document coordinates; the job's
// mirror and axis swap; the place of the segment and the copy in the device window), solves the
// run and hands it to the curveNative writer. A run of two knots is a line to its last knot. The
// last argument is not used.
void spline_emitDeviceUnits(Document* doc, int32_t first, int32_t last, int32_t closed,
                            int32_t endsLoop);
// The curve slot of the vector export's DXF writer: each segment of the run is cut into an even
// number of steps by spline_stepLength, and each pair of steps becomes a circular piece through
// the arcTo writer (end point, angles, direction), or two straight steps through the document's
// line slot where the pair's middle lies within 0.001 mm of its chord, no circle fits or no arc
// writer is set. A run of two knots is a line to its last knot. The last argument is not used.
void spline_emitByCurvature(Document* doc, int32_t first, int32_t last, int32_t closed,
                            int32_t endsLoop);
