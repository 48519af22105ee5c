// The editing core of the in-place text editor: the edit state that hangs from a text object
// while it is edited on the canvas, its text buffer (lines separated by a single CR, one trailing
// CR kept while editing), the caret as index, line and column, the selection, keys, insertion and
// deletion with the object's runs and line records kept in step.
#pragma once

#include <cstdint>

#include "document/doc_object.h"

struct FontHandle;
#include "document/text_records.h"

// Bytes of the text buffer including the NUL; one character box per buffer position.
constexpr int32_t TEXT_EDIT_BUFFER_SIZE = 10204;

// Flags of the edit state.
enum : uint32_t {
    TEXT_EDIT_NEW_OBJECT = 0x1,
    TEXT_EDIT_CARET_HIDDEN = 0x2,
    TEXT_EDIT_CARET_DRAWN = 0x4,
    TEXT_EDIT_CARET_SUPPRESSED = 0x8,
    TEXT_EDIT_HAS_SELECTION = 0x10,
    TEXT_EDIT_IN_KEY = 0x20,
    TEXT_EDIT_UNDO_OPEN = 0x80,
    TEXT_EDIT_NO_SELECTION_DRAW = 0x100,
    TEXT_EDIT_CHANGED = 0x200,
};

// Results of the editing core: 1 done, 0 nothing to do, negative refused.
enum TextEditResult : int {
    TEXT_EDIT_DONE = 1,
    TEXT_EDIT_NOTHING = 0,
    TEXT_EDIT_ERR_NOT_TEXT = -1,
    TEXT_EDIT_ERR_BUSY = -2,       // the object is already being edited
    TEXT_EDIT_ERR_TOO_LONG = -3,   // the text does not fit the buffer
    TEXT_EDIT_ERR_FULL = -4,       // the insertion would overfill the buffer
    TEXT_EDIT_ERR_NO_MEMORY = -5,  // no memory for the edit or the line and run arrays
};

// Key codes of the editor; characters are their own codes below 256.
enum : int32_t {
    TEXT_KEY_BACKSPACE = 8,
    TEXT_KEY_RETURN = 13,
    TEXT_KEY_DELETE = 127,
    TEXT_KEY_UP = 301,
    TEXT_KEY_DOWN = 302,
    TEXT_KEY_RIGHT = 303,
    TEXT_KEY_LEFT = 304,
    TEXT_KEY_PAGE_UP = 305,
    TEXT_KEY_PAGE_DOWN = 306,
    TEXT_KEY_LINE_START = 307,
    TEXT_KEY_LINE_END = 308,
    TEXT_KEY_TEXT_START = 309,
    TEXT_KEY_TEXT_END = 310,
    TEXT_KEY_INSERT = 311,
    TEXT_KEY_SHIFT_LEFT = 313,  // the toolkit's shifted left and right arrows
    TEXT_KEY_SHIFT_RIGHT = 314,
    TEXT_KEY_DELETE_KEYPAD = 317,
    TEXT_KEY_FUNCTION = 318,  // F1; F2.. follow
};
// Deletes only a selection, with (SELECTION) or without an undo step of its own (0).
constexpr int32_t TEXT_DELETE_SELECTION = 0x7FFFFFFF;

// The characters the guillemet keys insert.
constexpr unsigned char TEXT_GUILLEMET_RIGHT = 187;
constexpr unsigned char TEXT_GUILLEMET_LEFT = 171;

// Layout of one text position in the text's frame, 0.001 length units.
struct CharBox {
    int32_t penX;
    int32_t baseline;
    int32_t left, bottom, right, top;
    int32_t spare;
    int32_t run;
    float units;  // the glyph's design units
};

struct TextEditState {
    int32_t originX;        // left edge of the lines
    int32_t firstBaseline;  // lower lines have smaller values
    double caretX, caretY;  // relative to the origin, y downward
    int32_t caretEnds[4];   // window x, y of the caret line's lower end, then of its upper end
    int32_t line, column, index;
    int32_t anchor;  // the other end of the selection
    double forward[4];
    double back[4];
    double runShear[4];
    double blockWidth;
    TextRun current;    // the attributes typed characters receive
    int32_t alignment;  // 0 left, 1 centred, 2 right, 3 justified
    int32_t runIndex;   // run of the character at the caret
    uint32_t flags;
    int32_t length;  // bytes in the buffer, the trailing CR included
    CharBox* boxes;
    char* buffer;
    // The font of the run laid out last stays open.
    char fontName[256];
    char fontDir[32];
    FontHandle* font;
    float kerningUnits;
    bool laidOut;  // changes lay the text out again
    // The mouse's last point lay on a delimiter; the caret moved since: no longer.
    bool onDelimiter;
    // The document's front-most object when the edit started: those in front of it at the end
    // were made by the edit.
    DocObject* frontAtEntry;
};

