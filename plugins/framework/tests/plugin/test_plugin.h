// The framework's test plug-in (pf_probe.so): a real plug-in on the framework that the host's
// tests load. Its messages, in the menu class, and their records.
#pragma once

#include <cstdint>

struct Path;
struct XvtWinHandle;

constexpr int32_t PFT_ID = 0x10000F00;
constexpr int32_t PFT_MASK = 0x20000000;

enum : uint32_t {
    // data: a PftDialogRequest. Runs the plug-in's dialog 1 (edit 101, OK 1) with the value
    // written into the edit; OK ends it with PFT_DIALOG_OK after the edit's text is kept.
    PFT_MSG_DIALOG = 0x200000E1u,
    // data: Path** out. A path of one loop of three points made by the plug-in's path module.
    PFT_MSG_MAKE_PATH = 0x200000E2u,
    // data: a PftModelessRequest. Shows dialog 1 modelessly, fills item 102 with the colour and
    // paints picture 1500 (4 x 4 blue) centred in it when asked; answers 1 with the window.
    PFT_MSG_MODELESS = 0x200000E3u,
    // data: the window of PFT_MSG_MODELESS, which the plug-in ends.
    PFT_MSG_CLOSE = 0x200000E4u,
};

constexpr int32_t PFT_DIALOG_OK = 5;
constexpr int PFT_EDIT = 101;
constexpr int PFT_SWATCH = 102;

struct PftDialogRequest {
    double value;       // in: written into the edit when the dialog is made
    int32_t endValue;   // out: pf_dialogBox's answer
    char editText[64];  // out: the edit's text when OK was pressed
};

struct PftModelessRequest {
    int32_t colour;     // in: 0x00RRGGBB
    int32_t picture;    // in: non-zero paints the picture over the colour
    XvtWinHandle* dlg;  // out: the dialog, null when it could not be made
};
