/*
 * Creates, opens, saves, activates and closes documents around one module record that holds the
 * document list, the current document, the window count and the settings. doc_create goes from a
 * new record through the file or the layout dialog to the window, and a failure on the way ends in
 * doc_destroy. doc_close asks about unsaved changes, saves through doc_save and destroys the
 * window, while doc_destroy frees the record. Hidden documents get no window or undo data here and
 * are not counted.
 */
#include "document/ui/documents.h"
#include "document/ui/doc_reports.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "core/ui/ui_messages.h"
#include "document/doc_calls.h"
#include "document/doc_file.h"
#include "document/objects.h"
#include "document/spline_draw.h"
#include "document/ui/doc_item_bar.h"
#include "document/ui/doc_recent.h"
#include "document/ui/doc_registry.h"
#include "document/ui/placed_docs.h"
#include "document/undo.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

DocumentsModule gModule{};

// Bits of doc_create's mode: read a file instead of starting untitled, make no window, and put a
// hidden document in the list all the same.
constexpr uint32_t kCreateFile = 0x1;
constexpr uint32_t kCreateHidden = 0x2;
constexpr uint32_t kCreateKeepListed = 0x4;
constexpr int kUntitledBaseMax = 25;
constexpr int32_t kOpenOptions = 0x1001;
constexpr int32_t kSaveOptions = 0x2001;
// This bit travels both ways: it goes into the dialog with the stored setting and comes back as
// the user's choice. Opening with preview on passes 0x1001 | 0x2 = 0x1003.
constexpr int32_t kPreviewOption = 0x2;

const char* extensionOf(int32_t format) {
    return format == DOC_FORMAT_TEXT ? "KLX" : cfg_documentExtension();
}

// An empty string means that directory and name could not be joined; callers check for it before
// they touch a file.
std::string pathOf(const FileSpec& spec) {
    char path[sizeof spec.dir.path + sizeof spec.name + 1];
    if (fsys_joinPath(&spec, path, sizeof path) != 0) return {};
    return path;
}

bool hidden(const Document* doc) {
    return doc->flags & DOC_F_HIDDEN;
}

// Documents are linked at the head, so this finds the newest visible one.
Document* firstVisibleDocument() {
    for (Document* d = gModule.documentList; d; d = d->nextDoc)
        if (!hidden(d)) return d;
    return nullptr;
}

// A new document's name: the base of string 2107 and the counter.
void nameUntitled(Document* doc) {
    // Numbering starts again when no document window is open: after 1 to 3 the next name gets 4,
    // but 1 once all are closed. The window count itself rises later, in doc_create.
    if (gModule.documentWindowCount == 0) gModule.untitledCounter = 0;
    ++gModule.untitledCounter;
    char base[kUntitledBaseMax + 1] = "";
    res_getString(RES_STR_UNTITLED, base, sizeof base);
    std::snprintf(doc->file.name, sizeof doc->file.name, "%s%d", base, gModule.untitledCounter);
    doc->flags |= DOC_F_UNTITLED | DOC_F_NEW;
    text_copy(doc->editor, sizeof doc->editor, gModule.settings.creator);
    sys_formatDate(doc->date, sizeof doc->date);
    int32_t major = 0, minor = 0, build = 0;
    sys_programVersion(&major, &minor, &build);
    std::snprintf(doc->creator, sizeof doc->creator, "%d.%d.%d", int(major), int(minor),
                  int(build));
}

// Reads the chosen file into the document: true when it was read.
bool readInto(Document* doc, const FileSpec& spec) {
    // Only a visible document changes the remembered directory; a hidden one is read without
    // touching the settings. The new directory is kept even when the read below fails.
    if (!hidden(doc)) {
        gModule.settings.docDir = spec.dir;
        cfg_saveSettings();
    }
    const std::string path = pathOf(spec);
    std::vector<uint8_t> data;
    if (path.empty() || !bytes::readFile(path, data)) {
        docsvc_showMessageWith(RES_STR_CANNOT_OPEN, path.c_str());
        return false;
    }
    // Set before reading and not put back on failure, since doc_create then destroys the document.
    doc->file = spec;
    if (int rc = docfile_read(data.data(), data.size(), doc, 0); rc != DOCFILE_OK) {
        doc_tellFileResult(rc);
        return false;
    }
    doc_checkResources(doc, nullptr, doc_tellResourcesMissing);
    return true;
}

