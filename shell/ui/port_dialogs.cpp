/*
 * Runs two modal dialogs, one for an output port and one for registration marks. Each works on a
 * state object reached through a static pointer that dlgkit::handleWithState receives, with one
 * lambda to set the dialog up and one to handle its events. Edits stay in that state until OK,
 * which writes them to the caller's record, sets ui_dialogResult() to 1 and destroys the window;
 * other ways out leave the record as it was. The port dialog opens a third, nested one to pick a
 * print queue.
 */
#include "shell/ui/port_dialogs.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/app_identity.h"
#include "core/program_settings.h"
#include "core/settings_access.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/ui/documents.h"
#include "output/port.h"
#include "output/port_names.h"
#include "platform/text.h"

using dlgkit::CANCEL;
using dlgkit::checkRadio;
using dlgkit::control;
using dlgkit::enable;
using dlgkit::OK;
using dlgkit::selectField;
using dlgkit::show;

namespace {

// Holds the device root and an optional replacement for the print queue lookup;
// portdlg_resetModule puts both back to their initial values.
PortDialogModule gModule;

constexpr int kSlots = 4;  // COM1..COM4, LPT1..LPT4
// The position in each of these tables is the index kept in the record, so stopBitsIndex 1 means
// 1.5. Reordering a table would change the meaning of stored settings.
constexpr const char* kStopBits[] = {"1", "1.5", "2"};
constexpr const char* kParity[] = {"none", "even", "odd"};
constexpr const char* kHandshake[] = {"Hardware", "Xon-Xoff"};

// What the dialog edits: the record's fields, written back only on OK.
struct PortFields {
    int32_t kind = PORT_KIND_SERIAL;
    int32_t comIndex = 0;
    int32_t baudIndex = 0;
    int32_t dataBitsIndex = 0;
    int32_t stopBitsIndex = 0;
    int32_t parityIndex = 0;
    // 1 for hardware, 0 for Xon-Xoff: the reverse of the list, where hardware is row 0.
    int16_t handshake = 1;
    // 1 for the CTS line, 0 for DSR; it matters only with the hardware handshake.
    int32_t hardwareLine = 1;
    int32_t lptIndex = 0;
    char portName[128] = "";
};

struct PortState {
    PortDialogData* data = nullptr;
    PortFields f;
    // The kind that the controls were last set for. portControl compares it with f.kind after each
    // event, and -1 forces a refresh even when the kind is the same.
    int32_t shownKind = -1;
    // Machine devices offered beyond the four slots, and the one chosen (empty: a slot).
    std::vector<std::string> serialDevices, parallelDevices;
    std::string serialChoice, parallelChoice;
};

// Returned by reference so that dlgkit::handleWithState works on the pointer itself. There is one
// pointer, so it can stand for one open port dialog at a time.
PortState*& portState() {
    static PortState* state = nullptr;
    return state;
}

PortFields fieldsOf(const PortSettings& p) {
    PortFields f;
    // A record of kind 2 is edited as PORT_KIND_NAMED, and OK writes that value back even when the
    // user changed nothing.
    f.kind = p.kind == 2 ? PORT_KIND_NAMED : p.kind;
    f.comIndex = p.comIndex;
    f.baudIndex = p.baudIndex;
    f.dataBitsIndex = p.dataBitsIndex;
    f.stopBitsIndex = p.stopBitsIndex;
    f.parityIndex = p.parityIndex;
    f.handshake = p.hardwareHandshake;
    f.hardwareLine = p.ctsHandshake;
    f.lptIndex = p.lptIndex;
    text_copy(f.portName, sizeof f.portName, p.portName);
    return f;
}

// The counterpart of fieldsOf: a field added to one must be added to the other, or it is lost on
// the way through the dialog.
void writeFields(const PortFields& f, PortSettings* p) {
    p->baudIndex = f.baudIndex;
    p->dataBitsIndex = f.dataBitsIndex;
    p->stopBitsIndex = f.stopBitsIndex;
    p->parityIndex = f.parityIndex;
    p->hardwareHandshake = f.handshake;
    p->ctsHandshake = f.hardwareLine;
    p->comIndex = f.comIndex;
    p->lptIndex = f.lptIndex;
    p->kind = f.kind;
    text_copy(p->portName, sizeof p->portName, f.portName);
}

void select(WINDOW win, int id, int index) {
    if (WINDOW c = control(win, id)) {
        const int n = xvt_list_count_all(c);
        // Every row is set or cleared, so the old selection goes away too. An index outside the
        // list, such as 9 in a list of 4, leaves nothing selected.
        for (int i = 0; i < n; ++i)
            xvt_list_set_sel(c, i, i == index);
    }
}

// Puts the four slots in rows 0 to 3 and the further devices from row 4 on. pickSlot depends on
// this layout to turn a row back into a slot or a device.
void fillSlots(WINDOW win, int id, int32_t kind, const char* format,
               const std::vector<std::string>& devices) {
    WINDOW c = control(win, id);
    if (!c) return;
    xvt_list_clear(c);
    for (int i = 0; i < kSlots; ++i) {
        char device[128] = "";
        char text[160];
        port_devicePath(kind, i, device, sizeof device);
        std::snprintf(text, sizeof text, format, i + 1);
        // A slot without a device path shows its bare name, such as "COM1"; otherwise the path
        // follows in brackets.
        if (device[0]) {
            const size_t n = std::strlen(text);
            std::snprintf(text + n, sizeof text - n, " (%s)", device);
        }
        xvt_list_add(c, -1, text);
    }
    for (const std::string& d : devices)
        xvt_list_add(c, -1, d.c_str());
}

// The machine's devices that no slot stands for already.
std::vector<std::string> otherDevices(int32_t kind) {
    std::vector<std::string> out;
    for (std::string& d : port_listDevices(kind, gModule.deviceRoot)) {
        bool slot = false;
        for (int i = 0; i < kSlots && !slot; ++i) {
            char device[128] = "";
            port_devicePath(kind, i, device, sizeof device);
            // A device that one of the four slots already uses is left out, so it is not offered
            // twice.
            slot = d == device;
        }
        if (!slot) out.push_back(std::move(d));
    }
    return out;
}

void fillLists(WINDOW win, PortState& s) {
    // The device vectors are kept in the state because rows from 4 on are looked up in them later;
    // they must hold the same order as the lists filled from them.
    s.serialDevices = otherDevices(PORT_KIND_SERIAL);
    s.parallelDevices = otherDevices(PORT_KIND_PARALLEL);
    fillSlots(win, PORTDLG_COM, PORT_KIND_SERIAL, "COM%d", s.serialDevices);
    fillSlots(win, PORTDLG_LPT, PORT_KIND_PARALLEL, "LPT%d", s.parallelDevices);
    if (WINDOW c = control(win, PORTDLG_BAUD))
        for (int32_t rate : PORT_BAUD_RATES) {
            char text[16];
            std::snprintf(text, sizeof text, "%ld", long(rate));
            xvt_list_add(c, -1, text);
        }
    if (WINDOW c = control(win, PORTDLG_STOPBITS))
        for (const char* t : kStopBits)
            xvt_list_add(c, -1, t);
    if (WINDOW c = control(win, PORTDLG_DATABITS))
        for (int bits = 5; bits <= 8; ++bits) {
            char text[8];
            std::snprintf(text, sizeof text, "%d", bits);
            xvt_list_add(c, -1, text);
        }
    if (WINDOW c = control(win, PORTDLG_PARITY))
        for (const char* t : kParity)
            xvt_list_add(c, -1, t);
    if (WINDOW c = control(win, PORTDLG_HANDSHAKE))
        for (const char* t : kHandshake)
            xvt_list_add(c, -1, t);
}

// Shows every field from the state.
void showFields(WINDOW win, const PortState& s) {
    const PortFields& f = s.f;
    select(win, PORTDLG_COM, f.comIndex);
    select(win, PORTDLG_BAUD, f.baudIndex);
    select(win, PORTDLG_STOPBITS, f.stopBitsIndex);
    select(win, PORTDLG_DATABITS, f.dataBitsIndex);
    select(win, PORTDLG_PARITY, f.parityIndex);
    // Hardware is the first row, so the stored 1 selects row 0 and 0 selects row 1.
    select(win, PORTDLG_HANDSHAKE, f.handshake ? 0 : 1);
    select(win, PORTDLG_LPT, f.lptIndex);
    if (WINDOW c = control(win, PORTDLG_NAME)) xvt_vobj_set_title(c, f.portName);
}

// The controls of the kind enabled, its radio checked.
void showKind(WINDOW win, PortState& s) {
    PortFields& f = s.f;
    const bool serial = f.kind == PORT_KIND_SERIAL;
    const bool parallel = f.kind == PORT_KIND_PARALLEL;
    const bool network = !serial && !parallel;
    // Any kind that is neither serial nor parallel becomes the named kind, so an unexpected value
    // in the record is replaced as soon as it is shown.
    if (network) f.kind = PORT_KIND_NAMED;
    // Depends on the control ids from PORTDLG_COM to PORTDLG_HANDSHAKE being consecutive; an id
    // put between them would be switched with the serial controls.
    for (int id = PORTDLG_COM; id <= PORTDLG_HANDSHAKE; ++id)
        enable(win, id, serial);
    // The two line radios need both a serial port and the hardware handshake, so they are set
    // after the loop with the narrower condition.
    enable(win, PORTDLG_CTS, serial && f.handshake);
    enable(win, PORTDLG_DSR, serial && f.handshake);
    enable(win, PORTDLG_LPT, parallel);
    enable(win, PORTDLG_NAME, network);
    enable(win, PORTDLG_BROWSE, network);
    // The third argument is the number of radios in the group and the last the one to check: 0
    // serial, 1 parallel, 2 network.
    checkRadio(win, PORTDLG_SERIAL, 3, serial ? 0 : parallel ? 1 : 2);
    WINDOW lines[2] = {control(win, PORTDLG_CTS), control(win, PORTDLG_DSR)};
    xvt_ctl_check_radio_button(lines[f.hardwareLine ? 0 : 1], lines, 2);
    s.shownKind = f.kind;
}

// Defaults when the caller gave kinds but no routine of its own: a serial line at 9600 baud,
// 8 data bits, one stop bit, no parity, hardware handshake by CTS.
PortFields plainDefaults() {
    PortFields f;
    f.baudIndex = 8;
    // Row 3 counts from 5 bits: 5 + 3 = 8. The fields not set here keep the initialisers of
    // PortFields.
    f.dataBitsIndex = 3;
    return f;
}

// Lives on the stack of browse while the queue dialog runs; chosen stays empty unless a queue is
// accepted.
struct QueueChoice {
    const std::vector<std::string>* queues;
    std::string chosen;
};

long queues_cb(WINDOW win, EVENT* ep) {
    auto* q = reinterpret_cast<QueueChoice*>(xvt_vobj_get_data(win));
    if (!q) return 0;
    WINDOW list = control(win, PORTDLG_QUEUES);
    if (ep->type == E_CREATE) {
        for (const std::string& name : *q->queues)
            xvt_list_add(list, -1, name.c_str());
        if (!q->queues->empty()) xvt_list_set_sel(list, 0, true);
    } else if (ep->type == E_CONTROL &&
               (ep->v.ctl.id == OK || ep->v.ctl.id == CANCEL ||
                (ep->v.ctl.id == PORTDLG_QUEUES && ep->v.ctl.ci.v.lbox.dbl_click))) {
        const int sel = xvt_list_get_sel_index(list);
        // A double click counts as OK. Cancel, or OK with nothing selected, closes the dialog
        // without a choice.
        if (ep->v.ctl.id != CANCEL && sel >= 0) {
            char name[128] = "";
            xvt_list_get_elt(list, sel, name, sizeof name);
            q->chosen = name;
            ui_dialogResult() = 1;
        }
        xvt_vobj_destroy(win);
    } else if (ep->type == E_CLOSE) {
        xvt_vobj_destroy(win);
    }
    return 0;
}

// A network printer: one of the print system's queues. Without an answer from the print system
// the name becomes empty and the label stays.
void browse(WINDOW win, PortState& s) {
    // Set before anything can fail, so pressing Browse always switches the dialog to the network
    // kind.
    s.f.kind = PORT_KIND_NAMED;
    std::vector<std::string> queues;
    // A replacement routine in the module takes the place of the real query of the print system.
    auto list = gModule.printQueues ? gModule.printQueues : port_listPrintQueues;
    if (!list(&queues)) {
        s.f.portName[0] = 0;
        return;
    }
    QueueChoice q{&queues, {}};
    // ui_dialogResult() is shared by all dialogs. The value is saved and put back around the
    // nested one, or picking a queue would leave a 1 that makes a later Cancel of the port dialog
    // look like OK.
    const int16_t outer = ui_dialogResult();
    ui_dialogResult() = 0;
    xvt_dlg_create_res(WD_MODAL, RES_DLG_PRINTERS, EM_ALL, queues_cb, reinterpret_cast<long>(&q));
    ui_dialogResult() = outer;
    text_copy(s.f.portName, sizeof s.f.portName, q.chosen.c_str());
    if (WINDOW c = control(win, PORTDLG_NAME)) xvt_vobj_set_title(c, s.f.portName);
}

void restoreDefaults(WINDOW win, PortState& s) {
    PortDialogData& d = *s.data;
    if (d.defaults) {
        // The routine writes the caller's record: it is put back at once, the defaults reach
        // it only with OK.
        const PortSettings saved = *d.port;
        // The routine takes no argument and leaves its values in the caller's record, so they have
        // to be read from there before the saved copy is restored.
        d.defaults();
        s.f = fieldsOf(*d.port);
        *d.port = saved;
    } else {
        s.f = plainDefaults();
    }
    // A device picked earlier would otherwise be assigned on OK to the slot that the defaults have
    // just selected.
    s.serialChoice.clear();
    s.parallelChoice.clear();
    showFields(win, s);
}

// Turns a selected row into a slot or a further device. With four slots, row 2 sets *slot to 2,
// while row 5 takes devices[1] and leaves *slot alone. On OK that device becomes the path of the
// slot chosen before it, so row 2 followed by row 5 gives devices[1] to the third slot.
void pickSlot(int index, int32_t* slot, std::string* choice,
              const std::vector<std::string>& devices) {
    // No selection keeps the earlier choice.
    if (index < 0) return;
    if (index < kSlots) {
        *slot = index;
        // Going back to a plain slot withdraws a device picked before, so the slot keeps its own
        // path.
        choice->clear();
    } else if (size_t(index - kSlots) < devices.size()) {
        *choice = devices[size_t(index - kSlots)];
    }
}

void acceptPort(WINDOW win, PortState& s) {
    writeFields(s.f, s.data->port);
    // Serial and parallel choices are both stored, whatever kind is now selected, so a device
    // picked before switching the kind still counts.
    if (!s.serialChoice.empty())
        port_setDevicePath(PORT_KIND_SERIAL, s.f.comIndex, s.serialChoice.c_str());
    if (!s.parallelChoice.empty())
        port_setDevicePath(PORT_KIND_PARALLEL, s.f.lptIndex, s.parallelChoice.c_str());
    ui_dialogResult() = 1;
    // Saving comes after the record and the device paths are written, so that it sees the new
    // values.
    cfg_saveSettings();
    xvt_vobj_destroy(win);
}

void portControl(WINDOW win, EVENT* ep, PortState& s) {
    const int id = ep->v.ctl.id;
    WINDOW c = control(win, id);
    // Read for every control, buttons included, but used only by the list cases. A missing control
    // gives -1, and those cases then keep their old value.
    const int sel = c ? xvt_list_get_sel_index(c) : -1;
    PortFields& f = s.f;
    switch (id) {
        case PORTDLG_SERIAL:
        case PORTDLG_PARALLEL:
            f.kind = id == PORTDLG_SERIAL ? PORT_KIND_SERIAL : PORT_KIND_PARALLEL;
            break;
        case PORTDLG_NETWORK:
            f.kind = PORT_KIND_NAMED;
            break;
        case PORTDLG_COM:
            pickSlot(sel, &f.comIndex, &s.serialChoice, s.serialDevices);
            break;
        case PORTDLG_LPT:
            pickSlot(sel, &f.lptIndex, &s.parallelChoice, s.parallelDevices);
            break;
        case PORTDLG_BAUD:
            if (sel >= 0) f.baudIndex = sel;
            break;
        case PORTDLG_STOPBITS:
            if (sel >= 0) f.stopBitsIndex = sel;
            break;
        case PORTDLG_DATABITS:
            if (sel >= 0) f.dataBitsIndex = sel;
            break;
        case PORTDLG_PARITY:
            if (sel >= 0) f.parityIndex = sel;
            break;
        case PORTDLG_HANDSHAKE:
            if (sel >= 0) f.handshake = sel == 0 ? 1 : 0;
            s.shownKind = -1;  // the line radios follow the handshake
            break;
        case PORTDLG_CTS:
        case PORTDLG_DSR:
            f.hardwareLine = id == PORTDLG_CTS ? 1 : 0;
            s.shownKind = -1;
            break;
        case PORTDLG_BROWSE:
            browse(win, s);
            break;
        case PORTDLG_DEFAULTS:
            restoreDefaults(win, s);
            // The defaults may have the same kind but another handshake or line, which the
            // comparison of kinds at the end would miss.
            s.shownKind = -1;
            break;
        case OK:
            acceptPort(win, s);
            // OK and Cancel return directly: the window is destroyed, and its state must not be
            // touched by the refresh below.
            return;
        case CANCEL:
            xvt_vobj_destroy(win);
            return;
        default:
            break;
    }
    if (s.shownKind != f.kind) showKind(win, s);
}

}  // namespace

