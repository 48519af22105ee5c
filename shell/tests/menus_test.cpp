/*
 * Checks the menus from the stored tree down to the command handlers: which popups a window shows,
 * how items are added and removed, how selection and mode set their states, and how the language
 * popup stores its choice. The fixture sets up toolkit, settings and message bus against a scratch
 * directory, and a listener on the bus notes what passes in gBus. Tests call build() before
 * openDocument(), because a document window takes its menus from what was built. Commands then go
 * to menu_dispatchCommand, directly or by way of the task handler, and run only once
 * app_state().initialised is set.
 */
#include "shell/ui/menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/program_settings.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "core/ui/ui_commands.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/selection.h"
#include "kal_test.h"
#include "platform/codepage.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_bundle.h"
#include "resources/res_set.h"
#include "shell/startup.h"
#include "shell/ui/delete_files.h"
#include "shell/ui/language.h"
#include "shell/ui/menu_dispatch.h"

namespace {

using Tags = std::vector<long>;
using Texts = std::vector<std::string>;

// What the bus carried, and how the test's listener answers.
struct BusLog {
    // In the order they came, noted also when the listener then takes the command for itself.
    std::vector<int16_t> commands;
    int updates = 0;
    // With 1 the listener takes the command and the dispatch leaves its handler out; with 0 the
    // handler runs.
    int32_t commandAnswer = 0;
    // Called during MSG_MENU_BUILD.
    void (*onBuild)() = nullptr;
};
// Global because the listener is a plain function registered with no data of its own.
BusLog gBus;

// The record is read for MSG_MENU_COMMAND alone; the cast before that touches no memory. Builds
// and updates are answered with 0.
int32_t busListener(uint32_t code, intptr_t data, void*) {
    const auto* record = reinterpret_cast<const BusMenuRecord*>(data);
    if (code == MSG_MENU_BUILD && gBus.onBuild) gBus.onBuild();
    if (code == MSG_MENU_UPDATE) ++gBus.updates;
    if (code != MSG_MENU_COMMAND) return 0;
    gBus.commands.push_back(record->command);
    return gBus.commandAnswer;
}

// Accelerators arrive here as E_COMMAND and go to the same dispatch that the tests otherwise call
// directly.
long taskHandler(WINDOW win, EVENT* ep) {
    if (ep->type == E_COMMAND)
        menu_dispatchCommand(win, int32_t(ep->v.cmd.tag), ep->v.cmd.shift, ep->v.cmd.control);
    return 0;
}

// The tags of the popup's items in the tree.
Tags itemsOf(const MENU_ITEM* tree, long popup) {
    Tags out;
    const MENU_ITEM* p = menu_findItem(const_cast<MENU_ITEM*>(tree), popup);
    // A tag of 0 ends a level of the tree. A missing popup and one without children both give an
    // empty list, so a test that must tell them apart asks menu_findItem.
    for (const MENU_ITEM* it = p ? p->child : nullptr; it && it->tag != 0; ++it)
        out.push_back(it->tag);
    return out;
}

Tags windowItems(WINDOW win, long popup) {
    MENU_ITEM* tree = xvt_menu_get_tree(win);
    Tags out = itemsOf(tree, popup);
    // The tree is the caller's to free, which is why the tags are copied out before.
    xvt_res_free_menu_tree(tree);
    return out;
}

// The minimum keeps the start inside the list: the last 5 of 3 tags are all 3.
Tags tail(const Tags& tags, size_t n) {
    return Tags(tags.end() - long(std::min(n, tags.size())), tags.end());
}

class MenuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The log outlives a test; a hook or an answer left over from the last one would change
        // this one.
        gBus = BusLog{};
        res_useBuiltinSet();
        xvt_test_init();
        scratch_ = kaltest::makeScratchDir("kal-menu");
        ASSERT_FALSE(scratch_.empty());
        // Has to be set before the identity and the settings are read, so that they come from the
        // scratch directory.
        setenv("KALVIO_CONFIG_DIR", scratch_.c_str(), 1);
        ASSERT_EQ(cfg_initIdentity(), 0);
        sys_initProgramDir();
        ASSERT_EQ(message_initModule(), 0);
        listener_ = message_register(busListener, MSG_CLASS_MENU, 50, nullptr);
        obj_resetModule();
        MENU_ITEM* bar = xvt_res_get_menu(RES_MENU_BAR);
        ASSERT_NE(bar, nullptr);
        xvt_menu_set_tree(TASK_WIN, bar);
        // Setting the tree leaves it with the caller, so it is freed here.
        xvt_res_free_menu_tree(bar);
        xvt_test_set_task_handler(taskHandler);
    }
    // Takes down what SetUp built, the document's objects first, while the modules they use are
    // still up.
    void TearDown() override {
        if (doc_) {
            // Takes the head anew in each round, so no pointer to a deleted object is kept.
            while (doc_->firstObject)
                obj_delete(doc_.get(), doc_->firstObject, 0, 1);
        }
        lang_resetModule();
        menu_resetModule();
        // Single tests set initialised; left at 1 it would let commands run in the next test
        // before its start-up.
        app_state() = AppState{};
        message_unregister(listener_);
        message_cleanupModule();
        cfg_closeSettings();
        cfg_freeIdentity();
        // A dialog that nobody answered, or an answer prepared for a dialog that never came, fails
        // the test here. Both counts are read before the toolkit is reset.
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        std::filesystem::remove_all(scratch_);
    }

    // The start-up's part of the menus: built, then the frame's own; the commands they name in
    // the command table.
    void build() {
        // A failure here leaves build() but not the test that called it, which then goes on with
        // half-built menus.
        ASSERT_EQ(menu_buildAll(), 0);
        menu_setFrameMenus();
        app_registerCommands();
    }

    // A document window holding a document with `count` frames, all selected.
    Document* openDocument(int count) {
        doc_ = std::make_unique<Document>();
        doc_initRecord(doc_.get(), DOC_F_NEW);
        doc_->mode = DOC_MODE_EDIT;
        doc_->viewHistoryTop = -1;
        RCT r{10, 10, 300, 400};
        // The document travels as the window's data; this is how the dispatch gets from the focus
        // window to its document.
        WINDOW win = xvt_win_create(W_DOC, &r, "Dok", 0, TASK_WIN, WSF_SIZE, EM_ALL, nullptr,
                                    reinterpret_cast<long>(doc_.get()));
        doc_->window = win;
        for (int i = 0; i < count; ++i)
            sel_add(doc_.get(), obj_new(doc_.get(), OBJ_KIND_FRAME), 0);
        // Comes after the frames are selected, so that the first states already fit the selection.
        menu_setDocumentMenus(doc_.get());
        // The tests read the menu bar and its items for the window with the focus, so the document
        // window must have it.
        xvt_scr_set_focus_vobj(win);
        return doc_.get();
    }

    std::string scratch_;
    ListNode* listener_ = nullptr;
    std::unique_ptr<Document> doc_;
};

