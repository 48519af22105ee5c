// Where a change shows and where the mouse points: the damage range of a change at the caret, the
// caret from a point of the text's frame and the word around the caret.
#include <algorithm>
#include <cstring>

#include "fonts/text_edit.h"

namespace {

constexpr char kDelimiters[] = " ,.!?\n\r;:+*#";

int32_t lineStart(const TextPart& t, int32_t line) {
    int32_t start = 0;
    for (int32_t k = 0; k < line; ++k)
        start += t.lineRecords[k].charCount + 1;
    return start;
}

int32_t widestLine(const TextPart& t) {
    int32_t widest = 0;
    for (int32_t k = 1; k < t.lineCount; ++k)
        if (t.lineRecords[k].width > t.lineRecords[widest].width) widest = k;
    return widest;
}

// strchr also finds the terminator of the searched string, so without the test for 0 a zero
// character would count as a delimiter.
bool delimiter(char c) {
    return c != 0 && std::strchr(kDelimiters, c) != nullptr;
}

// Whether x lies on a delimiter of the line: in the cell from its pen to the next character's.
bool onDelimiter(const DocObject* obj, int32_t line, int32_t x) {
    const TextEditState& s = *obj->kindData.text.editState;
    const TextPart& t = obj->kindData.text;
    const int32_t start = lineStart(t, line), count = t.lineRecords[line].charCount;
    for (int32_t i = start; i < start + count; ++i)
        if (x >= s.boxes[i].penX && x < s.boxes[i + 1].penX) return delimiter(s.buffer[i]);
    return false;
}

}  // namespace

// The caret goes before the first character whose middle lies right of x: for a box from 100 to
// 200, x = 140 gives i while x = 150 passes on to the next. An empty line gives its start.
int32_t text_editPositionInLine(const DocObject* obj, int32_t line, int32_t x) {
    const TextEditState& s = *obj->kindData.text.editState;
    const TextPart& t = obj->kindData.text;
    const int32_t start = lineStart(t, line), count = t.lineRecords[line].charCount;
    if (x < s.boxes[start].left) return start;
    for (int32_t i = start; i < start + count; ++i)
        if ((s.boxes[i].left + s.boxes[i].right) / 2 > x) return i;
    return start + count;
}

void text_editDamageRange(const DocObject* obj, int32_t flags, int32_t* from, int32_t* to) {
    const TextEditState& s = *obj->kindData.text.editState;
    const TextPart& t = obj->kindData.text;
    const int32_t p = s.index, start = lineStart(t, s.line);
    const int32_t count = t.lineRecords[s.line].charCount;
    // In a left-aligned text the characters before the caret stay put. In the other alignments a
    // change can move the whole line, so the range then begins at a line's start instead of at the
    // caret.
    const bool left = s.alignment == 0;
    const bool lines = flags & TEXT_DAMAGE_LINES;
    *from = *to = p;
    if (flags & TEXT_DAMAGE_BEFORE) {
        *from = left ? p + (lines && s.buffer[p] == '\r' ? 1 : 0) : start;
        *to = lines ? -1 : start + count;
    } else if (flags & TEXT_DAMAGE_AFTER) {
        if (lines)
            *from = left ? std::max(p - 1, 0) : (s.line > 0 ? lineStart(t, s.line - 1) : start);
        else
            *from = left ? p : start;
        *to = lines ? -1 : start + count;
    }
    // A justified text spreads its lines over the widest one: changing that one moves them all.
    if (s.alignment == 3) {
        const int32_t widest = widestLine(t);
        int32_t fromLine = 0, toLine = t.lineCount - 1;
        text_indexToLineColumn(obj, std::max(*from, 0), &fromLine, nullptr);
        if (*to >= 0) text_indexToLineColumn(obj, *to, &toLine, nullptr);
        // text_editRelayout tests only the sign of both ends, so -1 and -2 mean the first and the
        // last line there.
        if (widest >= fromLine && widest <= toLine) *from = -1, *to = -2;
    }
}

void text_editHitPoint(DocObject* obj, int32_t x, int32_t y, bool control) {
    TextEditState& s = *obj->kindData.text.editState;
    TextPart& t = obj->kindData.text;
    int32_t target = -1, hitLine = -1;
    if (t.lineCount > 0 && y > t.lineRecords[0].inkTop) target = 0;
    for (int32_t k = 0; target < 0 && k < t.lineCount; ++k) {
        const TextLine& line = t.lineRecords[k];
        // y grows upward. The border to the next line lies halfway between the baselines, 500
        // being half of the 1000 units in a length unit: baseline 10000 and a next spacing of 8
        // give 6000.
        const int32_t bottom =
            k + 1 < t.lineCount
                ? line.baseline - static_cast<int32_t>(t.lineRecords[k + 1].spacing * 500.0)
                : line.inkBottom;
        if (y < bottom) continue;
        target = text_editPositionInLine(obj, k, x);
        hitLine = k;
    }
    if (target < 0) target = s.length - 1;  // below all lines: the end of the last one
    text_editSetCaret(obj, target);
    s.onDelimiter = hitLine >= 0 && onDelimiter(obj, hitLine, x);
    if (!(s.flags & TEXT_EDIT_HAS_SELECTION)) s.anchor = s.index;
    if (control && !(s.flags & TEXT_EDIT_HAS_SELECTION) && t.runCount > 0) {
        // Takes the run holding the caret, from its first character to the next run's, or to the
        // last position, which leaves the final character out.
        int32_t run = 0;
        while (run + 1 < t.runCount && t.runs[run + 1].firstChar <= s.index)
            ++run;
        s.anchor = t.runs[run].firstChar;
        text_editSetCaret(obj, run + 1 < t.runCount ? t.runs[run + 1].firstChar : s.length - 1);
        // Has to be set before text_editPlaceCaret, which without the flag pulls the anchor back
        // to the caret.
        if (s.anchor != s.index) s.flags |= TEXT_EDIT_HAS_SELECTION;
    }
    if (s.laidOut) text_editPlaceCaret(obj);
}

// Depends on onDelimiter as text_editHitPoint left it: a click on the left half of a space puts
// the caret right behind a word, which must not be selected then. In "ab cd" with its line end, a
// caret at 4 grows to start 3 and end 5.
bool text_editSelectWord(DocObject* obj) {
    TextEditState& s = *obj->kindData.text.editState;
    if (s.onDelimiter) return false;
    int32_t end = s.index, start = s.index;
    while (end < s.length - 1 && !delimiter(s.buffer[end]))
        ++end;
    while (start > 0 && !delimiter(s.buffer[start - 1]))
        --start;
    if (end == start) return false;
    s.anchor = start;
    text_editSetCaret(obj, end);
    s.flags |= TEXT_EDIT_HAS_SELECTION;
    if (s.laidOut) text_editPlaceCaret(obj);
    return true;
}
