/*
 * Runs the window in which the spacing of character pairs of one font is edited: a grid to pick
 * the pair, a preview whose right glyph can be dragged, and five value fields with scroll bars and
 * buttons. kern_openEditor builds it and kern_win_cb receives its events. A new value arrives in
 * fieldValue, becomes pairValue once the preview follows, and is handed to kern_storePair before
 * the pair changes or the window closes. The right glyph is drawn inverting, so a second drawing
 * at the same place erases it; the order of drawing and assigning values depends on that.
 */
#include "fonts/ui/spacing_editor.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "core/services_record.h"
#include "core/ui/core_reports.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "document/doc_services.h"
#include "document/ui/doc_registry.h"
#include "exchange/ui/bitmap_picture.h"
#include "exchange/ui/contour_picture.h"
#include "fonts/font_manager.h"
#include "fonts/ui/font_choosers.h"
#include "fonts/ui/font_reports.h"
#include "platform/codepage.h"
#include "platform/text.h"

namespace {

// Shared by the open editors: their list, the characters last used on either side, which the next
// editor starts with, and the nesting depth of events.
SpacingEditorModule gModule;

constexpr int kMenuBar = 9001;
// The popups that make no sense in the editor's window.
constexpr long kRemovedPopups[] = {768, 1024, 1536, 1792, 2048};

constexpr int kCellWidth = 15;
constexpr int kCellHeight = 18;
// The grid is 32 cells of 15 by 7 cells of 18 pixels, so its last lines fall on 5 + 480 = 485 and
// 5 + 126 = 131. The rectangle ends one pixel further because its right and bottom edges do not
// belong to it.
constexpr short kGridTop = 5, kGridLeft = 5, kGridBottom = 132, kGridRight = 486;
constexpr short kPreviewGap = 60;  // from the grid's bottom to the preview

struct FieldPlace {
    short top, left, height, width;
    int limit;
};
// One row for each KERN_FIELD_ index, in the order height, left, right, spacing, memory. The tops
// count from the grid's bottom: 132 + 20 puts the fields at 152 to 177, inside the gap above the
// preview. The last number is the text limit given to the edit control.
constexpr FieldPlace kFields[5] = {
    {20, 20, 25, 60, 10},  {20, 100, 25, 25, 1},  {20, 200, 25, 25, 1},
    {20, 270, 25, 60, 10}, {20, 400, 25, 60, 10},
};
constexpr short kLabelTop = 15;
constexpr short kScrollWidth = 13;

// A string that cannot be loaded gives its number, such as "# 17", so that a label or button still
// shows something.
std::string resText(int id) {
    char text[256];
    if (!xvt_res_get_str(id, text, sizeof text)) return "# " + std::to_string(id);
    return text;
}

// The question text with the font's name in place of its "%s"; never used as a format.
std::string withName(int id, const char* name) {
    std::string text = resText(id);
    if (size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, name);
    return text;
}

// Derived from gridRect, so kern_layout must have run before the first call.
RCT kern_fieldRect(const KernEditor* e, int i) {
    const FieldPlace& f = kFields[i];
    const short top = short(e->gridRect.bottom + f.top);
    return RCT{top, f.left, short(top + f.height), short(f.left + f.width)};
}

RCT kern_scrollRect(const KernEditor* e, int i) {
    RCT f = kern_fieldRect(e, i);
    return RCT{f.top, short(f.right + 1), f.bottom, short(f.right + 1 + kScrollWidth)};
}

// Needs the rectangles of kern_layout. The ids up to KERN_BTN_DONE form a column at the right, 40
// pixels apart and counted upwards from the preview's bottom: id 4 ends there, id 0 ends 160
// pixels higher.
RCT kern_buttonRect(const KernEditor* e, int id) {
    if (id <= KERN_BTN_DONE) {
        RCT client;
        xvt_vobj_get_client_rect(e->doc.window, &client);
        const short bottom = short(e->previewRect.bottom - (4 - id) * 40);
        return RCT{short(bottom - 20), short(client.right - 110), bottom, short(client.right - 10)};
    }
    if (id == KERN_BTN_SWAP) {
        RCT f = kern_fieldRect(e, KERN_FIELD_LEFT);
        RCT s = kern_scrollRect(e, KERN_FIELD_LEFT);
        RCT g = kern_fieldRect(e, KERN_FIELD_RIGHT);
        // Centred in the gap between the left scroll bar and the right field. The bar ends at 139
        // and the field starts at 200, so mid is 169 and the button runs from 147 to 192.
        const short mid = short((s.right + g.left) / 2), midV = short((f.top + f.bottom) / 2);
        return RCT{short(midV - 6), short(mid - 22), short(midV + 6), short(mid + 23)};
    }
    RCT f = kern_fieldRect(e, KERN_FIELD_SPACING);
    RCT s = kern_scrollRect(e, KERN_FIELD_SPACING);
    RCT g = kern_fieldRect(e, KERN_FIELD_MEMORY);
    const short mid = short((s.right + g.left) / 2);
    // The two memory buttons share one gap: with the fields at 152 to 177, this one takes 152 to
    // 164 and the other 165 to 177.
    if (id == KERN_BTN_TO_MEMORY)
        return RCT{f.top, short(mid - 22), short(f.top + 12), short(mid + 23)};
    return RCT{short(f.bottom - 12), short(mid - 22), f.bottom, short(mid + 23)};
}

// The returned pointer may point into holder, so holder must outlive its use. The string ids are
// indexed by button id and must keep that order.
const char* buttonText(int id, std::string* holder) {
    static const int ids[] = {RES_STR_KERN_RESET_PAIR, RES_STR_KERN_RESET_TABLE, RES_STR_KERN_LOAD,
                              RES_STR_KERN_SAVE, RES_STR_KERN_DONE};
    if (id <= KERN_BTN_DONE) {
        *holder = resText(ids[id]);
        return holder->c_str();
    }
    return id == KERN_BTN_SWAP ? "<-->" : id == KERN_BTN_TO_MEMORY ? "--->" : "<---";
}

// The drawing tools are saved and put back, so a caller's pen, brush and mode survive. The hollow
// pen keeps an outline from being drawn around the area.
void fillRect(WINDOW win, const RCT& r, COLOR colour) {
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    CBRUSH brush{PAT_SOLID, colour};
    xvt_dwin_set_cbrush(win, &brush);
    xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
    xvt_dwin_set_draw_mode(win, M_COPY);
    xvt_dwin_draw_rect(win, &r);
    xvt_dwin_set_draw_ctools(win, &saved);
}

// The code must be 32 or more, as the grid starts there. Code 65 gives row 1 and column 1, hence
// left 5 + 15 = 20 and top 5 + 18 = 23.
RCT cellRect(const KernEditor* e, uint8_t code) {
    const int row = (code - 32) / 32, column = (code - 32) % 32;
    const short left = short(e->gridRect.left + column * kCellWidth);
    const short top = short(e->gridRect.top + row * kCellHeight);
    return RCT{top, left, short(top + kCellHeight), short(left + kCellWidth)};
}

void drawCellText(KernEditor* e, uint8_t code) {
    WINDOW win = e->doc.window;
    RCT cell = cellRect(e, code);
    // The code is converted for display alone; the cell's position and the stored characters keep
    // the unconverted code.
    char text[2] = {char(cp_oemToChar(code)), 0};
    xvt_dwin_set_font(win, e->gridFont);
    xvt_dwin_set_fore_color(win, COLOR_BLACK);
    xvt_dwin_set_draw_mode(win, M_COPY);
    xvt_dwin_draw_text(win, cell.left + 3, cell.bottom - 4, text, 1);
}

// Inverts the glyph into the window: one call shows it, a second with the same picture and
// rectangle takes it away. Callers must therefore erase before they change the picture, the
// position or the spacing value.
void drawRightGlyph(KernEditor* e, const RCT& at) {
    if (e->pictures[1])
        bmp_drawResourceBitmap(e->doc.window, 0, e->pictures[1], nullptr, &at, COLOR_BLACK, 0,
                               BMP_MODE_NOT_XOR);
}

void refresh(KernEditor* e, int field) {
    ui_refreshValueField(e->doc.window, e->fields, field);
}

// Replaces the right glyph by the one at the field value's place.
void takeFieldValue(KernEditor* e) {
    // This first drawing erases the glyph and still needs the old pairValue; the second shows it
    // at the new one. Assigning the value earlier would leave the old image standing.
    kern_drawPair(e, 1);
    e->kern.pairValue = e->kern.fieldValue;
    refresh(e, KERN_FIELD_SPACING);
    kern_drawPair(e, 1);
    e->kern.pairChanged = 1;
}

// Reading the table replaces the value the glyph was drawn with, so it can no longer be erased by
// a second drawing; the whole preview is repainted instead.
void showStoredPair(KernEditor* e) {
    kern_showPairFromTable(&e->kern);
    refresh(e, KERN_FIELD_SPACING);
    xvt_dwin_invalidate_rect(e->doc.window, &e->previewRect);
}

// Takes the popups away that the editor's window has no use for.
void removePopups(WINDOW win) {
    // Closes the gaps in place: kept cannot overtake the entry being read, so no unread entry is
    // overwritten. A tag of 0 ends the list.
    MENU_ITEM* tree = xvt_menu_get_tree(win);
    if (!tree) return;
    int kept = 0;
    for (MENU_ITEM* it = tree; it->tag != 0; ++it) {
        if (std::find(std::begin(kRemovedPopups), std::end(kRemovedPopups), it->tag) !=
            std::end(kRemovedPopups)) {
            MENU_ITEM gone = *it;
            gone.child = nullptr;
            // A dropped entry is overwritten or left behind the new end, where freeing the tree no
            // longer reaches it, so its text and submenu are freed here.
            xvt_mem_free(gone.text);
            xvt_res_free_menu_tree(it->child);
            continue;
        }
        tree[kept++] = *it;
    }
    // After a removal the old end mark lies further back, so a new one must follow the last entry
    // kept.
    tree[kept] = MENU_ITEM{};
    xvt_menu_set_tree(win, tree);
    xvt_res_free_menu_tree(tree);
}

// The handles are cleared as they are destroyed, so a repeated call does nothing and kern_resize
// passes over the missing controls.
void destroyControls(KernEditor* e) {
    for (ValueField& f : e->fields) {
        if (f.textEdit) xvt_tx_destroy(f.textEdit);
        f.textEdit = nullptr;
    }
    for (WINDOW& b : e->buttons) {
        if (b) xvt_vobj_destroy(b);
        b = NULL_WIN;
    }
    for (WINDOW& s : e->scrollBars) {
        if (s) xvt_vobj_destroy(s);
        s = NULL_WIN;
    }
}

// Frees the editor and what it owns, but not its window: that is already being destroyed or was
// not created. The pointer is invalid afterwards.
void kern_destroy(KernEditor* e) {
    for (int side = 0; side < 2; ++side) {
        // An empty side (0) leaves the remembered character as it was.
        if (e->kern.characters[side]) gModule.lastCharacters[side] = e->kern.characters[side];
        if (e->pictures[side]) bmp_destroyPicture(e->pictures[side]);
        e->pictures[side] = NULL_WIN;
    }
    if (e->gridFont) xvt_font_destroy(e->gridFont);
    // Taken off the list before the delete, so that kern_editorOf cannot find a freed editor for a
    // late event.
    auto& list = gModule.editors;
    list.erase(std::remove(list.begin(), list.end(), e), list.end());
    delete e;
}

// Gives keys the step codes that go to the same functions as the scroll bars' codes. 0 means no
// step key; the caller tests for it, so the step constants must differ from 0.
int32_t stepOfKey(int ch) {
    switch (ch) {
        case K_UP:
            return KERN_STEP_UP;
        case K_DOWN:
            return KERN_STEP_DOWN;
        case K_PREV:
            return KERN_STEP_PAGE_UP;
        case K_NEXT:
            return KERN_STEP_PAGE_DOWN;
        case K_HOME:
            return KERN_STEP_HOME;
        case K_END:
            return KERN_STEP_END;
        default:
            return 0;
    }
}

void selectAll(TXEDIT tx) {
    if (tx) xvt_tx_set_sel(tx, 0, SHRT_MAX);
}

// The right and bottom edges are outside, in line with the grid's extra pixel.
bool inside(const RCT& r, PNT p) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

}  // namespace

