// The Digitize menu's character commands: writing the point-edited outline into one of the
// program's own fonts as a character, and reading a character of any font into the edited object
// as new loops (an undoable step), both through dialog 170 of the fonts (fonts/ui/char_dialog.h).
// They live with the node editor, whose edited object they work on: the fonts never call the
// node editor.
#pragma once

#include <cstdint>

struct Document;
struct UndoEntry;

enum : int32_t {
    CMD_READ_CHARACTER = 1545,
    CMD_WRITE_CHARACTER = 1546,
};

// Menu item 1546: the point-edited outline into a font. 0 done or cancelled in dialog 170; 1
// cancelled in the fit-size dialog; -1 the character box is not valid.
int font_writeCharacterCmd(Document* doc);
// Menu item 1545: a character into the point-edited object as new, selected loops. 0.
int font_loadCharacterCmd(Document* doc);
// Undo step 62 (UNDO_DIR_UNDO, UNDO_DIR_REDO). 1.
int16_t font_loadCharacterUndo(Document* doc, UndoEntry* entry, int32_t direction);
// The two commands into the program's command table (core/ui/ui_commands.h). 0, or a
// UI_CMD_ERR_ of the table.
int node_registerCharCommands();
