// The printers' setup dialogs: media size, the firing-rate dialog of the ink-jets and the
// DesignJET CP dialog. Each runs modally, answers 1 on OK (the values stored) and 0 on cancel.
#pragma once

#include <cstdint>

#include "rip/drivers/driver.h"

// A dialog of width and length alone; nameStatic, when not 0, shows the driver's name.
struct DrvSizeDialog {
    int32_t dialog;
    int32_t widthEdit, lengthEdit;
    int32_t nameStatic;
};
constexpr DrvSizeDialog DRVDLG_MEDIA{7, 1073, 1074, 218};
constexpr DrvSizeDialog DRVDLG_DESKJET{9, 1073, 1074, 0};
constexpr DrvSizeDialog DRVDLG_DCS{14, 1132, 1131, 0};
int32_t drvdlg_size(WINDOW parent, const DrvSizeDialog& kind, DriverRecord* record);

// Width, length and firing rate (3000 up to maxRate); the expanded print area where shown.
struct DrvFiringValues {
    double width, length;
    int32_t firingRate;
    int32_t maxRate;
    bool showExpanded;
    bool expanded;
};
int32_t drvdlg_firing(WINDOW parent, DrvFiringValues* values);

// Width, length, carriage speed (3 to 26), dry time (0 to 3600 s) and direction.
struct DrvDesignJetValues {
    double width, length;
    int32_t speed, dryTime;
    bool bidirectional;
};
int32_t drvdlg_designJet(WINDOW parent, DrvDesignJetValues* values);
