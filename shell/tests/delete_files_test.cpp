// The delete-files dialog, answered by script, with the desktop's trash in a private data
// directory.
#include "shell/ui/delete_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/core_services.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "exchange/bitmap.h"
#include "kal_test.h"
#include "platform/text.h"
#include "settings_fixture.h"
#include "exchange/ui/file_preview.h"

namespace {

namespace fs = std::filesystem;

// The user's home and data directories inside a scratch directory, so that the trash the test
// fills is its own.
class Trash : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("kal-trash");
        // An empty name stops the set-up here, before HOME could be pointed at an empty path.
        ASSERT_FALSE(dir_.empty());
        // The old values are read before the two setenv calls overwrite them; TearDown writes them
        // back from saved_.
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? v : "");
        }
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ + "/share").c_str(), 1);
    }
    void TearDown() override {
        // The environment is put back first, so that HOME never names a directory already removed.
        for (const auto& [name, value] : saved_)
            setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(dir_);
    }
    std::string dir_;
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(Trash, AFileGoesToTheTrashWithItsContent) {
    std::string path = dir_ + "/Script.LGO";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // file is deleted.
    std::ofstream(path, std::ios::binary) << "symbol";
    EXPECT_EQ(fdlg_deleteToRecycleBin(path.c_str()), 0);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(kaltest::readFile(dir_ + "/share/Trash/files/Script.LGO"), "symbol");
    // A desktop trash keeps two entries per file, the content under files and a .trashinfo record
    // under info; both must appear.
    EXPECT_TRUE(fs::exists(dir_ + "/share/Trash/info/Script.LGO.trashinfo"));
}

// An empty and a null path share one error code, while a path that names no file gets another.
TEST_F(Trash, NothingToDeleteIsAFailure) {
    EXPECT_EQ(fdlg_deleteToRecycleBin(""), FDLG_E_EMPTY_PATH);
    EXPECT_EQ(fdlg_deleteToRecycleBin(nullptr), FDLG_E_EMPTY_PATH);
    EXPECT_EQ(fdlg_deleteToRecycleBin((dir_ + "/missing.FNT").c_str()), FDLG_E_NOT_DELETED);
}

TEST(DeleteFilters, PatternsOfDriversAndImportFilters) {
    char out[255];
    struct Case {
        const char* driver;
        int result;
        const char* pattern;
    } drivers[] = {
        {"*.FNT,0x000F", 0, "(*.FNT)|*.FNT|"},
        {"*.FNT,0x000F;*.LGO,0x0003", 0, "(*.FNT;*.LGO)|*.FNT;*.LGO|"},
        {"TT,0x0100;*.FNT,0x000F", 0, "(*.FNT)|*.FNT|"},  // a pattern without '.' is no file
        {"*.FNT;*.LGO,0x0003", 0, "()||"},                // an entry without a comma ends it
    };
    for (const Case& c : drivers) {
        EXPECT_EQ(fdlg_driverFilterToPattern(out, sizeof out, c.driver), c.result) << c.driver;
        EXPECT_STREQ(out, c.pattern) << c.driver;
    }
    EXPECT_EQ(fdlg_driverFilterToPattern(out, sizeof out, nullptr), -10);

    res_useBuiltinSet();
    const char* filters = "Bitmap-Dateien (*.BMP)|*.bmp|TIFF-Dateien (*.TIFF)|*.tiff|";
    // Label and pattern make one filter, so the four fields between the bars count as 2; that
    // count goes into the call below.
    EXPECT_EQ(fdlg_countFilterPatterns(filters), 2);
    ASSERT_TRUE(fdlg_buildAllFormatsFilter(out, sizeof out, filters, 2));
    EXPECT_STREQ(out, "Bitmaps (*.BMP;*.TIFF)|*.BMP;*.TIFF|");
    // The joined text has 36 characters and a terminator, so a buffer of 10 must be refused.
    EXPECT_FALSE(fdlg_buildAllFormatsFilter(out, 10, filters, 2));
}

// Message handler whose data is the address of a text buffer of BMP_FILTER_TEXT_SIZE bytes. It
// adds its filter behind the text already there, so the buffer must be terminated on entry, and
// only the space left is offered to the copy.
int32_t appendFilters(uint32_t, intptr_t data, void*) {
    auto* text = reinterpret_cast<char*>(data);
    const size_t used = std::strlen(text);
    text_copy(text + used, BMP_FILTER_TEXT_SIZE - used, "TIFF-Dateien (*.TIFF)|*.tiff|");
    return 0;
}

