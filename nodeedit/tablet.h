// Digitising tablets: the tablet's type and size, its sample and the settings it keeps. The
// tablet's serial port is the second port of the port block (output/port.h).
#pragma once

#include <cstdint>

// The tablet type number, -1 for no tablet, 0..8 for the supported types.
using TabletType = int32_t;
constexpr TabletType TABLET_NONE = -1;

// One reading: button code and position in tablet counts.
struct TabletSample {
    int32_t button;
    int32_t x;
    int32_t y;
};

extern TabletType tabletType;     // TAB_ID
extern int16_t tabletConfigured;  // tabletType != -1
extern double tabletWidth;        // active area in millimetres
extern double tabletHeight;
extern double tabletResolution;  // 0, or millimetres per count from TAB_RES
extern double tabletUnit;        // count unit in force, millimetres per count
extern int16_t tabletFiveButton;
extern TabletSample tabletSample;
// Published while the tablet is open, null otherwise.
extern int32_t* tabletButton;
extern int32_t* tabletX;
extern int32_t* tabletY;

// Binds the tablet keys (TAB_*) to the tablet's values and to the tablet port of the port block.
// Call after port_initModule, before cfg_loadSettings. 0, or -1 without the port block (the
// tablet's own values are bound all the same).
int digi_bindSettings();
void digi_unbindSettings();
