// Text objects as lettering sees them: the text part of a DocObject (document/doc_object.h) with
// its character runs and line records (document/text_records.h), how a text splits into lines,
// the line count kept with every change of the text, and the growth of the run and line arrays.
//
// Names of the text part: the document's charSpacing is the spacing (its unit chosen by
// spacingMode), italicAngle the slant angle, lineRecords the lines and lineRecordCount their
// capacity; the object's height is the character size and textRefH / textRefV / textAlign are
// the horizontal and vertical anchors and the line alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document/doc_object.h"
#include "document/document.h"
#include "document/text_records.h"

// Results of text_countLines.
enum : int {
    TEXT_ERR_NO_OBJECT = -1,
    TEXT_ERR_NOT_TEXT = -2,
    TEXT_ERR_NO_TEXT = -3,
    TEXT_ERR_NO_OUTPUT = -4,
};

// Characters that move the pen back or forward by 0.05 of the character size; no glyph.
constexpr unsigned char TEXT_CHAR_BACK = 0xAE;
constexpr unsigned char TEXT_CHAR_FORWARD = 0xAF;

// A path carrier's pathTextFlags: where the text stands on the path, and whether each glyph turns
// with it.
enum : int32_t {
    TEXT_PATH_ALIGN_MASK = 0xF,
    TEXT_PATH_START = 1,
    TEXT_PATH_CENTRE = 2,
    TEXT_PATH_END = 3,
    TEXT_PATH_TURN = 0x1000,
};
// A shape carrier's shapeFitValue: the percentage of the shape the object uses (low byte), the
// fit to the shape's rows and columns, and whether the shape itself is drawn too.
enum : int32_t {
    TEXT_SHAPE_PERCENT_MASK = 0xFF,
    TEXT_SHAPE_FIT_ROWS = 0x100,
    TEXT_SHAPE_FIT_COLUMNS = 0x200,
    TEXT_SHAPE_SHOW = 0x400,
};

// Growth of the arrays: runs by this many records at a time, lines by this many beyond those
// asked for.
constexpr int32_t TEXT_RUN_GROWTH = 5;
constexpr int32_t TEXT_LINE_GROWTH = 5;

// One line of a text: where it starts, its length without the line end, and the length of its
// line end (2 for CR LF, 1 for a single CR, 0 for the last line).
struct TextLineSpan {
    size_t start;
    size_t length;
    size_t endLength;
};
// The line that starts at `at`: it ends at CR LF or at a single CR; the characters after the last
// line end form the last line, empty when the text ends with a line end.
TextLineSpan text_splitLine(std::string_view text, size_t at);

// Counts the characters that are not a blank, CR or LF, and the lines, while the text loses its
// trailing empty lines: each trailing line end is cut by its own length, so that no character of
// a line is lost whatever its line ends; a text of line ends only becomes empty and has 0 lines.
// Either output may be null. 0; TEXT_ERR_* with nothing changed.
int text_countLines(DocObject* obj, int32_t* charCount, int32_t* lineCount);
// text_countLines into the object's own lineCount; follows every change of the text.
int text_updateLineCount(DocObject* obj);

// Grows the run array by TEXT_RUN_GROWTH zeroed records, or makes one of runCount +
// TEXT_RUN_GROWTH; runCapacity follows. 1; 0 without memory (the array and its capacity as they
// were) or for an object that is not a text.
int text_growRunArray(DocObject* obj);
// Grows the line array by n + TEXT_LINE_GROWTH zeroed records, or makes one of lineCount + n +
// TEXT_LINE_GROWTH; lineRecordCount follows. 1; 0 as above.
int text_growLineArray(DocObject* obj, int32_t n);
// Frees the runs and the line records; the run count and both capacities become 0, the line
// count stays.
void text_freeRunArrays(DocObject* obj);

// 1 when the object carries a text: a shape with a text set into it or a path with a text on it.
bool text_isCarrier(const DocObject* obj);
// Cross-links a carrier and the object it carries, each with its flags; the object leaves the
// selection.
void text_linkPartners(Document* doc, DocObject* carrier, DocObject* obj, uint32_t carrierFlags,
                       uint32_t objectFlags);
// Takes the link and those flags off both; the object is selected again.
void text_unlinkPartners(Document* doc, DocObject* carrier, DocObject* obj, uint32_t carrierFlags,
                         uint32_t objectFlags);
// The object's box rebuilt (for a path carrier: its text measured along it), then its handles and
// bounds.
void text_refreshObject(Document* doc, DocObject* obj);

// The module's record: where its arrays come from (tests put their own allocator here).
struct TextModule {
    void* (*allocate)(size_t count, size_t size);  // zeroed, as calloc
    void* (*reallocate)(void* block, size_t size);
    int32_t textRefV = 1;  // IREFV: the vertical reference of new texts, 0..2
};
TextModule& text_module();
// Back to the C library's allocator (the settings' values stay).
void text_resetModule();
// Binds IREFV to textRefV (start-up, before the settings are loaded). 0.
int text_bindSettings();
void text_unbindSettings();
