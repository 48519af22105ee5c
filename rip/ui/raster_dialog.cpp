// The raster dialog (raster method, resolution, spot function, screen frequency and angle of
// each ink, and their file) and the job information dialog (the labels printed with a job).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/ui/rip_dialog_items.h"

namespace {

enum : int32_t {
    DLG_RASTER = 4,
    DLG_JOB_INFO = 5,
    ID_OK = 1,
    ID_CANCEL = 2,
    ID_TEST_PRINT = 3,
    ID_ACCURATE = 24,
    ID_INTERPOLATE = 25,
    ID_SPOT = 1045,
    ID_LOAD = 1046,
    ID_SAVE = 1047,
    ID_FREQUENCY = 1048,
    ID_ANGLE = 1049,
    ID_RESET = 1050,
    ID_ALL = 1051,
    // The four ink radios have consecutive ids, 1052 to 1055, and InkDialog computes the ink from
    // the distance to this one.
    ID_CYAN = 1052,
    ID_NAME = 1056,
    ID_METHOD = 1057,
    ID_RESOLUTION = 1058,
};
constexpr int32_t kReductions = 8;
// All four limits are themselves allowed: an angle of 360 passes and 360.5 is refused, a frequency
// of 3 passes and 2.9 is refused.
constexpr float kMinFrequency = 3, kMaxFrequency = 300;
constexpr float kMinAngle = 0, kMaxAngle = 360;
// When all of these are fixed there is nothing left to reset, and showValues disables the Reset
// button.
constexpr uint32_t kAllFixed =
    RMETH_FIX_ANGLE | RMETH_FIX_FREQUENCY | RMETH_FIX_ACCURATE | RMETH_FIX_SPOT;

// The dots per inch of the job's driver. Without a driver record the default is used, multiplied
// by 25.4 to turn a figure per millimetre into one per inch.
double deviceResolution() {
    const JobContext* job = rip_job();
    return job && job->driverRecord ? job->driverRecord->dpi : RIP_DEFAULT_RESOLUTION * 25.4;
}

// Edits a raster record and its method in place. Both are working copies made by rdlg_editCopies,
// so Cancel needs no undoing here. InkDialog decides when values are shown, stored and checked;
// this class supplies what differs for raster settings, with mask deciding which fields can be
// edited.
class RasterDialog : public InkDialog {
  public:
    RasterDialog(RasterSettingsRecord* record, RasterMethod* method, char* name, size_t nameSize)
        : InkDialog({ID_NAME, ID_LOAD, ID_SAVE, ID_ALL, ID_CYAN, ID_RESET}, name, nameSize),
          rec_(record),
          method_(method) {}

