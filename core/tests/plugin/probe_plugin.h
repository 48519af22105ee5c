// The interface of the probe plug-in, a dummy plug-in that the plug-in link test builds: the
// services record its host hands it and its two entry points. Host and plug-in are built from
// this header.
#pragma once

#include <cstdint>

#include "core/array.h"
#include "core/contour.h"
#include "core/list.h"
#include "core/path.h"

// What the plug-in hands back to its host.
enum : int32_t {
    PROBE_ITEM_LIST = 1,
    PROBE_ITEM_ARRAY = 2,  // holds one int32_t 42
    PROBE_ITEM_CONTOUR = 3,
    PROBE_ITEM_PATH = 4,  // holds the contour as its loop
};

// The host's registries, and its one service.
struct ProbeServices {
    int32_t size;  // sizeof(ProbeServices)
    ListRegistry* lists;
    ArrayRegistry* arrays;
    ContourPool* contours;
    PathPool* paths;
    void (*handOver)(int32_t what, void* item);
};
static_assert(sizeof(ProbeServices) == 48 && sizeof(void*) == 8, "one 64-bit layout");

// Results of probe_start.
enum : int {
    PROBE_ERR_RECORD = -1,   // a bad services record
    PROBE_ERR_STARTED = -2,  // its copies already worked on registries before
    PROBE_ERR_ITEM = -3,     // an attach or an item failed
};

extern "C" {
// Attaches the plug-in's copies of the list, array, contour and path modules to the host's
// registries, makes one item of each and hands them over. 0, or a PROBE_ERR_ code.
int probe_start(const ProbeServices* services);
// Its copies leave the host's registries; what it made stays with the host. 0, or negative.
int probe_end();
}
using ProbeStart = int (*)(const ProbeServices* services);
using ProbeEnd = int (*)();
