/*
 * Drives the open, save and directory dialogs from the caller's side, with scripted handlers in
 * place of a user. A test first queues a handler for the next modal window and then makes the
 * dialog call; the handler runs inside that call, inspects the panel and picks a file or cancels.
 * Afterwards the test checks the answer code, the file record and the recorded titles and labels.
 * The two tests with a busy preview also hold a load at a gate and fire the module's timer by
 * hand, which fixes the order of worker and dialog.
 */
#include "exchange/ui/file_dialog.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/system.h"
#include "image_filter_fixture.h"

namespace {

// Filter lists separate their strings by NUL characters, so the length must be given: built from
// the pointer alone, the result would end after the first description.
std::string listOf(const char* list, size_t n) {
    return std::string(list, n);
}

TEST(FileDialogFilters, ListAndDefaultExtension) {
    FileSpec kal{};
    std::strcpy(kal.type, "KAL");
    FileSpec none{};
    char list[300];
    // A filter text becomes pairs of description and pattern, with a NUL after each string and one
    // more to end the list. Without a text the spec's type supplies a single pair: KAL gives 7 + 1
    // + 5 + 1 + 1 = 15 characters, and an empty type gives the pattern for all files. Both '|' and
    // ';' work as separators.
    struct Case {
        FdlgText filter;
        const FileSpec* spec;
        std::string expected;
        // The expected extension follows the brackets of the first description, not the pattern:
        // "(*.KAL)" gives KAL in capitals beside "*.kal", while "Bilder" has no brackets and gives
        // an empty string in spite of "*.tif".
        const char* ext;
    } cases[] = {
        {FDLG_NO_TEXT, &kal, std::string("(*.KAL)\0*.KAL\0\0", 15), "KAL"},
        {FDLG_NO_TEXT, &none, std::string("(*.*)\0*.*\0\0", 11), ""},
        {fdlg_text("Dokumente (*.KAL)|*.kal|Alle (*.*)|*.*|"), nullptr,
         std::string("Dokumente (*.KAL)\0*.kal\0Alle (*.*)\0*.*\0\0", 40), "KAL"},
        {fdlg_text("Bilder;*.tif;"), nullptr, std::string("Bilder\0*.tif\0\0", 14), ""},
    };
    for (const Case& c : cases) {
        // The count includes both closing NULs, so it matches the lengths written out in the
        // cases.
        size_t n = fdlg_buildFilterList(c.filter, list, sizeof list, c.spec);
        EXPECT_EQ(listOf(list, n), c.expected);
        // Three characters and the terminator.
        char ext[4];
        fdlg_defaultExtension(list, ext);
        EXPECT_STREQ(ext, c.ext) << c.expected;
    }
    // The first description alone has 12 characters and the buffer is given as 8: a list that does
    // not fit answers 0 instead of a shortened count.
    EXPECT_EQ(fdlg_buildFilterList(fdlg_text("Viel zu lang|*.*|"), list, 8, nullptr), 0u);
}

// Preview callback of the tests with a busy load. It supplies no bitmap itself; its answer leaves
// the loading to the worker thread.
BitmapHandle* byThread(const char*, WINDOW) {
    return FDLG_PREVIEW_BY_THREAD;
}

// Gives a test a scratch folder with files to choose from and a file record that starts there with
// type KAL. The pane and timer helpers read the dialog module's own state, so they can be used
// inside a handler while the dialog is open.
class FileDialogs : public ImageFilterTest {
  protected:
    void SetUp() override {
        ImageFilterTest::SetUp();
        // The seven-letter extension is longer than the record's type field can hold, and Plan.KAL
        // is the existing file that a save runs into.
        for (const char* name : {"a.img", "b.img", "Plan.KAL", "Logo.ABCDEFG"})
            std::ofstream(path(name)) << "x";
        std::filesystem::create_directory(path("Logos"));
        ASSERT_TRUE(xvt_fsys_convert_str_to_dir(scratch_.c_str(), &spec_.dir));
        std::strcpy(spec_.type, "KAL");
    }
    static bool visible(WINDOW panel, int id) {
        return xvt_vobj_is_visible(xvt_win_get_ctl(panel, id));
    }
    static bool paneShown() { return xvt_vobj_is_visible(fdlg_previewModule().previewPane); }
    // The mask drops the top byte of the pixel value, so colours compare by their lower 24 bits.
    static COLOR paneCentre() {
        return xvt_test_get_pixel(fdlg_previewModule().previewPane, 71, 67) & 0xFFFFFF;
    }
    // The dialog picks up progress and finished loads when this timer fires; firing it by hand
    // lets the test choose the moment. A failed ASSERT leaves just this helper, not the handler
    // that called it.
    static void tick() { ASSERT_TRUE(xvt_test_fire_timer(fdlg_previewModule().timer)); }

