/*
 * Puts an item bar of the text editor in place of a document's own while text is edited, keeps its
 * fields in step with the caret, and turns clicks on its buttons into commands. The bar, the
 * document's parked bar, the document and the edited object are shared through texted_module().
 * text_editCreateBar parks the old bar and installs text_editUpdateBar as the document's status
 * hook; text_editFreeBar undoes both. The tool column is switched separately by
 * text_editUseToolSet, and text_editToolAction passes sub-tool steps on to text_editToolStep.
 */
#include "fonts/ui/text_edit_bar.h"

#include <algorithm>
#include <cstdio>

#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "core/view_coords.h"
#include "document/doc_calls.h"
#include "document/doc_services.h"
#include "fonts/text_edit.h"
#include "fonts/ui/text_edit_tools.h"
#include "fonts/ui/text_editor.h"

namespace {

// Item kinds and flags as the document's bar has them.
constexpr int32_t kIcon = 0, kText = 1, kDecimal = 2, kButton = 6;
constexpr int32_t kClick = 1, kToggle = 2;
constexpr int32_t kBarFlags = 0x114;

struct BarEntry {
    DocBarItem item;
    int32_t command;  // 0: none
};

// clang-format off
constexpr BarEntry kEntries[TEXT_BAR_ITEMS] = {
    {{TEXT_BAR_POSITION, kText, 0x20, 12, 0, 0, 0}, 0},
    {{TEXT_BAR_COUNT, kText, 0x20, 8, 0, 0, 0}, 0},
    {{2, kIcon, 0x10, 0, 6, 7, 0}, 0},
    {{TEXT_BAR_X, kDecimal, 0x40, 8, 0, 0, 0}, 0},
    {{TEXT_BAR_Y, kDecimal, 0x40, 8, 0, 0, 0}, 0},
    {{5, kIcon, 0x10, 0, 6, 8, 0}, 0},
    {{TEXT_BAR_SIZE, kDecimal, 0x40, 8, 0, 0, 0}, 0},
    {{TEXT_BAR_WIDTH, kDecimal, 0x40, 8, 0, 0, 0}, 0},
    {{TEXT_BAR_FONT, kText, 0x20, 19, 6, 0, 0}, 0},
    {{TEXT_BAR_DRAG_A, kDecimal, 0x42, 8, 0, 0, 0}, 0},
    {{TEXT_BAR_DRAG_B, kDecimal, 0x42, 8, 0, 0, 0}, 0},
    {{1000, kButton, 0x10, 0, 16, 60, 5500}, 257},
    {{1001, kButton, 0x110, 0, 0, 58, 5501}, 258},
    {{1002, kButton, 0x110, 0, 0, 59, 5502}, 260},
    {{1003, kButton, 0x10, 0, 6, 56, 5503}, 513},
    {{1004, kButton, 0x110, 0, 0, 57, 5504}, 514},
    {{1008, kButton, 0x10, 0, 6, 76, 5538}, 1027},
    {{1009, kButton, 0x110, 0, 0, 77, 5539}, 1025},
    {{1010, kButton, 0x110, 0, 0, 78, 5540}, 1026},
};
// clang-format on

TextEditState* editState() {
    DocObject* obj = texted_module().object;
    return obj ? obj->kindData.text.editState : nullptr;
}

// While a drag sub-tool is current the bar shows what it drags: the angle of the slant or the
// line spacing, or the frame's place and its size (the offset while moving).
void showDragValues(ItemBar* bar, double f) {
    // Tool 0 means that no drag is current: both fields are hidden and nothing is written. The
    // second field shows for the move alone, as the other drags have one value.
    const int32_t tool = texttools_module().drag.tool;
    const double* v = texttools_module().barValues;
    if (const auto hide = ui_services().barSetHidden) {
        hide(bar, TEXT_BAR_DRAG_A, int16_t(tool == 0));
        hide(bar, TEXT_BAR_DRAG_B, int16_t(tool != TEXT_TOOL_MOVE));
    }
    const auto set = ui_services().barSetItemDouble;
    if (!set || !tool) return;
    // The slant is an angle, so it goes out unscaled, while the lengths below are multiplied by
    // the unit factor f.
    if (tool == TEXT_TOOL_SLANT) set(bar, TEXT_BAR_DRAG_A, v[0]);
    if (tool == TEXT_TOOL_LINE_SPACING) set(bar, TEXT_BAR_DRAG_A, v[0] * f);
    if (tool == TEXT_TOOL_MOVE) {
        set(bar, TEXT_BAR_X, v[0] * f);
        set(bar, TEXT_BAR_Y, v[1] * f);
        set(bar, TEXT_BAR_DRAG_A, v[2] * f);
        set(bar, TEXT_BAR_DRAG_B, v[3] * f);
    }
}

}  // namespace