SpacingEditorModule& kern_module() {
    return gModule;
}

void kern_resetModule() {
    // Either the destroy event or the check at the end takes the last editor off the list, so the
    // loop comes to an end. Unsaved changes are dropped without a question.
    while (!gModule.editors.empty()) {
        KernEditor* e = gModule.editors.back();
        if (e->doc.window) {
            destroyControls(e);
            doc_unregisterWindow(e->doc.window);
            // Destroying the window can free e, so the handle is copied and the member cleared
            // first. Events that arrive meanwhile see no window and leave the fields alone.
            WINDOW win = e->doc.window;
            e->doc.window = NULL_WIN;
            xvt_vobj_destroy(win);
        }
        // The destroy event freed it, unless the window was gone already.
        if (!gModule.editors.empty() && gModule.editors.back() == e) kern_destroy(e);
    }
    gModule = SpacingEditorModule{};
}

// The window's data is the address of the editor's doc member, as given by kern_openEditor. It is
// compared with the listed editors rather than cast, so another kind of window or an editor
// already freed gives null.
KernEditor* kern_editorOf(WINDOW win) {
    const long data = win ? xvt_vobj_get_data(win) : 0;
    for (KernEditor* e : gModule.editors)
        if (reinterpret_cast<long>(&e->doc) == data) return e;
    return nullptr;
}