    FileSpec spec_{};
};

TEST_F(FileDialogs, OpenShowsTheCallersTypeAndAnswersTheChoice) {
    // The index goes both ways: 1 comes up as the preselected filter, and the handler's choice of
    // filter 2 comes back in the same variable.
    int32_t index = 1, selection = 0;
    uint32_t flags = FDLG_OPEN_TEXTS;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        WINDOW panel = xvt_fdlg_get_panel(dlg);
        ASSERT_TRUE(panel);
        // The call passes neither an option text nor FDLG_PREVIEW_ALLOWED, so the extra controls
        // stay hidden.
        EXPECT_FALSE(visible(panel, FDLG_ID_PREVIEW_CHECK));
        EXPECT_FALSE(visible(panel, FDLG_ID_OPTIONS));
        EXPECT_FALSE(paneShown());
        EXPECT_EQ(xvt_test_ctl_text(panel, FDLG_ID_PATH_LABEL), "Pfad:");
        xvt_test_point_at_file(dlg, "Logo.ABCDEFG");
        // The path line shows the folder of the file pointed at, without the file name.
        EXPECT_EQ(xvt_test_ctl_text(panel, FDLG_ID_PATH), scratch_);
        EXPECT_TRUE(xvt_test_choose_file(dlg, "Logo.ABCDEFG", 2));
    });
    ASSERT_EQ(fdlg_openDialog(&spec_, fdlg_text("Laden"),
                              fdlg_text("Dokumente (*.KAL)|*.kal|Bilder (*.IMG)|*.img|Alle "
                                        "Dateien (*.*)|*.*|"),
                              &index, FDLG_NO_TEXT, FDLG_NO_TEXT, &selection, &flags, nullptr),
              FDLG_CHOSEN);
    const XvtModalRecord& shown = xvt_test_last_modal();
    EXPECT_EQ(shown.filter, 1);
    EXPECT_EQ(shown.title, "Laden");
    // The literal is split because 'f' is a hexadecimal digit: written in one piece, the escape
    // would run on into "ff" and no longer mean the single byte 0xD6.
    EXPECT_EQ(shown.labels.at("ok"),
              "\xD6"
              "ffnen");
    EXPECT_EQ(shown.labels.at("look in"), "Suchen in:");
    EXPECT_EQ(shown.labels.at("name"), "Dateiname:");
    EXPECT_EQ(shown.labels.at("cancel"), "Abbrechen");
    EXPECT_EQ(index, 2);
    EXPECT_STREQ(spec_.name, "Logo.ABCDEFG");
    // The type field keeps five characters of ABCDEFG, while the name above keeps the extension
    // whole.
    EXPECT_STREQ(spec_.type, "ABCDE");
    EXPECT_STREQ(spec_.dir.path, scratch_.c_str());
}

