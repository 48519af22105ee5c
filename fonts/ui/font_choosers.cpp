/*
 * Fills list boxes with font directories, files and items, draws a sample of a font into a dialog
 * item, and runs two modal dialogs: one chooses a font, the other edits a list of font
 * directories. Each dialog gets a record through its window data and keeps its working state in a
 * static slot, which handleWithState fills at creation and frees at destruction. The font dialog
 * copies its choice into the record at OK only. The directory dialog edits the caller's array in
 * place and puts a backup back on cancel.
 */
#include "fonts/ui/font_choosers.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/debug_trace.h"
#include "core/services_record.h"
#include "core/system.h"
#include "core/ui/dialog_kit.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "fonts/font_services.h"
#include "fonts/text_layout.h"
#include "platform/text.h"

namespace {

using namespace dlgkit;

// The size is the number of characters wanted; the buffer has one more byte for the NUL and starts
// zeroed, so a control that delivers no text gives an empty string.
std::string itemText(WINDOW win, int id, int size) {
    std::vector<char> buf(size_t(size) + 1, 0);
    xvt_vobj_get_title(control(win, id), buf.data(), size + 1);
    return buf.data();
}

// A null array leaves the list empty. Entries that are skipped get no row, so row numbers equal
// array indices only when nothing is left out.
void fillFromArray(WINDOW ctl, const DynArray* dirs, bool withPseudo) {
    xvt_list_suspend(ctl);
    xvt_list_clear(ctl);
    for (int32_t i = 0; dirs && i < dirs->count; ++i) {
        FontDirEntry e;
        if (arr_get(dirs, i, &e) != 0) continue;
        if (!withPseudo && (e.flags & FONT_DIR_PSEUDO)) continue;
        xvt_list_add(ctl, -1, fieldText(e.displayName, sizeof e.displayName).c_str());
    }
    xvt_list_resume(ctl);
}

// The box of the sample in character sizes (y downwards) and its point count; false when a
// font unit is missing.
struct SampleBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    int32_t points = 0;
    void add(double l, double t, double r, double b) {
        // The first box is taken as it is. Merging it with the initial zeros would pull the origin
        // into the result: a glyph from 0.2 to 0.6 would give left 0 instead of 0.2.
        if (!any) {
            left = l, top = t, right = r, bottom = b;
            any = true;
            return;
        }
        left = std::min(left, l), top = std::min(top, t);
        right = std::max(right, r), bottom = std::max(bottom, b);
    }
};

// Lays the glyphs out along x and joins their boxes, everything divided by the font's units. With
// units 1000, a glyph with xMin 100, xMax 600, yMax 700 and advance 700 covers x 0.1 to 0.6 with
// its top at -0.7, and the next glyph starts at x 0.7 plus the pair's kerning.
SampleBox measureSample(FontHandle* font, const char* sample, int length, double units) {
    SampleBox box;
    double x = 0;
    const char* last = nullptr;
    for (int i = 0; i < length; ++i) {
        const char* c = sample + i;
        GlyphMetrics m;
        // A character without metrics adds neither width nor points and does not become last, so
        // kerning is then asked for the pair of characters on either side of it.
        if (font_getGlyphMetrics(font, c, &m) != 0) continue;
        if (last) {
            double kerning = 0;
            if (font_getKerning(font, last, c, &kerning, 1) == 0) x += kerning / units;
        }
        box.add(m.xMin / units + x, -m.yMax / units, m.xMax / units + x, -m.yMin / units);
        box.points += m.pointCount;
        x += m.advance / units;
        last = c;
    }
    return box;
}

}  // namespace

// --- list fillers ------------------------------------------------------------------------------

int font_fillDirListBox(WINDOW ctl, int32_t list) {
    const DynArray* dirs = font_getDirList(list);
    if (!dirs) return FONT_FILL_E_NO_LIST;
    fillFromArray(ctl, dirs, true);
    return 0;
}

// Like font_fillDirListBox, but for an array the caller holds; pseudo directories get rows too. A
// null array returns the error before the list is touched.
int font_fillListBoxFromDirs(WINDOW ctl, const DynArray* dirs) {
    if (!dirs) return FONT_FILL_E_NO_LIST;
    fillFromArray(ctl, dirs, true);
    return 0;
}