int kern_hasGlyph(const KernEditor* e, uint8_t code) {
    return font_hasGlyph(&e->kern.font, code);
}

// --- opening, layout and drawing -----------------------------------------------------------

int kern_openEditor(char* fontName, char* dirName) {
    // Both names are in and out: with an empty font name the user's choice is copied back, so the
    // buffers must hold 256 and 76 bytes. Returns -1 when the dialog was cancelled, 1 when a table
    // was computed without opening a window, and otherwise 0, whether or not the editor opened.
    if (!fontName || !dirName) return 0;
    if (!*fontName) {
        char dir[32], name[64];
        text_copy(dir, sizeof dir, dirName);
        name[0] = 0;
        int32_t action = 0;
        char character = 'A';
        ui_dialogTitleId() = RES_STR_KERN_TITLE;
        if (!font_chooseDialog(dir, name, nullptr, &action, &character)) return -1;
        text_copy(fontName, 256, name);
        text_copy(dirName, 76, dir);
        // Mode 0 goes on to the editor. Modes 1 and 2 compute spacing instead, passed on as 0 for
        // the whole font and 1 for the one character.
        if (action == 1 || action == 2) {
            kern_computeTable(fontName, dirName, action - 1, uint8_t(character));
            return 1;
        }
    }
    auto* e = new (std::nothrow) KernEditor{};
    if (!e) return 0;
    e->kern.height = KERN_START_HEIGHT;
    if (!kern_loadFont(&e->kern, fontName, dirName)) {
        delete e;
        return 0;
    }
    // Listed before the window exists, because creating it can already send events and kern_win_cb
    // finds the editor through the list. Until doc.window is set, resizing and painting do
    // nothing.
    gModule.editors.push_back(e);
    e->doc.mode = DOC_MODE_SPACING_EDITOR;
    e->doc.unit = 0;
    e->gridFont = xvt_font_create();
    xvt_font_set_family(e->gridFont, "fixed");
    xvt_font_set_size(e->gridFont, 10);
    e->currentField = KERN_FIELD_LEFT;
    // In the order of the field indexes. The fields write straight into the editor through these
    // addresses, so an editor must stay where it was allocated.
    void* targets[5] = {&e->kern.height, &e->kern.characters[0], &e->kern.characters[1],
                        &e->kern.fieldValue, &e->kern.memory};
    for (int i = 0; i < 5; ++i) {
        const bool character = i == KERN_FIELD_LEFT || i == KERN_FIELD_RIGHT;
        e->fields[i].type = character ? VALUE_FIELD_CHAR : VALUE_FIELD_LENGTH;
        e->fields[i].width = character ? 1 : 8;
        e->fields[i].precision = character ? 0 : 3;
        e->fields[i].target = targets[i];
        e->labels[i] = resText(RES_STR_KERN_LABEL_FIRST + i);
        e->fields[5 + i].type = VALUE_FIELD_TEXT;
        // Points into the label's own buffer, so the label must not be changed after this.
        e->fields[5 + i].target = e->labels[i].data();
    }

    WINDOW win = xvt_win_create(W_DOC, nullptr, fontName, kMenuBar, TASK_WIN,
                                WSF_SIZE | WSF_CLOSE | WSF_DECORATED, EM_ALL, kern_win_cb,
                                reinterpret_cast<long>(&e->doc));
    if (!win) {
        kern_destroy(e);
        return 0;
    }
    // Must precede kern_resize, which returns at once without a window. That call also sets
    // gridRect, from which the places of the fields, bars and buttons below are derived.
    e->doc.window = win;
    doc_registerWindow(win, fontName);
    // The window may have come smaller than the editor's least size.
    kern_resize(e);

    XVT_FNTID font = xvt_font_create();
    xvt_font_set_family(font, "helvetica");
    xvt_font_set_size(font, 8);
    for (int i = 0; i < 5; ++i) {
        RCT r = kern_fieldRect(e, i);
        e->fields[i].textEdit = xvt_tx_create(win, &r, font, kFields[i].limit);
    }
    xvt_font_destroy(font);
    // The three bars belong to the left, right and spacing fields; field index and control id run
    // in step from their first constant.
    for (int i = 0; i < 3; ++i) {
        RCT r = kern_scrollRect(e, KERN_FIELD_LEFT + i);
        e->scrollBars[i] = xvt_ctl_create(WC_VSCROLL, &r, "", win, 0, 0, KERN_SCROLL_LEFT + i);
    }
    for (int id = 0; id < 8; ++id) {
        RCT r = kern_buttonRect(e, id);
        std::string holder;
        e->buttons[id] = xvt_ctl_create(WC_PUSHBUTTON, &r, buttonText(id, &holder), win, 0, 0, id);
    }
    for (int i = 0; i < 5; ++i)
        refresh(e, i);
    xvt_tx_set_active(e->fields[KERN_FIELD_LEFT].textEdit);
    xvt_vobj_set_visible(win, true);

    // A remembered character this font has no glyph for is refused, and that side stays empty.
    kern_setCharacter(e, gModule.lastCharacters[0], 0);
    kern_setCharacter(e, gModule.lastCharacters[1], 1);
    removePopups(win);
    if (auto update = doc_viewServices().updateMenus)
        update(&e->doc);
    else
        core_traceMissingService("updateMenus");
    return 0;
}

