/*
 * Drives the document module from creation to closing without a user: File > New, opening, saving,
 * the layout and information dialogs, the window registry, the recent list and the settings file.
 * The tests share one fixture that moves the configuration and document directories into a scratch
 * directory and replaces the shell's file dialogs with two global doubles. Modal dialogs run
 * inside the call that opens them, so a test queues its answer or handler first, then makes the
 * call, then looks at the document, the window title, the files written and the last modal. The
 * teardown destroys the windows and expects the module to hold no document afterwards.
 */
#include "document/ui/documents.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/program_settings.h"
#include "core/settings_access.h"
#include "core/ui/ui_fields.h"
#include "document/doc_file.h"
#include "document/legacy_import.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/ui/doc_recent.h"
#include "document/ui/doc_registry.h"
#include "document/ui/doc_reports.h"
#include "document/ui/info_dialog.h"
#include "document/ui/layout_dialog.h"
#include "kal_test.h"
#include "older_documents.h"
#include "platform/text.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

namespace {

// The shell's open and save dialogs as the tests answer them: what they were given, and the
// name (empty: cancel) and filter they choose.
struct FileDialogDouble {
    // Taken from the spec as it arrives, before a chosen name overwrites it, so a test can check
    // where the dialog was to start.
    std::string startDir, startName;
    int32_t options = 0;
    std::string chooseName;
    int32_t chooseFilter = 0;
    // Lets a test prove that a save went through without asking.
    int calls = 0;

    // Stands in for one showing of a dialog. On cancel it returns before touching the spec or the
    // filter, so the caller finds its own values unchanged; otherwise the chosen name is cut to
    // the field and the directory is left as it was given.
    int run(FileSpec* spec, int32_t* filter, int32_t* opts) {
        ++calls;
        startDir = spec->dir.path;
        startName = spec->name;
        options = *opts;
        if (chooseName.empty()) return FL_CANCEL;
        text_copy(spec->name, sizeof spec->name, chooseName);
        *filter = chooseFilter;
        return FL_OK;
    }
};
// Globals because the hooks that reach them are lambdas without captures. SetUp resets both, so no
// choice carries over into the next test.
FileDialogDouble gOpen, gSave;

// Copies the text into toolkit memory, since the finished tree is handed to xvt_res_free_menu_tree
// as a whole and a string literal must not end up there.
char* menuText(const char* text) {
    auto* p = static_cast<char*>(xvt_mem_alloc(std::strlen(text) + 1));
    std::strcpy(p, text);
    return p;
}

// A menu bar of one File popup: New, Open, Save, Quit.
void giveMenus(WINDOW win) {
    // Four items and a zeroed fifth: the tag 0 ends the popup, and fileMenuTags stops at it. The
    // bar likewise has one entry and one zeroed end.
    auto* file = static_cast<MENU_ITEM*>(xvt_mem_alloc(sizeof(MENU_ITEM) * 5));
    auto* bar = static_cast<MENU_ITEM*>(xvt_mem_alloc(sizeof(MENU_ITEM) * 2));
    std::memset(static_cast<void*>(file), 0, sizeof(MENU_ITEM) * 5);
    std::memset(static_cast<void*>(bar), 0, sizeof(MENU_ITEM) * 2);
    const long tags[] = {CMD_FILE_NEW, CMD_FILE_OPEN, CMD_FILE_SAVE, CMD_FILE_QUIT};
    for (int i = 0; i < 4; ++i) {
        file[i].tag = tags[i];
        file[i].text = menuText("x");
        file[i].enabled = true;
    }
    bar[0] = MENU_ITEM{1, menuText("Datei"), 0, 0, true, false, false, false, file};
    xvt_menu_set_tree(win, bar);
    // The tree built here is freed at once, so the window's menu must not depend on it any longer.
    xvt_res_free_menu_tree(bar);
}

// The tags of the File popup of the window's menu.
std::vector<long> fileMenuTags(WINDOW win) {
    std::vector<long> tags;
    MENU_ITEM* tree = xvt_menu_get_tree(win);
    // A window without a menu gives an empty result. A separator does not end the walk, because
    // its tag is -1 and only 0 stops it.
    for (MENU_ITEM* i = tree ? tree[0].child : nullptr; i && i->tag; ++i)
        tags.push_back(i->tag);
    xvt_res_free_menu_tree(tree);
    return tags;
}

// Gives each test a fresh module, a scratch directory and a menu on the task window. Files that
// the tests name with spec() lie in dir, which is also the document directory until a test changes
// it.
class Documents : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        scratch = std::make_unique<ScratchTemp>();
        const char* config = std::getenv("KALVIO_CONFIG_DIR");
        // Remembered here for TearDown, since the environment outlives the test.
        oldConfig = config ? config : "";
        dir = scratch->base + "/docs";
        std::filesystem::create_directories(dir);
        std::filesystem::create_directories(scratch->base + "/config");
        // Set before the services are built and before a test opens the settings, so that the
        // settings file is looked for in the scratch directory.
        setenv("KALVIO_CONFIG_DIR", (scratch->base + "/config").c_str(), 1);
        services = std::make_unique<kaltest::ProgramServices>();
        // Starts from the services now installed and replaces three hooks only; the others go back
        // in as they were.
        DocServicesSnapshot s = doc_servicesSnapshot();
        // Document windows get the same File popup as the task window, which lets the recent list
        // test expect equal tags in both.
        s.view.setDocumentMenus = [](Document* d) { giveMenus(d->window); };
        s.dialog.openFileDialog = [](FileSpec* spec, int, int, int32_t* filter, int32_t* options,
                                     void* (*)(const char*, long)) {
            return gOpen.run(spec, filter, options);
        };
        s.dialog.saveFileDialog = [](FileSpec* spec, int, int, int32_t* filter, int32_t* options) {
            return gSave.run(spec, filter, options);
        };
        ASSERT_EQ(doc_installSnapshot(&s), 0);
        gOpen = gSave = FileDialogDouble{};
        // The reset comes before the document directory is set, so that the tests start from this
        // directory and not from what an earlier test left.
        doc_resetModule();
        text_copy(doc_module().settings.docDir.path, sizeof(DirRecord::path), dir);
        // The task window needs its File popup before the recent list is set up, because the
        // recent items are placed in front of Quit in that popup.
        giveMenus(TASK_WIN);
        ASSERT_EQ(doc_initWindowList(1280), 0);
        // Takes the command the items stand in front of and the hook that opens a chosen entry.
        ASSERT_EQ(doc_initRecentFiles(CMD_FILE_QUIT, doc_openFileHook), 0);
    }
    void TearDown() override {
        // Destroying the windows frees their documents.
        UiTest::TearDown();
        // Checked after the windows are gone and before the reset, which would hide a document
        // left behind.
        EXPECT_EQ(doc_module().documentWindowCount, 0);
        EXPECT_EQ(doc_module().documentList, nullptr);
        doc_cleanupRecentFiles();
        doc_cleanupWindowList();
        doc_resetModule();
        // The module is cleaned up first, while its services still exist; the scratch directory
        // goes last of the three.
        services.reset();
        scratch.reset();
        setenv("KALVIO_CONFIG_DIR", oldConfig.c_str(), 1);
    }

    // File > New on a page of 300 x 200 mm.
    Document* newDocument() {
        // Must be queued before doc_create, which runs the layout dialog and returns only when it
        // is closed. Button 1 is OK and button 2 is Cancel in this dialog. The result counts as
        // modified, so closing it asks unless the test clears the mark or saves.
        xvt_test_on_next_modal([](WINDOW dlg) {
            xvt_test_type(dlg, LAYOUT_HEIGHT, "200");
            xvt_test_type(dlg, LAYOUT_WIDTH, "300");
            xvt_test_press(dlg, 1);
        });
        return doc_create(nullptr, DOC_CREATE_NEW);
    }
    // Reads the title from the window and not from the record, so it checks what is displayed. The
    // document needs a window, which hidden and placed ones lack.
    static std::string title(const Document* d) {
        char buf[300] = "";
        xvt_vobj_get_title(d->window, buf, sizeof buf);
        return buf;
    }
    // Only builds the name; the file need not exist. Whatever is not set here is zero.
    FileSpec spec(const std::string& name) const {
        FileSpec s{};
        text_copy(s.dir.path, sizeof s.dir.path, dir);
        text_copy(s.name, sizeof s.name, name);
        return s;
    }
    // A document file of an empty page.
    FileSpec writeDocument(const std::string& name) {
        // A record on the stack, written with docfile_save directly: it never gets a window and
        // does not pass through doc_save, so the file dialog and the document list stay out of it.
        // The size 100 x 50 differs from the 300 x 200 of newDocument, so a test can tell which
        // one it has.
        Document d{};
        doc_initRecord(&d, DOC_F_HIDDEN);
        d.pageWidth = 100;
        d.pageHeight = 50;
        EXPECT_EQ(docfile_save(&d, dir + "/" + name, 0, DOCFILE_BINARY), DOCFILE_OK);
        return spec(name);
    }
    // Names in list order, the most recently opened first.
    std::vector<std::string> recentNames() const {
        std::vector<std::string> names;
        const RecentList* list = doc_recentList();
        for (int i = 0; i < list->count; ++i)
            names.push_back(list->entries[i].name);
        return names;
    }

    // Pointers, so that SetUp can build them after the base fixture and TearDown can drop them in
    // a chosen order.
    std::unique_ptr<ScratchTemp> scratch;
    std::unique_ptr<kaltest::ProgramServices> services;
    std::string dir, oldConfig;
};