PortDialogModule& portdlg_module() {
    return gModule;
}

void portdlg_resetModule() {
    gModule = PortDialogModule{};
}

long port_dlg_cb(WINDOW win, EVENT* ep) {
    auto start = [&](PortState* s) {
        s->data = reinterpret_cast<PortDialogData*>(xvt_vobj_get_data(win));
        if (WINDOW c = control(win, PORTDLG_TITLE))
            xvt_vobj_set_title(c, s->data->title ? s->data->title : "");
        // Cleared at the start, so that Cancel and closing the window report 0 without doing
        // anything more.
        ui_dialogResult() = 0;
        const int32_t kinds = s->data->kinds;
        // Without a routine of the caller's the button still works when kinds is not 0, and
        // restoreDefaults then uses plainDefaults.
        enable(win, PORTDLG_DEFAULTS, s->data->defaults || kinds);
        // The lists must be filled before showFields runs, since select can mark only rows that
        // exist.
        fillLists(win, *s);
        // With kinds 0 only the serial radio is enabled; otherwise each radio follows its own bit.
        enable(win, PORTDLG_SERIAL, kinds == 0 || (kinds & PORT_ALLOW_SERIAL));
        enable(win, PORTDLG_PARALLEL, kinds & PORT_ALLOW_PARALLEL);
        enable(win, PORTDLG_NETWORK, kinds & PORT_ALLOW_NETWORK);
        s->f = fieldsOf(*s->data->port);
        showFields(win, *s);
        showKind(win, *s);
        return true;
    };
    auto handle = [&](PortState* s) {
        if (ep->type == E_CONTROL)
            portControl(win, ep, *s);
        else if (ep->type == E_CLOSE)
            xvt_vobj_destroy(win);
    };
    return dlgkit::handleWithState(win, ep, portState(), start, handle);
}

