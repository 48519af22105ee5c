/*
 * Runs the modal dialog that assigns tools to colours, working directly on the plot module's
 * window data rather than on a copy. Events reach tooltab_dlg_cb, which fills both lists on
 * creation and passes control events to control(). Every action handled there except Close ends in
 * refresh(), which marks the entries, rebuilds the colour list and updates the buttons. A colour
 * row is the entry index less firstColour, while a tool row is the entry index less one. The
 * default tool is stored back in the module only by the Close button.
 */
#include "output/ui/tool_table_dialog.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/colour_entry.h"
#include "core/combo_item.h"
#include "core/ui/ui_messages.h"
#include "core/ui/ui_screen.h"
#include "core/ui/ui_services.h"
#include "output/plot_state.h"
#include "output/tool_table.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"

namespace {

ToolTableDialog gDialog;

// kMarker tells that bits 8 to 15 of an entry's flags hold a marker character; kShowAllFlag is put
// on the last document colour while all colours are shown.
constexpr int32_t kMarker = 0x4, kShowAllFlag = 0x10;

PlotWindowData* table() {
    PlotModule& m = plot_module();
    return &m.plotWindowData;
}

int32_t shownEnd(const PlotWindowData& w) {
    return gDialog.showAll ? w.colourCount : w.documentColoursEnd;
}

// An entry as the list shows it: its marker character before its text.
std::string lineText(const ComboItem& e) {
    // Flags 0x2A04 have the marker bit set and 0x2A above it, so the line starts with '*'; without
    // the bit a space takes its place.
    const char marker = (e.flags & kMarker) ? char((e.flags >> 8) & 0xFF) : ' ';
    return std::string(1, marker) + " " + std::string(e.text, strnlen(e.text, sizeof e.text));
}

// Gives table indexes, not rows: with firstColour 3, selected rows 0 and 2 give 3 and 5. They come
// out ascending, which removeEntries relies on.
std::vector<int32_t> selectedColours() {
    std::vector<int32_t> out;
    const PlotWindowData* w = table();
    if (!w || !gDialog.colours) return out;
    const int n = xvt_list_count_all(gDialog.colours);
    for (int i = 0; i < n; ++i)
        if (xvt_list_is_sel(gDialog.colours, i)) out.push_back(w->firstColour + i);
    return out;
}

// keep holds table indexes to select again; those no longer in the shown range are passed over.
void fillColours(const std::vector<int32_t>& keep = {}) {
    PlotWindowData* w = table();
    if (!w || !gDialog.colours) return;
    xvt_list_suspend(gDialog.colours);
    xvt_list_clear(gDialog.colours);
    const int32_t end = shownEnd(*w);
    // The flag is cleared up to colourCount, beyond the shown part, so that an earlier fill leaves
    // none behind when the document's last colour is marked below.
    for (int32_t i = w->firstColour; w->colourEntries && i < w->colourCount; ++i)
        w->colourEntries[i].flags &= ~kShowAllFlag;
    if (gDialog.showAll && w->documentColoursEnd > w->firstColour)
        w->colourEntries[w->documentColoursEnd - 1].flags |= kShowAllFlag;
    for (int32_t i = w->firstColour; w->colourEntries && i < end; ++i)
        xvt_list_add(gDialog.colours, -1, lineText(w->colourEntries[i]).c_str());
    for (int32_t i : keep)
        if (i >= w->firstColour && i < end)
            xvt_list_set_sel(gDialog.colours, i - w->firstColour, true);
    xvt_list_resume(gDialog.colours);
}

void fillTools() {
    PlotWindowData* w = table();
    if (!w || !gDialog.tools) return;
    tooltab_markDefault(gDialog.defaultTool);
    xvt_list_suspend(gDialog.tools);
    xvt_list_clear(gDialog.tools);
    // Entry 0 is left out, so row r shows entry r + 1. With toolCount 5 the rows are 0 to 3, and
    // selectedTool is such a row.
    for (int32_t i = 1; w->toolEntries && i < w->toolCount; ++i)
        xvt_list_add(gDialog.tools, -1, lineText(w->toolEntries[i]).c_str());
    if (gDialog.selectedTool >= 0 && gDialog.selectedTool < w->toolCount - 1)
        xvt_list_set_sel(gDialog.tools, gDialog.selectedTool, true);
    xvt_list_resume(gDialog.tools);
}

void showFile(WINDOW dlg) {
    const PlotWindowData* w = table();
    if (WINDOW name = xvt_win_get_ctl(dlg, TOOLTAB_CTL_FILE))
        xvt_vobj_set_title(name, w ? w->toolListFile.name : "");
}

void setEnabled(WINDOW dlg, int id, bool on) {
    if (WINDOW c = xvt_win_get_ctl(dlg, id)) xvt_vobj_set_enabled(c, on);
}

void updateStates(WINDOW dlg) {
    const PlotWindowData* w = table();
    const std::vector<int32_t> sel = selectedColours();
    const bool any = !sel.empty();
    setEnabled(dlg, TOOLTAB_CTL_SET, any);
    setEnabled(dlg, TOOLTAB_CTL_UNSET, any);
    const int focus = gDialog.colours ? xvt_list_get_sel_index(gDialog.colours) : -1;
    const int32_t focusEntry = w && focus >= 0 ? w->firstColour + focus : -1;
    // Delete goes by the focused row, which must lie past the document's colours; removeEntries
    // skips any document colours that are also selected.
    setEnabled(dlg, TOOLTAB_CTL_DELETE, any && w && focusEntry >= w->documentColoursEnd);
    setEnabled(dlg, TOOLTAB_CTL_SHOW_TOOL, sel.size() == 1 && w && w->colourTools[sel[0]] != -1);
}

// The colours again with their markers for the selected tool, the selection kept.
void refresh(WINDOW dlg, const std::vector<int32_t>& keep) {
    // fillColours reads the entries' markers as it builds the rows, so the marking comes first.
    tooltab_markAssignments(gDialog.selectedTool);
    fillColours(keep);
    showFile(dlg);
    updateStates(dlg);
}

// Takes ascending table indexes and closes the gaps in three parallel arrays, which must stay in
// step. documentColoursEnd needs no change, as entries below it are skipped.
void removeEntries(PlotWindowData& w, std::vector<int32_t> entries) {
    // From the back, so that the indexes still to go stay valid.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const int32_t i = *it;
        if (i < w.documentColoursEnd || i >= w.colourCount) continue;
        // With colourCount 10 and i 7, the two entries 8 and 9 move down to 7 and 8; for the last
        // entry tail is 0.
        const size_t tail = size_t(w.colourCount - i - 1);
        std::memmove(&w.colourEntries[i], &w.colourEntries[i + 1], tail * sizeof(ComboItem));
        std::memmove(&w.colourRecords[i], &w.colourRecords[i + 1], tail * sizeof(ColourEntry));
        std::memmove(&w.colourTools[i], &w.colourTools[i + 1], tail * sizeof(int32_t));
        --w.colourCount;
    }
}