TEST_F(Documents, UntitledNamesCountAgainFromOneOnceEveryWindowIsClosed) {
    Document* a = newDocument();
    Document* b = newDocument();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(title(a), "ohne Namen-1");
    EXPECT_EQ(title(b), "ohne Namen-2");
    EXPECT_EQ(a->pageWidth, 300);
    EXPECT_EQ(a->pageHeight, 200);
    // The document created last becomes the current one.
    EXPECT_EQ(doc_module().currentDocument, b);
    // The layout dialog marks them modified: each close asks; both are discarded.
    xvt_test_answer_next(2);
    // One queued answer serves one question, so two modified documents need two answers.
    xvt_test_answer_next(2);
    EXPECT_TRUE(doc_closeAll());
    EXPECT_EQ(doc_module().documentWindowCount, 0);
    EXPECT_EQ(doc_module().currentDocument, nullptr);
    // The number starts at 1 again only because no document window is left; b had received 2 while
    // a was open.
    Document* c = newDocument();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(title(c), "ohne Namen-1");
}

TEST_F(Documents, CancelledLayoutLeavesNoDocument) {
    // Button 2 cancels the layout dialog, and the document begun for it must vanish from the list,
    // the count and the registry.
    xvt_test_answer_next(2);
    EXPECT_EQ(doc_create(nullptr, DOC_CREATE_NEW), nullptr);
    EXPECT_EQ(doc_module().documentList, nullptr);
    EXPECT_EQ(doc_module().documentWindowCount, 0);
    EXPECT_EQ(doc_firstWindow(), NULL_WIN);
}

