// What the RIP's settings dialogs share: their items through the host's toolkit, and the editing
// frame of the three ink dialogs (calibration, colour correction, raster) with its file name,
// ink choice, load, save, validation and save question.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "rip/rip_settings_files.h"

// ---- items ----
WINDOW rdlg_item(WINDOW dlg, int32_t id);
void rdlg_setText(WINDOW dlg, int32_t id, const char* text);
std::string rdlg_text(WINDOW dlg, int32_t id, int32_t room = 256);
void rdlg_setChecked(WINDOW dlg, int32_t id, bool checked);
bool rdlg_isChecked(WINDOW dlg, int32_t id);
// Turns the box over (the toolkit leaves that to the dialog); its new state.
bool rdlg_toggle(WINDOW dlg, int32_t id);
void rdlg_enable(WINDOW dlg, int32_t id, bool enabled);
// The file name, or the host's text for a file without a name.
void rdlg_showFileName(WINDOW dlg, int32_t id, const char* name);
// A value the dialog refuses: the edit gets the focus with its whole text selected, and a beep.
void rdlg_refuseEdit(WINDOW dlg, int32_t id);
// Lists: filled in order; index -1 leaves nothing selected.
void rdlg_fillList(WINDOW dlg, int32_t id, const std::vector<std::string>& entries);
void rdlg_select(WINDOW dlg, int32_t id, int32_t index);
int32_t rdlg_selected(WINDOW dlg, int32_t id);
std::string rdlg_selectedText(WINDOW dlg, int32_t id);

// ---- the ink dialogs ----

// The ids of the parts every ink dialog has.
struct InkDialogIds {
    int32_t name;        // static with the file name
    int32_t load, save;  // buttons
    int32_t all;         // check box "&all"
    int32_t firstRadio;  // cyan; magenta, yellow and black follow
    int32_t reset;
};

class InkDialog {
  public:
    InkDialog(const InkDialogIds& ids, char* name, size_t nameSize)
        : name_(name), nameSize_(nameSize), ids_(ids) {}
    virtual ~InkDialog() = default;
    // Runs the dialog of that base id modally over the window: 1 OK, 0 cancel.
    int32_t run(WINDOW owner, int32_t dialogId);

  protected:
    // The edits of the ink shown (ink 0 when all move together) and the rest of the record.
    virtual void showValues(WINDOW dlg) = 0;
    // The edits into the ink shown, all four when that was -1, and the record-wide values.
    virtual void storeValues(WINDOW dlg) = 0;
    virtual void resetInks(int32_t ink) = 0;
    virtual bool allFlag() const = 0;
    virtual void setAllFlag(bool all) = 0;
    // The first bad value of the stored record: its ink (-1 record-wide) and edit; false when
    // every value is good.
    virtual bool findBadValue(int32_t* ink, int32_t* edit) const = 0;
    virtual bool changedSinceStart() const = 0;
    virtual void keepAsStart() = 0;
    // The file dialog of the kind on the working copies, and the write under a name.
    virtual int32_t fileDialog(int16_t open) = 0;
    virtual int32_t writeFile(const char* path) = 0;
    // Whether the inks may be edited one by one, and the controls the record's flags set.
    virtual bool inksSingly() const { return true; }
    virtual void followFlags(WINDOW) {}
    // Buttons of the kind alone: true when taken.
    virtual bool control(WINDOW, int32_t) { return false; }
    virtual void started(WINDOW) {}

    // Shows the current ink (step by step as the user sees it).
    void show(WINDOW dlg);
    void switchInk(WINDOW dlg, int32_t ink);
    // Stores and checks; a bad value is shown in its ink and refused. True when all are good.
    bool storeAndCheck(WINDOW dlg);
    // The inks whose values are checked: ink 0 alone when all move together.
    int32_t checkedInks() const { return ink_ < 0 ? 1 : 4; }

    int32_t ink_ = 0;    // -1: all together
    int32_t shown_ = 0;  // the ink in the edits when they were filled
    char* name_;
    size_t nameSize_;

  private:
    static long dialog_cb(WINDOW dlg, EVENT* ep);
    void start(WINDOW dlg);
    void handle(WINDOW dlg, int32_t id);
    void ok(WINDOW dlg);
    InkDialogIds ids_;
    bool busy_ = false;
};

// Runs the dialog of the kind on copies of the records and of the name; all go back on OK. 1 OK,
// 0 cancel, RSF_E_NO_MEMORY when the name's copy cannot be had.
template <typename Dialog, typename... Records>
int32_t rdlg_editCopies(WINDOW owner, int32_t dialogId, char* name, size_t nameSize,
                        Records*... records) {
    auto* nameCopy = static_cast<char*>(pf_alloc(nameSize));
    if (!nameCopy) return RSF_E_NO_MEMORY;
    text_copy(nameCopy, nameSize, name);
    std::tuple<Records...> work{*records...};
    const int32_t result = std::apply(
        [&](Records&... copies) {
            Dialog dialog(&copies..., nameCopy, nameSize);
            return dialog.run(owner, dialogId);
        },
        work);
    if (result == 1) {
        std::tie(*records...) = work;
        text_copy(name, nameSize, nameCopy);
    }
    pf_free(nameCopy);
    return result;
}

// The test page printed while the job context holds the dialog's working copies in place of its
// own records, which it gets back afterwards.
template <typename... Records>
void rdlg_testPrint(std::tuple<Records&...> job, std::tuple<Records&...> working) {
    const std::tuple<Records...> aside = job;
    job = working;
    if (RipTestPrint print = rip_testPrintHook()) print(RIP_TEST_PAGE_SETUP);
    job = aside;
}
