// What a piece of code writes to the trace, and whether the trace reports a service entry that was
// needed while nothing was installed for it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/debug_trace.h"

namespace kaltest {

// Runs the code with tracing on; the lines it traced.
inline std::string traceOf(const std::function<void()>& run) {
    dbg_switches().traceOn = 1;
    testing::internal::CaptureStderr();
    run();
    std::string trace = testing::internal::GetCapturedStderr();
    dbg_switches().traceOn = 0;
    return trace;
}

inline bool tracesMissingService(const std::string& trace, const std::string& entry) {
    return trace.find("service not installed: " + entry + "\r\n") != std::string::npos;
}

}  // namespace kaltest
