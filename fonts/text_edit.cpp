/*
 * Edits the text of a document object in a fixed-size buffer kept apart from the stored string.
 * text_editLoad builds that buffer, keys, insertions and deletions work on it, text_editStore
 * copies it back and text_editFree drops it, so storing has to come before freeing. Buffered lines
 * end in '\r', and a closing '\r' stays behind the last character as the furthest caret position.
 * Buffer, character boxes, runs and line records describe the same characters and must change
 * together; runs and line records are changed directly in the object. Each change is announced
 * through text_editChanging before it and text_editChanged after it.
 */
#include "fonts/text_edit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fonts/text_edit_tools.h"
#include "fonts/text_object.h"
#include "platform/codepage.h"
#include "platform/text.h"

namespace {

// One instance serves every edited object. Its changing and changed hooks are optional and are
// tested before each call.
TextEditModule gModule{};

// Null for a null object, for another kind of object and for a text that is not being edited, so
// one test covers all three.
TextEditState* stateOf(const DocObject* obj) {
    return obj && obj->kind == OBJ_KIND_TEXT ? obj->kindData.text.editState : nullptr;
}

TextLine newLine(double spacing) {
    TextLine line{};
    line.spacing = spacing;
    return line;
}

int32_t lineStart(const TextPart& t, int32_t line) {
    int32_t start = 0;
    for (int32_t k = 0; k < line; ++k)
        start += t.lineRecords[k].charCount + 1;
    return start;
}

// Works on the range from..to with to excluded. The range must end before the closing '\r', since
// the caret needs at least one character to stand on.
void deleteRange(DocObject* obj, int32_t from, int32_t to) {
    TextEditState& s = *obj->kindData.text.editState;
    TextPart& t = obj->kindData.text;
    int32_t fromLine = 0, fromColumn = 0, toLine = 0, toColumn = 0;
    // Both positions are looked up first because the lookup walks the line records, which change
    // further down.
    text_indexToLineColumn(obj, from, &fromLine, &fromColumn);
    text_indexToLineColumn(obj, to, &toLine, &toColumn);

    text_shiftRunsForDeletion(t, from, to);
    // The extra byte carries the terminating null along. The boxes below have no such entry, so
    // they move one element fewer.
    std::memmove(s.buffer + from, s.buffer + to, static_cast<size_t>(s.length - to + 1));
    std::memmove(s.boxes + from, s.boxes + to,
                 sizeof(CharBox) * static_cast<size_t>(s.length - to));
    s.length -= to - from;
    text_editAssignRuns(obj);
    text_mergeRuns(obj);

    t.lineRecords[fromLine].charCount = fromColumn + t.lineRecords[toLine].charCount - toColumn;
    const int32_t gone = toLine - fromLine;
    if (gone > 0) {
        std::memmove(t.lineRecords + fromLine + 1, t.lineRecords + toLine + 1,
                     sizeof(TextLine) * static_cast<size_t>(t.lineCount - toLine - 1));
        t.lineCount -= gone;
    }
    s.flags &= ~TEXT_EDIT_HAS_SELECTION;
    s.flags |= TEXT_EDIT_CHANGED;
    // Comes after the line records are corrected, since it derives the caret's line and column
    // from them. The anchor then joins the caret so that no old selection end points into removed
    // text.
    text_editSetCaret(obj, from);
    s.anchor = from;
}

// Deletes from..to with what it shows: from the start of the affected area (the start of the
// line unless left-aligned) to the line's end, or the text's end when lines join.
void eraseAndDelete(DocObject* obj, int32_t from, int32_t to) {
    const TextEditState& s = *obj->kindData.text.editState;
    const TextPart& t = obj->kindData.text;
    int32_t fromLine = 0, toLine = 0;
    text_indexToLineColumn(obj, from, &fromLine, nullptr);
    text_indexToLineColumn(obj, to, &toLine, nullptr);
    const int32_t start = lineStart(t, fromLine);
    int32_t first = s.alignment == 0 ? from : start;
    int32_t last = toLine > fromLine ? -1 : start + t.lineRecords[fromLine].charCount;
    // For this alignment the pair is fixed whatever the range. As last is negative, it also
    // reaches text_editChanged unadjusted.
    if (s.alignment == 3) first = -1, last = -2;
    // Must run before the deletion, as the range counts in the old text; the call after it counts
    // in the new one. For a left-aligned line starting at 10 with 5 characters, deleting 12..14
    // announces 12..15 before and 12..13 after.
    text_editChanging(obj, first, last);
    deleteRange(obj, from, to);
    text_editChanged(obj, first, last >= 0 ? last - (to - from) : last);
}

bool takeSelection(DocObject* obj) {
    int32_t start = 0, end = 0;
    if (!text_editSelection(obj, &start, &end)) return false;
    eraseAndDelete(obj, start, end);
    return true;
}

}  // namespace

