// Writers that speak no command language of their own: the plot starts that send the device's
// init, speed and acceleration strings, the window the user set, and the operator's pause
// between segments when transport is manual.
#pragma once

#include <cstdint>

#include "output/device.h"

struct Document;

// The default begin: STRINIT, the cut or draw init, speed, acceleration, the init file. 1.
int16_t dev_beginPlot(Document* doc);
// The begin of several HP-GL languages: STRINIT, then one speed (or, with SPEED = ACCEL = 2, the
// third acceleration string), the init file. 1.
int16_t dev_beginPlotSpeed(Document* doc);
// The init file the user chose for the job, when it is on.
void dev_sendJobInitFile();
// The user's WIDTH x HEIGHT from the origin. 1.
int16_t dev_queryWindowDefault(double rect[4]);
// Marks the segment's end (OPTIONS 0x10) and asks the operator: 1 plot, 2 skip, 3 stop, 0 the
// question was closed. Into a spool file nothing is asked.
int32_t dev_segmentStartManual(Document* doc, int32_t column, int32_t row, double feed);