TEST_F(MenuTest, FrameAndDocumentWindowsShowTheirPopups) {
    build();
    EXPECT_EQ(xvt_test_menu_bar(), (Texts{"&Datei", "&Bearbeiten", "&Fenster", "&Hilfe"}));
    EXPECT_TRUE(xvt_test_menu_item(257).enabled);
    EXPECT_FALSE(xvt_test_menu_item(271).enabled);
    // Building the menus and setting the frame's sends the update message once in all, not once
    // for each step.
    EXPECT_EQ(gBus.updates, 1);

    openDocument(0);
    EXPECT_EQ(xvt_test_menu_bar(),
              (Texts{"&Datei", "&Bearbeiten", "&Manipulieren", "&Ansicht", "&Fenster", "&Hilfe"}));
    // Page set-up is the document's again; nothing selected leaves the order items off.
    EXPECT_TRUE(xvt_test_menu_item(271).enabled);
    EXPECT_TRUE(xvt_test_menu_item(1035).checked);
    EXPECT_FALSE(xvt_test_menu_item(1033).checked);
    for (long tag : {769L, 775L, 783L, 785L, 789L, 524L})
        EXPECT_FALSE(xvt_test_menu_item(tag).enabled) << tag;
}

TEST_F(MenuTest, AnEditorPutsItsPopupInThePlaceOfAnother) {
    build();
    openDocument(0);
    // The first popup named is the one on the bar, the second the one that takes its place; the
    // other titles keep their positions.
    ASSERT_EQ(menu_copyItem(doc_->window, MENU_MANIPULATE, MENU_DIGITIZE), 0);
    EXPECT_EQ(xvt_test_menu_bar(), (Texts{"&Datei", "&Bearbeiten", "D&igitalisieren", "&Ansicht",
                                          "&Fenster", "&Hilfe"}));
    EXPECT_TRUE(xvt_test_menu_item(1549).found);
    ASSERT_EQ(menu_copyItem(doc_->window, MENU_DIGITIZE, MENU_MANIPULATE), 0);
    EXPECT_EQ(xvt_test_menu_bar()[2], "&Manipulieren");
    // The output popup is not on this window's bar, so there is no place for the text popup to go.
    EXPECT_EQ(menu_copyItem(doc_->window, MENU_OUTPUT, MENU_TEXT), MENU_ERR_NO_TREE);
}