// The module's record: the erasing of a range about to change and the redraw of a changed range
// after its relayout (from, to: text positions, -1 for the start, -1 or -2 for the end). Without:
// nothing erased or drawn.
struct TextEditModule {
    void (*changed)(DocObject* obj, int32_t from, int32_t to);
    void (*changing)(DocObject* obj, int32_t from, int32_t to);
};
TextEditModule& textedit_module();
void textedit_resetModule();

// Line ends of a text in place: with toCrLf every CR not followed by LF gets one, the text kept
// within size bytes (NUL included; characters pushed past are dropped); without, CR LF becomes CR.
int text_convertLineEnds(char* text, int toCrLf, int32_t size);

// The line and column of a text position (either output may be null); an index beyond the last
// line gives the last line. And the index of a line and column.
void text_indexToLineColumn(const DocObject* obj, int32_t index, int32_t* line, int32_t* column);
void text_lineColumnToIndex(const DocObject* obj, int32_t line, int32_t column, int32_t* index);

// Starts an edit of the object: a converted copy of its text goes into a new buffer with the
// trailing CR, the lines are counted from it and a plain text gets one run of the object's own
// attributes. On a refusal nothing of the object changes.
TextEditResult text_editLoad(DocObject* obj);
// Writes the buffer without its trailing CRs back as the object's text (no text when empty); the
// edit may go on with its lines as they are. 1; 0 when empty.
int text_editStore(DocObject* obj);
// Ends the edit: frees the state and its buffers, the object's line count follows its text.
void text_editFree(DocObject* obj);
// 1 when the buffer holds only the trailing CR.
bool text_editIsEmpty(const DocObject* obj);

// Inserts count bytes at the caret, replacing a selection; the caret moves behind them. A refused
// insertion (TEXT_EDIT_ERR_FULL, TEXT_EDIT_ERR_NO_MEMORY) changes nothing; the editor beeps.
TextEditResult text_editInsert(DocObject* obj, const char* bytes, int32_t count);
// Deletes by key: Backspace before the caret, Delete after it, a selection whatever the key.
TextEditResult text_editDelete(DocObject* obj, int32_t key);
// The caret to a text position; line and column follow.
void text_editSetCaret(DocObject* obj, int32_t index);
// A key with its Shift and Control states. 1 when it was taken, 0 when ignored, or the refusal of
// the character it would insert (text_editInsert's).
int text_editKey(DocObject* obj, int32_t key, bool shift, bool control);
// Selects every character but the trailing CR (all), or clears the selection.
void text_editSelectAll(DocObject* obj, bool all);
// The selected range, start before end; false without a selection.
bool text_editSelection(const DocObject* obj, int32_t* start, int32_t* end);

// Layout in the text's frame (0.001 length units, absolute sizes while editing).
// The object's stored relative sizes made absolute (runs and line spacings times the object's
// size) and the origin from its position, by its vertical anchor when anchored (a new object's
// position is its first baseline); the block width is the widest line.
void text_editLoadGeometry(DocObject* obj, bool anchored);
// The reverse: the object's position from the origin (a centred or right-aligned text keeps its
// place when its widest line changed), its ascent, descent and width, and relative runs and lines.
void text_editStoreGeometry(DocObject* obj);
// Lays out the whole lines that hold positions from..to (-1: from the first, to the last):
// character boxes, line widths, baselines and extents.
void text_editRelayout(DocObject* obj, int32_t from, int32_t to);
// The caret from its index: x and y for the bar (length units from the origin, y downward), and
// the attributes typed characters receive.
void text_editPlaceCaret(DocObject* obj);
// Closes the font kept open by the layout; the font of a run, reopened only when another font or
// directory is asked for (null when it cannot be opened).
void text_editCloseFont(DocObject* obj);
FontHandle* text_editOpenFont(DocObject* obj, const char* name, const char* dir);

// Flags of the damage range: before or after a change, lines added or removed.
enum : int32_t {
    TEXT_DAMAGE_AFTER = 0x10,
    TEXT_DAMAGE_BEFORE = 0x20,
    TEXT_DAMAGE_LINES = 0x100,
};
// The positions around the caret that a change erases (before) or draws (after): from the caret
// or, for an aligned text, its line start, to the line's end or the text's end when lines change.
// In justified mode a range touching the widest line is all of it (-1, -2).
void text_editDamageRange(const DocObject* obj, int32_t flags, int32_t* from, int32_t* to);
// The position of a line that x (0.001 units) falls on: the line start left of its first box,
// else the first position whose box middle lies beyond x, else the line end.
int32_t text_editPositionInLine(const DocObject* obj, int32_t line, int32_t x);
// The caret to a point of the text's frame (0.001 units; the line whose band holds y, the
// position whose box middle lies right of x); with control and no selection the run under the
// caret is selected.
void text_editHitPoint(DocObject* obj, int32_t x, int32_t y, bool control);
// Selects the word around the caret (delimited by blanks and punctuation). False when the mouse
// placed the caret from a point on a delimiter, or when no word touches the caret: nothing is
// selected.
bool text_editSelectWord(DocObject* obj);
