// The page set-up dialog: the printer (the spooler's queues, the first entry its default), the
// paper from the table of paper sizes or a user size, and the orientation.
#include <cups/cups.h>

#include <algorithm>
#include <string>
#include <vector>

#include "output/print.h"
#include "output/ui/print_dialogs.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace {

enum : int {
    kOk = 1,
    kCancel = 2,
    kPrinter = 10,
    kPaper = 11,
    kWidth = 12,
    kHeight = 13,
    kUpright = 14,
    kLandscape = 15,
};

// This value in paperSize means that paperX and paperY hold the sheet, in tenths of a millimetre.
// For another code the shown size comes from prn_findPaperSize and those two fields are not read.
constexpr int32_t USER_SIZE = 256;
constexpr int32_t LANDSCAPE = 2;

// Lives on the stack of prnui_pageSetupDialog while the modal dialog runs. The callback edits
// work, a copy, so Cancel or closing the window leaves the caller's choice as it was.
struct PageSetupState {
    PrintSetupChoice work;
    std::vector<std::string> printers;  // entry 0: the spooler's default
    int result = 0;
};

// Names of the paper list, in the order of the paper size table; the user size comes last.
const char* paperName(int32_t code) {
    // Matched by code, not by position, so a table entry without a case here still appears in the
    // list, but as "?".
    switch (code) {
        case 1:
            return "Letter";
        case 3:
            return "Tabloid";
        case 4:
            return "Ledger";
        case 5:
            return "Legal";
        case 6:
            return "Statement";
        case 7:
            return "Executive";
        case 8:
            return "A3";
        case 9:
            return "A4";
        case 10:
            return "A4 klein";
        case 11:
            return "A5";
        case 12:
            return "B4 (JIS)";
        case 13:
            return "B5 (JIS)";
        case 14:
            return "Folio";
        case 20:
            return "Umschlag #10";
        case 27:
            return "Umschlag DL";
        case 28:
            return "Umschlag C5";
        case 30:
            return "Umschlag C4";
        case 66:
            return "A2";
        default:
            return "?";
    }
}

// Refills both size fields from the choice and opens them for typing just for the user size. A
// code the table lacks shows 0.0 by 0.0.
void showSize(WINDOW win, const PrintSetupChoice& c) {
    double w = c.paperX / 10.0, h = c.paperY / 10.0;
    if (c.paperSize != USER_SIZE) {
        const PaperSize* p = prn_findPaperSize(c.paperSize);
        w = p ? p->widthMm : 0;
        h = p ? p->heightMm : 0;
    }
    char text[32];
    num_snprintf(text, sizeof text, "%.1f", w);
    xvt_vobj_set_title(xvt_win_get_ctl(win, kWidth), text);
    num_snprintf(text, sizeof text, "%.1f", h);
    xvt_vobj_set_title(xvt_win_get_ctl(win, kHeight), text);
    const bool user = c.paperSize == USER_SIZE;
    xvt_vobj_set_enabled(xvt_win_get_ctl(win, kWidth), user);
    xvt_vobj_set_enabled(xvt_win_get_ctl(win, kHeight), user);
}

int32_t tenths(WINDOW win, int id) {
    char text[32];
    xvt_vobj_get_title(xvt_win_get_ctl(win, id), text, sizeof text);
    double mm = 0;
    // Zero stands for input that can't be used: no number, not positive, or above 10000 mm.
    if (!num_parseDouble(text, &mm) || mm <= 0 || mm > 10000) return 0;
    // Adding 0.5 rounds to the nearest tenth: 210.06 gives 2101 and 210.04 gives 2100. An entry
    // such as 0.04 mm ends as 0 and so counts as unusable too.
    return int32_t(mm * 10 + 0.5);
}

void checkOrientation(WINDOW win, int32_t orientation) {
    // The order matters, as the index below picks the button: 1 for landscape, 0 for whatever
    // other value orientation holds.
    const WINDOW group[2] = {xvt_win_get_ctl(win, kUpright), xvt_win_get_ctl(win, kLandscape)};
    xvt_ctl_check_radio_button(group[orientation == LANDSCAPE ? 1 : 0], group, 2);
}

}  // namespace

