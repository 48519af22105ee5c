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

// Where a tablet position lands in the document: world x = (x - x0)·a - (y - y0)·b + tx,
// world y = (y - y0)·a + (x - x0)·b + ty.
struct TabletMapping {
    int32_t x, y;    // the last raw position
    int32_t x0, y0;  // the raw origin
    double a, b;
    double tx, ty;
};

// The tablet module's record, one for the program's run.
struct TabletModule {
    TabletType tabletType = TABLET_NONE;  // TAB_ID
    int16_t tabletConfigured = 0;         // tabletType != -1
    double tabletWidth = 300.0;           // active area in millimetres
    double tabletHeight = 300.0;
    double tabletResolution = 0.0;  // 0, or millimetres per count from TAB_RES
    double tabletUnit = 0.0;        // count unit in force, millimetres per count
    int16_t tabletFiveButton = 0;
    TabletSample tabletSample = {};
    // Published while the tablet is open, null otherwise.
    int32_t* tabletButton = nullptr;
    int32_t* tabletX = nullptr;
    int32_t* tabletY = nullptr;
    TabletMapping mapping = {};
};
TabletModule& digi_module();

// Result of digi_bindSettings: no port block.
enum : int { DIGI_ERR_NO_PORT_BLOCK = -1 };

// Binds the tablet keys (TAB_*) to the tablet's values and to the tablet port of the port block.
// Call after port_initModule, before cfg_loadSettings. 0, or DIGI_ERR_NO_PORT_BLOCK (the tablet's
// own values are bound all the same).
int digi_bindSettings();
void digi_unbindSettings();
// Writes the serial defaults of the current tablet type into the tablet port of the port block
// (nothing without one): 9600 baud, 8 data bits, 2 stop bits, no parity, handshake on the DSR
// line, and the type's own exceptions.
void digi_setDefaultSerialSettings();