TEST_F(Documents, LayoutDialogShowsTheUnitAndKeepsMarginsOnThePage) {
    // A new page starts without a size: blanks, and OK only once both sizes are there.
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, LAYOUT_HEIGHT), "      ");
        // The press returns false when the dialog stays open, here because both sizes are still
        // blank, and true once OK is accepted, as at the end of this handler.
        EXPECT_FALSE(xvt_test_press(dlg, 1));
        xvt_test_type(dlg, LAYOUT_HEIGHT, "210");
        xvt_test_type(dlg, LAYOUT_WIDTH, "300");
        // The margin is checked as it is typed and again as the field is left.
        xvt_test_answer_next(1);
        xvt_test_answer_next(1);
        // The third margin field, stored as margins[2]. It is limited by the page width: 500
        // exceeds 300 and becomes 300, not the height of 210.
        xvt_test_type(dlg, LAYOUT_MARGIN_TOP + 2, "500");
        EXPECT_EQ(xvt_test_ctl_text(dlg, LAYOUT_MARGIN_TOP + 2), "300.000");
        // Another unit shows every length in it at once; what is stored stays millimetres.
        xvt_test_press(dlg, LAYOUT_UNIT_MM + 1);
        // 210 mm / 25.4 = 8.268 inches, shown with three decimals and padded on the left.
        EXPECT_EQ(xvt_test_ctl_text(dlg, LAYOUT_HEIGHT), "  8.268");
        // Typed in inches now: 10 x 25.4 gives the 254 mm expected in pageWidth below.
        xvt_test_type(dlg, LAYOUT_WIDTH, "10");
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    Document* d = doc_create(nullptr, DOC_CREATE_NEW);
    ASSERT_NE(d, nullptr);
    // The last modal is the one opened last, so this is the message box raised inside the layout
    // dialog and not the layout dialog itself. Its text is control 5.
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "ung\xFCltige Randeinstellung !");  // ANSI
    EXPECT_DOUBLE_EQ(d->pageHeight, 210);
    EXPECT_DOUBLE_EQ(d->pageWidth, 254);
    EXPECT_EQ(d->unit, 1);
    EXPECT_EQ(d->margins[2], 300);
    EXPECT_EQ(d->margins[0], 0);
}

TEST_F(Documents, SwitchingTheFrameOnMakesItAtOnce) {
    Document* d = newDocument();
    ASSERT_NE(d, nullptr);
    // Cancel keeps the frame just made but leaves it off.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_press(dlg, LAYOUT_FRAME_ON);
        xvt_test_press(dlg, 2);
    });
    EXPECT_FALSE(doc_layoutDialog(d));
    // The frame is created when the box is ticked, not on OK, so after a cancel signFrame exists
    // while signFrameOn is still 0. Code must test the flag and not the pointer to know whether
    // the frame is in use.
    ASSERT_NE(d->signFrame, nullptr);
    EXPECT_EQ(d->signFrameOn, 0);
    // OK gives it the page's size.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_press(dlg, LAYOUT_FRAME_ON);
        xvt_test_type(dlg, LAYOUT_WIDTH, "120");
        xvt_test_press(dlg, 1);
    });
    EXPECT_TRUE(doc_layoutDialog(d));
    EXPECT_EQ(d->signFrameOn, 1);
    // The width comes from the 120 typed in this dialog, the height from the 200 the page already
    // had.
    EXPECT_EQ(d->signFrame->width, 120);
    EXPECT_EQ(d->signFrame->height, 200);
}

TEST_F(Documents, SavingIntoATargetKeepsTheDocumentsOwnName) {
    Document* d = newDocument();
    ASSERT_NE(d, nullptr);
    const FileSpec target = spec("kopie.KLX");
    // With a target the save is only a copy: no dialog, and the document's name, title, untitled
    // flag and the recent list stay as they were.
    EXPECT_EQ(doc_save(d, 0, &target, 0, 7), DOC_SAVE_DONE);  // an unknown form is binary
    EXPECT_EQ(gSave.calls, 0);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the file
    // begins with this mark.
    EXPECT_EQ(kaltest::readFile(dir + "/kopie.KLX").rfind("XWZZ", 0), 0u);
    EXPECT_STREQ(d->file.name, "ohne Namen-1");
    EXPECT_EQ(title(d), "ohne Namen-1");
    EXPECT_TRUE(d->flags & DOC_F_UNTITLED);
    EXPECT_EQ(doc_recentList()->count, 0);
}

TEST_F(Documents, ActivationTellsTheBusUnlessTheModeForbidsIt) {
    Document* a = newDocument();
    Document* b = newDocument();
    ASSERT_TRUE(a && b);
    ASSERT_EQ(message_initModule(), 0);
    // Static, so that the listener can reach it without a capture and still be passed as a plain
    // function. It is cleared first because it would outlive a repeated run of the test.
    static std::vector<Document*> activated;
    activated.clear();
    auto listen = [](uint32_t code, intptr_t data, void*) -> int32_t {
        const auto* rec = reinterpret_cast<const BusObjectRecord*>(data);
        // Tag and size are checked before the record's document is used, since the data arrives as
        // a bare integer.
        if (code == MSG_DOC_ACTIVATED && rec->tag == BUSREC_OBJECT && rec->size == sizeof *rec)
            activated.push_back(rec->document);
        return 0;
    };
    ListNode* listener = message_register(listen, MSG_CLASS_DOCUMENT, 0, nullptr);
    doc_activateWindow(a->window);
    EXPECT_EQ(doc_module().currentDocument, a);
    // With mode 0 the activation is refused: a stays current and no second message goes out, so
    // the listener has seen a alone.
    b->mode = 0;
    doc_activateWindow(b->window);
    EXPECT_EQ(doc_module().currentDocument, a);
    EXPECT_EQ(activated, std::vector<Document*>{a});
    // The listener is removed while the bus still exists, then the bus is taken down.
    message_unregister(listener);
    message_cleanupModule();
}