// Layout and caret are brought up to date before the hook runs, so the hook finds them matching
// the new text.
void text_editChanged(DocObject* obj, int32_t from, int32_t to) {
    if (!stateOf(obj)) return;
    if (obj->kindData.text.editState->laidOut) {
        text_editRelayout(obj, from, to);
        text_editPlaceCaret(obj);
    }
    if (gModule.changed) gModule.changed(obj, from, to);
}

void text_editChanging(DocObject* obj, int32_t from, int32_t to) {
    if (!stateOf(obj)) return;
    if (gModule.changing && obj->kindData.text.editState->laidOut) gModule.changing(obj, from, to);
}

void text_shiftRunsForDeletion(TextPart& t, int32_t from, int32_t to) {
    const int32_t removed = to - from;
    int32_t kept = 0;
    for (int32_t r = 0; r < t.runCount; ++r) {
        TextRun run = t.runs[r];
        // The last run has no successor and counts as endless, so it is never dropped. Reading
        // ahead works while compacting in place because kept never passes r.
        const int32_t next = r + 1 < t.runCount ? t.runs[r + 1].firstChar : INT32_MAX;
        if (run.firstChar >= from && next <= to && run.firstChar < to) continue;
        if (run.firstChar > from && run.firstChar < to)
            run.firstChar = from;
        else if (run.firstChar >= to)
            run.firstChar -= removed;
        if (kept > 0 && (t.runs[kept - 1].firstChar == run.firstChar))
            t.runs[kept - 1] = run;  // an emptied run gives way to the one that now starts there
        else
            t.runs[kept++] = run;
    }
    // The first run has to cover the text from its first character.
    if (kept > 0) t.runs[0].firstChar = 0;
    t.runCount = kept;
}

TextEditModule& textedit_module() {
    return gModule;
}
// Assigns into the existing object, so references handed out by textedit_module stay valid.
void textedit_resetModule() {
    gModule = TextEditModule{};
}

