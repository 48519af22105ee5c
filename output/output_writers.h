// The output module's record: the writer slots, the operations of the current device's command
// language that the command languages' binder fills, apart from the writer state that the writers
// of every language share while a job runs. Points handed to writers are two doubles in
// millimetres in device-window coordinates: across (y) first, then along (x).
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "output/port.h"

struct Document;

// Phases of the job hook.
enum : int32_t {
    CMDL_HOOK_WINDOW_OPEN = 1,  // 0 keeps the plot window closed
    CMDL_HOOK_WINDOW_CLOSE = 2,
    CMDL_HOOK_JOB_START = 3,    // 0 cancels the job
    CMDL_HOOK_JOB_END = 4,      // 0 skips the job runner's final resets
    CMDL_HOOK_INIT_FILE = 5,    // the user chose an init file
    CMDL_HOOK_CURVE_BEGIN = 6,  // a curve run follows as straight steps
    CMDL_HOOK_CURVE_END = 7,
};

struct OutputWriters {
    int16_t (*begin)(Document* doc);  // 0 skips every segment
    int16_t (*end)(Document* doc);    // the answer is not used
    int16_t (*abort)(Document* doc);  // the answer is not used
    void (*moveTo)(Document* doc, const double point[2]);
    void (*drawTo)(Document* doc, const double point[2]);
    void (*arcTo)(Document* doc, const Arc* arc);  // none: the device has no native arcs
    // 1 plot the segment, 3 stop the job here, anything else skip it
    int32_t (*segmentStart)(Document* doc, int32_t column, int32_t row, double feed);
    int16_t (*queryWindow)(double rect[4]);  // top, left, bottom, right; 1 when filled
    void (*toolUpDown)(int16_t up);
    int16_t (*jobHook)(Document* doc, int32_t phase);    // may be none
    void (*penSpeed)(int32_t request, int32_t percent);  // may be none
    // a solved spline run in device units, for devices that draw splines themselves
    void (*curveNative)(Document* doc, int32_t first, int32_t last, int16_t closed);
    int32_t (*portWrite)(PortSettings* port, const void* data, int32_t length);  // 0: a text
    int32_t (*portOpen)(PortSettings* port, int32_t firstTimeout, int32_t timeout);
    void (*portClose)(PortSettings* port);
    void (*portAbortClose)(PortSettings* port, Document* doc);
    void (*portPurge)(PortSettings* port);
    void (*portSetTimeout)(PortSettings* port, int32_t tenths);
    int16_t (*portReadLine)(PortSettings* port, char* line, int32_t size);  // 1: a line came
    int16_t (*portReadByte)(PortSettings* port, uint8_t* byte);             // 1: a byte came
    void (*portExtra)(PortSettings* port);                                  // may be none
    double deviceUnit;   // relative steps are truncated to multiples of it (1.0, 0.01, 0.001)
    int16_t isPrinting;  // the current device is the Windows printer
};

// What the writers keep between their calls during a job.
struct WriterState {
    double devicePos[2];  // across, along; device units
    int16_t penIsDown;
    int16_t arcSent;  // a native arc went out: the next draw sends pen-down again
    char commandBuffer[256];
};

struct OutputModule {
    OutputWriters writers;  // as the last binding left them
    WriterState state;
};
// The module's one record, reached only through the accessors below; inline, because the writers
// read it at every point of a job.
namespace output_detail {
extern OutputModule module;
}
// All slots empty and the state zero at start.
inline OutputModule& output_module() {
    return output_detail::module;
}
// Empties every slot and clears the state.
void output_resetModule();
// The module's writer slots and writer state.
inline OutputWriters& output_writers() {
    return output_detail::module.writers;
}
inline WriterState& output_writerState() {
    return output_detail::module.state;
}
