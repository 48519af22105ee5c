/*
 * Checks that two out-of-memory reports kept by the import module reach the installed message
 * callback in the order they were kept, and that a second imp_tellUser adds nothing.
 */
#include "exchange/ui/import_reports.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/core_services.h"
#include "exchange/import.h"

namespace {

// The callback lambda captures nothing, so the texts it receives have to land in a variable
// outside the test.
std::vector<std::string> gShown;

TEST(ImportReports, MemoryThatRanShortIsToldOnceWithTheFunctionsText) {
    CoreServices services = core_services();
    services.version = CORE_SERVICES_VERSION;
    services.size = sizeof services;
    services.showMessage = [](const char* text) { gShown.push_back(text); };
    ASSERT_EQ(core_installServices(&services), 0);
    imp_module().reports.keep(IMP_REPORT_NO_MEMORY, 0, "memory-error: check_eps");
    imp_module().reports.keep(IMP_REPORT_NO_MEMORY, 0, "not enough memory: convert_it !");
    imp_tellUser();
    imp_tellUser();
    EXPECT_EQ(gShown, (std::vector<std::string>{"memory-error: check_eps",
                                                "not enough memory: convert_it !"}));
    core_installServices(nullptr);
}

}  // namespace
