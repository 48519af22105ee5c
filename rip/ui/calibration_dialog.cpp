// The calibration dialog (the linearisation table of each ink, its file, the test print) and the
// colour-management dialog (the ICC profiles and linearisation files in place of the table).
#include <dirent.h>
#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_densitometer.h"
#include "rip/ui/rip_dialog_items.h"

namespace {

// Edits a CalibrationRecord in two dialogs. CalibrationDialog supplies the hooks that InkDialog
// calls to move the eleven steps of an ink between the edits and the record, and opens the
// colour-management dialog on the same record. That second dialog is driven by kProfileRows, which
// ties a check box, a flag, a combo and a record field together. Its flags change in the record at
// once and its file names only on OK, while Cancel puts back the record saved at its start.
enum : int32_t {
    DLG_CALIBRATION = 2,
    DLG_COLOUR_MANAGEMENT = 21,
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_LOAD = 3,
    ID_SAVE = 4,
    ID_RESET = 5,
    ID_FIRST_STEP = 6,  // the edits of 0, 10, ..., 100 %
    ID_ALL = 17,
    ID_CYAN = 18,
    ID_NAME = 22,
    ID_TEST_PRINT = 23,
    ID_MEASURE = 24,
    ID_USE = 50,
    ID_SET = 52,
    ID_OUTPUT_PROFILE = 1208,
};
// The edits take the ids 6 to 16, directly below ID_ALL at 17, so another step would collide with
// it.
constexpr int32_t kSteps = 11;
constexpr int16_t kMaxPercent = 100;

class CalibrationDialog : public InkDialog {
  public:
    CalibrationDialog(CalibrationRecord* record, char* name, size_t nameSize)
        : InkDialog({ID_NAME, ID_LOAD, ID_SAVE, ID_ALL, ID_CYAN, ID_RESET}, name, nameSize),
          rec_(record) {}

  private:
    void showValues(WINDOW dlg) override {
        // A negative ink_ stands for the inks together; the first row is then shown for them.
        const auto& table = rec_->density[size_t(std::max(ink_, 0))];
        for (int32_t k = 0; k < kSteps; ++k)
            pf_setItemInt(dlg, ID_FIRST_STEP + k, table[size_t(k)]);
    }
    void storeValues(WINDOW dlg) override {
        int16_t values[kSteps];
        for (int32_t k = 0; k < kSteps; ++k)
            values[k] = int16_t(pf_getItemInt(dlg, ID_FIRST_STEP + k));
        // The row is chosen by shown_, the ink whose values the edits hold, and not by ink_. With
        // shown_ at 2 only row 2 is written; a negative value copies the same eleven steps to the
        // four rows.
        for (int32_t i = 0; i < 4; ++i)
            if (shown_ < 0 || shown_ == i)
                std::copy(values, values + kSteps, rec_->density[size_t(i)].begin());
    }
    void resetInks(int32_t ink) override { rip_resetCalibrationCurves(rec_, ink); }
    bool allFlag() const override { return rec_->flags & CAL_FLAG_ALL_CHANNELS; }
    void setAllFlag(bool all) override {
        rec_->flags = all ? rec_->flags | CAL_FLAG_ALL_CHANNELS
                          : rec_->flags & ~uint32_t(CAL_FLAG_ALL_CHANNELS);
    }
    // Stops at the first value outside 0 to 100, ink by ink, and reports the edit as well: step 3
    // is edit 6 + 3 = 9. The outputs are left alone when nothing is found.
    bool findBadValue(int32_t* ink, int32_t* edit) const override {
        for (int32_t i = 0; i < checkedInks(); ++i)
            for (int32_t k = 0; k < kSteps; ++k) {
                const int16_t v = rec_->density[size_t(i)][size_t(k)];
                if (v < 0 || v > kMaxPercent) {
                    *ink = i;
                    *edit = ID_FIRST_STEP + k;
                    return true;
                }
            }
        return false;
    }
    bool changedSinceStart() const override {
        // The encoded forms are compared, so only differences that the encoding records count as a
        // change.
        return blk_encodeCalibration(*rec_) != blk_encodeCalibration(start_);
    }
    void keepAsStart() override { start_ = *rec_; }
    int32_t fileDialog(int16_t open) override {
        return rip_calibrationFileDialog(rec_, name_, nameSize_, open);
    }
    int32_t writeFile(const char* path) override { return rip_writeCalibration(rec_, path); }
    // Colour management replaces the table, so its edits and buttons are disabled while the flag
    // is set. The four ink buttons, ids 18 to 21, also need a single ink to be chosen.
    void followFlags(WINDOW dlg) override {
        const bool managed = rec_->flags & CAL_FLAG_COLOUR_MANAGEMENT;
        rdlg_setChecked(dlg, ID_USE, managed);
        rdlg_enable(dlg, ID_SET, managed);
        for (int32_t id : {int32_t(ID_ALL), int32_t(ID_RESET), int32_t(ID_MEASURE)})
            rdlg_enable(dlg, id, !managed);
        for (int32_t k = 0; k < kSteps; ++k)
            rdlg_enable(dlg, ID_FIRST_STEP + k, !managed);
        for (int32_t i = 0; i < 4; ++i)
            rdlg_enable(dlg, ID_CYAN + i, !managed && ink_ >= 0);
    }
    // The result tells the caller whether the id was handled here; false leaves it to the caller.
    bool control(WINDOW dlg, int32_t id) override {
        switch (id) {
            case ID_USE:
                rec_->flags ^= CAL_FLAG_COLOUR_MANAGEMENT;
                followFlags(dlg);
                return true;
            case ID_SET:
                // Works directly on rec_, so what is confirmed there is already part of the record
                // being edited here.
                rip_colourManagementDialog(dlg, rec_);
                return true;
            case ID_TEST_PRINT:
                testPrint(dlg);
                return true;
            case ID_MEASURE:
                measure(dlg);
                return true;
            default:
                return false;
        }
    }
    // A confirmed measurement gives new rows for the inks measured.
    void measure(WINDOW dlg) {
        // The typed values are stored first, since showValues overwrites the edits from the record
        // and would otherwise drop them.
        storeValues(dlg);
        if (dens_measure(dlg, rec_) == 0) showValues(dlg);
    }
    void testPrint(WINDOW dlg) {
        // Storing first makes the print use the values now in the edits. Without a job nothing is
        // printed.
        storeValues(dlg);
        if (JobContext* job = rip_job())
            rdlg_testPrint(std::tie(job->calibration), std::tie(*rec_));
    }

