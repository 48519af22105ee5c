/*
 * Undo steps are kept as entries on a stack, while their data lie one behind the other in a temp
 * file. A recorder calls undo_push, writes its data and may mark positions in them; undo and redo
 * later move the file to the step's start and call its restore function. The index top divides the
 * steps that can be undone from those that can be redone, and the file position has to match it,
 * because the next step is written wherever the file stands. The resets counter tells a running
 * undo or redo that the stack was emptied under it. A file failure switches undo off for the state
 * but leaves the state allocated.
 */
#include "document/undo.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "core/debug_trace.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/system.h"
#include "document/doc_calls.h"
#include "document/document.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

// dragOperation while the node editor's point-setting tool is active.
constexpr int32_t kPointToolActive = 14;
// The file is compacted only when this much dead data lies at its front and this much live data
// would move.
constexpr int32_t kCompactDeadBytes = 500000;
constexpr int32_t kCompactLiveBytes = 100000;
constexpr size_t kCopyBufferSize = 65000;
// Menu and step names are read at most this long from the resources.
constexpr int kResourceTextSize = 50;

UndoModule gModule{};

UndoState* current(Document* doc) {
    return doc ? doc->undo : nullptr;
}

// A failed tell and a position beyond 32 bits both give -1, the value that also marks an unset
// slot, so callers must test for it before storing it as a step's start.
int32_t position(const UndoState* u) {
    const int64_t p = fio_tell(u->file.get());
    return p < 0 || p > INT32_MAX ? -1 : int32_t(p);
}

// On false the file is already closed and the stack emptied, but u is still valid memory, so a
// caller may go on reading its fields.
bool seekTo(Document* doc, UndoState* u, int64_t pos) {
    if (fio_seek(u->file.get(), pos)) return true;
    undo_switchOff(doc, "seek");
    return false;
}

// A menu text with "%c" as the tab and "%%" as "%"; its "%s" stays for the step name.
std::string withTab(const char* text) {
    return docsvc_fillPercents(text, [](char c) { return c == 'c' ? "\t" : nullptr; });
}

// The step's name is never a format: it takes the place of the first "%s".
std::string withName(const std::string& menuText, const std::string& name) {
    std::string out = menuText;
    if (size_t at = out.find("%s"); at != std::string::npos) out.replace(at, 2, name);
    return out;
}

void loadMenuTexts() {
    for (int i = 0; i < 4; ++i) {
        char text[kResourceTextSize];
        res_getString(RES_STR_UNDO_PLAIN + i, text, sizeof text);
        gModule.menuTexts[i] = withTab(text);
    }
}

// The name that menu item (0 undo, 1 redo) shows for the entry; a code is looked up only when
// the item showed another one last.
const std::string& stepName(int item, const UndoEntry& e) {
    // All text names carry the same value, UNDO_FIRST_TEXT_NAME, so comparing values cannot tell
    // two of them apart and the text is copied each time. The returned reference points into the
    // module's cache and changes with the next call for the same item.
    if (e.name >= UNDO_FIRST_TEXT_NAME) {
        gModule.shownName[item] = e.name;
        gModule.shownText[item] = e.nameText;
    } else if (gModule.shownName[item] != e.name) {
        char text[kResourceTextSize];
        res_getString(RES_STR_UNDO_STEP_BASE + e.name, text, sizeof text);
        gModule.shownName[item] = e.name;
        gModule.shownText[item] = text;
    }
    return gModule.shownText[item];
}

void callHook(Document* doc, UndoState* u, int32_t event, UndoEntry* e) {
    if (u->hook) u->hook(doc, event, e);
}

}  // namespace

UndoModule& undo_module() {
    return gModule;
}

void undo_resetModule() {
    gModule = UndoModule{};
}