// Converts in place between "\r\n" and a bare '\r'. To "\r\n", only a '\r' without a following
// '\n' gains one, so text already converted is unchanged: "a\rb\r\nc" becomes "a\r\nb\r\nc". In
// the other direction a lone '\n' is kept.
int text_convertLineEnds(char* text, int toCrLf, int32_t size) {
    if (!text || size <= 0) return 1;
    std::string out;
    // This view reads the caller's buffer, so the result is collected separately and copied over
    // it only at the end.
    const std::string_view in(text);
    for (size_t i = 0; i < in.size(); ++i) {
        if (toCrLf) {
            out += in[i];
            if (in[i] == '\r' && (i + 1 >= in.size() || in[i + 1] != '\n')) out += '\n';
        } else if (!(in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n')) {
            out += in[i];
        } else {
            out += '\r';
            ++i;
        }
    }
    text_copy(text, static_cast<size_t>(size), out);
    return 1;
}

void text_indexToLineColumn(const DocObject* obj, int32_t index, int32_t* line, int32_t* column) {
    const TextPart& t = obj->kindData.text;
    int32_t start = 0, k = 0;
    for (; k + 1 < t.lineCount; ++k) {
        const int32_t end = start + t.lineRecords[k].charCount + 1;
        if (end > index) break;
        start = end;
    }
    if (line) *line = k;
    if (column) *column = index - start;
}

void text_lineColumnToIndex(const DocObject* obj, int32_t line, int32_t column, int32_t* index) {
    if (index) *index = lineStart(obj->kindData.text, line) + column;
}

// Starts an edit. "ab\r\ncd" becomes "ab\rcd\r" in the buffer, with length 6 and two line records
// of 2 characters each.
TextEditResult text_editLoad(DocObject* obj) {
    if (!obj || obj->kind != OBJ_KIND_TEXT) return TEXT_EDIT_ERR_NOT_TEXT;
    TextPart& t = obj->kindData.text;
    if (t.editState) return TEXT_EDIT_ERR_BUSY;

    // The object's text stays as it is until the edit is stored.
    std::string text;
    try {
        text = t.text ? t.text : "";
        for (size_t at; (at = text.find("\r\n")) != std::string::npos;)
            text.erase(at + 1, 1);
        text += '\r';
    } catch (const std::bad_alloc&) {
        return TEXT_EDIT_ERR_NO_MEMORY;
    }
    // The added one is the terminating null, which must fit in the buffer too.
    if (text.size() + 1 > static_cast<size_t>(TEXT_EDIT_BUFFER_SIZE)) return TEXT_EDIT_ERR_TOO_LONG;

    int32_t lines = 0;
    for (char c : text)
        lines += c == '\r';
    // Without runs the line records hold nothing yet: each takes the text's line spacing,
    // relative to its size.
    const int32_t kept = t.runCount > 0 ? std::min(t.lineCount, t.lineRecordCount) : 0;
    if (t.lineRecordCount < lines && !text_growLineArray(obj, lines - t.lineRecordCount))
        return TEXT_EDIT_ERR_NO_MEMORY;
    if (t.runCount == 0) {
        if (!text_growRunArray(obj)) return TEXT_EDIT_ERR_NO_MEMORY;
        t.runs[0] = TextRun{};
        t.runCount = 1;
        text_copyRunAttributes(obj, -1, 0);
    }

    auto* s = new (std::nothrow) TextEditState{};
    if (s) s->boxes = new (std::nothrow) CharBox[TEXT_EDIT_BUFFER_SIZE]{};
    if (s && s->boxes) s->buffer = new (std::nothrow) char[TEXT_EDIT_BUFFER_SIZE]{};
    // The buffer is only requested once the boxes exist, so testing it covers both allocations.
    // Deleting null boxes does nothing.
    if (!s || !s->buffer) {
        if (s) delete[] s->boxes;
        delete s;
        return TEXT_EDIT_ERR_NO_MEMORY;
    }
    std::memcpy(s->buffer, text.data(), text.size());
    s->length = static_cast<int32_t>(text.size());
    s->alignment = obj->textAlign;
    s->flags = TEXT_EDIT_CARET_SUPPRESSED;
    s->current = t.runs[0];

    // Lines without a record of their own take the spacing of the last kept one. Without any, line
    // spacing is divided by height, so 6 over 4 gives 1.5, and a height that is not positive gives
    // 0 instead of a division.
    const double spacing = kept > 0          ? t.lineRecords[kept - 1].spacing
                           : obj->height > 0 ? t.lineSpacing / obj->height
                                             : 0.0;
    int32_t k = 0, count = 0;
    for (char c : text) {
        if (c != '\r') {
            ++count;
            continue;
        }
        // Kept records hold on to their spacing and only have their character count renewed.
        if (k >= kept) t.lineRecords[k] = newLine(spacing);
        t.lineRecords[k++].charCount = count;
        count = 0;
    }
    t.lineCount = lines;
    // Attached last, so every error return above leaves the object without an edit in progress.
    t.editState = s;
    return TEXT_EDIT_DONE;
}

// Replaces the object's string with the buffer's content and leaves the edit open. Returns 0 with
// a null string both for an empty text and when memory runs out.
int text_editStore(DocObject* obj) {
    TextEditState* s = stateOf(obj);
    if (!s) return 0;
    TextPart& t = obj->kindData.text;
    int32_t length = s->length;
    // Removes the closing '\r' and any empty lines before it: "ab\r\r" is stored as "ab".
    while (length > 0 && s->buffer[length - 1] == '\r')
        --length;
    std::free(t.text);
    t.text = nullptr;
    if (length == 0) return 0;
    // The zeroed extra bytes terminate the string. It has to come from the C allocator because the
    // next store releases it with free.
    t.text = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 2, 1));
    if (!t.text) return 0;
    std::memcpy(t.text, s->buffer, static_cast<size_t>(length));
    return 1;
}

