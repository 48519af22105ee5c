// The driver record that every printer driver hands out, its flags and colour models, and the
// driver table through which the RIP reaches the drivers.
#pragma once

#include <cstdint>

#include "shell/plugin_abi.h"

// Driver flags: fixed bits come from the driver's table row at every hand-out, user bits persist
// in PROP_FLAGS.
enum : uint32_t {
    DRV_FLAG_ENDLESS_LENGTH = 0x1,
    DRV_FLAG_AUTO_FEED = 0x2,
    DRV_FLAG_SETUP_MENU = 0x4,
    DRV_FLAG_OFFER_CUT_OFF = 0x8,
    DRV_FLAG_OFFER_AUTO_FEED = 0x10,
    DRV_FLAG_CUT_OFF = 0x20,
    DRV_FLAG_PLANES = 0x40,
    DRV_FLAG_EXTRA_OPTION = 0x80,
    DRV_FLAG_COLORANT_ORDER = 0x100,
    DRV_FLAG_PAGE_LIMIT = 0x200,
    DRV_FLAG_ONE_PLANE = 0x400,
    DRV_FLAG_NO_REVERSE = 0x1000,
    DRV_FLAG_PLOT_BUTTON = 0x2000,
    DRV_FLAG_OFFER_END_FEED = 0x4000,
    DRV_FLAG_END_FEED = 0x8000,
    DRV_FLAG_SPOT_COLOURS = 0x10000,
    DRV_FLAG_COLOUR_MODELS = 0x20000,
    DRV_FLAG_MODEL_SET = 0x40000,
    DRV_FLAG_BIDIRECTIONAL = 0x80000,
};

// Rows of the driver table; the row is the driver's number inside the plug-in.
enum : int32_t {
    DRV_ENCAD_NOVAJET,
    DRV_HP_DESKJET_560C,
    DRV_CANON_BJC800,
    DRV_SUMMACHROME,
    DRV_SUMMAPAINT,
    DRV_RASTERGRAPHICS_DCS,
    DRV_HP_DESIGNJET_700,
    DRV_GRAPHTEC_GC1300,
    DRV_GRAPHTEC_SIGNJET_PRO,
    DRV_ROLAND_PNC5000,
    DRV_CALCOMP_ECOGRAFIX,
    DRV_MIMAKI_JV1300,
    DRV_HP_DESIGNJET_2000CP,
    DRV_ROLAND_CAMMJET,
    DRV_HP_DESIGNJET_3000CP,
    DRV_CALCOMP_CRYSTALJET,
    DRV_ENCAD_NOVAJET_PRO600E,
    DRV_ROLAND_COLORCAMM_PRO,
    DRV_ROLAND_HIFIJET,
    DRV_MIMAKI_JV2_130,
    DRV_DURACHROME,
    DRV_EPSON_STYLUS_3000,
    DRV_ROW_COUNT
};

// The hooks; a null hook is skipped and counts as success. 0 or a negative driver code.
struct DriverRecord {
    const char* name;        // registered name; key of the driver's settings sections
    const char* colourants;  // separation order of the thermal printers, else null
    double pageLimitMm;
    uint32_t flags;
    uint32_t colourModels;  // offered colour-model bits, 0 = none
    uint32_t colourModel;   // the current one
    double widthMm;
    double heightMm;
    double dpi;
    double correctionX;
    double correctionY;
    int32_t modeListText;  // string of the quality list, 0 = no choice
    int32_t cutterId;      // the host plotter of the cut jobs, 0 = none
    int32_t (*beginJob)(void* printData);
    int32_t (*endJob)(void* printData);
    int32_t (*beginPage)(void* printData);
    int32_t (*endPage)();
    int32_t (*rasterHeader)(int32_t width, int32_t height, int32_t bits, int32_t planeId);
    int32_t (*writeBand)(int32_t width, int32_t rowBytes, int32_t firstRow, int32_t endRow,
                         uint8_t** planes, int32_t planeCount, int32_t planeId);
    int32_t (*saveSettings)();
    int32_t (*loadSettings)();
    int32_t (*setupDialog)(WINDOW parent, int32_t mode);
    int32_t (*optionChanged)(int32_t stage);
    int32_t (*addDialogItems)();
    int32_t (*psJobSetup)();
    int32_t (*psPageSetup)();
    int32_t (*onPlotWin15)(intptr_t data);
    int32_t (*onPlotWin16)(intptr_t data);
    int32_t (*colourFilter)(intptr_t data);
    int32_t (*isSpotColour)(intptr_t data);
    int32_t (*onPrint18)(intptr_t data);
};

// A register function: 0 creates the driver (instance, settings), -1 saves its settings and
// frees it, anything else is a DriverRecord** into which it hands out its filled record. 0.
using DriverRegister = int32_t (*)(intptr_t arg);
constexpr intptr_t DRV_CREATE = 0;
constexpr intptr_t DRV_DESTROY = -1;

// The driver table, ended by a null entry.
extern const DriverRegister drv_table[];

// The record of the row's driver (handed out afresh), null for a row the table lacks or a driver
// not created.
DriverRecord* drv_handOut(int32_t row);
// The number of rows, counted up to the null entry.
int32_t drv_countRows();
