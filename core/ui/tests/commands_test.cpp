/*
 * Takes the command table through registering, replacing and removing entries. The two handlers
 * differ in their answer and address, so a lookup shows which registration is in force. The
 * command ids are unregistered at the end, which leaves none of them to a later test.
 */
#include "core/ui/ui_commands.h"

#include <gtest/gtest.h>

namespace {

int first(const UiCommandCall&) {
    return UI_CMD_DONE;
}

int second(const UiCommandCall&) {
    return UI_CMD_CLOSED;
}

// A later registration of a command takes its place; a table with a bad entry adds nothing.
TEST(CommandTable, RegistersReplacesAndRemoves) {
    const UiCommand a[] = {{9101, 0, first}, {9102, UI_CMD_F_DOCUMENT, first}};
    ASSERT_EQ(ui_registerCommands(a, 2), 0);
    ASSERT_NE(ui_findCommand(9102), nullptr);
    EXPECT_EQ(ui_findCommand(9102)->flags, UI_CMD_F_DOCUMENT);

    const UiCommand b{9102, 0, second};
    ASSERT_EQ(ui_registerCommands(&b, 1), 0);
    EXPECT_EQ(ui_findCommand(9102)->run, &second);
    EXPECT_EQ(ui_findCommand(9102)->flags, 0);

    // The first entry is valid by itself; looking up 9103 below shows that it was not added
    // either.
    const UiCommand bad[] = {{9103, 0, first}, {9104, 0, nullptr}};
    EXPECT_EQ(ui_registerCommands(bad, 2), UI_CMD_ERR_ARGUMENT);
    const UiCommand zero{0, 0, first};
    EXPECT_EQ(ui_registerCommands(&zero, 1), UI_CMD_ERR_ARGUMENT);
    EXPECT_EQ(ui_findCommand(9103), nullptr);
    EXPECT_EQ(ui_findCommand(0), nullptr);

    ui_unregisterCommand(9101);
    ui_unregisterCommand(9102);
    EXPECT_EQ(ui_findCommand(9101), nullptr);
    EXPECT_EQ(ui_findCommand(9102), nullptr);
}

}  // namespace
