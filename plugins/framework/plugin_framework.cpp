/*
 * Keeps the library's one PfModule and builds on it the version check, the loading of dialogs and
 * strings, the toolkit table and the link to the host's module registries. Loads try the host's
 * language block first and the English one second. The host function and languageOffset have to be
 * in pf_module() before the rest gives useful answers; the toolkit is then fetched at first use
 * and kept, and the modules are attached once and counted.
 */
#include "plugins/framework/plugin_framework.h"

#include <cstdlib>
#include <cstring>

#include "core/array.h"
#include "core/contour.h"
#include "core/list.h"
#include "core/path.h"
#include "platform/text.h"

namespace {

// Why pf_checkHostVersion decided: passing codes are 0 or above.
enum : int {
    VERSION_MAJOR_ABOVE = 1,
    VERSION_MINOR_ABOVE = 2,
    VERSION_BUILD_ENOUGH = 3,
    VERSION_MAJOR_BELOW = -1,
    VERSION_MINOR_BELOW = -2,
    VERSION_BUILD_BELOW = -3,
    VERSION_NO_ANSWER = -4,
};

// Compares major, then minor, then build, and stops at the first difference. Against a required
// 3.2.10, host 4.0.0 passes with 1, 3.1.99 fails with -2 and 3.2.10 passes with 3. No host or a
// failed query is negative too.
int compareVersion(int32_t major, int32_t minor, int32_t build) {
    PlugHostService host = pf_module().host;
    if (!host) return VERSION_NO_ANSWER;
    HostInfoRecord info{};
    info.header = {1, int32_t(sizeof info)};
    if (host(SVC_SYS_HOST_INFO, reinterpret_cast<intptr_t>(&info), 0) != 0)
        return VERSION_NO_ANSWER;
    if (info.versionMajor > major) return VERSION_MAJOR_ABOVE;
    if (info.versionMajor < major) return VERSION_MAJOR_BELOW;
    if (info.versionMinor > minor) return VERSION_MINOR_ABOVE;
    if (info.versionMinor < minor) return VERSION_MINOR_BELOW;
    if (info.versionBuild < build) return VERSION_BUILD_BELOW;
    return VERSION_BUILD_ENOUGH;
}

const ResString* findString(int32_t id) {
    return res_findStringIn(pf_plugin.resources, id);
}

}  // namespace

PfModule& pf_module() {
    static PfModule m;
    return m;
}

int16_t pf_traceSwitch() {
    const char* e = std::getenv("KALVIO_TRACE");
    return e && std::strcmp(e, "1") == 0 ? 1 : 0;
}

int16_t pf_checkHostVersion(int32_t major, int32_t minor, int32_t build) {
    return compareVersion(major, minor, build) >= 0 ? 1 : 0;
}

// With languageOffset 3000, id 12 becomes 3012, or 1000 * 2 + 12 = 2012 for English; 1500 stays
// 1500.
int32_t pf_resourceId(int32_t id, int16_t english) {
    if (id >= PF_LANGUAGE_BLOCK) return id;
    return id + (english ? PF_LANGUAGE_BLOCK * PF_ENGLISH_SET : pf_module().languageOffset);
}

int32_t pf_dialogBox(WINDOW owner, int32_t baseId, EVENT_HANDLER handler, intptr_t init) {
    const PlugToolkit* tk = pf_toolkit();
    if (!tk) return -1;
    const ResSet* set = pf_plugin.resources;
    int32_t end = tk->dialogModal(owner, set, pf_resourceId(baseId, 0), handler, init);
    // -1 is reserved for a missing dialog; any other end value is final and the English block
    // isn't tried.
    if (end != -1) return end;
    return tk->dialogModal(owner, set, pf_resourceId(baseId, 1), handler, init);
}