TEST_F(Documents, ModifiedMarkShowsOnce) {
    Document* d = newDocument();
    ASSERT_NE(d, nullptr);
    doc_setModified(d, 0);
    EXPECT_EQ(title(d), "ohne Namen-1");
    doc_setModified(d, 1);
    // Setting the mark twice must not add a second star to the title.
    doc_setModified(d, 1);
    EXPECT_EQ(title(d), "ohne Namen-1 *");
    // The registry keeps its own copy of the title, which has to follow the window's.
    EXPECT_STREQ(doc_findWindowEntry(d->window)->title, "ohne Namen-1 *");
    doc_setModified(d, 0);
    EXPECT_EQ(title(d), "ohne Namen-1");
}

TEST_F(Documents, CloseQuestionDiscardsOrKeeps) {
    Document* keep = newDocument();
    Document* drop = newDocument();
    ASSERT_TRUE(keep && drop);
    // The window's close box asks the same question.
    xvt_test_answer_next(2);  // "Verwerfen"
    // Kept apart because closing the window frees the document, and drop must not be read
    // afterwards.
    const WINDOW dropWindow = drop->window;
    xvt_test_close(dropWindow);
    EXPECT_FALSE(xvt_vobj_is_valid(dropWindow));
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              "Soll die Datei 'ohne Namen-2' erst gesichert werden ?");
    EXPECT_TRUE(std::filesystem::is_empty(dir));  // nothing was written
    xvt_test_answer_next(4);                      // "Abbrechen"
    // Cancelling the question stops the whole closing: doc_closeAll reports false and the document
    // stays open with its window.
    EXPECT_FALSE(doc_closeAll());
    EXPECT_EQ(doc_module().documentWindowCount, 1);
    EXPECT_EQ(doc_firstWindow(), keep->window);
    EXPECT_TRUE(xvt_vobj_is_valid(keep->window));
}

TEST_F(Documents, SavingAnUntitledDocumentAsksInTheDocumentDirectory) {
    Document* d = newDocument();
    ASSERT_NE(d, nullptr);
    gSave.chooseName = "schild.kal";  // the chosen form's extension replaces the typed one
    gSave.chooseFilter = DOC_FORMAT_TEXT;
    EXPECT_EQ(doc_save(d, 0, nullptr, 0, 0), DOC_SAVE_DONE);
    EXPECT_EQ(gSave.startDir, dir);
    EXPECT_EQ(gSave.startName, "");
    // Both bits must be set; other option bits are left open.
    EXPECT_EQ(gSave.options & 0x2001, 0x2001);
    EXPECT_EQ(title(d), "schild.KLX");
    EXPECT_FALSE(d->flags & (DOC_F_UNTITLED | DOC_F_MODIFIED));
    EXPECT_EQ(kaltest::readFile(dir + "/schild.KLX").rfind("; Kalvio-Exchange-File", 0), 0u);

    // A cancelled dialog keeps the name and writes nothing.
    gSave.chooseName.clear();
    doc_setModified(d, 1);
    // The second argument asks for the dialog even though the document has a name by now.
    // Cancelling it leaves the modified mark set, so the unsaved change is still known.
    EXPECT_EQ(doc_save(d, 1, nullptr, 0, 0), DOC_SAVE_NOT_DONE);
    EXPECT_STREQ(d->file.name, "schild.KLX");
    EXPECT_TRUE(d->flags & DOC_F_MODIFIED);
}

TEST_F(Documents, SaveWithoutDialogChoosesTheFormByACapitalKlx) {
    // The comparison respects case: a.KLX is written as text, while b.klx and c.KAL are both
    // written as binary.
    const struct {
        const char* name;
        const char* starts;
    } cases[] = {{"a.KLX", "; Kalvio-Exchange-File"}, {"b.klx", "XWZZ"}, {"c.KAL", "XWZZ"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Document* d = newDocument();
        ASSERT_NE(d, nullptr);
        // Without the untitled flag doc_save takes the name in the record and does not ask, which
        // is why the name can be filled in by hand here.
        d->flags &= ~DOC_F_UNTITLED;
        text_copy(d->file.dir.path, sizeof d->file.dir.path, dir);
        text_copy(d->file.name, sizeof d->file.name, c.name);
        EXPECT_EQ(doc_save(d, 0, nullptr, 0, 0), DOC_SAVE_DONE);
        EXPECT_EQ(gSave.calls, 0);
        EXPECT_EQ(kaltest::readFile(dir + "/" + c.name).rfind(c.starts, 0), 0u);
        // Saving cleared the modified mark, so no answer has to be queued for this close.
        EXPECT_TRUE(doc_close(d));
    }
}

TEST_F(Documents, ThreeObjectsComeBackEqualAfterSaveCloseAndOpen) {
    Document* d = newDocument();
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 3; ++i) {
        DocObject* o = obj_new(d, OBJ_KIND_FRAME);
        ASSERT_NE(o, nullptr);
        // The values differ from object to object, so a swapped order or a lost field shows up.
        // The third one, for example, has posX 90, posY 41, width 32 and rotation 24.
        o->posX = 10.0 + 40 * i;
        o->posY = 20.5 * i;
        o->width = 30 + i;
        o->height = 15.25;
        o->rotation = 12.0 * i;
        obj_rebuild(o);
    }
    // A name without an extension and filter 0: the file becomes drei.KAL, as the reopening below
    // relies on.
    gSave.chooseName = "drei";
    ASSERT_EQ(doc_save(d, 1, nullptr, 0, 0), DOC_SAVE_DONE);
    std::vector<uint8_t> before;
    // Encoded after the save, so that anything saving changes in the document is part of both
    // sides of the comparison.
    ASSERT_EQ(docfile_encode(d, 0, DOCFILE_BINARY, before), DOCFILE_OK);
    EXPECT_TRUE(doc_close(d));  // saved: no question

    const FileSpec file = spec("drei.KAL");
    Document* back = doc_create(&file, DOC_CREATE_OPEN);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->objectCount, 3);
    EXPECT_EQ(title(back), "drei.KAL");
    std::vector<uint8_t> after;
    ASSERT_EQ(docfile_encode(back, 0, DOCFILE_BINARY, after), DOCFILE_OK);
    // Comparing the encoded bytes covers whatever the binary form stores, not just the fields set
    // above.
    EXPECT_EQ(after, before);
}