// Returns 1 after OK, with *choice replaced, and 0 otherwise, with *choice untouched.
int prnui_pageSetupDialog(PrintSetupChoice* choice) {
    if (!choice) return 0;
    PageSetupState state;
    state.work = *choice;
    // The nameless entry 0 has to go in first: the search below starts at begin() + 1, and the
    // callback labels index 0 "(Standard)".
    state.printers.emplace_back();
    cups_dest_t* dests = nullptr;
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    // CUPS lists saved instances of a queue as further destinations under the same name, so taking
    // just those without an instance keeps a queue from appearing twice.
    for (int i = 0; i < count; ++i)
        if (!dests[i].instance) state.printers.emplace_back(dests[i].name);
    // The names were copied into strings above, so the CUPS array can go before the dialog opens.
    cupsFreeDests(count, dests);
    // The printer chosen before is shown even when the spooler does not list it now.
    if (choice->printer[0] && std::find(state.printers.begin() + 1, state.printers.end(),
                                        choice->printer) == state.printers.end())
        state.printers.emplace_back(choice->printer);
    // The modal call returns after the dialog has closed, which is what lets it work on the
    // address of a local variable.
    xvt_dlg_create_res(WD_MODAL, RES_DLG_PAGE_SETUP, EM_ALL, page_setup_dlg_cb,
                       reinterpret_cast<long>(&state));
    if (state.result) *choice = state.work;
    return state.result;
}

long page_setup_dlg_cb(WINDOW win, EVENT* ep) {
    auto* state = reinterpret_cast<PageSetupState*>(xvt_vobj_get_data(win));
    if (!state) return 0;
    PrintSetupChoice& c = state->work;
    switch (ep->type) {
        case E_CREATE: {
            WINDOW printers = xvt_win_get_ctl(win, kPrinter);
            int selected = 0;
            for (size_t i = 0; i < state->printers.size(); ++i) {
                xvt_list_add(printers, -1, i == 0 ? "(Standard)" : state->printers[i].c_str());
                if (i > 0 && state->printers[i] == c.printer) selected = int(i);
            }
            xvt_list_set_sel(printers, selected, true);
            WINDOW paper = xvt_win_get_ctl(win, kPaper);
            // One past the table is the position of the user size entry, so this start value
            // covers both USER_SIZE and a code that was not found; the test after the loop tells
            // them apart.
            int paperSel = prn_paperSizeCount;
            for (int32_t i = 0; i < prn_paperSizeCount; ++i) {
                xvt_list_add(paper, -1, paperName(prn_paperSizes[i].code));
                if (prn_paperSizes[i].code == c.paperSize) paperSel = i;
            }
            xvt_list_add(paper, -1, "Benutzerdefiniert");
            if (c.paperSize != USER_SIZE && paperSel == prn_paperSizeCount) {
                // This is a position in prn_paperSizes, not a paper code, so it must follow any
                // reordering of that table.
                paperSel = 7;  // A4 for a code the list does not know
                c.paperSize = prn_paperSizes[paperSel].code;
            }
            xvt_list_set_sel(paper, paperSel, true);
            checkOrientation(win, c.orientation);
            showSize(win, c);
            break;
        }
        case E_CONTROL:
            switch (ep->v.ctl.id) {
                case kPrinter: {
                    const int i = xvt_list_get_sel_index(xvt_win_get_ctl(win, kPrinter));
                    // List positions equal indexes into printers because E_CREATE added them in
                    // that order. A negative index, with nothing selected, keeps the printer
                    // chosen before.
                    if (i >= 0 && size_t(i) < state->printers.size())
                        text_copy(c.printer, sizeof c.printer, state->printers[size_t(i)]);
                    break;
                }
                case kPaper: {
                    const int i = xvt_list_get_sel_index(xvt_win_get_ctl(win, kPaper));
                    if (i >= 0 && i < prn_paperSizeCount) {
                        c.paperSize = prn_paperSizes[i].code;
                    } else if (i == prn_paperSizeCount) {
                        c.paperSize = USER_SIZE;
                        // A first switch to the user size starts from 210.0 by 297.0 mm; a size
                        // already set is kept.
                        if (c.paperX <= 0 || c.paperY <= 0) {
                            c.paperX = 2100;
                            c.paperY = 2970;
                        }
                    }
                    showSize(win, c);
                    break;
                }
                case kUpright:
                case kLandscape:
                    c.orientation = ep->v.ctl.id == kLandscape ? LANDSCAPE : 1;
                    checkOrientation(win, c.orientation);
                    break;
                case kOk:
                    // Typed sizes reach the choice here and not while typing. If either is
                    // unusable the dialog beeps and stays open, with neither paperX nor paperY
                    // changed.
                    if (c.paperSize == USER_SIZE) {
                        const int32_t x = tenths(win, kWidth), y = tenths(win, kHeight);
                        if (!x || !y) {
                            xvt_scr_beep();
                            break;
                        }
                        c.paperX = x;
                        c.paperY = y;
                    }
                    // Set before the window goes, since the caller looks at result as soon as the
                    // modal call returns.
                    state->result = 1;
                    xvt_vobj_destroy(win);
                    break;
                case kCancel:
                    xvt_vobj_destroy(win);
                    break;
                default:
                    break;
            }
            break;
        case E_CLOSE:
            xvt_vobj_destroy(win);
            break;
        default:
            break;
    }
    return 0;
}
