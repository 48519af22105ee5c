// Undo stacks. Every document with a window keeps up to 40 steps. A step is a name, six positions
// in the document's undo file and the function that restores it; whoever records a step writes
// its data into the file, each step's data behind the previous one's. Undo runs the newest step's
// function backwards, redo the next undone one's forwards, and the Edit menu names both. Edit
// modes push a nested stack with a file of its own and pop it when they end.
//
// Every write into an undo file is checked: when the file cannot be made or written, undo is
// switched off for that stack (its steps are dropped, a trace line says so) and nothing is read
// back from the broken file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

struct Document;
struct DocObject;
struct UndoEntry;

constexpr int32_t UNDO_MAX_STEPS = 40;
constexpr int32_t UNDO_SLOT_COUNT = 6;
// A step name of this value or above is the address of a text (a plug-in's own name); below it,
// an UndoStepCode.
constexpr intptr_t UNDO_FIRST_TEXT_NAME = 65536;
constexpr size_t UNDO_NAME_TEXT_SIZE = 64;

// Directions of a restore function.
enum : int32_t { UNDO_DIR_UNDO = 1, UNDO_DIR_REDO = 2 };

// Events of an undo hook.
enum : int32_t {
    UNDO_EV_REQUEST = 0x4000,  // an undo was asked for; also when there is nothing to undo
    UNDO_EV_BEFORE_UNDO = 0x1001,
    UNDO_EV_AFTER_UNDO = 0x1002,
    UNDO_EV_BEFORE_REDO = 0x2001,
    UNDO_EV_AFTER_REDO = 0x2002,
};

// Results of undo_create, undo_undo and undo_redo. The library shows nothing: the command tells
// the user of a failure by undo_resultMessage's string resource, or, for UNDO_ERR_SEEK, by the
// text "undo seek failure".
enum : int {
    UNDO_OK = 0,
    UNDO_ERR_ARGUMENT = -1,     // no document
    UNDO_ERR_MEMORY = -2,       // no state: the document stays without undo
    UNDO_ERR_FILE = -3,         // the undo file cannot be made: the state is there, undo is off
    UNDO_ERR_UNDO_FAILED = -4,  // the step could not be undone and stays (message 2042)
    UNDO_ERR_REDO_FAILED = -5,  // the step could not be redone; redo ends (message 2043)
    UNDO_ERR_SEEK = -6,         // a step's data were not found: the stack was emptied
};
// The string resource that tells the user of result, 0 for none.
int undo_resultMessage(int result);