// The state is attached to the document even when the file cannot be made. A state already there
// is not freed, only replaced, so undo_pushContext has to hold on to the old pointer before
// calling this.
int undo_create(Document* doc) {
    if (!doc) return UNDO_ERR_ARGUMENT;
    auto* u = new (std::nothrow) UndoState{};
    if (!u) return UNDO_ERR_MEMORY;
    u->file.reset(sys_createTempFile(u->fileName, sizeof u->fileName));
    doc->undo = u;
    gModule.shownName[0] = gModule.shownName[1] = 0;
    gModule.shownText[0].clear();
    gModule.shownText[1].clear();
    loadMenuTexts();
    if (!u->file.valid()) {
        u->fileName[0] = 0;
        dbg_trace("undo off: no undo file");
        return UNDO_ERR_FILE;
    }
    return UNDO_OK;
}

void undo_destroy(Document* doc) {
    UndoState* u = current(doc);
    if (!u) return;
    if (u->file.valid()) {
        u->file.reset();
        file_deleteTemp(u->fileName);
    }
    delete u;
    doc->undo = nullptr;
}

void undo_pushContext(Document* doc) {
    UndoState* kept = current(doc);
    if (!kept) return;  // hidden documents record nothing
    // Without memory the document still has its old state, which stays in use. A missing file is
    // different: the new state is attached with undo off and still gets its outer link, so that
    // undo_popContext can find the way back.
    if (undo_create(doc) == UNDO_ERR_MEMORY) return;
    doc->undo->outer = kept;
}

void undo_popContext(Document* doc) {
    UndoState* u = current(doc);
    if (!u || !u->outer) return;
    // The link is read first because undo_destroy frees the state that holds it.
    UndoState* outer = u->outer;
    undo_destroy(doc);
    doc->undo = outer;
}

int undo_push(Document* doc, UndoName name, UndoFn undoFn) {
    UndoState* u = current(doc);
    if (!u || !u->file.valid()) return 0;
    // With 40 steps held, entries 1 to 39 move down to 0 to 38 and top becomes 39, so the new step
    // goes to index 39 and top is 40 again. The dropped step's data stay at the front of the file
    // as dead bytes until undo_cleanTempfile moves the rest over them.
    if (u->top + 1 > UNDO_MAX_STEPS) {
        std::memmove(&u->stack[0], &u->stack[1], (UNDO_MAX_STEPS - 1) * sizeof(UndoEntry));
        --u->top;
        undo_cleanTempfile(doc);
        // The compaction may have failed and switched undo off, which closes the file.
        if (!u->file.valid()) return 0;
    }
    const int32_t at = position(u);
    if (at < 0) {
        undo_switchOff(doc, "position");
        return 0;
    }
    UndoEntry& e = u->stack[u->top];
    if (name >= UNDO_FIRST_TEXT_NAME) {
        e.name = int32_t(UNDO_FIRST_TEXT_NAME);
        text_copy(e.nameText, sizeof e.nameText, reinterpret_cast<const char*>(name));
    } else {
        e.name = int32_t(name);
        e.nameText[0] = 0;
    }
    e.undoFn = undoFn;
    // The step's data begin where the file stands. After an undo that is the start of the undone
    // step, so the new data overwrite those of the steps that could have been redone; lowering
    // redoLimit to top below drops their entries to match.
    e.fPtr[0] = at;
    std::fill(e.fPtr + 1, e.fPtr + UNDO_SLOT_COUNT, -1);
    ++u->top;
    u->redoLimit = u->top;
    undo_refreshMenus(doc);
    return 1;
}

void undo_dropLast(Document* doc) {
    UndoState* u = current(doc);
    if (!u || u->top <= 0) return;
    --u->top;
    u->redoLimit = u->top;
    // Going back to the step's start lets the next step overwrite whatever the dropped one had
    // written.
    if (!seekTo(doc, u, u->stack[u->top].fPtr[0])) return;
    undo_refreshMenus(doc);
}

int32_t undo_tell(Document* doc, int32_t slot) {
    UndoState* u = current(doc);
    if (!u || !u->file.valid() || slot < 0 || slot >= UNDO_SLOT_COUNT) return -1;
    const int32_t at = position(u);
    // While recording, the newest step is at top - 1, since undo_push has already counted it.
    // During a restore the step is at top, which is why undo_seek reads that entry instead.
    if (at >= 0 && u->top > 0) u->stack[u->top - 1].fPtr[slot] = at;
    return at;
}

