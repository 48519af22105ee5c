/*
 * Shows the loaded plug-ins in a modal list and calls a plug-in's own information entry on
 * request. plug_moduleInfoDialog keeps a ModuleInfoDialog on its stack and passes its address as
 * the window's data word, from which plug_moduleInfo_dlg_cb reads it at each event. The lines are
 * added in row order, so a list index is also the index of its row.
 */
#include "shell/ui/plug_info.h"

#include <algorithm>

#include "core/ui/ui_screen.h"

namespace {

enum : int { kOk = 1, kList = 4, kInfo = 5 };

// The dialog's working state, handed to it as its data word.
struct ModuleInfoDialog {
    const std::vector<ModuleInfoRow>* rows;
    int remembered;  // the selection the Info button was last set for
    // Stays 0 unless the Ok button sets it to 1, so closing the window by other means reports 0.
    int16_t result;
};

// The row's information entry, null when it has none or there is no such row.
PlugEntryFunction infoAt(const std::vector<ModuleInfoRow>& rows, int index) {
    return index >= 0 && size_t(index) < rows.size() ? rows[size_t(index)].info : nullptr;
}

void fillList(WINDOW list, const std::vector<ModuleInfoRow>& rows) {
    // A fixed-pitch font keeps the versions in one column.
    XVT_FNTID font = xvt_font_create();
    xvt_font_set_family(font, "fixed");
    xvt_font_set_size(font, 9);
    xvt_dwin_set_font(list, font);
    xvt_font_destroy(font);
    for (const std::string& line : plug_moduleInfoLines(rows))
        xvt_list_add(list, -1, line.c_str());
    xvt_list_set_sel(list, 0, true);
}

}  // namespace

std::vector<std::string> plug_moduleInfoLines(const std::vector<ModuleInfoRow>& rows) {
    size_t width = 0;
    for (const ModuleInfoRow& r : rows)
        width = std::max(width, r.name.size());
    std::vector<std::string> lines;
    for (const ModuleInfoRow& r : rows) {
        std::string line = r.name;
        // With a longest name of 10 characters every line is padded to 14, and after the two
        // blanks the version starts at column 16.
        line.resize(width + 4, ' ');
        // Version 291 gives 291 / 256 = 1, 35 / 16 = 2 and 291 % 16 = 3, shown as "1.2.3".
        line += "  " + std::to_string(r.version / 256) + "." +
                std::to_string(r.version % 256 / 16) + "." + std::to_string(r.version % 16);
        lines.push_back(line);
    }
    return lines;
}

int16_t plug_moduleInfoDialog(const std::vector<ModuleInfoRow>& rows) {
    ModuleInfoDialog state{&rows, -1, 0};
    ui_beforeModal(RES_DLG_MODULE_INFO, 0, 0);
    xvt_dlg_create_res(WD_MODAL, RES_DLG_MODULE_INFO, EM_ALL, plug_moduleInfo_dlg_cb,
                       reinterpret_cast<long>(&state));
    ui_afterModal(nullptr, 0, 0);
    return state.result;
}

long plug_moduleInfo_dlg_cb(WINDOW win, EVENT* ep) {
    auto* state = reinterpret_cast<ModuleInfoDialog*>(xvt_vobj_get_data(win));
    if (!state) return 0;
    WINDOW list = xvt_win_get_ctl(win, kList);
    switch (ep->type) {
        case E_CREATE:
            fillList(list, *state->rows);
            // No row has index -1, so row 0, selected by fillList, counts as a change below the
            // switch and sets the Info button at once.
            state->remembered = -1;
            break;
        case E_CONTROL: {
            int id = ep->v.ctl.id;
            if (id == kOk) {
                state->result = 1;
                xvt_vobj_destroy(win);
                // Leaves at once, because the code after the switch would query controls of a
                // destroyed window.
                return 0;
            }
            if (id == kInfo || (id == kList && ep->v.ctl.ci.v.lbox.dbl_click)) {
                if (PlugEntryFunction info = infoAt(*state->rows, xvt_list_get_sel_index(list)))
                    info(PLUG_OP_INFO, 0, 0);
            }
            break;
        }
        case E_CLOSE:
            xvt_vobj_destroy(win);
            return 0;
        case E_DESTROY:
            return 0;
        default:
            break;
    }
    int selected = xvt_list_get_sel_index(list);
    if (selected != state->remembered) {
        state->remembered = selected;
        xvt_vobj_set_enabled(xvt_win_get_ctl(win, kInfo),
                             infoAt(*state->rows, selected) != nullptr);
    }
    return 0;
}

void plug_postNote(const char* text) {
    // The text goes in as an argument, so a percent sign in it is not taken for a format.
    xvt_dm_post_note("%s", text ? text : "");
}