// Step names: string resource 5100 + code.
enum UndoStepCode : int32_t {
    UNDO_MOVE = 1,
    UNDO_REMOVE = 2,
    UNDO_COPY = 3,
    UNDO_INSERT = 4,
    UNDO_REVERSE_LOOP = 5,
    UNDO_SPLIT_LOOP = 6,
    UNDO_JOIN_LOOPS = 7,
    UNDO_ALIGN = 8,
    UNDO_ROTATE = 9,
    UNDO_MIRROR = 10,
    UNDO_CHANGE_ID = 11,
    UNDO_SHARPEN_CORNER = 12,
    UNDO_DIGITIZE = 13,
    UNDO_READ_SYMBOL = 14,
    UNDO_CONTOUR = 15,
    UNDO_CLOSE_LOOP = 16,
    UNDO_CAD_OBJECT = 17,
    UNDO_SCALE = 18,
    UNDO_LOOP_ORDER = 19,
    UNDO_DRAG = 20,
    UNDO_ITALIC = 21,
    UNDO_DELETE = 22,
    UNDO_CUT = 23,
    UNDO_PASTE = 24,
    UNDO_INSERT_TEXT = 25,
    UNDO_INSERT_SYMBOL = 26,
    UNDO_INSERT_BITMAP = 27,
    UNDO_CHANGE_POINTS = 28,
    UNDO_CHANGE_TEXT = 29,
    UNDO_CHANGE_SYMBOL = 30,
    UNDO_CHANGE_BITMAP = 31,
    UNDO_ARC_TEXT = 32,
    UNDO_DISTORT = 33,
    UNDO_PERSPECTIVE = 34,
    UNDO_COLOUR = 35,
    UNDO_OVERLAP = 36,
    UNDO_SILHOUETTE = 37,
    UNDO_INSIDE = 38,
    UNDO_ORDER = 39,
    UNDO_TABLET_DIGITIZE = 40,
    UNDO_INSERT_FRAME = 41,
    UNDO_CHANGE_FRAME = 42,
    UNDO_SHADOW = 43,
    UNDO_MAKE_POINT_DATA = 44,
    UNDO_RESET_ATTRIBUTES = 45,
    UNDO_IMPORT = 46,
    UNDO_VECTORIZE = 47,
    UNDO_DELETE_TEXT = 48,
    UNDO_EDITOR_INSERT_TEXT = 49,
    UNDO_CHANGE_PARAMETERS = 50,
    UNDO_LINE_SPACING = 51,
    UNDO_TEXT_ALIGN = 52,
    UNDO_SLICE = 53,
    UNDO_DUPLICATE = 54,
    UNDO_GROUP = 55,
    UNDO_UNGROUP = 56,
    UNDO_CHANGE_GROUP = 57,
    UNDO_PLACE_DOCUMENT = 58,
    UNDO_CHANGE_PLACED = 59,
    UNDO_ADJUST_ORIGIN = 60,
    UNDO_FIT_SIZE = 61,
    UNDO_READ_CHARACTER = 62,
    UNDO_SHAPE_TEXT = 63,
    UNDO_DISSOLVE = 64,
    UNDO_TEXT_ON_PATH = 65,
    UNDO_SPHERE_TEXT = 66,
    UNDO_SET_POINT = 67,
    UNDO_END_LOOP = 68,
    UNDO_NODE_CLOSE_LOOP = 69,
    UNDO_ROUND_CORNERS = 70,
    UNDO_SMOOTH_CURVE = 71,
};

// Message and menu texts.
enum : int {
    RES_STR_UNDO_FAILED = 2042,  // "Kann UNDO nicht beenden !"
    RES_STR_REDO_FAILED = 2043,
    RES_STR_UNDO_PLAIN = 5000,      // menu item 513 when there is nothing to undo
    RES_STR_UNDO_NAMED = 5001,      // with the newest step's name
    RES_STR_REDO_PLAIN = 5002,      // menu item 514 when there is nothing to redo
    RES_STR_REDO_NAMED = 5003,      // with the next step to redo
    RES_STR_UNDO_STEP_BASE = 5100,  // + UndoStepCode
};
// The Edit menu's items.
enum : int32_t { UNDO_MENU_UNDO = 513, UNDO_MENU_REDO = 514 };

// A step's name as recorders pass it: an UndoStepCode, or the address of a text (at least
// UNDO_FIRST_TEXT_NAME); the text is copied into the step.
using UndoName = intptr_t;
inline UndoName undo_textName(const char* text) {
    return reinterpret_cast<UndoName>(text);
}

// Restores a step: the undo file stands at slot 0 of the entry, and the entry is the one at index
// top (for an undo top is already below it, for a redo not yet above it). Non-zero when done.
using UndoFn = int16_t (*)(Document* doc, UndoEntry* entry, int32_t direction);
// The hook of an edit mode, told of undo and redo (UNDO_EV_*).
using UndoHook = void (*)(Document* doc, int32_t event, UndoEntry* entry);

struct UndoEntry {
    int32_t name;  // an UndoStepCode, or UNDO_FIRST_TEXT_NAME: the name is nameText
    char nameText[UNDO_NAME_TEXT_SIZE];
    int32_t
        fPtr[UNDO_SLOT_COUNT];  // slot 0 where the data begin; 1-5 the recorder's marks; -1 none
    UndoFn undoFn;
};