int undo_seek(Document* doc, int32_t slot) {
    UndoState* u = current(doc);
    if (!u || !u->file.valid()) return 0;
    // The reset raises the resets counter, by which the running undo or redo notices that its step
    // is gone, and seekFailed makes it return UNDO_ERR_SEEK.
    if (slot < 0 || slot >= UNDO_SLOT_COUNT || u->stack[u->top].fPtr[slot] == -1) {
        gModule.seekFailed = true;
        undo_reset(doc);
        return 0;
    }
    return seekTo(doc, u, u->stack[u->top].fPtr[slot]) ? 1 : 0;
}

void undo_reset(Document* doc) {
    UndoState* u = current(doc);
    if (!u) return;
    u->top = u->redoLimit = 0;
    ++u->resets;
    // If the seek fails, undo_switchOff has already refreshed the menus, so there is nothing left
    // to do.
    if (u->file.valid() && !seekTo(doc, u, 0)) return;
    undo_refreshMenus(doc);
}

void undo_cleanTempfile(Document* doc) {
    UndoState* u = current(doc);
    if (!u || !u->file.valid() || u->top <= 0) return;
    const int32_t start = u->stack[0].fPtr[0];
    if (start < kCompactDeadBytes) return;
    // The end of the live data is taken from the file position, so the file must stand behind the
    // newest step when this is called. With start 600000 and end 750000, 150000 bytes move in
    // pieces of 65000, 65000 and 20000, and each set slot is then lowered by 600000.
    const int32_t end = position(u);
    if (end < start) return;
    const int32_t remaining = end - start;
    if (remaining < kCompactLiveBytes) return;

    size_t size = kCopyBufferSize;
    std::unique_ptr<uint8_t[]> buffer;
    // When memory is short the buffer is halved until an allocation succeeds. If even one byte
    // cannot be had, the file stays as it is, which costs only space.
    for (;;) {
        buffer.reset(new (std::nothrow) uint8_t[size]);
        if (buffer || size <= 1) break;
        size /= 2;
    }
    if (!buffer) return;
    dbg_trace("***  undo_cleanTempfile");
    dbg_trace("     stack[0].fPtr: %ld", long(start));
    dbg_trace("     bytes2copy: %ld", long(remaining));
    dbg_trace("     bufferSize: %ld", long(size));

    // Source and target may overlap; copying front to back never reads what it overwrote. A
    // failure half-way has overwritten live data: the stack cannot be trusted any more.
    int64_t from = start, to = 0;
    for (int64_t left = remaining; left > 0;) {
        const size_t n = size_t(std::min<int64_t>(left, int64_t(size)));
        if (!fio_readAt(u->file.get(), from, buffer.get(), n) ||
            !fio_writeAt(u->file.get(), to, buffer.get(), n)) {
            undo_switchOff(doc, "compaction");
            return;
        }
        from += int64_t(n);
        to += int64_t(n);
        left -= int64_t(n);
    }
    // The slots are changed only after the whole copy and this seek have succeeded, so entries and
    // file always describe the same layout. Unset slots keep their -1.
    if (!seekTo(doc, u, to)) return;
    for (int32_t i = 0; i < u->top; ++i)
        for (int32_t& slot : u->stack[i].fPtr)
            if (slot != -1) slot -= start;
}

UndoHook undo_setHook(Document* doc, UndoHook hook) {
    UndoState* u = current(doc);
    if (!u) return nullptr;
    UndoHook previous = u->hook;
    u->hook = hook;
    return previous;
}

int undo_resultMessage(int result) {
    if (result == UNDO_ERR_UNDO_FAILED) return RES_STR_UNDO_FAILED;
    if (result == UNDO_ERR_REDO_FAILED) return RES_STR_REDO_FAILED;
    return 0;
}

