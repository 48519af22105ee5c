/*
 * Keeps the command table in a function-local static, built on first use, so start-up code can
 * register in any order.
 */
#include "core/ui/ui_commands.h"

#include <new>

UiCommandModule& ui_commandModule() {
    static UiCommandModule module;
    return module;
}

int ui_registerCommands(const UiCommand* commands, int count) {
    if (!commands && count > 0) return UI_CMD_ERR_ARGUMENT;
    // The whole batch is checked before the first insert, so a bad entry leaves the table
    // unchanged.
    for (int i = 0; i < count; ++i)
        if (!commands[i].run || commands[i].command == 0) return UI_CMD_ERR_ARGUMENT;
    try {
        for (int i = 0; i < count; ++i)
            ui_commandModule().commands.insert_or_assign(commands[i].command, commands[i]);
    } catch (const std::bad_alloc&) {
        return UI_CMD_ERR_MEMORY;
    }
    return 0;
}

void ui_unregisterCommand(int32_t command) {
    ui_commandModule().commands.erase(command);
}

// The pointer stays valid until that command is unregistered; registering it again overwrites the
// entry in place.
const UiCommand* ui_findCommand(int32_t command) {
    const auto& table = ui_commandModule().commands;
    const auto it = table.find(command);
    return it == table.end() ? nullptr : &it->second;
}