int font_fillFileListBox(WINDOW ctl, int32_t list, int32_t entry, int16_t mask) {
    // Cleared before the checks, so a bad list or entry number leaves an empty list rather than
    // the files of the directory shown before.
    xvt_list_clear(ctl);
    const DynArray* dirs = font_getDirList(list);
    FontDirEntry dir;
    if (!dirs || entry < 0 || entry >= dirs->count || arr_get(dirs, entry, &dir) != 0)
        return FONT_FILL_E_NO_LIST;
    xvt_list_suspend(ctl);
    for (int32_t i = 0; dir.fileList && i < dir.fileList->count; ++i) {
        FontFileEntry file;
        if (arr_get(dir.fileList, i, &file) != 0 || !(file.kind & mask)) continue;
        std::string name = fieldText(file.name, sizeof file.name);
        // Ordinary directories show the name up to its first dot, so "roman.fnt" appears as
        // "roman"; a name without a dot stays whole. Entries of pseudo directories keep their full
        // text.
        if (!(dir.flags & FONT_DIR_PSEUDO)) name = name.substr(0, name.find('.'));
        xvt_list_add(ctl, -1, name.c_str());
    }
    xvt_list_resume(ctl);
    return 0;
}

// Asks the font for the size of its item list, then for the list itself: names one after another,
// each ended by a NUL. Each failure has its own code and leaves the list box empty.
int font_fillItemListBox(WINDOW ctl, FontHandle* font) {
    xvt_list_clear(ctl);
    const int32_t size = font_queryInfo(FONT_INFO_ITEM_LIST_SIZE, font, nullptr);
    if (size <= 0) return FONT_FILL_E_NO_LIST;
    // The extra zeroed byte ends the last name even if the font fills all size bytes without a
    // final NUL.
    std::unique_ptr<char[]> items(new (std::nothrow) char[size_t(size) + 1]());
    if (!items) return FONT_FILL_E_MEMORY;
    const int32_t count = font_queryInfo(FONT_INFO_ITEM_LIST, font, items.get());
    if (count <= 0) return FONT_FILL_E_EMPTY;
    xvt_list_suspend(ctl);
    const char* p = items.get();
    const char* end = items.get() + size;
    for (int32_t i = 0; i < count && p < end; ++i) {
        const char* name = p;
        // Steps over the name and its NUL, with the search bounded by end. For "AB", NUL, "C", NUL
        // (size 5), p goes 0, 3, 5 and the loop stops there even if count is larger.
        p += strnlen(p, size_t(end - p)) + 1;
        while (*name == ' ')
            ++name;
        xvt_list_add(ctl, -1, name);
    }
    xvt_list_resume(ctl);
    return 0;
}

// --- preview -----------------------------------------------------------------------------------

int font_drawPreview(WINDOW win, int, int id, FontHandle* font, const char* sample, int kind) {
    // Every outcome returns 0, so the caller cannot tell a drawn sample from a skipped one. Up to
    // the point where the item is whitened, an early return leaves the old picture standing.
    if (!font) return 0;
    float units = 0;
    font_queryInfo(FONT_INFO_UNITS, font, &units);
    if (units == 0) {
        if (dbg_switches().traceOn) ui_message("normHeight = 0");
        return 0;
    }
    // A bounded copy: the letter pairs are tried on it, never on the caller's text.
    char text[64];
    text_copy(text, sizeof text, sample ? sample : "Aa");
    const bool symbol = kind == FONT_PREVIEW_SYMBOL || kind == FONT_PREVIEW_SYMBOL_ITEM;
    // The symbol kinds show a single character, whatever the length of the sample.
    const int length = symbol ? std::min<int>(1, int(strlen(text))) : int(strlen(text));
    if (length == 0) return 0;

    SampleBox box;
    // Looks for characters that have a visible extent in this font: "Aa" is followed by "Bb", "Cc"
    // and so on until both sides of the box reach 0.01 of the character size. A first character of
    // 'Z' ends the search, so a font without usable glyphs cannot loop forever.
    for (;;) {
        box = measureSample(font, text, length, units);
        if (box.any && box.bottom - box.top >= 0.01 && box.right - box.left >= 0.01) break;
        if (text[0] == 'Z') return 0;
        text[0] = char(text[0] + 1);
        if (text[1]) text[1] = char(text[1] + 1);
    }

    WINDOW item = control(win, id);
    RCT rect;
    if (!item || !xvt_vobj_get_outer_rect(item, &rect)) return 0;
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    // The smaller ratio makes the sample fit both ways, with 4 pixels spare in height and 10 in
    // width. An item 120 by 60 and a box 1.2 by 0.7 give min(56 / 0.7, 110 / 1.2) = 80.
    const double scale =
        std::min((height - 4) / (box.bottom - box.top), (width - 10) / (box.right - box.left));
    xvt_dwin_draw_pict(win, NULL_WIN, &rect, nullptr, ROP_WHITE);
    // An item no higher than 4 or no wider than 10 pixels gives no positive scale. Without points
    // the vector would be empty and points[0] below invalid.
    if (!(scale > 0) || box.points <= 0) return 0;

    // Sized by the point counts that measureSample added up for the same text; the capacity is
    // passed along, and count receives the number used.
    std::vector<SamplePoint> points(size_t(box.points));
    int32_t count = 0;
    text_buildSampleOutline(font, text, length, scale, 0, points.data(), box.points, &count);
    auto fill = ui_services().fillOutline;
    if (!fill) {
        core_traceMissingService("fillOutline");
        return 0;
    }
    RCT extent;
    WINDOW picture = fill(&points[0].state, count, &extent);
    if (!picture) return 0;
    const int pw = extent.right - extent.left, ph = extent.bottom - extent.top;
    // Centres the picture: 80 pixels in an item of 120 start 20 from the left. A larger picture
    // starts at the item's edge, and the destination ends at the opposite edge, so it does not
    // reach over neighbouring controls.
    RCT dest = rect;
    dest.left = short(rect.left + std::max(0, (width - pw) / 2));
    dest.top = short(rect.top + std::max(0, (height - ph) / 2));
    dest.right = short(std::min<int>(rect.right, dest.left + pw));
    dest.bottom = short(std::min<int>(rect.bottom, dest.top + ph));
    xvt_dwin_draw_pict(win, picture, &dest, nullptr, ROP_COPY);
    // The picture belongs to this function once the service has returned it, and must be released
    // after drawing.
    xvt_vobj_destroy(picture);
    return 0;
}