void control(WINDOW dlg, EVENT* ep) {
    PlotWindowData* w = table();
    if (!w) return;
    const int id = ep->v.ctl.id;
    // Read before the action, since refresh() rebuilds the list and needs the indexes to select
    // the rows again.
    std::vector<int32_t> sel = selectedColours();
    switch (id) {
        case TOOLTAB_CTL_TOOLS:
            gDialog.selectedTool = xvt_list_get_sel_index(gDialog.tools);
            break;
        case TOOLTAB_CTL_COLOURS:
            if (ep->v.ctl.ci.v.lbox.dbl_click && !sel.empty()) {
                int32_t& tool = w->colourTools[sel.front()];
                // Double-clicking a colour that already has the selected tool takes the tool away.
                tool = tool == gDialog.selectedTool ? -1 : gDialog.selectedTool;
            }
            break;
        case TOOLTAB_CTL_SET:
        case TOOLTAB_CTL_UNSET:
            for (int32_t i : sel)
                w->colourTools[i] = id == TOOLTAB_CTL_SET ? gDialog.selectedTool : -1;
            break;
        case TOOLTAB_CTL_DELETE:
            removeEntries(*w, sel);
            // The deleted indexes may now belong to entries that moved down, so they must not be
            // selected again.
            sel.clear();
            break;
        case TOOLTAB_CTL_DEFAULT:
            gDialog.defaultTool = gDialog.selectedTool;
            fillTools();
            break;
        case TOOLTAB_CTL_SHOW_TOOL: {
            const int focus = xvt_list_get_sel_index(gDialog.colours);
            const int32_t tool = focus >= 0 ? w->colourTools[w->firstColour + focus] : -1;
            if (tool == -1) {
                sys_beep();
            } else {
                gDialog.selectedTool = tool;
                fillTools();
            }
            break;
        }
        case TOOLTAB_CTL_NEW:
        case TOOLTAB_CTL_OPEN:
            tooltab_buildColourList(id == TOOLTAB_CTL_NEW ? 1 : 2);
            if (id == TOOLTAB_CTL_OPEN) {
                gDialog.showAll = 1;
                xvt_ctl_set_checked(xvt_win_get_ctl(dlg, TOOLTAB_CTL_SHOW_ALL), true);
                xvt_ctl_set_checked(xvt_win_get_ctl(dlg, TOOLTAB_CTL_DOCUMENT_ONLY), false);
            }
            gDialog.changed = 1;
            sel.clear();
            break;
        case TOOLTAB_CTL_SAVE:
            if (tooltab_saveList() == -1) ui_messageId(TOOLTAB_STR_NOT_SAVED);
            break;
        case TOOLTAB_CTL_SHOW_ALL:
        case TOOLTAB_CTL_DOCUMENT_ONLY:
            gDialog.showAll = id == TOOLTAB_CTL_SHOW_ALL;
            xvt_ctl_set_checked(xvt_win_get_ctl(dlg, TOOLTAB_CTL_SHOW_ALL), gDialog.showAll);
            xvt_ctl_set_checked(xvt_win_get_ctl(dlg, TOOLTAB_CTL_DOCUMENT_ONLY), !gDialog.showAll);
            break;
        case TOOLTAB_CTL_CLOSE: {
            PlotModule& m = plot_module();
            m.plotWindowData.currentTool = gDialog.defaultTool;
            // Takes off the flag that fillColours set, before the entries go to the combo below.
            if (w->documentColoursEnd > w->firstColour && w->colourEntries)
                w->colourEntries[w->documentColoursEnd - 1].flags &= ~kShowAllFlag;
            tooltab_markAssignments(-1);
            tooltab_markDefault(gDialog.defaultTool);
            if (gDialog.changed) {
                const CoreUiServices& ui = ui_services();
                if (OwnerCombo* combo = plotwin_module().combos[PLOT_JOB_OBJECTS];
                    combo && ui.comboSetItems) {
                    ui.comboSetItems(combo, w->colourEntries, w->documentColoursEnd);
                    if (ui.comboSetSelection) ui.comboSetSelection(combo, w->objectSetChoice);
                }
            }
            xvt_vobj_destroy(dlg);
            // The dialog is destroyed, so refresh(), which works on its controls, must not follow.
            return;
        }
        default:
            return;
    }
    refresh(dlg, sel);
}

}  // namespace

