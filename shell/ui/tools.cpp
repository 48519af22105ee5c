/*
 * Keeps a document's current tool and shows it as the pressed button of the tool column, as the
 * mouse cursor and in flyout palettes. The bits of doc->mode pick one of three sets, normal, point
 * edit or text edit, in which parallel tables of ids and rows share one index. A chosen id goes
 * through tool_select, which runs it at once as an action or makes it current, sometimes opening a
 * palette of its own. Open palettes form a stack of at most two levels in the shared ToolModule. A
 * track callback lights the cell under the mouse, then a close callback pops the level with
 * tool_closeFlyout and acts on the id it returns.
 */
#include "shell/ui/tools.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/view_draw.h"
#include "document/doc_view.h"
#include "document/document.h"
#include "document/object_flatten.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/selection.h"
#include "exchange/ui/bitmap_object.h"
#include "exchange/ui/colour_choice.h"
#include "fonts/ui/symbol_dialog.h"
#include "fonts/ui/text_dialog.h"
#include "fonts/ui/text_edit_bar.h"
#include "fonts/ui/text_edit_draw.h"
#include "fonts/ui/text_editor.h"
#include "nodeedit/node_tools.h"
#include "nodeedit/ui/node_mode.h"
#include "shell/ui/app.h"
#include "shell/ui/icon_sheet.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/menus.h"
#include "shell/ui/view.h"

