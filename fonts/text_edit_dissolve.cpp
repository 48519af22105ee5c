/*
 * Takes selected text out of the edited object and turns it into objects of its own, as one range,
 * line by line or letter by letter. For each piece text_editDissolve sets the selection,
 * text_editSplitOffObject clones the object and trims the clone to that selection, and
 * text_editCutSelectionByLines removes the piece from the edit while holding the rest of its line
 * in place. The steps hand the range to one another only through the selection in the edit state,
 * so it must be set before each. One undo step is opened for the whole command.
 */
#include <algorithm>
#include <cstring>

#include "document/doc_calls.h"
#include "document/object_copy.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "fonts/text_edit_tools.h"
#include "fonts/text_object.h"
#include "platform/text.h"

namespace {

TextEditState* stateOf(const DocObject* obj) {
    return obj && obj->kind == OBJ_KIND_TEXT ? obj->kindData.text.editState : nullptr;
}

int32_t lineOf(const DocObject* obj, int32_t index) {
    int32_t line = 0;
    text_indexToLineColumn(obj, index, &line, nullptr);
    return line;
}

int32_t lineStart(const DocObject* obj, int32_t line) {
    int32_t index = 0;
    text_lineColumnToIndex(obj, line, 0, &index);
    return index;
}

// The selection has no record of its own: it lies between the anchor and the caret's index and
// counts only with the flag set.
void select(DocObject* obj, int32_t from, int32_t to) {
    TextEditState& s = *obj->kindData.text.editState;
    s.anchor = from;
    text_editSetCaret(obj, to);
    s.flags |= TEXT_EDIT_HAS_SELECTION;
}

// The line records of a stored text counted from its text again; lineCount follows.
void recountStoredLines(DocObject* obj) {
    TextPart& t = obj->kindData.text;
    text_updateLineCount(obj);
    if (t.lineCount > t.lineRecordCount && !text_growLineArray(obj, t.lineCount)) return;
    const char* p = t.text ? t.text : "";
    for (int32_t k = 0; k < t.lineCount; ++k) {
        int32_t n = 0;
        while (p[n] && p[n] != '\r')
            ++n;
        // The CR is not counted: "ab", CR, "c" gives 2 and 1. The step below passes over a CR but
        // stays on the NUL, so any further lines count 0.
        t.lineRecords[k].charCount = n;
        p += p[n] ? n + 1 : n;
    }
}

// Inserts a copy of run r at r + 1 starting at first.
void splitRun(TextPart& t, int32_t r, int32_t first) {
    // The caller must have room for one more run. During an edit the boxes' run numbers are out of
    // date afterwards until text_editAssignRuns is called.
    std::memmove(static_cast<void*>(t.runs + r + 2), t.runs + r + 1,
                 sizeof(TextRun) * size_t(t.runCount - r - 1));
    t.runs[r + 1] = t.runs[r];
    t.runs[r + 1].firstChar = first;
    ++t.runCount;
}

int32_t runAt(const TextPart& t, int32_t index) {
    int32_t r = 0;
    while (r + 1 < t.runCount && t.runs[r + 1].firstChar <= index)
        ++r;
    return r;
}

}  // namespace