// The grid is fixed and the preview takes the rest of the window, from 132 + 60 = 192 down. The
// 120 pixels spared at the right hold the button column.
void kern_layout(KernEditor* e) {
    RCT client;
    xvt_vobj_get_client_rect(e->doc.window, &client);
    e->gridRect = RCT{kGridTop, kGridLeft, kGridBottom, kGridRight};
    e->previewRect = RCT{short(kGridBottom + kPreviewGap), 5, short(client.bottom - 5),
                         short(client.right - 120)};
}

// Finds one scale for the whole font, so that the preview keeps its size and baseline when the
// characters change. Needs the previewRect of kern_layout; glyphs without points are passed over.
void kern_computeScale(KernEditor* e) {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, advMin = 0, advMax = 0;
    bool any = false;
    for (const FntCharRecord& r : e->kern.font.charTable) {
        if (r.pointCount <= 0) continue;
        const double s = r.scale;
        auto take = [&](double& lo, double& hi, double a, double b) {
            // The first glyph sets the limits and later ones widen them. The flag may change after
            // the three calls and not between them, or the later ranges would start from 0.
            lo = any ? std::min(lo, a * s) : a * s;
            hi = any ? std::max(hi, b * s) : b * s;
        };
        take(xMin, xMax, r.xMin, r.xMax);
        take(yMin, yMax, r.yMin, r.yMax);
        take(advMin, advMax, r.advance, r.advance);
        any = true;
    }
    // The width leaves room for the widest advance followed by the furthest right edge. With xMin
    // 0, xMax 8500 and advances from 3000 to 9000, left is -2120 and right 23080, a span of 25200;
    // a usable width of 504 pixels gives a scale of 0.02.
    const double left = std::min({0.0, xMin, advMin - 5120});
    const double right = std::max(xMax, advMax) + advMax + 5080;
    const RCT& p = e->previewRect;
    const double W = p.right - p.left - 10, H = p.bottom - p.top - 10;
    const double spanY = yMax - std::min(yMin, 0.0);
    double scale = W / (right - left);
    if (spanY > 0) scale = std::min(scale, H / spanY);
    // The scale must stay positive even in a window without room, because kern_beginDrag divides
    // by it.
    e->previewScale = scale > 0 ? scale : 0.001;
    e->leftEdge = left;
    // Puts the font's lowest point 5 pixels above the preview's bottom. A yMin of -2000 at scale
    // 0.02 lifts the baseline 40 pixels above that.
    e->baselineY = int32_t(p.bottom - 5 + std::min(yMin, 0.0) * e->previewScale);
    e->originX = int32_t(p.left + 5 + (W - (right - left) * e->previewScale) / 2);
}

// Turns a character's outline into a picture at the current scale, so it must run again whenever
// the character or previewScale changes. An empty side is left alone.
void kern_buildPicture(KernEditor* e, int which) {
    const uint8_t c = e->kern.characters[which];
    if (!c) return;
    int32_t count = 0;
    kern_outlinePoints(&e->kern.font, c, e->previewScale, e->kern.subdivision,
                       e->kern.points[which].get(), e->kern.pointCapacity, &count);
    e->kern.pointCounts[which] = count;
    if (e->pictures[which]) bmp_destroyPicture(e->pictures[which]);
    RCT size;
    e->pictures[which] = bmp_fillOutline(e->kern.points[which].get(), count, &size);
    // The picture spares a pixel on each side of the points' extent; its first row is the
    // highest y.
    int minX = INT_MAX, maxY = INT_MIN;
    const int16_t* pts = e->kern.points[which].get();
    for (int32_t i = 0; i < count; ++i)
        minX = std::min<int>(minX, pts[3 * i + 1]), maxY = std::max<int>(maxY, pts[3 * i + 2]);
    // Without a picture the box is emptied here, before minX and maxY, which may still hold their
    // start values, are used.
    if (!e->pictures[which]) {
        e->pictureBoxes[which] = RCT{};
        return;
    }
    const short left = short(minX - 1), high = short(maxY + 1);
    // The box is relative to the glyph's origin with y upwards, so its top holds the lower value;
    // kern_drawPair turns it over. A highest y of 30 and a picture 33 high give -2 to 31, drawn
    // from 169 to 202 on a baseline of 200.
    e->pictureBoxes[which] = RCT{short(high - size.bottom), left, high, short(left + size.right)};
}

