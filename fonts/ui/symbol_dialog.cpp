/*
 * Runs the modal dialog in which the symbol object selected in a document gets its logo file,
 * library item, size and position. onCreate fills a working copy of the object's values, onControl
 * changes that copy as the user types or picks, and confirm writes it to the object once the
 * choices and values pass. A change of directory or file goes through reopen to readMetrics, which
 * refreshes the natural size before the dependent size value is computed again. Placing a new
 * symbol and editing an existing one both go through obj_symbolDialog, which learns the outcome
 * from ui_dialogResult after the modal window has gone.
 */
#include "fonts/ui/symbol_dialog.h"

#include <string>

#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "document/object_dialogs.h"
#include "document/objects.h"
#include "document/ui/doc_reports.h"
#include "document/undo_records.h"
#include "fonts/font_manager.h"
#include "fonts/ui/font_choosers.h"
#include "platform/text.h"

namespace {

using namespace dlgkit;

// A document whose mode has this bit keeps its objects where they are: no position fields.
constexpr uint32_t kFixedPositionMode = 0x800;
constexpr size_t kNameChars = 64;

SymbolDialogModule gModule{};

// Lengths are shown and read in the document's unit, with millimetres while the state has no
// document.
int unitOf(const SymbolDialogState* s) {
    return s->doc ? s->doc->unit : UNIT_MM;
}

// The field's text, at most kNameChars characters.
std::string typedName(WINDOW win, int id) {
    char text[kNameChars + 1] = "";
    xvt_vobj_get_title(control(win, id), text, sizeof text);
    return text;
}

// The chosen entry of a list; empty when none is chosen.
std::string chosenEntry(WINDOW win, int id) {
    WINDOW list = control(win, id);
    const int at = list ? xvt_list_get_sel_index(list) : -1;
    char text[128] = "";
    if (at >= 0) xvt_list_get_elt(list, at, text, sizeof text);
    return text;
}

// Selects the first entry of the list that begins with the name (or equals it, exact); the
// entry's text, empty when there is none.
std::string selectEntry(WINDOW win, int id, const std::string& name, int exact) {
    char text[128];
    // The buffer goes both ways: it carries the name to look for and comes back holding the entry
    // found, so a typed beginning such as "ar" can return "arrow".
    text_copy(text, sizeof text, name);
    return ui_selectListItem(control(win, id), text, exact) >= 0 ? std::string(text) : "";
}

// Names are compared without regard to case, so retyping a name in other capitals does not count
// as a change and does not open the file again.
bool differs(const std::string& a, const char* b) {
    return xvt_str_compare_ignoring_case(a.c_str(), b) != 0;
}

// Shows one value of the working copy in its field. Ids without a value here fall through to the
// default and are left alone, which lets onControl call this for whichever edit field loses the
// focus.
void writeField(WINDOW win, const SymbolDialogState* s, int id) {
    const SymbolDialogValues& v = s->values;
    const int unit = unitOf(s);
    switch (id) {
        case SYMDLG_HEIGHT:
            setLength(win, id, v.height, unit);
            break;
        case SYMDLG_WIDTH:
            setLength(win, id, v.width, unit);
            break;
        case SYMDLG_FACTOR:
            // The factor is kept as a ratio and shown as a percentage: 0.8 appears as 80.
            // onControl divides by 100 on the way back.
            ui_setDoubleField(win, id, v.widthFactor * 100);
            break;
        case SYMDLG_POS_X:
            setLength(win, id, v.posX, unit);
            break;
        case SYMDLG_POS_Y:
            setLength(win, id, v.posY, unit);
            break;
        default:
            break;
    }
}

// The computed value from the other two, and the fields of all three.
void recompute(WINDOW win, SymbolDialogState* s) {
    obj_symbolRecompute(&s->values);
    for (int id : {SYMDLG_HEIGHT, SYMDLG_WIDTH, SYMDLG_FACTOR})
        writeField(win, s, id);
    // shownComputed remembers which radio button is set, so the group is touched only when the
    // computed value has changed.
    if (s->values.computed != s->shownComputed) {
        checkRadio(win, SYMDLG_COMPUTE_HEIGHT, 3, s->values.computed);
        s->shownComputed = s->values.computed;
    }
}

// The metrics of the item (of the one symbol of a single file): the natural size, the extent
// and the preview; without them the natural size is empty and no preview shows.
void readMetrics(WINDOW win, SymbolDialogState* s) {
    SymbolDialogValues& v = s->values;
    GlyphMetrics m{};
    // Without an open font the metrics are not asked for at all; a result of 0 means they were
    // found.
    s->metricsKnown = s->font && font_getGlyphMetrics(s->font, v.itemName, &m) == 0;
    if (!s->metricsKnown) {
        xvt_vobj_set_title(control(win, SYMDLG_NATURAL_HEIGHT), "");
        xvt_vobj_set_title(control(win, SYMDLG_NATURAL_WIDTH), "");
        show(win, SYMDLG_PREVIEW, false);
        return;
    }
    // The natural height is the font's units and the natural width the glyph's advance, not the
    // size of the drawn outline; the outline's box goes into extent, in the order left, bottom,
    // right, top.
    v.naturalHeight = m.units;
    v.naturalWidth = m.advance;
    v.extent[0] = m.xMin;
    v.extent[1] = m.yMin;
    v.extent[2] = m.xMax;
    v.extent[3] = m.yMax;
    show(win, SYMDLG_PREVIEW, true);
    ui_setDoubleField(win, SYMDLG_NATURAL_WIDTH, v.naturalWidth);
    ui_setDoubleField(win, SYMDLG_NATURAL_HEIGHT, v.naturalHeight);
    // The natural size has just changed, so the dependent value and the three size fields are
    // brought up to date with it.
    recompute(win, s);
    const bool library = s->fileKind == SYMBOL_FILE_LIBRARY;
    // A single symbol is the same drawing whatever the character: the preview's default does.
    font_drawPreview(win, 0, SYMDLG_PREVIEW, s->font, library ? v.itemName : nullptr,
                     library ? FONT_PREVIEW_SYMBOL_ITEM : FONT_PREVIEW_SYMBOL);
}

// Opens the kept file again: a library offers its items, a single symbol none.
void reopen(WINDOW win, SymbolDialogState* s) {
    SymbolDialogValues& v = s->values;
    // The old font is closed and the pointer cleared first. If the name is empty or the file does
    // not open, the state is left with no font and kind 0, which takes the branch without items
    // below and makes readMetrics clear the natural size.
    font_close(s->font);
    s->font = nullptr;
    s->fileKind = 0;
    char name[kNameChars];
    text_copy(name, sizeof name, fieldText(v.fileName, sizeof v.fileName));
    if (*name) s->font = font_open(FONT_LIST_LOGOS, name, v.dirName, 0);
    if (s->font) s->fileKind = font_probeFile(FONT_LIST_LOGOS, v.fileName, v.dirName);
    WINDOW items = control(win, SYMDLG_ITEMS);
    if (s->fileKind == SYMBOL_FILE_LIBRARY) {
        show(win, SYMDLG_ITEMS, true);
        font_fillItemListBox(items, s->font);
        enable(win, SYMDLG_ITEM, true);
        xvt_vobj_set_title(control(win, SYMDLG_ITEM), v.itemName);
        // Marks the current item in the new list by its whole name. confirm reads the item from
        // this list, not from the edit field.
        selectEntry(win, SYMDLG_ITEMS, v.itemName, 1);
    } else {
        xvt_list_clear(items);
        show(win, SYMDLG_ITEMS, false);
        // An item name from a library opened earlier must not survive into a file without items,
        // because readMetrics looks the glyph up under this name.
        v.itemName[0] = '\0';
        xvt_vobj_set_title(control(win, SYMDLG_ITEM), "");
        enable(win, SYMDLG_ITEM, false);
    }
    readMetrics(win, s);
}

// The index of the logo directory with that display name; entry 0 for an empty or unknown one,
// as the font manager takes it.
int32_t dirIndex(const char* name) {
    const DynArray* dirs = font_getDirList(FONT_LIST_LOGOS);
    for (int32_t i = 0; dirs && i < dirs->count; ++i) {
        FontDirEntry e;
        if (arr_get(dirs, i, &e) == 0 &&
            !differs(fieldText(e.displayName, sizeof e.displayName), name))
            return i;
    }
    return 0;
}

// Lists the files of the current directory and marks the current file if it is there. The
// directory has to be set in the values before the call.
void refillFiles(WINDOW win, SymbolDialogState* s) {
    font_fillFileListBox(control(win, SYMDLG_FILES), FONT_LIST_LOGOS, dirIndex(s->values.dirName),
                         FONT_KIND_LISTED);
    selectEntry(win, SYMDLG_FILES, fieldText(s->values.fileName, sizeof s->values.fileName), 1);
}

// OK: false keeps the dialog open.
bool confirm(WINDOW win, SymbolDialogState* s) {
    SymbolDialogValues& v = s->values;
    // The names come from the list selections, not from the edit fields: typed text counts only
    // once it has selected an entry. A library also needs a chosen item, while other files go on
    // with an empty one.
    const std::string dir = chosenEntry(win, SYMDLG_DIRS);
    const std::string file = chosenEntry(win, SYMDLG_FILES);
    const bool library = s->fileKind == SYMBOL_FILE_LIBRARY;
    const std::string item = library ? chosenEntry(win, SYMDLG_ITEMS) : "";
    if (dir.empty() || file.empty() || (library && item.empty())) {
        selectField(win, SYMDLG_FILE);
        return false;
    }
    // 0 means the values are accepted. Any other result is the id of the reason, which is shown,
    // and the dialog stays open; only a factor out of range also moves the focus to its field.
    const int refused = obj_symbolCheckValues(v);
    if (refused) docsvc_showText(obj_symbolCheckText(refused).c_str());
    switch (refused) {
        case 0:
            break;
        case RES_STR_SYMBOL_FACTOR_RANGE:
            selectField(win, SYMDLG_FACTOR);
            return false;
        default:
            return false;
    }
    // The names are copied and the object written after all checks have passed, so a refused OK
    // leaves the object as it was.
    text_copy(v.dirName, sizeof v.dirName, dir);
    text_copy(v.fileName, sizeof v.fileName, file);
    text_copy(v.itemName, sizeof v.itemName, item);
    obj_symbolApplyValues(s->doc, s->obj, v);
    return true;
}

// The result is set before the window is destroyed, since obj_symbolDialog reads it as soon as the
// modal call returns. Callers must not go on using the window afterwards.
void confirmAndClose(WINDOW win, SymbolDialogState* s) {
    if (!confirm(win, s)) return;
    ui_dialogResult() = 1;
    xvt_vobj_destroy(win);
}

// Fills the controls from the selected object. The directory is settled first, falling back to the
// default one, because the file list depends on it.
void onCreate(WINDOW win, SymbolDialogState* s) {
    SymbolDialogValues& v = s->values;
    obj_symbolFillValues(s->obj, &v);
    if (!v.dirName[0]) font_getDefaultDirName(FONT_LIST_LOGOS, v.dirName);
    font_fillDirListBox(control(win, SYMDLG_DIRS), FONT_LIST_LOGOS);
    selectEntry(win, SYMDLG_DIRS, fieldText(v.dirName, sizeof v.dirName), 1);
    refillFiles(win, s);
    xvt_vobj_set_title(control(win, SYMDLG_FILE), fieldText(v.fileName, sizeof v.fileName).c_str());
    // A caller may have left a string id to replace the label's text; with 0, or when the string
    // cannot be loaded, the label keeps its own.
    if (const int32_t label = ui_takeDialogTitleId()) {
        char text[256];
        if (xvt_res_get_str(label, text, sizeof text))
            xvt_vobj_set_title(control(win, SYMDLG_LABEL), text);
    }
    // The item controls stay off until reopen has found that the file is a library.
    show(win, SYMDLG_ITEMS, false);
    enable(win, SYMDLG_ITEM, false);
    xvt_vobj_set_title(control(win, SYMDLG_ITEM), fieldText(v.itemName, sizeof v.itemName).c_str());
    for (int id : {SYMDLG_HEIGHT, SYMDLG_WIDTH, SYMDLG_FACTOR, SYMDLG_POS_X, SYMDLG_POS_Y})
        writeField(win, s, id);
    checkRadio(win, SYMDLG_COMPUTE_HEIGHT, 3, v.computed);
    s->shownComputed = v.computed;
    // The file opens on the timer's first event, once the dialog shows.
    if (v.fileName[0]) s->timer = sys_startTimer(win);
    // The position is still shown in such a document, but cannot be edited.
    if (s->doc->mode & kFixedPositionMode) {
        enable(win, SYMDLG_POS_X, false);
        enable(win, SYMDLG_POS_Y, false);
    }
}

// An edit field reports both changes of its text and changes of focus. The cases act on text
// changes only; a field losing the focus is written again at the end, which puts its value back in
// the normal format.
void onControl(WINDOW win, SymbolDialogState* s, EVENT* ep) {
    SymbolDialogValues& v = s->values;
    const int id = ep->v.ctl.id;
    const bool focusChange = ep->v.ctl.ci.type == WC_EDIT && ep->v.ctl.ci.v.edit.focus_change;
    const int unit = unitOf(s);
    switch (id) {
        case SYMDLG_FILE: {
            if (focusChange) break;
            const std::string typed = typedName(win, SYMDLG_FILE);
            if (!differs(typed, v.fileName)) break;
            // The typed text needs only to be the beginning of an entry. The whole entry becomes
            // the file name while the field keeps what was typed, so typing can continue; without
            // a match the current file stays.
            const std::string entry = selectEntry(win, SYMDLG_FILES, typed, 0);
            if (entry.empty()) break;
            text_copy(v.fileName, sizeof v.fileName, entry);
            reopen(win, s);
            break;
        }
        case SYMDLG_FILES: {
            const std::string entry = chosenEntry(win, SYMDLG_FILES);
            if (entry.empty()) break;
            xvt_vobj_set_title(control(win, SYMDLG_FILE), entry.c_str());
            text_copy(v.fileName, sizeof v.fileName, entry);
            reopen(win, s);
            // Returns instead of breaking, because a double click may have confirmed and destroyed
            // the window, and the code after the switch would write to it.
            if (ep->v.ctl.ci.v.lbox.dbl_click) confirmAndClose(win, s);
            return;
        }
        case SYMDLG_HEIGHT:
        case SYMDLG_WIDTH:
        case SYMDLG_FACTOR: {
            if (focusChange) break;
            if (id == SYMDLG_HEIGHT) v.height = getLength(win, id, unit);
            if (id == SYMDLG_WIDTH) v.width = getLength(win, id, unit);
            if (id == SYMDLG_FACTOR) v.widthFactor = ui_getDoubleField(win, id) / 100;
            obj_symbolRecompute(&v);
            // While typing, only the dependent field is rewritten, so the text being entered in
            // one of the other two is not disturbed. This relies on the ids of the three size
            // fields following one another in the order of the computed index: 0 gives the height
            // field, 2 the one two ids further on.
            writeField(win, s, SYMDLG_HEIGHT + v.computed);
            break;
        }
        case SYMDLG_POS_X:
            if (!focusChange) v.posX = getLength(win, id, unit);
            break;
        case SYMDLG_POS_Y:
            if (!focusChange) v.posY = getLength(win, id, unit);
            break;
        case SYMDLG_COMPUTE_HEIGHT:
        case SYMDLG_COMPUTE_HEIGHT + 1:
        case SYMDLG_COMPUTE_HEIGHT + 2:
            // The position in the radio group is the index of the computed value: the third button
            // gives 2.
            v.computed = id - SYMDLG_COMPUTE_HEIGHT;
            recompute(win, s);
            break;
        case SYMDLG_DIRS: {
            const std::string dir = chosenEntry(win, SYMDLG_DIRS);
            if (dir.empty()) break;
            text_copy(v.dirName, sizeof v.dirName, dir);
            refillFiles(win, s);
            // The file name is kept, so a file of the same name in the new directory is opened; if
            // there is none, the dialog ends up without a font and without a preview.
            reopen(win, s);
            break;
        }
        case SYMDLG_ITEM: {
            if (focusChange) break;
            const std::string typed = typedName(win, SYMDLG_ITEM);
            if (!differs(typed, v.itemName)) break;
            const std::string entry = selectEntry(win, SYMDLG_ITEMS, typed, 0);
            if (entry.empty()) break;
            text_copy(v.itemName, sizeof v.itemName, entry);
            readMetrics(win, s);
            break;
        }
        case SYMDLG_ITEMS: {
            const std::string entry = chosenEntry(win, SYMDLG_ITEMS);
            if (entry.empty()) break;
            xvt_vobj_set_title(control(win, SYMDLG_ITEM), entry.c_str());
            text_copy(v.itemName, sizeof v.itemName, entry);
            readMetrics(win, s);
            if (ep->v.ctl.ci.v.lbox.dbl_click) confirmAndClose(win, s);
            return;
        }
        case OK:
            confirmAndClose(win, s);
            return;
        case CANCEL:
            xvt_vobj_destroy(win);
            return;
        default:
            break;
    }
    // A field is written again from its value when the focus leaves it.
    if (focusChange && !ep->v.ctl.ci.v.edit.active) writeField(win, s, id);
}

}  // namespace