  private:
    // What the method (or, for PostScript screening, the spot function) leaves fixed; with all
    // inks together the angles are kept as they are.
    uint32_t mask(int32_t ink) const {
        const JobContext* job = rip_job();
        uint32_t m = method_->settingsMask;
        if (rec_->methodIndex == 0)
            m = job && rec_->spotIndex >= 0 && rec_->spotIndex < job->spotFunctionCount
                    ? job->spotFunctions[rec_->spotIndex].settingsMask
                    : 0;
        return ink < 0 ? m | RMETH_FIX_ANGLE : m;
    }
    // Runs once, before the first show, because showValues can select only rows that already
    // exist. List rows and record indices are the same numbers.
    void started(WINDOW dlg) override {
        std::vector<std::string> methods;
        for (int32_t row = 0; row < rmeth_countRows(); ++row) {
            // The record is cleared for each row, so a method without a name still adds an empty
            // line and the rows after it keep their numbers.
            RasterMethod m{};
            rmeth_fetch(row, &m);
            methods.emplace_back(m.name ? m.name : "");
        }
        rdlg_fillList(dlg, ID_METHOD, methods);
        std::vector<std::string> spots;
        if (const JobContext* job = rip_job())
            for (int32_t i = 0; i < job->spotFunctionCount; ++i)
                spots.emplace_back(job->spotFunctions[i].name);
        rdlg_fillList(dlg, ID_SPOT, spots);
        // Row n - 1 holds the device resolution divided by n: at 2540 dpi the rows run from
        // 2540.00 and 1270.00 down to 317.50.
        std::vector<std::string> resolutions;
        for (int32_t n = 1; n <= kReductions; ++n) {
            char text[32];
            std::snprintf(text, sizeof text, "%.2f", deviceResolution() / n);
            resolutions.emplace_back(text);
        }
        rdlg_fillList(dlg, ID_RESOLUTION, resolutions);
    }
    void showValues(WINDOW dlg) override {
        const uint32_t m = mask(ink_);
        // With all inks together ink_ is -1, and the values of ink 0 stand for all.
        const size_t i = size_t(std::max(ink_, 0));
        rdlg_enable(dlg, ID_ALL, !(m & RMETH_FIX_INKS));
        showNumber(dlg, ID_FREQUENCY, !(m & RMETH_FIX_FREQUENCY), rec_->frequency[i]);
        showNumber(dlg, ID_ANGLE, !(m & RMETH_FIX_ANGLE), rec_->angle[i]);
        rdlg_enable(dlg, ID_ACCURATE, !(m & RMETH_FIX_ACCURATE));
        rdlg_setChecked(dlg, ID_ACCURATE, rec_->flags & RS_FLAG_ACCURATE_SCREENS);
        rdlg_enable(dlg, ID_SPOT, !(m & RMETH_FIX_SPOT));
        // A spot function fixed by the method leaves the list without a selection, though the
        // index stays in the record.
        rdlg_select(dlg, ID_SPOT, (m & RMETH_FIX_SPOT) ? -1 : rec_->spotIndex);
        const bool reduces = m & RMETH_OFFER_REDUCTION;
        rdlg_enable(dlg, ID_RESOLUTION, reduces);
        rdlg_select(dlg, ID_RESOLUTION, reduces ? resolutionEntry(dlg) : -1);
        rdlg_enable(dlg, ID_RESET, (m & kAllFixed) != kAllFixed);
        rdlg_select(dlg, ID_METHOD, rec_->methodIndex);
        rdlg_setChecked(dlg, ID_INTERPOLATE, rec_->flags & RS_FLAG_INTERPOLATE);
    }
    // A fixed value is shown as an empty field. storeValues tests the same mask bits, so that the
    // empty text is not read back as a number.
    static void showNumber(WINDOW dlg, int32_t id, bool editable, float value) {
        rdlg_enable(dlg, id, editable);
        if (editable)
            pf_setItemDouble(dlg, id, value);
        else
            rdlg_setText(dlg, id, "");
    }
    // The entry that begins with the whole dots of the reduced resolution.
    int32_t resolutionEntry(WINDOW dlg) const {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%d",
                      int(deviceResolution() / (rec_->resolutionReduction + 1)));
        WINDOW c = rdlg_item(dlg, ID_RESOLUTION);
        for (int32_t i = 0; c && i < pf_toolkit()->listCount(c); ++i) {
            char entry[32] = {};
            pf_toolkit()->listGetElt(c, i, entry, sizeof entry);
            if (std::string_view(entry).starts_with(prefix)) return i;
        }
        return -1;
    }
    void storeValues(WINDOW dlg) override {
        // The edits belong to the ink they were filled for, so shown_ counts here and not ink_,
        // which may be about to change.
        const uint32_t m = mask(shown_);
        if (!(m & RMETH_FIX_FREQUENCY)) {
            const auto frequency = float(pf_getItemDouble(dlg, ID_FREQUENCY));
            // With shown_ at -1 the frequency goes to all four inks; otherwise to that ink alone.
            // Angles are never spread, so each ink keeps its own when all are edited together.
            for (size_t i = 0; i < 4; ++i)
                if (shown_ < 0 || size_t(shown_) == i) rec_->frequency[i] = frequency;
        }
        if (!(m & RMETH_FIX_ANGLE) && shown_ >= 0)
            rec_->angle[size_t(shown_)] = float(pf_getItemDouble(dlg, ID_ANGLE));
        if (!(m & RMETH_FIX_ACCURATE))
            setFlag(RS_FLAG_ACCURATE_SCREENS, rdlg_isChecked(dlg, ID_ACCURATE));
        setFlag(RS_FLAG_INTERPOLATE, rdlg_isChecked(dlg, ID_INTERPOLATE));
        const JobContext* job = rip_job();
        // The name is kept in step with the index because changedSinceStart compares the spot
        // function by name.
        if (job && rec_->spotIndex >= 0 && rec_->spotIndex < job->spotFunctionCount)
            rec_->spotName = job->spotFunctions[rec_->spotIndex].name;
        // A method that offers no reduction gets 0, the full resolution, so a choice made under
        // another method does not linger. Where it is offered, a list without a selection leaves
        // the stored value alone.
        if (!(m & RMETH_OFFER_REDUCTION))
            rec_->resolutionReduction = 0;
        else if (const int32_t chosen = rdlg_selected(dlg, ID_RESOLUTION); chosen >= 0)
            rec_->resolutionReduction = int16_t(chosen);
    }
    void resetInks(int32_t ink) override { rip_resetRasterInks(rec_, ink); }
    bool allFlag() const override { return rec_->flags & RS_FLAG_ALL_CHANNELS; }
    void setAllFlag(bool all) override { setFlag(RS_FLAG_ALL_CHANNELS, all); }
    bool inksSingly() const override { return !(mask(ink_) & RMETH_FIX_INKS); }
    // Checks the stored record, so storeValues has to run first. Fixed fields are skipped, as the
    // user could not correct them. The tests are written as "not within the range" so that a NaN,
    // which fails every comparison, is refused too.
    bool findBadValue(int32_t* ink, int32_t* edit) const override {
        const uint32_t m = mask(ink_);
        for (int32_t i = 0; i < checkedInks(); ++i) {
            *ink = i;
            const float angle = rec_->angle[size_t(i)], frequency = rec_->frequency[size_t(i)];
            if (!(m & RMETH_FIX_ANGLE) && !(angle >= kMinAngle && angle <= kMaxAngle))
                return *edit = ID_ANGLE, true;
            if (!(m & RMETH_FIX_FREQUENCY) &&
                !(frequency >= kMinFrequency && frequency <= kMaxFrequency))
                return *edit = ID_FREQUENCY, true;
        }
        return false;
    }
    // The record is compared field by field with the copy taken at the start or after the last
    // load or save. InkDialog asks about saving only when this is true.
    bool changedSinceStart() const override {
        const RasterSettingsRecord& a = *rec_;
        const RasterSettingsRecord& b = start_;
        return a.flags != b.flags || a.methodIndex != b.methodIndex ||
               a.resolutionReduction != b.resolutionReduction || a.frequency != b.frequency ||
               a.angle != b.angle || a.spotName != b.spotName;
    }
    void keepAsStart() override { start_ = *rec_; }
    int32_t fileDialog(int16_t open) override {
        return rip_rasterFileDialog(rec_, method_, name_, nameSize_, open);
    }
    int32_t writeFile(const char* path) override { return rip_writeRasterSettings(rec_, path); }
    bool control(WINDOW dlg, int32_t id) override {
        const int32_t chosen = rdlg_selected(dlg, id);
        switch (id) {
            case ID_METHOD:
                // A failed fetch leaves the method index as it was. On success the whole dialog is
                // shown again, because another method can fix or free nearly any field.
                if (chosen < 0 || rmeth_fetch(chosen, method_) != 0) return true;
                rec_->methodIndex = int16_t(chosen);
                show(dlg);
                return true;
            case ID_SPOT:
                if (chosen >= 0) rec_->spotIndex = int16_t(chosen);
                return true;
            case ID_RESOLUTION:
                // The row is the reduction itself: row 0 is the full resolution, row 1 half of it.
                if (chosen >= 0) rec_->resolutionReduction = int16_t(chosen);
                return true;
            case ID_ACCURATE:
            case ID_INTERPOLATE:
                rdlg_toggle(dlg, id);
                return true;
            case ID_TEST_PRINT:
                testPrint(dlg);
                return true;
            default:
                return false;
        }
    }
    // The edits are stored first so the page shows what is on the screen. The ties are references,
    // which lets rdlg_testPrint exchange the job's records for the working ones and put them back.
    void testPrint(WINDOW dlg) {
        storeValues(dlg);
        if (JobContext* job = rip_job())
            rdlg_testPrint(std::tie(job->raster, job->rasterMethod), std::tie(*rec_, *method_));
    }
    // Sets or clears the given bits and leaves the others as they are.
    void setFlag(uint32_t flag, bool on) {
        rec_->flags = on ? rec_->flags | flag : rec_->flags & ~flag;
    }