int app_portSettingsDialog(PortSettings* port, int32_t kinds, const char* title,
                           PortDefaultsRoutine defaults) {
    if (!port) return 0;
    // A local variable is enough, because the dialog is modal and reads the record only while this
    // call lasts.
    PortDialogData data{port, kinds, title, defaults};
    return dlgkit::runModal(RES_DLG_PORT, port_dlg_cb, &data, doc_module().currentDocument);
}

// --- registration marks --------------------------------------------------------------------------

namespace {

struct MarkerState {
    MarkerRequest* request = nullptr;
    // 0 for the square, 1 for the cross; copied to the request only on OK.
    int32_t form = 0;
    long timer = 0;
    ~MarkerState() {
        // Covers a dialog that is closed before its first timer event; after that event the field
        // is 0 and nothing is left to stop.
        if (timer) xvt_timer_destroy(timer);
    }
};

MarkerState*& markerState() {
    static MarkerState* state = nullptr;
    return state;
}

// The two forms inside a 2-pixel margin: a filled square, and an upright cross whose lines have
// a centre (an even side loses its last pixel).
void drawSamples(WINDOW win) {
    // The window's drawing tools are saved here and restored at the end, so that other drawing in
    // the dialog does not inherit the black pen and brush.
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    DRAW_CTOOLS ct = saved;
    ct.mode = M_COPY;
    ct.pen = CPEN{1, PAT_SOLID, L_SOLID, COLOR_BLACK};
    ct.brush = CBRUSH{PAT_SOLID, COLOR_BLACK};
    xvt_dwin_set_draw_ctools(win, &ct);
    RCT r = ui_getItemRect(win, MARKDLG_SQUARE_SAMPLE);
    RCT square{short(r.top + 2), short(r.left + 2), short(r.bottom - 2), short(r.right - 2)};
    xvt_dwin_draw_rect(win, &square);
    r = ui_getItemRect(win, MARKDLG_CROSS_SAMPLE);
    // The far edge lies outside the item, so an even side has no middle pixel. From left 10 to
    // right 30 is 20 pixels; right becomes 29, the pixels are 10 to 28, and cx = (10 + 29 - 1) / 2
    // = 19, their exact centre.
    if ((r.right - r.left) % 2 == 0) --r.right;
    if ((r.bottom - r.top) % 2 == 0) --r.bottom;
    const short cx = short((r.left + r.right - 1) / 2), cy = short((r.top + r.bottom - 1) / 2);
    xvt_dwin_draw_set_pos(win, PNT{short(r.top + 2), cx});
    xvt_dwin_draw_line(win, PNT{short(r.bottom - 2), cx});
    xvt_dwin_draw_set_pos(win, PNT{cy, short(r.left + 2)});
    xvt_dwin_draw_line(win, PNT{cy, short(r.right - 2)});
    xvt_dwin_set_draw_ctools(win, &saved);
}

bool outside(WINDOW win, int id, double value, double lo, double hi) {
    // Both limits are allowed. The test is written for values inside the range, so a value that is
    // not a number fails it and counts as outside.
    if (value >= lo && value <= hi) return false;
    xvt_scr_beep();
    selectField(win, id);
    return true;
}

void acceptMarkers(WINDOW win, MarkerState& s) {
    MarkerRequest& r = *s.request;
    const bool form = r.flags & MARKER_F_FORM;
    const double x = ui_getDoubleField(win, MARKDLG_X);
    const double y = ui_getDoubleField(win, MARKDLG_Y);
    // In form mode the count field is hidden, so the request's own count is taken and is not
    // range-checked below.
    const int count = form ? r.count : ui_getIntField(win, MARKDLG_COUNT);
    // The first field that fails stops the test, so there is one beep and one field selected. All
    // checks come before the first write to the request, which therefore stays whole while the
    // user corrects the entry.
    if (outside(win, MARKDLG_X, x, 30, 1300) || outside(win, MARKDLG_Y, y, 30, 100)) return;
    if (!form && outside(win, MARKDLG_COUNT, count, 2, 64)) return;
    if (!form) r.count = count;
    r.x = x;
    r.y = y;
    r.form = s.form;
    ui_dialogResult() = 1;
    xvt_vobj_destroy(win);
}

}  // namespace

