// The printers' setup dialogs: media size, the firing-rate dialog of the ink-jets and the
// DesignJET CP dialog. Each runs modally, answers 1 on OK (the values stored) and 0 on cancel.
#pragma once

#include <cstdint>
#include <span>

#include "rip/drivers/driver.h"

// A dialog of width and length; nameStatic, when not 0, shows the driver's name, and
// directionCheck, when not 0, is shown and ties DRV_FLAG_BIDIRECTIONAL.
struct DrvSizeDialog {
    int32_t dialog;
    int32_t widthEdit, lengthEdit;
    int32_t nameStatic;
    int32_t directionCheck;
};
constexpr DrvSizeDialog DRVDLG_MEDIA{7, 1073, 1074, 218, 0};
constexpr DrvSizeDialog DRVDLG_MEDIA_BIDIRECTIONAL{7, 1073, 1074, 218, 1139};
constexpr DrvSizeDialog DRVDLG_DESKJET{9, 1073, 1074, 0, 0};
constexpr DrvSizeDialog DRVDLG_DCS{14, 1132, 1131, 0, 0};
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

// A sheet of a table of formats; a width of 0 or less marks the custom size.
struct DrvSheet {
    const char* name;
    double width, height;
};
// The chosen sheet and the custom size.
struct DrvSheetValues {
    int32_t sizeIndex;
    double customWidth, customHeight;
};
// The sheet table's dialog on a copy of the values, which go back on OK. A sheet's size shown in
// the edits becomes the copy's custom size.
int32_t drvdlg_sheet(WINDOW parent, std::span<const DrvSheet> sheets, DrvSheetValues* values);

// The EcoGrafix II: width, length and the data-output mode and dialog bits of its flags (bits 0-2;
// the others are kept).
struct DrvEcoValues {
    double width, length;
    uint32_t ecoFlags;
};
int32_t drvdlg_ecoGrafix(WINDOW parent, DrvEcoValues* values);
// Its separation choice: the mode (0 all, 1 to 4 one ink) and whether "All" may be chosen (bit 3
// of the flags). Without "All" a mode of 0 becomes 1 at once, also when then cancelled.
constexpr uint32_t DRVDLG_ECO_ALLOW_ALL = 0x8;
int32_t drvdlg_separation(WINDOW parent, int32_t* separationMode, uint32_t* ecoFlags);