namespace {

// One instance serves all documents, so palettes of two windows cannot be open independently;
// depth counts the levels in use and levels[depth - 1] is the top one.
ToolModule gTools;

// One pixel less than TOOL_CELL, which leaves a one-pixel gap between neighbouring cells.
constexpr int16_t kCellSize = 28;
constexpr COLOR kIconColour = 0x7000000;
// In a palette table this value is drawn as a cell with icon 36, but tool_trackFlyout refuses to
// choose it.
constexpr int32_t kEmptyDrawn = -1;

// Menu commands the palettes run.
constexpr int32_t kCmdImport = 275, kCmdExport = 276;
constexpr int32_t kCmdRotate = 769, kCmdSlant = 770;
constexpr int32_t kCmdViewAll = 1025, kCmdViewPage = 1026, kCmdViewLast = 1027;

// Rows: cursor, rubber band, handle scale, move, click select, variants, 0, variant cursor base.
constexpr int32_t kNormalIds[] = {1, 2, 50, 38, 39, 40, 41, 6, 42, 43, 44, 45, 46};
// Row i belongs to kNormalIds[i], so an id added to one table needs a row at the same place in the
// other. The eleventh row is that of id 44: it has variants, and its base 134 gives cursors 134,
// 135 and 136 for variants 0 to 2.
constexpr ToolDef kNormalRows[] = {
    {0, 1, 1, 1, 1, 0, 0, 0},   {128, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 1, 0, 0, 0},
    {130, 1, 1, 1, 1, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0},   {0, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 0, 0, 1, 0, 0, 0},   {143, 0, 0, 0, 0, 0, 0, 0}, {133, 0, 0, 1, 1, 0, 0, 0},
    {131, 0, 0, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 1, 0, 134}, {0, 0, 1, 1, 1, 0, 0, 0},
    {0, 0, 1, 1, 1, 0, 0, 0},
};
// The point-edit set is the node editor's: its rows as the column reads them, its ids with the
// tablet's button as the node editor shows it.
constexpr std::array<ToolDef, NODE_TOOL_COUNT> pointRows() {
    std::array<ToolDef, NODE_TOOL_COUNT> rows{};
    for (int32_t i = 0; i < NODE_TOOL_COUNT; ++i) {
        const NodeToolRow& r = NODE_TOOLS[i];
        // The node editor's rows have no variants field: a cursorBase other than zero switches
        // variants on, and tool_setCursor then adds doc->toolVariant to it. handleScale stays 0
        // for the whole set.
        rows[size_t(i)] = ToolDef{r.cursor,       r.rubberBand,         0, r.dragPoints,
                                  r.clickSelects, r.cursorBase ? 1 : 0, 0, r.cursorBase};
    }
    return rows;
}
constexpr std::array<ToolDef, NODE_TOOL_COUNT> kPointRows = pointRows();
const int32_t* pointIds() {
    // Filled again on each call, because the id of a position can change between calls. The array
    // is shared, so a ToolSet kept across calls sees the newer ids.
    static int32_t ids[NODE_TOOL_COUNT];
    for (int32_t i = 0; i < NODE_TOOL_COUNT; ++i)
        ids[i] = node_toolId(i + 1);
    return ids;
}
constexpr int32_t kTextIds[] = {67, 2, 3, 68, 63, 42, 52, 64, 65, 51, 66};
constexpr ToolDef kTextRows[] = {
    {0, 0, 0, 0, 1, 0, 0, 0}, {128, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0},
    {0, 0, 1, 1, 0, 0, 0, 0}, {150, 0, 0, 0, 0, 0, 0, 0}, {133, 0, 0, 0, 1, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 0, 0},   {0, 0, 0, 1, 1, 0, 0, 0},
    {0, 0, 0, 1, 1, 0, 0, 0}, {0, 0, 0, 1, 1, 0, 0, 0},
};
// The button count given to a new document and the table index must agree; a table that gets out
// of step stops the build here instead of reading past its end.
static_assert(std::size(kNormalIds) == DOC_NORMAL_TOOL_COUNT);
static_assert(std::size(kNormalRows) == std::size(kNormalIds));
static_assert(std::size(kTextRows) == std::size(kTextIds));

struct ToolSet {
    const int32_t* ids;
    const ToolDef* rows;
    int32_t count;
};

// Needs a document that is not null; the callers test it first. Point edit is tested before text
// edit and wins if both bits are set.
ToolSet setOf(const Document* doc) {
    if (doc->mode & DOC_MODE_NODE_EDIT) return {pointIds(), kPointRows.data(), NODE_TOOL_COUNT};
    if (doc->mode & DOC_MODE_TEXT_EDIT) return {kTextIds, kTextRows, int32_t(std::size(kTextIds))};
    return {kNormalIds, kNormalRows, int32_t(std::size(kNormalIds))};
}

// The palettes.
constexpr int32_t kMainPalette[] = {1, 2, 6, 37, 51, 38, 39, 40, 41, 50, 42, 43, 44, 45, 46};
constexpr int32_t kTurnPalette[] = {1, 2, 52, 51};
constexpr int32_t kDistortPalette[] = {1, 2, 51};
constexpr int32_t kPlainPalette[] = {1, 2};
constexpr int32_t kZoomCells[] = {2, 82, 83, 84};
constexpr int32_t kVariantCells[] = {79, 80, 81};
constexpr int32_t kMirrorCells[] = {85, 86, 87, 88};
// Read row by row for a 3 by 3 palette: 73 75 76, then 72 78 74, then 93 77 95. As with the other
// tables, its length must equal the columns times rows given to tool_openFlyout, which has no
// length to check against.
constexpr int32_t kAlignCells[] = {73, 75, 76, 72, 78, 74, 93, 77, 95};
// The text set's palettes: by the current sub-tool, and the alignment cells.
constexpr int32_t kTextPalette[] = {67, 2, 52, 51, 68, 63, 42, 64, 65, 66};
constexpr int32_t kTextDragPalette[] = {67, 2, 52};
constexpr int32_t kTextPlainPalette[] = {67, 2};
constexpr int32_t kTextAlignCells[] = {69, 70, 71, 98};

// The edges are inclusive. In a palette of 5 columns, index 7 is row 1, column 2: its top is 29
// and its left 58 pixels from the palette's corner, and its far edges lie 27 pixels further on.
Rect16 cellRect(const FlyoutLevel& l, int32_t index) {
    const int16_t top = int16_t(l.cells.top + TOOL_CELL * (index / l.columns));
    const int16_t left = int16_t(l.cells.left + TOOL_CELL * (index % l.columns));
    return Rect16{top, left, int16_t(top + kCellSize - 1), int16_t(left + kCellSize - 1)};
}

// pressed does double duty: it selects the panel's look and shifts the icon by that many pixels
// down and right. Negative ids other than kEmptyDrawn leave the square untouched.
void drawCell(WINDOW win, Rect16 square, int32_t id, int16_t pressed) {
    if (id < 0 && id != kEmptyDrawn) return;
    coord_drawRuler(PanelRequest{
        win, Rect16{square.top, square.left, int16_t(square.bottom + 1), int16_t(square.right + 1)},
        0, pressed, 1, 0, 0});
    const int32_t icon = id == kEmptyDrawn ? 36 : id;
    const PNT at{short(square.top + pressed), short(square.left + pressed)};
    ctl_drawIcon(app_state().toolIcons, 0, icon, win, at, kIconColour, 0);
}

// Drawing the same frame twice in XOR mode gives the old pixels back, so the same call lights a
// cell and puts it out. The mode returns to M_COPY at the end, or later drawing in the window
// would be XORed too.
void xorCellFrame(WINDOW win, Rect16 r) {
    xvt_dwin_set_draw_mode(win, M_XOR);
    const CPEN pen{2, PAT_SOLID, L_SOLID, COLOR_WHITE};
    xvt_dwin_set_cpen(win, &pen);
    const CBRUSH hollow{PAT_HOLLOW, COLOR_BLACK};
    xvt_dwin_set_cbrush(win, &hollow);
    const RCT rct = view_orderedRect(r);
    xvt_dwin_draw_rect(win, &rct);
    xvt_dwin_set_draw_mode(win, M_COPY);
}

void greyLevel(Document* doc, const FlyoutLevel& l) {
    // tool_openFlyout took one pixel off the right and bottom edges of cells; adding it here
    // covers the full palette.
    sys_greyRect(doc->window, PNT{l.cells.top, l.cells.left},
                 PNT{short(l.cells.bottom + 1), short(l.cells.right + 1)});
}

// The palette to open over a hovered first-level cell: table, columns, rows, flags.
struct SubPalette {
    const int32_t* table;
    int32_t columns, rows, flags;
};
// Leaves out untouched when it answers false. The columns and rows must match the length of the
// table named beside them; flag 2 opens the sub-palette upward and 4 leftward.
bool subPaletteOf(int32_t tool, SubPalette* out) {
    switch (tool) {
        case TOOL_ZOOM:
            *out = {kZoomCells, 4, 1, 2};
            return true;
        case TOOL_DISTORT:
            *out = {kVariantCells, 3, 1, 0};
            return true;
        case TOOL_MIRROR:
            *out = {kMirrorCells, 4, 1, 4};
            return true;
        case TOOL_ALIGN:
            *out = {kAlignCells, 3, 3, 4};
            return true;
        case TEXT_TOOL_ALIGNMENT:
            *out = {kTextAlignCells, 4, 1, 0};
            return true;
        default:
            return false;
    }
}

// Without a table the cell index itself is the id. Since -1 means no choice, callers test for a
// positive id before acting.
int32_t chosenTool(const FlyoutLevel& l) {
    if (l.chosen < 0) return -1;
    return l.table ? l.table[l.chosen] : l.chosen;
}

void tool_flyoutCloseCallback(Document* doc);

// Tracks the sub-palette, and closes it when the mouse is neither on one of its cells nor on the
// parent cell that opened it. A mouse outside both palettes gives cell -1, which differs from
// parent.chosen and so closes it as well.
void subTrackCallback(Document* doc, PNT mouse) {
    tool_trackFlyout(doc, mouse);
    ToolModule& m = gTools;
    if (m.depth < 2 || m.levels[1].chosen >= 0) return;
    const FlyoutLevel& parent = m.levels[0];
    int32_t cell = -1;
    if (mouse.h >= parent.cells.left && mouse.h <= parent.cells.right &&
        mouse.v >= parent.cells.top && mouse.v <= parent.cells.bottom)
        cell = (mouse.v - parent.cells.top) / TOOL_CELL * parent.columns +
               (mouse.h - parent.cells.left) / TOOL_CELL;
    if (cell != parent.chosen) {
        tool_flyoutCloseCallback(doc);
        // Forgetting the sub-tool lets its palette open again when the mouse comes back to the
        // same cell. The depth is tested because the callback may have closed the first level too.
        if (m.depth >= 1) m.levels[0].openSubTool = -1;
    }
}

void tool_paletteTrackCallback(Document* doc, PNT mouse) {
    tool_trackFlyout(doc, mouse);
    ToolModule& m = gTools;
    if (m.depth != 1) return;
    FlyoutLevel& l = m.levels[0];
    const int32_t tool = chosenTool(l);
    // openSubTool remembers the cell already handled, so moving within it does not open the
    // sub-palette again. Both values start at -1, which makes the first move outside the cells a
    // no-op.
    if (tool == l.openSubTool) return;
    SubPalette sub{};
    if (tool >= 0 && subPaletteOf(tool, &sub)) {
        greyLevel(doc, l);
        // Set before the sub-palette opens, because tool_flyoutCloseCallback reads it to know what
        // kind of choice it received.
        l.openSubTool = tool;
        tool_openFlyout(doc, sub.table, 0, sub.columns, sub.rows, sub.flags, subTrackCallback,
                        tool_flyoutCloseCallback);
    } else {
        l.openSubTool = -1;
    }
}

// Closes the sub-palette and removes the grey from its parent, then acts by the parent's cell.
// Without a second level it does nothing.
void tool_flyoutCloseCallback(Document* doc) {
    ToolModule& m = gTools;
    if (m.depth < 2) return;
    const int32_t t = tool_closeFlyout(doc);
    FlyoutLevel& parent = m.levels[0];
    greyLevel(doc, parent);
    // Read now, since the second tool_closeFlyout below resets the parent level and openSubTool
    // with it.
    const int32_t s = parent.openSubTool;
    if (t < 0) {
        // No cell was chosen. With the mouse still captured the user is only moving on, so the
        // parent stays open; otherwise it closes as well.
        if (!doc->mouseCaptured) tool_closeFlyout(doc);
        return;
    }
    tool_closeFlyout(doc);
    switch (s) {
        case TOOL_ZOOM:
            if (t == TOOL_ZOOM) tool_select(doc, TOOL_ZOOM);
            if (t == TOOL_VIEW_LAST) menu_dispatchCommand(doc->window, kCmdViewLast, false, false);
            if (t == TOOL_VIEW_ALL) menu_dispatchCommand(doc->window, kCmdViewAll, false, false);
            if (t == TOOL_VIEW_PAGE) menu_dispatchCommand(doc->window, kCmdViewPage, false, false);
            break;
        case TOOL_DISTORT:
            // Cells 79, 80 and 81 become variants 0, 1 and 2.
            doc->toolVariant = t - TOOL_VARIANT_ARC;
            // The negative id keeps the variant just set and opens no palette; a positive one
            // would reset the variant to 0 and ask for it again.
            tool_select(doc, -TOOL_DISTORT);
            tool_setCursor(doc);
            break;
        case TOOL_MIRROR:
            if (doc->selection)
                tool_mirrorSelection(doc, t);
            else
                sys_beep();
            break;
        case TOOL_ALIGN:
            tool_alignSelection(doc, t);
            break;
        case TEXT_TOOL_ALIGNMENT:
            text_editToolAction(doc, t, TEXT_TOOL_STEP_ALIGN);
            text_showCaret();
            break;
        default:
            break;
    }
}

void tool_paletteCloseCallback(Document* doc) {
    const int32_t t = tool_closeFlyout(doc);
    if (t == TOOL_NUMERIC) {
        // The same cell serves two commands: the slant command while the slant tool is current,
        // the rotation command otherwise.
        menu_dispatchCommand(doc->window, doc->tool == TOOL_SLANT ? kCmdSlant : kCmdRotate, false,
                             false);
        return;
    }
    if (t > 0) tool_select(doc, t);
}

void variantCloseCallback(Document* doc) {
    const int32_t t = tool_closeFlyout(doc);
    // A variant keeps the distortion tool current, while closing without a choice returns to the
    // tool used before. That branch needs no cursor call, as redrawing the button sets the cursor.
    if (t >= TOOL_VARIANT_ARC) {
        doc->toolVariant = t - TOOL_VARIANT_ARC;
        tool_setCursor(doc);
    } else {
        tool_restorePreviousTool(doc);
    }
}

void mirrorCloseCallback(Document* doc) {
    const int32_t t = tool_closeFlyout(doc);
    // Mirroring acts once: the previous tool is current again before the selection changes, and
    // also when nothing was chosen.
    tool_restorePreviousTool(doc);
    tool_setCursor(doc);
    if (t > 0) tool_mirrorSelection(doc, t);
}

void alignCloseCallback(Document* doc) {
    const int32_t t = tool_closeFlyout(doc);
    tool_restorePreviousTool(doc);
    tool_setCursor(doc);
    if (t > 0) tool_alignSelection(doc, t);
}

void plainTrack(Document* doc, PNT mouse) {
    tool_trackFlyout(doc, mouse);
}

// The text set's palettes: a chosen cell is chosen as a sub-tool; none shows the caret again.
void textPaletteCloseCallback(Document* doc) {
    // tool_selectTextTool hid the caret before opening the palette. A choice brings it back
    // through tool_selectTextSubTool, so only the empty case has to show it here.
    const int32_t t = tool_closeFlyout(doc);
    if (t > 0)
        tool_selectTextSubTool(doc, t);
    else
        text_showCaret();
}

// The alignment cells at the alignment button: the previous sub-tool returns, then the choice.
void textAlignCloseCallback(Document* doc) {
    const int32_t t = tool_closeFlyout(doc);
    tool_restorePreviousTool(doc);
    tool_setCursor(doc);
    if (t > 0) text_editToolAction(doc, t, TEXT_TOOL_STEP_ALIGN);
    text_showCaret();
}

// Places a new object from the placing routine; the object then follows the mouse.
void afterPlacing(Document* doc, int placed) {
    // A placing that failed, or one that left nothing pending, must not capture the mouse.
    if (placed && doc->placementPending) {
        doc->mouseCaptured = 1;
        doc->hitHandle = 8;
    }
}

void selectNodes(Document* doc) {
    DocObject* first = doc->selection;
    if (first && first->kind != OBJ_KIND_POINTDATA) {
        // Only the first selected object is tested. One that is not point data is flattened while
        // Ctrl is held; without Ctrl the short circuit skips the flattening, so the refusal leaves
        // the object as it was. With nothing selected, node mode is entered directly.
        if (!doc->controlDown || !cfile_flattenObjects(doc, nullptr, nullptr, 1, 0, 0, 0, 0)) {
            sys_beep();
            return;
        }
    }
    node_enterMode(doc);
}

}  // namespace

