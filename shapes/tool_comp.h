// Tool radius compensation: while a job runs, every loop that is output is moved by the tool
// radius to the left of its direction of travel, so that a tool of that radius cuts the drawn
// edge. The order check holds an object's loops back until its cached path is complete and then
// cuts them sorted and oriented by nesting, outer boundaries and holes running opposite ways.
#pragma once

#include <cstdint>

struct ListNode;
struct Path;
struct PlotDocument;

struct CompSettings {
    ListNode* listener = nullptr;
    int16_t legendActive = 0;  // the plot legend is being composed
    double toolRadius = 2.0;   // mm; PLOTKONTDIST
    int16_t compensationOn = 0;
    int16_t orderCheckOn = 0;
    int16_t pathCached = 0;     // the current object's loops go to the path cache
    int16_t replaying = 0;      // the module replays an object's loops itself
    Path* collected = nullptr;  // the loop held back between a replay's begin and end
};

struct CompModule {
    CompSettings* settings = nullptr;  // between comp_initModule and comp_cleanupModule
};
CompModule& comp_module();

// Start-up: the settings with PLOTKONTDIST and the bus listener. 0.
int comp_initModule();
// Shutdown: writes PLOTKONTDIST, lets the listener go, frees the settings. 0.
int comp_cleanupModule();

int32_t comp_listener(uint32_t code, intptr_t data, void* user);
