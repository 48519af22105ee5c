// The colour-correction dialog: brightness, contrast and gamma of each ink, under-colour removal,
// black generation and black overprint, and their file.
#include <algorithm>

#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/ui/rip_dialog_items.h"

namespace {

// Binds a colour-correction record to the shared ink dialog: InkDialog calls the overrides below
// to fill the items, read them back, check ranges, and reset, load or save. The edits go straight
// into the record behind rec_, while start_ holds the state that later changes are measured
// against. An ink index below 0 stands for all four inks at once, both in ink_ and in shown_.
// Values are stored first and judged afterwards, since findBadValue() looks at the record and not
// at the edits.
enum : int32_t {
    DLG_COLOUR_CORRECTION = 3,
    ID_UCR = 15,
    ID_BLACK_GENERATION = 16,
    ID_LOAD = 1033,
    ID_SAVE = 1034,
    ID_ALL = 1035,
    ID_CYAN = 1036,
    ID_BRIGHTNESS = 1040,
    ID_CONTRAST = 1041,
    ID_GAMMA = 1042,
    ID_RESET = 1043,
    ID_NAME = 1044,
    ID_OVERPRINT = 1141,
};
constexpr double kMinGamma = 0.01;
constexpr double kMaxGamma = 10.0;

// Both ends count as inside: 100 passes for -100 to 100, 101 does not.
bool within(int32_t v, int32_t low, int32_t high) {
    return v >= low && v <= high;
}

class ColourCorrectionDialog : public InkDialog {
  public:
    // Hands the item ids and the name buffer to the base and keeps the pointer to the record.
    // start_ gets no values from the record here, so keepAsStart() has to run before
    // changedSinceStart() can give a meaningful answer.
    ColourCorrectionDialog(ColourCorrectionRecord* record, char* name, size_t nameSize)
        : InkDialog({ID_NAME, ID_LOAD, ID_SAVE, ID_ALL, ID_CYAN, ID_RESET}, name, nameSize),
          rec_(record) {}

  private:
    void showValues(WINDOW dlg) override {
        // With all inks chosen there is no single value to show, so the first ink stands in: ink_
        // -1 gives index 0, ink_ 2 gives index 2.
        const size_t i = size_t(std::max(ink_, 0));
        pf_setItemInt(dlg, ID_BRIGHTNESS, rec_->brightness[i]);
        pf_setItemInt(dlg, ID_CONTRAST, rec_->contrast[i]);
        pf_setItemDouble(dlg, ID_GAMMA, rec_->gamma[i]);
        pf_setItemInt(dlg, ID_UCR, rec_->underColourRemoval);
        pf_setItemInt(dlg, ID_BLACK_GENERATION, rec_->blackGeneration);
        rdlg_setChecked(dlg, ID_OVERPRINT, rec_->flags & CC_FLAG_BLACK_OVERPRINT);
        // These two edits follow their flags, and storeValues() sets both flags, so they are
        // enabled from the first showValues() after a store.
        rdlg_enable(dlg, ID_UCR, rec_->flags & CC_FLAG_UCR);
        rdlg_enable(dlg, ID_BLACK_GENERATION, rec_->flags & CC_FLAG_BLACK_GENERATION);
    }
    void storeValues(WINDOW dlg) override {
        const auto brightness = int16_t(pf_getItemInt(dlg, ID_BRIGHTNESS));
        const auto contrast = int16_t(pf_getItemInt(dlg, ID_CONTRAST));
        const auto gamma = float(pf_getItemDouble(dlg, ID_GAMMA));
        // The target is shown_, not the ink_ that showValues() reads. With shown_ 2 just index 2
        // changes; with -1 the same three values go to all four inks.
        for (size_t i = 0; i < 4; ++i)
            if (shown_ < 0 || size_t(shown_) == i) {
                rec_->brightness[i] = brightness;
                rec_->contrast[i] = contrast;
                rec_->gamma[i] = gamma;
            }
        rec_->underColourRemoval = int16_t(pf_getItemInt(dlg, ID_UCR));
        rec_->blackGeneration = int16_t(pf_getItemInt(dlg, ID_BLACK_GENERATION));
        rec_->flags |= CC_FLAG_UCR | CC_FLAG_BLACK_GENERATION;
        setFlag(CC_FLAG_BLACK_OVERPRINT, rdlg_isChecked(dlg, ID_OVERPRINT));
    }
    void resetInks(int32_t ink) override { rip_resetColourCorrectionInks(rec_, ink); }
    bool allFlag() const override { return rec_->flags & CC_FLAG_ALL_CHANNELS; }
    void setAllFlag(bool all) override { setFlag(CC_FLAG_ALL_CHANNELS, all); }
    // Reports the first value out of range through ink and edit. The two record-wide values come
    // first, with ink -1; then each checked ink in turn, so ink names the one to bring up. When
    // nothing is wrong edit stays untouched and ink holds the last index looked at.
    bool findBadValue(int32_t* ink, int32_t* edit) const override {
        *ink = -1;
        if (!within(rec_->underColourRemoval, -100, 100)) return *edit = ID_UCR, true;
        if (!within(rec_->blackGeneration, 0, 100)) return *edit = ID_BLACK_GENERATION, true;
        for (int32_t i = 0; i < checkedInks(); ++i) {
            *ink = i;
            // The single-precision gamma against the double limits: 0.01 itself lies below.
            const double gamma = rec_->gamma[size_t(i)];
            if (!within(rec_->brightness[size_t(i)], -100, 100)) return *edit = ID_BRIGHTNESS, true;
            if (!within(rec_->contrast[size_t(i)], -100, 100)) return *edit = ID_CONTRAST, true;
            // Written as a negated "inside" test so that a NaN, for which both comparisons are
            // false, is refused too.
            if (!(gamma >= kMinGamma && gamma <= kMaxGamma)) return *edit = ID_GAMMA, true;
        }
        return false;
    }
    // Compares the encoded forms, not the structs, so padding bytes or anything else the encoding
    // leaves out cannot count as a change.
    bool changedSinceStart() const override {
        return blk_encodeColourCorrection(*rec_) != blk_encodeColourCorrection(start_);
    }
    void keepAsStart() override { start_ = *rec_; }
    int32_t fileDialog(int16_t open) override {
        return rip_colourCorrectionFileDialog(rec_, name_, nameSize_, open);
    }
    int32_t writeFile(const char* path) override { return rip_writeColourCorrection(rec_, path); }
    // The overprint box goes into the record at the click, without waiting for storeValues().
    // False tells the caller that the id was not handled here.
    bool control(WINDOW dlg, int32_t id) override {
        if (id != ID_OVERPRINT) return false;
        setFlag(CC_FLAG_BLACK_OVERPRINT, rdlg_toggle(dlg, ID_OVERPRINT));
        return true;
    }
    // Changes the given bits and keeps the others: flags 0x5 with flag 0x4 switched off become
    // 0x1.
    void setFlag(uint32_t flag, bool on) {
        rec_->flags = on ? rec_->flags | flag : rec_->flags & ~flag;
    }

    ColourCorrectionRecord* rec_;
    ColourCorrectionRecord start_;
};

}  // namespace

int32_t rip_colourCorrectionCommand(WINDOW window, ColourCorrectionRecord* record, char* name,
                                    size_t nameSize) {
    return rdlg_editCopies<ColourCorrectionDialog>(window, DLG_COLOUR_CORRECTION, name, nameSize,
                                                   record);
}