// --- font choice dialog ------------------------------------------------------------------------

namespace {

// Carries the values into the dialog and back. It lives on the stack of font_chooseDialog, which
// is enough because the dialog runs modally. A negative mode means that the spacing choice is not
// offered.
struct FontChooserRecord {
    char dirName[32];
    char fontName[64];
    const char* note;
    int32_t mode;
    char character;
};

// Owns the preview font and the timer; record is only borrowed. Both modes start at -1, so the
// first valid mode differs from shownMode and gets displayed.
struct FontChooserState {
    FontChooserRecord* record = nullptr;
    FontHandle* preview = nullptr;
    std::string fontName;
    std::string dirName;
    int32_t mode = -1;
    int32_t shownMode = -1;
    long timer = 0;
    ~FontChooserState() {
        if (timer) xvt_timer_destroy(timer);
        font_close(preview);
    }
};

FontChooserState*& chooserState() {
    static FontChooserState* state = nullptr;
    return state;
}

// Closes the previous font before opening the next, so the state holds at most one handle. After a
// failed open the handle is null.
void chooserPreview(WINDOW win, FontChooserState* s) {
    font_close(s->preview);
    s->preview = nullptr;
    char name[64];
    text_copy(name, sizeof name, s->fontName);
    s->preview = font_open(FONT_LIST_FONTS, name, s->dirName.c_str(), 0);
    // A font that cannot be opened leaves the preview as it was.
    if (s->preview) font_drawPreview(win, 0, FONTDLG_PREVIEW, s->preview, "Aa", 1);
}

// The list's entry equal to or beginning with the text, ignoring case; -1 when none.
int findEntry(WINDOW list, const std::string& text, bool exact) {
    // Empty text would count as the beginning of every entry and pick the first row.
    if (text.empty()) return -1;
    char buf[128];
    for (int i = 0; i < xvt_list_count_all(list); ++i) {
        xvt_list_get_elt(list, i, buf, sizeof buf);
        const std::string entry = buf;
        if (entry.size() < text.size()) continue;
        // With exact set, "Rom" does not find "Roman"; without it, the first row beginning with
        // "Rom" is taken.
        if (exact && entry.size() != text.size()) continue;
        if (xvt_str_compare_ignoring_case(entry.substr(0, text.size()).c_str(), text.c_str()) == 0)
            return i;
    }
    return -1;
}

void refillChooserList(WINDOW win, FontChooserState* s) {
    WINDOW dirs = control(win, FONTDLG_DIRS);
    WINDOW list = control(win, FONTDLG_LIST);
    char name[128];
    // With no row selected the index is negative, and the first directory is used instead.
    xvt_list_get_elt(dirs, std::max(0, xvt_list_get_sel_index(dirs)), name, sizeof name);
    s->dirName = name;
    const DynArray* all = font_getDirList(FONT_LIST_FONTS);
    // The directory is looked up by its displayed name. If none matches, entry stays -1 and the
    // file list comes out empty.
    int32_t entry = -1;
    for (int32_t i = 0; all && i < all->count && entry < 0; ++i) {
        FontDirEntry e;
        if (arr_get(all, i, &e) == 0 &&
            xvt_str_compare_ignoring_case(fieldText(e.displayName, sizeof e.displayName).c_str(),
                                          name) == 0)
            entry = i;
    }
    font_fillFileListBox(list, FONT_LIST_FONTS, entry, FONT_KIND_SPACING);
    const std::string typed = itemText(win, FONTDLG_NAME, 64);
    // Chooses the row to select: a font whose full name stands in the name field goes before the
    // font chosen so far. If neither is in this directory, no row is selected and fontName keeps
    // its value, with which the preview is then tried.
    int at = findEntry(list, s->fontName, true);
    if (xvt_str_compare_ignoring_case(typed.c_str(), s->fontName.c_str()) != 0) {
        const int other = findEntry(list, typed, true);
        if (other >= 0) at = other;
    }
    if (at >= 0) {
        xvt_list_set_sel(list, at, true);
        char buf[128];
        s->fontName = xvt_list_get_elt(list, at, buf, sizeof buf);
    }
    chooserPreview(win, s);
}

void showMode(WINDOW win, FontChooserState* s) {
    // Runs after most control events, so it returns at once unless the mode has changed; otherwise
    // every event would move the text selection again.
    if (s->mode < 0 || s->mode == s->shownMode) return;
    const WINDOW group[3] = {control(win, FONTDLG_PAIRS), control(win, FONTDLG_WHOLE_FONT),
                             control(win, FONTDLG_ONE_CHAR)};
    xvt_ctl_check_radio_button(group[std::clamp(s->mode, 0, 2)], group, 3);
    show(win, FONTDLG_CHAR, s->mode == 2);
    if (s->mode == 2) {
        WINDOW c = control(win, FONTDLG_CHAR);
        const int len = int(itemText(win, FONTDLG_CHAR, 8).size());
        // Puts the caret behind the existing text, so that the next character typed becomes the
        // last one, which is the one the field keeps.
        xvt_ctl_set_text_sel(c, len, len);
    } else {
        xvt_ctl_set_text_sel(control(win, FONTDLG_NAME), 0, 0);
    }
    s->shownMode = s->mode;
}

void chooserControl(WINDOW win, FontChooserState* s, EVENT* ep) {
    const int id = ep->v.ctl.id;
    switch (id) {
        case FONTDLG_DIRS: {
            char name[128];
            WINDOW dirs = control(win, FONTDLG_DIRS);
            xvt_list_get_elt(dirs, std::max(0, xvt_list_get_sel_index(dirs)), name, sizeof name);
            // Selecting the same directory again changes nothing, so the list is not rebuilt and
            // the font not reopened.
            if (s->dirName != name) refillChooserList(win, s);
            break;
        }
        case FONTDLG_LIST: {
            WINDOW list = control(win, FONTDLG_LIST);
            const int at = xvt_list_get_sel_index(list);
            if (at < 0) break;
            char buf[128];
            const std::string name = xvt_list_get_elt(list, at, buf, sizeof buf);
            xvt_vobj_set_title(control(win, FONTDLG_NAME), name.c_str());
            if (name != s->fontName) {
                s->fontName = name;
                xvt_ctl_set_text_sel(control(win, FONTDLG_NAME), 0, 0);
                xvt_scr_set_focus_vobj(control(win, FONTDLG_NAME));
                chooserPreview(win, s);
            }
            if (ep->v.ctl.ci.v.lbox.dbl_click) {
                EVENT ok{};
                ok.type = E_CONTROL;
                ok.v.ctl.id = OK;
                chooserControl(win, s, &ok);
            }
            break;
        }
        case FONTDLG_NAME: {
            // Gaining or losing the focus also arrives as an event of the field, but the text has
            // not changed.
            if (ep->v.ctl.ci.v.edit.focus_change) break;
            const std::string typed = itemText(win, FONTDLG_NAME, 64);
            if (xvt_str_compare_ignoring_case(typed.c_str(), s->fontName.c_str()) == 0) break;
            WINDOW list = control(win, FONTDLG_LIST);
            // Completes while typing: "Ro" selects the first font that begins with it and previews
            // it, while the field keeps what was typed.
            const int at = findEntry(list, typed, false);
            if (at < 0) break;
            xvt_list_set_sel(list, at, true);
            char buf[128];
            s->fontName = xvt_list_get_elt(list, at, buf, sizeof buf);
            chooserPreview(win, s);
            break;
        }
        case FONTDLG_PAIRS:
        case FONTDLG_WHOLE_FONT:
        case FONTDLG_ONE_CHAR:
            // Relies on the three ids being consecutive in the order of showMode's group: pairs 0,
            // whole font 1, one character 2.
            s->mode = id - FONTDLG_PAIRS;
            break;
        case FONTDLG_CHAR: {
            if (ep->v.ctl.ci.v.edit.focus_change) break;
            // One character: the last one typed.
            const std::string typed = itemText(win, FONTDLG_CHAR, 32);
            if (typed.size() > 1)
                xvt_vobj_set_title(control(win, FONTDLG_CHAR),
                                   typed.substr(typed.size() - 1).c_str());
            break;
        }
        case OK: {
            // The result comes from the selected row, not from the name field, so a partly typed
            // name yields the complete font name. Without a selected row the dialog shows a
            // message and stays open.
            WINDOW list = control(win, FONTDLG_LIST);
            const int at = xvt_list_get_sel_index(list);
            char buf[128] = "";
            if (at >= 0) xvt_list_get_elt(list, at, buf, sizeof buf);
            if (!*buf) {
                ui_messageId(RES_STR_NO_FONT_NAME);
                break;
            }
            ui_dialogResult() = 1;
            FontChooserRecord* r = s->record;
            text_copy(r->fontName, sizeof r->fontName, buf);
            text_copy(r->dirName, sizeof r->dirName, s->dirName);
            r->mode = s->mode;
            r->character = itemText(win, FONTDLG_CHAR, 8).c_str()[0];
            xvt_vobj_destroy(win);
            return;
        }
        case CANCEL:
            xvt_vobj_destroy(win);
            return;
        default:
            break;
    }
    showMode(win, s);
}

}  // namespace

