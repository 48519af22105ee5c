/*
 * Asks whether a changed colour table should be saved and runs the file dialogs for it. Both
 * dialogs share one routine, and the filter index in the colour module carries the last choice
 * between them.
 */
#include "exchange/ui/colour_files.h"

#include <cstring>

#include "core/ui/ui_messages.h"
#include "document/doc_dialog_services.h"
#include "exchange/colour.h"
#include "platform/text.h"
#include "platform/xvt/xvt.h"

namespace {

enum : int {
    RES_STR_OPEN = 2101,
    RES_STR_SAVE_FIRST = 2103,
    RES_STR_SAVE = 2104,
    RES_STR_DISCARD = 2105,
    RES_STR_NO_NAME = 2107,
    RES_STR_OPEN_FILTER = 2225,
    RES_STR_SAVE_FILTER = 2226,
};
constexpr int32_t kOpenTexts = 0x1000;  // OK "Öffnen", look-in "Suchen in:"
constexpr int32_t kSaveTexts = 0x2000;
constexpr int kChosen = 2;

std::string resText(int id) {
    char text[256] = "";
    xvt_res_get_str(id, text, sizeof text);
    return text;
}

// Saving cuts the name at its first dot in the record passed in, before the dialog opens, so a
// caller that must keep its name on a cancel passes a copy. Without the module the filter starts
// at 0 and is not kept; without the dialog service the answer is 0.
int16_t runDialog(FileSpec* spec, bool save) {
    ColourModule* m = col_module();
    if (!spec) return 0;
    int32_t filter = m ? m->filterIndex : 0;
    const DocDialogServices& d = doc_dialogServices();
    int result = 0;
    if (save) {
        // The save dialog adds the chosen filter's extension to a name typed without one.
        if (char* dot = std::strchr(spec->name, '.')) *dot = '\0';
        int32_t options = kSaveTexts;
        if (d.saveFileDialog)
            result = d.saveFileDialog(spec, RES_STR_SAVE, RES_STR_SAVE_FILTER, &filter, &options);
    } else {
        int32_t options = kOpenTexts;
        if (d.openFileDialog)
            result = d.openFileDialog(spec, RES_STR_OPEN, RES_STR_OPEN_FILTER, &filter, &options,
                                      nullptr);
    }
    if (result != kChosen) return 0;
    if (m) m->filterIndex = filter;
    return 1;
}

}  // namespace

int16_t col_openTableDialog(FileSpec* spec) {
    return runDialog(spec, false);
}

int16_t col_saveTableDialog(FileSpec* spec) {
    return runDialog(spec, true);
}

int col_askWriteTable(ColourTable* table, FileSpec* spec, int ask) {
    if (!table || !spec) return COL_ERR_NONE;
    // A table without entries is turned away before any question is asked.
    if (col_countEntries(table) < 0) return COL_ERR_FILLED;
    if (!ask) return col_writeTable(table, spec);
    const std::string name = spec->name[0] ? spec->name : resText(RES_STR_NO_NAME);
    std::string question = resText(RES_STR_SAVE_FIRST);
    // The name is put in by hand, and the finished text goes out as an argument of "%s", so a
    // percent sign in a file name is not read as a format.
    if (size_t at = question.find("%s"); at != std::string::npos) question.replace(at, 2, name);
    const int answer = ui_askThree(resText(RES_STR_SAVE).c_str(), resText(RES_STR_DISCARD).c_str(),
                                   resText(RES_STR_CANCEL).c_str(), "%s", question.c_str());
    // Answer 0 is save, 1 discard, anything else cancel.
    if (answer == 1) return 0;
    if (answer != 0) return COL_ERR_NONE;
    if (!spec->name[0] && !col_saveTableDialog(spec)) return COL_ERR_NONE;
    return col_writeTable(table, spec);
}
