// The job sheet plug-in: its registration and settings, its menu command, the object list and the
// dialog in which the kinds, the scale, the copies and the output are chosen.
#include <cstring>
#include <string>

#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "plugins/jobsheet/jobsheet.h"
#include "plugins/jobsheet/js_output.h"

// Gathers the document's objects into a sorted array and opens a dialog over it, whose button
// hands everything to the print, list or file output. The callbacks share one state block, reached
// through mod(): js_init allocates it, js_exit frees it. A menu update has to store the document
// before the command will run. js_run then reads the units, page and title, builds the rows and
// keeps them just until the dialog closes. Flags and output are loaded at the start and saved at
// the end, while scale and copies begin at 1 with each run.
extern const ResSet jobsheet_resources;

namespace {

// js_output.cpp opens the same section by its own literal for LASTDIR; the two names have to stay
// alike.
constexpr const char* kSection = "JobSheet";
constexpr int16_t kMenuChoice = 11;

// Strings and dialog items.
enum : int32_t {
    STR_MENU = 10,
    // First of three strings in a row, one for each output: output 1 loads string 21.
    STR_BUTTON_PRINT = 20,
    DLG_MAIN = 1,
    ID_OUTPUT = 1,
    ID_CLOSE = 2,
    ID_SCALE = 1019,
    ID_WIDTH = 1020,
    ID_HEIGHT = 1021,
    ID_COPIES = 1022,
    // The radio buttons run without a gap from here to ID_FILE, since id - ID_PRINTER is the
    // output: 1024 gives 1, the screen.
    ID_PRINTER = 1023,
    ID_FILE = 1025,
};

// The check boxes and their FLAGS bits; the first two are not kinds.
struct FlagBox {
    int32_t id;
    int32_t bit;
};
constexpr FlagBox kFlagBoxes[] = {
    {1002, INFO_ALL},         {1001, INFO_TEXTS_BLOCK}, {1003, INFO_KIND_TEXT},
    {1008, INFO_KIND_SYMBOL}, {1006, INFO_KIND_BITMAP}, {1016, INFO_KIND_POINTDATA},
    {1018, INFO_KIND_PLUGIN}, {1009, INFO_KIND_FRAME},  {1033, INFO_KIND_PLACED_DOC},
};
// Boxes before this index stay enabled when the kinds are greyed, so the table's first two entries
// have to keep their places.
constexpr int kFirstKindBox = 2;

struct JobSheetModule {
    // Null before js_init has succeeded and after js_exit; the callbacks test it.
    InfoPluginState* state = nullptr;
    PfMenuItem item{};
};

JobSheetModule& mod() {
    static JobSheetModule m;
    return m;
}

// ---- dialog 1 ----

void setButtonText(WINDOW dlg, const InfoPluginState* s) {
    char text[PF_STRING_ROOM] = {};
    pf_loadString(STR_BUTTON_PRINT + s->output, text);
    if (WINDOW button = pf_toolkit()->getCtl(dlg, ID_OUTPUT)) pf_toolkit()->setTitle(button, text);
}

void enableKindBoxes(WINDOW dlg, const InfoPluginState* s) {
    // With INFO_ALL set the single kinds have no say. Their boxes are just disabled, and their
    // bits stay for when it is cleared.
    for (int i = kFirstKindBox; i < int(std::size(kFlagBoxes)); ++i)
        pf_enableItem(dlg, kFlagBoxes[i].id, (s->flags & INFO_ALL) ? 0 : 1);
}

void showSizes(WINDOW dlg, const InfoPluginState* s) {
    // Page measure times unit factor, divided by the scale: a height of 500 with factor 0.1 at
    // scale 2 shows 25.
    pf_setItemDouble(dlg, ID_HEIGHT, s->unitFactor * s->pageHeight / s->scale);
    pf_setItemDouble(dlg, ID_WIDTH, s->unitFactor * s->pageWidth / s->scale);
}

void dialogInit(WINDOW dlg, InfoPluginState* s) {
    const PlugToolkit* tk = pf_toolkit();
    // The scale is left out because js_run has just set it to 1.
    pf_setItemDouble(dlg, ID_HEIGHT, s->pageHeight * s->unitFactor);
    pf_setItemDouble(dlg, ID_WIDTH, s->pageWidth * s->unitFactor);
    pf_setItemDouble(dlg, ID_SCALE, s->scale);
    pf_setItemInt(dlg, ID_COPIES, s->copies);
    if (WINDOW radio = tk->getCtl(dlg, ID_PRINTER + s->output)) tk->setChecked(radio, true);
    for (const FlagBox& box : kFlagBoxes)
        if (WINDOW ctl = tk->getCtl(dlg, box.id)) tk->setChecked(ctl, (s->flags & box.bit) != 0);
    enableKindBoxes(dlg, s);
    setButtonText(dlg, s);
}

void dialogControl(WINDOW dlg, InfoPluginState* s, int32_t id) {
    const PlugToolkit* tk = pf_toolkit();
    switch (id) {
        case ID_OUTPUT: {
            // The copies field has no case of its own, so it is read when an output starts; an
            // empty or negative entry counts as one copy. The dialog stays open afterwards for a
            // further output.
            s->copies = pf_getItemInt(dlg, ID_COPIES);
            if (s->copies < 1) s->copies = 1;
            if (s->output == 0)
                js_print(dlg, s);
            else if (s->output == 1)
                js_showList(dlg, s);
            else
                js_saveCommand(s);
            return;
        }
        case ID_CLOSE:
            tk->dialogEnd(dlg, ID_CLOSE);
            return;
        case ID_HEIGHT: {
            // Typed sizes go back to page units, then give the scale. With a page of 1000 by 500
            // and factor 0.1, typing 25 gives h = 250, a width of 12.5 and scale 4. Entries up to
            // 0.999 units change nothing, so a half-typed number does not divide by zero. The
            // field being typed in is not rewritten.
            const double h = pf_getItemDouble(dlg, ID_HEIGHT) / s->unitFactor;
            if (h > 0.999) {
                pf_setItemDouble(dlg, ID_WIDTH, s->unitFactor * h * s->pageWidth / s->pageHeight);
                s->scale = s->pageHeight / h;
                pf_setItemDouble(dlg, ID_SCALE, s->scale);
            }
            return;
        }
        case ID_WIDTH: {
            const double w = pf_getItemDouble(dlg, ID_WIDTH) / s->unitFactor;
            if (w > 0.999) {
                pf_setItemDouble(dlg, ID_HEIGHT, s->unitFactor * w * s->pageHeight / s->pageWidth);
                s->scale = s->pageWidth / w;
                pf_setItemDouble(dlg, ID_SCALE, s->scale);
            }
            return;
        }
        case ID_SCALE: {
            const double value = pf_getItemDouble(dlg, ID_SCALE);
            // The scale is a divisor in the sizes and outputs, so zero and negative entries are
            // ignored and the last good value stays.
            if (value > 0.001) {
                s->scale = value;
                showSizes(dlg, s);
            }
            return;
        }
        default:
            break;
    }
    if (id >= ID_PRINTER && id <= ID_FILE) {
        s->output = id - ID_PRINTER;
        for (int32_t radio = ID_PRINTER; radio <= ID_FILE; ++radio)
            if (WINDOW ctl = tk->getCtl(dlg, radio)) tk->setChecked(ctl, radio == id);
        setButtonText(dlg, s);
        return;
    }
    for (const FlagBox& box : kFlagBoxes) {
        if (box.id != id) continue;
        // The toolkit leaves the box's state to its dialog.
        if (WINDOW ctl = tk->getCtl(dlg, id)) tk->setChecked(ctl, !tk->isChecked(ctl));
        // All nine are read again, as the user sees them.
        for (const FlagBox& b : kFlagBoxes) {
            WINDOW ctl = tk->getCtl(dlg, b.id);
            // A box the dialog lacks leaves its bit as it was.
            if (!ctl) continue;
            if (tk->isChecked(ctl))
                s->flags |= b.bit;
            else
                s->flags &= ~b.bit;
        }
        enableKindBoxes(dlg, s);
        return;
    }
}

long js_dialogProc(WINDOW dlg, EVENT* ep) {
    InfoPluginState* s = mod().state;
    // Setting a field sends its own change event: that one, and any other arriving meanwhile,
    // is not handled.
    if (!s || s->inDialog) return 0;
    s->inDialog = 1;
    if (ep->type == E_CREATE)
        dialogInit(dlg, s);
    else if (ep->type == E_CONTROL) {
        // Entering or leaving an edit field is no change of its value and must not work out the
        // scale anew.
        const bool focusOnly = ep->v.ctl.ci.type == WC_EDIT && ep->v.ctl.ci.v.edit.focus_change;
        if (!focusOnly) dialogControl(dlg, s, ep->v.ctl.id);
    }
    // Has to be reached on every path after the guard is set; an early return in between would
    // leave the dialog deaf.
    s->inDialog = 0;
    return 0;
}

// ---- the command ----

// Fills the row of one object; false when the object is not listed at all (a group).
bool fillRow(DocObject* obj, InfoObjectRow* row) {
    // An object whose kind the host does not tell still gets a row, with kind -1.
    int32_t kind = -1;
    if (js_host(SVC_ATTR_GET_KIND, obj, &kind) != 0) kind = -1;
    if (kind == JS_KIND_GROUP) return false;
    // The document's list holds a group's members too: they go with their group.
    int16_t member = 0;
    if (js_host(SVC_ATTR_IS_GROUP_MEMBER, obj, &member) == 0 && member) return false;
    *row = InfoObjectRow{};
    // These answers are not checked: the row was cleared before, so a query that fails leaves zero
    // or an empty text.
    js_host(SVC_ATTR_GET_ID, obj, &row->id);
    row->kind = kind;
    row->sortClass = kind == JS_KIND_TEXT ? -1 : kind;
    double size[2] = {}, box[2] = {};  // width, height
    js_host(SVC_ATTR_GET_SIZE, obj, size);
    js_host(SVC_ATTR_BOUNDS, obj, box);
    row->width = size[0];
    row->height = size[1];
    row->boxWidth = box[0];
    row->boxHeight = box[1];
    js_host(SVC_ATTR_GET_COLOUR, obj, &row->colour);
    // The host writes into the fixed field, so its last byte is ended here whatever came back.
    row->colour.name[sizeof row->colour.name - 1] = 0;
    js_host(SVC_ATTR_SHORT_NAME, obj, row->shortName);
    row->shortName[sizeof row->shortName - 1] = 0;

    int32_t length = 0;
    // Without a description both counts stay 0, which the list and the sheet show as blank
    // columns.
    if (js_host(SVC_ATTR_DESC_LENGTH, obj, &length) != 0 || length <= 0) return true;
    auto* buffer = static_cast<char*>(pf_alloc(size_t(length) + 3));
    if (!buffer) return true;
    js_host(SVC_ATTR_DESCRIPTION, obj, buffer);
    // The read is bounded by length + 1, inside the length + 3 allocated, even if the host leaves
    // out the terminator.
    std::string text(buffer, strnlen(buffer, size_t(length) + 1));
    pf_free(buffer);
    if (kind == JS_KIND_TEXT) {
        // The count also strips the text in place, so it has to come before the description is
        // stored.
        js_countText(text, &row->characters, &row->nonBlank);
    } else {
        row->characters = 1;
        row->nonBlank = 1;
    }
    js_storeDescription(row, text);
    return true;
}

void readDocument(InfoPluginState* s, Document* doc) {
    SvcUnitRecord unit{};
    unit.header = {1, int32_t(sizeof unit)};
    // The dialog divides typed sizes by this factor, so a failed or non-positive answer becomes 1.
    s->unitFactor =
        js_host(SVC_DOC_MEASURE, doc, &unit) == 0 && unit.factor > 0 ? unit.factor : 1.0;
    HostInfoRecord info{};
    info.header = {1, int32_t(sizeof info)};
    if (js_host(SVC_SYS_HOST_INFO, &info, nullptr) == 0) {
        text_copy(s->hostProduct, sizeof s->hostProduct, text_view(info.product));
        num_snprintf(s->hostVersion, sizeof s->hostVersion, "%d.%d.%d", info.versionMajor,
                     info.versionMinor, info.versionBuild);
    }
    char title[256] = {};
    js_host(SVC_DOC_TITLE, s->document, title);
    title[sizeof title - 1] = 0;
    // Cut at the last full stop: "sign.v2.doc" becomes "sign.v2".
    if (char* dot = std::strrchr(title, '.')) *dot = 0;
    text_copy(s->title, sizeof s->title, title);
    // Cleared first, so that a failed query does not leave the pointer of an earlier run.
    s->infoTexts = nullptr;
    js_host(SVC_DOC_INFO, doc, &s->infoTexts);
    double page[2] = {};
    js_host(SVC_DOC_PAGE_SIZE, doc, page);
    // The page comes height first, unlike the object sizes in fillRow, which come width first.
    s->pageHeight = page[0];
    s->pageWidth = page[1];
}

int32_t js_run(const BusMenuRecord* record) {
    InfoPluginState* s = mod().state;
    if (!s) return JS_E_NO_STATE;
    if (!s->document) return JS_E_NO_DOCUMENT;
    Document* doc = record->header.document;
    readDocument(s, doc);
    s->scale = 1.0;
    s->pageCounter = 1;
    s->copies = 1;
    DocObject* obj = nullptr;
    // An empty document is turned away before the list exists, so nothing has to be freed.
    if (js_host(SVC_DOC_FIRST_OBJECT, doc, &obj) != 0 || !obj) return JS_E_EMPTY_DOCUMENT;
    s->list = arr_create(10, int32_t(sizeof(InfoObjectRow)));
    if (!s->list) return JS_E_NO_MEMORY;
    // obj goes in as the current object and comes back as the next; null ends the loop.
    for (; obj; js_host(SVC_DOC_NEXT_OBJECT, doc, &obj)) {
        InfoObjectRow row;
        if (fillRow(obj, &row)) arr_append(s->list, &row);
    }
    arr_setCompare(s->list, js_compareRows);
    arr_sort(s->list);
    void* window = nullptr;
    js_host(SVC_DOC_WINDOW, doc, &window);
    // Has to return after the dialog has closed, since the rows it shows are destroyed next.
    pf_dialogBox(static_cast<WINDOW>(window), DLG_MAIN, js_dialogProc, 0);
    arr_destroy(s->list);
    // js_exit destroys a list that is still set, so the pointer must not outlive it.
    s->list = nullptr;
    return JS_OK;
}

// ---- the plug-in ----

int16_t js_init(PlugHostService, PlugInitRecord* record) {
    record->id = PLUGIN_ID_DOC_INFO;
    record->flags = 0;
    text_copy(record->name, sizeof record->name, "JobSheet");
    record->version = 0x400;
    record->mask = int32_t(MSG_CLASS_MENU);
    record->priority = 100;
    auto* s = static_cast<InfoPluginState*>(pf_alloc(sizeof(InfoPluginState)));
    if (!s) return 1;
    mod().state = s;
    mod().item = {};
    ServiceSettingsBlock block;
    pf_settingsOpen(&block, kSection);
    s->flags = pf_settingsGetInt(&block, "FLAGS");
    // A zero cannot be told from a missing entry: a user who clears all the boxes finds the
    // default again at the next start.
    if (s->flags == 0) s->flags = INFO_FLAGS_DEFAULT;
    s->output = pf_settingsGetInt(&block, "OUTPUT");
    // The output picks a string, a radio button and a branch, so a stored value outside 0 to 2
    // falls back to the printer.
    if (s->output < 0 || s->output > 2) s->output = 0;
    // Remembered so that js_exit detaches just what was attached here.
    s->attached = pf_attachModules() == 0;
    return 0;
}

int32_t js_exit(intptr_t, intptr_t) {
    InfoPluginState* s = mod().state;
    if (!s) return 0;
    if (s->list) arr_destroy(s->list);
    ServiceSettingsBlock block;
    pf_settingsOpen(&block, kSection);
    pf_settingsSetInt(&block, "FLAGS", s->flags);
    pf_settingsSetInt(&block, "OUTPUT", s->output);
    if (s->attached) pf_detachModules();
    pf_free(s);
    // Later messages and dialog events then find no state instead of freed memory.
    mod().state = nullptr;
    return 0;
}

int32_t js_message(int32_t code, intptr_t data) {
    InfoPluginState* s = mod().state;
    switch (uint32_t(code)) {
        case MSG_MENU_BUILD:
            pf_menuBuild(&mod().item, kMenuChoice, STR_MENU);
            if (s) s->command = mod().item.command;
            break;
        case MSG_MENU_UPDATE: {
            auto* record = reinterpret_cast<const BusMenuRecord*>(data);
            if (record && record->header.document) {
                pf_menuUpdate(&mod().item, data, 1);
                if (s) s->document = record->header.document;
            }
            break;
        }
        case MSG_MENU_COMMAND:
            pf_menuCommand(&mod().item, data, js_run);
            break;
        default:
            break;
    }
    return 0;
}

int32_t js_info(intptr_t, intptr_t) {
    return 0;
}

}  // namespace

// The framework's way into this code: the functions stand in the order start, end, message,
// information, and the rest is local to the file.
const PfPlugin pf_plugin = {js_init, js_exit, js_message, js_info, &jobsheet_resources};