// Removes the characters from..to of the stored text, to excluded, and keeps the others; the edit
// buffer is not touched. Returns -1 when there is nothing to remove, else 0, also when there are
// no runs to adjust.
int text_keepRange(DocObject* obj, int32_t from, int32_t to) {
    if (!obj || obj->kind != OBJ_KIND_TEXT || !obj->kindData.text.text) return -1;
    TextPart& t = obj->kindData.text;
    const int32_t length = int32_t(std::strlen(t.text));
    to = std::min(to, length);
    if (from < 0 || from >= to) return -1;

    int32_t fromLine = 0, fromColumn = 0, toLine = 0, toColumn = 0;
    // Lines and columns are looked up while text and records still agree; after the move below,
    // the position to would mean another character.
    text_indexToLineColumn(obj, from, &fromLine, &fromColumn);
    text_indexToLineColumn(obj, to, &toLine, &toColumn);
    text_shiftRunsForDeletion(t, from, to);
    // The extra byte carries the NUL along: removing 1 to 3 from "abcdef" moves four bytes and
    // leaves "adef".
    std::memmove(t.text + from, t.text + to, size_t(length - to + 1));
    if (t.lineRecords && toLine < t.lineCount) {
        // The rest of the last line joins the first one. A cut from column 2 of one line to column
        // 3 of a line of 7 leaves 2 + 7 - 3 = 6 characters, and the records in between are closed
        // up.
        t.lineRecords[fromLine].charCount = fromColumn + t.lineRecords[toLine].charCount - toColumn;
        if (toLine > fromLine) {
            std::memmove(static_cast<void*>(t.lineRecords + fromLine + 1),
                         t.lineRecords + toLine + 1,
                         sizeof(TextLine) * size_t(t.lineCount - toLine - 1));
            t.lineCount -= toLine - fromLine;
        }
    }
    if (t.runCount < 1) return 0;

    // The first run becomes the object's own attributes; the others are relative to it.
    const double size = t.runs[0].sizeFactor > 0 ? t.runs[0].sizeFactor : 1.0;
    const double width = t.runs[0].widthFactor > 0 ? t.runs[0].widthFactor : 1.0;
    text_copyRunAttributes(obj, 0, -1);
    if (t.spacingMode == 0) t.charSpacing /= size;
    // The object takes over the first run's factors and the runs are divided by them, so absolute
    // sizes stay. With height 10 and size factors 2 and 3, the height becomes 20 and the factors 1
    // and 1.5: still 20 and 30.
    obj->height *= size;
    obj->widthFactor *= width;
    text_scaleRuns(t, 1.0 / size, 1.0 / width);
    for (int32_t k = 0; k < t.lineCount && t.lineRecords; ++k) {
        TextLine& line = t.lineRecords[k];
        line.spacing /= size;
        line.width /= size * width;
        line.inkLeft = int32_t(line.inkLeft / size);
        line.inkRight = int32_t(line.inkRight / size);
    }
    return 0;
}

