// The list dialog and the save command of the job sheet.
#include "plugins/jobsheet/js_output.h"

#include <cstring>
#include <iterator>
#include <string>

#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"

namespace {

// Turns the rows gathered by the command into a list dialog, a printed sheet or a chosen file path
// for js_saveInfoFile. The list and the sheet follow the same rules: js_isListed picks the rows,
// sizes are divided by the scale, letter counts are multiplied by the copies, and a row's number
// is its place in the whole sorted list. The state is borrowed from the caller, which has to have
// filled it, with a scale other than zero. In printing, one y position is handed from part to part
// and moved on by each.
enum : int32_t {
    STR_FILTER = 11,
    STR_PAGE = 12,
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
    // Starts zeroed, so a string that is not loaded gives an empty text.
    char text[PF_STRING_ROOM] = {};
    pf_loadString(id, text);
    return text;
}

// The eight info texts up to the last that is not empty: its number, 0 when all are empty.
int lastInfoText(const InfoPluginState* s) {
    // Gaps count: with texts 1 and 3 filled the answer is 3. A missing table of texts gives 0.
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
        // Added even when there are no texts, so a blank row still parts the block from the column
        // titles.
        add(" ");
    }
    // The titles are padded to the widths the rows use below, 5 for the sizes and 4 for the
    // counts, so both line up.
    add(loadString(STR_NO) + '\t' + loadString(STR_NAME) + '\t' +
        num_format("%5s", loadString(STR_HEIGHT).c_str()) + '\t' +
        num_format("%5s", loadString(STR_WIDTH).c_str()) + '\t' + loadString(STR_MATERIAL) + '\t' +
        num_format("%4s", loadString(STR_COUNT_ALL).c_str()) + '\t' +
        num_format("%4s", loadString(STR_COUNT_VISIBLE).c_str()) + '\t' +
        loadString(STR_DESCRIPTION));
    const int32_t count = arr_query(s->list, ARR_Q_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        InfoObjectRow row{};
        // A row left out still uses up its number: if the second is filtered, the list shows 1 and
        // 3. The sheet counts the same way, so the numbers agree.
        if (arr_get(s->list, i, &row) != 0 || !js_isListed(s->flags, &row)) continue;
        // Twelve letters at three copies show 36; a count of 0 shows a blank instead of a zero.
        const std::string all =
            row.characters ? num_format("%4d", row.characters * s->copies) : " ";
        const std::string visible =
            row.nonBlank ? num_format("%4d", row.nonBlank * s->copies) : " ";
        // The rows' sizes stay in the document's own units; the unit factor is applied to the page
        // fields of the dialog alone.
        add(num_format("%3d\t%s\t%5.f\t%5.f\t%s\t%4s\t%4s\t%s", i + 1, row.shortName,
                       row.height / s->scale, row.width / s->scale, row.colour.name, all.c_str(),
                       visible.c_str(), row.description));
    }
}

