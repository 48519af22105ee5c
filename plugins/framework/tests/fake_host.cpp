/*
 * Plays the host for tests of the framework: fakeHost_service logs the calls it gets, answers the
 * version and toolkit queries itself and leaves other codes to the test's script. The toolkit
 * works on a map of items instead of real windows, and a small plug-in counts the calls of its
 * handlers. Call fakeHost_reset before setting up a test, since FakeHost and PfModule both live on
 * between tests.
 */
#include "fake_host.h"

#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace {

// Item handles are their ids offset into an otherwise unused range; the dialog is one more.
constexpr intptr_t kItemBase = 0x7000;

WINDOW itemHandle(int32_t id) {
    return reinterpret_cast<WINDOW>(kItemBase + id);
}
// Undoes itemHandle: 0x7005 gives id 5. A handle whose id isn't in the map gives null, and the
// setters then do nothing.
FakeItem* itemOf(WINDOW w) {
    auto it = fakeHost().items.find(int32_t(reinterpret_cast<intptr_t>(w) - kItemBase));
    return it == fakeHost().items.end() ? nullptr : &it->second;
}

// Logged before the lookup, so a test sees the language block's id followed by the English one.
// The handler is not run; dialogEnd is the result.
int32_t dialogModal(WINDOW, const ResSet* set, int32_t id, EVENT_HANDLER, intptr_t) {
    fakeHost().dialogsAsked.push_back(id);
    return res_findDialogIn(set, id) ? fakeHost().dialogEnd : -1;
}
WINDOW dialogModeless(WINDOW, const ResSet* set, int32_t id, EVENT_HANDLER, intptr_t) {
    fakeHost().dialogsAsked.push_back(id);
    return res_findDialogIn(set, id) ? fakeHost_dialog() : NULL_WIN;
}
WINDOW getCtl(WINDOW win, int32_t id) {
    return win == fakeHost_dialog() && fakeHost().items.count(id) ? itemHandle(id) : NULL_WIN;
}
char* getTitle(WINDOW w, char* buf, int32_t size) {
    FakeItem* item = itemOf(w);
    text_copy(buf, size_t(size), item ? item->text : "");
    return buf;
}
void setTitle(WINDOW w, const char* text) {
    if (FakeItem* item = itemOf(w)) item->text = text;
}
void setEnabled(WINDOW w, bool on) {
    if (FakeItem* item = itemOf(w)) item->enabled = on;
}
void setVisible(WINDOW w, bool on) {
    if (FakeItem* item = itemOf(w)) item->visible = on;
}
bool isVisible(WINDOW w) {
    FakeItem* item = itemOf(w);
    return item && item->visible;
}

// The drawing entries are not filled in, so pf_drawBitmapItem and pf_fillColourItem can't be run
// against this table.
PlugToolkit makeToolkit() {
    PlugToolkit t{};
    t.version = PLUG_TOOLKIT_VERSION;
    t.size = int32_t(sizeof t);
    t.dialogModal = dialogModal;
    t.dialogModeless = dialogModeless;
    t.getCtl = getCtl;
    t.getTitle = getTitle;
    t.setTitle = setTitle;
    t.setEnabled = setEnabled;
    t.setVisible = setVisible;
    t.isVisible = isVisible;
    return t;
}
const PlugToolkit kToolkit = makeToolkit();

int16_t testInit(PlugHostService, PlugInitRecord* record) {
    FakeHost& h = fakeHost();
    ++h.initCalls;
    h.languageSeenAtInit = pf_module().languageOffset;
    // Made even when initStatus reports failure, so testExit or fakeHost_reset has to free it.
    h.state = std::malloc(64);
    record->id = 0x10000100;
    text_copy(record->name, sizeof record->name, "Probe");
    return h.initStatus;
}
int32_t testExit(intptr_t, intptr_t) {
    FakeHost& h = fakeHost();
    ++h.exitCalls;
    std::free(h.state);
    h.state = nullptr;
    return 0;
}
int32_t testMessage(int32_t code, intptr_t) {
    ++fakeHost().messageCalls;
    return code == 42 ? 5 : 0;
}
int32_t testInfo(intptr_t, intptr_t) {
    ++fakeHost().infoCalls;
    return 0;
}

}  // namespace

extern const ResSet pf_test_resources;
const PfPlugin pf_plugin = {testInit, testExit, testMessage, testInfo, &pf_test_resources};

std::vector<FakeCall> FakeHost::callsOf(int32_t code) const {
    std::vector<FakeCall> out;
    for (const FakeCall& c : calls)
        if (c.code == code) out.push_back(c);
    return out;
}

FakeHost& fakeHost() {
    static FakeHost h;
    return h;
}

void fakeHost_reset() {
    // Freed first, as the assignment below would lose the pointer. PfModule is reset as well,
    // which drops the host function and the cached toolkit.
    std::free(fakeHost().state);
    fakeHost() = FakeHost{};
    pf_module() = PfModule{};
}

int32_t fakeHost_service(int32_t code, intptr_t p1, intptr_t p2) {
    FakeHost& h = fakeHost();
    // Logged first, so refused calls count too. p1 and p2 are often addresses of the caller's
    // locals and must not be followed after the call returns.
    h.calls.push_back({code, p1, p2});
    if (code == SVC_SYS_HOST_INFO) {
        auto* info = reinterpret_cast<HostInfoRecord*>(p1);
        if (h.infoAnswer != 0) return h.infoAnswer;
        info->versionMajor = h.major;
        info->versionMinor = h.minor;
        info->versionBuild = h.build;
        return 0;
    }
    if (code == SVC_WIN_TOOLKIT) {
        *reinterpret_cast<const PlugToolkit**>(p1) = &kToolkit;
        return 0;
    }
    return h.script ? h.script(code, p1, p2) : SVC_UNSERVED;
}

// One below the handle of item 0, so it matches no item with an id from 0 up.
WINDOW fakeHost_dialog() {
    return reinterpret_cast<WINDOW>(kItemBase - 1);
}

int32_t fakeHost_init(int32_t languageSet) {
    PlugInitRecord record{};
    record.languageSet = languageSet;
    return plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(fakeHost_service),
                        reinterpret_cast<intptr_t>(&record));
}
