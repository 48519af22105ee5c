// The export command: the name it proposes and the one it writes, the scale dialog, and the one
// message of a file that is not written whole.
#include "exchange/ui/export_command.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "../../tests/export_fixture.h"
#include "alloc_failure.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/ui/progress.h"
#include "core/ui/ui_fields.h"
#include "file_size_limit.h"
#include "platform/xvt/xvt_test.h"

namespace {

class ExportCommandTest : public kaltest::ExportFixture {
  protected:
    void SetUp() override {
        ExportFixture::SetUp();
        xvt_test_init();
        exp_settings() = ExportSettings{};
        text_copy(exp_settings().directory.path, sizeof exp_settings().directory.path, dir.c_str());
    }
    void TearDown() override {
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        exp_settings() = ExportSettings{};
        ExportFixture::TearDown();
    }
    // The command with the file dialog answered by the name and type, the scale dialog by OK,
    // then the script of a message box when one is given; what the file dialog proposed (its
    // name and type).
    std::string run(const char* name, int type, std::function<void(WINDOW)> message = nullptr) {
        static std::string proposed;
        static std::string chosen;
        static int chosenType;
        chosen = name;
        chosenType = type;
        xvt_test_on_next_modal([](WINDOW dlg) {
            proposed =
                xvt_test_last_modal().name + "|" + std::to_string(xvt_test_last_modal().filter);
            EXPECT_TRUE(xvt_test_choose_file(dlg, chosen.c_str(), chosenType));
        });
        xvt_test_answer_next(1);
        if (message) xvt_test_on_next_modal(message);
        exp_exportCommand(doc.get());
        return proposed;
    }
    int files() const {
        return int(std::distance(std::filesystem::directory_iterator(dir),
                                 std::filesystem::directory_iterator{}));
    }
};

TEST_F(ExportCommandTest, TheNameProposedIsTheDocumentsAndTheOneWrittenTakesTheTypesExtension) {
    FileSpec spec;
    doc->flags |= DOC_F_UNTITLED;
    exp_proposeFile(doc.get(), EXP_TYPE_DXF, &spec);
    EXPECT_STREQ(spec.name, "");
    EXPECT_STREQ(spec.type, "DXF");
    doc->flags &= ~DOC_F_UNTITLED;
    text_copy(doc->file.name, sizeof doc->file.name, "SIGN.KAL");
    exp_proposeFile(doc.get(), EXP_TYPE_HPGL, &spec);
    EXPECT_STREQ(spec.name, "SIGN");
    EXPECT_STREQ(spec.type, "PGL");
    EXPECT_STREQ(spec.dir.path, dir.c_str());
    struct Case {
        const char* chosen;
        int32_t type;
        const char* written;
    } cases[] = {{"x.txt", EXP_TYPE_EPS, "x.EPS"},
                 {"a.b.c", EXP_TYPE_DXF, "a.DXF"},
                 {"plain", EXP_TYPE_HPGL, "plain.PGL"}};
    for (const Case& c : cases) {
        char out[64];
        exp_typedName(c.chosen, c.type, out, sizeof out);
        EXPECT_STREQ(out, c.written);
    }

    // The command: the type chosen last gives the proposal's extension, the dialog's choice
    // the file's.
    square(10, 10, 10);
    exp_settings().type = EXP_TYPE_DXF;
    EXPECT_EQ(run("x.txt", EXP_TYPE_HPGL), "SIGN|1");
    EXPECT_EQ(exp_settings().type, EXP_TYPE_HPGL);
    EXPECT_EQ(kaltest::readFile(dir + "/x.PGL"), kaltest::golden("square.pgl"));
    EXPECT_EQ(files(), 1);
}

TEST_F(ExportCommandTest, TheScaleDialogKeepsSizesAndDivisorTogether) {
    doc->pageWidth = 210;
    doc->pageHeight = 297;
    double scale = 1;
    const int beeps = xvt_test_beep_count();
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_DOUBLE_EQ(ui_getDoubleField(dlg, EXPDLG_PAGE_WIDTH), 210);
        EXPECT_DOUBLE_EQ(ui_getDoubleField(dlg, EXPDLG_DIVISOR), 1);
        EXPECT_TRUE(xvt_test_type(dlg, EXPDLG_WIDTH, "105"));
        EXPECT_DOUBLE_EQ(ui_getDoubleField(dlg, EXPDLG_DIVISOR), 2);
        EXPECT_DOUBLE_EQ(ui_getDoubleField(dlg, EXPDLG_HEIGHT), 148.5);
        EXPECT_TRUE(xvt_test_type(dlg, EXPDLG_WIDTH, "0.01"));  // too small: ignored
        EXPECT_DOUBLE_EQ(ui_getDoubleField(dlg, EXPDLG_DIVISOR), 2);
        EXPECT_DOUBLE_EQ(ui_getDoubleField(dlg, EXPDLG_WIDTH), 105);  // shown again on leaving
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_NE(exp_scaleDialog(doc.get(), &scale), 0);
    EXPECT_DOUBLE_EQ(scale, 0.5);

    // a divisor below 0.001 is refused with a beep and the dialog stays
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_type(dlg, EXPDLG_DIVISOR, "0.0005"));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
        EXPECT_TRUE(xvt_vobj_is_valid(dlg));
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(exp_scaleDialog(doc.get(), &scale), 0);
    EXPECT_DOUBLE_EQ(scale, 0.5);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
}

