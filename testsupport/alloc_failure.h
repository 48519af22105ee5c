// Memory that runs short on purpose: the test program's global operator new refuses one chosen
// allocation.
#pragma once

#include <cstdint>

namespace kaltest {

// The allocation after the next `allowed` ones throws std::bad_alloc (a nothrow form answers
// null); the ones after it succeed again.
void failAllocationAfter(int64_t allowed);
void allowAllocations();
// Whether the chosen allocation was refused since the last arming.
bool allocationRefused();

}  // namespace kaltest