TEST_F(FileDialogs, CancelAnswersOneAndLeavesTheFileAlone) {
    std::strcpy(spec_.name, "Plan.KAL");
    // The whole record is compared byte for byte afterwards, so a cancelled dialog may not write
    // to a single field of it.
    FileSpec before = spec_;
    int32_t index = 0;
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_cancel(dlg)); });
    EXPECT_EQ(fdlg_openDialog(&spec_, fdlg_text("Laden"), FDLG_NO_TEXT, &index, FDLG_NO_TEXT,
                              FDLG_NO_TEXT, nullptr, nullptr, nullptr),
              FDLG_CANCELLED);
    EXPECT_EQ(std::memcmp(&before, &spec_, sizeof spec_), 0);
    // No filter text was passed, so the list is built from the record's type: "(*.KAL)" is the
    // description, followed by its pattern in brackets.
    EXPECT_EQ(xvt_test_last_modal().filters, std::vector<std::string>{"(*.KAL) (*.KAL)"});
}

TEST_F(FileDialogs, OptionListShowsThePiecesAndAnswersTheChoice) {
    // Preselects the third piece; the handler then takes the first, so an unchanged 2 would show
    // that the choice was not written back.
    int32_t selection = 2;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        WINDOW panel = xvt_fdlg_get_panel(dlg);
        WINDOW list = xvt_win_get_ctl(panel, FDLG_ID_OPTIONS);
        // Two bars separate three pieces; unlike the filter texts, this list has no closing bar.
        ASSERT_EQ(xvt_list_count_all(list), 3);
        EXPECT_EQ(xvt_list_get_sel_index(list), 2);
        EXPECT_EQ(xvt_test_ctl_text(panel, FDLG_ID_OPTION_LABEL), "Import als:");
        EXPECT_FALSE(visible(panel, FDLG_ID_PREVIEW_CHECK));
        EXPECT_FALSE(paneShown());
        EXPECT_TRUE(xvt_test_select(panel, FDLG_ID_OPTIONS, 0, false));
        EXPECT_TRUE(xvt_test_choose_file(dlg, "Plan.KAL"));
    });
    // The preview is allowed here, yet the handler expects neither check box nor pane: with an
    // option list in the panel they stay hidden.
    uint32_t flags = FDLG_PREVIEW_ALLOWED;
    EXPECT_EQ(fdlg_openDialog(&spec_, fdlg_text("Import"), FDLG_NO_TEXT, nullptr,
                              fdlg_text("Import als:"), fdlg_text("Symbol|Punkte|Text"), &selection,
                              &flags, nullptr),
              FDLG_CHOSEN);
    EXPECT_EQ(selection, 0);
}

