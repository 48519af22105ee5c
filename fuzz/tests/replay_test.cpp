// Every seed and every input that once found a fault, run through its reader's harness again
// (under the sanitizers of the test build): a reader that crashes, leaks or breaks a property on
// one of them fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs(const char* target) {
    std::vector<fs::path> out;
    for (const char* kind : {"corpus", "regressions"}) {
        fs::path dir = fs::path(KAL_FUZZ_DIR) / kind / target;
        if (!fs::is_directory(dir)) continue;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file()) out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

class Replay : public ::testing::TestWithParam<const char*> {};

TEST_P(Replay, EverySeedAndRegressionInputReadsSoundly) {
    fuzz_setUp();
    const FuzzTarget* target = fuzz_findTarget(GetParam());
    ASSERT_NE(target, nullptr);
    std::vector<fs::path> files = inputs(GetParam());
    // Every reader has seeds made by its writer.
    ASSERT_FALSE(files.empty());
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        std::string bytes = fuzz_readFile(file.string());
        target->run(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    }
}

std::vector<const char*> targetNames() {
    std::vector<const char*> names;
    for (const FuzzTarget* t = FuzzTargets; t->name; ++t)
        names.push_back(t->name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Readers, Replay, ::testing::ValuesIn(targetNames()),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