long marker_dlg_cb(WINDOW win, EVENT* ep) {
    auto start = [&](MarkerState* s) {
        s->request = reinterpret_cast<MarkerRequest*>(xvt_vobj_get_data(win));
        const MarkerRequest& r = *s->request;
        ui_dialogResult() = 0;
        ui_setDoubleField(win, MARKDLG_X, r.x);
        ui_setDoubleField(win, MARKDLG_Y, r.y);
        // The flag chooses between two layouts: form radios with their samples, or the count field
        // with its label.
        const bool form = r.flags & MARKER_F_FORM;
        show(win, MARKDLG_COUNT, !form);
        show(win, MARKDLG_COUNT_LABEL, !form);
        // Needs consecutive ids from MARKDLG_SQUARE to MARKDLG_FORM_GROUP, as these are shown or
        // hidden together.
        for (int id = MARKDLG_SQUARE; id <= MARKDLG_FORM_GROUP; ++id)
            show(win, id, form);
        if (form) {
            s->form = r.form;
            checkRadio(win, MARKDLG_SQUARE, 2, r.form);
        } else {
            // Kept although the radios are hidden, so that OK writes the request's form back
            // unchanged.
            s->form = r.form;
            ui_setIntField(win, MARKDLG_COUNT, r.count);
        }
        // The samples are drawn at the first timer event and not here, where the dialog is still
        // being created.
        s->timer = sys_startTimer(win);
        return true;
    };
    auto handle = [&](MarkerState* s) {
        if (ep->type == E_TIMER) {
            xvt_timer_destroy(s->timer);
            // The timer serves once; with 0 here the destructor does not destroy it a second time.
            s->timer = 0;
            drawSamples(win);
        } else if (ep->type == E_CLOSE) {
            xvt_vobj_destroy(win);
        } else if (ep->type == E_CONTROL) {
            const int id = ep->v.ctl.id;
            if (id == MARKDLG_SQUARE || id == MARKDLG_CROSS) {
                // The ids of the two radios are adjacent, so the difference is the form itself: 0
                // or 1.
                s->form = id - MARKDLG_SQUARE;
                checkRadio(win, MARKDLG_SQUARE, 2, s->form);
            } else if (id == OK) {
                acceptMarkers(win, *s);
            } else if (id == CANCEL) {
                xvt_vobj_destroy(win);
            }
        }
    };
    return dlgkit::handleWithState(win, ep, markerState(), start, handle);
}

