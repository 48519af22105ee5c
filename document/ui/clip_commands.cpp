/*
 * Carries out copy, cut and paste for whole objects, for edited points and for text under edit.
 * Each transfer opens the clipboard through a scoped holder, so every return path closes it again.
 * Objects travel inside the clipboard block itself, whereas points travel in a side file and their
 * block holds just the scale needed to read it back. Pasting objects leaves state in the document
 * and the clipboard module that the later placement uses, and cutting is a copy followed by a
 * delete.
 */
#include "document/ui/clip_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/app_identity.h"
#include "core/system.h"
#include "document/clipboard.h"
#include "document/doc_calls.h"
#include "document/node_loop_file.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/ui/doc_reports.h"
#include "document/undo.h"
#include "platform/codepage.h"
#include "platform/text.h"
#include "platform/xvt/xvt.h"

namespace {

void accessFailed() {
    docsvc_showMessage(RES_STR_CLIPBOARD_ACCESS);
}

// Holds the clipboard open for one command; failing to open it is reported.
class OpenClipboard {
  public:
    // A failed open is reported here, so callers test ok() and return without a message of their
    // own.
    explicit OpenClipboard(bool writing) : open_(xvtk_cb_open(writing)) {
        if (!open_) accessFailed();
    }
    ~OpenClipboard() { close(); }
    OpenClipboard(const OpenClipboard&) = delete;
    OpenClipboard& operator=(const OpenClipboard&) = delete;
    bool ok() const { return open_; }
    void close() {
        // The flag lets close run twice: paste_object closes early, and the destructor then finds
        // nothing to do.
        if (open_) xvtk_cb_close();
        open_ = false;
    }
    // Closes and opens it again for reading, for a second format.
    bool reopen() {
        // The current hold must be released first, because open_ is overwritten by the next open
        // and only one close follows.
        close();
        open_ = xvtk_cb_open(false);
        if (!open_) accessFailed();
        return open_;
    }

  private:
    bool open_;
};

// A block of the size put as the format; a failure is reported.
bool putBlock(CB_FORMAT fmt, const char* name, const void* data, size_t size) {
    char* block = xvtk_cb_alloc_data(long(size));
    if (!block) {
        accessFailed();
        return false;
    }
    std::memcpy(block, data, size);
    const bool ok = xvtk_cb_put_data(fmt, name, long(size));
    if (!ok) accessFailed();
    // The block is released whether or not the put worked; the early return above has none to
    // release.
    xvtk_cb_free_data();
    return ok;
}

// The clipboard file's plain name, for the loop files of point editing.
bool sideFileName(char* out, size_t size) {
    const char* name = cfg_clipboardFile();
    // Fails on a null or empty configured name as well as on a failed copy into the buffer, so
    // callers can use the buffer only after a true result.
    return name && name[0] && text_copyWhole(out, size, name);
}

}  // namespace

int clip_canPaste(Document* doc) {
    if (!doc) return 0;
    // Point editing is tested before text editing, so it decides if both mode bits are set.
    if (doc->mode & DOC_MODE_NODE_EDIT) return xvtk_cb_has_format(CB_APPL, CLIP_FORMAT_POINTS);
    if (doc->mode & DOC_MODE_TEXT_EDIT) return xvtk_cb_has_format(CB_TEXT, nullptr);
    return xvtk_cb_has_format(CB_APPL, CLIP_FORMAT_OBJECTS) || xvtk_cb_has_format(CB_TEXT, nullptr);
}

int clip_copySelection(Document* doc) {
    if (!doc || !doc->selection) return 0;
    OpenClipboard cb(true);
    if (!cb.ok()) return 0;
    const size_t size = clip_measureSelection(doc);
    // A size above INT32_MAX is never passed to the allocator, since long may have just 32 bits;
    // it takes the same path as a failed allocation and is reported.
    char* block = size <= size_t(INT32_MAX) ? xvtk_cb_alloc_data(long(size)) : nullptr;
    if (!block) {
        accessFailed();
        return 0;
    }
    // Any byte the writer does not fill goes out as zero rather than as leftover memory.
    std::memset(block, 0, size);
    bool ok = clip_writeSelection(doc, reinterpret_cast<uint8_t*>(block), size) != 0;
    // The put is skipped when writing the selection failed, so a half-written block is not
    // offered. Either failure gives one message, and the block is freed below in both cases.
    ok = ok && xvtk_cb_put_data(CB_APPL, CLIP_FORMAT_OBJECTS, long(size));
    if (!ok) accessFailed();
    xvtk_cb_free_data();
    return ok ? 1 : 0;
}

int clip_cutSelection(Document* doc) {
    // What could not be copied stays in the document.
    if (!clip_copySelection(doc)) return 0;
    obj_deleteWithUndo(doc, nullptr, UNDO_CUT);
    return 1;
}

