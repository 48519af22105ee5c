/*
 * Edits the attribute runs of a text object, which lie in ascending order of firstChar, each
 * reaching to the start of the next. A change to a selection goes through the state's current
 * attributes: they are altered first, then text_editApplyAttributesAs sets them into the run
 * array, renumbers the character boxes, merges equal neighbours and has the text laid out again.
 * The boxes hold run numbers, so they must be assigned anew whenever the array is rearranged
 * during an edit. Alignment leaves the runs alone but follows the same order of undo step,
 * erasing, change and redraw.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fonts/text_edit_tools.h"
#include "fonts/text_object.h"
#include "platform/text.h"

namespace {

TextEditState* stateOf(const DocObject* obj) {
    return obj && obj->kind == OBJ_KIND_TEXT ? obj->kindData.text.editState : nullptr;
}

// Equal for merging: every attribute but the font directory and the first character; texts
// compared exactly.
bool sameRunAttributes(const TextRun& a, const TextRun& b) {
    // Runs that differ only in their font directory count as equal, so after a merge the earlier
    // run's directory holds for both.
    return a.sizeFactor == b.sizeFactor && a.widthFactor == b.widthFactor &&
           a.spacing == b.spacing && a.spacingMode == b.spacingMode &&
           a.slantAngle == b.slantAngle && a.reserved == b.reserved && a.shiftX == b.shiftX &&
           a.shiftY == b.shiftY && a.colour == b.colour &&
           std::strncmp(a.fontName, b.fontName, sizeof a.fontName) == 0 &&
           std::strncmp(a.colourRecord.name, b.colourRecord.name, sizeof a.colourRecord.name) == 0;
}

}  // namespace

// Positions and runs are walked in step, which needs ascending starts. With runs at 0 and 5 and a
// length of 8, boxes 0 to 4 get run 0 and boxes 5 to 7 get run 1; of several runs with the same
// start the last one wins.
void text_editAssignRuns(DocObject* obj) {
    if (!stateOf(obj)) return;
    TextEditState& s = *obj->kindData.text.editState;
    const TextPart& t = obj->kindData.text;
    for (int32_t i = 0, r = 0; i < s.length; ++i) {
        while (r + 1 < t.runCount && t.runs[r + 1].firstChar <= i)
            ++r;
        s.boxes[i].run = r;
    }
}

namespace {

// After a change of runs or attributes from position `from` on: laid out and drawn again to the
// end.
void changedFrom(DocObject* obj, int32_t from) {
    obj->kindData.text.editState->flags |= TEXT_EDIT_CHANGED;
    text_editChanged(obj, std::max(from - 1, 0), -1);
}

}  // namespace

// Returns the number of runs dropped. Works on the buffer during an edit, otherwise on the stored
// text. A dropped run needs no other repair, since its predecessor then reaches up to the next
// kept start.
int text_mergeRuns(DocObject* obj) {
    if (!obj || obj->kind != OBJ_KIND_TEXT) return 0;
    TextPart& t = obj->kindData.text;
    const TextEditState* s = stateOf(obj);
    const char* text = s ? s->buffer : t.text;
    const int32_t length = s ? s->length : (text ? int32_t(std::strlen(text)) : 0);
    if (t.runCount < 2) return 0;
    std::vector<bool> gone(size_t(t.runCount), false);
    for (int32_t r = 1; r < t.runCount; ++r) {
        const int32_t start = t.runs[r].firstChar;
        const int32_t end = r + 1 < t.runCount ? t.runs[r + 1].firstChar : length;
        // A run that covers a single CR. With runs at 0, 5 and 6 and a CR at 5, the middle run
        // goes and run 0 reaches over the line end. The check against length comes before the
        // read, which also covers a null text, whose length is 0.
        const bool lineEnd = end - start == 1 && start < length && text[start] == '\r';
        if (lineEnd && end < length)
            gone[size_t(r)] = true;
        else if (sameRunAttributes(t.runs[r - 1], t.runs[r]))
            gone[size_t(r)] = true;
        else if (s && r + 1 == t.runCount && start == length - 1)
            gone[size_t(r)] = true;
    }
    int32_t kept = 0;
    // The kept runs close up in place; kept never passes r, so no run is overwritten before it has
    // been read.
    for (int32_t r = 0; r < t.runCount; ++r)
        if (!gone[size_t(r)]) t.runs[kept++] = t.runs[r];
    const int32_t removed = t.runCount - kept;
    std::memset(static_cast<void*>(t.runs + kept), 0, sizeof(TextRun) * size_t(removed));
    t.runCount = kept;
    if (s && removed > 0) text_editAssignRuns(obj);
    return removed;
}

void text_scaleRuns(TextPart& t, double size, double width) {
    for (int32_t r = 0; r < t.runCount; ++r) {
        TextRun& run = t.runs[r];
        run.sizeFactor *= size;
        run.shiftX *= size;
        run.shiftY *= size;
        // Only in mode 0 does the spacing scale with the size; in other modes it keeps its value.
        if (run.spacingMode == 0) run.spacing *= size;
        run.widthFactor *= width;
    }
}

// An index of -1 stands for the object itself. The object takes over neither the size and width
// factors nor the shifts and colour of a run, so text_keepRange multiplies size and width in
// separately. From run to run the whole record is copied, firstChar included.
void text_copyRunAttributes(DocObject* obj, int32_t from, int32_t to) {
    if (!obj || obj->kind != OBJ_KIND_TEXT) return;
    TextPart& t = obj->kindData.text;
    auto valid = [&](int32_t r) { return r >= 0 && r < t.runCount; };
    if (from == -1 && valid(to)) {
        TextRun& run = t.runs[to];
        const int32_t first = run.firstChar;
        run = TextRun{};
        text_copy(run.fontName, sizeof run.fontName, obj->name);
        text_copy(run.fontDir, sizeof run.fontDir, obj->dirName);
        run.sizeFactor = 1.0;
        run.widthFactor = 1.0;
        run.spacing = t.charSpacing;
        run.spacingMode = t.spacingMode;
        run.slantAngle = t.italicAngle;
        run.colour = 0x7000000;
        run.colourRecord = obj->colourEntry;
        run.firstChar = first;
    } else if (to == -1 && valid(from)) {
        const TextRun& run = t.runs[from];
        text_copy(obj->name, sizeof obj->name, run.fontName);
        text_copy(obj->dirName, sizeof obj->dirName, run.fontDir);
        t.charSpacing = run.spacing;
        t.spacingMode = run.spacingMode;
        t.italicAngle = run.slantAngle;
    } else if (valid(from) && valid(to) && from != to) {
        t.runs[to] = t.runs[from];
    }
}

int text_editApplyAttributes(DocObject* obj) {
    return text_editApplyAttributesAs(obj, UNDO_CHANGE_PARAMETERS);
}

int text_editApplyAttributesAs(DocObject* obj, int32_t undoCode) {
    TextEditState* s = stateOf(obj);
    int32_t min = 0, max = 0;
    if (!s || !text_editSelection(obj, &min, &max)) return 0;
    TextPart& t = obj->kindData.text;
    // At most two runs more: the split at the end and the new one.
    while (t.runCapacity < t.runCount + 2)
        if (!text_growRunArray(obj)) return 0;
    // The array has grown before the step opens, so a lack of memory returns with no step open and
    // the runs as they were.
    text_editBeginUndoStep(obj, undoCode);
    // What changes shows: from the line's start unless left-aligned, to the line's end when the
    // selection stays on one line.
    int32_t line = 0, column = 0, maxLine = 0;
    text_indexToLineColumn(obj, min, &line, &column);
    text_indexToLineColumn(obj, max, &maxLine, nullptr);
    text_editChanging(obj, s->alignment == 0 ? min : min - column,
                      maxLine == line ? min - column + t.lineRecords[line].charCount : -1);

    // The run at the selection's end is looked up before the array is rebuilt: a copy of it
    // starting at max gives the text behind the selection its old attributes back.
    const int32_t atMax = std::clamp(s->boxes[max].run, 0, t.runCount - 1);
    std::vector<TextRun> runs;
    // Runs starting inside the selection are left out. With runs at 0 and 10 and a selection of 3
    // to 6, the result is 0, the new run at 3, a copy of run 0 at 6, and 10.
    for (int32_t r = 0; r < t.runCount && t.runs[r].firstChar < min; ++r)
        runs.push_back(t.runs[r]);
    const int32_t made = int32_t(runs.size());
    TextRun applied = s->current;
    applied.firstChar = min;
    runs.push_back(applied);
    TextRun rest = t.runs[atMax];
    rest.firstChar = max;
    runs.push_back(rest);
    for (int32_t r = atMax + 1; r < t.runCount; ++r)
        runs.push_back(t.runs[r]);
    std::copy(runs.begin(), runs.end(), t.runs);
    t.runCount = int32_t(runs.size());
    text_editAssignRuns(obj);
    s->runIndex = made;
    text_mergeRuns(obj);

    changedFrom(obj, min);
    text_editEndUndoStep(obj);
    return 1;
}

int text_editSetSuperSubscript(DocObject* obj, bool subscript) {
    TextEditState* s = stateOf(obj);
    if (!s) return 0;
    // Only the current attributes change; applying them is a separate call. The shift is taken
    // from the full size before it is halved: size 10 gives a superscript of size 5 raised by 7.5,
    // or a subscript lowered by 2.5.
    const double size = s->current.sizeFactor;
    s->current.shiftY = subscript ? -0.25 * size : 0.75 * size;
    s->current.sizeFactor = 0.5 * size;
    return 1;
}

int text_editCopyPreviousAttributes(DocObject* obj) {
    TextEditState* s = stateOf(obj);
    int32_t min = 0, max = 0;
    if (!s || !text_editSelection(obj, &min, &max)) return 0;
    const TextPart& t = obj->kindData.text;
    const int32_t run = std::clamp(s->boxes[min].run, 0, t.runCount - 1);
    // Only a selection that begins exactly at a run's start has different attributes before it;
    // otherwise the current attributes are applied as they stand.
    if (min > 0 && t.runs[run].firstChar == min) s->current = t.runs[run - 1];
    const int applied = text_editApplyAttributes(obj);
    text_editPlaceCaret(obj);
    return applied;
}

int text_editSetAlignment(DocObject* obj, int32_t mode) {
    TextEditState* s = stateOf(obj);
    if (!s || mode == s->alignment || mode < 0 || mode > 3) return 0;
    text_editBeginUndoStep(obj, UNDO_TEXT_ALIGN);
    text_editChanging(obj, -1, -1);
    s->alignment = mode;
    const TextPart& t = obj->kindData.text;
    // Measured from the line records as last laid out, in length units: an origin of 2000 and a
    // right edge of 52000 give 50. It has to be set before changedFrom lays the lines out in the
    // new mode.
    double widest = 0;
    for (int32_t k = 0; k < t.lineCount; ++k)
        widest = std::max(widest, (t.lineRecords[k].inkRight - s->originX) * 0.001);
    s->blockWidth = widest;
    changedFrom(obj, 0);
    text_editEndUndoStep(obj);
    return 1;
}