void text_editFree(DocObject* obj) {
    TextEditState* s = stateOf(obj);
    if (!s) return;
    text_editCloseFont(obj);
    delete[] s->boxes;
    delete[] s->buffer;
    delete s;
    // Detached before the line count is renewed, which then goes by the stored string; changes
    // never stored are lost here.
    obj->kindData.text.editState = nullptr;
    if (obj->kindData.text.text)
        text_updateLineCount(obj);
    else
        obj->kindData.text.lineCount = 0;
}

// A length of 1 is just the closing '\r'.
bool text_editIsEmpty(const DocObject* obj) {
    const TextEditState* s = stateOf(obj);
    return !s || s->length <= 1;
}

// Keeps the caret between 0 and the closing '\r', and renews its line and column. Needs an edit in
// progress and current line records. The anchor is left alone, so callers decide whether a
// selection collapses or grows.
void text_editSetCaret(DocObject* obj, int32_t index) {
    TextEditState& s = *obj->kindData.text.editState;
    s.index = std::clamp(index, 0, s.length - 1);
    s.onDelimiter = false;
    text_indexToLineColumn(obj, s.index, &s.line, &s.column);
}

// Gives the ends in ascending order whichever way the selection was made. Without a selection the
// outputs stay untouched, which text_editDelete relies on for its -1 defaults.
bool text_editSelection(const DocObject* obj, int32_t* start, int32_t* end) {
    const TextEditState* s = stateOf(obj);
    if (!s || !(s->flags & TEXT_EDIT_HAS_SELECTION) || s->anchor == s->index) return false;
    *start = std::min(s->anchor, s->index);
    *end = std::max(s->anchor, s->index);
    return true;
}

void text_editSelectAll(DocObject* obj, bool all) {
    TextEditState* s = stateOf(obj);
    if (!s) return;
    s->flags &= ~TEXT_EDIT_HAS_SELECTION;
    // The selection ends before the closing '\r', so deleting everything still leaves a valid
    // caret position.
    if (all && s->length > 1) {
        s->anchor = 0;
        text_editSetCaret(obj, s->length - 1);
        s->flags |= TEXT_EDIT_HAS_SELECTION;
    } else {
        s->anchor = s->index;
    }
}

