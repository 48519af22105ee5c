// The text edited in place on the screen: its characters drawn straight into the document window
// as filled outlines, the boxes of a range erased or inverted, the XOR caret leaning with its
// run's slant, the selection highlight, and the redraw of only what a change touched.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/view_coords.h"
#include "document/document.h"
#include "platform/xvt/xvt.h"

// Draws the characters from..to (-1: from the first, to the last) whose boxes meet the visible
// part of the view, clipped to it. 1.
int text_editRedraw(Document* doc, DocObject* obj, int32_t from, int32_t to);
// One character as a filled outline in its run's colour; 0 when its font or glyph cannot be had.
int text_editDrawChar(Document* doc, DocObject* obj, int32_t index);
// Erases (invert 0, in white; the area erased is remembered) or inverts (1, XOR) the boxes of a
// range, one slanted polygon per line reaching down to the next line.
void text_editPaintBoxes(Document* doc, DocObject* obj, int32_t from, int32_t to, int invert);
// The union of the window rectangles text_editPaintBoxes paints; empty (bottom < top) for none.
Rect16 text_editBoxesWindowRect(Document* doc, DocObject* obj, int32_t from, int32_t to);
// The extent of all character boxes in the text's frame, length units.
Box* text_editGetExtent(Box* out, Document* doc, DocObject* obj);
void text_editResetErasedArea(Document* doc);
// The window's clip box into saved (bottom < top when the window has none) and the drawing
// clipped to the view rectangle; text_editRestoreClip puts the saved clip back.
void text_editClipToView(Document* doc, RCT* saved);
void text_editRestoreClip(Document* doc, const RCT& saved);

// The caret of the edited document drawn (1) or erased (0) with XOR; a suppressed caret is only
// erased, and a caret already in the state asked for is left alone.
void text_drawCaret(int show);
// Draws or erases once, whatever the caret's state.
void text_editDrawCaretRaw(Document* doc, int show);
// Inverts the boxes of the selected characters: once to show, once more to take it away.
void text_editDrawSelection(Document* doc);

// The document's repaint while editing: before it the caret is taken away; after the other
// objects the edited text is drawn within the repaint's clip, with its highlight, and the caret
// comes back.
void text_editHideMarks(Document* doc);
void text_editDrawEdited(Document* doc, DocObject* obj, int16_t fullRepaint);
// The selection bounds of the edited text (the document's selection frame). 1.
int text_editExtentOf(Box* out, Document* doc, DocObject* obj);
// What a change shows: the range about to change erased, the changed range drawn again.
void text_editErase(DocObject* obj, int32_t from, int32_t to);
void text_editDrawChanged(DocObject* obj, int32_t from, int32_t to);
// When the edit ends: the area it drew on and erased waits for the document's repaint.
void text_editInvalidateDrawn(Document* doc, DocObject* obj);
