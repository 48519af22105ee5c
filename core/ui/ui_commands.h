// The table of menu commands: every subsystem registers the commands it carries out from its
// start-up step, plug-in commands among them, and the program's menu dispatch runs them from
// here.
#pragma once

#include <cstdint>
#include <map>

#include "platform/xvt/xvt.h"

struct Document;

// What a command runs with: the window that has the focus, its document (null when it shows
// none), the command and the modifier keys of its event.
struct UiCommandCall {
    WINDOW window;
    Document* doc;
    int32_t command;
    bool shift;
    bool control;
};

// A command handler's answer: done, or the command closed the document (nothing may touch it).
constexpr int UI_CMD_DONE = 0;
constexpr int UI_CMD_CLOSED = 1;
using UiCommandHandler = int (*)(const UiCommandCall& call);

enum : int32_t {
    // Runs for the document of the focus window only, and only while it is open for editing;
    // without this flag the command runs whatever has the focus.
    UI_CMD_F_DOCUMENT = 1,
};

// The handler of a command that is one call on the document.
template <auto F>
int ui_onDocument(const UiCommandCall& call) {
    F(call.doc);
    return UI_CMD_DONE;
}

struct UiCommand {
    int32_t command;
    int32_t flags;  // UI_CMD_F_
    UiCommandHandler run;
};

// Results of the registration.
enum : int {
    UI_CMD_ERR_ARGUMENT = -1,  // no handler, or a command id of 0
    UI_CMD_ERR_MEMORY = -2,    // the table could not grow; what was added before stays
};

struct UiCommandModule {
    std::map<int32_t, UiCommand> commands;
};
UiCommandModule& ui_commandModule();

// Adds the commands; a command already in the table takes the new entry. 0 or a UI_CMD_ERR_.
int ui_registerCommands(const UiCommand* commands, int count);
void ui_unregisterCommand(int32_t command);
// The entry of the command, or null.
const UiCommand* ui_findCommand(int32_t command);