long js_listDialogProc(WINDOW dlg, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    // The state that js_showList passed as the dialog's parameter. Until it is there, events are
    // left alone.
    auto* s = reinterpret_cast<InfoPluginState*>(tk->dialogInit(dlg));
    if (!s) return 0;
    if (ep->type == E_CREATE) {
        pf_setItemDouble(dlg, ID_LIST_HEIGHT, s->pageHeight / s->scale * s->unitFactor);
        pf_setItemDouble(dlg, ID_LIST_WIDTH, s->unitFactor / s->scale * s->pageWidth);
        pf_setItemDouble(dlg, ID_LIST_SCALE, s->scale);
        pf_setItemInt(dlg, ID_LIST_COPIES, s->copies);
        if (WINDOW name = tk->getCtl(dlg, ID_LIST_NAME)) tk->setTitle(name, s->title);
        // The rows in columns: a fixed pitch, and the tabs on the columns' stops.
        if (WINDOW list = tk->getCtl(dlg, ID_LIST_BOX)) {
            // Seven stops for the seven tabs between the eight columns; a new column needs a stop
            // here and a tab in both formats of fillList.
            static constexpr int32_t kStops[] = {16, 52, 84, 112, 200, 224, 248};
            tk->setFont(list, "Courier", 8);
            tk->listSetTabs(list, kStops, int32_t(std::size(kStops)));
        }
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

// ---- the printed sheet ----

// The page being printed: device pixels per millimetre, the line step and the foot of the page.
struct Sheet {
    PlugPrintJob* job;
    // Kept apart because a printer may resolve differently across and down the page.
    double xd, yd;
    double ls;
    double bottom;
};

void put(const Sheet& p, double xMm, double y, const std::string& text, int32_t align) {
    // x comes in millimetres but y already in device pixels. y is rounded down just here, so the
    // line steps add up without losing their fractions.
    pf_toolkit()->printText(p.job, int32_t(xMm * p.xd), int32_t(y), text.c_str(), align);
}

// The title with the page's size at the scale, and the page number.
void js_printHeader(const Sheet& p, InfoPluginState* s, double* y) {
    const PlugToolkit* tk = pf_toolkit();
    tk->printText(p.job, int32_t(17 * p.xd), int32_t(*y), (std::string(s->title) + "  ").c_str(),
                  PLUG_TEXT_LEFT);
    // Continues where the last text ended, so the order of the calls is the order on paper, and
    // the two blanks at the end of each part are the gap to the next.
    auto more = [&](const std::string& text) {
        tk->printText(p.job, 0, int32_t(*y), text.c_str(), PLUG_TEXT_CONTINUE);
    };
    more(loadString(STR_HEIGHT) + ": " + num_format("%.f", s->pageHeight / s->scale) + "  ");
    more(loadString(STR_WIDTH) + ": " + num_format("%.f", s->pageWidth / s->scale) + "  ");
    // "Seite %d": the number goes where the text has its place.
    std::string page = loadString(STR_PAGE);
    // The string is searched, not used as a format, so a translation without the mark does no
    // harm: "Seite %d" on page 3 gives "Seite 3", and without the mark the number goes to the end.
    const size_t at = page.find("%d");
    const std::string number = num_format("%d", s->pageCounter);
    page = at == std::string::npos ? page + " " + number : page.replace(at, 2, number);
    put(p, 130, *y, page, PLUG_TEXT_LEFT);
    // Moved on after use, so the header of the next page finds its own number.
    ++s->pageCounter;
    *y += 2 * p.ls;
}

// The info texts up to the last that is not empty; -10 when all are.
int32_t js_printInfoTexts(const Sheet& p, const InfoPluginState* s, double* y) {
    const int last = lastInfoText(s);
    if (last == 0) return -10;
    for (int n = 1; n <= last; ++n) {
        // An empty text prints nothing but still takes its line; the list dialog drops it instead.
        if (s->infoTexts[n - 1][0]) put(p, 17, *y, s->infoTexts[n - 1], PLUG_TEXT_LEFT);
        *y += p.ls;
    }
    *y += 0.5 * p.ls;
    return 0;
}

void js_printColumnTitles(const Sheet& p, double* y) {
    // Numbers end at their position and names begin at theirs. printRow repeats these millimetres,
    // so a column has to be moved in both places.
    put(p, 15, *y, loadString(STR_NO), PLUG_TEXT_RIGHT);
    put(p, 17, *y, loadString(STR_NAME), PLUG_TEXT_LEFT);
    put(p, 50, *y, loadString(STR_HEIGHT), PLUG_TEXT_RIGHT);
    put(p, 65, *y, loadString(STR_WIDTH), PLUG_TEXT_RIGHT);
    put(p, 68, *y, loadString(STR_MATERIAL), PLUG_TEXT_LEFT);
    put(p, 115, *y, loadString(STR_COUNT_ALL), PLUG_TEXT_RIGHT);
    put(p, 127, *y, loadString(STR_COUNT_VISIBLE), PLUG_TEXT_RIGHT);
    put(p, 130, *y, loadString(STR_DESCRIPTION), PLUG_TEXT_LEFT);
    *y += 0.5 * p.ls;
}

void printRow(const Sheet& p, const InfoPluginState* s, int32_t number, const InfoObjectRow& row,
              double y) {
    put(p, 15, y, num_format("%d", number), PLUG_TEXT_RIGHT);
    put(p, 17, y, row.shortName, PLUG_TEXT_LEFT);
    put(p, 50, y, num_format("%.f", row.height / s->scale), PLUG_TEXT_RIGHT);
    put(p, 65, y, num_format("%.f", row.width / s->scale), PLUG_TEXT_RIGHT);
    put(p, 68, y, row.colour.name, PLUG_TEXT_LEFT);
    // A count of 0 leaves the column empty, as in the list.
    if (row.characters > 0)
        put(p, 115, y, num_format("%d", row.characters * s->copies), PLUG_TEXT_RIGHT);
    if (row.nonBlank > 0)
        put(p, 127, y, num_format("%d", row.nonBlank * s->copies), PLUG_TEXT_RIGHT);
    put(p, 130, y, row.description, PLUG_TEXT_LEFT);
}

}  // namespace

int32_t js_print(WINDOW owner, InfoPluginState* s) {
    const PlugToolkit* tk = pf_toolkit();
    Sheet p{tk->printBegin(owner, s->title), 0, 0, 0, 0};
    // Without a job nothing has been started, so there is no cursor or page to put back.
    if (!p.job) return 0;
    js_host(SVC_SYS_WAIT_CURSOR, nullptr, nullptr);
    // Every printout counts its pages from 1.
    s->pageCounter = 1;
    PlugPrintInfo info{};
    tk->printInfo(p.job, &info);
    // Dots per inch become pixels per millimetre: 600 dpi gives about 23.6. The line step of 4.4
    // mm is then about 104 pixels, and the font size below comes to 94.
    p.xd = info.dpiX * 0.03937007874015748;
    p.yd = info.dpiY * 0.03937007874015748;
    p.ls = 4.4 * p.yd;
    p.bottom = (info.heightMm - 15) * p.yd;
    tk->printFont(p.job, int32_t(info.dpiY * 0.15748031496062992));
    tk->printPageBegin(p.job);
    // One line above the 15 mm mark; the header moves y on by two lines.
    double y = 15 * p.yd - p.ls;
    js_printHeader(p, s, &y);
    // Printed on the first page alone; a later page repeats the header and the column titles.
    if (s->flags & (INFO_ALL | INFO_TEXTS_BLOCK)) js_printInfoTexts(p, s, &y);
    js_printColumnTitles(p, &y);
    const int32_t count = arr_query(s->list, ARR_Q_COUNT);
    for (int32_t i = 0; i < count; ++i) {
        InfoObjectRow row{};
        if (arr_get(s->list, i, &row) != 0 || !js_isListed(s->flags, &row)) continue;
        // Moved before the row is printed. With the half line the titles leave, the first row
        // stands one and a half lines below them.
        y += p.ls;
        // Tested before printing, so the row that would reach the foot opens the next page and
        // none is lost. The step after the new titles stands in for the one above.
        if (y >= p.bottom) {
            tk->printPageEnd(p.job);
            tk->printPageBegin(p.job);
            y = 15 * p.yd - p.ls;
            js_printHeader(p, s, &y);
            js_printColumnTitles(p, &y);
            y += p.ls;
        }
        printRow(p, s, i + 1, row, y);
    }
    // The last page is still open here and has to be ended before the job.
    tk->printPageEnd(p.job);
    tk->printEnd(p.job, 0);
    js_host(SVC_SYS_RESTORE_CURSOR, nullptr, nullptr);
    return 0;
}

int32_t js_showList(WINDOW owner, InfoPluginState* s) {
    pf_dialogBox(owner, DLG_LIST, js_listDialogProc, reinterpret_cast<intptr_t>(s));
    return 0;
}

int32_t js_saveCommand(InfoPluginState* s) {
    char allFiles[256] = {};
    // The service takes the string's number in the place of a pointer; it is not an address.
    js_host(SVC_WIN_RESOURCE_STRING, reinterpret_cast<const void*>(intptr_t(HOST_STR_ALL_FILES)),
            allFiles);
    allFiles[sizeof allFiles - 1] = 0;
    // The plug-in's own filter has to stand first, because the default extension below is taken
    // from the first full stop in the joined text.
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
    // The buffer carries the proposed name in and the chosen path out. Like the filter text, it
    // has to live until the call returns.
    request.path = path;
    request.title = HOST_STR_SAVE_AS;
    request.filter = filter.c_str();
    request.optionLabel = -1;
    // Just the answer 2 means that a file was chosen; otherwise the remembered directory stays as
    // it was.
    if (js_host(SVC_DLG_SAVE_FILE, &request, nullptr) != 2) return JS_E_NO_FILE_CHOSEN;
    path[sizeof path - 1] = 0;

    std::string chosen = path;
    const size_t slash = chosen.rfind('/');
    // From "/jobs/may/sign.zif" this keeps "/jobs/may" for the next time.
    pf_settingsSetString(&block, "LASTDIR",
                         slash == std::string::npos ? "" : chosen.substr(0, slash).c_str());
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The search starts after the last slash, so a full stop in a directory's name does not pass
    // for an extension.
    if (chosen.find('.', nameStart) == std::string::npos) {
        const size_t dot = filter.find('.');
        // Four characters from the full stop on: a filter that begins with "*.ZIF" adds ".ZIF". A
        // longer extension would be cut.
        if (dot != std::string::npos) chosen += filter.substr(dot, 4);
    }
    return js_saveInfoFile(s, chosen.c_str());
}
