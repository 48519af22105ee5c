// The text dialog (130) on the first selected text object, and the commands around it: a new text
// placed with the text tool, and the edit of the selected text.
#pragma once

#include <cstddef>

#include "document/document.h"
#include "platform/xvt/xvt.h"

enum : int {
    RES_DLG_TEXT = 130,
    RES_STR_FONT_NOT_INSTALLED = 2006,  // "Schrift '%s' nicht installiert !"
    RES_STR_NO_TEXT = 2009,             // "Es wurde kein Text eingegeben !"
    RES_STR_BAD_TEXT_SIZE = 2011,       // "Es wurde eine falscheSchrifthöhe eingegeben !"
    RES_STR_BAD_WIDTH_FACTOR = 2014,    // "Breitenfaktor nicht im zugelassenen Bereich ..."
    RES_STR_DROP_TEXT_RUNS = 2309,      // "Text-Modifikationen werden gelöscht. Weiter ?"
};

// Controls of dialog 130.
enum : int {
    TEXTDLG_TEXT = 4,
    TEXTDLG_SIZE = 5,
    TEXTDLG_WIDTH = 6,
    TEXTDLG_FACTOR = 7,  // percent
    TEXTDLG_SPACING = 8,
    TEXTDLG_POS_X = 9,
    TEXTDLG_POS_Y = 10,
    TEXTDLG_LINE_SPACING = 11,
    TEXTDLG_LEFT = 12,          // 12..15: left, centred, right, justified
    TEXTDLG_COMPUTE_SIZE = 16,  // 16..19: what is computed: size, width, width factor, spacing
    TEXTDLG_ABSOLUTE = 20,
    TEXTDLG_RELATIVE = 21,
    TEXTDLG_ITALIC = 22,
    TEXTDLG_FONTS = 23,
    TEXTDLG_PREVIEW = 24,
    TEXTDLG_OK = 25,
    TEXTDLG_CANCEL = 26,
    TEXTDLG_TITLE = 27,
    TEXTDLG_FONT = 28,
    TEXTDLG_OPTIONS = 29,
    TEXTDLG_DIRS = 30,
    TEXTDLG_CHAR1 = 80,
    TEXTDLG_CHAR2 = 81,
};

// What the dialog computes from the others and the measured text (the document's text defaults
// keep the choice).
enum : int32_t {
    TEXT_COMPUTE_SIZE = 0,
    TEXT_COMPUTE_WIDTH = 1,
    TEXT_COMPUTE_FACTOR = 2,
    TEXT_COMPUTE_SPACING = 3,
};

// Longest text the dialog edits.
constexpr size_t TEXT_DIALOG_MAX_CHARS = 10202;
// Width factors the dialog accepts.
constexpr double TEXT_MIN_WIDTH_FACTOR = 0.1;
constexpr double TEXT_MAX_WIDTH_FACTOR = 10.0;
// A document whose mode has this bit keeps its texts where they are: no position fields, no undo.
constexpr uint32_t DOC_MODE_FIXED_POSITION = 0x800;

// Runs dialog 130 on the document's first selected object (a text). 1 when confirmed, 0 when
// cancelled (the object is then exactly as before, its text included).
int tool_textDialog(Document* doc);
// The dialog on the first selected text; when confirmed, the text's handles and bounds follow
// and the document is modified. The dialog's result.
int tool_editTextObject(Document* doc);
// A new text with the document's text defaults, selected alone (with Shift beside the
// selection), filled in by the dialog. Cancelled, it is gone again. Confirmed at a position other
// than (0, 0) it is drawn and its creation is an undo step; at (0, 0) it waits for the click that
// places it. The dialog's result.
int text_insertAtPoint(Document* doc);
long text_dlg(WINDOW win, EVENT* ep);

// The document model's textDialog service: the dialog on the new text, the selection's head.
int text_textDialogService(Document* doc, DocObject* text);