TEST_F(FileDialogs, SaveStartsInTheLastFolderElseTheDocumentsFolderNeverTheProgramsOwn) {
    // The desktop names the documents folder below the home folder.
    const std::string home = scratch_ + "/home", documents = home + "/Dokumente";
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(home + "/.config");
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    const char* oldHome = std::getenv("HOME");
    // Copied at once, because the setenv call below may invalidate the pointer that getenv
    // returned.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.c_str(), 1);
    // Without this variable the desktop settings are looked up in .config below HOME, which is
    // where the file was just written.
    unsetenv("XDG_CONFIG_HOME");
    // Drops a last folder remembered from an earlier dialog; otherwise the first call would start
    // there and not in the documents folder.
    fdlg_resetModule();

    // Runs one save dialog and answers the folder it opened in. The record is taken by value, so a
    // choice changes the copy and the next call starts from the caller's original. A null name
    // cancels.
    auto startOf = [](FileSpec spec, const char* name) {
        uint32_t flags = FDLG_SAVE_TEXTS;
        xvt_test_on_next_modal([name](WINDOW dlg) {
            if (name)
                EXPECT_TRUE(xvt_test_choose_file(dlg, name));
            else
                EXPECT_TRUE(xvt_test_cancel(dlg));
        });
        fdlg_saveDialog(&spec, FDLG_NO_TEXT, FDLG_NO_TEXT, nullptr, FDLG_NO_TEXT, FDLG_NO_TEXT,
                        nullptr, &flags);
        return xvt_test_last_modal().directory;
    };
    FileSpec program{};
    ASSERT_TRUE(xvt_fsys_convert_str_to_dir(sys_programDir(), &program.dir));
    // The record names the program's own folder, which is passed over. Both this call and the next
    // are cancelled, so they leave no last folder behind.
    EXPECT_EQ(startOf(program, nullptr), documents);
    EXPECT_EQ(startOf(FileSpec{}, nullptr), documents);
    // The result is where the dialog opened, not where the choice went: the file chosen in Logos
    // shows its effect in the following call.
    EXPECT_EQ(startOf(spec_, (scratch_ + "/Logos/Schild").c_str()), scratch_);  // kept as given
    EXPECT_EQ(startOf(program, nullptr), scratch_ + "/Logos");                  // the last one
    // The remembered folder lies in this test's scratch directory and must not carry over into
    // later dialogs.
    fdlg_resetModule();
    setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(FileDialogs, SaveShowsThePreviewCheckBoxWithoutPaneAndReturnsItsState) {
    uint32_t flags = FDLG_SAVE_TEXTS | FDLG_PREVIEW_ALLOWED | FDLG_PREVIEW_ON;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        WINDOW panel = xvt_fdlg_get_panel(dlg);
        WINDOW check = xvt_win_get_ctl(panel, FDLG_ID_PREVIEW_CHECK);
        EXPECT_TRUE(xvt_vobj_is_visible(check));
        EXPECT_TRUE(xvt_ctl_is_checked(check));
        EXPECT_EQ(xvt_test_ctl_text(panel, FDLG_ID_PREVIEW_CHECK), "Vorschau");
        EXPECT_FALSE(paneShown());
        // One press clears the box that FDLG_PREVIEW_ON had set, and the pane stays hidden in both
        // states.
        EXPECT_TRUE(xvt_test_press(panel, FDLG_ID_PREVIEW_CHECK));
        EXPECT_FALSE(xvt_ctl_is_checked(check));
        EXPECT_FALSE(paneShown());
        EXPECT_TRUE(xvt_test_choose_file(dlg, "Neu"));
    });
    // A name typed without an extension gets the chosen type's, as the callers write it.
    EXPECT_EQ(fdlg_saveDialog(&spec_, fdlg_text("Sichern"), fdlg_text("Bilder (*.IMG)|*.img|"),
                              nullptr, FDLG_NO_TEXT, FDLG_NO_TEXT, nullptr, &flags),
              FDLG_CHOSEN);
    // The state of the check box comes back as the FDLG_PREVIEW_ON bit; the caller's other bits
    // are kept.
    EXPECT_EQ(flags, FDLG_SAVE_TEXTS | FDLG_PREVIEW_ALLOWED);
    EXPECT_STREQ(spec_.name, "Neu.IMG");
    EXPECT_STREQ(spec_.type, "KAL");  // a save sets directory and name only
    EXPECT_EQ(xvt_test_last_modal().labels.at("ok"), "Speichern");
    EXPECT_EQ(xvt_test_last_modal().labels.at("look in"), "Speichern in:");
}

