/*
 * Reads, formats and draws dialog fields, joins and compares paths, and places windows and selects
 * list entries. Plain fields go through controlText and setControlText by control id. Value fields
 * go through a ValueField, whose type decides how its untyped target is read or written. Lengths
 * are kept in millimetres: reading divides by the window's unit factor and formatting multiplies
 * by it, so the two must stay inverse. Refreshing and drawing a value field both build on
 * ui_formatValueField and put the window's drawing tools back afterwards.
 */
#include "core/ui/ui_fields.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/services_record.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "platform/codepage.h"
#include "platform/fsys.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

enum : int { RES_STR_VALUE_TOO_LARGE = 3028 };

// Reads at most limit characters, the extra byte being the terminator. A missing control gives an
// empty string, and the last resize drops the unused zeros.
std::string controlText(WINDOW dlg, int id, int limit) {
    std::string buf(size_t(limit) + 1, '\0');
    WINDOW c = xvt_win_get_ctl(dlg, id);
    if (c) xvt_vobj_get_title(c, buf.data(), int(buf.size()));
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

void setControlText(WINDOW dlg, int id, const char* text) {
    WINDOW c = xvt_win_get_ctl(dlg, id);
    if (c) xvt_vobj_set_title(c, text);
}

double unitFactorOf(WINDOW win) {
    if (auto unitOf = ui_services().windowUnit) return ui_unitFactor(unitOf(win));
    core_traceMissingService("windowUnit");
    return ui_unitFactor(0);
}

// Leading number of a text as atof reads it; strtod's "nan" and "inf" are words, not numbers.
double scanDouble(const char* s, char** end = nullptr) {
    // A result that overflowed to infinity becomes 0.0 as well, so callers never store a
    // non-finite value.
    double v = num_strtod(s, end);
    return std::isfinite(v) ? v : 0.0;
}

// Leading integer of a text as "%d" reads it (white space, sign, digits), clamped to int.
int scanInt(const char* s) {
    // strtol saturates at the range of long, and the clamp then handles a long wider than int:
    // 3000000000 gives INT_MAX instead of wrapping.
    long v = std::strtol(s, nullptr, 10);
    return int(std::clamp<long>(v, INT_MIN, INT_MAX));
}

}  // namespace

int ui_getIntField(WINDOW dlg, int id) {
    std::string text = controlText(dlg, id, 512);
    // The first digit must open the text or follow white space, so "x12" gives 0 rather than 12.
    size_t first = text.find_first_of("0123456789");
    if (first == std::string::npos) return 0;
    if (first > 0 && !std::isspace(static_cast<unsigned char>(text[first - 1]))) return 0;
    return scanInt(text.c_str());
}

double ui_getDoubleField(WINDOW dlg, int id) {
    std::string text = controlText(dlg, id, 512);
    // Works in place on the string's buffer, which is possible because the length does not change:
    // "3,5" is read as 3.5.
    ui_commaToPoint(text.data());
    char* end = nullptr;
    double v = scanDouble(text.c_str(), &end);
    return end == text.c_str() ? 0.0 : v;
}

void ui_setIntField(WINDOW dlg, int id, int value) {
    char buf[32];
    num_snprintf(buf, sizeof buf, "%5d", value);
    setControlText(dlg, id, buf);
}

void ui_setDoubleField(WINDOW dlg, int id, double value) {
    char buf[64];
    num_snprintf(buf, sizeof buf, "%7.3f", value);
    setControlText(dlg, id, buf);
}

void ui_commaToPoint(char* text) {
    for (char* p = text; p && *p; ++p)
        if (*p == ',') *p = '.';
}

int ui_isFieldLeaveEvent(const EVENT* ep, int id) {
    if (!ep) return 0;
    // Creation counts as leaving for every id, so the caller's handling of the field also runs
    // once at the start.
    if (ep->type == E_CREATE) return 1;
    return ep->type == E_CONTROL && ep->v.ctl.id == id && ep->v.ctl.ci.type == WC_EDIT &&
                   ep->v.ctl.ci.v.edit.focus_change && !ep->v.ctl.ci.v.edit.active
               ? 1
               : 0;
}

// --- value fields -----------------------------------------------------------------------------

double ui_unitFactor(int unit) {
    switch (unit) {
        case 1:
            return 1.0 / 25.4;
        case 2:
            return 72.0 / 25.4;
        default:
            return 1.0;
    }
}