// The dialog's record that cannot be had: a message, and the dialog ends as cancelled.
TEST_F(ExportCommandTest, TheScaleDialogWithoutMemoryIsCancelledWithAMessage) {
    double scale = 0.25;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EVENT e{};
        e.type = E_DESTROY;  // the record goes, the window stays
        xvt_win_dispatch_event(dlg, &e);
        xvt_test_on_next_modal([](WINDOW box) {
            EXPECT_EQ(xvt_test_ctl_text(box, 5), "Nicht genug Speicher !");
            EXPECT_TRUE(xvt_test_press(box, 1));
        });
        e.type = E_CREATE;
        kaltest::failAllocationAfter(0);
        xvt_win_dispatch_event(dlg, &e);
        EXPECT_TRUE(kaltest::allocationRefused());
        kaltest::allowAllocations();
    });
    EXPECT_EQ(exp_scaleDialog(doc.get(), &scale), 0);
    EXPECT_DOUBLE_EQ(scale, 0.25);
}

// A file not written whole: the message once, the older file as it was, no part of the new one.
TEST_F(ExportCommandTest, AFailedOrCancelledExportIsToldOnceAndKeepsTheOlderFile) {
    for (int i = 0; i < 60; ++i)
        square(1 + 1.5 * (i % 60), 1, 1);
    const std::string path = dir + "/x.EPS";
    const std::string told = "Die Datei '" + path + "' kann nicht gesichert werden !";
    auto runAndExpectMessage = [&](const char* what) {
        std::ofstream(path, std::ios::binary) << "older";
        const int before = xvt_test_modal_count();
        static std::string shown;
        shown.clear();
        run("x.txt", EXP_TYPE_EPS, [](WINDOW dlg) {
            const XvtModalRecord& r = xvt_test_last_modal();
            shown = r.texts.count(5) ? r.texts.at(5) : r.title;
            EXPECT_TRUE(xvt_test_press(dlg, 1));
        });
        EXPECT_EQ(xvt_test_modal_count(), before + 3) << what;  // file, scale, message
        EXPECT_EQ(shown, told) << what;
        EXPECT_EQ(kaltest::readFile(path), "older") << what;
        EXPECT_EQ(files(), 1) << what;
        EXPECT_EQ(plot_state()->scale, 1) << what;
    };

    plot_state()->scale = 1;
    {
        kaltest::FileSizeLimit limit(1500);
        runAndExpectMessage("a full disk");
    }

    // Cancel: a listener shows the progress and its cancel button is pressed.
    ListNode* listener = message_register(
        [](uint32_t code, intptr_t data, void*) -> int32_t {
            if (code == MSG_PROGRESS_OPEN) {
                reinterpret_cast<ProgressBox*>(data)->window = TASK_WIN;  // the listener's
                return 1;
            }
            if (code == MSG_PROGRESS_UPDATE) reinterpret_cast<ProgressBox*>(data)->cancel = 1;
            return 0;
        },
        MSG_PROGRESS_OPEN & 0xFFFFFF00u, 0, nullptr);
    ASSERT_NE(listener, nullptr);
    runAndExpectMessage("a cancel");
    message_unregister(listener);

    // A directory of the name: nothing can be created there.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    static std::string shown;
    run("x.txt", EXP_TYPE_EPS, [](WINDOW dlg) {
        shown = xvt_test_ctl_text(dlg, 5);
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(shown, told);
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(files(), 1);
}

}  // namespace