void kern_drawGrid(KernEditor* e) {
    WINDOW win = e->doc.window;
    const RCT& g = e->gridRect;
    DRAW_CTOOLS saved;
    xvt_dwin_get_draw_ctools(win, &saved);
    xvt_dwin_set_std_cpen(win, TL_PEN_BLACK);
    xvt_dwin_set_draw_mode(win, M_COPY);
    for (int c = 0; c <= 32; ++c) {
        const short x = short(g.left + c * kCellWidth);
        xvt_dwin_draw_set_pos(win, PNT{g.top, x});
        xvt_dwin_draw_line(win, PNT{short(g.top + 7 * kCellHeight), x});
    }
    for (int r = 0; r <= 7; ++r) {
        const short y = short(g.top + r * kCellHeight);
        xvt_dwin_draw_set_pos(win, PNT{y, g.left});
        xvt_dwin_draw_line(win, PNT{y, short(g.left + 32 * kCellWidth)});
    }
    // Counted in an int, since a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int code = 32; code <= 255; ++code) {
        drawCellText(e, uint8_t(code));
        if (!kern_hasGlyph(e, uint8_t(code))) {
            RCT cell = cellRect(e, uint8_t(code));
            sys_greyRect(win, PNT{short(cell.top + 1), short(cell.left + 1)},
                         PNT{cell.bottom, cell.right});
        }
    }
    xvt_dwin_set_draw_ctools(win, &saved);
    // The cells have just been painted without marks, so inverting is enough and nothing needs
    // clearing.
    kern_markPair(e, 0);
}

// Inverts the left half of the left character's cell and the right half of the right one's; a
// character used on both sides gets a full cell. Without redraw the call is a toggle and takes
// existing marks off.
void kern_markPair(KernEditor* e, int16_t redraw) {
    WINDOW win = e->doc.window;
    for (int side = 0; side < 2; ++side) {
        const uint8_t c = e->kern.characters[side];
        if (!c) continue;
        RCT cell = cellRect(e, c);
        // When both sides have the same character, the second pass must not repaint the cell, or
        // the mark just made for the left side would be lost.
        if (redraw && !(side == 1 && c == e->kern.characters[0])) {
            fillRect(win, RCT{short(cell.top + 1), short(cell.left + 1), cell.bottom, cell.right},
                     COLOR_WHITE);
            drawCellText(e, c);
        }
        const short half = short(cell.left + 8);
        if (side == 0)
            sys_invertRect(win, PNT{short(cell.top + 1), short(cell.left + 1)},
                           PNT{cell.bottom, half});
        else
            sys_invertRect(win, PNT{short(cell.top + 1), half}, PNT{cell.bottom, cell.right});
    }
}

// With onlyRight it merely inverts the right glyph, which shows or erases it depending on what is
// there. Otherwise it clears the preview and draws the baseline and both glyphs anew.
void kern_drawPair(KernEditor* e, int16_t onlyRight) {
    WINDOW win = e->doc.window;
    const RCT& p = e->previewRect;
    if (!onlyRight) {
        fillRect(win, p, COLOR_WHITE);
        DRAW_CTOOLS saved;
        xvt_dwin_get_draw_ctools(win, &saved);
        CPEN pen{1, PAT_SOLID, L_DOT, COLOR_BLACK};
        xvt_dwin_set_cpen(win, &pen);
        xvt_dwin_set_draw_mode(win, M_COPY);
        xvt_dwin_draw_set_pos(win, PNT{short(e->baselineY), short(p.left + 10)});
        xvt_dwin_draw_line(win, PNT{short(e->baselineY), short(p.right - 10)});
        xvt_dwin_set_draw_ctools(win, &saved);
    }
    // Shifts the origin so that leftEdge falls on originX: a leftEdge of -2120 at scale 0.02
    // starts the left glyph 42 pixels further right.
    double x = -std::min(e->leftEdge, 0.0);
    for (int side = 0; side < 2; ++side) {
        const uint8_t c = e->kern.characters[side];
        if (!c) continue;
        const int32_t px = int32_t(e->originX + x * e->previewScale);
        const RCT& box = e->pictureBoxes[side];
        RCT at{short(e->baselineY - box.bottom), short(px + box.left),
               short(e->baselineY - box.top), short(px + box.right)};
        if (side == 1) {
            // Kept for the hit test in kern_win_cb and as the start position of a drag.
            e->dragHandle = at;
            e->rightGlyphX = px;
            drawRightGlyph(e, at);
        } else if (!onlyRight && e->pictures[0]) {
            bmp_drawResourceBitmap(win, 0, e->pictures[0], nullptr, &at, COLOR_BLACK, 0,
                                   BMP_MODE_NOT_XOR);
        }
        const FntCharRecord& r = e->kern.font.charTable[e->kern.slots[side]];
        // pairValue is a length in the unit of height. Divided by the height it becomes a share of
        // the letter size, which the two constants turn into outline units to be added to the
        // advance.
        x += r.advance * double(r.scale) +
             e->kern.pairValue * KERN_UNITS_PER_HEIGHT / e->kern.height * FNT_KERNING_UNIT;
    }
}

void kern_draw(KernEditor* e) {
    WINDOW win = e->doc.window;
    const bool grid = xvt_dwin_is_update_needed(win, &e->gridRect);
    const bool preview = xvt_dwin_is_update_needed(win, &e->previewRect);
    RCT client;
    xvt_vobj_get_client_rect(win, &client);
    // Fills the whole window and relies on the clip set for E_UPDATE. The same clip limits the
    // inverting glyph, so parts that were not cleared are not inverted a second time.
    fillRect(win, client, COLOR_WHITE);
    if (grid) kern_drawGrid(e);
    if (preview) kern_drawPair(e, 0);
    xvt_dwin_set_font(win, xvt_dwin_get_font(win));
    xvt_dwin_set_fore_color(win, COLOR_BLACK);
    for (int i = 0; i < 5; ++i)
        xvt_dwin_draw_text(win, kFields[i].left, e->gridRect.bottom + kLabelTop,
                           e->labels[i].c_str(), -1);
}

