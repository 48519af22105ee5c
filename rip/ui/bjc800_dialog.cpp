// The sheet dialog of the bubble-jet printer: a format from the table or a custom size.
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/ui/driver_dialogs.h"
#include "rip/ui/rip_dialog_items.h"

namespace {

// Lets the user pick a sheet from a table or type a custom size, working on a copy of the caller's
// values. drvdlg_sheet puts the copy in a SheetRun and passes its address to the dialog; the
// callback gets it back at each event, changes the copy and redraws through show. The caller's
// values change only when the dialog ends with 1.
enum : int32_t {
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_SIZE = 3,
    ID_HEIGHT = 4,
    ID_WIDTH = 5,
    DIALOG_SHEET = 10,
};

struct SheetRun {
    // A view of the caller's table, which has to outlive the dialog.
    std::span<const DrvSheet> sheets;
    DrvSheetValues copy;
};

// The edits show the custom size, editable, or the sheet's, fixed. A sheet's size shown there is
// taken as the custom size too, so that a later custom choice starts from it.
void show(WINDOW dlg, SheetRun* run) {
    DrvSheetValues& v = run->copy;
    // The size counts as custom for index 0 or below, an index past the table, or a row whose
    // width is not positive. The range tests come first so that the row is only read at a valid
    // index.
    const bool custom = v.sizeIndex <= 0 || size_t(v.sizeIndex) >= run->sheets.size() ||
                        run->sheets[size_t(v.sizeIndex)].width <= 0;
    if (!custom) {
        v.customWidth = run->sheets[size_t(v.sizeIndex)].width;
        v.customHeight = run->sheets[size_t(v.sizeIndex)].height;
    }
    pf_setItemDouble(dlg, ID_WIDTH, v.customWidth);
    pf_setItemDouble(dlg, ID_HEIGHT, v.customHeight);
    rdlg_enable(dlg, ID_WIDTH, custom);
    rdlg_enable(dlg, ID_HEIGHT, custom);
}

long sheet_dlg_cb(WINDOW dlg, EVENT* ep) {
    const PlugToolkit* tk = pf_toolkit();
    auto* run = tk ? reinterpret_cast<SheetRun*>(tk->dialogInit(dlg)) : nullptr;
    if (!run) return 0;
    if (ep->type == E_CREATE) {
        std::vector<std::string> names;
        for (const DrvSheet& s : run->sheets)
            names.emplace_back(s.name);
        rdlg_fillList(dlg, ID_SIZE, names);
        rdlg_select(dlg, ID_SIZE, run->copy.sizeIndex);
        show(dlg, run);
    } else if (ep->type == E_CLOSE) {
        tk->dialogEnd(dlg, 0);
    } else if (ep->type == E_CONTROL) {
        switch (ep->v.ctl.id) {
            case ID_SIZE:
                // A negative index means nothing is selected; the previous choice then stays.
                if (const int32_t index = rdlg_selected(dlg, ID_SIZE); index >= 0) {
                    run->copy.sizeIndex = index;
                    show(dlg, run);
                }
                break;
            case ID_HEIGHT:
                // The edits are read as their events arrive, so OK has nothing left to collect.
                run->copy.customHeight = pf_getItemDouble(dlg, ID_HEIGHT);
                break;
            case ID_WIDTH:
                run->copy.customWidth = pf_getItemDouble(dlg, ID_WIDTH);
                break;
            case ID_OK:
                tk->dialogEnd(dlg, 1);
                break;
            case ID_CANCEL:
                tk->dialogEnd(dlg, 0);
                break;
            default:
                break;
        }
    }
    return 0;
}

}  // namespace

int32_t drvdlg_sheet(WINDOW parent, std::span<const DrvSheet> sheets, DrvSheetValues* values) {
    if (!pf_toolkit()) return 0;
    SheetRun run{sheets, *values};
    // The run lives on this stack frame, so its address is good only while the call lasts. Cancel,
    // closing and a dialog that does not open leave the values untouched.
    if (pf_dialogBox(parent, DIALOG_SHEET, sheet_dlg_cb, reinterpret_cast<intptr_t>(&run)) != 1)
        return 0;
    *values = run.copy;
    return 1;
}