// Puts the bytes at the caret, replacing any selection. Only '\r' starts a new line here; a '\n'
// is counted as an ordinary character.
TextEditResult text_editInsert(DocObject* obj, const char* bytes, int32_t count) {
    TextEditState* s = stateOf(obj);
    if (!s || !bytes || count <= 0) return TEXT_EDIT_NOTHING;
    TextPart& t = obj->kindData.text;
    int32_t start = 0, end = 0;
    // Space held by the selection counts as free, since it is deleted before the bytes go in. This
    // check and the growth of the line records come first, so a refusal leaves text and selection
    // as they were.
    const int32_t freed = text_editSelection(obj, &start, &end) ? end - start : 0;
    if (s->length + count + 1 - freed >= TEXT_EDIT_BUFFER_SIZE) return TEXT_EDIT_ERR_FULL;
    const int32_t crs = static_cast<int32_t>(std::count(bytes, bytes + count, '\r'));
    if (t.lineCount + crs > t.lineRecordCount && !text_growLineArray(obj, crs))
        return TEXT_EDIT_ERR_NO_MEMORY;
    // Typing goes on in the step it opened.
    if (!(s->flags & TEXT_EDIT_UNDO_OPEN)) text_editBeginUndoStep(obj, UNDO_EDITOR_INSERT_TEXT);
    // Follows the opening of the undo step, so that removing the selection belongs to the same
    // step as the insertion.
    takeSelection(obj);
    int32_t damageFrom = 0, damageTo = 0;
    const int32_t lineFlag = crs ? TEXT_DAMAGE_LINES : 0;
    text_editDamageRange(obj, TEXT_DAMAGE_BEFORE | lineFlag, &damageFrom, &damageTo);
    text_editChanging(obj, damageFrom, damageTo);

    const int32_t at = s->index;
    std::memmove(s->buffer + at + count, s->buffer + at, static_cast<size_t>(s->length - at + 1));
    std::memcpy(s->buffer + at, bytes, static_cast<size_t>(count));
    std::memmove(s->boxes + at + count, s->boxes + at,
                 sizeof(CharBox) * static_cast<size_t>(s->length - at));
    for (int32_t i = at; i < at + count; ++i) {
        s->boxes[i] = CharBox{};
        s->boxes[i].run = s->runIndex;
    }
    s->length += count;
    int32_t runs = 0;
    for (; runs < t.runCount; ++runs) {
        TextRun& run = t.runs[runs];
        // The caret's run stays put and thereby takes in the new characters, while later runs move
        // on. With runs at 0 and 5 and the caret at 5 in the first, inserting 2 characters moves
        // the second to 7. Runs pushed to the buffer's end are cut off.
        if (runs > s->runIndex && run.firstChar >= at) run.firstChar += count;
        if (run.firstChar >= TEXT_EDIT_BUFFER_SIZE - 1) break;
    }
    t.runCount = runs;

    TextLine* lines = t.lineRecords;
    const int32_t line = s->line, column = s->column;
    if (crs == 0) {
        lines[line].charCount += count;
    } else {
        // Splits the caret's line at each '\r', after later records have made room. Inserting
        // "x\ry" at column 2 of a 5-character line leaves a rest of 3: the first line gets 2 + 1 =
        // 3 characters and the new one 1 + 3 = 4.
        const int32_t rest = lines[line].charCount - column;
        std::memmove(lines + line + 1 + crs, lines + line + 1,
                     sizeof(TextLine) * static_cast<size_t>(t.lineCount - line - 1));
        int32_t k = line, piece = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (bytes[i] != '\r') {
                ++piece;
                continue;
            }
            lines[k].charCount = (k == line ? column : 0) + piece;
            lines[++k] = newLine(lines[line].spacing);
            piece = 0;
        }
        lines[k].charCount = piece + rest;
        t.lineCount += crs;
    }
    text_editDamageRange(obj, TEXT_DAMAGE_AFTER | lineFlag, &damageFrom, &damageTo);
    text_editSetCaret(obj, at + count);
    s->anchor = s->index;
    s->flags |= TEXT_EDIT_CHANGED;
    text_editChanged(obj, damageFrom > 0 ? damageFrom - 1 : damageFrom, damageTo);
    return TEXT_EDIT_DONE;
}

// Deletes the selection if there is one, otherwise the character after or before the caret
// depending on the key. With key 0 only a selection is deleted and no undo step is opened or
// closed here.
TextEditResult text_editDelete(DocObject* obj, int32_t key) {
    TextEditState* s = stateOf(obj);
    if (!s) return TEXT_EDIT_NOTHING;
    int32_t from = -1, to = -1;
    if (!text_editSelection(obj, &from, &to)) {
        // Stops short of the closing '\r', which must survive.
        if (key == TEXT_KEY_DELETE && s->index < s->length - 1) from = s->index;
        if (key == TEXT_KEY_BACKSPACE && s->index > 0) from = s->index - 1;
        to = from + 1;
    }
    if (from < 0) return TEXT_EDIT_NOTHING;
    // Each deletion by key or command is a step of its own.
    if (key) text_editBeginUndoStep(obj, UNDO_DELETE_TEXT);
    eraseAndDelete(obj, from, to);
    if (key) text_editEndUndoStep(obj);
    return TEXT_EDIT_DONE;
}