TEST_F(FileDialogs, SaveAsksBeforeReplacingAFileAndOnlyYesReplacesIt) {
    const FdlgText filter = fdlg_text("Dokumente (*.KAL)|*.kal|Austausch-Datei (*.KLX)|*.klx|");
    int32_t index = 0;
    // "Plan" of the first type is Plan.KAL, which exists: the question has "Nein" as its default,
    // and no keeps the dialog open for another choice; of the second type it is a new file.
    std::string question, defaultButton;
    // Recorded between the two choices, because the dialog is gone by the time the outer call
    // returns.
    bool stayed = false;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_choose_file(dlg, "Plan", 0));
        stayed = xvt_vobj_is_valid(dlg);
        EXPECT_TRUE(xvt_test_choose_file(dlg, "Plan", 1));
    });
    // Handlers are used up in the order they were queued. The question opens while the first
    // handler is still inside its first choice, so this second handler answers it.
    xvt_test_on_next_modal([&](WINDOW q) {
        // In the question box, control 4 holds the text, button 1 is "Nein" and button 2, pressed
        // further down, is yes.
        question = xvt_test_ctl_text(q, 4);
        defaultButton = xvt_test_ctl_text(q, 1);
        EXPECT_TRUE(xvt_test_press(q, 1));
    });
    EXPECT_EQ(fdlg_saveDialog(&spec_, fdlg_text("Sichern"), filter, &index, FDLG_NO_TEXT,
                              FDLG_NO_TEXT, nullptr, nullptr),
              FDLG_CHOSEN);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(question, "Die Datei 'Plan.KAL' existiert bereits. Soll sie ersetzt werden ?");
    EXPECT_EQ(defaultButton, "Nein");
    EXPECT_STREQ(spec_.name, "Plan.KLX");
    EXPECT_EQ(index, 1);
    // One dialog and one question: the second choice, Plan.KLX, was taken without asking.
    EXPECT_EQ(xvt_test_modal_count(), 2);

    // Escape is no as well; yes takes the name. One that differs only in case is the same file.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // The first attempt meets the Escape and leaves the dialog open; the second meets the yes
        // and closes it.
        EXPECT_TRUE(xvt_test_choose_file(dlg, "plan.kal", 0));
        EXPECT_TRUE(xvt_test_choose_file(dlg, "plan.kal", 0));
    });
    xvt_test_on_next_modal([](WINDOW q) { xvt_test_key(q, K_ESC); });
    xvt_test_on_next_modal([](WINDOW q) { EXPECT_TRUE(xvt_test_press(q, 2)); });
    EXPECT_EQ(fdlg_saveDialog(&spec_, fdlg_text("Sichern"), filter, &index, FDLG_NO_TEXT,
                              FDLG_NO_TEXT, nullptr, nullptr),
              FDLG_CHOSEN);
    // The name is stored as typed, not in the spelling of the file it replaces.
    EXPECT_STREQ(spec_.name, "plan.kal");
    // The two windows from before, one more dialog and two questions.
    EXPECT_EQ(xvt_test_modal_count(), 5);
}

// A trailing slash is cut from the chosen folder, except for the root, where cutting it would
// leave an empty path. The folder goes both into the directory record and into the caller's text
// buffer.
TEST_F(FileDialogs, DirectoryChoiceAnswersTheFolderAndKeepsTheRootWhole) {
    struct Case {
        std::string typed, expected;
    } cases[] = {{path("Logos/"), path("Logos")}, {"/", "/"}};
    for (const Case& c : cases) {
        DirRecord dir = spec_.dir;
        char text[SZ_PATH];
        xvt_test_on_next_modal(
            [&](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, c.typed.c_str())); });
        ASSERT_EQ(fdlg_chooseDirectoryDialog(&dir, fdlg_text("Verzeichnis"), 0, text, sizeof text),
                  FDLG_CHOSEN);
        EXPECT_EQ(text, c.expected);
        EXPECT_STREQ(dir.path, c.expected.c_str());
    }
    DirRecord dir = spec_.dir;
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_cancel(dlg)); });
    // A preset text shows that cancelling leaves the buffer unwritten.
    char text[SZ_PATH] = "vorher";
    EXPECT_EQ(fdlg_chooseDirectoryDialog(&dir, fdlg_text("Verzeichnis"), 0, text, sizeof text),
              FDLG_CANCELLED);
    EXPECT_STREQ(text, "vorher");
}

TEST_F(FileDialogs, AChoiceTheFileRecordCannotHoldFailsWithANote) {
    std::string deep = scratch_;
    // Grows the path until it is longer than the record's whole path array, so it cannot fit even
    // without a terminator.
    while (deep.size() <= sizeof(DirRecord::path))
        deep += "/Verzeichnis-mit-langem-Namen";
    std::filesystem::create_directories(deep);
    DirRecord dir = spec_.dir;
    char text[SZ_PATH] = "vorher";
    xvt_test_on_next_modal(
        [&](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, deep.c_str())); });
    // Answers the error note, which opens after the dialog's own handler has been used up.
    xvt_test_answer_next(1);
    EXPECT_EQ(fdlg_chooseDirectoryDialog(&dir, FDLG_NO_TEXT, 0, text, sizeof text), FDLG_FAILED);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Fehler 3003");
    // A failure leaves both outputs as they were, just as a cancel does; no shortened path is
    // stored.
    EXPECT_STREQ(dir.path, spec_.dir.path);
    EXPECT_STREQ(text, "vorher");
}

