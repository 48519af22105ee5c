/*
 * Reads the monotonic clock in milliseconds and hands out ids seeded from it.
 */
#include "platform/clock.h"

#include <time.h>

#include <atomic>

uint32_t clock_tickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint32_t(uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u);
}

int32_t clock_nextId() {
    static std::atomic<int32_t> last{0};
    int32_t seed = int32_t(clock_tickCount() & 0x3FFFFFFF);
    int32_t prev = last.load();
    for (;;) {
        int32_t next = prev < seed ? seed : prev + 1;
        if (next <= 0) next = 1;  // after 2^31 - 1 ids start again low
        // A failed exchange loads the current value into prev, and the loop computes next again.
        if (last.compare_exchange_weak(prev, next)) return next;
    }
}
