/*
 * Takes each of four modules through the same steps: an end without a start, two starts, two ends
 * and one end too many. A table of function pointers lets a single test do this for all of them.
 * It compares the module's record after each step, and at the end the trace lines written on the
 * way.
 */
#include "core/module_starts.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/contour.h"
#include "core/debug_trace.h"
#include "core/list.h"
#include "core/path.h"

namespace {

// record gives null while the module is not started, which is how the test tells whether it is
// running.
struct CountedModule {
    const char* prefix;
    int (*init)();
    int (*cleanup)();
    const void* (*record)();
};

// The registries and pools have different types, so lambdas turn their pointers into one common
// type that can be compared.
const CountedModule kModules[] = {
    {"list", list_initModule, list_cleanupModule, [] { return (const void*)list_getRegistry(); }},
    {"arr", arr_initModule, arr_cleanupModule, [] { return (const void*)arr_getRegistry(); }},
    {"contour", contour_initModule, contour_cleanupModule,
     [] { return (const void*)contour_getPool(); }},
    {"path", path_initModule, path_cleanupModule, [] { return (const void*)path_getPool(); }},
};

// The trace lines of one module (those of the modules it starts left out).
std::vector<std::string> linesOf(const std::string& trace, const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(trace);
    for (std::string line; std::getline(in, line);) {
        // Trace lines end in \r\n, and getline takes off only the \n.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(prefix + "_", 0) == 0) out.push_back(line);
    }
    return out;
}

TEST(CountedModules, OnlyTheLastEndFreesTheRecordAndTheModulesBelow) {
    for (const CountedModule& m : kModules) {
        SCOPED_TRACE(m.prefix);
        EXPECT_EQ(m.cleanup(), MODULE_ERR_RECORD);  // never started
        dbg_switches().traceOn = 1;
        testing::internal::CaptureStderr();
        ASSERT_EQ(m.init(), 0);
        const void* record = m.record();
        ASSERT_NE(record, nullptr);
        ASSERT_EQ(m.init(), 0);
        EXPECT_EQ(m.cleanup(), 0);
        // The same pointer as after the first start shows that neither the second start nor the
        // first end replaced the record.
        EXPECT_EQ(m.record(), record);  // still started
        EXPECT_EQ(m.cleanup(), 0);
        std::string trace = testing::internal::GetCapturedStderr();
        dbg_switches().traceOn = 0;
        EXPECT_EQ(m.record(), nullptr);
        EXPECT_EQ(list_getRegistry(), nullptr);  // what it started ended with it
        std::string p = m.prefix;
        // The first end writes only the count that is left, and the last one writes its name and
        // then its ok.
        EXPECT_EQ(linesOf(trace, p),
                  (std::vector<std::string>{p + "_initModule", p + "_initModule : ok",
                                            p + "_initModule : init-count 1",
                                            p + "_cleanupModule : init-count 1",
                                            p + "_cleanupModule", p + "_cleanupModule : ok"}));
        EXPECT_EQ(m.cleanup(), MODULE_ERR_RECORD);
    }
}

}  // namespace