TEST_F(Documents, OpeningMarksDroppedFilesAndReportsMissingOnes) {
    const FileSpec dropped = writeDocument("fallen.KAL");
    Document* d = doc_create(&dropped, DOC_CREATE_DROPPED);
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->flags & DOC_F_DROPPED);
    EXPECT_FALSE(d->flags & DOC_F_MODIFIED);
    EXPECT_EQ(d->pageWidth, 100);

    FileSpec missing = spec("fehlt.KAL");
    xvt_test_answer_next(1);
    // The hook tells the user about the failure itself and then returns it, hence the answer
    // queued before. The missing file leaves no document behind and no entry in the recent list.
    EXPECT_EQ(doc_openFileHook(&missing), DOC_OPEN_FAILED);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              "Die Datei '" + dir +
                  "/fehlt.KAL' kann nicht ge\xF6"
                  "ffnet werden !");  // ANSI
    EXPECT_EQ(doc_module().documentWindowCount, 1);
    EXPECT_EQ(doc_module().documentList, d);
    EXPECT_EQ(recentNames(), std::vector<std::string>{"fallen.KAL"});
}

TEST_F(Documents, OpenAndSaveTellWhyAFileWasNotReadOrSaved) {
    const FileSpec good = writeDocument("ganz.KAL");
    const std::string whole = kaltest::readFile(dir + "/ganz.KAL");
    const struct {
        const char* name;
        std::string bytes;
        const char* text;  // ANSI
    } cases[] = {
        {"fremd.KAL", "hello",
         "Die angew\xE4hlte Datei wurde nicht mit diesem Programm erstellt !"},
        {"halb.KAL", whole.substr(0, whole.size() - 3),
         "Die angew\xE4hlte Datei konnte nicht gelesen werden !"},
    };
    for (const auto& c : cases) {
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the file is opened.
        std::ofstream(dir + "/" + c.name, std::ios::binary) << c.bytes;
        const FileSpec file = spec(c.name);
        xvt_test_answer_next(1);
        EXPECT_EQ(doc_create(&file, DOC_CREATE_OPEN), nullptr) << c.name;
        EXPECT_EQ(xvt_test_last_modal().texts.at(5), c.text) << c.name;
    }
    Document* d = doc_create(&good, DOC_CREATE_OPEN);
    ASSERT_NE(d, nullptr);
    FileSpec nowhere = spec("ganz.KAL");
    // This directory does not exist, so the file cannot be created and the save fails after the
    // target has been accepted.
    text_copy(nowhere.dir.path, sizeof nowhere.dir.path, dir + "/fehlt");
    xvt_test_answer_next(1);
    EXPECT_EQ(doc_save(d, 0, &nowhere, 0, 0), DOC_SAVE_NOT_DONE);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Die Datei ' ' kann nicht gesichert werden !");
}

