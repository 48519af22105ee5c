// Device strings from the definition file on their way to the port. They are the user's text, so
// they are never printf formats: the arguments a writer gives go where the string's first %d
// (numbers, in order) or its first %s (a text) stand, %% becomes %, and everything else is sent
// as it is.
#pragma once

#include <cstdint>
#include <string>

#include "output/device.h"
#include "output/output_writers.h"
#include "platform/numtext.h"

std::string cmdl_formatDeviceString(const char* pattern, int32_t number);
std::string cmdl_formatDeviceString(const char* pattern, int32_t first, int32_t second);
std::string cmdl_formatDeviceString(const char* pattern, const char* text);

// Sends a text through the portWrite slot to the plotter port; null, empty or without a bound
// slot sends nothing.
void cmdl_sendText(const char* text);
void cmdl_sendText(const std::string& text);

// A command of the writer's own format (never a device string) into the command buffer, in the
// "C" locale, through the portWrite slot.
template <typename... Args>
void cmdl_sendCommand(const char* format, Args... args) {
    OutputWriters& w = output_writers();
    WriterState& ws = output_writerState();
    num_snprintf(ws.commandBuffer, sizeof ws.commandBuffer, format, args...);
    if (w.portWrite) w.portWrite(&dev_module().plotterSettings.port, ws.commandBuffer, 0);
}
// A device number: truncated toward zero into 32 bits; a wild value (a device's answer among them)
// is held at the ends rather than overflowing.
int32_t cmdl_whole(double v);

// RESOLUTION of the current device; 0 without one.
double cmdl_resolution();
// The toolUpDown slot when one is bound.
void cmdl_tool(int16_t up);

// Binary bytes through the portWrite slot.
void cmdl_sendBytes(const void* data, int32_t length);