TEST_F(FileDialogs, ANewSelectionWhileBusyWaitsForTheLoadAndAStaleImageIsNeverDrawn) {
    // Makes the filter deliver a's image in spite of the stop request, so the dialog itself has to
    // discard it.
    ignoreStop();
    closeGate("a.img");
    uint32_t flags = FDLG_OPEN_TEXTS | FDLG_PREVIEW_ALLOWED | FDLG_PREVIEW_ON;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(paneShown());
        xvt_test_point_at_file(dlg, "a.img");
        // Waits until a's load is inside the filter; without this, b might be pointed at before
        // there is a load to be busy with.
        waitEntered();
        xvt_test_point_at_file(dlg, "b.img");
        EXPECT_TRUE(fdlg_previewBusy());
        openGate();
        waitLoad();
        tick();  // a's image is dropped, b's load starts
        EXPECT_NE(paneCentre(), kRed);
        EXPECT_TRUE(fdlg_previewBusy());
        waitLoad();
        tick();
        // The selection of b was remembered while a was still loading: nothing points at b again
        // after the gate opens.
        EXPECT_EQ(paneCentre(), kBlue);
        EXPECT_TRUE(xvt_test_cancel(dlg));
    });
    EXPECT_EQ(fdlg_openDialog(&spec_, fdlg_text("Bild"), fdlg_text("Bilder (*.IMG)|*.img|"),
                              nullptr, FDLG_NO_TEXT, FDLG_NO_TEXT, nullptr, &flags, byThread),
              FDLG_CANCELLED);
    // Pointing at b asked a's load to stop once, and b's load began after a's had ended, so no two
    // ran together.
    EXPECT_EQ(stopsSeen(), 1);
    EXPECT_EQ(mostRunning(), 1);
}

TEST_F(FileDialogs, OkOrCancelWhileBusyTakesEffectOnceTheLoadHasEnded) {
    for (bool ok : {true, false}) {
        closeGate("a.img");
        // A name without a dot makes no preview request. It is set in each round because the first
        // one leaves "a.img" in the record.
        std::strcpy(spec_.name, "Plan");  // no preview to start with
        uint32_t flags = FDLG_OPEN_TEXTS | FDLG_PREVIEW_ALLOWED | FDLG_PREVIEW_ON;
        xvt_test_on_next_modal([&](WINDOW dlg) {
            WINDOW panel = xvt_fdlg_get_panel(dlg);
            xvt_test_point_at_file(dlg, "a.img");
            waitEntered();
            tick();
            EXPECT_TRUE(visible(panel, FDLG_ID_PROGRESS));
            // Both calls report success although the dialog stays open: the answer is accepted now
            // and carried out later.
            EXPECT_TRUE(ok ? xvt_test_choose_file(dlg, "a.img") : xvt_test_cancel(dlg));
            ASSERT_TRUE(xvt_vobj_is_valid(dlg));  // held back
            openGate();
            waitLoad();
            // This tick collects the finished load and then lets the held answer close the dialog.
            tick();
            EXPECT_FALSE(xvt_vobj_is_valid(dlg));
        });
        EXPECT_EQ(fdlg_openDialog(&spec_, fdlg_text("Bild"), fdlg_text("Bilder (*.IMG)|*.img|"),
                                  nullptr, FDLG_NO_TEXT, FDLG_NO_TEXT, nullptr, &flags, byThread),
                  ok ? FDLG_CHOSEN : FDLG_CANCELLED);
        EXPECT_STREQ(spec_.name, ok ? "a.img" : "Plan");
    }
}

}  // namespace