void ui_readValueField(WINDOW win, ValueField* fields, int index) {
    if (!fields) return;
    // The index is not checked against the array, and the target must really have the C type its
    // field type stands for, since the casts below rely on it.
    ValueField& f = fields[index];
    if (!f.target || !f.textEdit) return;
    char line[256];
    xvt_tx_get_first_line(f.textEdit, line, sizeof line);
    ui_commaToPoint(line);
    switch (f.type) {
        case VALUE_FIELD_INT:
            *static_cast<int32_t*>(f.target) = scanInt(line);
            break;
        case VALUE_FIELD_DOUBLE:
            *static_cast<double*>(f.target) = scanDouble(line);
            break;
        // From the shown unit back to millimetres: "2" in unit 1 is 2 / (1 / 25.4) = 50.8.
        case VALUE_FIELD_LENGTH:
            *static_cast<double*>(f.target) = scanDouble(line) / unitFactorOf(win);
            break;
        // Takes only the first character and stores it in the OEM code page; ui_formatValueField
        // converts it back.
        case VALUE_FIELD_CHAR:
            *static_cast<char*>(f.target) = char(cp_charToOem(static_cast<unsigned char>(line[0])));
            break;
        default:
            break;  // text fields are shown, not read back
    }
}

void ui_formatValueField(WINDOW win, const ValueField* fields, char* out, int size, int index) {
    if (!out || size <= 0) return;
    // Terminated first, so a missing field or target, or an unhandled type, gives an empty text.
    out[0] = 0;
    if (!fields || !fields[index].target) return;
    const ValueField& f = fields[index];
    switch (f.type) {
        case VALUE_FIELD_INT:
            num_snprintf(out, size_t(size), "%*d ", f.width,
                         *static_cast<const int32_t*>(f.target));
            break;
        case VALUE_FIELD_DOUBLE:
            // A space follows the padded number: 25.4 with width 7 and precision 2 becomes "
            // 25.40 ".
            num_snprintf(out, size_t(size), "%*.*f ", f.width, f.precision,
                         *static_cast<const double*>(f.target));
            break;
        case VALUE_FIELD_TEXT:
            text_copy(out, size_t(size), static_cast<const char*>(f.target));
            break;
        case VALUE_FIELD_LENGTH: {
            double mm = *static_cast<const double*>(f.target);
            // The limit applies to the stored millimetres, before conversion, so it is the same in
            // every unit. A message text then takes the number's place.
            if (mm >= 1000000.0) {
                if (!xvt_res_get_str(RES_STR_VALUE_TOO_LARGE, out, size)) out[0] = 0;
            } else {
                num_snprintf(out, size_t(size), "%*.*f ", f.width, f.precision,
                             mm * unitFactorOf(win));
            }
            break;
        }
        case VALUE_FIELD_CHAR:
            if (size >= 2) {
                out[0] = char(cp_oemToChar(*static_cast<const unsigned char*>(f.target)));
                out[1] = 0;
            }
            break;
        default:
            break;
    }
}

namespace {

// Leaves its pen and brush set in the window, so callers save the drawing tools before and restore
// them after.
void drawFrame(WINDOW win, const RCT& r) {
    CPEN pen = sys_defaultPen();
    CBRUSH brush = sys_defaultBrush();
    xvt_dwin_set_cpen(win, &pen);
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_draw_rect(win, &r);
}

}  // namespace

void ui_refreshValueField(WINDOW win, ValueField* fields, int index) {
    if (!fields || !fields[index].textEdit) return;
    TXEDIT tx = fields[index].textEdit;
    char text[256];
    ui_formatValueField(win, fields, text, sizeof text, index);
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    RCT view;
    xvt_tx_get_view(tx, &view);
    drawFrame(win, view);
    xvt_dwin_set_draw_ctools(win, &saved);
    // The active edit may be this one or another. Its selection is read before the text changes
    // and set again afterwards, so a refresh does not move the user's selection.
    TXEDIT active = xvt_tx_get_active();
    int first = 0, last = 0;
    if (active) xvt_tx_get_sel(active, &first, &last);
    xvt_tx_set_text(tx, text);
    if (active) xvt_tx_set_sel(active, first, last);
}