TEST_F(MenuTest, InsertedItemsFollowTheSeparatorRuleAndReachEveryTree) {
    build();
    // A new id is the popup's tag plus its item count plus 16. The first insertion also adds a
    // separator, so it counts 22 + 1 items: 256 + 23 + 16 = 295. The next two find 24 and 25 items
    // and get 296 and 297, with no second separator.
    int32_t ids[3];
    for (int32_t& id : ids)
        id = menu_insertItem(NULL_WIN, MENU_FILE, "Extra", 0);
    // 22 items at start-up, the separator makes 23.
    EXPECT_EQ(ids[0], 256 + 23 + 16);
    EXPECT_EQ(ids[1], 256 + 24 + 16);
    EXPECT_EQ(ids[2], 256 + 25 + 16);
    const Tags expected{278, -1, 295, 296, 297};
    EXPECT_EQ(tail(windowItems(TASK_WIN, MENU_FILE), 5), expected);
    // NULL_WIN means the stored tree as well as the open windows; later windows would lack the
    // items otherwise.
    EXPECT_EQ(tail(itemsOf(menu_module().storedTree, MENU_FILE), 5), expected);
    EXPECT_TRUE(menu_isKnownCommand(296));

    // Added items start disabled; a window opened later has them too.
    openDocument(0);
    EXPECT_TRUE(xvt_test_menu_item(297).found);
    EXPECT_FALSE(xvt_test_menu_item(297).enabled);

    // One call takes an item and a whole popup. The remaining items keep their ids, and the
    // separator stays as long as there are added items below it.
    const int32_t gone[] = {296, MENU_EDIT};
    menu_removeItems(NULL_WIN, gone, 2);
    EXPECT_EQ(tail(windowItems(TASK_WIN, MENU_FILE), 3), (Tags{-1, 295, 297}));
    EXPECT_EQ(tail(itemsOf(menu_module().storedTree, MENU_FILE), 3), (Tags{-1, 295, 297}));
    EXPECT_EQ(menu_findItem(menu_module().storedTree, MENU_EDIT), nullptr);
    EXPECT_EQ(windowItems(TASK_WIN, MENU_EDIT), Tags{});
}

TEST_F(MenuTest, AnchoredItemsLandAfterTheirGroup) {
    // Runs inside menu_buildAll, when the listener gets MSG_MENU_BUILD, so the items are in the
    // stored tree before the frame's menus are set.
    gBus.onBuild = [] {
        // The view popup has 16 entries, separators included, and the group ends with 1038: 1038 +
        // 16 + 16 = 1070. For the second item there are 17 entries, which gives 1071; the base
        // stays 1038 although the item lands behind 1070.
        EXPECT_EQ(menu_insertAtAnchor(NULL_WIN, 15, "Erstes", 0), 1038 + 16 + 16);
        EXPECT_EQ(menu_insertAtAnchor(NULL_WIN, 15, "Zweites", 0), 1038 + 17 + 16);
        // A popup after "A&usgabe": the highest bar tag below 32000 (2048) + 256.
        EXPECT_EQ(menu_insertAtAnchor(NULL_WIN, 28, "Modul", 0), 2048 + 256);
        // Indexes without an anchor, those outside the range among them, answer 0 and insert
        // nothing, as the lists below confirm.
        for (int index : {0, 24, 31, 32, -1})
            EXPECT_EQ(menu_insertAtAnchor(NULL_WIN, index, "Nie", 0), 0) << index;
    };
    build();
    EXPECT_EQ(itemsOf(menu_module().storedTree, MENU_VIEW),
              (Tags{1025, 1026, 1027, 1028, -1, 1030, 1031, -1, 1033, 1034, 1035, 1036, 1037, 1038,
                    1070, 1071, -1, 1040}));
    Tags bar;
    for (const MENU_ITEM* it = menu_module().storedTree; it->tag != 0; ++it)
        bar.push_back(it->tag);
    // The anchor decides the place, not the number: 2304 stands before 2048.
    EXPECT_EQ(bar, (Tags{256, 512, 768, 1024, 1536, 1792, 2304, 2048, 32768, 32450}));

    openDocument(0);
    // Unlike items from menu_insertItem, which start disabled, an anchored item can be chosen in a
    // document window.
    EXPECT_TRUE(xvt_test_menu_item(1071).enabled);
}

