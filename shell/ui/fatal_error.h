// The report of a numbered internal error.
#pragma once

#include <cstdint>

// Shows "fatal error # <code> (<value>) ! CONTACT YOUR DEALER FOR SUPPORT" in the toolkit's
// fatal-error box. The program goes on when the box is closed: callers continue after the call.
void app_reportFatalError(int32_t code, int32_t value);