// Paints the formatted value straight into the window and leaves the text edit's own content
// alone, unlike ui_refreshValueField.
void ui_drawValueField(WINDOW win, ValueField* fields, int index) {
    if (!fields || !fields[index].textEdit) return;
    TXEDIT tx = fields[index].textEdit;
    char text[256];
    ui_formatValueField(win, fields, text, sizeof text, index);
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    // The copy belongs to this function: it is set back at the end and then destroyed.
    XVT_FNTID savedFont = xvt_font_create_copy(xvt_dwin_get_font(win));
    RCT view;
    xvt_tx_get_view(tx, &view);
    drawFrame(win, view);
    if (XVT_FNTID f = xvt_tx_get_font(tx)) xvt_dwin_set_font(win, f);
    int leading, ascent, descent;
    xvt_dwin_get_font_metrics(win, &leading, &ascent, &descent);
    // Keeps a long text inside the field. The clip must be lifted again below, or later drawing in
    // the window would be cut to this view.
    xvt_dwin_set_clip(win, &view);
    xvt_dwin_set_fore_color(win, COLOR_BLACK);
    // The text is placed by its baseline, one descent above the bottom edge, so letters such as g
    // still fit.
    xvt_dwin_draw_text(win, view.left + 2, view.bottom - descent, text, -1);
    xvt_dwin_set_clip(win, nullptr);
    xvt_dwin_set_font(win, savedFont);
    xvt_font_destroy(savedFont);
    xvt_dwin_set_draw_ctools(win, &saved);
}

// --- paths ------------------------------------------------------------------------------------

int ui_compareFileSpecs(const FILE_SPEC* a, const FILE_SPEC* b) {
    // The result only tells equal (0) from different (-1) and gives no order; two null specs count
    // as different.
    if (!a || !b) return -1;
    if (std::strcmp(a->name, b->name) != 0) return -1;
    std::string da = a->dir.path, db = b->dir.path;
    // "/tmp/" and "/tmp" are the same directory. The size test keeps the root "/" from becoming
    // empty.
    if (da.size() > 1 && da.back() == '/') da.pop_back();
    if (db.size() > 1 && db.back() == '/') db.pop_back();
    return da == db ? 0 : -1;
}

int ui_splitPath(const char* path, FILE_SPEC* spec) {
    return fsys_splitPath(path, spec);
}

int ui_joinPath(const FILE_SPEC* spec, char* out, int size, int shorten) {
    if (!out || size <= 0) return FSYS_ERR_PATH;
    out[0] = 0;
    if (!spec) return FSYS_ERR_PATH;
    char dirText[SZ_PATH];
    if (!xvt_fsys_convert_dir_to_str(&spec->dir, dirText, sizeof dirText)) return FSYS_ERR_PATH;
    std::string dir = dirText;
    // Shortening keeps the path up to its second slash and the whole name.
    // "/data/projects/parts/drawings" and "plan.txt" have 29 + 8 = 37 characters, more than 32,
    // and become "/data/.../plan.txt".
    if (shorten && dir.size() + std::strlen(spec->name) > 32) {
        size_t first = dir.find('/');
        size_t second = first == std::string::npos ? first : dir.find('/', first + 1);
        size_t cut = second != std::string::npos ? second : first;
        if (cut != std::string::npos) dir = dir.substr(0, cut + 1) + "...";
    }
    std::string full = dir;
    // An empty directory gets no slash, which would turn a bare name into a path from the root.
    if (!full.empty() && full.back() != '/') full += '/';
    full += spec->name;
    return text_copyWhole(out, size_t(size), full) ? 0 : FSYS_ERR_PATH;
}

int ui_makeDirectories(const char* path) {
    if (!path || !*path) return UI_DIR_ERR_NO_SLASH;
    int error = 0;
    if (path_makeDirectories(path, 0777, &error)) return 0;
    // Missing permission has its own result; for other failures, only the presence of a slash in
    // the path picks the code.
    if (error == EACCES) return UI_DIR_REFUSED;
    return std::strchr(path, '/') ? UI_DIR_ERR_NOT_MADE : UI_DIR_ERR_NO_SLASH;
}

// --- windows, lists, text ---------------------------------------------------------------------