TEST_F(MenuTest, StatesFollowTheSelectionAndTheMode) {
    build();
    openDocument(2);
    EXPECT_TRUE(xvt_test_menu_item(785).enabled);
    EXPECT_TRUE(xvt_test_menu_item(779).enabled);
    EXPECT_TRUE(xvt_test_menu_item(789).enabled);
    // Moving one object to the front wants a single selection, and here there are two.
    EXPECT_FALSE(xvt_test_menu_item(783).enabled);
    EXPECT_FALSE(xvt_test_menu_item(775).enabled);
    EXPECT_TRUE(doc_->flags & DOC_F_CAN_DELETE);

    int updates = gBus.updates;
    // Writing the mode does not touch the menus by itself, so the update has to be called.
    doc_->mode = DOC_MODE_SPACING_EDITOR;
    menu_updateDocumentMenus(doc_.get());
    MENU_ITEM* tree = xvt_menu_get_tree(doc_->window);
    // Looks the popup up in the window's tree, because here the popup itself is disabled and not
    // just its items.
    EXPECT_FALSE(menu_findItem(tree, MENU_EDIT)->enabled);
    EXPECT_FALSE(menu_findItem(tree, 262)->enabled);
    xvt_res_free_menu_tree(tree);
    // In this mode the update finishes without sending MSG_MENU_UPDATE.
    EXPECT_EQ(gBus.updates, updates);
}

TEST_F(MenuTest, UnknownItemsAreLeftAlone) {
    build();
    // Takes the command out of the list but leaves its item in the tree. The command must be in
    // the list, since erasing at end() is undefined.
    std::vector<int32_t>& known = menu_module().knownCommands;
    known.erase(std::find(known.begin(), known.end(), 783));
    openDocument(2);
    // With two selected, "&Eins nach vorne" would be disabled; as no known command it keeps the
    // state it has in the resource.
    EXPECT_TRUE(xvt_test_menu_item(783).enabled);
    // The neighbour is still a known command and follows the selection, which shows that the
    // update did run.
    EXPECT_FALSE(xvt_test_menu_item(784).enabled);
}

TEST_F(MenuTest, TheBusTakesCommandsFirstAndNothingRunsBeforeStartUp) {
    build();
    Document* doc = openDocument(2);
    // initialised is still 0, so the command stops before the bus is even asked.
    menu_dispatchCommand(doc->window, CMD_SELECT_NONE, false, false);
    EXPECT_TRUE(gBus.commands.empty());
    EXPECT_EQ(doc->selectionCount, 2);

    app_state().initialised = 1;
    gBus.commandAnswer = 1;
    // The listener answers 1 now: the command is noted, but the selection of two stays.
    menu_dispatchCommand(doc->window, CMD_SELECT_NONE, false, false);
    EXPECT_EQ(gBus.commands, (std::vector<int16_t>{CMD_SELECT_NONE}));
    EXPECT_EQ(doc->selectionCount, 2);

    gBus.commandAnswer = 0;
    // The same command with the answer 0 goes on to its handler, which empties the selection and
    // updates the menus.
    menu_dispatchCommand(doc->window, CMD_SELECT_NONE, false, false);
    EXPECT_EQ(doc->selectionCount, 0);
    EXPECT_FALSE(xvt_test_menu_item(522).enabled);

    // A window of another kind has the focus: its data is no document.
    int16_t notADocument = 0;
    RCT r{0, 0, 50, 50};
    WINDOW other = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr,
                                  reinterpret_cast<long>(&notADocument));
    // The window's data is a single 16-bit number. Taken for a document, it would be written far
    // past its end by a select all.
    xvt_scr_set_focus_vobj(other);
    menu_dispatchCommand(other, CMD_SELECT_ALL, false, false);
    EXPECT_EQ(doc->selectionCount, 0);
    EXPECT_EQ(notADocument, 0);
}