int undo_undo(Document* doc) {
    UndoState* u = current(doc);
    if (!u || u->busy) return UNDO_OK;
    // The flag stops a hook or a restore function from starting another undo or redo on the same
    // state.
    u->busy = 1;
    // The entry passed is the one at top, not the step about to be undone, which is at top - 1.
    // With 40 steps held this is the spare entry at index 40, so the array needs its one extra
    // element.
    callHook(doc, u, UNDO_EV_REQUEST, &u->stack[u->top]);
    if (u->top == 0) {
        u->busy = 0;
        return UNDO_OK;
    }
    gModule.seekFailed = false;
    int result = UNDO_OK;
    const int32_t noted = position(u);
    // With nothing undone yet the file stands at the end of the newest step's data.
    if (u->top == u->redoLimit) u->dataEnd = noted;
    // top is lowered before the restore function runs because undo_seek looks the step up at top.
    // With three steps, top goes from 3 to 2 and entry 2 is restored.
    --u->top;
    UndoEntry* e = &u->stack[u->top];
    const uint32_t resets = u->resets;
    if (seekTo(doc, u, e->fPtr[0])) {
        callHook(doc, u, UNDO_EV_BEFORE_UNDO, e);
        const bool done = e->undoFn && e->undoFn(doc, e, UNDO_DIR_UNDO);
        // A step that emptied the stack (an unset mark, a broken file) leaves it empty.
        const bool emptied = u->resets != resets;
        if (!done && !emptied) {
            ++u->top;
            result = UNDO_ERR_UNDO_FAILED;
        }
        callHook(doc, u, UNDO_EV_AFTER_UNDO, e);
        // After a success the file is left at the step's start, which is the end of the step
        // before it; after a failure it returns to where it was, as the step is still on the
        // stack. An emptied stack has its own position already and must not be moved.
        if (!emptied && u->file.valid()) seekTo(doc, u, done ? e->fPtr[0] : noted);
    }
    doc_setModified(doc, 1);
    undo_refreshMenus(doc);
    u->busy = 0;
    // A missing slot empties the stack, so result is still UNDO_OK in that case and seekFailed
    // alone carries the failure.
    return gModule.seekFailed ? UNDO_ERR_SEEK : result;
}

int undo_redo(Document* doc) {
    UndoState* u = current(doc);
    if (!u || u->busy) return UNDO_OK;
    u->busy = 1;
    if (u->top == u->redoLimit) {
        u->busy = 0;
        return UNDO_OK;
    }
    gModule.seekFailed = false;
    int result = UNDO_OK;
    UndoEntry* e = &u->stack[u->top];
    const int32_t noted = position(u);
    const uint32_t resets = u->resets;
    // Unlike in undo, top is raised only after success, because the step to redo is already at
    // top, where undo_seek expects it.
    if (seekTo(doc, u, e->fPtr[0])) {
        callHook(doc, u, UNDO_EV_BEFORE_REDO, e);
        const bool done = e->undoFn && e->undoFn(doc, e, UNDO_DIR_REDO);
        if (u->resets == resets) {
            if (done) {
                // The next step's data begin where this one's end, whatever the restore read.
                ++u->top;
                // Take two undone steps starting at 0 and 100 with dataEnd 250. Redoing the first
                // sets top to 1 and moves the file to 100; redoing the second makes top equal to
                // redoLimit, no further entry gives a start, and dataEnd puts the file at 250.
                seekTo(doc, u, u->top < u->redoLimit ? u->stack[u->top].fPtr[0] : u->dataEnd);
            } else {
                // The later steps build on the one that failed, so none of them can be redone
                // either.
                u->redoLimit = u->top;
                seekTo(doc, u, noted);
                result = UNDO_ERR_REDO_FAILED;
            }
        }
        callHook(doc, u, UNDO_EV_AFTER_REDO, e);
    }
    doc_setModified(doc, 1);
    undo_refreshMenus(doc);
    u->busy = 0;
    return gModule.seekFailed ? UNDO_ERR_SEEK : result;
}

void undo_refreshMenus(Document* doc) {
    docsvc_do<&DocViewServices::updateStatusLine>("updateStatusLine", doc);
    docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
}

