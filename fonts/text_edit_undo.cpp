/*
 * Records an in-place text edit for undo on two levels. While the edit runs, each step lies in a
 * nested undo state as a snapshot before the change, one after it and, if the step made objects,
 * those objects; text_editUndoStep picks the side to restore and reads it back. When the edit
 * ends, the nested state is dropped and the whole edit becomes one step of the document. The calls
 * therefore run in order: begin for an existing text, enter, the single steps, leave, then
 * text_editUndoRecordEdit with the object that leaving returned.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "document/objects.h"
#include "document/selection.h"
#include "document/text_records.h"
#include "document/undo_records.h"
#include "fonts/text_edit_tools.h"
#include "fonts/text_object.h"

namespace {

// Four i32, one f64 and three i32: 16 + 8 + 12 bytes before the first run.
constexpr size_t kSnapshotHead = 36;
// Stored with each object the step made: its kind's sections, made by the step, read quietly.
constexpr int32_t kCreatedQuiet = UNDO_M_CREATED | UNDO_M_QUIET;
// What the document's step of an edited text records of it.
constexpr int32_t kEditMask = 248;

TextEditState* stateOf(const DocObject* obj) {
    return obj && obj->kind == OBJ_KIND_TEXT ? obj->kindData.text.editState : nullptr;
}

bool writeBytes(Document* doc, const bytes::Writer& w) {
    return undo_write(doc, w.data().data(), w.size());
}

bool writeSnapshot(Document* doc, const DocObject* obj) {
    bytes::Writer w;
    text_editWriteSnapshot(obj, w);
    return writeBytes(doc, w);
}

// The objects from first to the list's end; their count.
int32_t countFrom(const DocObject* first) {
    int32_t n = 0;
    for (const DocObject* o = first; o; o = o->next)
        ++n;
    return n;
}

void writeCreated(Document* doc, DocObject* first, int32_t extraMask) {
    for (DocObject* o = first; o && undo_fd(doc) >= 0; o = o->next)
        undo_writeObject(doc, o, undoKindMask[o->kind & 7] | extraMask);
}

// The open step may belong to another document or object, and then it must be left alone.
bool outerStepOpenFor(Document* doc, DocObject* obj) {
    const UndoModule& m = undo_module();
    return m.stepOpen && m.openDocument == doc && m.openObject == obj;
}

}  // namespace

DocObject* text_editedObject(Document* doc) {
    if (!doc) return nullptr;
    if (stateOf(doc->selection)) return doc->selection;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (stateOf(o)) return o;
    return nullptr;
}

// The order of the fields is the format: text_editReadSnapshot reads them in this order and
// text_editUndoStep skips to the counts by offset. Box positions are left out because a layout
// recomputes them. One run, one line and 6 characters take 36 + 479 + 44 + 30 = 589 bytes.
void text_editWriteSnapshot(const DocObject* obj, bytes::Writer& out) {
    const TextEditState& s = *obj->kindData.text.editState;
    const TextPart& t = obj->kindData.text;
    out.i32le(s.index);
    out.i32le(s.anchor);
    out.i32le(s.length);
    out.i32le(s.alignment);
    out.f64le(s.blockWidth);
    out.i32le(int32_t(s.flags & TEXT_EDIT_HAS_SELECTION));
    out.i32le(t.runCount);
    out.i32le(t.lineCount);
    textrec_writeRuns(out, {t.runs, size_t(t.runCount)});
    textrec_writeLines(out, {t.lineRecords, size_t(t.lineCount)});
    out.bytes(s.buffer, size_t(s.length));
    for (int32_t i = 0; i < s.length; ++i)
        out.i32le(s.boxes[i].run);
}

bool text_editReadSnapshot(DocObject* obj, bytes::Reader& in) {
    TextEditState* s = stateOf(obj);
    if (!s || in.remaining() < kSnapshotHead) return false;
    TextPart& t = obj->kindData.text;
    const int32_t caret = in.i32le();
    const int32_t anchor = in.i32le();
    const int32_t length = in.i32le();
    const int32_t alignment = in.i32le();
    const double blockWidth = in.f64le();
    const uint32_t selected = in.u32le() & TEXT_EDIT_HAS_SELECTION;
    const int32_t runs = in.i32le();
    const int32_t lines = in.i32le();
    // Sizes, remaining data and array growth are settled before text_editChanging, so a refused
    // snapshot leaves the text as it was. Keeping length below the buffer size leaves room for the
    // terminator.
    if (length < 1 || length >= TEXT_EDIT_BUFFER_SIZE || runs < 1 || runs > length || lines < 1 ||
        lines > length)
        return false;
    const size_t body =
        size_t(runs) * TEXT_RUN_SIZE + size_t(lines) * TEXT_LINE_SIZE + size_t(length) * 5;
    if (in.remaining() < body) return false;
    while (t.runCapacity < runs)
        if (!text_growRunArray(obj)) return false;
    if (t.lineRecordCount < lines && !text_growLineArray(obj, lines - t.lineRecordCount))
        return false;

    text_editChanging(obj, -1, -1);
    textrec_readRuns(in, {t.runs, size_t(runs)});
    textrec_readLines(in, {t.lineRecords, size_t(lines)});
    t.runCount = runs;
    t.lineCount = lines;
    in.read(s->buffer, size_t(length));
    s->buffer[length] = 0;
    s->length = length;
    for (int32_t i = 0; i < length; ++i)
        s->boxes[i].run = std::clamp(in.i32le(), 0, runs - 1);
    s->alignment = alignment;
    // Restored rather than measured, since text_editRelayout aligns within this width and does not
    // work it out again.
    s->blockWidth = blockWidth;
    s->flags = (s->flags & ~TEXT_EDIT_HAS_SELECTION) | selected;
    // A snapshot taken before a dissolve may hold positions beyond a shorter text.
    s->anchor = std::clamp(anchor, 0, length - 1);
    text_editSetCaret(obj, caret);
    // Tested once the caret is set: clamping the anchor can bring both ends together, and an empty
    // selection must not keep the flag.
    if (s->anchor == s->index) s->flags &= ~TEXT_EDIT_HAS_SELECTION;
    text_editChanged(obj, -1, -1);
    return true;
}

int text_editBeginUndoStep(DocObject* obj, int32_t code) {
    TextEditState* s = stateOf(obj);
    if (!s) return 0;
    // Steps do not nest: an open one gets its closing snapshot before the next is pushed.
    text_editEndUndoStep(obj);
    Document* doc = obj->document;
    if (!doc || !doc->undo || !undo_push(doc, code, text_editUndoStep)) return 0;
    s->flags |= TEXT_EDIT_UNDO_OPEN;
    undo_tell(doc, 1);
    writeSnapshot(doc, obj);
    return 1;
}

void text_editEndUndoStep(DocObject* obj, DocObject* created) {
    TextEditState* s = stateOf(obj);
    if (!s || !(s->flags & TEXT_EDIT_UNDO_OPEN)) return;
    // Cleared before anything is written, and also when the document no longer records, so a
    // second call does nothing.
    s->flags &= ~TEXT_EDIT_UNDO_OPEN;
    Document* doc = obj->document;
    if (!doc || undo_fd(doc) < 0) return;
    undo_tell(doc, 2);
    writeSnapshot(doc, obj);
    if (created && undo_fd(doc) >= 0) {
        undo_tell(doc, 3);
        bytes::Writer w;
        w.i32le(countFrom(created));
        if (writeBytes(doc, w)) writeCreated(doc, created, kCreatedQuiet);
    }
}

int16_t text_editUndoStep(Document* doc, UndoEntry* entry, int32_t direction) {
    DocObject* obj = text_editedObject(doc);
    // Section 1 holds the state before the change, section 2 the one after it.
    if (!obj || !undo_seek(doc, direction == UNDO_DIR_UNDO ? 1 : 2)) return 0;
    uint8_t head[kSnapshotHead];
    if (!undo_read(doc, head, sizeof head)) return 0;
    bytes::Reader h(head, sizeof head);
    // Skips caret and anchor; the 16 bytes skipped below are alignment, block width and selection
    // flag.
    h.skip(8);
    const int32_t length = h.i32le();
    h.skip(16);
    const int32_t runs = h.i32le();
    const int32_t lines = h.i32le();
    if (length < 1 || length >= TEXT_EDIT_BUFFER_SIZE || runs < 1 || runs > length || lines < 1 ||
        lines > length)
        return 0;
    // The counts are checked before they size this buffer. The head stays at its front because
    // text_editReadSnapshot parses from the start; of 589 bytes in all, 553 are read behind it.
    std::vector<uint8_t> data(head, head + sizeof head);
    data.resize(sizeof head + size_t(runs) * TEXT_RUN_SIZE + size_t(lines) * TEXT_LINE_SIZE +
                size_t(length) * 5);
    if (!undo_read(doc, data.data() + sizeof head, data.size() - sizeof head)) return 0;
    bytes::Reader in(data.data(), data.size());
    if (!text_editReadSnapshot(obj, in)) return 0;

    // Section 3 is written only for a step that created objects. After restoring them the
    // selection is rebuilt with the edited text, where text_editedObject looks first.
    if (entry && entry->fPtr[3] != -1 && undo_seek(doc, 3)) {
        undo_restoreCompound(doc, entry, direction);
        sel_clear(doc);
        sel_add(doc, obj, 1);
        sel_drawHandles(doc, obj, nullptr);
    }
    return 1;
}

// Without this, an undo would meet a step that has no snapshot of the state after the change, and
// a redo would have nothing to read.
void text_editUndoHook(Document* doc, int32_t event, UndoEntry*) {
    if (event == UNDO_EV_REQUEST) text_editEndUndoStep(text_editedObject(doc));
}

void text_editUndoBeginEdit(Document* doc, DocObject* obj) {
    if (doc && obj) undo_beginObjectStep(doc, obj, kEditMask, UNDO_CHANGE_TEXT);
}

void text_editUndoCancelEdit(Document* doc, DocObject* obj) {
    if (!outerStepOpenFor(doc, obj)) return;
    undo_module().stepOpen = false;
    undo_dropLast(doc);
}

void text_editUndoEnter(Document* doc, DocObject* obj) {
    TextEditState* s = stateOf(obj);
    if (!doc || !s) return;
    s->frontAtEntry = doc->lastObject;
    undo_pushContext(doc);
    // The hook is meant for the nested state; it is set only when there is an outer state behind
    // the current one.
    if (doc->undo && doc->undo->outer) undo_setHook(doc, text_editUndoHook);
}

DocObject* text_editUndoLeave(Document* doc, DocObject* obj) {
    TextEditState* s = stateOf(obj);
    if (!doc || !s) return nullptr;
    // Must precede undo_popContext, since the closing snapshot is written to the nested state.
    text_editEndUndoStep(obj);
    undo_popContext(doc);
    DocObject* front = s->frontAtEntry;
    // The remembered object may be the edited one, or gone with the objects made after it.
    bool present = false;
    for (DocObject* o = doc->firstObject; o && front; o = o->next)
        present = present || o == front;
    if (!present) front = nullptr;
    // With T remembered as the last object and N added after it, T's next is N. A new text
    // standing in between is skipped by the loop.
    DocObject* first = front ? front->next : doc->firstObject;
    while (first == obj)
        first = first->next;
    // Only objects behind the edited one in the list can have been made by the edit.
    for (DocObject* o = first; o; o = o->next)
        if (o == obj) return nullptr;
    return first;
}

int text_editUndoRecordEdit(Document* doc, DocObject* obj, DocObject* firstCreated, bool isNew,
                            bool stored) {
    if (!doc || !obj || undo_fd(doc) < 0) {
        text_editUndoCancelEdit(doc, obj);
        return UNDO_OK;
    }
    // The count given to undo_beginCompound has to match the objects written after it, with one
    // more where the text itself is recorded.
    const int32_t made = countFrom(firstCreated);
    if (stored && !isNew) {
        if (outerStepOpenFor(doc, obj)) undo_endObjectStep(doc, firstCreated);
        return UNDO_OK;
    }
    if (stored) {
        // The new text and what the edit made were all made by this step.
        undo_beginCompound(doc, 1 + made, UNDO_INSERT_TEXT);
        undo_writeObject(doc, obj, undoKindMask[OBJ_KIND_TEXT] | UNDO_M_CREATED);
        writeCreated(doc, firstCreated, UNDO_M_CREATED);
        undo_endCompound(doc);
        return UNDO_OK;
    }
    int result = UNDO_OK;
    if (!isNew) {
        // The text as it was before the edit is what its deletion records.
        if (outerStepOpenFor(doc, obj)) {
            // The step is marked closed and then undone, so that undo_saveObjects below finds the
            // text as it was before the edit. A failure is handed back, yet the deletion is still
            // recorded.
            undo_module().stepOpen = false;
            result = undo_undo(doc);
        }
        undo_beginCompound(doc, 1 + made, UNDO_CHANGE_TEXT);
        undo_saveObjects(doc, obj, 0);
        writeCreated(doc, firstCreated, UNDO_M_CREATED);
        undo_endCompound(doc);
        return result;
    }
    // A new text that is not stored leaves nothing to record except the objects made during the
    // edit.
    if (made > 0) {
        undo_beginCompound(doc, made, UNDO_INSERT_TEXT);
        writeCreated(doc, firstCreated, UNDO_M_CREATED);
        undo_endCompound(doc);
    }
    return UNDO_OK;
}