ToolModule& tool_module() {
    return gTools;
}

// Zero is a valid cell, margin index and point, so the fields that mean "none" are set to -1 after
// the clearing. The depth drops to 0 without restoring the screen under open palettes, so call it
// when none is open.
void tool_resetModule() {
    gTools = ToolModule{};
    for (FlyoutLevel& l : gTools.levels)
        l.chosen = l.openSubTool = -1;
    gTools.marginIndex = -1;
    gTools.measureLast = Point16{-1, -1};
}

// Answers null when the current tool has no row in the active set, as with TOOL_SELECT in the text
// set; callers must expect that.
const ToolDef* tool_currentRow(const Document* doc) {
    if (!doc) return nullptr;
    const ToolSet set = setOf(doc);
    const int32_t i = tool_findInTable(set.ids, set.count, doc->tool);
    return i >= 0 ? &set.rows[i] : nullptr;
}

int32_t tool_findInTable(const int32_t* table, int32_t count, int32_t value) {
    if (!table) return -1;
    for (int32_t i = 0; i < count; ++i)
        if (table[i] == value) return i;
    return -1;
}

int32_t tool_toolButtonIndex(const Document* doc, int32_t id) {
    if (!doc) return -1;
    const ToolSet set = setOf(doc);
    const int32_t i = tool_findInTable(set.ids, set.count, id);
    return i >= 0 ? i + 1 : -1;
}