// Creation copies the record into the state, fills the directories and then the fonts; later
// events go to chooserControl. The directory must be selected before refillChooserList, which
// reads it back from the list.
long font_chooseDialogEvent(WINDOW win, EVENT* ep) {
    auto start = [&](FontChooserState* s) {
        auto* r = reinterpret_cast<FontChooserRecord*>(xvt_vobj_get_data(win));
        s->record = r;
        if (r->note && *r->note) xvt_vobj_set_title(control(win, FONTDLG_NOTE), r->note);
        if (const int32_t title = ui_takeDialogTitleId()) {
            char text[256];
            if (xvt_res_get_str(title, text, sizeof text))
                xvt_vobj_set_title(control(win, FONTDLG_TITLE), text);
        }
        s->fontName = fieldText(r->fontName, sizeof r->fontName);
        s->dirName = fieldText(r->dirName, sizeof r->dirName);
        WINDOW dirs = control(win, FONTDLG_DIRS);
        font_fillDirListBox(dirs, FONT_LIST_FONTS);
        char name[128];
        text_copy(name, sizeof name, s->dirName);
        ui_selectListItem(dirs, name, 1);
        // The caller asked for a font only: the spacing controls are hidden, and since the state's
        // mode stays -1, showMode leaves them alone.
        if (r->mode < 0) {
            for (int id : {FONTDLG_SPACING, FONTDLG_PAIRS, FONTDLG_WHOLE_FONT, FONTDLG_ONE_CHAR,
                           FONTDLG_CHAR})
                show(win, id, false);
        } else {
            s->mode = r->mode;
            xvt_vobj_set_title(control(win, FONTDLG_CHAR), " ");
            showMode(win, s);
        }
        xvt_vobj_set_title(control(win, FONTDLG_NAME), s->fontName.c_str());
        // The list shows the fonts of the directory from the start, not only after another
        // directory was chosen.
        refillChooserList(win, s);
        // Gives one more refill, and with it another drawing of the preview, after the creation
        // event is over.
        if (!s->fontName.empty()) s->timer = sys_startTimer(win);
        return true;
    };
    auto handle = [&](FontChooserState* s) {
        if (ep->type == E_TIMER) {
            // One tick is enough. The zero keeps the destructor from destroying the same timer a
            // second time.
            xvt_timer_destroy(s->timer);
            s->timer = 0;
            refillChooserList(win, s);
        } else if (ep->type == E_CONTROL) {
            chooserControl(win, s, ep);
        } else if (ep->type == E_CLOSE) {
            xvt_vobj_destroy(win);
        }
    };
    return handleWithState(win, ep, chooserState(), start, handle);
}