class DeleteFiles : public SettingsTest {
  protected:
    void SetUp() override {
        // Runs first, as dir_ and saved_ used below are members of the base class.
        SettingsTest::SetUp();
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? v : "");
        }
        setenv("HOME", dir_.c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_ + "/share").c_str(), 1);
        // The deleting tests pick from a, b and c; d.KAL is there to show that an unchosen file
        // stays. The a.KAL in docs/alt shares its name with one here, to tell which folder a
        // deletion reached.
        docs_ = makeDir("docs", {"a.KAL", "b.KAL", "c.KAL", "d.KAL"});
        makeDir("docs/alt", {"a.KAL"});
        images_ = makeDir("images", {"x.TIFF"});
        startFonts({"WERK.FNT"}, {"STERN.LGO"});
        ini_putString(cfg_iniSection(), "DOCDIR", docs_.c_str());
        ini_putString(cfg_iniSection(), "BMPDIR", images_.c_str());
        filter_ = message_register(appendFilters, MSG_CLASS_IMPORT_FILTER, 100, nullptr);
    }
    void TearDown() override {
        message_unregister(filter_);
        // Needed for a test that leaves the command's state behind; after run it is a second call.
        fdlg_freeDeleteState();
        SettingsTest::TearDown();
    }
    // Runs the command's dialog with the script, as menu command 279 does.
    void run(std::function<void(WINDOW)> script) {
        // The command builds the state the dialog works on, so it comes first. The script must be
        // queued before the dialog opens, because the modal call returns only once the script has
        // closed it.
        ASSERT_EQ(fdlg_deleteFilesCmd(), 0);
        xvt_test_on_next_modal(std::move(script));
        fdlg_deleteFilesDialogInit();
        fdlg_freeDeleteState();
    }
    // Looks by bare name, so it can't tell which folder a file came from; callers also check the
    // original paths.
    bool trashed(const char* name) { return fs::exists(dir_ + "/share/Trash/files/" + name); }

    std::string docs_, images_;
    ListNode* filter_ = nullptr;
};

TEST_F(DeleteFiles, RowsPerKindWithLongPatternsKeptWhole) {
    // There are four rows, counted from 1, so 9 is out of range: the command falls back to row 1
    // and writes that back.
    ini_putInt("DelFiles", "Type", 9);
    ASSERT_EQ(fdlg_deleteFilesCmd(), 0);
    const DeleteFilesState& s = *fdlg_deleteModule().state;
    // Fatal on a mismatch, since the loop below indexes four rows.
    ASSERT_EQ(s.rows.size(), 4u);
    EXPECT_EQ(s.currentRow, 1);
    EXPECT_EQ(setting("Type"), "");  // stored in its own section
    char type[16];
    ini_getString("DelFiles", "Type", type, sizeof type, "");
    EXPECT_STREQ(type, "1");
    struct Expected {
        const char* description;
        const char* pattern;
        int32_t kind;
    } rows[] = {
        {"Werkstatt", "(*.FNT)|*.FNT|", DELETE_KIND_FONT},
        {"Logos", "(*.LGO)|*.LGO|", DELETE_KIND_LOGO},
        {"Kalvio Dokumente", "(*.KAL)|*.KAL|", DELETE_KIND_DOCUMENT},
        {"Bitmaps (*.TIFF)|*.TIFF|", "", DELETE_KIND_IMAGE},
    };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(s.rows[i].description, rows[i].description);
        EXPECT_STREQ(s.rows[i].pattern, rows[i].pattern);
        EXPECT_EQ(s.rows[i].kind, rows[i].kind);
    }
    EXPECT_EQ(std::string(s.rows[2].directory), docs_);
    fdlg_freeDeleteState();
}

TEST_F(DeleteFiles, ThreeDocumentsGoToTheTrashAfterTheQuestion) {
    ini_putInt("DelFiles", "Type", 3);
    run([this](WINDOW dlg) {
        EXPECT_EQ(xvt_test_last_modal().directory, docs_);
        // The stored type counts from 1 and the dialog's filter from 0, so type 3 is filter 2.
        EXPECT_EQ(xvt_test_last_modal().filter, 2);
        EXPECT_EQ(xvt_test_last_modal().labels.at("ok"), "&L\xF6schen");
        // No keeps every file.
        xvt_test_on_next_modal([](WINDOW ask) {
            EXPECT_EQ(xvt_test_ctl_text(ask, 1), "Nein");
            EXPECT_EQ(xvt_test_ctl_text(ask, 4),
                      "Soll(en) die angew\xE4hlte(n) 3 Datei(en) in den Papierkorb?");
            xvt_test_press(ask, 1);
        });
        // Several files are passed as quoted names with spaces between. The question opens inside
        // this call, which is why its answer was queued beforehand.
        EXPECT_TRUE(xvt_test_choose_file(dlg, "\"a.KAL\" \"b.KAL\" \"c.KAL\""));
        EXPECT_TRUE(fs::exists(docs_ + "/a.KAL"));
        // Yes moves all three; the dialog stays open.
        xvt_test_on_next_modal([](WINDOW ask) { xvt_test_press(ask, 2); });
        EXPECT_TRUE(xvt_test_choose_file(dlg, "\"a.KAL\" \"b.KAL\" \"c.KAL\""));
        ASSERT_TRUE(xvt_vobj_is_valid(dlg));
        EXPECT_TRUE(xvt_test_cancel(dlg));
    });
    for (const char* name : {"a.KAL", "b.KAL", "c.KAL"}) {
        EXPECT_FALSE(fs::exists(docs_ + "/" + name)) << name;
        EXPECT_TRUE(trashed(name)) << name;
    }
    EXPECT_TRUE(fs::exists(docs_ + "/d.KAL"));
}