// Only looks up, despite its name: the inverse of tool_toolButtonIndex. In the normal set button 3
// gives id 50, and id 50 gives button 3.
int32_t tool_setTool(const Document* doc, int32_t button) {
    if (!doc) return -1;
    const ToolSet set = setOf(doc);
    return button >= 1 && button <= set.count ? set.ids[button - 1] : -1;
}

void tool_initDocument(Document* doc) {
    if (!doc) return;
    doc->tool = TOOL_SELECT;
    doc->previousTool = TOOL_SELECT;
    doc->toolVariant = 0;
    doc->toolCount = DOC_NORMAL_TOOL_COUNT;
    doc->toolTable = kNormalRows;
}

int32_t tool_hitToolbox(Document* doc, const EVENT* ep) {
    if (!doc || !ep) return -1;
    // The modifier keys are copied before the hit test, so they are current even when the answer
    // is -1; tool_select reads controlDown later.
    doc->shiftDown = ep->v.mouse.shift;
    doc->controlDown = ep->v.mouse.control;
    if (!(doc->viewFlags & VIEW_F_TOOLBAR)) return -1;
    const PNT p = ep->v.mouse.where;
    const Rect16 r = doc->toolboxRect;
    if (p.h < r.left || p.h > r.right || p.v < r.top || p.v > r.bottom) return -1;
    // A point 60 pixels below the top gives 60 / 29 = 2, hence button 3. The gap pixel under a
    // button counts as part of that button.
    const int32_t button = (p.v - r.top) / TOOL_CELL + 1;
    return button <= doc->toolCount ? button : -1;
}