// Returns the new object, or null when nothing could be made. The edited object keeps its text;
// only its geometry is stored and loaded again on the way.
DocObject* text_editSplitOffObject(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextEditState* s = stateOf(obj);
    int32_t min = 0, max = 0;
    if (!s || !text_editSelection(obj, &min, &max)) return nullptr;
    const TextPart& t = obj->kindData.text;

    // Where the copy's first baseline starts, in the text's frame.
    const int32_t minLine = lineOf(obj, min);
    const bool oneLine = minLine == lineOf(obj, max);
    // A piece within one line starts at its first character. A piece over several lines starts at
    // the lines' origin, and its first line gets the missing distance as an indent.
    const double x0 = (oneLine ? s->boxes[min].penX : s->originX) * 0.001;
    const double y0 = t.lineRecords[minLine].baseline * 0.001;
    const double indent = oneLine ? 0.0 : (s->boxes[min].penX - s->originX) * 0.001;
    // Must be computed before text_editStoreGeometry, which rewrites the object's position that
    // this conversion turns about.
    const WorldPoint at = text_editTextToWorld(obj, x0, y0);

    text_editStoreGeometry(obj);
    // The clone is trimmed in its stored text by text_keepRange, so the buffer has to be written
    // back before cloning.
    text_editStore(obj);
    DocObject* copy = nullptr;
    obj_clone(doc, obj, nullptr, &copy, 0, 0, 0, OBJ_CLONE_NO_PARTNER);
    const uint32_t flags = s->flags;
    // With this flag the position would be read as the first baseline, but it has just been stored
    // by the vertical anchor. The flags are put back right after, and a failed clone is reported
    // only once the edit has its geometry again.
    s->flags &= ~TEXT_EDIT_NEW_OBJECT;
    text_editLoadGeometry(obj, true);
    s->flags = flags;
    if (!copy) return nullptr;

    TextPart& c = copy->kindData.text;
    copy->textAlign = 0;
    const int32_t length = c.text ? int32_t(std::strlen(c.text)) : 0;
    // The tail goes first so that min still fits. Of 10 characters with 3 to 6 selected, removing
    // 6 to 10 and then 0 to 3 leaves the three wanted.
    text_keepRange(copy, max, length);
    text_keepRange(copy, 0, min);
    recountStoredLines(copy);
    if (!c.text || c.lineCount < 1 || c.runCount < 1) {
        obj_delete(doc, copy, 0, 1);
        return nullptr;
    }
    // The first line keeps its indentation; the lines after it start at the origin.
    if (!oneLine && c.lineCount > 1) {
        // The indent is a shift of the first run, so the second line, one past the first line's
        // CR, needs a run of its own.
        const int32_t second = c.lineRecords[0].charCount + 1;
        if (c.runCount == 1 || c.runs[1].firstChar != second) {
            if (c.runCount + 1 > c.runCapacity && !text_growRunArray(copy)) {
                obj_delete(doc, copy, 0, 1);
                return nullptr;
            }
            splitRun(c, runAt(c, second), second);
        }
    }
    // Stored shifts are relative to the object's height: an indent of 12 at height 4 is stored as
    // 3, which loading the geometry multiplies back.
    c.runs[0].shiftX = copy->height > 0 ? indent / copy->height : 0.0;

    // Laid out once from its first baseline at the characters' place, then stored by its own
    // vertical anchor.
    const int32_t anchor = copy->textRefV;
    copy->textRefV = 2;
    copy->posX = at.x;
    copy->posY = at.y;
    if (text_editLoad(copy) == TEXT_EDIT_DONE) {
        text_editLoadGeometry(copy, true);
        // The own anchor returns between loading and storing: the position is read as the first
        // baseline but written by the object's anchor. The assignment after the block covers a
        // refused load.
        copy->textRefV = anchor;
        text_editStoreGeometry(copy);
        text_editStore(copy);
        text_editFree(copy);
    }
    copy->textRefV = anchor;
    text_refreshObject(doc, copy);
    return copy;
}

int text_editCutSelectionByLines(Document* doc) {
    DocObject* obj = text_editedObject(doc);
    TextEditState* s = stateOf(obj);
    int32_t min = 0, max = 0;
    if (!s || !text_editSelection(obj, &min, &max)) return -1;
    TextPart& t = obj->kindData.text;
    // Both values describe the character behind the selection and must be read before the
    // deletions move it.
    const bool followed = s->buffer[max] != '\r';
    const int32_t oldPen = s->boxes[max].penX;
    int32_t deleted = 0;
    // Lines are cut from the last to the first, so the starts of those still to come stay valid.
    // The CRs remain: with "abcd" and "efgh" and 2 to 7 selected, 5 to 7 goes, then 2 to 4,
    // leaving "ab" and "gh".
    for (int32_t line = lineOf(obj, max); line >= lineOf(obj, min); --line) {
        const int32_t start = lineStart(obj, line);
        const int32_t a = std::max(start, min);
        const int32_t b = std::min(start + t.lineRecords[line].charCount, max);
        if (a >= b) continue;
        select(obj, a, b);
        if (text_editDelete(obj, 0) != TEXT_EDIT_DONE) return -1;
        deleted += b - a;
    }
    text_editSetCaret(obj, min);
    s->anchor = min;
    s->flags &= ~TEXT_EDIT_HAS_SELECTION;
    if (!followed || !s->laidOut) return 0;

    // What followed on the line stays where it stood: the run from there on moves right by the
    // distance the characters took, and the next line keeps a run of its own.
    const int32_t p = max - deleted;
    const int32_t diff = oldPen - s->boxes[p].penX;
    while (t.runCapacity < t.runCount + 2)
        if (!text_growRunArray(obj)) return 0;
    const int32_t line = lineOf(obj, p);
    const int32_t from = lineStart(obj, line);
    text_editChanging(obj, from, -1);
    if (line + 1 < t.lineCount) {
        const int32_t next = lineStart(obj, line + 1);
        // Without a run of its own the next line would share the shift given below.
        const int32_t r = runAt(t, next);
        if (r == runAt(t, p) && t.runs[r].firstChar != next) splitRun(t, r, next);
    }
    int32_t r = runAt(t, p);
    if (t.runs[r].firstChar != p) {
        splitRun(t, r, p);
        ++r;
        // The split-off copy inherited its run's shift; it is cleared so that the new run carries
        // only the distance. A run that already began at p adds the distance to its own shift.
        t.runs[r].shiftX = 0;
    }
    t.runs[r].shiftX += diff * 0.001;
    text_editAssignRuns(obj);
    text_editChanged(obj, from, -1);
    return 0;
}