// The commands of the menu bar, its popups walked through.
void leafTags(const MENU_ITEM* items, Tags& out) {
    for (const MENU_ITEM* it = items; it && it->tag != 0; ++it) {
        // A popup gives its children's tags and not its own; separators, with tag -1, are left
        // out.
        if (it->child)
            leafTags(it->child, out);
        else if (it->tag > 0)
            out.push_back(it->tag);
    }
}

struct Reached {
    int32_t command = 0;
    Document* doc = nullptr;
    // Counted so that a command dispatched twice is noticed too.
    int calls = 0;
};
Reached gReached;

// Stands in for the real handlers, so the walk through the menus opens no dialog and changes no
// document.
int probe(const UiCommandCall& call) {
    gReached.command = call.command;
    gReached.doc = call.doc;
    ++gReached.calls;
    return UI_CMD_DONE;
}

// Every command the menu bar names reaches its handler through the command table, those of a
// document with the focus window's document. The popups of the node editor, the plot window and
// the text editor take their commands before the dispatch, the window arrangement is the
// toolkit's, and import answers on the bus.
TEST_F(MenuTest, EveryCommandOfTheMenusReachesItsHandlerThroughTheTable) {
    build();
    Document* doc = openDocument(2);
    app_state().initialised = 1;
    // Read from the resource and not from a window, so that popups this window does not show are
    // covered as well.
    MENU_ITEM* bar = xvt_res_get_menu(RES_MENU_BAR);
    ASSERT_NE(bar, nullptr);
    Tags tags;
    leafTags(bar, tags);
    xvt_res_free_menu_tree(bar);
    // Of the tags 1537 to 1549 just reading and writing a character go through the table; the
    // other ranges are left out whole.
    auto elsewhere = [](long tag) {
        return (tag >= 1537 && tag <= 1549 && tag != CMD_READ_CHARACTER &&
                tag != CMD_WRITE_CHARACTER) ||
               (tag >= 1793 && tag <= 1797) || (tag >= 2049 && tag <= 2051) ||
               (tag >= 32769 && tag <= 32771) || tag == 275;
    };
    int served = 0;
    for (long tag : tags) {
        if (elsewhere(tag)) continue;
        const UiCommand* entry = ui_findCommand(int32_t(tag));
        ASSERT_NE(entry, nullptr) << tag;
        // The table's entry stands in for the handler: the dispatch reaches it once.
        const UiCommand real = *entry;
        const UiCommand stand{real.command, real.flags, probe};
        ASSERT_EQ(ui_registerCommands(&stand, 1), 0);
        gReached = Reached{};
        menu_dispatchCommand(doc->window, int32_t(tag), false, false);
        EXPECT_EQ(gReached.calls, 1) << tag;
        EXPECT_EQ(gReached.command, tag);
        EXPECT_EQ(gReached.doc, doc) << tag;
        // The real handler goes back before the next tag, as TearDown does not clear the command
        // table.
        ASSERT_EQ(ui_registerCommands(&real, 1), 0);
        ++served;
    }
    // Guards against a walk that found next to nothing, with which the loop would pass unnoticed.
    EXPECT_GT(served, 50);
    // A document command does not run without a document.
    const UiCommand undo = *ui_findCommand(CMD_UNDO);
    const UiCommand stand{CMD_UNDO, undo.flags, probe};
    ASSERT_EQ(ui_registerCommands(&stand, 1), 0);
    gReached = Reached{};
    // The task window carries no document, so the flags of undo must keep the probe from being
    // called.
    xvt_scr_set_focus_vobj(TASK_WIN);
    menu_dispatchCommand(TASK_WIN, CMD_UNDO, false, false);
    EXPECT_EQ(gReached.calls, 0);
    ASSERT_EQ(ui_registerCommands(&undo, 1), 0);
}