void tool_setCurrentTool(Document* doc, int32_t id) {
    if (!doc) return;
    // The old button is drawn raised while doc->tool still names it; after the change its position
    // could no longer be found. Passing the tool that is already current would overwrite
    // previousTool with it, which tool_select avoids.
    tool_drawToolButton(doc, 0);
    doc->previousTool = doc->tool;
    doc->tool = id;
    tool_drawToolButton(doc, 1);
}

void tool_restorePreviousTool(Document* doc) {
    if (!doc) return;
    tool_drawToolButton(doc, 0);
    doc->tool = doc->previousTool;
    tool_drawToolButton(doc, 1);
}

// Works in stages: the text set's sub-tools, then actions that return without changing the current
// tool, then the tools that become current and may open a palette. An id of 0 is ignored.
void tool_select(Document* doc, int32_t id) {
    if (!doc || id == 0) return;
    const bool temporary = id < 0;
    const int32_t tool = std::abs(id);
    // While a text is edited in place the text set's tools are the editor's sub-tools.
    if ((doc->mode & DOC_MODE_TEXT_EDIT) &&
        tool_findInTable(kTextIds, int32_t(std::size(kTextIds)), tool) >= 0) {
        // Comes before the switches because ids such as 42, 51 and 52 occur in both sets and mean
        // a sub-tool while a text is edited.
        tool_selectTextSubTool(doc, tool);
        return;
    }
    switch (tool) {
        case TOOL_COLOUR:
            if (!doc->selection) {
                sys_beep();
                return;
            }
            col_applyToSelection(doc, nullptr, 1, 0, nullptr, nullptr);
            return;
        case TOOL_TEXT:
            if (doc->controlDown) {
                afterPlacing(doc, text_insertAtPoint(doc));
                return;
            }
            break;
        case TOOL_ZOOM:
            break;
        default:
            // Any other tool ends an edit in place.
            if (doc->mode & DOC_MODE_TEXT_EDIT) text_editEnd(doc);
            break;
    }
    switch (tool) {
        case TOOL_SYMBOL:
            afterPlacing(doc, obj_placeSymbol(doc));
            return;
        case TOOL_BITMAP:
            afterPlacing(doc, bmp_placeObject("", doc));
            return;
        case TOOL_NODES:
            selectNodes(doc);
            return;
        case TOOL_RESET:
            if (doc->selection) obj_resetAttributesOfSelection(doc);
            return;
        case TOOL_NUMERIC:
            // Runs while doc->tool is still the tool in use, since that decides which command is
            // meant.
            menu_dispatchCommand(doc->window, doc->tool == TOOL_SLANT ? kCmdSlant : kCmdRotate,
                                 false, false);
            return;
        case TOOL_IMPORT:
            menu_dispatchCommand(doc->window, kCmdImport, false, false);
            return;
        case TOOL_EXPORT:
            menu_dispatchCommand(doc->window, kCmdExport, false, false);
            return;
        case TOOL_PLUGIN: {
            BusToolRecord rec{};
            rec.header = BusRecordHeader{BUSREC_TOOL, int32_t(sizeof rec), doc, doc->selection};
            rec.toolId = TOOL_PLUGIN;
            // The record lives on the stack, so its address is valid only until this call returns.
            message_send(MSG_TOOL_SELECTED, reinterpret_cast<intptr_t>(&rec), 0);
            return;
        }
        case TOOL_MIRROR:
            if (!temporary && !doc->selection) {
                sys_beep();
                return;
            }
            break;
        default:
            break;
    }
    // Looked up this late because ending a text edit above can change doc->mode, on which the set
    // depends.
    const ToolSet set = setOf(doc);
    const int32_t index = tool_findInTable(set.ids, set.count, tool);
    const ToolDef* row = index >= 0 ? &set.rows[index] : nullptr;
    // Choosing the current tool again does nothing, except for a tool with variants, whose palette
    // is offered once more.
    if (tool == doc->tool && !(row && row->variants)) return;
    // Must precede tool_setCurrentTool, which sets the cursor from the variant while drawing the
    // button. A temporary choice keeps the variant its caller has stored.
    if (tool == TOOL_DISTORT && !temporary) doc->toolVariant = 0;
    if (row && tool != doc->tool) tool_setCurrentTool(doc, tool);
    tool_setCursor(doc);
    // The text tool edits a selected text in place; the previous tool again when it cannot.
    if (tool == TOOL_TEXT && !temporary && doc->selection && !(doc->mode & DOC_MODE_TEXT_EDIT) &&
        !text_editBegin(doc)) {
        // tool_setCurrentTool has just stored the tool being left in previousTool, so this returns
        // to it by the normal route.
        tool_select(doc, doc->previousTool);
        return;
    }
    // Past this point a tool's own palette opens beside its button. A temporary choice skips that,
    // because tool_flyoutCloseCallback already has the answer from a palette.
    if (temporary || !doc->window) return;
    if (tool == TOOL_DISTORT)
        tool_openFlyout(doc, kVariantCells, TOOL_DISTORT, 3, 1, 1, plainTrack,
                        variantCloseCallback);
    else if (tool == TOOL_MIRROR)
        tool_openFlyout(doc, kMirrorCells, TOOL_MIRROR, 4, 1, 1, plainTrack, mirrorCloseCallback);
    else if (tool == TOOL_ALIGN)
        tool_openFlyout(doc, kAlignCells, TOOL_ALIGN, 3, 3, 1, plainTrack, alignCloseCallback);
}

