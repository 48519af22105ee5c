// The in-place text editor on a document window: entering and leaving the edit of one text
// object (the question before an arc or distortion goes), the window's events while editing, the
// menu swap and the caret's hidden flag and blink.
#pragma once

#include <cstdint>

#include "document/document.h"
#include "platform/xvt/xvt.h"

// Menus: the edit menu of the text editor takes the place of the object menu while editing.
constexpr long TEXT_MENU_OBJECTS = 768;
constexpr long TEXT_MENU_TEXT = 2048;
// The caret's blink interval.
constexpr long TEXT_CARET_BLINK_MS = 400;
// "Der Text ist zu lang für die Bearbeitung im Fenster !"
constexpr int TEXT_STR_TOO_LONG = 2317;
// "Grafische Modifikationen werden gelöscht. Weiter ?"
constexpr int TEXT_STR_DROP_MODIFICATIONS = 2308;

struct TextEditorModule {
    Document* doc;           // the document being edited; null when no edit runs
    DocObject* object;       // the edited text
    long timer;              // the caret's blink timer; 0 without
    bool menuOpen;           // a menu of the program is open: no blinking
    bool focused;            // the edited window has the input focus
    int32_t modifiedBefore;  // the document's modified flag when the edit started
    // Drawing: the union of the window rectangles erased since the last full redraw (empty:
    // top and left 32767, bottom and right -32768), shown again when the edit ends.
    Rect16 erased;
    // The mouse: a press of the editor's in the drawing area is held; a click is pending until the
    // pointer moves more than 3 pixels from where it was pressed; a drag selection has begun.
    bool buttonHeld;
    bool clickPending;
    bool selecting;
    bool rightButton;  // keys are ignored while it is held
    Point16 pressPoint;
    // The editor's item bar, and the document's, which comes back when the edit ends.
    ItemBar* bar;
    ItemBar* documentBar;
};
TextEditorModule& texted_module();
void texted_resetModule();

// Starts editing the document's first selected text, or a new empty text at the cursor position
// (the pressed point) when nothing is selected. 1 when editing started; 0 (with a beep for a
// selected object that is no text or an edit already running, with a message for a text too long to
// edit).
int text_editBegin(Document* doc);
// Ends the edit: an empty text is deleted (a new one without a trace), any other written back and
// rebuilt. 1 when an edit ended, 0 when none ran.
int text_editEnd(Document* doc);
// Stores the edited text into its object while the edit goes on (before saving). 1; 0 when empty
// or no edit runs.
int text_editSyncObject(Document* doc);
// The editor's menu commands: select all and nothing, cut, copy, paste and delete of characters.
// 1 when taken; any other command goes on to the document.
int text_editCommand(Document* doc, int32_t command);
// The window hook while editing: keys, commands, focus, the blink timer, the caret taken away
// before a repaint and the mouse in the drawing area. 1 when taken.
int text_edit_win_cb(Document* doc, EVENT* ev);

// The caret's hidden flag: hiding twice and showing once leaves it shown. 1 when an edit runs.
// The caret's blink timer on the document's window: 1 when started, 0 when a caret exists
// already or no timer can be had. text_destroyCaret stops it.
int text_createCaret(Document* doc);
void text_destroyCaret();
int text_hideCaret();
int text_showCaret();
// One blink tick: toggles the drawn caret unless hidden, suppressed, unfocused or a menu is open.
void text_caretTimer();

// For the clipboard: the selected range of the edited text; the text inserted at the caret.
int text_editSelectionOf(Document* doc, int32_t* start, int32_t* end);
void text_editInsertText(Document* doc, const char* text);
