// A changed document is never lost by a question: Escape and the close box of the save question
// keep it on every way out of the program or the window, and Save as over another file asks first.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "clip_scene.h"
#include "core/ui/ui_fields.h"
#include "doc_window_fixture.h"
#include "document/doc_file.h"
#include "kal_test.h"

namespace {

// Walks the list of open documents, so it tells whether a window's document is really gone and not
// just hidden.
int documentCount() {
    int n = 0;
    for (Document* d = doc_module().documentList; d; d = d->nextDoc)
        ++n;
    return n;
}

// Every test works on real files in a scratch directory and in the started program, so a command
// takes the same way as one from the user.
class KeepWork : public ::testing::Test {
  protected:
    void SetUp() override {
        startProgram(temp_.base);
        // The about box shown at the start is dismissed with a key, otherwise it would still be
        // open when the test sends its own input.
        if (app_state().aboutBox) xvt_test_key(app_state().aboutBox, ' ');
        work = temp_.base + "/work";
        std::filesystem::create_directories(work);
    }
    void TearDown() override {
        while (Document* d = doc_module().documentList) {
            // Without the modified mark the window closes without the save question, which nobody
            // would answer here. Destroying the window also takes the document off the list, and
            // that is what ends the loop.
            d->flags &= ~DOC_F_MODIFIED;
            xvt_vobj_destroy(static_cast<WINDOW>(d->window));
        }
        endProgram();
    }
    // A document file with one frame.
    std::string saved(const std::string& name, double width) {
        Document* d = kaltest::newDocument();
        DocObject* o = obj_new(d, OBJ_KIND_FRAME);
        o->width = width;
        o->height = 10;
        const std::string path = work + "/" + name;
        EXPECT_EQ(docfile_save(d, path, 0, DOC_FORMAT_BINARY), DOCFILE_OK);
        kaltest::freeDocument(d);
        return path;
    }
    // The file opened in its window and changed there.
    Document* openChanged(const std::string& path) {
        FileSpec spec{};
        EXPECT_EQ(ui_splitPath(path.c_str(), &spec), 0);
        Document* d = doc_create(&spec, DOC_CREATE_OPEN);
        if (!d) return nullptr;
        xvt_scr_set_focus_vobj(static_cast<WINDOW>(d->window));
        obj_new(d, OBJ_KIND_FRAME);
        // Marked explicitly, because the save question depends on this flag. The added frame makes
        // the document differ from its file, so an unwanted save would change the bytes on disk.
        doc_setModified(d, 1);
        return d;
    }

    ScratchTemp temp_;
    kaltest::ProgramServices services_;
    std::string work;
};

// Four ways out with two answers each make eight rounds on one document. That works only because
// each round must leave the document open, changed and unsaved for the next one.
TEST_F(KeepWork, EscapeAndTheCloseBoxOfTheSaveQuestionKeepTheDocumentOnEveryWayOut) {
    const std::string path = saved("Schild.KAL", 20);
    // The file's bytes before the change, to show after each round that nothing was written.
    const std::string stored = kaltest::readFile(path);
    Document* doc = openChanged(path);
    ASSERT_NE(doc, nullptr);
    const WINDOW win = static_cast<WINDOW>(doc->window);
    struct WayOut {
        const char* name;
        void (*leave)(WINDOW docWin);
    };
    const WayOut ways[] = {
        {"Beenden", [](WINDOW) { xvt_test_command(TASK_WIN, CMD_FILE_QUIT); }},
        {"the frame's close box", [](WINDOW) { xvt_test_close(TASK_WIN); }},
        {"Strg+F4", [](WINDOW w) { xvt_test_key(w, K_F1 + 3, false, true); }},
        {"the window's close box", [](WINDOW w) { xvt_test_close(w); }},
    };
    for (const WayOut& way : ways)
        for (bool escape : {true, false}) {
            const std::string what = std::string(way.name) + (escape ? ", Escape" : ", close box");
            std::string question;
            // The script is set before the way out is taken, because the question is modal and is
            // answered inside that call. The locals it refers to are therefore still alive.
            xvt_test_on_next_modal([&](WINDOW q) {
                question = xvt_test_ctl_text(q, 5);
                if (escape)
                    xvt_test_key(q, K_ESC);
                else
                    xvt_test_close(q);
            });
            way.leave(win);
            EXPECT_EQ(question, "Soll die Datei 'Schild.KAL' erst gesichert werden ?") << what;
            // No script left over means that the question really came up and was answered.
            EXPECT_EQ(xvt_test_pending_scripts(), 0) << what;
            // These two stop the test instead of merely noting the failure, since the next round
            // would use a window or a document that no longer exists.
            ASSERT_TRUE(xvt_vobj_is_valid(TASK_WIN)) << what;
            ASSERT_EQ(documentCount(), 1) << what;
            EXPECT_TRUE(doc->flags & DOC_F_MODIFIED) << what;
            EXPECT_EQ(kaltest::readFile(path), stored) << what;
        }
}

// The first round answers No and must leave the file, the name and the modified mark alone. The
// second answers Yes, and the document then goes by the new name.
TEST_F(KeepWork, SaveAsOverAnotherFileAsksAndOnlyYesReplacesIt) {
    const std::string other = saved("Anderes.KAL", 30);
    const std::string before = kaltest::readFile(other);
    Document* doc = openChanged(saved("Schild.KAL", 20));
    ASSERT_NE(doc, nullptr);
    std::string question;
    // No keeps the dialog open; Cancel there writes nothing.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // The name is given without its ending, and the dialog adds .KAL before it looks for an
        // existing file, as the question's text shows.
        EXPECT_TRUE(xvt_test_choose_file(dlg, (work + "/Anderes").c_str(), DOC_FORMAT_BINARY));
        EXPECT_TRUE(xvt_test_cancel(dlg));
    });
    // The two scripts nest: choosing the file in the first brings up the question, which takes
    // this second script, and only then does the first go on to its Cancel.
    xvt_test_on_next_modal([&](WINDOW q) {
        question = xvt_test_ctl_text(q, 4);
        EXPECT_TRUE(xvt_test_press(q, 1));
    });
    ASSERT_TRUE(xvt_test_choose_menu(CMD_SAVE_AS));
    EXPECT_EQ(question, "Die Datei 'Anderes.KAL' existiert bereits. Soll sie ersetzt werden ?");
    EXPECT_EQ(kaltest::readFile(other), before);
    EXPECT_STREQ(doc->file.name, "Schild.KAL");
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);

    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_choose_file(dlg, (work + "/Anderes").c_str(), DOC_FORMAT_BINARY));
    });
    // Here the first script has no Cancel, because after Yes the dialog closes by itself.
    xvt_test_on_next_modal([](WINDOW q) { EXPECT_TRUE(xvt_test_press(q, 2)); });
    ASSERT_TRUE(xvt_test_choose_menu(CMD_SAVE_AS));
    EXPECT_STREQ(doc->file.name, "Anderes.KAL");
    EXPECT_FALSE(doc->flags & DOC_F_MODIFIED);
    std::vector<uint8_t> bytes;
    // The file is compared with a fresh encoding of the open document, so it must hold the changed
    // document, added frame included, and nothing of the old 30 wide one.
    ASSERT_EQ(docfile_encode(doc, 0, DOCFILE_BINARY, bytes), DOCFILE_OK);
    EXPECT_EQ(kaltest::readFile(other), std::string(bytes.begin(), bytes.end()));
}

}  // namespace