// Covers a dialog closed before its timer fired. After the first event the timer is 0 and is not
// destroyed a second time.
SymbolDialogState::~SymbolDialogState() {
    if (timer) xvt_timer_destroy(timer);
    font_close(font);
}

SymbolDialogModule& obj_symbolDialogModule() {
    return gModule;
}

long symbol_dlg_cb(WINDOW win, EVENT* ep) {
    auto start = [&](SymbolDialogState* s) {
        // The window's data is the document passed by obj_symbolDialog. Without a selected object
        // start reports false and nothing is filled in.
        s->doc = reinterpret_cast<Document*>(xvt_vobj_get_data(win));
        s->obj = s->doc ? s->doc->selection : nullptr;
        if (!s->obj) return false;
        onCreate(win, s);
        return true;
    };
    auto handle = [&](SymbolDialogState* s) {
        switch (ep->type) {
            case E_TIMER:
                // The timer serves for one event only; left running, it would open the file again
                // at each tick.
                xvt_timer_destroy(s->timer);
                s->timer = 0;
                reopen(win, s);
                break;
            case E_CONTROL:
                onControl(win, s, ep);
                break;
            case E_CLOSE:
                xvt_vobj_destroy(win);
                break;
            default:
                break;
        }
    };
    return handleWithState(win, ep, gModule.state, start, handle);
}