void kern_resize(KernEditor* e) {
    WINDOW win = e->doc.window;
    // Moving the window below can send another size event; the flag makes that inner call return,
    // and the outer one finishes the layout.
    if (!win || e->moving) return;
    RCT client;
    xvt_vobj_get_client_rect(win, &client);
    if (client.right < KERN_MIN_WIDTH || client.bottom < KERN_MIN_HEIGHT) {
        RCT outer;
        xvt_vobj_get_client_rect(win, &outer);
        PNT corner{0, 0};
        xvt_vobj_translate_points(win, xvt_vobj_get_parent(win), &corner, 1);
        RCT r{corner.v, corner.h, short(corner.v + std::max<int>(client.bottom, KERN_MIN_HEIGHT)),
              short(corner.h + std::max<int>(client.right, KERN_MIN_WIDTH))};
        e->moving = 1;
        xvt_vobj_move(win, &r);
        e->moving = 0;
    }
    // The order matters: the scale needs the new preview rectangle, the controls the new grid
    // rectangle, and the pictures the new scale.
    kern_layout(e);
    kern_computeScale(e);
    for (int id = 0; id < 8; ++id) {
        RCT r = kern_buttonRect(e, id);
        if (e->buttons[id]) xvt_vobj_move(e->buttons[id], &r);
    }
    for (int i = 0; i < 3; ++i) {
        RCT r = kern_scrollRect(e, KERN_FIELD_LEFT + i);
        if (e->scrollBars[i]) xvt_vobj_move(e->scrollBars[i], &r);
    }
    for (int i = 0; i < 5; ++i) {
        RCT r = kern_fieldRect(e, i);
        if (e->fields[i].textEdit) xvt_tx_move(e->fields[i].textEdit, &r);
    }
    kern_buildPicture(e, 0);
    kern_buildPicture(e, 1);
    xvt_dwin_invalidate_rect(win, nullptr);
}

// Returns 0 when the window stays, because the user cancelled or saving failed, and 1 when it was
// closed. After a 1 the editor may be freed and must not be used.
int kern_close(KernEditor* e) {
    // A pending edit goes to the table first, so that it counts in the question about saving.
    kern_storePair(&e->kern);
    if (e->kern.tableChanged) {
        const std::string question = withName(RES_STR_KERN_ASK_SAVE, e->kern.font.fontName);
        const int answer =
            ui_askThree(resText(RES_STR_KERN_SAVE).c_str(), resText(RES_STR_KERN_DISCARD).c_str(),
                        resText(RES_STR_KERN_CANCEL).c_str(), "%s", question.c_str());
        if (answer == 2) return 0;
        // A save that failed keeps the window and its changes.
        if (answer == 0 && !kern_save(e, 0)) return 0;
    }
    // The handle is copied because the destroy event frees e; the controls go while the window
    // still exists.
    WINDOW win = e->doc.window;
    destroyControls(e);
    doc_unregisterWindow(win);
    e->doc.window = NULL_WIN;
    xvt_vobj_destroy(win);
    return 1;
}

// --- events ----------------------------------------------------------------------------------

namespace {

// What core and the font library kept while an editor's event ran.
void tellReports() {
    core_tellUser();
    fonts_tellUser();
}

}  // namespace

long kern_win_cb(WINDOW win, EVENT* ep) {
    // Declared first, so it is destroyed last, on the early returns as well. It refers to the
    // module and not to the editor, which may be gone by then.
    const ReportsShown<tellReports> shown(gModule.eventDepth);
    if (doc_windowListEvent(win, ep) != 0) return 0;
    KernEditor* e = kern_editorOf(win);
    if (!e) return 0;
    switch (ep->type) {
        case E_DESTROY:
            // Frees e. kern_close can lead here from the cases below, so nothing after the switch
            // may touch it.
            kern_destroy(e);
            break;
        case E_SIZE:
            kern_resize(e);
            break;
        case E_UPDATE: {
            if (!e->doc.window) break;
            // Only what waits for the update is painted again.
            RCT area = ep->v.update.rct;
            xvt_dwin_set_clip(win, &area);
            kern_draw(e);
            xvt_dwin_set_clip(win, nullptr);
            // The edit controls repaint after kern_draw, which has whitened the area beneath them.
            xvt_tx_process_event(win, ep);
            break;
        }
        case E_CLOSE:
            kern_close(e);
            break;
        case E_MOUSE_DOWN:
            // The grid comes first, then the right glyph if that side has one; other clicks go to
            // the text fields.
            if (inside(e->gridRect, ep->v.mouse.where))
                kern_clickGrid(e, ep->v.mouse.where);
            else if (inside(e->dragHandle, ep->v.mouse.where) && e->kern.characters[1])
                kern_beginDrag(e, ep->v.mouse.where);
            else
                kern_textEvent(e, ep);
            break;
        case E_MOUSE_UP:
            if (e->dragging)
                kern_endDrag(e);
            else
                kern_textEvent(e, ep);
            break;
        case E_MOUSE_MOVE:
            if (e->dragging)
                kern_drag(e, ep->v.mouse.where);
            else
                kern_textEvent(e, ep);
            break;
        case E_COMMAND:
            if (auto dispatch = doc_viewServices().dispatchCommand)
                dispatch(win, int32_t(ep->v.cmd.tag));
            else
                core_traceMissingService("dispatchCommand");
            break;
        case E_CONTROL: {
            const int id = ep->v.ctl.id;
            const int32_t what = ep->v.ctl.ci.v.scroll.what;
            switch (id) {
                case KERN_BTN_RESET_PAIR:
                    kern_resetFromFile(e, 0);
                    break;
                case KERN_BTN_RESET_TABLE:
                    kern_resetFromFile(e, 1);
                    break;
                case KERN_BTN_LOAD:
                    kern_loadTable(e);
                    break;
                case KERN_BTN_SAVE:
                    kern_save(e, 1);
                    break;
                case KERN_BTN_DONE:
                    kern_close(e);
                    break;
                case KERN_BTN_SWAP:
                    kern_swapPair(e);
                    break;
                case KERN_BTN_TO_MEMORY:
                    kern_memory(e, 1);
                    break;
                case KERN_BTN_FROM_MEMORY:
                    kern_memory(e, 0);
                    break;
                case KERN_SCROLL_LEFT:
                case KERN_SCROLL_RIGHT:
                    kern_stepCharacter(e, id - KERN_SCROLL_LEFT, what);
                    break;
                case KERN_SCROLL_VALUE:
                    kern_stepValue(e, what);
                    break;
                default:
                    break;
            }
            break;
        }
        case E_QUIT:
            if (ep->v.quit.query) kern_close(e);
            break;
        default:
            // While the window is being destroyed its text fields are gone, so late events are
            // dropped.
            if (e->doc.window) kern_textEvent(e, ep);
            break;
    }
    return 0;
}