int text_editDissolve(Document* doc, int32_t command) {
    DocObject* obj = text_editedObject(doc);
    if (!obj) return TEXT_DISSOLVE_NO_OBJECT;
    TextEditState* s = stateOf(obj);
    if (!s) return TEXT_DISSOLVE_NO_STATE;
    int32_t min = 0, max = 0;
    if (!text_editSelection(obj, &min, &max) || command < TEXT_CMD_DISSOLVE_RANGE ||
        command > TEXT_CMD_DISSOLVE_LETTERS)
        return TEXT_DISSOLVE_NO_SELECTION;
    text_editBeginUndoStep(obj, UNDO_DISSOLVE);

    DocObject* first = nullptr;
    // Handles one piece. Without makeObject it is only cut, which is how blanks disappear without
    // becoming objects.
    auto take = [&](int32_t from, int32_t to, bool makeObject) {
        select(obj, from, to);
        if (makeObject) {
            DocObject* copy = text_editSplitOffObject(doc);
            if (!copy) return int(TEXT_DISSOLVE_CREATE_FAILED);
            if (!first) first = copy;
            select(obj, from, to);
        }
        return text_editCutSelectionByLines(doc) == 0 ? int(TEXT_DISSOLVE_DONE)
                                                      : int(TEXT_DISSOLVE_REMOVE_FAILED);
    };
    int result = TEXT_DISSOLVE_DONE;
    if (command == TEXT_CMD_DISSOLVE_RANGE) {
        result = take(min, max, true);
    } else if (command == TEXT_CMD_DISSOLVE_LINES) {
        // Cutting leaves the CRs, so line numbers stay valid throughout, while each start is
        // looked up again because earlier lines have shrunk. A line touched by the selection is
        // taken whole, even beyond the selection's ends.
        const int32_t last = lineOf(obj, max);
        for (int32_t line = lineOf(obj, min); line <= last && result == 0; ++line) {
            const int32_t start = lineStart(obj, line);
            const int32_t count = obj->kindData.text.lineRecords[line].charCount;
            if (count > 0) result = take(start, start + count, true);
        }
    } else {
        // The positions as they were: each removed character lets the next one take its place.
        for (int32_t i = min, at = min; i < max && result == 0; ++i) {
            // With "ab", CR, "c" selected, a and b are both taken at 0; the CR then found there is
            // stepped over, and c is taken at 1.
            const unsigned char c = static_cast<unsigned char>(s->buffer[at]);
            if (c == '\r') {
                ++at;
                continue;
            }
            const bool blank = c == ' ' || c == TEXT_CHAR_BACK || c == TEXT_CHAR_FORWARD;
            result = take(at, at + 1, !blank);
        }
    }
    for (DocObject* o = first; o; o = o->next)
        obj_invalidate(doc, o, 1);
    docsvc_do<&DocWindowServices::updateWindow>("updateWindow", doc);
    if (result != TEXT_DISSOLVE_DONE) return result;
    s->anchor = min;
    s->flags &= ~TEXT_EDIT_HAS_SELECTION;
    text_editSetCaret(obj, min);
    if (s->laidOut) text_editPlaceCaret(obj);
    text_editEndUndoStep(obj, first);
    return TEXT_DISSOLVE_DONE;
}