bool createWindow(Document* doc) {
    const long flags = WSF_SIZE | WSF_CLOSE | WSF_HSCROLL | WSF_VSCROLL | WSF_DECORATED;
    auto handler = doc_viewServices().documentWindowHandler;
    if (!handler) core_traceMissingService("documentWindowHandler");
    // The document goes along as the window's data, which doc_activateWindow and docwin_windowUnit
    // read back. An event that arrives during the creation finds doc->window not yet set.
    doc->window = xvt_win_create(W_DOC, nullptr, doc->file.name, RES_MENU_DOCUMENT, TASK_WIN, flags,
                                 EM_ALL, handler, reinterpret_cast<long>(doc));
    if (!doc->window) {
        docsvc_showMessage(RES_STR_NO_WINDOW);
        return false;
    }
    docsvc_do<&DocViewServices::setDocumentMenus>("setDocumentMenus", doc);
    // Tells the registry's listeners of the new window, which is how its File menu gets the recent
    // documents.
    doc_registerWindow(doc->window, doc->file.name);
    doc_createItemBar(doc);
    doc->painted = 0;
    docsvc_do<&DocViewServices::recomputeView>("recomputeView", doc, int16_t(0));
    docsvc_do<&DocViewServices::showWholePage>("showWholePage", doc, nullptr);
    return true;
}

void linkAtHead(Document* doc) {
    doc->nextDoc = gModule.documentList;
    if (gModule.documentList) gModule.documentList->prevDoc = doc;
    gModule.documentList = doc;
}

// A document that was never linked has no neighbours and is not the head, so the list stays as it
// is.
void unlink(Document* doc) {
    if (doc->prevDoc)
        doc->prevDoc->nextDoc = doc->nextDoc;
    else if (gModule.documentList == doc)
        gModule.documentList = doc->nextDoc;
    if (doc->nextDoc) doc->nextDoc->prevDoc = doc->prevDoc;
    doc->prevDoc = doc->nextDoc = nullptr;
}

}  // namespace

DocumentsModule& doc_module() {
    return gModule;
}

void doc_resetModule() {
    // The settings are copied out and back into the same static record, so the addresses given to
    // the cfg_bind calls stay good. Documents are not freed here, only the list head is dropped,
    // so they have to be destroyed beforehand.
    const DocumentSettings settings = gModule.settings;
    gModule = DocumentsModule{};
    gModule.settings = settings;
}

int doc_bindSettings() {
    DocumentSettings& s = gModule.settings;
    cfg_bindDirectory("DOCDIR", &s.docDir);
    cfg_bindInt("SHOWPREVIEW", &s.showPreview);
    cfg_bindInt("SAVEPREVIEW", &s.savePreview);
    cfg_bindText("CREATOR", s.creator, sizeof s.creator);
    cfg_bindInt("UNIT", &s.unit);
    for (int i = 0; i < 8; ++i) {
        // Keys run from DOC_INFOLABEL_1 for infoLabels[0] to DOC_INFOLABEL_8 for infoLabels[7].
        const std::string key = "DOC_INFOLABEL_" + std::to_string(i + 1);
        cfg_bindText(key.c_str(), s.infoLabels[i], sizeof s.infoLabels[i]);
    }
    return 0;
}

void doc_unbindSettings() {
    // The variables bound above all lie inside this one record, so a single address range covers
    // them.
    cfg_unbindRange(&gModule.settings, sizeof gModule.settings);
}