// Returns 0 on every path; the outcome is in ui_dialogResult(), 1 when the request holds settings
// to use.
int app_markerSettingsDialog(MarkerRequest* request) {
    // Comes before the null check, so that a call without a request does not leave an older
    // dialog's answer standing.
    ui_dialogResult() = 0;
    if (!request) return 0;
    const char* section = cfg_iniSection();
    if (request->flags & MARKER_F_READ) {
        // The ini file holds whole numbers, so the positions are read into integers first and then
        // copied to the request.
        int32_t x = 540, y = 60;
        ini_getInt(section, "MARKER_X", &x, 540);
        ini_getInt(section, "MARKER_Y", &y, 60);
        ini_getInt(section, "MARKER_COUNT", &request->count, 3);
        ini_getInt(section, "MARKER_TYPE", &request->form, 0);
        request->x = x;
        request->y = y;
    }
    // Counts as accepted with the values as they stand: they are neither checked against the
    // dialog's ranges nor written back to the ini file.
    if (request->flags & MARKER_F_NO_DIALOG) {
        ui_dialogResult() = 1;
        return 0;
    }
    xvt_dlg_create_res(WD_MODAL, RES_DLG_MARKERS, EM_ALL, marker_dlg_cb,
                       reinterpret_cast<long>(request));
    // Only accepted values are stored. The casts drop a fraction, so an x of 540.7 is saved as
    // 540.
    if (ui_dialogResult()) {
        ini_putInt(section, "MARKER_X", int32_t(request->x));
        ini_putInt(section, "MARKER_Y", int32_t(request->y));
        ini_putInt(section, "MARKER_COUNT", request->count);
        ini_putInt(section, "MARKER_TYPE", request->form);
    }
    return 0;
}