WINDOW ui_topLevelWindow(WINDOW win) {
    if (!win) return NULL_WIN;
    WIN_TYPE t = xvt_vobj_get_type(win);
    // Relies on the control types lying together in WIN_TYPE, from WC_PUSHBUTTON to WC_ICON. It
    // goes up one level only.
    return t >= WC_PUSHBUTTON && t <= WC_ICON ? xvt_vobj_get_parent(win) : win;
}

int ui_activateWindow(WINDOW win) {
    WINDOW top = ui_topLevelWindow(win);
    if (!top) return UI_ERR_NO_WINDOW;
    WIN_TYPE t = xvt_vobj_get_type(top);
    // A modal window takes the focus without being raised. Other window types are left alone, and
    // the result is still 0.
    if (t == W_DOC || t == W_MODELESS) xvt_vobj_raise(top);
    if (t == W_DOC || t == W_MODAL || t == W_MODELESS) xvt_scr_set_focus_vobj(top);
    return 0;
}

void ui_placeWindowNear(WINDOW win, WINDOW ref, int mode) {
    if (!win || !ref) return;
    RCT wc, rc;
    xvt_vobj_get_client_rect(win, &wc);
    xvt_vobj_get_client_rect(ref, &rc);
    // The right and bottom of a client rectangle serve as width and height.
    int w = wc.right, h = wc.bottom, rw = rc.right, rh = rc.bottom;
    PNT at;  // top-left in the reference's coordinates
    switch (mode) {
        case 1:
            at = PNT{5, short((rw - w) / 2)};
            break;
        case 5:
            // Five pixels above the reference's bottom edge: with heights of 400 and 100 the top
            // is 400 - 5 - 100 = 295.
            at = PNT{short(rh - 5 - h), short((rw - w) / 2)};
            break;
        case 8:
            at = PNT{short((rh - h) / 2), short((rw - w) / 2)};
            break;
        default: {
            ui_message("pw-mode not supported");
            at = PNT{0, 0};
            // The window's own origin in the reference's coordinates, so after the message the
            // window stays where it is.
            xvt_vobj_translate_points(win, ref, &at, 1);
            break;
        }
    }
    // Moves take the coordinates of the window's parent.
    WINDOW parent = xvt_vobj_get_parent(win);
    xvt_vobj_translate_points(ref, parent ? parent : SCREEN_WIN, &at, 1);
    RCT r{at.v, at.h, short(at.v + h), short(at.h + w)};
    xvt_vobj_move(win, &r);
}

// The first match wins. Without exact, text only has to match the start of an entry, so an empty
// text takes the first one. On a match text receives the full entry; otherwise text and selection
// stay unchanged and the result is -1.
int ui_selectListItem(WINDOW list, char* text, int exact) {
    if (!list || !text) return -1;
    // Nothing may return between here and xvt_list_resume, or the list would stay suspended.
    xvt_list_suspend(list);
    int count = xvt_list_count_all(list), found = -1;
    size_t len = std::strlen(text);
    for (int i = 0; i < count && found < 0; ++i) {
        char entry[128];
        if (!xvt_list_get_elt(list, i, entry, sizeof entry)) continue;
        if (exact) {
            if (xvt_str_compare_ignoring_case(entry, text) == 0) found = i;
        } else if (std::strlen(entry) >= len) {
            char head[128];
            // Fits in head, because len is at most the length of entry, which is below 128.
            text_copy(head, sizeof head, std::string_view(entry, len));
            if (xvt_str_compare_ignoring_case(head, text) == 0) found = i;
        }
        if (found >= 0) {
            // Goes through all entries so that any earlier selection is cleared too.
            for (int k = 0; k < count; ++k)
                xvt_list_set_sel(list, k, k == i);
            // The bound is the size of entry, not of the caller's buffer, so text must have room
            // for 128 bytes.
            text_copy(text, sizeof entry, entry);
        }
    }
    xvt_list_resume(list);
    return found;
}

// Cuts spaces and line ends but not tabs: "abc \r\n" becomes "abc" with result 1. The terminator
// is written even when nothing is cut, so text must be writable.
int ui_trimTrailing(char* text) {
    if (!text) return 0;
    size_t n = std::strlen(text), m = n;
    while (m > 0 && (text[m - 1] == ' ' || text[m - 1] == '\r' || text[m - 1] == '\n'))
        --m;
    text[m] = 0;
    return m < n ? 1 : 0;
}