Document* doc_create(const FileSpec* spec, int32_t mode) {
    auto* doc = new (std::nothrow) Document;
    if (!doc) {
        docsvc_showMessage(RES_STR_NO_MEMORY);
        return nullptr;
    }
    const bool isHidden = mode & kCreateHidden;
    doc_initRecord(doc, uint32_t(mode));
    if (!isHidden || (mode & kCreateKeepListed)) linkAtHead(doc);
    if (gModule.settings.savePreview) doc->flags |= DOC_F_SAVE_PREVIEW;
    doc->unit = gModule.settings.unit;
    // Undo data is made for visible documents only; doc_destroy frees it under the same condition.
    if (!isHidden) {
        undo_create(doc);
        // A window draws its objects on the screen.
        const DocScreenServices& svc = doc_screenServices();
        doc->drawSlots.penSelect = svc.screenSelectPen;
        doc->drawSlots.moveTo = svc.polyMoveTo;
        doc->drawSlots.lineTo = svc.polyLineTo;
        doc->drawSlots.curveTo = spline_emitToDevice;
    }

    bool ok = true;
    if (mode & kCreateFile) {
        FileSpec chosen{};
        if (spec) {
            chosen = *spec;
        } else {
            // No file was named, so the user picks one; a cancel makes ok false and leads to
            // doc_destroy below.
            ok = doc_openFileDialog(&chosen, 1);
            if (ok && gModule.currentDocument) gModule.currentDocument->repaintAll = 1;
        }
        if (ok) ok = readInto(doc, chosen);
        doc->repaintAll = 1;
    } else {
        nameUntitled(doc);
        ok = doc_layoutDialog(doc);
        doc->repaintAll = 1;
    }

    if (!isHidden) {
        if (ok) ok = createWindow(doc);
        if (ok && !(doc->flags & DOC_F_UNTITLED)) doc_addRecentFile(&doc->file);
        // Counted even after a failure, because doc_destroy below takes one off for a visible
        // document. Without this the count would fall short by one for each cancelled dialog.
        ++gModule.documentWindowCount;
    }
    if (!ok) {
        doc_destroy(doc);
        return nullptr;
    }
    // A placement whose file was chosen anew while the resources were checked holds its document.
    for (DocObject* o = doc->firstObject; o; o = o->next)
        if (o->kind == OBJ_KIND_PLACED_DOC && !o->kindData.placed.placedDocument)
            obj_attachPlacedDocument(doc, o);
    doc_activateWindow(doc->window);
    if (!isHidden) docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
    return doc;
}

bool doc_openFileDialog(FileSpec* spec, int16_t useDocumentDir) {
    if (!spec) return false;
    // The dialog works on a copy, so a cancel leaves the caller's spec as it was.
    FileSpec start = *spec;
    if (useDocumentDir) {
        start = FileSpec{};
        start.dir = gModule.settings.docDir;
    }
    text_copy(start.type, sizeof start.type, cfg_documentExtension());
    int32_t options = kOpenOptions | (gModule.settings.showPreview ? kPreviewOption : 0);
    int32_t filter = gModule.openFilterIndex;
    const int r = docsvc_call<&DocDialogServices::openFileDialog>(
        "openFileDialog", int(FL_CANCEL), &start, int(RES_STR_OPEN_TITLE), int(RES_STR_OPEN_FILTER),
        &filter, &options, doc_previewHook);
    if (r != FL_OK) return false;
    // The preview choice and the filter are remembered for the next dialog only after OK.
    gModule.settings.showPreview = (options & kPreviewOption) ? 1 : 0;
    gModule.openFilterIndex = filter;
    *spec = start;
    return true;
}

// For a file that cannot be probed the reason is shown and no preview comes back; a null path
// gives none without a message.
void* doc_previewHook(const char* path, long) {
    DocProbeResult probe{1, 0, 0, nullptr, 0};
    if (!path) return nullptr;
    if (!docfile_probe(path, &probe)) {
        doc_tellFileResult(probe.result);
        return nullptr;
    }
    return probe.preview;
}

int doc_openFileHook(FileSpec* spec) {
    return doc_create(spec, DOC_CREATE_OPEN) ? DOC_OPEN_DONE : DOC_OPEN_FAILED;
}

void doc_destroyWindow(Document* doc) {
    // Only the window is destroyed here; freeing the record is doc_destroy's work.
    if (!doc || hidden(doc) || !doc->window) return;
    xvt_vobj_destroy(doc->window);
}

void doc_destroy(Document* doc) {
    if (!doc) return;
    // Running edits are ended first, while the document and its objects still exist.
    if (doc->mode & DOC_MODE_TEXT_EDIT)
        docsvc_call<&DocTextEditServices::textEditEnd>("textEditEnd", 0, doc);
    if (doc->mode & DOC_MODE_NODE_EDIT)
        docsvc_call<&DocNodeEditServices::nodeEditEnd>("nodeEditEnd", 0, doc);
    // Read now, because the answer is needed after the record has been deleted.
    const bool isHidden = hidden(doc);
    // Taken out of the list before the search for a successor below, which could otherwise return
    // the freed record.
    unlink(doc);
    if (doc->window) doc_unregisterWindow(doc->window);
    doc_freeItemBar(doc);
    if (doc->signFrame) obj_delete(doc, doc->signFrame, 0, 0);
    if (doc->plugData)
        docsvc_do<&DocPlugDataServices::freePlugData>("freePlugData", &doc->plugData);
    obj_deleteAll(doc);
    if (!isHidden) undo_destroy(doc);
    // Nothing may go on pointing at a freed document.
    if (gModule.currentDocument == doc) gModule.currentDocument = nullptr;
    delete doc;
    if (isHidden) return;
    if (--gModule.documentWindowCount > 0) {
        // Another document takes over only when the focus lies on no valid window; a window that
        // already has the focus is left alone.
        WINDOW focus = xvt_scr_get_focus_vobj();
        if (!focus || !xvt_vobj_is_valid(focus)) {
            if (Document* next = firstVisibleDocument()) {
                gModule.currentDocument = next;
                if (next->window) {
                    xvt_scr_set_focus_vobj(next->window);
                    xvt_vobj_raise(next->window);
                }
                docsvc_do<&DocViewServices::updateMenus>("updateMenus", next);
            } else {
                gModule.documentWindowCount = 0;
            }
        }
    }
    if (gModule.documentWindowCount <= 0) {
        gModule.documentWindowCount = 0;
        gModule.documentList = nullptr;
        gModule.currentDocument = nullptr;
    }
}