ToolTableDialog& tooltab_dialog() {
    return gDialog;
}

void tooltab_openDialog() {
    // Reset before the dialog is created, because E_CREATE fills the lists from this state.
    gDialog = ToolTableDialog{};
    xvt_dlg_create_res(WD_MODAL, TOOLTAB_DLG, EM_ALL, tooltab_dlg_cb, 0);
}

long tooltab_dlg_cb(WINDOW win, EVENT* ep) {
    switch (ep->type) {
        case E_CREATE: {
            const PlotModule& m = plot_module();
            gDialog.colours = xvt_win_get_ctl(win, TOOLTAB_CTL_COLOURS);
            gDialog.tools = xvt_win_get_ctl(win, TOOLTAB_CTL_TOOLS);
            gDialog.defaultTool = m.plotWindowData.currentTool;
            gDialog.selectedTool = gDialog.defaultTool;
            xvt_ctl_set_checked(xvt_win_get_ctl(win, TOOLTAB_CTL_DOCUMENT_ONLY), true);
            fillTools();
            refresh(win, {});
            break;
        }
        case E_CONTROL:
            control(win, ep);
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        case E_DESTROY:
            gDialog.colours = gDialog.tools = NULL_WIN;
            break;
        default:
            break;
    }
    return 0;
}