void tool_setCursor(Document* doc) {
    if (!doc || !doc->window) return;
    const ToolDef* row = tool_currentRow(doc);
    if (!row) return;
    int16_t cursor = row->cursor;
    // The variant is added to the row's base: 134 with variant 2 gives cursor 136. A variant of -1
    // keeps the row's plain cursor.
    if (row->variants && doc->toolVariant != -1)
        cursor = int16_t(row->variantCursorBase + doc->toolVariant);
    xvt_win_set_cursor(doc->window, CURSOR(cursor));
}

void tool_drawToolButton(Document* doc, int16_t pressed) {
    // Comes before the tests, so that the cursor follows the tool even when the column is hidden;
    // tool_setCursor checks for null itself.
    tool_setCursor(doc);
    if (!doc || !doc->window || !(doc->viewFlags & VIEW_F_TOOLBAR)) return;
    const int32_t button = tool_toolButtonIndex(doc, doc->tool);
    if (button < 1) return;
    const int16_t top = int16_t(doc->toolboxRect.top + TOOL_CELL * (button - 1));
    const Rect16 square{top, doc->toolboxRect.left, int16_t(top + kCellSize - 1),
                        int16_t(doc->toolboxRect.left + kCellSize - 1)};
    drawCell(doc->window, square, doc->tool, pressed);
}

void tool_drawToolbox(Document* doc) {
    if (!doc || !doc->window || !(doc->viewFlags & VIEW_F_TOOLBAR)) return;
    WINDOW win = doc->window;
    const Rect16 r = doc->toolboxRect;
    const RCT clip{r.top, r.left, short(r.bottom + 1), short(r.right + 1)};
    xvt_dwin_set_clip(win, &clip);
    const ToolSet set = setOf(doc);
    // The set follows doc->mode while toolCount is stored separately. The smaller of the two ends
    // the loop, so set.ids is not read past its end.
    for (int32_t i = 0; i < set.count && i < doc->toolCount; ++i) {
        const int16_t top = int16_t(r.top + TOOL_CELL * i);
        drawCell(win,
                 Rect16{top, r.left, int16_t(top + kCellSize - 1), int16_t(r.left + kCellSize - 1)},
                 set.ids[i], 0);
    }
    tool_drawToolButton(doc, 1);
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    // The strip lies below the column's rectangle, so the narrower clip has to be widened before
    // drawing it.
    xvt_dwin_set_clip(win, &client);
    // The strip below the column, as the document's repaint draws it.
    if (client.bottom > r.bottom)
        coord_drawRuler(
            PanelRequest{win, Rect16{r.bottom, r.left, client.bottom, r.right}, 0, 0, 1, 0, 0});
    xvt_dwin_set_clip(win, nullptr);
}

