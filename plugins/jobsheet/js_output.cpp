// The list dialog and the save command of the job sheet.
#include "plugins/jobsheet/js_output.h"

#include <cstring>
#include <string>

#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"

namespace {

enum : int32_t {
    STR_FILTER = 11,
    STR_NO = 13,
    STR_NAME = 14,
    STR_MATERIAL = 15,
    STR_COUNT_ALL = 16,
    STR_COUNT_VISIBLE = 17,
    STR_DESCRIPTION = 18,
    STR_INFO = 19,
    STR_HEIGHT = 23,
    STR_WIDTH = 24,
    HOST_STR_ALL_FILES = 2216,
    HOST_STR_SAVE_AS = 2102,
    DLG_LIST = 2,
    ID_LIST_CLOSE = 1,
    ID_LIST_HEIGHT = 1028,
    ID_LIST_WIDTH = 1029,
    ID_LIST_BOX = 1030,
    ID_LIST_NAME = 1031,
    ID_LIST_COPIES = 1032,
    ID_LIST_SCALE = 1033,
};

std::string loadString(int32_t id) {
    char text[PF_STRING_ROOM] = {};
    pf_loadString(id, text);
    return text;
}

// The eight info texts up to the last that is not empty: its number, 0 when all are empty.
int lastInfoText(const InfoPluginState* s) {
    int last = 0;
    for (int n = 1; n <= 8 && s->infoTexts; ++n)
        if (s->infoTexts[n - 1] && s->infoTexts[n - 1][0]) last = n;
    return last;
}

void fillList(WINDOW dlg, const InfoPluginState* s) {
    const PlugToolkit* tk = pf_toolkit();
    WINDOW list = tk->getCtl(dlg, ID_LIST_BOX);
    if (!list) return;
    auto add = [&](const std::string& line) { tk->listAdd(list, -1, line.c_str()); };
    if (s->flags & (INFO_ALL | INFO_TEXTS_BLOCK)) {
        if (const int last = lastInfoText(s)) {
            add(loadString(STR_INFO));
            add(" ");
            for (int n = 1; n <= last; ++n)
                if (s->infoTexts[n - 1][0]) add(s->infoTexts[n - 1]);
        }
        add(" ");
    }
    add(loadString(STR_NO) + '\t' + loadString(STR_NAME) + '\t' +
        num_format("%5s", loadString(STR_HEIGHT).c_str()) + '\t' +
        num_format("%5s", loadString(STR_WIDTH).c_str()) + '\t' + loadString(STR_MATERIAL) + '\t' +
        num_format("%4s", loadString(STR_COUNT_ALL).c_str()) + '\t' +
        num_format("%4s", loadString(STR_COUNT_VISIBLE).c_str()) + '\t' +
        loadString(STR_DESCRIPTION));
    const int32_t count = arr_query(s->list, ARR_Q_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        InfoObjectRow row{};
        if (arr_get(s->list, i, &row) != 0 || !js_isListed(s->flags, &row)) continue;
        const std::string all =
            row.characters ? num_format("%4d", row.characters * s->copies) : " ";
        const std::string visible =
            row.nonBlank ? num_format("%4d", row.nonBlank * s->copies) : " ";
        add(num_format("%3d\t%s\t%5.f\t%5.f\t%s\t%4s\t%4s\t%s", i + 1, row.shortName,
                       row.height / s->scale, row.width / s->scale, row.colour.name, all.c_str(),
                       visible.c_str(), row.description));
    }
}

long js_listDialogProc(WINDOW dlg, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    auto* s = reinterpret_cast<InfoPluginState*>(tk->dialogInit(dlg));
    if (!s) return 0;
    if (ep->type == E_CREATE) {
        pf_setItemDouble(dlg, ID_LIST_HEIGHT, s->pageHeight / s->scale * s->unitFactor);
        pf_setItemDouble(dlg, ID_LIST_WIDTH, s->unitFactor / s->scale * s->pageWidth);
        pf_setItemDouble(dlg, ID_LIST_SCALE, s->scale);
        pf_setItemInt(dlg, ID_LIST_COPIES, s->copies);
        if (WINDOW name = tk->getCtl(dlg, ID_LIST_NAME)) tk->setTitle(name, s->title);
        fillList(dlg, s);
    } else if (ep->type == E_CONTROL) {
        if (ep->v.ctl.id == ID_LIST_CLOSE) tk->dialogEnd(dlg, ID_LIST_CLOSE);
        // The list only shows: a click selects nothing.
        if (ep->v.ctl.id == ID_LIST_BOX)
            if (WINDOW list = tk->getCtl(dlg, ID_LIST_BOX)) {
                const int32_t index = tk->listGetSelIndex(list);
                if (index >= 0) tk->listSetSel(list, index, false);
            }
    }
    return 0;
}

}  // namespace

int32_t js_print(WINDOW, InfoPluginState*) {
    // The host's toolkit table does not carry the printer calls yet.
    return 0;
}

int32_t js_showList(WINDOW owner, InfoPluginState* s) {
    pf_dialogBox(owner, DLG_LIST, js_listDialogProc, reinterpret_cast<intptr_t>(s));
    return 0;
}

int32_t js_saveCommand(InfoPluginState* s) {
    char allFiles[256] = {};
    js_host(SVC_WIN_RESOURCE_STRING, reinterpret_cast<const void*>(intptr_t(HOST_STR_ALL_FILES)),
            allFiles);
    allFiles[sizeof allFiles - 1] = 0;
    const std::string filter = loadString(STR_FILTER) + allFiles;

    ServiceSettingsBlock block;
    pf_settingsOpen(&block, "JobSheet");
    char lastDir[128] = {};
    pf_settingsGetString(&block, "LASTDIR", lastDir, sizeof lastDir);
    // Cut at the name's last full stop: one in the directory's name would lose the name.
    std::string name = s->title;
    if (size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    const std::string start = std::string(lastDir) + "/" + name;

    char path[256] = {};
    text_copy(path, sizeof path, start);
    SvcFileRecord request{};
    request.header = {1, int32_t(sizeof request)};
    request.path = path;
    request.title = HOST_STR_SAVE_AS;
    request.filter = filter.c_str();
    request.optionLabel = -1;
    if (js_host(SVC_DLG_SAVE_FILE, &request, nullptr) != 2) return JS_E_NO_FILE_CHOSEN;
    path[sizeof path - 1] = 0;

    std::string chosen = path;
    const size_t slash = chosen.rfind('/');
    pf_settingsSetString(&block, "LASTDIR",
                         slash == std::string::npos ? "" : chosen.substr(0, slash).c_str());
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (chosen.find('.', nameStart) == std::string::npos) {
        const size_t dot = filter.find('.');
        if (dot != std::string::npos) chosen += filter.substr(dot, 4);
    }
    return js_saveInfoFile(s, chosen.c_str());
}
