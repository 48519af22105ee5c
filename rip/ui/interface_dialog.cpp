// The interface dialog of the output channel: the kind of channel, the port with its time-out,
// the path of kind 0 and the print queue of kind 3. It works on a copy and stores it on OK.
#include <cstring>
#include <string>
#include <vector>

#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_channel.h"

namespace {

// Edits the settings of the output channel that chan_channel() returns. chan_interfaceDialog()
// copies the kind and the two queue strings into an InterfaceState; clicks and the file chooser
// change that copy, and show() brings the items in line after each change. The chosen port and the
// time-out are not in the copy: they stay in their controls until store() reads them on OK and
// writes everything to the channel. The helpers use the toolkit table without testing it, relying
// on the test made before the dialog opens.
constexpr int32_t kDialog = 6;
enum : int32_t {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_RADIO_PORT = 1062,
    ID_RADIO_QUEUE = 1063,
    ID_RADIO_PRINTER = 1064,
    ID_BROWSE = 1065,
    ID_PORTS = 1066,
    ID_TIMEOUT = 1067,
    ID_TIMEOUT_LABEL = 1068,
    ID_SECONDS_LABEL = 1069,
    ID_GROUP_PORT = 1070,
    ID_GROUP_QUEUE = 1071,
    ID_GROUP_PRINTER = 1072,
    ID_PRINTERS = 1133,
    ID_QUEUE_PATH = 1134,
};
constexpr int32_t HOST_STR_ALL_FILES = 2216;
constexpr int32_t HOST_STR_OPEN_TITLE = 2101;

// The dialog's copy of the record's choices.
struct InterfaceState {
    // One of the CHAN_KIND_ values; it decides which group of items is enabled.
    int32_t type;
    char queueName[256];
    // The full text of the chosen printer entry, also used to find that entry again when the list
    // is filled.
    char queueConnect[256];
};

void setChecked(WINDOW win, int32_t id, bool on) {
    const PlugToolkit* tk = pf_toolkit();
    if (WINDOW ctl = tk->getCtl(win, id)) tk->setChecked(ctl, on);
}

// Text of the selected entry, or an empty string when the control or a selection is absent; the
// buffer starts zeroed for that case.
std::string selectedText(WINDOW win, int32_t id) {
    const PlugToolkit* tk = pf_toolkit();
    WINDOW list = tk->getCtl(win, id);
    const int32_t at = list ? tk->listGetSelIndex(list) : -1;
    char text[256] = {};
    if (at >= 0) tk->listGetElt(list, at, text, int32_t(sizeof text));
    return text;
}

// Derives radio buttons, enabled items and the path text from the state alone, so it can be called
// after any change and needs no knowledge of the previous kind.
void show(WINDOW win, const InterfaceState& s) {
    setChecked(win, ID_RADIO_PORT, s.type == CHAN_KIND_PORT);
    setChecked(win, ID_RADIO_QUEUE, s.type == CHAN_KIND_QUEUE);
    setChecked(win, ID_RADIO_PRINTER, s.type == CHAN_KIND_PRINTER);
    for (int32_t id : {ID_BROWSE, ID_GROUP_QUEUE, ID_QUEUE_PATH})
        pf_enableItem(win, id, s.type == CHAN_KIND_QUEUE);
    for (int32_t id : {ID_PRINTERS, ID_GROUP_PRINTER})
        pf_enableItem(win, id, s.type == CHAN_KIND_PRINTER);
    for (int32_t id : {ID_PORTS, ID_TIMEOUT, ID_TIMEOUT_LABEL, ID_SECONDS_LABEL, ID_GROUP_PORT})
        pf_enableItem(win, id, s.type == CHAN_KIND_PORT);
    const PlugToolkit* tk = pf_toolkit();
    if (WINDOW path = tk->getCtl(win, ID_QUEUE_PATH)) tk->setTitle(path, s.queueName);
}

// With the print queue chosen, the selected entry becomes the connect string; one without a
// queue name and "@" falls back to the port.
void checkPrinterEntry(WINDOW win, InterfaceState* s) {
    // The other kinds leave the connect string alone. For the print queue it is overwritten even
    // if the entry then proves unusable; with nothing selected it becomes empty and the kind goes
    // back to the port.
    if (s->type != CHAN_KIND_PRINTER) return;
    const std::string entry = selectedText(win, ID_PRINTERS);
    text_copy(s->queueConnect, sizeof s->queueConnect, entry);
    if (!chan_printerName(entry.c_str(), nullptr)) s->type = CHAN_KIND_PORT;
}

void fillLists(WINDOW win, const OutputChannel& c, const InterfaceState& s) {
    const PlugToolkit* tk = pf_toolkit();
    if (WINDOW ports = tk->getCtl(win, ID_PORTS)) {
        // Entries LPT1: to LPT3: take list positions 0 to 2, the numbering lptIndex uses: 1
        // selects LPT2:.
        for (int i = 1; i <= 3; ++i)
            tk->listAdd(ports, -1, num_format("LPT%d:", i).c_str());
        tk->listSetSel(ports, c.lptIndex, true);
    }
    WINDOW printers = tk->getCtl(win, ID_PRINTERS);
    if (!printers) return;
    const std::vector<std::string> list = chan_printerList();
    // The first printer is the default, and -1 marks an empty list, where nothing may be selected.
    int32_t chosen = list.empty() ? -1 : 0;
    // The first entry that contains the saved connect string wins. An empty string would be found
    // in any entry, so the search is skipped for it and the default stands.
    for (size_t i = 0; *s.queueConnect && i < list.size(); ++i) {
        if (list[i].find(s.queueConnect) != std::string::npos) {
            chosen = int32_t(i);
            break;
        }
    }
    for (const std::string& entry : list)
        tk->listAdd(printers, -1, entry.c_str());
    // chosen was found in the vector, so it fits the control because the entries were added in the
    // same order.
    if (chosen >= 0) tk->listSetSel(printers, chosen, true);
}

// A device node, FIFO or file as the path of kind 0; a cancelled chooser changes nothing.
void browse(InterfaceState* s) {
    char path[PF_PATH_ROOM] = {};
    // The chooser's buffer starts with the present path and receives the new one.
    text_copy(path, sizeof path, s->queueName);
    char allFiles[PF_STRING_ROOM] = {};
    pf_host(SVC_WIN_RESOURCE_STRING, HOST_STR_ALL_FILES, intptr_t(allFiles));
    SvcFileRecord rec{};
    rec.header = {1, int32_t(sizeof rec)};
    rec.path = path;
    rec.title = HOST_STR_OPEN_TITLE;
    rec.filter = allFiles;
    // Just a result of 2 with a path in the buffer counts as a choice; the state is first written
    // after this test.
    if (pf_host(SVC_DLG_OPEN_FILE, intptr_t(&rec), 0) != 2 || !*path) return;
    text_copy(s->queueName, sizeof s->queueName, path);
    // Picking a path also selects its kind, so the radio button follows at the next show().
    s->type = CHAN_KIND_QUEUE;
}

void store(WINDOW win, const InterfaceState& s) {
    OutputChannel* c = chan_channel();
    if (!c) return;
    const PlugToolkit* tk = pf_toolkit();
    WINDOW ports = tk->getCtl(win, ID_PORTS);
    const int32_t port = ports ? tk->listGetSelIndex(ports) : -1;
    // Without a selection the channel keeps its port.
    if (port >= 0) c->lptIndex = port;
    c->type = s.type;
    // The edit holds seconds, the channel milliseconds: 15 becomes 15000.
    c->timeoutMs = uint32_t(pf_getItemLong(win, ID_TIMEOUT)) * 1000u;
    text_copy(c->queueName, sizeof c->queueName, s.queueName);
    text_copy(c->queueConnect, sizeof c->queueConnect, s.queueConnect);
}

// Handles creation and control clicks. Cases that change the state leave the switch by break and
// reach show() at the end; OK, Cancel and unknown ids return before it.
long chan_interface_dlg_cb(WINDOW win, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    auto* s = reinterpret_cast<InterfaceState*>(tk->dialogInit(win));
    const OutputChannel* c = chan_channel();
    if (!s || !c) return 0;
    if (ep->type == E_CREATE) {
        fillLists(win, *c, *s);
        // A time-out of 0 shows the default instead. The division drops fractions: 2500 ms appears
        // as 2 seconds.
        pf_setItemLong(win, ID_TIMEOUT,
                       int32_t((c->timeoutMs ? c->timeoutMs : CHAN_DEFAULT_TIMEOUT_MS) / 1000u));
        // Needs the selection made by fillLists(), and must come before show() because it may
        // change the kind to the port.
        checkPrinterEntry(win, s);
        show(win, *s);
        return 0;
    }
    if (ep->type != E_CONTROL) return 0;
    switch (ep->v.ctl.id) {
        case ID_RADIO_PORT:
            s->type = CHAN_KIND_PORT;
            break;
        case ID_RADIO_QUEUE:
            s->type = CHAN_KIND_QUEUE;
            break;
        case ID_RADIO_PRINTER:
            s->type = CHAN_KIND_PRINTER;
            break;
        case ID_PRINTERS:
            // A click in the list chooses the print queue as kind first, since checkPrinterEntry()
            // does nothing for another kind.
            s->type = CHAN_KIND_PRINTER;
            checkPrinterEntry(win, s);
            break;
        case ID_BROWSE:
            browse(s);
            break;
        case ID_OK:
            store(win, *s);
            tk->dialogEnd(win, 1);
            return 0;
        case ID_CANCEL:
            tk->dialogEnd(win, 0);
            return 0;
        default:
            return 0;
    }
    show(win, *s);
    return 0;
}

}  // namespace

// Returns 0 whether the dialog was confirmed or not; a caller sees the outcome in the channel
// itself, which store() has already changed by then.
int32_t chan_interfaceDialog(WINDOW parent) {
    OutputChannel* c = chan_channel();
    if (!c || !pf_toolkit()) return 0;
    InterfaceState s{};
    s.type = c->type;
    text_copy(s.queueName, sizeof s.queueName, c->queueName);
    text_copy(s.queueConnect, sizeof s.queueConnect, c->queueConnect);
    pf_dialogBox(parent, kDialog, chan_interface_dlg_cb, reinterpret_cast<intptr_t>(&s));
    return 0;
}
