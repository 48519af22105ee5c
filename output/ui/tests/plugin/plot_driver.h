// The plot-driver test plug-in: claims the output device when its script says so, sets it up and
// takes over the port slots the script names, and keeps what reaches it in the script. The
// script lives in the test; the test hands its address over with PD_MSG_SCRIPT.
#pragma once

#include <cstdint>

#include "shell/plugin_abi.h"

constexpr int32_t PD_ID = 0x10000010;
// The bus classes it hears: the plot driver's and the menu class for the messages below.
constexpr uint32_t PD_MASK = MSG_CLASS_PLOT_DRIVER | 0x20000000u;

enum : uint32_t {
    PD_MSG_SCRIPT = 0x200000E1u,  // data: the PdScript; answers 1
    PD_MSG_CALL = 0x200000E2u,    // data: a PdCall, made through the host's services; answers 1
};

struct PdScript {
    // What it answers.
    int32_t claim;  // non-zero: it drives the current device
    int32_t setupFlags;
    int32_t deviceId;
    double width, height;
    int32_t portsAnswer;
    int32_t takeover;
    // What reached it.
    int32_t queries, setups, portQueries, releases, extras, writes;
    int32_t zeroCounts;  // writes whose count was 0 (a NUL-ended text)
    char written[8192];
    int32_t writtenLength;
};

struct PdCall {
    int32_t code;
    intptr_t p1, p2;
    int32_t result;
};
