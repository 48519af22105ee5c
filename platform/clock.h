// Time and ids.
#pragma once

#include <cstdint>

// Milliseconds of a monotonic clock (the system's tick count); wraps like a 32-bit tick count.
uint32_t clock_tickCount();
// A process-wide, positive 32-bit id that never repeats within the process: it starts from the
// clock and only grows (object ids).
int32_t clock_nextId();
