// Dialog 170's font duplication, answered by script (the commands that run the dialog are the node
// editor's: nodeedit/ui/tests/char_commands_test.cpp).
#include "fonts/ui/char_dialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "fixture_fonts.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

namespace fs = std::filesystem;

// Runs font_duplicateFont on a fixture font in the directory "Werkstatt", with its modal answered
// by a script that is queued before the call. Each case checks the return value, the caller's name
// buffer and the files on disk. TearDown also fails the test if a queued script is left over, so a
// dialog that did not open is noticed.
class CharDialog : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
        services.emplace();
        xvt_test_init();
    }
    void TearDown() override {
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        services.reset();
        DriverFixture::TearDown();
    }
    std::optional<kaltest::ProgramServices> services;
};

TEST_F(CharDialog, DuplicatingAFont) {
    auto duplicate = [](const char* typed, char* name, char* dir) {
        xvt_test_on_next_modal([typed](WINDOW dlg) {
            EXPECT_EQ(xvt_test_last_modal().texts.at(5),
                      "Name f\xFCr Kopie der Schrift 'KALTEST' ?");
            EXPECT_TRUE(xvt_test_type(dlg, 4, typed));
            EXPECT_TRUE(xvt_test_press(dlg, 1));
        });
        return font_duplicateFont(name, dir);
    };
    char name[64] = "KALTEST", dir[32] = "Werkstatt";
    EXPECT_EQ(duplicate("KOPIE", name, dir), 0);
    EXPECT_STREQ(name, "KOPIE");
    EXPECT_EQ(fs::file_size(fonts_ + "/KOPIE.FNT"), fs::file_size(fonts_ + "/KALTEST.FNT"));

    // The name buffer is input and output: the first call left "KOPIE" in it, and the script
    // expects the question to name 'KALTEST' again.
    text_copy(name, sizeof name, "KALTEST");
    EXPECT_EQ(duplicate("../KOPIE", name, dir), -10);
    EXPECT_STREQ(name, "KALTEST");
    EXPECT_FALSE(fs::exists(dir_ + "/KOPIE.FNT"));
}

}  // namespace