int font_chooseDialog(char* dirName, char* fontName, const char* note, int32_t* mode,
                      char* character) {
    // The caller's buffers must hold 32 and 64 bytes, since those sizes are used for reading and
    // writing. Null mode or character is allowed: a null mode hides the spacing choice, and
    // neither is written back.
    if (!dirName || !fontName) return 0;
    FontChooserRecord r{};
    text_copy(r.dirName, sizeof r.dirName, fieldText(dirName, 32));
    text_copy(r.fontName, sizeof r.fontName, fieldText(fontName, 64));
    r.note = note;
    r.mode = mode ? *mode : -1;
    r.character = character ? *character : ' ';
    if (runModal(RES_DLG_FONT_CHOOSER, font_chooseDialogEvent, &r)) {
        text_copy(dirName, 32, fieldText(r.dirName, sizeof r.dirName));
        text_copy(fontName, 64, fieldText(r.fontName, sizeof r.fontName));
        if (mode) *mode = r.mode;
        if (character) *character = r.character;
    }
    return ui_dialogResult();
}

// --- directory dialog --------------------------------------------------------------------------

int font_checkPath(const FontDirEntry* entry) {
    // Returns the id of the field to correct, or 0 when the entry is usable. The name is checked
    // first, so an entry with both fields wrong sends the user to the name.
    int field = 0;
    if (!entry || !*entry->displayName)
        field = PATHDLG_NAME;
    else {
        // Usable: a directory that can be entered. The current directory is never changed.
        const std::string path = fieldText(entry->path, sizeof entry->path);
        DIRECTORY dir;
        std::error_code ec;
        // Entering a directory needs search permission, hence X_OK. The error_code form reports a
        // missing path as false instead of throwing.
        if (path.empty() || !xvt_fsys_convert_str_to_dir(path.c_str(), &dir) ||
            !std::filesystem::is_directory(dir.path, ec) || ::access(dir.path, X_OK) != 0)
            field = PATHDLG_PATH;
    }
    if (field) xvt_scr_beep();
    return field;
}

