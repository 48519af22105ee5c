// What the in-place editor does beyond typing: character attributes applied to the selection with
// the runs split and merged again, the alignment of the whole text, the values behind the drag
// sub-tools (slant, line spacing, moving and scaling characters), the editor's own undo steps and
// dissolving selected characters into text objects of their own.
//
// The functions work on the edited object of a document: the text whose edit state is set.
#pragma once

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "document/undo.h"
#include "fonts/text_edit.h"
#include "platform/bytes.h"

// The edited text of the document: the selection's head when it is edited, else the first text of
// the list with an edit state; null when none.
DocObject* text_editedObject(Document* doc);

// What a change shows: the range from..to (-1: from the first, to the last) erased before it, laid
// out again with the caret placed and drawn after it.
void text_editChanging(DocObject* obj, int32_t from, int32_t to);
void text_editChanged(DocObject* obj, int32_t from, int32_t to);

// --- attributes and runs ---

// Removes the runs that carry nothing of their own: a one-character run holding a line end
// followed by another run, a run equal to the one before it (the font directory not compared),
// and while editing a last run holding only the trailing line end. Run 0 stays. Character boxes
// follow while editing. The number of runs removed.
int text_mergeRuns(DocObject* obj);
// The runs after a deletion of from..to (to excluded): starts inside move to from, runs wholly
// inside go, later starts move down.
void text_shiftRunsForDeletion(TextPart& t, int32_t from, int32_t to);
// Every character box of the edit refers to the run that covers it.
void text_editAssignRuns(DocObject* obj);
// Every run's size, offsets and absolute spacing times size, its width factor times width.
void text_scaleRuns(TextPart& t, double size, double width);
// The run attributes of the object: from -1 copies the object's own attributes into run to
// (sizes 1, offsets 0, colour 0x7000000); to -1 copies run from into the object's own fields;
// otherwise run from is copied whole onto run to.
void text_copyRunAttributes(DocObject* obj, int32_t from, int32_t to);
// Applies the current attributes to the selected characters as one undo step: runs split at the
// selection's ends, runs inside it replaced by one, equal neighbours merged. 1; 0 without a
// selection or when the run array cannot grow.
int text_editApplyAttributes(DocObject* obj);
// The same under another step name (the slant prompt's).
int text_editApplyAttributesAs(DocObject* obj, int32_t undoCode);
// Current attributes raised (superscript) or lowered (subscript) and halved in size; the caller
// applies them. 1.
int text_editSetSuperSubscript(DocObject* obj, bool subscript);
// The selection takes the attributes of the run before it when it starts a run, else those of its
// first character. 1; 0 without a selection.
int text_editCopyPreviousAttributes(DocObject* obj);

// --- alignment and the drag sub-tools ---

// Alignment of the whole text (0 left, 1 centred, 2 right, 3 justified) as one undo step. 1 when
// changed; 0 for the current mode or one out of range.
int text_editSetAlignment(DocObject* obj, int32_t mode);

// A point of the text's frame in the world and back (about the object's position).
WorldPoint text_editTextToWorld(const DocObject* obj, double x, double y);
WorldPoint text_editWorldToText(const DocObject* obj, WorldPoint p);
// A world displacement as a displacement in the text's frame.
WorldPoint text_editDeltaToText(const DocObject* obj, double dx, double dy);

// The box (length units, text frame) of the selected characters on the first selected line; its
// run's slant (radians) when the selection lies in one run, else 0. False without a selection.
struct TextEditFrame {
    double top, left, bottom, right;
    double slant;  // radians
};
bool text_editSelectionFrame(const DocObject* obj, TextEditFrame* frame);
// The slant (radians) of a drag from the frame's lower right corner by a world displacement:
// straight up is 0, to the right positive.
double text_editSlantForDrag(const DocObject* obj, double dx, double dy);
// Sets the slant (degrees, brought into -180..180) of the current attributes and applies them. 1.
int text_editApplySlant(DocObject* obj, double degrees, int32_t undoCode);

// The lines a line-spacing change affects: the line of the selection's start (at least 1) to the
// line of its end, the caret's line without a selection. False when only line 0 is involved.
bool text_editSpacingLines(const DocObject* obj, int32_t* first, int32_t* last);
// Multiplies the spacing of the lines first..last by the factor, or sets it (factor negative:
// value), as one undo step. 1; 0 when nothing changes.
int text_editScaleLineSpacing(DocObject* obj, int32_t first, int32_t last, double factor);
int text_editSetLineSpacingValue(DocObject* obj, int32_t first, int32_t last, double value);
// The factor of a line-spacing drag: distance from the baseline above the first line to the
// grabbed line's baseline (length units) and the downward drag a; 0 when it would not be positive.
double text_editSpacingFactor(double distance, double a);