int kern_textEvent(KernEditor* e, EVENT* ep) {
    WINDOW win = e->doc.window;
    TXEDIT current = e->fields[e->currentField].textEdit;
    switch (ep->type) {
        case E_MOUSE_DOWN: {
            // The toolkit handles the click first, since that decides which field is active. The
            // field being left is then committed while currentField still names it.
            xvt_tx_process_event(win, ep);
            TXEDIT active = xvt_tx_get_active();
            if (active && active != current) {
                for (int i = 0; i < 5; ++i) {
                    if (e->fields[i].textEdit != active) continue;
                    xvt_tx_set_sel(current, 0, 0);
                    kern_commitField(e, 1);
                    e->currentField = i;
                }
            }
            return 1;
        }
        case E_CHAR: {
            const int ch = ep->v.chr.ch;
            if (ch == K_TAB) {
                kern_commitField(e, 1);
                // Adding 4 modulo 5 is one step back: Shift+Tab on field 0 goes to field 4.
                e->currentField = (e->currentField + (ep->v.chr.shift ? 4 : 1)) % 5;
                TXEDIT tx = e->fields[e->currentField].textEdit;
                xvt_tx_set_active(tx);
                selectAll(tx);
                return 1;
            }
            // Step keys change the character or the spacing value. In the height and memory fields
            // they are swallowed and do not reach the edit control.
            if (const int32_t step = stepOfKey(ch)) {
                if (e->currentField == KERN_FIELD_LEFT || e->currentField == KERN_FIELD_RIGHT)
                    kern_stepCharacter(e, e->currentField - KERN_FIELD_LEFT, step);
                else if (e->currentField == KERN_FIELD_SPACING)
                    kern_stepValue(e, step);
                return 1;
            }
            if (ch < 32 && ch != K_BACKSPACE) return 1;
            xvt_tx_process_event(win, ep);
            // Committed after the keystroke but not written back, so the text is not reformatted
            // under the user's typing.
            kern_commitField(e, 0);
            return 1;
        }
        case E_FOCUS:
            if (ep->v.active.active) selectAll(e->fields[KERN_FIELD_HEIGHT].textEdit);
            return xvt_tx_process_event(win, ep) ? 1 : 0;
        default:
            return xvt_tx_process_event(win, ep) ? 1 : 0;
    }
}

void kern_commitField(KernEditor* e, int16_t refreshField) {
    WINDOW win = e->doc.window;
    const int i = e->currentField;
    KernState& k = e->kern;
    // ui_readValueField overwrites the target directly, so the old values are saved first, for
    // comparing and for putting back.
    const double oldHeight = k.height;
    const uint8_t oldChar = i == KERN_FIELD_LEFT || i == KERN_FIELD_RIGHT ? k.characters[i - 1] : 0;
    ui_readValueField(win, e->fields, i);
    switch (i) {
        case KERN_FIELD_HEIGHT:
            // A height of nothing would make every conversion meaningless: it is refused.
            if (!(k.height > 0) || !std::isfinite(k.height)) {
                k.height = oldHeight;
            } else if (k.height != oldHeight) {
                // The spacing grows with the height, which keeps its share of the letter size:
                // from height 10 to 20, a value of 1.5 becomes 3. The preview therefore needs no
                // redrawing.
                k.pairValue = k.pairValue * k.height / oldHeight;
                k.fieldValue = k.pairValue;
                refresh(e, KERN_FIELD_SPACING);
            }
            break;
        case KERN_FIELD_LEFT:
        case KERN_FIELD_RIGHT: {
            const uint8_t typed = k.characters[i - 1];
            // The old character is put back so that kern_setCharacter can store the old pair and
            // remove its marks. It also stays in force when the typed one has no glyph.
            k.characters[i - 1] = oldChar;
            if (typed != oldChar) kern_setCharacter(e, typed, i - 1);
            break;
        }
        case KERN_FIELD_SPACING:
            k.fieldValue = kern_limitValue(k.fieldValue, k.height);
            if (k.fieldValue != k.pairValue) {
                // Erases with the old pairValue, which must not change before this call.
                kern_drawPair(e, 1);
                k.pairValue = k.fieldValue;
                kern_drawPair(e, 1);
                k.pairChanged = 1;
            }
            break;
        default:
            break;
    }
    if (refreshField) refresh(e, i);
}

void kern_stepValue(KernEditor* e, int32_t code) {
    KernState& k = e->kern;
    k.fieldValue = kern_stepValueBy(k.fieldValue, k.height, code);
    // An unchanged value, as at a limit, neither redraws nor marks the pair as changed.
    if (k.fieldValue != k.pairValue) takeFieldValue(e);
}

void kern_stepCharacter(KernEditor* e, int side, int32_t code) {
    kern_setCharacter(e, kern_stepCode(e->kern.characters[side], code, &e->kern.font), side);
}

void kern_clickGrid(KernEditor* e, PNT point) {
    uint8_t code = 0;
    int32_t side = 0;
    if (!kern_gridHit(point.h - e->gridRect.left, point.v - e->gridRect.top, &code, &side)) return;
    // Cells without a glyph, shown grey, do not react.
    if (kern_hasGlyph(e, code)) kern_setCharacter(e, code, side);
}

void kern_beginDrag(KernEditor* e, PNT point) {
    e->dragging = 1;
    // Keeps mouse events coming when the pointer leaves the window, so that the release is not
    // missed.
    xvt_win_trap_pointer(e->doc.window);
    e->dragStartX = e->lastX = point.h;
    e->dragFeedback = e->dragHandle;
    // The preview shows the full height in previewScale * FNT_UNITS pixels. A height of 20 over
    // 200 pixels makes one pixel worth 0.1.
    e->mmPerPixel = e->kern.height / (e->previewScale * FNT_UNITS);
}