namespace {

struct PathDialogRecord {
    int32_t list;
    DynArray* dirs;
};

// The array dirs is the caller's and is changed while the dialog runs; backup is the state's own
// copy. current holds the entry being edited, edited is its index in dirs, and loaded says that
// current really has one. While busy is set, events of the list are ignored.
struct PathDialogState {
    int32_t list = FONT_LIST_FONTS;
    DynArray* dirs = nullptr;
    DynArray* backup = nullptr;
    FontDirEntry current{};
    int32_t selected = -1;
    int32_t edited = -1;
    bool busy = false;
    bool loaded = false;
    ~PathDialogState() { arr_destroy(backup); }
};

PathDialogState*& pathState() {
    static PathDialogState* state = nullptr;
    return state;
}

void refillPaths(WINDOW win, PathDialogState* s) {
    // Rebuilding the list and setting its selection can raise list events of their own, which must
    // not be taken for a choice by the user.
    s->busy = true;
    WINDOW list = control(win, PATHDLG_LIST);
    fillFromArray(list, s->dirs, false);
    if (s->selected >= 0) xvt_list_set_sel(list, s->selected, true);
    s->busy = false;
}

void showEntry(WINDOW win, const FontDirEntry& e) {
    xvt_vobj_set_title(control(win, PATHDLG_NAME),
                       fieldText(e.displayName, sizeof e.displayName).c_str());
    xvt_vobj_set_title(control(win, PATHDLG_PATH), fieldText(e.path, sizeof e.path).c_str());
    xvt_ctl_set_checked(control(win, PATHDLG_COPY), (e.flags & FONT_DIR_COPY) != 0);
}

// Takes over the name, the path and the copy flag only; the entry's other flags and members stay
// as they were.
void readEntry(WINDOW win, FontDirEntry* e) {
    text_copy(e->displayName, sizeof e->displayName, itemText(win, PATHDLG_NAME, 31));
    text_copy(e->path, sizeof e->path, itemText(win, PATHDLG_PATH, 255));
    if (xvt_ctl_is_checked(control(win, PATHDLG_COPY)))
        e->flags |= FONT_DIR_COPY;
    else
        e->flags &= ~FONT_DIR_COPY;
}

// Stores the edited entry back when it is usable; otherwise the field to correct is selected and
// the answer is false.
bool storeEdited(WINDOW win, PathDialogState* s) {
    // With nothing being edited there is nothing to check, and the caller may go on.
    if (s->edited < 0 || !s->loaded) return true;
    readEntry(win, &s->current);
    FontDirEntry copy = s->current;
    if (const int field = font_checkPath(&copy)) {
        // The list may already show the row the user clicked; the selection goes back to the
        // rejected entry, so that list and fields agree again.
        s->selected = s->edited;
        refillPaths(win, s);
        selectField(win, field);
        return false;
    }
    arr_set(s->dirs, s->edited, &s->current);
    return true;
}

void noSelection(WINDOW win, PathDialogState* s) {
    xvt_vobj_set_title(control(win, PATHDLG_NAME), "");
    xvt_vobj_set_title(control(win, PATHDLG_PATH), "");
    s->selected = s->edited = -1;
    s->loaded = false;
    for (int id : {PATHDLG_UP, PATHDLG_DOWN, PATHDLG_DELETE, PATHDLG_COPY})
        enable(win, id, false);
}

// What follows a change of the list's selection and the close of the dialog: the entry edited
// so far is stored (or, when unusable, kept in the dialog: false) and the selected row is loaded.
bool handleSelection(WINDOW win, PathDialogState* s, bool cancel) {
    s->busy = true;
    // Read before storing, because refillPaths sets the list back to the entry edited so far; the
    // row is selected again afterwards.
    const int row = xvt_list_get_sel_index(control(win, PATHDLG_LIST));
    bool ok = true;
    // Without a row, or on cancel, the fields are emptied and nothing is stored.
    if (row < 0 || cancel) {
        noSelection(win, s);
    } else if ((ok = storeEdited(win, s))) {
        refillPaths(win, s);
        xvt_list_set_sel(control(win, PATHDLG_LIST), row, true);
        s->busy = true;
        arr_get(s->dirs, row, &s->current);
        showEntry(win, s->current);
        s->selected = s->edited = row;
        s->loaded = true;
        enable(win, PATHDLG_UP, s->dirs->count > 1);
        enable(win, PATHDLG_DOWN, s->dirs->count > 1);
        enable(win, PATHDLG_DELETE, true);
    }
    s->busy = false;
    enable(win, PATHDLG_COPY, s->selected >= 0);
    return ok;
}

void moveEntry(WINDOW win, PathDialogState* s, int by) {
    const int32_t from = s->selected, to = from + by;
    // Up on the first row and down on the last end here, as does a move without a selection.
    if (from < 0 || to < 0 || to >= s->dirs->count) return;
    // Typed changes are still in current; they must reach the array before the swap, which copies
    // entries from there.
    if (!storeEdited(win, s)) return;
    FontDirEntry a, b;
    arr_get(s->dirs, from, &a);
    arr_get(s->dirs, to, &b);
    arr_set(s->dirs, from, &b);
    arr_set(s->dirs, to, &a);
    // The edited index follows the entry, so current is later stored into the right row.
    s->selected = s->edited = to;
    refillPaths(win, s);
}

void pathControl(WINDOW win, PathDialogState* s, EVENT* ep) {
    const int id = ep->v.ctl.id;
    switch (id) {
        case PATHDLG_LIST:
            if (!s->busy) handleSelection(win, s, false);
            break;
        case PATHDLG_PATH:
        case PATHDLG_NAME:
            if (ep->v.ctl.ci.v.edit.focus_change || s->selected < 0) break;
            readEntry(win, &s->current);
            if (id == PATHDLG_NAME) {
                // The row shows the new name; the entry is stored when the selection moves.
                FontDirEntry row;
                // Starts from the stored entry so that only its name changes; a path still being
                // typed is not put into the array before storeEdited has checked it.
                arr_get(s->dirs, s->selected, &row);
                text_copy(row.displayName, sizeof row.displayName,
                          fieldText(s->current.displayName, sizeof s->current.displayName));
                arr_set(s->dirs, s->selected, &row);
                refillPaths(win, s);
            }
            break;
        case PATHDLG_COPY:
            // The handler flips the mark itself, then readEntry takes the new state into the
            // flags.
            xvt_ctl_set_checked(control(win, id), !xvt_ctl_is_checked(control(win, id)));
            readEntry(win, &s->current);
            break;
        case PATHDLG_UP:
            moveEntry(win, s, -1);
            break;
        case PATHDLG_DOWN:
            moveEntry(win, s, 1);
            break;
        case PATHDLG_NEW: {
            // The entry edited so far must be usable before another is added, since current is
            // about to be overwritten.
            if (s->selected >= 0 && !storeEdited(win, s)) break;
            FontDirEntry empty{};
            s->current = empty;
            showEntry(win, empty);
            // The new entry has neither name nor path, so storeEdited refuses it until both are
            // filled in; deleting it or cancelling the dialog also gets rid of it.
            arr_append(s->dirs, &empty);
            s->selected = s->edited = s->dirs->count - 1;
            s->loaded = true;
            refillPaths(win, s);
            for (int c : {PATHDLG_UP, PATHDLG_DOWN})
                enable(win, c, s->dirs->count > 1);
            enable(win, PATHDLG_DELETE, true);
            enable(win, PATHDLG_COPY, true);
            break;
        }
        case PATHDLG_DELETE:
            if (s->selected < 0) break;
            arr_delete(s->dirs, s->selected, 1);
            // Forgets the edited index at once, because the next entry has moved into that place
            // and must not be overwritten by the deleted one's data.
            s->selected = s->edited = -1;
            s->loaded = false;
            refillPaths(win, s);
            handleSelection(win, s, true);
            break;
        case PATHDLG_SET: {
            auto choose = font_services().chooseDirectory;
            if (!choose) break;
            std::string start = itemText(win, PATHDLG_PATH, 255);
            // The chooser starts at the path in the field, or at the program's directory when the
            // field is empty.
            if (start.empty()) start = sys_programDir();
            DirRecord dir{};
            text_copy(dir.path, sizeof dir.path, start);
            char chosen[256] = "";
            if (choose(&dir, RES_STR_CHOOSE_DIRECTORY, chosen, sizeof chosen) == 2) {
                xvt_vobj_set_title(control(win, PATHDLG_PATH), chosen);
                // Reads the new path into current straight away, without relying on an edit event
                // from setting the text. With no entry selected the path stays in the field only.
                if (s->selected >= 0) readEntry(win, &s->current);
            }
            break;
        }
        case OK:
            // Stores the last edited entry as well; if it is unusable, the dialog stays open with
            // the faulty field selected.
            if (!handleSelection(win, s, false)) break;
            ui_dialogResult() = 1;
            font_addDriverSources(s->list, s->dirs);
            xvt_vobj_destroy(win);
            break;
        case CANCEL: {
            // Refills the same array instead of replacing it, because the caller holds the
            // pointer. This also brings back the pseudo directories removed at creation.
            arr_clear(s->dirs);
            for (int32_t i = 0; i < s->backup->count; ++i) {
                FontDirEntry e;
                arr_get(s->backup, i, &e);
                arr_append(s->dirs, &e);
            }
            xvt_vobj_destroy(win);
            break;
        }
        default:
            break;
    }
}

}  // namespace

