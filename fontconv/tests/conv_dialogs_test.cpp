// The main dialog's directory buttons, the rename button and the yes/no question.
#include "conv_fixture.h"
#include "core/settings_file.h"

namespace {

// Drives the main dialog, the rename dialog and the yes/no question through the GUI test driver.
// Each test writes the INI file and starts the converter; the answer to a modal dialog is scripted
// before the call that opens it, because the dialog runs inside that call. Afterwards the control
// texts, the queue, the directories in use or the stored INI are checked. The detector here claims
// files by their ending alone, and its type gets no converter, since these tests only fill the
// queue.
int16_t claimPfb(const char* path) {
    return std::string_view(path).ends_with(".PFB");
}

TEST_F(ConvTest, ChosenSourceDirectoryRefillsTheListEmptiesTheQueueAndIsStored) {
    conv_setTypeHandlers(CONV_TYPE_TYPE1, claimPfb, nullptr);
    writeText(srcDir() + "A.PFB", "a");
    std::filesystem::create_directories(base + "/other");
    writeText(base + "/other/B.PFB", "b");
    writeIni(folders(1));
    start();
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_ADD_ALL));
    // The queue must hold an entry first, or the count of 0 after the directory change would prove
    // nothing.
    ASSERT_EQ(conv_queueCount(), 1);
    xvt_test_on_next_modal(
        [&](WINDOW d) { EXPECT_TRUE(xvt_test_choose_file(d, (base + "/other/").c_str())); });
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_SET_SOURCE));
    // The title is German because folders(1) stored language 1. The escape \xE4 ends before the h,
    // which is no hex digit.
    EXPECT_EQ(xvt_test_last_modal().title, "Bitte ein Verzeichniss ausw\xE4hlen: ");
    EXPECT_EQ(lines(CONV_ID_SOURCE_LIST), std::vector<std::string>{"B.PFB"});
    EXPECT_EQ(conv_queueCount(), 0);
    EXPECT_TRUE(lines(CONV_ID_QUEUE_LIST).empty());
    stop();
    std::unique_ptr<IniFile> f(ini_load(iniPath().c_str()));
    char buf[256];
    ini_getValue(f.get(), CONV_SECTION, "SourceDir", "", buf, sizeof buf);
    EXPECT_EQ(std::string(buf), base + "/other/");
}

TEST_F(ConvTest, FontsDirectoryIsChosenAndSetBackToTheMainProgramsWithoutBeingStored) {
    writeIni(folders(0));
    start();
    std::filesystem::create_directories(base + "/mine");
    xvt_test_on_next_modal(
        [&](WINDOW d) { EXPECT_TRUE(xvt_test_choose_file(d, (base + "/mine/").c_str())); });
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_SET_FONTS));
    EXPECT_EQ(std::string(conv_state().fontsDirText), base + "/mine/");
    EXPECT_EQ(xvt_test_ctl_text(dlg(), CONV_ID_FONTS_LABEL),
              conv_dirLabel((base + "/mine/").c_str()));
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_DEFAULT_FONTS));
    EXPECT_EQ(std::string(conv_state().fontsDirText), fontsDir());
    stop();
    // The whole file is searched, so "mine" must not occur in the scratch paths written by
    // folders() either.
    EXPECT_EQ(kaltest::readFile(iniPath()).find("mine"), std::string::npos);
}

TEST_F(ConvTest, RenameButtonGivesTheSelectedEntryANewDestination) {
    conv_setTypeHandlers(CONV_TYPE_TYPE1, claimPfb, nullptr);
    for (const char* n : {"A.PFB", "B.PFB"})
        writeText(srcDir() + n, "x");
    writeIni(folders(0));
    start();
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_ADD_ALL));
    // Rename stays disabled until a queue entry is selected.
    EXPECT_FALSE(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg(), CONV_ID_RENAME)));
    ASSERT_TRUE(xvt_test_select(dlg(), CONV_ID_QUEUE_LIST, 1, false));
    xvt_test_on_next_modal([](WINDOW d) {
        EXPECT_EQ(xvt_test_ctl_text(d, CONV_ID_RENAME_PROMPT), "Enter new name:");
        EXPECT_EQ(xvt_test_ctl_text(d, 1), "Rename");
        EXPECT_EQ(xvt_test_ctl_text(d, CONV_ID_RENAME_SOURCE), "B.PFB");
        xvt_test_type(d, CONV_ID_RENAME_EDIT, "BOLD");
        xvt_test_press(d, 1);
    });
    ASSERT_TRUE(xvt_test_press(dlg(), CONV_ID_RENAME));
    QueueEntry e{};
    ASSERT_TRUE(conv_queueGet(1, &e));
    EXPECT_STREQ(e.destination, "BOLD");
    EXPECT_EQ(lines(CONV_ID_QUEUE_LIST).at(1), conv_queueLine("B.PFB", "BOLD", 1));
    // The other entry keeps its default name, the file name without its ending.
    EXPECT_EQ(lines(CONV_ID_QUEUE_LIST).at(0), conv_queueLine("A.PFB", "A", 1));
}

TEST_F(ConvTest, YesNoQuestionPutsNoFirstWhenAsked) {
    writeIni(folders(1));
    start();
    struct Case {
        int yesFirst;
        int press;
        const char* first;
        int answer;
    };
    // The answer follows the button's meaning, not its position: with yesFirst 0 the first button
    // is "Nein", so pressing 1 gives 0 and pressing 2 gives 1.
    for (const Case& c :
         {Case{1, 1, "Ja", 1}, Case{1, 2, "Ja", 0}, Case{0, 1, "Nein", 0}, Case{0, 2, "Nein", 1}}) {
        xvt_test_answer_next(c.press);
        EXPECT_EQ(conv_askYesNo(c.yesFirst, "Datei %s ersetzen?", "A.FNT"), c.answer);
        EXPECT_EQ(xvt_test_last_modal().rid, 2142);
        EXPECT_EQ(xvt_test_last_modal().texts.at(1), c.first);
        EXPECT_EQ(xvt_test_last_modal().texts.at(CONV_ID_YESNO_TEXT), "Datei A.FNT ersetzen?");
    }
}

}  // namespace

namespace {

// Event handler that checks the layout as soon as the window is created and then destroys it, so
// the loop over languages and dialogs leaves no window open.
long closeAtOnce(WINDOW win, EVENT* ep) {
    if (ep->type == E_CREATE) {
        for (const std::string& fault : xvt_test_layout_faults(win))
            ADD_FAILURE() << xvt_vobj_get_id(win) << ": " << fault;
        xvt_vobj_destroy(win);
    }
    return 0;
}

// The main dialog is wider than the offscreen screen: the desktop group checks it.
TEST_F(ConvTest, RenameAndYesNoDialogsOfEveryLanguageShowTheirTextsWholeAndApart) {
    writeIni(folders(0));
    start();
    for (int language = 0; language < 4; ++language) {
        // The language items have consecutive menu tags, so the language number is simply added to
        // the first.
        ASSERT_TRUE(xvt_test_choose_menu(CONV_M_ENGLISH + language));
        for (int number : {CONV_DLG_RENAME, CONV_DLG_YESNO})
            conv_createDialog(W_MODELESS, number, closeAtOnce, 0);
    }
}

}  // namespace