void doc_activateWindow(WINDOW window) {
    // The focus given below comes back as the window's focus event: activated once is enough.
    if (window && window == gModule.focusing) return;
    auto* doc = window ? reinterpret_cast<Document*>(xvt_vobj_get_data(window)) : nullptr;
    if (!doc) {
        gModule.currentDocument = nullptr;
    } else if (doc->mode & DOC_MODE_ACTIVATE_MASK) {
        // A document whose mode has none of the mask's bits leaves currentDocument unchanged and
        // sends no message.
        gModule.currentDocument = doc;
        // The record lives on the stack, so a receiver must not keep its address.
        BusObjectRecord rec{BUSREC_OBJECT, int32_t(sizeof rec), doc, nullptr};
        message_send(MSG_DOC_ACTIVATED, reinterpret_cast<intptr_t>(&rec), 0);
    }
    if (window && xvt_vobj_get_type(window) == W_DOC) {
        gModule.focusing = window;
        xvt_scr_set_focus_vobj(window);
        xvt_vobj_raise(window);
        // Cleared again, or later focus events of this window would be ignored as well.
        gModule.focusing = NULL_WIN;
    }
}

int doc_save(Document* doc, int16_t askName, const FileSpec* target, int32_t writeFlags,
             int32_t format) {
    if (!doc) return DOC_SAVE_NOT_DONE;
    // Running edits are stored into the document first, or the written file would miss them.
    if (doc->mode & DOC_MODE_TEXT_EDIT)
        docsvc_call<&DocTextEditServices::textEditStore>("textEditStore", 0, doc);
    if (doc->mode & DOC_MODE_NODE_EDIT)
        docsvc_call<&DocNodeEditServices::nodeEditSave>("nodeEditSave", 0, doc);
    // Without a target the dialog writes straight into doc->file, so this copy brings the old name
    // back after a cancel or a failed write.
    const FileSpec before = doc->file;
    const bool untitled = doc->flags & DOC_F_UNTITLED;
    FileSpec targetSpec{};
    FileSpec* spec = &doc->file;
    // With a target a copy is written elsewhere: no dialog opens, and the document's own name,
    // title, recent entry and remembered directory stay as they are. Without one, the caller's
    // writeFlags and format are replaced below.
    if (target) {
        targetSpec = *target;
        spec = &targetSpec;
        if (format != DOC_FORMAT_BINARY && format != DOC_FORMAT_TEXT) format = DOC_FORMAT_BINARY;
    } else {
        // An untitled document always asks, starting in the document directory.
        if (untitled) {
            askName = 1;
            doc->file.dir = gModule.settings.docDir;
            text_copy(doc->file.type, sizeof doc->file.type, cfg_documentExtension());
            doc->file.name[0] = '\0';
        }
        writeFlags = DOCFILE_W_OMIT_ZERO;
        // The form follows the name: "door.KLX" is written as text, a name without ".KLX" as
        // binary. An untitled document has an empty name here, so it counts as binary until the
        // dialog decides.
        format = std::strstr(doc->file.name, ".KLX") ? DOC_FORMAT_TEXT : DOC_FORMAT_BINARY;
    }

    bool cancelled = false;
    if (askName && !target) {
        text_copy(spec->type, sizeof spec->type, cfg_documentExtension());
        int32_t options = kSaveOptions | ((doc->flags & DOC_F_SAVE_PREVIEW) ? kPreviewOption : 0);
        int32_t filter = 0;  // both forms start on the first filter
        const int r = docsvc_call<&DocDialogServices::saveFileDialog>(
            "saveFileDialog", int(FL_CANCEL), spec, int(RES_STR_SAVE_TITLE),
            int(RES_STR_SAVE_FILTER), &filter, &options);
        // The preview choice is taken over before the answer is checked, so it also holds after a
        // cancel.
        const bool preview = options & kPreviewOption;
        doc->flags = preview ? doc->flags | DOC_F_SAVE_PREVIEW : doc->flags & ~DOC_F_SAVE_PREVIEW;
        gModule.settings.savePreview = preview ? 1 : 0;
        if (r != FL_OK) {
            cancelled = true;
        } else {
            // The filter number doubles as the format number; anything but the text one means
            // binary.
            format = filter == DOC_FORMAT_TEXT ? DOC_FORMAT_TEXT : DOC_FORMAT_BINARY;
            // Whatever extension was typed, the chosen form's is the one.
            if (char* dot = std::strchr(spec->name, '.')) *dot = '\0';
            // With the text form chosen, "sign.abc" becomes "sign.KLX".
            const std::string name = std::string(spec->name) + "." + extensionOf(format);
            text_copy(spec->name, sizeof spec->name, name);
            text_copy(spec->type, sizeof spec->type, extensionOf(format));
        }
    }

    int result = DOC_SAVE_NOT_DONE;
    if (!cancelled) {
        const std::string path = pathOf(*spec);
        // A failed write is reported as one: the document keeps its name and stays modified.
        if (!path.empty()) {
            const int rc = docfile_save(doc, path, uint32_t(writeFlags), format);
            doc_tellFileResult(rc);
            if (rc == DOCFILE_OK) result = DOC_SAVE_DONE;
        }
        if (result == DOC_SAVE_DONE && !target) {
            if (untitled || askName) {
                doc->flags &= ~DOC_F_UNTITLED;
                // The document now has a file of its own, so plain Save becomes available and the
                // title follows the new name.
                if (doc->window) xvt_menu_set_item_enabled(doc->window, CMD_FILE_SAVE, true);
                doc_setWindowTitle(doc->window, doc->file.name);
                docsvc_do<&DocViewServices::updateMenus>("updateMenus", doc);
            }
            // A save under the document's own name moves it to the front of the recent list, even
            // when the name did not change.
            doc_addRecentFile(&doc->file);
        }
    }
    if (!target) {
        if (result != DOC_SAVE_DONE) {
            doc->file = before;
        } else {
            // The directory of the last successful save is where the next open dialog or first
            // save starts.
            gModule.settings.docDir = doc->file.dir;
            cfg_saveSettings();
        }
    }
    return result;
}