int text_editCreateBar(Document* doc) {
    TextEditorModule& m = texted_module();
    // A second call while a bar exists returns 0 and leaves that bar alone, since the module has
    // room for one bar and one parked bar.
    if (!doc || !doc->window || m.bar) return 0;
    ItemBar* bar = docsvc_call<&DocBarServices::newItemBar>(
        "newItemBar", static_cast<ItemBar*>(nullptr), doc->window, TEXT_BAR_ITEMS, kBarFlags,
        text_editBarClicked);
    if (!bar) return 0;
    // kEntries is sized by TEXT_BAR_ITEMS, so raising the count without adding a row still
    // compiles and yields a zero-filled item whose id 0 is that of TEXT_BAR_POSITION.
    for (int32_t i = 0; i < TEXT_BAR_ITEMS; ++i)
        docsvc_do<&DocBarServices::setItemBarItem>("setItemBarItem", bar, i, &kEntries[i].item);
    // The document's bar stays in the chain, out of sight, and comes back when the edit ends.
    m.bar = bar;
    // Must be read before doc->itemBar is overwritten below, or text_editFreeBar would have no bar
    // to put back.
    m.documentBar = doc->itemBar;
    if (m.documentBar)
        docsvc_do<&DocBarServices::showItemBar>("showItemBar", m.documentBar, int16_t(0));
    docsvc_do<&DocBarServices::showItemBar>("showItemBar", bar,
                                            int16_t((doc->viewFlags & VIEW_F_STATUS) != 0));
    doc->itemBar = bar;
    doc->statusHook = text_editUpdateBar;
    if (const auto hide = ui_services().barSetHidden) {
        hide(bar, TEXT_BAR_DRAG_A, 1);
        hide(bar, TEXT_BAR_DRAG_B, 1);
    }
    // Fills the fields at once; it does nothing unless m.bar is set and doc is already the
    // module's document with an edit state.
    text_editUpdateBar(doc);
    return 1;
}

void text_editFreeBar(Document* doc) {
    TextEditorModule& m = texted_module();
    // doc has to be the document the bar was created for, because its itemBar is replaced by the
    // parked one. Without a bar the call does nothing.
    if (!doc || !m.bar) return;
    docsvc_do<&DocBarServices::freeItemBar>("freeItemBar", m.bar);
    doc->itemBar = m.documentBar;
    doc->statusHook = nullptr;
    if (m.documentBar)
        docsvc_do<&DocBarServices::showItemBar>("showItemBar", m.documentBar,
                                                int16_t((doc->viewFlags & VIEW_F_STATUS) != 0));
    m.bar = nullptr;
    m.documentBar = nullptr;
}

int16_t text_editBarClicked(ItemBar* bar, int32_t itemId, int32_t code, int32_t, int32_t) {
    TextEditorModule& m = texted_module();
    if ((code != kClick && code != kToggle) || !bar || bar != m.bar || !m.doc) return 0;
    for (const BarEntry& e : kEntries) {
        // A click on a value field finds no command and ends in the 0 below; item 1003, for
        // example, sends 513.
        if (e.item.id != itemId || !e.command) continue;
        Document* doc = m.doc;
        if (!text_editCommand(doc, e.command))
            docsvc_do<&DocViewServices::dispatchCommand>("dispatchCommand", doc->window, e.command);
        return 1;
    }
    return 0;
}