// Works on the document's selection, which must be a symbol; otherwise it returns 0 without
// showing anything. Returns 1 when the user confirmed.
int obj_symbolDialog(Document* doc) {
    if (!doc || !doc->selection || doc->selection->kind != OBJ_KIND_SYMBOL) return 0;
    // Cleared beforehand because Cancel and closing the window only destroy it and leave the
    // result untouched.
    ui_dialogResult() = 0;
    const int hook = ui_beforeModal(RES_DLG_SYMBOL, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_SYMBOL, EM_ALL, symbol_dlg_cb,
                       reinterpret_cast<long>(doc));
    const bool confirmed = ui_dialogResult() != 0;
    // An object still being placed is left out here: its cache is not invalidated and
    // ui_afterModal is told that nothing was placed, although the function still returns 1.
    const bool placed = confirmed && !doc->placementPending;
    if (placed)
        docsvc_do<&DocCacheServices::invalidateObjectCache>("invalidateObjectCache", doc,
                                                            doc->selection);
    // Runs after a cancel too, as the counterpart of ui_beforeModal, whose return value it needs.
    ui_afterModal(doc, hook, placed);
    if (doc->window) ui_activateWindow(doc->window);
    return confirmed ? 1 : 0;
}

// Edits an existing symbol. A null document is caught by obj_symbolDialog, so the document and its
// selection are used only after a result of 1; the object is then marked for rebuilding and the
// document as modified.
int obj_editSymbol(Document* doc) {
    const int result = obj_symbolDialog(doc);
    if (result) {
        doc_setModified(doc, 1);
        doc->selection->needsRebuild = 1;
    }
    return result;
}

// Places a new symbol. The dialog ignores the object handed to the callback and edits the
// document's selection, so the new object must already be selected when the callback runs.
int obj_placeSymbol(Document* doc) {
    if (!doc) return 0;
    DocObject* obj = obj_newThroughDialog(
        doc, OBJ_KIND_SYMBOL, [](Document* d, DocObject*) { return obj_symbolDialog(d) != 0; });
    if (!obj) {
        // No object came out of the dialog, so the document goes back to tool 1 instead of staying
        // in symbol placement.
        doc->tool = 1;
        return 0;
    }
    obj_finishNewPlacement(doc, obj, UNDO_INSERT_SYMBOL,
                           undoKindMask[OBJ_KIND_SYMBOL] | UNDO_M_CREATED, false);
    return 1;
}
