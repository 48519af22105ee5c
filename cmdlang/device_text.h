// Device strings from the definition file on their way to the port. They are the user's text, so
// they are never printf formats: the one argument a writer gives goes where the string's first
// %d (a number) or %s (a text) stands, %% becomes %, and everything else is sent as it is.
#pragma once

#include <cstdint>
#include <string>

std::string cmdl_formatDeviceString(const char* pattern, int32_t number);
std::string cmdl_formatDeviceString(const char* pattern, const char* text);

// Sends a text through the portWrite slot to the plotter port; null, empty or without a bound
// slot sends nothing.
void cmdl_sendText(const char* text);
void cmdl_sendText(const std::string& text);