    RasterSettingsRecord* rec_;
    RasterMethod* method_;
    RasterSettingsRecord start_;
};

// ---- job information ----

struct JobInfoBox {
    int32_t id;
    int32_t flag;
};
constexpr JobInfoBox kJobInfoBoxes[] = {{1057, 0x1}, {1058, 0x2}, {1059, 0x4}, {1061, 0x8}};
constexpr int32_t ID_USER_TEXT_BOX = 1061;
constexpr int32_t ID_USER_TEXT = 1060;

// Lives on the stack of rip_jobInfoCommand while the modal dialog runs; the caller's values are
// not touched before OK.
struct JobInfoState {
    int32_t flags;
    char text[RIP_JOBINFO_ROOM];
    bool busy;
};

long jobInfo_dlg_cb(WINDOW dlg, EVENT* ep) {
    auto* s = reinterpret_cast<JobInfoState*>(pf_toolkit()->dialogInit(dlg));
    // Changes the dialog makes to its own items can send events back here; busy drops them.
    if (!s || s->busy) return 0;
    s->busy = true;
    // Other events get id 0, which matches neither a button nor a box.
    const int32_t id = ep->type == E_CONTROL ? ep->v.ctl.id : 0;
    bool open = true;
    if (ep->type == E_CREATE) {
        for (const JobInfoBox& b : kJobInfoBoxes)
            rdlg_setChecked(dlg, b.id, s->flags & b.flag);
        rdlg_setText(dlg, ID_USER_TEXT, s->text);
    } else if (ep->type == E_CLOSE || id == ID_CANCEL) {
        pf_toolkit()->dialogEnd(dlg, 0);
        open = false;
    } else if (id == ID_OK) {
        // The flags are built anew from the boxes: with 1057 and 1061 checked they become 0x1 |
        // 0x8 = 0x9.
        s->flags = 0;
        for (const JobInfoBox& b : kJobInfoBoxes)
            if (rdlg_isChecked(dlg, b.id)) s->flags |= b.flag;
        // The field holds 79 characters; a longer text is cut.
        text_copy(s->text, sizeof s->text, rdlg_text(dlg, ID_USER_TEXT, int32_t(sizeof s->text)));
        pf_toolkit()->dialogEnd(dlg, 1);
        open = false;
    } else {
        for (const JobInfoBox& b : kJobInfoBoxes)
            if (b.id == id) rdlg_toggle(dlg, id);
    }
    // Done after the toggle above, so the text field follows the new state of its box. A dialog
    // that has been ended is left alone.
    if (open && (ep->type == E_CREATE || ep->type == E_CONTROL))
        rdlg_enable(dlg, ID_USER_TEXT, rdlg_isChecked(dlg, ID_USER_TEXT_BOX));
    s->busy = false;
    return 0;
}

}  // namespace

// Returns 1 on OK, 0 on cancel, or the error of rdlg_editCopies; the record, method and name
// change only on OK.
int32_t rip_rasterCommand(WINDOW window, RasterSettingsRecord* record, RasterMethod* method,
                          char* name, size_t nameSize) {
    return rdlg_editCopies<RasterDialog>(window, DLG_RASTER, name, nameSize, record, method);
}

int32_t rip_jobInfoCommand(WINDOW window, int32_t* flags, char* text, size_t textSize) {
    JobInfoState state{*flags, {}, false};
    text_copy(state.text, sizeof state.text, text);
    // Any result but 1, a failure to open included, counts as cancel and leaves flags and text as
    // they were.
    if (pf_dialogBox(window, DLG_JOB_INFO, jobInfo_dlg_cb, reinterpret_cast<intptr_t>(&state)) != 1)
        return 0;
    *flags = state.flags;
    text_copy(text, textSize, state.text);
    return 1;
}