// Moves the selected characters by a text-frame displacement (their x and baseline offsets). 1.
int text_editMoveSelection(DocObject* obj, double dx, double dy);
// Scale handles of the move frame.
enum : int32_t { TEXT_HANDLE_TOP = 0, TEXT_HANDLE_CORNER = 1, TEXT_HANDLE_RIGHT = 2 };
// The displacement a scale handle follows, (dx, dy) in and out: the top handle only up and down,
// the right one only sideways, the corner one keeping the frame's proportion w : h. False when
// the frame would lose its width or height.
bool text_editScaleDelta(int32_t handle, double w, double h, double* dx, double* dy);
// Scales the selected characters by a handle dragged by (dx, dy) from a frame w x h: the top
// handle changes the size and keeps the width, the corner one the size, the right one the width
// factor. 1; 0 when the frame would lose its width or height.
int text_editScaleSelection(DocObject* obj, int32_t handle, double w, double h, double dx,
                            double dy);

// --- undo steps ---

// The snapshot of the edit, little-endian and packed: caret, anchor, length, alignment (i32),
// block width (f64), selection flag, run count R, line count L (i32), R runs and L lines in their
// stored layouts, the text without its terminator and the run of every position (i32):
// 36 + 479 R + 44 L + 5 length bytes.
void text_editWriteSnapshot(const DocObject* obj, bytes::Writer& out);
// Reads one back into the edit and lays it out again. False for short or impossible data, which
// change nothing.
bool text_editReadSnapshot(DocObject* obj, bytes::Reader& in);

// Opens an editor step with the code (closing an open one first) and writes the snapshot before
// the change. 1; 0 when the document records nothing.
int text_editBeginUndoStep(DocObject* obj, int32_t code);
// Closes the open step: the snapshot after the change and, with a first created object, that
// object and those after it in the list as made by the step.
void text_editEndUndoStep(DocObject* obj, DocObject* created = nullptr);
// The restore function of the editor's steps and the hook of its nested undo state (an undo that
// is about to start closes an open step).
int16_t text_editUndoStep(Document* doc, UndoEntry* entry, int32_t direction);
void text_editUndoHook(Document* doc, int32_t event, UndoEntry* entry);

// Around an edit of the document. Before an existing text is loaded: an object step of it on the
// document's stack (dropped again by the cancel when the edit does not start). Once started: the
// nested undo state with the editor's hook, the front object remembered.
void text_editUndoBeginEdit(Document* doc, DocObject* obj);
void text_editUndoCancelEdit(Document* doc, DocObject* obj);
void text_editUndoEnter(Document* doc, DocObject* obj);
// Leaving: the open step closed and the nested state dropped; the first object created during
// the edit, or null.
DocObject* text_editUndoLeave(Document* doc, DocObject* obj);
// The whole edit as one step of the document: stored, the object step of an existing text is
// closed (a new text is recorded as made), with the objects created during the edit; not stored
// (empty), the text is recorded as deleted under code 29 before the caller deletes it. UNDO_OK,
// or the failure of undoing the open step first (undo_undo's result, for the caller to tell).
int text_editUndoRecordEdit(Document* doc, DocObject* obj, DocObject* firstCreated, bool isNew,
                            bool stored);

// --- dissolving ---

// Results of text_editDissolve.
enum : int {
    TEXT_DISSOLVE_DONE = 0,
    TEXT_DISSOLVE_NO_OBJECT = -1,
    TEXT_DISSOLVE_NO_STATE = -2,
    TEXT_DISSOLVE_NO_SELECTION = -3,
    TEXT_DISSOLVE_CREATE_FAILED = -4,
    TEXT_DISSOLVE_REMOVE_FAILED = -5,
};
// The commands: one object of the selection, one per selected line, one per selected character.
enum : int32_t {
    TEXT_CMD_DISSOLVE_RANGE = 2049,
    TEXT_CMD_DISSOLVE_LINES = 2050,
    TEXT_CMD_DISSOLVE_LETTERS = 2051,
};
// Splits selected characters off the edited text into new text objects standing where they
// stood, as one undo step; what followed them on their line keeps its place.
int text_editDissolve(Document* doc, int32_t command);
// A new text object of the selected characters, in front of the others; null on failure.
DocObject* text_editSplitOffObject(Document* doc);
// Removes the selected characters line by line (line ends stay); characters that followed them
// on their line keep their place. 0; -1 for an empty selection.
int text_editCutSelectionByLines(Document* doc);
// Removes the characters from..to (to excluded) of a text that is not being edited, with its runs
// and lines; its first run becomes the object's own attributes. 0; -1 when from >= to.
int text_keepRange(DocObject* obj, int32_t from, int32_t to);