struct UndoState {
    UndoEntry stack[UNDO_MAX_STEPS + 1];  // entry 0 the oldest; the last is never a step
    int32_t top;                          // steps that can be undone
    int32_t redoLimit;                    // valid entries; top .. redoLimit - 1 can be redone
    char fileName[256];                   // in the temp directory; empty while undo is off
    UniqueFd file;                        // none: undo is off
    int16_t busy;                         // an undo or redo runs
    UndoHook hook;
    UndoState* outer;  // the state this nested one replaced
    // Where the newest step's data end, kept while steps can be redone: a redone step may not
    // have read its data to the end.
    int32_t dataEnd;
    uint32_t resets;  // counts emptyings, so that an undo or redo notices one during its step
};

// The program-wide part of the undo module: the four menu texts and, per menu item, the name
// value it showed last with its text; the object step that is open (undo_records.h).
struct UndoModule {
    std::string menuTexts[4];  // strings 5000 to 5003 with the tab filled in
    int32_t shownName[2];      // items 513 and 514; 0 none
    std::string shownText[2];
    Document* openDocument;
    DocObject* openObject;
    int32_t openMask;
    bool stepOpen;
    bool seekFailed;  // undo_seek found no data since the running undo or redo began
};
UndoModule& undo_module();
void undo_resetModule();

// Makes the document's state and its undo file (a counted temp file). UNDO_OK; UNDO_ERR_FILE
// when no file can be made (undo off, with a trace line); UNDO_ERR_MEMORY, UNDO_ERR_ARGUMENT.
int undo_create(Document* doc);
// Closes and deletes the file, frees the state; the state it replaced (outer) is not touched.
void undo_destroy(Document* doc);
// A nested state with a new file for an edit mode; popping it drops its steps and its file and
// makes the kept state current again (nothing when the current state is the document's own).
void undo_pushContext(Document* doc);
void undo_popContext(Document* doc);

// Opens a new step at the file's current position (the oldest goes when 40 are held; every step
// that could be redone goes). 1; 0 when nothing is recorded (no state, or undo off).
int undo_push(Document* doc, UndoName name, UndoFn undoFn);
// Takes back the step just opened (it turned out empty).
void undo_dropLast(Document* doc);
// Marks the current file position in the slot of the newest step; the position, or -1.
int32_t undo_tell(Document* doc, int32_t slot);
// Moves the file to the slot of the step being restored. 0 when that slot was never set: the
// user is told "undo seek failure" and the stack is emptied.
int undo_seek(Document* doc, int32_t slot);
// Empties the stack and rewinds the file.
void undo_reset(Document* doc);
// After the oldest step went: moves the live data to the file's start once at least 500000 dead
// bytes lie before them and at least 100000 would move.
void undo_cleanTempfile(Document* doc);
// Installs the hook of the current state; the previous one.
UndoHook undo_setHook(Document* doc, UndoHook hook);

// Menu commands 513 and 514: UNDO_OK (also with nothing to do), UNDO_ERR_UNDO_FAILED,
// UNDO_ERR_REDO_FAILED or UNDO_ERR_SEEK.
int undo_undo(Document* doc);
int undo_redo(Document* doc);
// The window's status line and menus (whose refresh sets the undo and redo titles).
void undo_refreshMenus(Document* doc);
// The texts of menu items 513 and 514 and DOC_F_UNDO, DOC_F_REDO of the document's flags.
void undo_updateMenuTitles(Document* doc);

// The data of a step, for its recorder and its restore function: n bytes at the file's current
// position, which moves behind them. A failed write switches undo off. False when nothing was
// written or read whole (no state, undo off, or the failure).
bool undo_write(Document* doc, const void* data, size_t n);
bool undo_read(Document* doc, void* out, size_t n);
// The undo file's descriptor (at its current position), -1 while there is none.
int undo_fd(Document* doc);
// Switches undo off for the document's current state: its file is broken. The trace line names
// what failed.
void undo_switchOff(Document* doc, const char* what);