// Follows the pointer sideways. pairValue keeps the value from the start of the drag and the new
// one is computed from the whole distance, so rounding does not add up over many moves.
void kern_drag(KernEditor* e, PNT point) {
    if (point.h == e->lastX) return;
    e->lastX = point.h;
    KernState& k = e->kern;
    drawRightGlyph(e, e->dragFeedback);
    k.fieldValue = kern_dragValue(k.pairValue, point.h - e->dragStartX, e->mmPerPixel, k.height);
    ui_drawValueField(e->doc.window, e->fields, KERN_FIELD_SPACING);
    // Worked back from the limited value, so the glyph stops at the limit even if the pointer goes
    // on. From 1.0 to a limited 3.0 at 0.25 per pixel the glyph moves 8 pixels.
    const int32_t dx =
        e->mmPerPixel > 0 ? int32_t((k.fieldValue - k.pairValue) / e->mmPerPixel) : 0;
    e->dragFeedback = e->dragHandle;
    e->dragFeedback.left = short(e->dragHandle.left + dx);
    e->dragFeedback.right = short(e->dragHandle.right + dx);
    drawRightGlyph(e, e->dragFeedback);
}

void kern_endDrag(KernEditor* e) {
    KernState& k = e->kern;
    if (k.fieldValue != k.pairValue) {
        k.pairValue = k.fieldValue;
        k.pairChanged = 1;
    }
    refresh(e, KERN_FIELD_SPACING);
    // Erases the dragged image; kern_drawPair then draws the glyph where pairValue puts it and
    // renews dragHandle for the next drag. pairValue must be final by then.
    drawRightGlyph(e, e->dragFeedback);
    kern_drawPair(e, 1);
    e->dragging = 0;
    xvt_win_release_pointer();
}

// Puts a character on one side and brings marks, fields, picture and value into line with it. A
// code without a glyph changes nothing.
void kern_setCharacter(KernEditor* e, uint8_t code, int side) {
    if (!kern_hasGlyph(e, code)) return;
    KernState& k = e->kern;
    // Must come before the character and slot change, or the pending value would go to the wrong
    // pair.
    kern_storePair(&k);
    // Inverting again removes the old marks. The old cell is not repainted afterwards, so its mark
    // would otherwise remain.
    if (k.characters[side]) kern_markPair(e, 0);
    k.characters[side] = code;
    kern_markPair(e, 1);
    refresh(e, KERN_FIELD_LEFT + side);
    k.slots[side] = FntCharMap[code];
    kern_buildPicture(e, side);
    // The table is indexed by two slots; while one is missing there is no entry to read, and the
    // value is shown as 0.
    if (k.slots[0] == FNT_NO_SLOT || k.slots[1] == FNT_NO_SLOT) {
        k.pairValue = k.fieldValue = 0;
        refresh(e, KERN_FIELD_SPACING);
        return;
    }
    kern_showPairFromTable(&k);
    refresh(e, KERN_FIELD_SPACING);
    kern_drawPair(e, 0);
}

void kern_swapPair(KernEditor* e) {
    // Both are read first, because the first call replaces the left character. In between, the
    // right character briefly stands on both sides.
    const uint8_t l = e->kern.characters[0], r = e->kern.characters[1];
    kern_setCharacter(e, r, 0);
    kern_setCharacter(e, l, 1);
}

void kern_memory(KernEditor* e, int16_t toMemory) {
    if (toMemory) {
        e->kern.memory = e->kern.pairValue;
        refresh(e, KERN_FIELD_MEMORY);
        return;
    }
    e->kern.fieldValue = e->kern.memory;
    takeFieldValue(e);
}

void kern_resetFromFile(KernEditor* e, int16_t wholeTable) {
    KernState& k = e->kern;
    if (!k.characters[0] || !k.characters[1]) return;
    auto fresh = std::make_unique<FontInfoTable>();
    // The file is read before the question, so the user is not asked about a reset that cannot be
    // done.
    if (!get_fontinfo(k.font.fontName, k.font.directory, fresh.get())) return;
    if (ui_askYesNo(0, "%s", resText(RES_STR_KERN_ASK_RESET).c_str()) != 1) return;
    if (wholeTable) {
        k.font = *fresh;
        // The table now equals the file, so closing need not ask. Resetting one pair leaves the
        // flag alone, as other pairs may have changed.
        k.tableChanged = 0;
    } else {
        const uint8_t l = k.slots[0], r = k.slots[1];
        k.font.kerning.pairs[l][r] = fresh->kerning.pairs[l][r];
    }
    // A pending edit is dropped here, or the next kern_storePair would write it over the value
    // just restored.
    k.pairChanged = 0;
    showStoredPair(e);
}

void kern_loadTable(KernEditor* e) {
    KernState& k = e->kern;
    char dir[32] = "", name[64] = "";
    text_copy(dir, sizeof dir, k.font.directory);
    ui_dialogTitleId() = RES_STR_KERN_LOAD;
    if (!font_chooseDialog(dir, name, nullptr, nullptr, nullptr)) return;
    if (ui_askYesNo(1, "%s", resText(RES_STR_KERN_ASK_LOAD).c_str()) != 1) return;
    auto other = std::make_unique<FontInfoTable>();
    if (!get_fontinfo(name, dir, other.get())) return;
    // Takes the other font's spacing and keeps this font's glyphs. Slots come from the shared
    // FntCharMap, so an entry means the same two characters in both tables.
    k.font.kerning = other->kerning;
    k.pairChanged = 0;
    k.tableChanged = 1;
    showStoredPair(e);
}

// Returns 1 once the tables are written, 0 when the user declined or writing failed. kern_close
// has already asked and passes 0, and it keeps the window open on a 0.
int kern_save(KernEditor* e, int16_t ask) {
    if (ask) {
        const std::string question = withName(RES_STR_KERN_ASK_SAVE, e->kern.font.fontName);
        if (ui_askYesNo(1, "%s", question.c_str()) != 1) return 0;
    }
    if (kern_saveTables(&e->kern)) return 1;
    // The changes stay, so that the user can try again or save elsewhere.
    const std::string message = withName(RES_STR_KERN_SAVE_FAILED, e->kern.font.fontName);
    ui_message("%s", message.c_str());
    return 0;
}