void text_editUpdateBar(Document* doc) {
    TextEditorModule& m = texted_module();
    TextEditState* s = editState();
    if (!doc || doc != m.doc || !m.bar || !s) return;
    const TextPart& t = m.object->kindData.text;
    const double f = ui_unitFactor(doc->unit);
    char text[32];
    std::snprintf(text, sizeof text, "%d : %d", int(s->line + 1), int(s->column + 1));
    docsvc_do<&DocBarServices::setItemBarText>("setItemBarText", m.bar, TEXT_BAR_POSITION,
                                               static_cast<const char*>(text));
    // Each line accounts for one line-end character in the length: 12 characters in 3 lines show
    // as 9.
    std::snprintf(text, sizeof text, "%d", int(s->length - t.lineCount));
    docsvc_do<&DocBarServices::setItemBarText>("setItemBarText", m.bar, TEXT_BAR_COUNT,
                                               static_cast<const char*>(text));
    // Cut to 19 characters, the same 19 as in the font item's row of kEntries.
    std::snprintf(text, sizeof text, "%.19s", s->current.fontName);
    docsvc_do<&DocBarServices::setItemBarText>("setItemBarText", m.bar, TEXT_BAR_FONT,
                                               static_cast<const char*>(text));
    if (const auto set = ui_services().barSetItemDouble) {
        set(m.bar, TEXT_BAR_X, s->caretX * f);
        set(m.bar, TEXT_BAR_Y, s->caretY * f);
        set(m.bar, TEXT_BAR_SIZE, s->current.sizeFactor * f);
        // A caret line beyond the line records shows width 0 instead of reading past them.
        const double width = s->line < t.lineCount ? t.lineRecords[s->line].width : 0;
        set(m.bar, TEXT_BAR_WIDTH, width * f);
    }
    // Comes after the caret's values because a move writes the frame's place over TEXT_BAR_X and
    // TEXT_BAR_Y.
    showDragValues(m.bar, f);
    if (const auto draw = ui_services().barDraw) draw(m.bar, 2);
}

void text_editUseToolSet(Document* doc, bool on) {
    if (!doc) return;
    if (on) {
        doc->previousTool = doc->tool;
        doc->tool = TEXT_TOOL_CURSOR;
        doc->toolCount = TEXT_TOOL_COUNT;
    } else {
        doc->tool = doc->previousTool = 1;
        doc->toolCount = DOC_NORMAL_TOOL_COUNT;
    }
    doc->viewChanged = 1;
    // The column's height and the bar come from the view's layout; both are drawn again.
    docsvc_do<&DocViewServices::recomputeView>("recomputeView", doc, int16_t(0));
    if (doc->window && doc->barRect.bottom > doc->barRect.top) {
        const RCT bar{doc->barRect.top, doc->barRect.left, doc->barRect.bottom, doc->barRect.right};
        xvt_dwin_invalidate_rect(static_cast<WINDOW>(doc->window), &bar);
    }
    if (doc->window && (doc->viewFlags & VIEW_F_TOOLBAR)) {
        RCT client{};
        xvt_vobj_get_client_rect(static_cast<WINDOW>(doc->window), &client);
        const Rect16 r = doc->toolboxRect;
        // Reaches down to the window's bottom instead of the toolbox's own, so cells left by a
        // taller column are drawn over too.
        const RCT column{r.top, r.left, client.bottom, short(r.right + 1)};
        xvt_dwin_invalidate_rect(static_cast<WINDOW>(doc->window), &column);
    }
}

int text_editToolAction(Document* doc, int32_t tool, TextToolStep step) {
    if (!doc || doc != texted_module().doc) return 0;
    switch (tool) {
        // The cursor and the zoom need no work on a change of tool, so entering and leaving just
        // report success; their other steps give 0.
        case TEXT_TOOL_CURSOR:
        case TEXT_TOOL_ZOOM:
            return step == TEXT_TOOL_STEP_ENTER || step == TEXT_TOOL_STEP_LEAVE;
        default:
            return text_editToolStep(doc, tool, step);
    }
}