// The import of the older program's signs shows nothing itself: its result names what the command
// tells, objects left out before a damaged file, each once.
TEST_F(Documents, TheImportOfAnOlderSignIsToldOfByItsResult) {
    const kaltest::Bytes whole = kaltest::legacySign(0, "  ");
    const std::string left =
        "Das ge\xF6"
        "ffnete Schild enth\xE4lt Objekte, die nicht konvertiert "
        "werden k\xF6nnen !";
    const std::string unread = "Die angew\xE4hlte Datei konnte nicht gelesen werden !";
    const struct {
        size_t size;
        int result;
        std::vector<std::string> texts;
    } cases[] = {
        {whole.size(), DOCFILE_OK_NOT_CONVERTED, {left}},
        {whole.size() - 1, DOCFILE_E_CANNOT_READ_NOT_CONVERTED, {left, unread}},
        {31, DOCFILE_E_CANNOT_READ, {unread}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const kaltest::Bytes part(whole.begin(), whole.begin() + long(c.size));
        Document doc{};
        doc_initRecord(&doc, DOC_F_NEW);
        const int modals = xvt_test_modal_count();
        const int rc = docfile_importLegacy(part.data(), part.size(), &doc, "");
        EXPECT_EQ(rc, c.result);
        // The import only returns a code; messages appear later, when doc_tellFileResult is given
        // that code.
        EXPECT_EQ(xvt_test_modal_count(), modals);
        std::vector<std::string> shown;
        // One handler for each expected message. They refer to locals of this loop, which is sound
        // because they run inside doc_tellFileResult below.
        for (size_t i = 0; i < c.texts.size(); ++i)
            xvt_test_on_next_modal([&](WINDOW box) {
                shown.push_back(xvt_test_last_modal().texts.at(5));
                xvt_test_press(box, 1);
            });
        doc_tellFileResult(rc);
        EXPECT_EQ(shown, c.texts);
        EXPECT_EQ(xvt_test_modal_count(), modals + int(c.texts.size()));
        // The record lives on the stack and no window will free it, so its objects are deleted by
        // hand. Each deletion moves firstObject on until the list is empty; the frame is held
        // outside that list and goes separately.
        while (doc.firstObject)
            obj_delete(&doc, doc.firstObject, 0, 1);
        if (doc.signFrame) obj_delete(&doc, doc.signFrame, 0, 0);
    }
}

TEST_F(Documents, HiddenDocumentsHaveNoWindowAndOnlyPlacedOnesAreListed) {
    const FileSpec file = writeDocument("versteckt.KAL");
    Document* visible = doc_create(&file, DOC_CREATE_OPEN);
    // Hidden documents are left out of the list altogether; placed ones are put at its head but do
    // not count as windows. That gives placed, then visible, with a window count of 1.
    Document* scratchDoc = doc_create(&file, DOC_CREATE_HIDDEN);
    Document* placed = doc_create(&file, DOC_CREATE_PLACED);
    ASSERT_TRUE(visible && scratchDoc && placed);
    for (Document* d : {scratchDoc, placed}) {
        EXPECT_EQ(d->window, NULL_WIN);
        EXPECT_EQ(d->undo, nullptr);
    }
    EXPECT_FALSE(placed->viewFlags & VIEW_F_SCREEN);
    EXPECT_EQ(doc_module().documentList, placed);
    EXPECT_EQ(placed->nextDoc, visible);
    EXPECT_EQ(visible->nextDoc, nullptr);
    EXPECT_EQ(doc_module().documentWindowCount, 1);
    EXPECT_EQ(recentNames(), std::vector<std::string>{"versteckt.KAL"});
    // The last visible document takes the list with it, placed documents and all.
    EXPECT_TRUE(doc_close(visible));
    EXPECT_EQ(doc_module().documentList, nullptr);
    // Closing the last visible document emptied the list without freeing these two, so they still
    // have to be destroyed by whoever created them.
    doc_destroy(placed);
    doc_destroy(scratchDoc);
}

TEST_F(Documents, OpenDialogStartsInTheDocumentDirectory) {
    writeDocument("gewaehlt.KAL");
    gOpen.chooseName = "gewaehlt.KAL";
    // Opening without a file specification is what brings up the dialog; its choice then goes the
    // same way as a given file.
    Document* d = doc_create(nullptr, DOC_CREATE_OPEN);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(gOpen.startDir, dir);
    EXPECT_EQ(gOpen.startName, "");
    EXPECT_EQ(title(d), "gewaehlt.KAL");
    // Cancelling opens nothing.
    gOpen.chooseName.clear();
    EXPECT_EQ(doc_create(nullptr, DOC_CREATE_OPEN), nullptr);
    EXPECT_EQ(doc_module().documentWindowCount, 1);
}

TEST_F(Documents, RegistryCutsTitlesAndListenersMayRefuse) {
    RCT r{0, 0, 100, 100};
    // Bare windows without a document: the registry works on window handles and titles alone.
    WINDOW w = xvt_win_create(W_DOC, &r, "", 0, TASK_WIN, 0, EM_ALL, nullptr, 0);
    WINDOW other = xvt_win_create(W_DOC, &r, "", 0, TASK_WIN, 0, EM_ALL, nullptr, 0);
    const std::string longTitle(300, 'T');
    ASSERT_EQ(doc_registerWindow(w, longTitle.c_str()), 0);
    // 300 characters are cut to 254, and the window shows the cut title rather than the one passed
    // in.
    EXPECT_EQ(std::strlen(doc_findWindowEntry(w)->title), 254u);
    char shown[400] = "";
    EXPECT_EQ(xvt_vobj_get_title(w, shown, sizeof shown), std::string(254, 'T'));

    // A window never registered keeps its title.
    EXPECT_EQ(doc_setWindowTitle(other, "neu"), 0);
    EXPECT_STREQ(xvt_vobj_get_title(other, shown, sizeof shown), "");

    static std::vector<int32_t> events;
    events.clear();
    auto refuseRemoval = [](WINDOW, int32_t event) {
        events.push_back(event);
        // A result other than 0 refuses the event. Only removal is refused here, so the title
        // change further down still goes through.
        return event == WINLIST_REMOVED ? 1 : 0;
    };
    ASSERT_EQ(doc_addWindowListener(refuseRemoval), 0);
    // A refused removal leaves the entry in place. The listener has been told of it all the same,
    // so the event is the first of the two recorded.
    EXPECT_EQ(doc_unregisterWindow(w), WINLIST_REFUSED);
    EXPECT_NE(doc_findWindowEntry(w), nullptr);
    EXPECT_EQ(doc_setWindowTitle(w, "weiter"), 0);
    EXPECT_STREQ(xvt_vobj_get_title(w, shown, sizeof shown), "weiter");
    EXPECT_EQ(events, (std::vector<int32_t>{WINLIST_REMOVED, WINLIST_TITLE}));

    EXPECT_EQ(doc_firstWindow(), w);
    // doc_firstWindow starts the walk and doc_nextWindow continues it. Past the end it keeps
    // returning NULL_WIN instead of starting over.
    EXPECT_EQ(doc_nextWindow(), NULL_WIN);
    EXPECT_EQ(doc_nextWindow(), NULL_WIN);
    EXPECT_EQ(doc_removeWindowListener(refuseRemoval), 0);
    // A listener is known by its function, so the second removal finds nothing and says so.
    EXPECT_EQ(doc_removeWindowListener(refuseRemoval), WINLIST_ERR_UNKNOWN);
    EXPECT_EQ(doc_unregisterWindow(w), 0);
    EXPECT_EQ(doc_firstWindow(), NULL_WIN);
}

TEST_F(Documents, RecentListKeepsTheLastFourAndSurvivesARestart) {
    // Set to another directory on purpose: the DOCDIR line checked further down can then come only
    // from opening the files.
    text_copy(doc_module().settings.docDir.path, sizeof(DirRecord::path), "/anderswo");
    std::vector<FileSpec> files;
    for (const char* name : {"d1.KAL", "d2.KAL", "d3.KAL", "d4.KAL", "d5.KAL"}) {
        files.push_back(writeDocument(name));
        ASSERT_NE(doc_create(&files.back(), DOC_CREATE_OPEN), nullptr);
    }
    // Five files opened in turn leave four entries, newest first, and d1 drops out.
    EXPECT_EQ(recentNames(), (std::vector<std::string>{"d5.KAL", "d4.KAL", "d3.KAL", "d2.KAL"}));
    // files[2] is d3, which is listed third. Opening it again moves it to the top and adds no
    // second entry.
    ASSERT_NE(doc_create(&files[2], DOC_CREATE_OPEN), nullptr);
    EXPECT_EQ(recentNames(), (std::vector<std::string>{"d3.KAL", "d5.KAL", "d4.KAL", "d2.KAL"}));

    // The items stand in front of Quit behind a separator, in the task window and in every
    // document window.
    const std::vector<long> expected = {
        CMD_FILE_NEW, CMD_FILE_OPEN, CMD_FILE_SAVE, 342, 343, 344, 345, -1, CMD_FILE_QUIT};
    EXPECT_EQ(fileMenuTags(TASK_WIN), expected);
    for (WINDOW w = doc_firstWindow(); w; w = doc_nextWindow())
        EXPECT_EQ(fileMenuTags(w), expected);
    MENU_ITEM* tree = xvt_menu_get_tree(TASK_WIN);
    char path[300];
    ui_joinPath(&files[2], path, sizeof path, 1);
    // Child 3 is the first recent item, after New, Open and Save. Its text is the number with its
    // mnemonic mark, then the joined path.
    EXPECT_EQ(tree[0].child[3].text, "~1 " + std::string(path));
    xvt_res_free_menu_tree(tree);

    // Choosing the fourth item opens d2 and moves it to the top.
    EXPECT_EQ(doc_openRecentFile(TASK_WIN, 345), 1);
    EXPECT_EQ(recentNames(), (std::vector<std::string>{"d2.KAL", "d3.KAL", "d5.KAL", "d4.KAL"}));
    EXPECT_EQ(doc_openRecentFile(TASK_WIN, 346), 0);

    // Through the settings file into a fresh list; the directory of the last document opened
    // goes with it.
    doc_bindSettings();
    ASSERT_EQ(cfg_openSettings(), 0);
    ASSERT_EQ(cfg_saveSettings(), 0);
    cfg_closeSettings();
    const std::string ini = kaltest::readFile(scratch->base + "/config/KAL32.INI");
    EXPECT_NE(ini.find("MRU_DOC_0=" + dir + "/d2.KAL\r\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("DOCDIR=" + dir + "\r\n"), std::string::npos) << ini;
    doc_unbindSettings();
    doc_cleanupRecentFiles();
    // The list starts empty again, so the names found after loading can have come only from the
    // settings file.
    ASSERT_EQ(doc_initRecentFiles(CMD_FILE_QUIT, doc_openFileHook), 0);
    ASSERT_EQ(cfg_openSettings(), 0);
    cfg_loadSettings(-1);
    cfg_closeSettings();
    EXPECT_EQ(recentNames(), (std::vector<std::string>{"d2.KAL", "d3.KAL", "d5.KAL", "d4.KAL"}));
}

TEST_F(Documents, FloppyDrivesInCapitalsAreNeverListed) {
    FileSpec a{};
    text_copy(a.dir.path, sizeof a.dir.path, "A:\\");
    text_copy(a.name, sizeof a.name, "X.KAL");
    // The drive letter is compared with its case: A: is refused with its own error, a: is listed
    // like other paths.
    EXPECT_EQ(doc_addRecentFile(&a), DOC_RECENT_ERR_NOT_LISTED);
    text_copy(a.dir.path, sizeof a.dir.path, "a:\\");
    EXPECT_EQ(doc_addRecentFile(&a), 0);
    EXPECT_EQ(recentNames(), std::vector<std::string>{"X.KAL"});
}

}  // namespace

TEST_F(Documents, InformationFieldsAreCutToTheirLengthsAndAChangeMarksTheDocument) {
    Document* d = newDocument();
    ASSERT_NE(d, nullptr);
    doc_setModified(d, 0);
    // Only the first label is set; the second is not, and the dialog shows Text2: in its place.
    text_copy(doc_module().settings.infoLabels[0], sizeof doc_module().settings.infoLabels[0],
              "Auftrag:");
    // From the layout dialog's Info button: a 30-character editor and a first text.
    xvt_test_on_next_modal([](WINDOW dlg) {
        // The inner handler is queued from within the outer one and before Info is pressed, so
        // that it meets the information dialog and not the layout dialog.
        xvt_test_on_next_modal([](WINDOW info) {
            xvt_test_type(info, INFO_EDITOR, "Abcdefghij Klmnopqrst Uvwxyzab");
            xvt_test_type(info, INFO_TEXT_FIRST, std::string(50, 'x').c_str());
            xvt_test_press(info, 1);
        });
        xvt_test_press(dlg, LAYOUT_INFO);
        // Cancelling the layout dialog does not undo what was confirmed in the information dialog,
        // as the checks below show.
        xvt_test_press(dlg, 2);
    });
    EXPECT_FALSE(doc_layoutDialog(d));
    EXPECT_EQ(xvt_test_last_modal().texts.at(INFO_LABEL_FIRST), "Auftrag:");
    EXPECT_EQ(xvt_test_last_modal().texts.at(INFO_LABEL_FIRST + 1), "Text2:");
    // The editor is cut to 20 characters, counting the blank, and is also kept as the creator in
    // the settings. The information text is cut from 50 to 40.
    EXPECT_STREQ(d->editor, "Abcdefghij Klmnopqrs");
    EXPECT_STREQ(doc_module().settings.creator, "Abcdefghij Klmnopqrs");
    EXPECT_EQ(d->infoTexts[0], std::string(40, 'x'));
    EXPECT_TRUE(d->flags & DOC_F_MODIFIED);

    // Confirming without a change leaves the mark alone; a cancel keeps what was typed out.
    doc_setModified(d, 0);
    xvt_test_answer_next(1);
    EXPECT_EQ(doc_infoDialog(d), 1);
    EXPECT_FALSE(d->flags & DOC_F_MODIFIED);
    xvt_test_on_next_modal([](WINDOW info) {
        xvt_test_type(info, INFO_REMARKS, "verworfen");
        xvt_test_press(info, 2);
    });
    EXPECT_EQ(doc_infoDialog(d), 0);
    EXPECT_EQ(d->remarks, "");
    EXPECT_FALSE(d->flags & DOC_F_MODIFIED);
    // The mark is clear at this point, so closing asks nothing and no answer is queued.
    EXPECT_TRUE(doc_closeAll());
}

TEST_F(Documents, TheFramesColourIsChosenInTheDialogAndTakenOnOk) {
    Document* d = newDocument();
    ASSERT_NE(d, nullptr);
    d->controlDown = 1;  // Control held: the system colour dialog
    xvt_test_on_next_modal([](WINDOW dlg) {
        // The frame must be switched on first here, since the new document has none to take the
        // colour.
        xvt_test_press(dlg, LAYOUT_FRAME_ON);
        xvt_test_on_next_modal([](WINDOW colours) { xvt_test_choose_colour(colours, 0x00FF00); });
        xvt_test_press(dlg, LAYOUT_FRAME_COLOUR);
        xvt_test_press(dlg, 1);
    });
    EXPECT_TRUE(doc_layoutDialog(d));
    ASSERT_NE(d->signFrame, nullptr);
    // Only the lower 24 bits are compared; the top byte is not part of the chosen colour.
    EXPECT_EQ(d->signFrame->colour & 0xFFFFFF, 0x00FF00u);
    // Another colour chosen and the dialog cancelled: the frame keeps its colour.
    xvt_test_on_next_modal([](WINDOW dlg) {
        // The colour dialog itself is confirmed here and only the layout dialog is cancelled,
        // which shows that the colour reaches the frame with the layout's OK and not before.
        xvt_test_on_next_modal([](WINDOW colours) { xvt_test_choose_colour(colours, 0x0000FF); });
        xvt_test_press(dlg, LAYOUT_FRAME_COLOUR);
        xvt_test_press(dlg, 2);
    });
    EXPECT_FALSE(doc_layoutDialog(d));
    EXPECT_EQ(d->signFrame->colour & 0xFFFFFF, 0x00FF00u);
    xvt_test_answer_next(2);
    EXPECT_TRUE(doc_closeAll());
}

TEST_F(Documents, TemplateDirectoryIsMadeBelowTheUserDataDirectoryWhenNoneIsSet) {
    const char* data = std::getenv("KALVIO_DATA_DIR");
    const std::string oldData = data ? data : "";
    setenv("KALVIO_DATA_DIR", (scratch->base + "/data").c_str(), 1);
    // The template directory is read from and written to the settings file, so it has to be open
    // for the whole check.
    ASSERT_EQ(cfg_openSettings(), 0);
    EXPECT_EQ(doc_initTemplates(), 0);
    char stored[512] = "";
    // The default is an empty string, so a key that was never written cannot pass for the expected
    // path.
    ini_getString(cfg_iniSection(), DOC_TEMPLATE_KEY, stored, int(sizeof stored), "");
    EXPECT_EQ(std::string(stored), scratch->base + "/data/TEMPLATE");
    EXPECT_TRUE(std::filesystem::is_directory(stored));
    // A directory that is set stays.
    ini_putString(cfg_iniSection(), DOC_TEMPLATE_KEY, dir.c_str());
    // A second call must respect the stored value: it returns 0 again and leaves the key pointing
    // at dir.
    EXPECT_EQ(doc_initTemplates(), 0);
    ini_getString(cfg_iniSection(), DOC_TEMPLATE_KEY, stored, int(sizeof stored), "");
    EXPECT_EQ(std::string(stored), dir);
    cfg_closeSettings();
    setenv("KALVIO_DATA_DIR", oldData.c_str(), 1);
}
