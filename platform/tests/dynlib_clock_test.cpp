/*
 * Checks loading of shared libraries by absolute path and the process's id and tick counters.
 * Failures of the loader are read from the error text as well as from the null result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/clock.h"
#include "platform/dynlib.h"

TEST(Dynlib, OnlyAbsolutePathsAreLoaded) {
    std::string err;
    EXPECT_EQ(lib_open("libm.so.6", &err), nullptr);
    EXPECT_NE(err.find("absolute"), std::string::npos);

    void* lib = lib_open("/lib/x86_64-linux-gnu/libm.so.6", &err);
    ASSERT_NE(lib, nullptr) << err;
    // lib_symbol returns an untyped address, so the cast must match the real signature of cos.
    auto cosine = reinterpret_cast<double (*)(double)>(lib_symbol(lib, "cos", &err));
    ASSERT_NE(cosine, nullptr) << err;
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(lib_symbol(lib, "no_such_symbol_here", &err), nullptr);
    EXPECT_FALSE(err.empty());
    lib_close(lib);

    EXPECT_EQ(lib_open("/nonexistent/plugin.so", &err), nullptr);
    EXPECT_FALSE(err.empty());
}

TEST(Clock, IdsArePositiveAndNeverRepeat) {
    int32_t last = clock_nextId();
    EXPECT_GT(last, 0);
    for (int i = 0; i < 10000; ++i) {
        int32_t id = clock_nextId();
        ASSERT_GT(id, last);
        last = id;
    }
    uint32_t t0 = clock_tickCount();
    // Unsigned subtraction gives the right distance even if the counter wraps between the two
    // calls.
    EXPECT_LE(clock_tickCount() - t0, 1000u);
}