long font_pathDialogEvent(WINDOW win, EVENT* ep) {
    auto start = [&](PathDialogState* s) {
        auto* r = reinterpret_cast<PathDialogRecord*>(xvt_vobj_get_data(win));
        s->list = r->list;
        s->dirs = r->dirs;
        // Cloned before the pseudo directories are removed, so that a cancel restores the complete
        // list.
        s->backup = arr_clone(r->dirs);
        if (!s->backup) return false;
        // With the pseudo directories gone, a row number is also the array index: in A, pseudo, B
        // the row of B would be 1 but its index 2. Going backwards keeps a deletion from shifting
        // entries not yet visited.
        for (int32_t i = s->dirs->count - 1; i >= 0; --i) {
            FontDirEntry e;
            if (arr_get(s->dirs, i, &e) == 0 && (e.flags & FONT_DIR_PSEUDO))
                arr_delete(s->dirs, i, 1);
        }
        noSelection(win, s);
        refillPaths(win, s);
        return true;
    };
    auto handle = [&](PathDialogState* s) {
        if (ep->type == E_CONTROL) {
            pathControl(win, s, ep);
        } else if (ep->type == E_CLOSE) {
            // Closing the window counts as cancel; destroying it alone would leave the changes in
            // the caller's array.
            EVENT cancel{};
            cancel.type = E_CONTROL;
            cancel.v.ctl.id = CANCEL;
            pathControl(win, s, &cancel);
        }
    };
    return handleWithState(win, ep, pathState(), start, handle);
}

// Returns 1 after OK, with dirs changed in place and without its pseudo directories, and 0 after a
// cancel or for a null array.
int font_runPathDialog(int32_t list, DynArray* dirs) {
    if (!dirs) return 0;
    PathDialogRecord r{list, dirs};
    return runModal(RES_DLG_FONT_PATHS, font_pathDialogEvent, &r);
}
