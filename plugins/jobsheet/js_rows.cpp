// The rows of the job sheet and the information file.
#include <cstring>
#include <string_view>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/plugin_framework.h"
#include "plugins/jobsheet/jobsheet.h"

// Turns the rows of a job sheet into text and saves it. Helpers clean and count an object's
// letters, order two rows and test a row's kind against the flags. js_infoFileText walks the list
// in its stored order and asks js_isListed about each row; js_saveInfoFile has the whole text
// ready before it opens a file. js_host hands both pointers to the host as integers and answers
// SVC_UNSERVED while no host is set.
int32_t js_host(int32_t code, const void* p1, const void* p2) {
    PlugHostService h = pf_module().host;
    return h ? h(code, reinterpret_cast<intptr_t>(p1), reinterpret_cast<intptr_t>(p2))
             : SVC_UNSERVED;
}

// Rewrites text in place. The bytes 0xAE and 0xAF and line feeds vanish, and a carriage return
// becomes a space that neither count includes. AB, CR, LF, X, space, Y becomes "AB X Y" with 5
// characters, 4 of them non-blank.
void js_countText(std::string& text, int32_t* characters, int32_t* nonBlank) {
    std::string kept;
    kept.reserve(text.size());
    int32_t all = 0, visible = 0;
    for (char c : text) {
        const auto b = uint8_t(c);
        if (b == 0xAE || b == 0xAF || c == '\n') continue;
        if (c == '\r') {
            kept += ' ';
            continue;
        }
        kept += c;
        ++all;
        if (c != ' ') ++visible;
    }
    text = std::move(kept);
    *characters = all;
    *nonBlank = visible;
}

void js_storeDescription(InfoObjectRow* row, const std::string& oemText) {
    std::string_view cut(oemText);
    if (cut.size() > size_t(JS_DESCRIPTION_CHARS)) cut = cut.substr(0, JS_DESCRIPTION_CHARS);
    text_copy(row->description, sizeof row->description, cp_oemToAnsi(cut));
}

// The names only break ties between equal sort classes, and must end in a zero byte.
int js_compareRows(const void* a, const void* b) {
    const auto* x = static_cast<const InfoObjectRow*>(a);
    const auto* y = static_cast<const InfoObjectRow*>(b);
    if (x->sortClass != y->sortClass) return x->sortClass < y->sortClass ? -1 : 1;
    // strcmp compares as unsigned characters.
    return std::strcmp(x->shortName, y->shortName);
}

// INFO_ALL lets through even kinds the switch does not know; without it they are left out.
int32_t js_isListed(int32_t flags, const InfoObjectRow* row) {
    if (flags & INFO_ALL) return 1;
    int32_t bit = 0;
    switch (row->kind) {
        case JS_KIND_TEXT:
            bit = INFO_KIND_TEXT;
            break;
        case JS_KIND_SYMBOL:
            bit = INFO_KIND_SYMBOL;
            break;
        case JS_KIND_BITMAP:
            bit = INFO_KIND_BITMAP;
            break;
        case JS_KIND_POINTDATA:
            bit = INFO_KIND_POINTDATA;
            break;
        case JS_KIND_PLUGIN:
            bit = INFO_KIND_PLUGIN;
            break;
        case JS_KIND_FRAME:
            bit = INFO_KIND_FRAME;
            break;
        case JS_KIND_PLACED_DOC:
            bit = INFO_KIND_PLACED_DOC;
            break;
        default:
            return 0;
    }
    return (flags & bit) ? 1 : 0;
}

namespace {

// A line break inside a field would split its line.
std::string oneLine(std::string_view text) {
    // Each break byte becomes a space of its own, so CR LF leaves two.
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// A text holding the separator is quoted so that a reader's fields keep their places.
std::string field(std::string_view text) {
    std::string out = oneLine(text);
    if (out.find(';') != std::string::npos) return '"' + out + '"';
    return out;
}

}  // namespace

std::string js_infoFileText(const InfoPluginState* s) {
    std::string out;
    auto line = [&out](const std::string& text) { out += text + "\r\n"; };
    line("JobSheet: " + oneLine(s->hostProduct));
    line("Version: " + oneLine(s->hostVersion));
    line(oneLine(s->title) + num_format(";%.f;%.f;%.f;%d", s->pageHeight / s->scale,
                                        s->pageWidth / s->scale, s->scale, s->copies));
    if (s->flags & (INFO_ALL | INFO_TEXTS_BLOCK)) {
        line("Info:");
        for (int n = 1; n <= 8; ++n) {
            const char* text = s->infoTexts ? s->infoTexts[n - 1] : nullptr;
            line(num_format("%d;", n) + (text ? field(text) : std::string()));
        }
    }
    const int32_t count = s->list ? arr_query(s->list, ARR_Q_COUNT) : 0;
    if (count > 0) line("Objects:");
    for (int32_t i = 0; i < count; ++i) {
        InfoObjectRow row{};
        if (arr_get(s->list, i, &row) != 0 || !js_isListed(s->flags, &row)) continue;
        // The number is the row's place in the whole list, so rows the flags leave out leave gaps.
        line(num_format("%d;%d;", i + 1, row.kind) + field(text_view(row.shortName)) +
             num_format(";%.f;%.f;", row.height / s->scale, row.width / s->scale) +
             field(text_view(row.colour.name)) +
             num_format(";%d;%d;", row.characters * s->copies, row.nonBlank * s->copies) +
             field(text_view(row.description)));
    }
    line("End:");
    return out;
}

int32_t js_saveInfoFile(const InfoPluginState* state, const char* path) {
    if (!state->list || arr_query(state->list, ARR_Q_COUNT) <= 0) return JS_E_EMPTY_LIST;
    const std::string text = js_infoFileText(state);
    AtomicFile file;
    if (!path || !file.openUnique(path)) return JS_E_CANNOT_WRITE;
    // A failed write returns before the commit, so an older file at path stays as it was.
    if (!fd_writeAll(file.fd(), text.data(), text.size()) || !file.commit())
        return JS_E_CANNOT_WRITE;
    return JS_OK;
}