WINDOW pf_createDialog(WINDOW owner, int32_t baseId, EVENT_HANDLER handler, intptr_t init) {
    const PlugToolkit* tk = pf_toolkit();
    if (!tk) return NULL_WIN;
    const ResSet* set = pf_plugin.resources;
    if (WINDOW w = tk->dialogModeless(owner, set, pf_resourceId(baseId, 0), handler, init))
        return w;
    return tk->dialogModeless(owner, set, pf_resourceId(baseId, 1), handler, init);
}

int32_t pf_loadString(int32_t baseId, char* buffer) {
    if (!buffer) return 0;
    buffer[0] = 0;
    const ResString* s = findString(pf_resourceId(baseId, 0));
    // Falls back just when the entry is missing; one found without text gives an empty string.
    if (!s) s = findString(pf_resourceId(baseId, 1));
    if (!s || !s->text) return 0;
    return int32_t(text_copy(buffer, PF_STRING_ROOM, s->text));
}

const PlugToolkit* pf_toolkit() {
    PfModule& m = pf_module();
    if (m.toolkit || !m.host) return m.toolkit;
    const PlugToolkit* tk = nullptr;
    if (m.host(SVC_WIN_TOOLKIT, reinterpret_cast<intptr_t>(&tk), 0) != 0 || !tk) return nullptr;
    // An older host's table lacks the later calls: none of them is used then.
    if (tk->version < PLUG_TOOLKIT_VERSION || tk->size < int32_t(sizeof(PlugToolkit)))
        return nullptr;
    // Kept only once it has passed the checks; until then the next call asks the host again.
    m.toolkit = tk;
    return tk;
}

int32_t pf_attachModules() {
    PfModule& m = pf_module();
    if (m.moduleStarts > 0) {
        ++m.moduleStarts;
        return 0;
    }
    if (!m.host) return SVC_UNSERVED;
    void* lists = nullptr;
    void* arrays = nullptr;
    void* contours = nullptr;
    void* paths = nullptr;
    auto ask = [&](int32_t code, void** out) {
        return m.host(code, reinterpret_cast<intptr_t>(out), 0) == 0 && *out;
    };
    // All four registries are asked for before the first attach, so a missing one needs no
    // undoing.
    if (!ask(SVC_MEM_LIST_MODULE, &lists) || !ask(SVC_MEM_ARRAY_MODULE, &arrays) ||
        !ask(SVC_MEM_CONTOUR_MODULE, &contours) || !ask(SVC_MEM_PATH_MODULE, &paths))
        return SVC_UNSERVED;
    int rc = list_attachModule(static_cast<ListRegistry*>(lists));
    if (rc == 0) rc = arr_attachModule(static_cast<ArrayRegistry*>(arrays));
    if (rc == 0) rc = contour_attachModule(static_cast<ContourPool*>(contours));
    if (rc == 0) rc = path_attachModule(static_cast<PathPool*>(paths));
    // Undone in reverse order; a getter that gives null marks a module that did not attach.
    if (rc != 0) {
        // What attached leaves again: the counts on the host's registries stay as they were.
        if (path_getPool()) path_cleanupModule();
        if (contour_getPool()) contour_cleanupModule();
        if (arr_getRegistry()) arr_cleanupModule();
        if (list_getRegistry()) list_cleanupModule();
        return rc;
    }
    m.moduleStarts = 1;
    return 0;
}

// Surplus calls do nothing. Cleanup runs in the reverse of attaching, and a failing module doesn't
// stop the others: the calls in the if initialisers run whatever rc is, and the first non-zero
// code is returned.
int32_t pf_detachModules() {
    PfModule& m = pf_module();
    if (m.moduleStarts <= 0) return 0;
    if (--m.moduleStarts > 0) return 0;
    int rc = path_cleanupModule();
    if (int r = contour_cleanupModule(); rc == 0) rc = r;
    if (int r = arr_cleanupModule(); rc == 0) rc = r;
    if (int r = list_cleanupModule(); rc == 0) rc = r;
    return rc;
}