void undo_updateMenuTitles(Document* doc) {
    if (!doc || !doc->undo) return;
    const UndoState* u = doc->undo;
    const UndoEntry* stack = u->stack;
    int32_t top = u->top;
    int32_t limit = u->redoLimit;
    bool disabled = false;
    // The point-setting tool offers its own history as two steps.
    UndoEntry substitute[2]{};
    if (doc->dragOperation == kPointToolActive) {
        int32_t set = 0, recorded = 0;
        docsvc_do<&DocNodeEditServices::pointToolHistory>("pointToolHistory", doc, &set, &recorded);
        if (set == 0 && recorded == 0) {
            disabled = true;
        } else {
            // The tool's history is reduced to at most one step on each side. Of 3 recorded
            // points, 3 set give top 1 and limit 1 (undo only), 2 set give 1 and 2 (both), and 0
            // set give 0 and 2 (redo only).
            top = set > 0 ? 1 : 0;
            limit = set == recorded ? top : 2;
            substitute[0].name = substitute[1].name = UNDO_SET_POINT;
            stack = substitute;
        }
    }

    std::string undoText, redoText;
    if (disabled || top == 0) {
        undoText = gModule.menuTexts[0];
        doc->flags &= ~DOC_F_UNDO;
    } else {
        // The step to undo is the entry below top and the step to redo the one at top, the same
        // entries that undo_undo and undo_redo would take.
        undoText = withName(gModule.menuTexts[1], stepName(0, stack[top - 1]));
        doc->flags |= DOC_F_UNDO;
    }
    if (disabled || top == limit) {
        redoText = gModule.menuTexts[2];
        doc->flags &= ~DOC_F_REDO;
    } else {
        redoText = withName(gModule.menuTexts[3], stepName(1, stack[top]));
        doc->flags |= DOC_F_REDO;
    }
    docsvc_do<&DocWindowServices::setMenuItemTitle>("setMenuItemTitle", doc, UNDO_MENU_UNDO,
                                                    static_cast<const char*>(undoText.c_str()));
    docsvc_do<&DocWindowServices::setMenuItemTitle>("setMenuItemTitle", doc, UNDO_MENU_REDO,
                                                    static_cast<const char*>(redoText.c_str()));
}

// The data go to an explicit offset, so the file position has to be moved behind them by a
// separate seek. Recorders rely on that move, as the next write and the next undo_tell start from
// it.
bool undo_write(Document* doc, const void* data, size_t n) {
    UndoState* u = current(doc);
    if (!u || !u->file.valid()) return false;
    const int64_t at = fio_tell(u->file.get());
    // Positions are kept in 32 bits.
    if (at < 0 || at + int64_t(n) > INT32_MAX || !fio_writeAt(u->file.get(), at, data, n) ||
        !fio_seek(u->file.get(), at + int64_t(n))) {
        undo_switchOff(doc, "write");
        return false;
    }
    return true;
}

// A failed read switches undo off just as a failed write does, so a restore function that gets
// false finds the stack already emptied.
bool undo_read(Document* doc, void* out, size_t n) {
    UndoState* u = current(doc);
    if (!u || !u->file.valid()) return false;
    const int64_t at = fio_tell(u->file.get());
    if (at < 0 || !fio_readAt(u->file.get(), at, out, n) ||
        !fio_seek(u->file.get(), at + int64_t(n))) {
        undo_switchOff(doc, "read");
        return false;
    }
    return true;
}

int undo_fd(Document* doc) {
    UndoState* u = current(doc);
    // The descriptor still belongs to the state, which closes it; a caller may use it but must not
    // close it.
    return u ? u->file.get() : -1;
}

void undo_switchOff(Document* doc, const char* what) {
    UndoState* u = current(doc);
    // A second failure on the same state stops here, so nested calls may each report theirs. The
    // state is not freed, because a running undo or redo still holds a pointer to it and checks
    // resets afterwards.
    if (!u || !u->file.valid()) return;
    dbg_trace("undo off: %s failed on %s", what ? what : "?", u->fileName);
    u->file.reset();
    file_deleteTemp(u->fileName);
    u->fileName[0] = 0;
    u->top = u->redoLimit = 0;
    ++u->resets;
    undo_refreshMenus(doc);
}
