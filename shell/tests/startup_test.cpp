#include "shell/startup.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>

#include "core/core_services.h"
#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

struct Entry {
    const char* name;
    bool set;
};

// Entries whose providers are not built yet. Each must still be empty, so that a provider that
// arrives takes its entry off this list.
const std::set<std::string> kAwaitingProvider = {
    "core.setRecentFiles", "core.getRecentFiles", "core.setRecentTables", "core.getRecentTables",
    "ui.bitmapLoad",       "ui.bitmapSize",       "ui.bitmapDraw",        "ui.bitmapFree",
    "ui.afterModalRedraw", "ui.windowUnit",
};

// A record's last entry ends the record: the tables below list every entry up to it.
static_assert(offsetof(CoreServices, showNote) + sizeof(void*) == sizeof(CoreServices));
static_assert(offsetof(CoreUiServices, windowUnit) + sizeof(void*) == sizeof(CoreUiServices));
static_assert(offsetof(DocumentServices, nodeFinishLoop) + sizeof(void*) ==
              sizeof(DocumentServices));

TEST(Startup, InstallsEveryServiceThatHasAProvider) {
    kaltest::ProgramServices services;
    const CoreServices& c = core_services();
    const CoreUiServices& u = ui_services();
    const DocumentServices& d = doc_services();
    EXPECT_EQ(c.version, CORE_SERVICES_VERSION);
    EXPECT_EQ(u.version, UI_SERVICES_VERSION);
    EXPECT_EQ(d.version, DOC_SERVICES_VERSION);

    const Entry entries[] = {
        {"core.showMessage", c.showMessage != nullptr},
        {"core.reportFatalError", c.reportFatalError != nullptr},
        {"core.identityString", c.identityString != nullptr},
        {"core.resolveLibraryPath", c.resolveLibraryPath != nullptr},
        {"core.progressStep", c.progressStep != nullptr},
        {"core.perspectiveMap", c.perspectiveMap != nullptr},
        {"core.sphereMap", c.sphereMap != nullptr},
        {"core.outputScale", c.outputScale != nullptr},
        {"core.plotStep", c.plotStep != nullptr},
        {"core.setRecentFiles", c.setRecentFiles != nullptr},
        {"core.getRecentFiles", c.getRecentFiles != nullptr},
        {"core.setRecentTables", c.setRecentTables != nullptr},
        {"core.getRecentTables", c.getRecentTables != nullptr},
        {"core.loadDevice", c.loadDevice != nullptr},
        {"core.saveDevice", c.saveDevice != nullptr},
        {"core.showNote", c.showNote != nullptr},
        {"ui.bitmapLoad", u.bitmapLoad != nullptr},
        {"ui.bitmapSize", u.bitmapSize != nullptr},
        {"ui.bitmapDraw", u.bitmapDraw != nullptr},
        {"ui.bitmapFree", u.bitmapFree != nullptr},
        {"ui.afterModalRedraw", u.afterModalRedraw != nullptr},
        {"ui.windowUnit", u.windowUnit != nullptr},
        {"doc.setCurveRun", d.setCurveRun != nullptr},
        {"doc.jobHook", d.jobHook != nullptr},
        {"doc.nodeAddPoint", d.nodeAddPoint != nullptr},
        {"doc.nodeAddCurveRun", d.nodeAddCurveRun != nullptr},
        {"doc.nodeFinishLoop", d.nodeFinishLoop != nullptr},
    };
    for (const Entry& e : entries)
        EXPECT_EQ(e.set, kAwaitingProvider.count(e.name) == 0) << e.name;
}

TEST(Startup, InternalErrorsReachTheFatalErrorBox) {
    xvt_test_init();
    kaltest::ProgramServices services;
    xvt_test_answer_next(1);
    core_services().reportFatalError(1014, 0);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              "fatal error # 1014 (0) ! CONTACT YOUR DEALER FOR SUPPORT");
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    xvt_test_reset();
}

TEST(Startup, NotesReachTheNoteBox) {
    xvt_test_init();
    kaltest::ProgramServices services;
    xvt_test_answer_next(1);
    core_services().showNote("dc_lockLoop: multi-locked 3");
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "dc_lockLoop: multi-locked 3");
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
    xvt_test_reset();
}

}  // namespace