TEST_F(MenuTest, CutDeletesNothingWhenTheCopyFails) {
    build();
    Document* doc = openDocument(2);
    app_state().initialised = 1;
    // The clipboard, held open, cannot take the copy.
    ASSERT_TRUE(xvtk_cb_open(false));
    menu_dispatchCommand(doc->window, CMD_CUT, false, false);
    xvtk_cb_close();
    // Cut is copy and then delete; with the copy refused, objects and selection both stay as they
    // were.
    EXPECT_EQ(doc->objectCount, 2);
    EXPECT_EQ(doc->selectionCount, 2);

    // Delete needs no clipboard, which shows that the same two objects could have been deleted.
    menu_dispatchCommand(doc->window, CMD_DELETE, false, false);
    EXPECT_EQ(doc->objectCount, 0);
    EXPECT_FALSE(xvt_test_menu_item(524).enabled);
}

TEST_F(MenuTest, TheAcceleratorOfNewRunsTheCommand) {
    build();
    app_state().initialised = 1;
    xvt_test_answer_next(2);  // the new document's layout dialog, cancelled
    xvt_test_key(TASK_WIN, 'n', false, true);
    // The key went through the toolkit's accelerators and the task handler, not straight to the
    // dispatch.
    EXPECT_EQ(gBus.commands, (std::vector<int16_t>{CMD_NEW}));
    EXPECT_EQ(xvt_test_modal_count(), 1);
    // The same key without Ctrl is no command.
    xvt_test_key(TASK_WIN, 'n');
    EXPECT_EQ(gBus.commands.size(), 1u);
}

TEST_F(MenuTest, HelpWithoutAHelpDocumentDoesNothing) {
    build();
    app_state().initialised = 1;
    // Finds no help document in the scratch set-up, so the name stays empty and the command shows
    // no dialog.
    lang_chooseHelpFile();
    EXPECT_EQ(lang_helpFile(), "");
    menu_dispatchCommand(TASK_WIN, CMD_HELP, false, false);
    EXPECT_EQ(xvt_test_modal_count(), 0);
}

TEST(Language, TheToolkitsDialogsSpeakGermanWithTheGermanSet) {
    res_useBuiltinSet();
    EXPECT_STREQ(lang_toolkitLanguage(), "de");
    // String 2365 of the set names its language; for "ENG" the toolkit is given no language of its
    // own.
    ResString other[] = {{2365, "ENG"}};
    ResSet english{other, 1, nullptr, 0, nullptr, 0, nullptr, 0};
    res_useSet(&english);
    EXPECT_EQ(lang_toolkitLanguage(), nullptr);
    // The set lives on this test's stack and must not stay in use after it.
    res_useSet(nullptr);
}

TEST_F(MenuTest, SettingsRedrawTheWindowOnlyWhenConfirmedAndFilesAreDeletedInADialog) {
    build();
    app_state().initialised = 1;
    Document* doc = openDocument(0);
    WINDOW win = static_cast<WINDOW>(doc->window);
    // Clears the update due from opening the window, so that the checks below see what the
    // settings caused.
    xvt_dwin_update(win);
    // Answer 2 cancels the dialog, answer 1 confirms it.
    xvt_test_answer_next(2);
    menu_dispatchCommand(win, CMD_SETTINGS, false, false);
    EXPECT_EQ(xvt_test_last_modal().rid, 149);
    EXPECT_FALSE(xvt_dwin_is_update_needed(win, nullptr));
    xvt_test_answer_next(1);
    menu_dispatchCommand(win, CMD_SETTINGS, false, false);
    EXPECT_TRUE(xvt_dwin_is_update_needed(win, nullptr));

    xvt_test_on_next_modal([](WINDOW dlg) { xvt_test_cancel(dlg); });
    menu_dispatchCommand(win, CMD_DELETE_FILES, false, false);
    // The title is in the ANSI code page, where \xF6 is the o with two dots.
    EXPECT_EQ(xvt_test_last_modal().title, "Dateien l\xF6schen");
    // The dialog's state must be gone after a cancel, or the next opening would find an old one.
    EXPECT_EQ(fdlg_deleteModule().state, nullptr);
}

// --- Languages ---------------------------------------------------------------------------------

class LanguageTest : public MenuTest {
  protected:
    // The base comes first, since it makes the scratch directory that holds the bundles.
    void SetUp() override {
        MenuTest::SetUp();
        lang_module().directory = scratch_ + "/language";
        std::filesystem::create_directories(lang_module().directory);
    }