    // Belongs to the caller and is edited in place.
    CalibrationRecord* rec_;
    // Holds no meaningful values until keepAsStart has run, so changedSinceStart depends on that
    // call.
    CalibrationRecord start_;
};

// ---- colour management ----

// The lists a combo offers.
enum ProfileList { LIST_RGB, LIST_CMYK, LIST_LINEARISATION, LIST_OUTPUT };
struct ProfileRow {
    int32_t box;    // check box, 0 none
    uint32_t flag;  // its flag
    int32_t combo;
    // A pointer to member, so one loop can read or write the file name of whichever record it is
    // given.
    std::string CalibrationRecord::*field;
    ProfileList list;
};
// The output profile has no check box of its own; its combo is enabled while at least one of these
// flags is set.
constexpr uint32_t kIccFlags = CAL_FLAG_RGB_ICC_BITMAP | CAL_FLAG_RGB_ICC_VECTOR |
                               CAL_FLAG_CMYK_ICC_BITMAP | CAL_FLAG_CMYK_ICC_VECTOR;
const ProfileRow kProfileRows[] = {
    {1236, CAL_FLAG_RGB_ICC_BITMAP, 1205, &CalibrationRecord::rgbIccBitmap, LIST_RGB},
    {1235, CAL_FLAG_RGB_LIN_BITMAP, 1206, &CalibrationRecord::rgbLinBitmap, LIST_LINEARISATION},
    {1242, CAL_FLAG_RGB_ICC_VECTOR, 1210, &CalibrationRecord::rgbIccVector, LIST_RGB},
    {1241, CAL_FLAG_RGB_LIN_VECTOR, 1215, &CalibrationRecord::rgbLinVector, LIST_LINEARISATION},
    {1238, CAL_FLAG_CMYK_ICC_BITMAP, 1211, &CalibrationRecord::cmykIccBitmap, LIST_CMYK},
    {1237, CAL_FLAG_CMYK_LIN_BITMAP, 1216, &CalibrationRecord::cmykLinBitmap, LIST_LINEARISATION},
    {1244, CAL_FLAG_CMYK_ICC_VECTOR, 1213, &CalibrationRecord::cmykIccVector, LIST_CMYK},
    {1243, CAL_FLAG_CMYK_LIN_VECTOR, 1217, &CalibrationRecord::cmykLinVector, LIST_LINEARISATION},
    {0, 0, ID_OUTPUT_PROFILE, &CalibrationRecord::outputProfile, LIST_OUTPUT},
};

struct ColourManagementState {
    CalibrationRecord* record;
    CalibrationRecord saved;
    // Set while an event is being handled. Filling or changing the controls can send further
    // events to the callback, and those are dropped.
    bool busy = false;
};

// The files of the directory whose names match the pattern, case aside, in name order.
std::vector<std::string> filesOf(const std::string& dir, const char* pattern) {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (::fnmatch(pattern, e->d_name, FNM_CASEFOLD) == 0) names.emplace_back(e->d_name);
        ::closedir(d);
    }
    // readdir promises no order. The sort compares bytes, so "B.icc" comes before "a.icc" although
    // the pattern ignores case.
    std::sort(names.begin(), names.end());
    return names;
}

std::string settingsDir(const char* key) {
    ServiceSettingsBlock b;
    pf_settingsOpen(&b, "Settings");
    char dir[256] = {};
    pf_settingsGetString(&b, key, dir, sizeof dir);
    return dir;
}