// Returns 0 if the key was not handled, a negative insertion result as it is, and 1 otherwise,
// even where a deletion found nothing to delete.
int text_editKey(DocObject* obj, int32_t key, bool shift, bool control) {
    TextEditState* s = stateOf(obj);
    // Refuses a key that arrives while another is being handled, for instance from a hook. All
    // paths after this must reach the end of the function, where the flag is cleared, or later
    // keys would be refused too.
    if (!s || (s->flags & TEXT_EDIT_IN_KEY)) return 0;
    s->flags |= TEXT_EDIT_IN_KEY;
    // With control held, the arrow is replaced by a guillemet code, so the switch no longer sees a
    // caret movement.
    if (control && (key == TEXT_KEY_RIGHT || key == TEXT_KEY_SHIFT_RIGHT))
        key = TEXT_GUILLEMET_RIGHT;
    if (control && (key == TEXT_KEY_LEFT || key == TEXT_KEY_SHIFT_LEFT)) key = TEXT_GUILLEMET_LEFT;

    const int32_t before = s->index;
    int32_t target = -1;
    int taken = 1;
    switch (key) {
        case TEXT_KEY_BACKSPACE:
        case TEXT_KEY_DELETE:
            text_editDelete(obj, key);
            break;
        case TEXT_KEY_DELETE_KEYPAD:
            text_editDelete(obj, TEXT_KEY_DELETE);
            break;
        case TEXT_KEY_UP:
        case TEXT_KEY_DOWN: {
            const TextPart& t = obj->kindData.text;
            const int32_t line =
                std::clamp(s->line + (key == TEXT_KEY_UP ? -1 : 1), 0, t.lineCount - 1);
            // With a layout the caret keeps its horizontal position. Without one it keeps its
            // column, limited to the new line's length: from column 8 to a line of 5 characters it
            // lands on column 5, that line's '\r'.
            if (s->laidOut) {
                target = text_editPositionInLine(obj, line, s->boxes[s->index].penX);
            } else {
                const int32_t column = std::min(s->column, t.lineRecords[line].charCount);
                text_lineColumnToIndex(obj, line, column, &target);
            }
            break;
        }
        case TEXT_KEY_RIGHT:
            target = std::min(s->index + 1, s->length - 1);
            break;
        case TEXT_KEY_LEFT:
            target = std::max(s->index - 1, 0);
            break;
        case TEXT_KEY_LINE_START:
            // Index minus column is the line's start: at index 9 and column 2 the line starts at
            // 7, and with 5 characters its end is 12.
            target = s->index - s->column;
            break;
        case TEXT_KEY_LINE_END:
            target = s->index - s->column + obj->kindData.text.lineRecords[s->line].charCount;
            break;
        case TEXT_KEY_TEXT_START:
            target = 0;
            break;
        case TEXT_KEY_TEXT_END:
            target = s->length - 1;
            break;
        default:
            // Page and function keys insert nothing; characters reach the text in the OEM code
            // page.
            if (key == TEXT_KEY_RETURN) {
                const char cr = '\r';
                taken = std::min(taken, int(text_editInsert(obj, &cr, 1)));
            } else if (key >= 32 && key < 256) {
                const char c = static_cast<char>(cp_charToOem(static_cast<uint8_t>(key)));
                taken = std::min(taken, int(text_editInsert(obj, &c, 1)));
            }
            break;
    }
    // A target of -1 means the key moved nothing by itself; insertion and deletion have already
    // set the caret and anchor.
    if (target >= 0) {
        if (!shift) {
            s->flags &= ~TEXT_EDIT_HAS_SELECTION;
        } else if (!(s->flags & TEXT_EDIT_HAS_SELECTION)) {
            // The first shifted move anchors the selection where the caret stood before. Further
            // ones keep that anchor, so the selection can shrink and turn around it.
            s->anchor = before;
            s->flags |= TEXT_EDIT_HAS_SELECTION;
        }
        text_editSetCaret(obj, target);
        if (!shift) s->anchor = s->index;
        if (s->laidOut) text_editPlaceCaret(obj);
    }
    s->flags &= ~TEXT_EDIT_IN_KEY;
    return taken < 0 ? taken : 1;
}