// Opens a palette as the new top level and keeps the table pointer, so the table must outlive it.
// With flag 1 the anchor is the tool id whose button it opens beside. Otherwise, on the first
// level, anchor 0 puts the first cell under the mouse and another value puts the palette 14 pixels
// below it. Flags 2 and 4 count only for a nested palette.
void tool_openFlyout(Document* doc, const int32_t* table, int32_t anchor, int32_t columns,
                     int32_t rows, int32_t flags, FlyoutTrackFn track, FlyoutCloseFn close) {
    ToolModule& m = gTools;
    // With both levels in use the request is dropped and the depth stays as it was.
    if (!doc || !doc->window || m.depth >= TOOL_MAX_LEVELS || columns < 1 || rows < 1) return;
    WINDOW win = doc->window;
    const int32_t width = columns * TOOL_CELL - 1, height = rows * TOOL_CELL - 1;
    int32_t left = 0, top = 0;
    if (m.depth == 0) {
        if (flags & 1) {
            left = doc->toolboxRect.right + 1;
            const int32_t count = std::max(doc->toolCount, 1);
            // The double remainder keeps the row inside the column when the anchor is missing from
            // the set: index -1 becomes -2, and with 13 tools (-2 + 13) % 13 = 11. The lower bound
            // of 1 on count prevents a division by zero.
            top = doc->toolboxRect.top +
                  TOOL_CELL * (((tool_toolButtonIndex(doc, anchor) - 1) % count + count) % count);
        } else {
            left = doc->cursorPoint.h - 14;
            top = anchor == 0 ? doc->cursorPoint.v - 14 : doc->cursorPoint.v + 14;
        }
    } else {
        const FlyoutLevel& parent = m.levels[m.depth - 1];
        const int32_t chosen = std::max(parent.chosen, 0);
        // The nested palette starts 14 pixels into the chosen parent cell, about its middle. In 5
        // columns, cell 7 gives 58 + 14 across and 29 + 14 down.
        left = parent.cells.left + TOOL_CELL * (chosen % parent.columns) + 14;
        top = parent.cells.top + TOOL_CELL * (chosen / parent.columns) + 14;
        if (flags & 2) top -= height;
        if (flags & 4) left -= width;
    }
    RCT client{};
    xvt_vobj_get_client_rect(win, &client);
    // Moves the palette back inside the window with a pixel to spare. With left 300, width 144 and
    // a client right edge of 400, the overflow is 44, so left becomes 255 and the right edge 399.
    if (left + width > client.right)
        left -= left + width - client.right + 1;
    else if (left < client.left)
        left += client.left - left + 1;
    if (top + height > client.bottom)
        top -= top + height - client.bottom + 1;
    else if (top < client.top)
        top += client.top - top + 1;

    FlyoutLevel& l = m.levels[m.depth++];
    l = FlyoutLevel{};
    l.cells = Rect16{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
    // Two pixels wider on all sides than the cells, to take in the box drawn around them;
    // tool_closeFlyout repaints this area.
    l.saved = Rect16{int16_t(top - 2), int16_t(left - 2), int16_t(top + height + 2),
                     int16_t(left + width + 2)};
    l.rows = rows;
    l.columns = columns;
    l.table = table;
    l.track = track;
    l.close = close;
    l.openSubTool = -1;
    l.chosen = -1;
    // Has to come before the first drawing of the palette, because tool_closeFlyout hands this
    // save back to restore the screen.
    ui_saveScreenArea(&l.save);
    coord_drawBoxAround(win, Point16{l.cells.top, l.cells.left},
                        Point16{l.cells.bottom, l.cells.right}, &sys_defaultBrush());
    for (int32_t i = 0; i < rows * columns; ++i)
        drawCell(win, cellRect(l, i), table ? table[i] : i, 0);
    // Done after drawing, so that the edges name the last pixels of the last cell. Five columns
    // have width 144, which becomes 143: the fifth cell starts at 116 and is 28 pixels wide.
    l.cells.bottom = int16_t(l.cells.bottom - 1);
    l.cells.right = int16_t(l.cells.right - 1);
    doc->dragOperation = TRACK_FLYOUT;
    doc->mouseCaptured = 1;
}

// Works on the top level alone; the callbacks look at the parent themselves.
void tool_trackFlyout(Document* doc, PNT mouse) {
    ToolModule& m = gTools;
    if (!doc || m.depth < 1) return;
    FlyoutLevel& l = m.levels[m.depth - 1];
    int32_t cell = -1;
    if (mouse.h >= l.cells.left && mouse.h <= l.cells.right && mouse.v >= l.cells.top &&
        mouse.v <= l.cells.bottom) {
        // Row times columns plus column: a mouse 35 pixels down and 70 across in 5 columns gives 1
        // * 5 + 2 = 7.
        cell =
            (mouse.v - l.cells.top) / TOOL_CELL * l.columns + (mouse.h - l.cells.left) / TOOL_CELL;
        if (cell >= l.rows * l.columns || (l.table && l.table[cell] == kEmptyDrawn)) cell = -1;
    }
    // Drawing the frame again on the same cell would erase it, as it is XORed.
    if (cell == l.chosen) return;
    if (l.chosen >= 0) xorCellFrame(doc->window, cellRect(l, l.chosen));
    l.chosen = cell;
    if (cell >= 0) xorCellFrame(doc->window, cellRect(l, cell));
}

// Pops the top level and returns the chosen id, or -1. It does not call the level's close routine:
// those routines call this one. mouseCaptured is left alone, and the drag operation ends only with
// the last level.
int32_t tool_closeFlyout(Document* doc) {
    ToolModule& m = gTools;
    if (!doc || m.depth < 1) return -1;
    FlyoutLevel& l = m.levels[--m.depth];
    if (m.depth == 0) doc->dragOperation = TRACK_NONE;
    ui_restoreScreenArea(&l.save);
    // The window draws from its backing image: what lay under the palette is painted again.
    if (doc->window) {
        const RCT r = view_orderedRect(l.saved);
        xvt_dwin_invalidate_rect(doc->window, &r);
        xvt_dwin_update(doc->window);
    }
    // Taken before the level is cleared below. A tabletInput of 16 discards the choice, whatever
    // cell is lit.
    const int32_t result = doc->tabletInput == 16 ? -1 : chosenTool(l);
    l = FlyoutLevel{};
    l.chosen = l.openSubTool = -1;
    return result;
}

void tool_openToolPalette(Document* doc) {
    if (!doc || !doc->window) return;
    // Done before the switch, which then sees the selection tool and opens the main palette,
    // provided the current set has that tool.
    if (doc->controlDown) tool_select(doc, TOOL_SELECT);
    switch (doc->tool) {
        case TOOL_SELECT:
            tool_openFlyout(doc, kMainPalette, 0, 5, 3, 0, tool_paletteTrackCallback,
                            tool_paletteCloseCallback);
            break;
        case TOOL_SLANT:
        case TOOL_ROTATE:
            tool_openFlyout(doc, kTurnPalette, 0, 4, 1, 0, tool_paletteTrackCallback,
                            tool_paletteCloseCallback);
            break;
        case TOOL_DISTORT:
            tool_openFlyout(doc, kDistortPalette, 0, 3, 1, 0, tool_paletteTrackCallback,
                            tool_paletteCloseCallback);
            break;
        default:
            // The anchor of -1 places these two cells below the mouse instead of under it.
            tool_openFlyout(doc, kPlainPalette, -1, 2, 1, 0, tool_paletteTrackCallback,
                            tool_paletteCloseCallback);
            break;
    }
}

// Hides the caret, lets a drag sub-tool finish, runs or switches to the new one, then draws the
// selection and caret again. Calls outside a text edit are ignored.
void tool_selectTextSubTool(Document* doc, int32_t t) {
    if (!doc || !(doc->mode & DOC_MODE_TEXT_EDIT) || t <= 0) return;
    text_hideCaret();
    text_editDrawSelection(doc);
    const int32_t current = doc->tool;
    const bool drag = [](int32_t id) {
        return id == TEXT_TOOL_MOVE || id == TEXT_TOOL_LINE_SPACING || id == TEXT_TOOL_SLANT;
    }(current);
    // The three sub-tools named above have a leaving step that must run before another takes over;
    // zoom is the exception and leaves them as they are.
    if (t != TEXT_TOOL_ZOOM && drag) text_editToolAction(doc, current, TEXT_TOOL_STEP_LEAVE);
    bool shown = true;
    switch (t) {
        case TEXT_TOOL_LEAVE:
            text_editEnd(doc);
            // Returns at once: the edit has ended, so there is no selection or caret to draw
            // again.
            return;
        case TEXT_TOOL_COLOUR:
        case TEXT_TOOL_COPY_PREVIOUS:
        case TEXT_TOOL_SUPERSCRIPT:
        case TEXT_TOOL_SUBSCRIPT:
            text_editToolAction(doc, t, TEXT_TOOL_STEP_RUN);
            break;
        case TEXT_TOOL_ATTRIBUTES: {
            int32_t from = 0, to = 0;
            // With line spacing or slant current, this button asks for that sub-tool's number
            // instead. Otherwise it needs a selection, and the cursor sub-tool returns only if the
            // action succeeds.
            if (current == TEXT_TOOL_LINE_SPACING || current == TEXT_TOOL_SLANT)
                text_editToolAction(doc, current, TEXT_TOOL_STEP_NUMBER);
            else if (!text_editSelectionOf(doc, &from, &to))
                sys_beep();
            else if (text_editToolAction(doc, t, TEXT_TOOL_STEP_RUN))
                tool_setCurrentTool(doc, TEXT_TOOL_CURSOR);
            break;
        }
        default:
            if (t == TEXT_TOOL_LINE_SPACING && doc->controlDown) {
                text_editToolAction(doc, t, TEXT_TOOL_STEP_NUMBER);
                // Cleared because this press has used up Ctrl; the current sub-tool stays.
                doc->controlDown = 0;
                break;
            }
            if (t == current) break;
            if (tool_findInTable(kTextIds, int32_t(std::size(kTextIds)), t) >= 0)
                tool_setCurrentTool(doc, t);
            tool_setCursor(doc);
            if (t == TEXT_TOOL_ALIGNMENT) {
                tool_openFlyout(doc, kTextAlignCells, TEXT_TOOL_ALIGNMENT, 4, 1, 1, plainTrack,
                                textAlignCloseCallback);
                // The caret stays hidden while the palette is open; textAlignCloseCallback shows
                // it again.
                shown = false;
            }
            break;
    }
    // Also runs when the same drag sub-tool is chosen again, since its leaving step has already
    // run above.
    if (t == TEXT_TOOL_MOVE || t == TEXT_TOOL_LINE_SPACING || t == TEXT_TOOL_SLANT)
        text_editToolAction(doc, t, TEXT_TOOL_STEP_ENTER);
    if (!shown) return;
    text_editDrawSelection(doc);
    text_showCaret();
}

void tool_selectTextTool(Document* doc) {
    if (!doc || !doc->window || !(doc->mode & DOC_MODE_TEXT_EDIT)) return;
    if (doc->controlDown) tool_selectTextSubTool(doc, TEXT_TOOL_CURSOR);
    // Follows the Ctrl case, because tool_selectTextSubTool shows the caret again before it
    // returns.
    text_hideCaret();
    // By the current sub-tool: cells, columns, rows, whether the first cell lies under the mouse.
    struct Palette {
        const int32_t* cells;
        int32_t columns, rows, anchor;
        FlyoutTrackFn track;
    } p{kTextPlainPalette, 2, 1, 1, plainTrack};
    // The full palette has ten cells, 5 by 2, and uses the tracker that opens sub-palettes. The
    // smaller ones use plainTrack, so their zoom cell is a simple choice.
    if (doc->tool == TOOL_SELECT || doc->tool == TEXT_TOOL_CURSOR)
        p = {kTextPalette, 5, 2, 0, tool_paletteTrackCallback};
    else if (doc->tool == TEXT_TOOL_SLANT || doc->tool == TEXT_TOOL_LINE_SPACING)
        p = {kTextDragPalette, 3, 1, 1, plainTrack};
    tool_openFlyout(doc, p.cells, p.anchor, p.columns, p.rows, 0, p.track,
                    textPaletteCloseCallback);
}