    // A bundle of the language set with its title of the language popup.
    void addBundle(const char* file, int32_t set, const char* name, const char* title) {
        // One string is enough: the tests tell the sets apart by the popup's title.
        const ResString strings[] = {{2500, title}};
        ResSet s{strings, 1, nullptr, 0, nullptr, 0, nullptr, 0};
        ASSERT_TRUE(res_writeBundle(lang_module().directory + "/" + file, s, set, name));
    }
    void storeSet(int32_t set) {
        ASSERT_EQ(cfg_openSettings(), 0);
        // Written and closed at once, so that the choice of the library reads it as a new start
        // would.
        ASSERT_EQ(ini_putInt(cfg_iniSection(), "LANGUAGESET", set), 0);
        ASSERT_EQ(cfg_closeSettings(), 0);
    }
    int32_t storedSet() {
        int32_t set = 0;
        // The default -1 shows that nothing is stored, which differs from a stored set 1.
        ini_getInt(cfg_iniSection(), "LANGUAGESET", &set, -1);
        return set;
    }
};

TEST_F(LanguageTest, TheStoredSetChoosesTheResources) {
    // A bundle that claims the built-in set is never looked at while LANGUAGESET is missing.
    addBundle("a.kres", 1, "Eins", "Eins");
    addBundle("b.kres", 2, "English", "Language");
    lang_chooseLibrary();
    EXPECT_EQ(lang_currentSet(), 1);
    EXPECT_EQ(res_currentSet(), &res_german);

    storeSet(2);
    lang_chooseLibrary();
    EXPECT_EQ(lang_currentSet(), 2);
    char text[32];
    EXPECT_STREQ(res_getString(2500, text, sizeof text), "Language");

    // No bundle has set 7, so the choice falls back to the built-in resources.
    storeSet(7);
    lang_chooseLibrary();
    EXPECT_EQ(lang_currentSet(), 1);
    EXPECT_EQ(res_currentSet(), &res_german);
}

TEST_F(LanguageTest, ThePopupChoosesTheNextStartsLanguage) {
    addBundle("en.kres", 2, "English", "Language");
    lang_chooseLibrary();
    // Comes before build(), as the language popup is put in while the menus are built.
    ASSERT_EQ(lang_initMenu(), 0);
    build();
    ASSERT_EQ(cfg_openSettings(), 0);
    app_state().initialised = 1;

    Tags edit = windowItems(TASK_WIN, MENU_EDIT);
    // Keeps the indexes below, up to three from the end, inside the list.
    ASSERT_GE(edit.size(), 3u);
    EXPECT_EQ(edit[edit.size() - 3], 531);
    EXPECT_EQ(edit[edit.size() - 2], -1);
    long popup = edit.back();
    // The languages are numbered from 600, the built-in one first and the bundle's after it.
    EXPECT_EQ(windowItems(TASK_WIN, popup), (Tags{600, 601}));
    EXPECT_EQ(xvt_test_menu_item(600).text, "Deutsch");
    EXPECT_EQ(xvt_test_menu_item(601).text, "English");
    EXPECT_TRUE(xvt_test_menu_item(600).checked);

    // Cancelled: nothing changes.
    xvt_test_answer_next(2);
    menu_dispatchCommand(TASK_WIN, 601, false, false);
    EXPECT_EQ(storedSet(), -1);
    EXPECT_TRUE(xvt_test_menu_item(600).checked);

    xvt_test_answer_next(1);
    menu_dispatchCommand(TASK_WIN, 601, false, false);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5),
              cp_utf8ToAnsi("Änderungen werden erst nach dem Neustart von Kalvio ausgeführt."));
    EXPECT_EQ(storedSet(), 2);
    EXPECT_TRUE(xvt_test_menu_item(601).checked);
    EXPECT_FALSE(xvt_test_menu_item(600).checked);
    // The choice is stored and checked, but the running resources stay until the next start.
    EXPECT_EQ(lang_currentSet(), 1);

    // Back to the running language: the choice is undone without a question.
    int modals = xvt_test_modal_count();
    menu_dispatchCommand(TASK_WIN, 600, false, false);
    EXPECT_EQ(xvt_test_modal_count(), modals);
    // Going back stores set 1; the entry is not removed.
    EXPECT_EQ(storedSet(), 1);
    EXPECT_TRUE(xvt_test_menu_item(600).checked);
    EXPECT_FALSE(xvt_test_menu_item(601).checked);
}

}  // namespace