TEST_F(DeleteFiles, NoWarningDeletesWithoutAskingInTheFolderShown) {
    ini_putInt("DelFiles", "Type", 3);
    run([](WINDOW dlg) {
        WINDOW panel = xvt_fdlg_get_panel(dlg);
        // The switch belongs to the panel inside the file dialog, not to the dialog itself.
        EXPECT_TRUE(xvt_test_press(panel, FDLG_ID_NO_WARNING));
        // A typed folder is opened, and its file deleted, not the one of that name above it.
        EXPECT_TRUE(xvt_test_choose_file(dlg, "alt"));
        EXPECT_TRUE(xvt_test_choose_file(dlg, "a.KAL"));
        // The file dialog is the one modal counted; a question would have made it 2.
        EXPECT_EQ(xvt_test_modal_count(), 1);
        EXPECT_TRUE(xvt_test_cancel(dlg));
    });
    EXPECT_FALSE(fs::exists(docs_ + "/alt/a.KAL"));
    EXPECT_TRUE(fs::exists(docs_ + "/a.KAL"));
    EXPECT_TRUE(trashed("a.KAL"));
}

// Without a trash the font driver keeps the file: the command tells the user.
TEST_F(DeleteFiles, AFontTheDriverKeepsIsToldOf) {
    // Static because the message lambda captures nothing; cleared because it outlives a single run
    // of the test.
    static std::vector<std::string> told;
    told.clear();
    CoreServices core = core_services();
    core.showMessage = [](const char* text) { told.emplace_back(text); };
    core_installServices(&core);
    ini_putInt("DelFiles", "Type", 1);
    run([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_press(xvt_fdlg_get_panel(dlg), FDLG_ID_NO_WARNING));
        EXPECT_TRUE(xvt_test_choose_file(dlg, "WERK.FNT"));
        EXPECT_TRUE(xvt_test_cancel(dlg));
    });
    core_installServices(nullptr);
    EXPECT_EQ(told, std::vector<std::string>{"Datei konnte nicht gel\xF6scht werden!"});
    EXPECT_TRUE(fs::exists(dir_ + "/fonts/WERK.FNT"));
}

TEST_F(DeleteFiles, ChoosingARowTakesTheDialogToItsFolderAndIsRemembered) {
    run([this](WINDOW dlg) {
        // The type is chosen counting from 0, so 3 is the fourth row, the images, and is stored as
        // 4.
        EXPECT_TRUE(xvt_test_choose_type(dlg, 3));
        char folder[512];
        xvt_fdlg_get_directory(xvt_fdlg_get_panel(dlg), folder, sizeof folder);
        EXPECT_EQ(std::string(folder), images_);
        EXPECT_TRUE(xvt_test_cancel(dlg));
    });
    char type[16];
    ini_getString("DelFiles", "Type", type, sizeof type, "");
    EXPECT_STREQ(type, "4");
    // run has freed the state, so the row found now can only come from the stored setting.
    ASSERT_EQ(fdlg_deleteFilesCmd(), 0);
    EXPECT_EQ(fdlg_deleteModule().state->currentRow, 4);
}

TEST_F(DeleteFiles, SeveralDocumentsShowTheCross) {
    ini_putInt("DelFiles", "Type", 3);
    ini_putInt("DelFiles", "SHOWPREVIEW", 1);
    run([](WINDOW dlg) {
        WINDOW pane = fdlg_previewModule().previewPane;
        ASSERT_TRUE(xvt_vobj_is_visible(pane));
        // Not black before the files are pointed at, so the black found here afterwards must come
        // from the cross. The mask keeps the three colour bytes.
        EXPECT_NE(xvt_test_get_pixel(pane, 2, 2) & 0xFFFFFF, 0u);
        EXPECT_TRUE(xvt_test_point_at_file(dlg, "\"a.KAL\" \"b.KAL\""));
        // The inset from (2, 2) with its diagonals.
        EXPECT_EQ(xvt_test_get_pixel(pane, 2, 2) & 0xFFFFFF, 0u);
        // A point off the lines stays white, which rules out a pane simply filled with black.
        EXPECT_EQ(xvt_test_get_pixel(pane, 71, 10) & 0xFFFFFF, 0xFFFFFFu);
        // Switched off, the pane goes and the switch is remembered.
        xvt_test_press(xvt_fdlg_get_panel(dlg), FDLG_ID_PREVIEW_CHECK);
        EXPECT_FALSE(xvt_vobj_is_visible(pane));
        EXPECT_TRUE(xvt_test_cancel(dlg));
    });
    char on[8];
    ini_getString("DelFiles", "SHOWPREVIEW", on, sizeof on, "");
    EXPECT_STREQ(on, "0");
}

}  // namespace