int paste_object(Document* doc) {
    if (!doc) return 0;
    OpenClipboard cb(false);
    if (!cb.ok()) return 0;
    // The old selection is dropped before the formats are looked at, so it is gone even when
    // nothing gets pasted.
    sel_clear(doc);
    int result = 0;
    long size = 0;
    // The object format wins when both are present; plain text is tried only in its absence.
    if (xvtk_cb_has_format(CB_APPL, CLIP_FORMAT_OBJECTS)) {
        const char* block = xvtk_cb_get_data(CB_APPL, CLIP_FORMAT_OBJECTS, &size);
        if (block && size > 0)
            result =
                clip_pasteBlock(doc, reinterpret_cast<const uint8_t*>(block), size_t(size)) > 0;
    } else if (cb.reopen()) {
        const char* text = xvtk_cb_get_data(CB_TEXT, nullptr, &size);
        DocObject* obj = text && size > 0 ? clip_newTextObject(doc, text, size_t(size)) : nullptr;
        if (obj) {
            // Set before the dialog runs and taken back below if the dialog returns 0.
            doc->placementPending = 1;
            result = docsvc_call<&DocTextEditServices::textDialog>("textDialog", 0, doc, obj);
            if (result) {
                // The handles are computed after the dialog, when the text object has its final
                // content.
                obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
            } else {
                // A refused dialog must leave no trace: the new object is taken out of the
                // selection before it is deleted, so the selection does not keep a pointer to it.
                sel_remove(doc, obj);
                obj_delete(doc, obj, 0, 0);
                doc->placementPending = 0;
            }
        }
    }
    cb.close();
    doc->pressY = 0;
    doc->pressX = 0;
    clip_module().pendingStepCode = UNDO_PASTE;
    return result ? 1 : 0;
}

int clip_copyNodeSelection(Document* doc) {
    if (!doc) return 0;
    OpenClipboard cb(true);
    char name[256];
    if (!cb.ok() || !sideFileName(name, sizeof name)) return 0;
    double scale = 1.0;
    // The side file is written before the block is put, because the block carries the scale this
    // call fills in. With no loops written the command ends and the clipboard gets no block.
    if (cfile_writeLoops(doc, name, sizeof name, FILE_KIND_TEMP, -1, &scale,
                         CFILE_LOOPS_SELECTED | CFILE_LOOPS_RUN_ENDS) <= 0)
        return 0;
    uint8_t block[CLIP_NODE_BLOCK_SIZE];
    clip_encodeNodeBlock(block, scale);
    return putBlock(CB_APPL, CLIP_FORMAT_POINTS, block, sizeof block) ? 1 : 0;
}

int clip_pasteNodeSelection(Document* doc) {
    if (!doc) return 0;
    OpenClipboard cb(false);
    char name[256];
    if (!cb.ok() || !sideFileName(name, sizeof name)) return 0;
    docsvc_do<&DocNodeEditServices::nodeSelectAll>("nodeSelectAll", doc, int16_t(0));
    long size = 0;
    const char* block = xvtk_cb_get_data(CB_APPL, CLIP_FORMAT_POINTS, &size);
    double scale = 0;
    // The scale comes from outside the program, so a block that does not decode, or that yields
    // infinity or NaN, ends the paste before the undo step is begun.
    if (!block || size <= 0 ||
        !clip_decodeNodeBlock(reinterpret_cast<const uint8_t*>(block), size_t(size), &scale) ||
        !std::isfinite(scale))
        return 0;
    // The begin and end calls must enclose the read, so that the loops it adds fall into one step.
    // The end call runs even when the read returns no points.
    docsvc_do<&DocNodeEditServices::nodeUndoBeginAddLoops>("nodeUndoBeginAddLoops", doc,
                                                           int32_t(UNDO_PASTE));
    const int32_t points = cfile_readLoops(
        doc, name, 20.0, 20.0, scale, CFILE_READ_UNDO | CFILE_READ_SELECTED | CFILE_READ_OFFSETS);
    docsvc_do<&DocNodeEditServices::nodeUndoEndAddLoops>("nodeUndoEndAddLoops", doc);
    doc_setModified(doc, 1);
    return points > 0 ? 1 : 0;
}

int clip_copyEditText(Document* doc) {
    if (!doc || !doc->selection || doc->selection->kind != OBJ_KIND_TEXT) return 0;
    int32_t start = 0, end = 0;
    if (!docsvc_call<&DocTextEditServices::textEditSelection>("textEditSelection", 0, doc, &start,
                                                              &end))
        return 0;
    const char* text = doc->selection->kindData.text.text;
    const size_t length = text ? std::strlen(text) : 0;
    // The selection may run backwards: start 7 and end 3 give from 3 and to 7, four characters.
    const int32_t from = std::min(start, end);
    const int32_t to = std::max(start, end);
    // A negative start is ruled out first, which also makes the cast of the larger value to size_t
    // valid. An empty range or one past the text copies nothing, and the clipboard is not opened
    // for it.
    if (from < 0 || from == to || size_t(to) > length) return 0;
    OpenClipboard cb(true);
    if (!cb.ok()) return 0;
    const std::string ansi = cp_oemToAnsi(std::string_view(text + from, size_t(to - from)));
    // The characters, their zero and one more, as the clipboard always took them.
    std::string block = ansi;
    block.append(2, '\0');
    return putBlock(CB_TEXT, nullptr, block.data(), block.size()) ? 1 : 0;
}

int clip_pasteEditText(Document* doc) {
    if (!doc) return 0;
    OpenClipboard cb(false);
    if (!cb.ok()) return 0;
    long size = 0;
    const char* text = xvtk_cb_get_data(CB_TEXT, nullptr, &size);
    if (!text || size <= 0) return 0;
    const std::string insert = clip_editTextFromPlain(text, size_t(size));
    // Text that comes out empty after conversion counts as nothing pasted, and the editor is not
    // called.
    if (insert.empty()) return 0;
    docsvc_do<&DocTextEditServices::textEditInsertText>("textEditInsertText", doc, insert.c_str());
    return 1;
}