void doc_setClipToView(Document* doc) {
    if (!doc || !doc->window) return;
    const RCT clip{doc->viewRect.top, doc->viewRect.left, doc->viewRect.bottom,
                   doc->viewRect.right};
    xvt_dwin_set_clip(doc->window, &clip);
}

bool doc_close(Document* doc) {
    if (!doc) return false;
    if (doc->flags & DOC_F_MODIFIED) {
        char save[64] = "", discard[64] = "", cancel[64] = "";
        res_getString(RES_STR_SAVE, save, sizeof save);
        res_getString(RES_STR_DISCARD, discard, sizeof discard);
        res_getString(RES_STR_CANCEL, cancel, sizeof cancel);
        const std::string question = docsvc_stringWith(RES_STR_SAVE_FIRST, doc->file.name);
        // The question goes in as an argument, because the file name inside it could hold a
        // percent sign.
        switch (xvt_dm_post_ask(save, discard, cancel, "%s", question.c_str())) {
            case RESP_DEFAULT:
                // The zero flags and the binary form have no effect, since doc_save sets both
                // itself when there is no target. Anything but DOC_SAVE_DONE, a cancelled dialog
                // included, keeps the document open.
                if (doc_save(doc, 0, nullptr, 0, DOC_FORMAT_BINARY) != DOC_SAVE_DONE) {
                    docsvc_showMessageWith(RES_STR_CANNOT_SAVE, doc->file.name);
                    return false;
                }
                break;
            case RESP_2:
                break;
            default:
                return false;
        }
    }
    // The caller must not use doc after this, since its record may be freed along with the window.
    doc_destroyWindow(doc);
    return true;
}

bool doc_closeAll() {
    bool result = true;
    // The list is asked anew after each close instead of following nextDoc, which may be freed by
    // then. A closed document must have left the list at this point, or it would come up again.
    // The first refusal ends the loop and leaves the remaining documents open.
    for (Document* d = firstVisibleDocument(); d && result; d = firstVisibleDocument())
        result = doc_close(d);
    return result;
}
