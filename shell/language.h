// The running language set, which the plug-ins are told at their start.
#pragma once

#include <cstdint>

// 1: the built-in German set. No language library is chosen yet, so the program always runs it.
int32_t lang_currentSet();
