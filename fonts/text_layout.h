// Text layout and outline building: a text object measured with its font (line widths, first-line
// ascent, last-line descent, left bearing and its untransformed box), its width from the widest
// line, and its glyph outlines streamed through the outline pass into the document's drawing
// slots: on lines, along a path, round an arc or into a shape. Every piece of lettering reaches
// the screen, the printer and the cutter on this road.
//
// Glyph metrics come in font units and are divided by the glyph's unit value to give fractions
// of the character size; kerning values are divided by the font's design units.
#pragma once

#include <cstdint>

#include "document/doc_object.h"
#include "document/document.h"

struct FontHandle;

// Messages.
enum : int {
    RES_STR_FONT_NOT_FOUND = 2012,  // "Symbol  '%s' nicht gefunden !", with the file name
};

// Height of the box of a text whose font cannot be opened.
constexpr double TEXT_PLACEHOLDER_HEIGHT = 100.0;
// A justified line is set flush left when its gaps would grow beyond this many character sizes.
constexpr double TEXT_JUSTIFY_LIMIT = 0.8;
// The pen step of the characters 0xAE and 0xAF, in character sizes.
constexpr double TEXT_ADJUST_STEP = 0.05;

// Measures a plain text (a text with runs takes its values from its line records): the right
// edge of every line into lineWidths, ascent, descent, leftBearing and rawBounds by the vertical
// anchor. A font that cannot be opened gives the placeholder box: position y to position y + 100,
// position x to position x + size, and nothing else changes. When the line-width array cannot be
// had the layout is abandoned with a message. Needs a current lineCount.
void text_layoutText(DocObject* obj);
// The extent of a text with runs from its line records: width, rawBounds and leftBearing.
void text_computeExtentFromLines(DocObject* obj);
// The values of the widest line of a plain text in the open font: the sum of the glyph advances
// and of the kerning (in character sizes), the number of glyphs and the count of 0xAF less that
// of 0xAE. 0; -1 for a missing object or font.
int text_measureLine(DocObject* obj, FontHandle* font, double* advanceSum, double* kerningSum,
                     int32_t* glyphCount, int32_t* adjustCount);
// Sets the width of a plain text from its widest line; nothing for a text with runs or when the
// font cannot be opened.
void text_computeWidth(DocObject* obj);
// Streams the glyph outlines of a text object, plain or with runs, through an outline pass: the
// kinds' drawer of texts. Nothing while the text is edited in place or has no text, nor when its
// first font cannot be opened. In the measuring modes each glyph gives its metric box.
void text_buildOutline(Document* doc, DocObject* obj);

// A point of a sample outline: state and position.
struct SamplePoint {
    int16_t state;
    int16_t x;
    int16_t y;
};
// The outline points of a short sample text in the open font, for previews: length below 1 takes
// the text's own length; scale is millimetres per glyph unit value; with splineSteps > 0 curve runs
// are sampled that many times per segment. At most capacity points are written; their number
// goes to *count. 0; -1 for a missing argument.
int text_buildSampleOutline(FontHandle* font, const char* text, int32_t length, double scale,
                            int32_t splineSteps, SamplePoint* out, int32_t capacity,
                            int32_t* count);