// As the combo box's prefix search: the first entry from the second on, wrapping round to the
// first, that begins with the text, case aside; none: the first entry.
int32_t prefixEntry(WINDOW dlg, int32_t combo, const std::string& text) {
    WINDOW c = rdlg_item(dlg, combo);
    const int32_t count = c ? pf_toolkit()->listCount(c) : 0;
    // With three entries the order tried is 1, 2, 0. An empty combo skips the loop, so count is
    // never 0 in the modulo. An empty text matches the first entry tried.
    for (int32_t n = 1; n <= count; ++n) {
        const int32_t i = n % count;
        char entry[256] = {};
        pf_toolkit()->listGetElt(c, i, entry, sizeof entry);
        if (::strncasecmp(entry, text.c_str(), text.size()) == 0) return i;
    }
    return 0;
}

void followProfileFlags(WINDOW dlg, const CalibrationRecord* r) {
    for (const ProfileRow& row : kProfileRows) {
        if (row.box) {
            rdlg_setChecked(dlg, row.box, r->flags & row.flag);
            rdlg_enable(dlg, row.combo, r->flags & row.flag);
        }
    }
    rdlg_enable(dlg, ID_OUTPUT_PROFILE, r->flags & kIccFlags);
}

void fillProfiles(WINDOW dlg, const CalibrationRecord* r) {
    std::vector<std::string> lists[4];
    // Only these two lists offer an entry that is not a file, and it stays at their head because
    // the files are appended.
    lists[LIST_RGB] = lists[LIST_CMYK] = {"Default"};
    const std::string input = settingsDir("InputProfiles");
    for (const std::string& name : filesOf(input, "*.ic*")) {
        int32_t kind = 0;
        // The name is joined without a separator, so the directory setting has to end in one. A
        // file whose colour space cannot be read is left out, and so is one that is neither kind 1
        // nor kind 2.
        if (rip_iccColourSpace((input + name).c_str(), &kind) != 0) continue;
        if (kind == 1) lists[LIST_RGB].push_back(name);
        if (kind == 2) lists[LIST_CMYK].push_back(name);
    }
    lists[LIST_OUTPUT] = filesOf(settingsDir("OutputProfiles"), "*.ic*");
    lists[LIST_LINEARISATION] = filesOf(settingsDir("Linearisation"), "*.zca");
    for (const ProfileRow& row : kProfileRows) {
        rdlg_fillList(dlg, row.combo, lists[row.list]);
        // The combo has to be filled before this, because prefixEntry searches the entries it
        // reads back from it.
        rdlg_select(dlg, row.combo, prefixEntry(dlg, row.combo, r->*row.field));
    }
}

long colourManagement_dlg_cb(WINDOW dlg, EVENT* ep) {
    auto* s = reinterpret_cast<ColourManagementState*>(pf_toolkit()->dialogInit(dlg));
    // Returning here leaves busy set for the outer call, which clears it at the end; an early
    // return further down would block later events.
    if (!s || s->busy) return 0;
    s->busy = true;
    CalibrationRecord* r = s->record;
    if (ep->type == E_CREATE) {
        fillProfiles(dlg, r);
        followProfileFlags(dlg, r);
    } else if (ep->type == E_CLOSE || (ep->type == E_CONTROL && ep->v.ctl.id == ID_CANCEL)) {
        *r = s->saved;
        pf_toolkit()->dialogEnd(dlg, 0);
    } else if (ep->type == E_CONTROL && ep->v.ctl.id == ID_OK) {
        // The file names are taken over only here, whether or not a row's box is checked. A combo
        // without a selection keeps the name the record had.
        for (const ProfileRow& row : kProfileRows)
            if (rdlg_selected(dlg, row.combo) >= 0)
                r->*row.field = rdlg_selectedText(dlg, row.combo);
        pf_toolkit()->dialogEnd(dlg, 1);
    } else if (ep->type == E_CONTROL) {
        for (const ProfileRow& row : kProfileRows)
            if (row.box && row.box == ep->v.ctl.id) {
                // Inverts the row's flag, then sets boxes and combos from the record, so the flags
                // decide what is shown.
                r->flags ^= row.flag;
                followProfileFlags(dlg, r);
            }
    }
    s->busy = false;
    return 0;
}

}  // namespace

int32_t rip_calibrationCommand(WINDOW window, CalibrationRecord* record, char* name,
                               size_t nameSize) {
    return rdlg_editCopies<CalibrationDialog>(window, DLG_CALIBRATION, name, nameSize, record);
}

int32_t rip_colourManagementDialog(WINDOW window, CalibrationRecord* record) {
    // The second member copies the record before the dialog can change it. The state lives on this
    // stack frame, which is enough because it is used only during the call.
    ColourManagementState state{record, *record};
    return pf_dialogBox(window, DLG_COLOUR_MANAGEMENT, colourManagement_dlg_cb,
                        reinterpret_cast<intptr_t>(&state)) == 1
               ? 1
               : 0;
}
