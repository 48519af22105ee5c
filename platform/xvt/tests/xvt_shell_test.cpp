// The task window as the program's frame: menu trees and the menu bar, document windows in the
// task window, scroll bars and the wheel, the trapped pointer, event masks, the quit signals,
// the clipboard and the file, directory and colour dialogs.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

#include "child_process.h"
#include "kal_test.h"
#include "platform/xvt/xvt.h"
#include "platform/xvt/xvt_internal.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"

// Google Test cases that drive the toolkit through its public xvt_ calls, while xvt_test_ helpers
// play the user's keys, pointer, menu choices and dialog answers. The fixture selects the resource
// set and starts the toolkit before a test and resets both afterwards. Most windows get a handler
// that appends each event to one shared list, so a test clears the list, acts, and then filters it
// by window and event type. A dialog's answer has to be scripted before the call that opens it,
// because that call returns only when the dialog is over. A derived fixture adds a scratch
// directory and a file record for the dialog tests.
extern const ResSet xvt_res_test;

namespace {

// The event list and its handler are static because the toolkit is given a plain function without
// an object. They are public because free handlers further down call record too.
class Shell : public ::testing::Test {
  protected:
    // The resource set is chosen before the toolkit starts. The event list is static and outlives
    // a single test, so it has to be emptied here.
    void SetUp() override {
        res_useSet(&xvt_res_test);
        xvt_test_init();
        gEvents.clear();
    }
    void TearDown() override {
        // Read before the reset, so that a dialog nobody scripted an answer for fails the test
        // that opened it.
        EXPECT_EQ(xvt_test_unanswered_modals(), expectedUnanswered);
        xvt_test_reset();
        res_useSet(nullptr);
    }
    // A test that leaves a dialog unanswered on purpose sets this in its body. Google Test builds
    // a new fixture object for each test, so it starts at 0 again.
    int expectedUnanswered = 0;

  public:
    // Holds the event by value, because the handler's pointer is not kept beyond the call.
    struct Got {
        WINDOW win;
        EVENT e;
    };
    static std::vector<Got> gEvents;
    // Answers 0 to everything and acts on nothing, so what a test sees afterwards is the toolkit's
    // own doing.
    static long record(WINDOW win, EVENT* ep) {
        gEvents.push_back(Got{win, *ep});
        return 0;
    }
    // The events of one type that reached win.
    static std::vector<EVENT> eventsOf(WINDOW win, EVENT_TYPE type) {
        // Copies in order of arrival: back() is the latest event, and the result stays usable
        // after gEvents is cleared.
        std::vector<EVENT> out;
        for (const Got& g : gEvents)
            if (g.win == win && g.e.type == type) out.push_back(g.e);
        return out;
    }

    // Rectangles are given as top, left, bottom, right: {20, 250, 120, 450} is 100 high and 200
    // wide. Menu 500 is the full test menu; 0 leaves the window without a tree of its own.
    static WINDOW doc(const RCT& r, int menu = 500, long flags = 0, EVENT_MASK mask = EM_ALL) {
        return xvt_win_create(W_DOC, &r, "Dokument", menu, TASK_WIN, flags, mask, record, 0);
    }
};
std::vector<Shell::Got> Shell::gEvents;

// --- menu trees ---------------------------------------------------------------------------------

TEST_F(Shell, MenuTreesComeFromTheResources) {
    // The tree belongs to the caller, who hands it back with xvt_res_free_menu_tree below.
    MENU_ITEM* m = xvt_res_get_menu(500);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m[0].tag, 256);
    EXPECT_STREQ(m[0].text, "&Datei");
    ASSERT_NE(m[0].child, nullptr);
    const MENU_ITEM* file = m[0].child;
    struct Item {
        long tag;
        short mkey;
        unsigned short mods;
        bool enabled;
    } items[] = {
        {501, 'N', MKEY_CONTROL, true},
        {-1, 0, 0, true},
        {502, 0, 0, true},
        {503, 'P', MKEY_SHIFT | MKEY_CONTROL, true},
        {504, short(K_F1 + 3), MKEY_ALT, false},
        {0, 0, 0, false},
    };
    // Runs over the sixth entry on purpose: a row of items ends with an entry of tag 0. The
    // separator has tag -1, so a walk that stops at 0 does not stop at it.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(file[i].tag, items[i].tag) << i;
        EXPECT_EQ(file[i].mkey, items[i].mkey) << i;
        EXPECT_EQ(file[i].mkey_mods, items[i].mods) << i;
        EXPECT_EQ(file[i].enabled, items[i].enabled) << i;
    }
    // A separator has no text, so code that walks a tree must not read the text unchecked.
    EXPECT_TRUE(file[1].separator);
    EXPECT_EQ(file[1].text, nullptr);
    // The literal is split because a hex escape takes in every hex digit after it: written in one
    // piece, the two f of "ffnen" would become part of \xD6.
    EXPECT_STREQ(file[2].text,
                 "&\xD6"
                 "ffnen");
    EXPECT_TRUE(file[2].checkable);
    // A popup inside a popup, keys without letters, a command in the bar's own row.
    const MENU_ITEM* edit = m[1].child;
    // Delete is matched by its key code, as it has no letter.
    EXPECT_EQ(edit[0].mkey, K_DEL);
    ASSERT_NE(edit[1].child, nullptr);
    EXPECT_EQ(edit[1].tag, 530);
    EXPECT_EQ(edit[1].child[0].tag, 531);
    EXPECT_EQ(edit[1].child[1].tag, 0);
    EXPECT_EQ(m[3].tag, 32451);
    // An entry of the bar without a child is a command itself, not a popup.
    EXPECT_EQ(m[3].child, nullptr);
    EXPECT_EQ(m[3].mkey, K_F1);
    EXPECT_EQ(m[4].tag, 0);
    xvt_res_free_menu_tree(m);
    // An unknown menu number gives null, not an empty tree.
    EXPECT_EQ(xvt_res_get_menu(9999), nullptr);
}

TEST_F(Shell, WindowKeepsItsOwnCopyOfATree) {
    // Created with menu 0, so that the first query shows null for a window without a tree.
    WINDOW a = doc(RCT{10, 10, 110, 210}, 0);
    EXPECT_EQ(xvt_menu_get_tree(a), nullptr);
    MENU_ITEM* t = xvt_res_get_menu(600);
    xvt_menu_set_tree(a, t);
    xvt_mem_free(t[0].child[0].text);  // the caller's tree is the caller's
    // Set to null after the free, so that freeing the whole tree next does not release the same
    // text twice.
    t[0].child[0].text = nullptr;
    xvt_res_free_menu_tree(t);
    MENU_ITEM* got = xvt_menu_get_tree(a);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got[0].child[0].text, "&Neu");
    got[0].child[0].enabled = false;  // a copy too
    xvt_res_free_menu_tree(got);
    // Fetched anew: the change made to the first copy must not show up in the second.
    got = xvt_menu_get_tree(a);
    EXPECT_TRUE(got[0].child[0].enabled);
    xvt_res_free_menu_tree(got);
    // Setting null takes the tree away again.
    xvt_menu_set_tree(a, nullptr);
    EXPECT_EQ(xvt_menu_get_tree(a), nullptr);
}

// --- the menu bar of the task window ------------------------------------------------------------

TEST_F(Shell, MenuBarShowsTheTreeOfTheActiveWindow) {
    // The task window gets a tree with a single popup, so that the bar's contents tell whether its
    // tree or a document's is shown.
    MENU_ITEM* own = xvt_res_get_menu(600);
    xvt_menu_set_tree(TASK_WIN, own);
    xvt_res_free_menu_tree(own);
    EXPECT_EQ(xvt_test_menu_bar(), std::vector<std::string>{"&Datei"});

    WINDOW a = doc(RCT{10, 10, 110, 210});
    WINDOW b = doc(RCT{20, 250, 120, 450});
    const std::vector<std::string> full = {"&Datei", "&Bearbeiten", "&Fenster", "&Hilfe\tF1"};
    // The window created last has become the active one, so the bar now shows b's tree in place of
    // the task window's.
    EXPECT_EQ(xvt_test_menu_bar(), full);
    EXPECT_EQ(xvt_scr_get_focus_vobj(), b);

    // Changing one window's tree leaves the other's alone.
    xvt_menu_set_item_enabled(b, 501, false);
    // Item 502 is changed in two ways, check mark and title, so that both can be seen to stay with
    // b when a is raised.
    xvt_menu_set_item_checked(b, 502, true);
    xvt_menu_set_item_title(b, 502, "&Laden");
    XvtShownItem shown = xvt_test_menu_item(501);
    EXPECT_FALSE(shown.enabled);
    EXPECT_TRUE(xvt_test_menu_item(502).checked);
    EXPECT_EQ(xvt_test_menu_item(502).text, "&Laden");
    // The toolkit's mnemonic marker becomes the menu bar's; its other characters stand as typed.
    const std::pair<const char*, const char*> titles[] = {
        {"~R\xFC"
         "ckg\xE4ngig\tStrg+Z",
         "&R\xFC"
         "ckg\xE4ngig\tStrg+Z"},
        {"~1 /tmp/a&b~c.kal", "&1 /tmp/a&&b~c.kal"},
        {"Ende~", "Ende~"},
    };
    // In "~1 /tmp/a&b~c.kal" the first ~ becomes &, the typed & is doubled so that it shows as a
    // character and marks no mnemonic, and the second ~ stands. A ~ at the very end has no letter
    // to mark and stands as well.
    for (const auto& [title, shownText] : titles) {
        xvt_menu_set_item_title(b, 502, title);
        EXPECT_EQ(xvt_test_menu_item(502).text, shownText);
    }
    xvt_menu_set_item_title(b, 502, "&Laden");
    xvt_vobj_raise(a);
    EXPECT_EQ(xvt_scr_get_focus_vobj(), a);
    // Both windows were created from menu 500, yet a still has the resource's state: 501 enabled,
    // 502 unchecked with its first title.
    EXPECT_TRUE(xvt_test_menu_item(501).enabled);
    EXPECT_FALSE(xvt_test_menu_item(502).checked);
    EXPECT_EQ(xvt_test_menu_item(502).text,
              "&\xD6"
              "ffnen");
    // Changes to a window that is not shown come with it.
    xvt_menu_set_item_enabled(b, 512, false);
    xvt_vobj_raise(b);
    // Item 501 was disabled while b was shown earlier and must still be so after a's tree has been
    // in the bar in between.
    EXPECT_FALSE(xvt_test_menu_item(501).enabled);
    EXPECT_FALSE(xvt_test_menu_item(524).enabled);  // its popup is not

    // A window without a tree of its own shows the task window's.
    WINDOW c = doc(RCT{30, 30, 130, 230}, 0);
    EXPECT_EQ(xvt_test_menu_bar(), std::vector<std::string>{"&Datei"});
    // When the active window goes, the next one's tree is shown.
    xvt_vobj_destroy(c);
    // Whether a or b follows c makes no difference here, as both have the same four titles.
    EXPECT_EQ(xvt_test_menu_bar(), full);
    xvt_vobj_destroy(a);
    xvt_vobj_destroy(b);
    // With the last document gone the bar falls back to the task window's tree.
    EXPECT_EQ(xvt_test_menu_bar(), std::vector<std::string>{"&Datei"});
}

TEST_F(Shell, ChosenItemSendsItsCommandWithShiftAndCtrl) {
    WINDOW a = doc(RCT{10, 10, 110, 210});
    WINDOW b = doc(RCT{20, 250, 120, 450});
    // Creating the windows has already produced events, which must not count among those of the
    // choices.
    gEvents.clear();
    // The two flags are Shift and Ctrl as held during the choice; they come back in the command
    // event.
    ASSERT_TRUE(xvt_test_choose_menu(502, true, false));
    ASSERT_TRUE(xvt_test_choose_menu(531, false, true));
    ASSERT_TRUE(xvt_test_choose_menu(32451));
    std::vector<EVENT> cmds = eventsOf(b, E_COMMAND);
    ASSERT_EQ(cmds.size(), 3u);
    EXPECT_EQ(cmds[0].v.cmd.tag, 502);
    EXPECT_TRUE(cmds[0].v.cmd.shift);
    EXPECT_FALSE(cmds[0].v.cmd.control);
    EXPECT_EQ(cmds[1].v.cmd.tag, 531);
    EXPECT_FALSE(cmds[1].v.cmd.shift);
    EXPECT_TRUE(cmds[1].v.cmd.control);
    EXPECT_EQ(cmds[2].v.cmd.tag, 32451);
    // Both windows own an item 502, but the command goes to the active one, b.
    EXPECT_TRUE(eventsOf(a, E_COMMAND).empty());
    // The check mark is the program's to set.
    EXPECT_FALSE(xvt_test_menu_item(502).checked);

    // Disabled items and items of a disabled popup cannot be chosen.
    gEvents.clear();
    // Item 504 is already disabled in the resource, so no preparation is needed.
    EXPECT_FALSE(xvt_test_choose_menu(504));
    xvt_menu_set_item_enabled(b, 512, false);
    // Item 531 is itself enabled and sits two popups deep; disabling the outer one, 512, is enough
    // to block it.
    EXPECT_FALSE(xvt_test_choose_menu(531));
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(Shell, AcceleratorInAWindowSendsTheCommandOfItsItem) {
    WINDOW a = doc(RCT{10, 10, 110, 210});
    WINDOW b = doc(RCT{20, 250, 120, 450});
    // Disabled in b alone, so the same Ctrl+N must be a command in a and a plain character in b.
    xvt_menu_set_item_enabled(b, 501, false);
    struct Case {
        WINDOW win;
        int ch;
        bool shift, control;
        long command;  // 0: the key arrives as a character
    } cases[] = {
        {a, 'n', false, true, 501},     {a, 'p', true, true, 503},  {a, K_DEL, false, false, 524},
        {a, K_F1, false, false, 32451}, {a, 't', false, true, 531},  // in a nested popup
        {a, 'n', false, false, 0},                                   // without Ctrl
        {a, 'n', true, true, 0},                                     // Shift too many
        {b, 'n', false, true, 0},                                    // disabled in b only
        {b, 'p', true, true, 503},
    };
    for (const Case& c : cases) {
        gEvents.clear();
        xvt_test_key(c.win, c.ch, c.shift, c.control);
        // Exactly one event: a key taken as an accelerator must not arrive as a character too, and
        // a key that is refused must not get lost.
        ASSERT_EQ(gEvents.size(), 1u) << c.ch;
        const EVENT& e = gEvents[0].e;
        EXPECT_EQ(gEvents[0].win, c.win);
        // The modifiers have to match exactly: Ctrl+N gives 501, while N alone and Ctrl+Shift+N
        // pass through as characters.
        if (c.command) {
            EXPECT_EQ(e.type, E_COMMAND) << c.ch;
            EXPECT_EQ(e.v.cmd.tag, c.command);
            EXPECT_EQ(e.v.cmd.shift, c.shift);
            EXPECT_EQ(e.v.cmd.control, c.control);
        } else {
            EXPECT_EQ(e.type, E_CHAR) << c.ch;
        }
    }

    // Without document windows the frame itself takes the task window's accelerators.
    xvt_vobj_destroy(a);
    xvt_vobj_destroy(b);
    MENU_ITEM* own = xvt_res_get_menu(600);
    xvt_menu_set_tree(TASK_WIN, own);
    xvt_res_free_menu_tree(own);
    // The task window was not created by the test, so its handler is set separately to get its
    // events into the list.
    xvt_test_set_task_handler(record);
    gEvents.clear();
    QKeyEvent ctrlN(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier);
    // Goes straight to the frame's widget. sendEvent delivers before it returns and does not take
    // the event over, so an event on the stack is fine and the result can be checked at once.
    QCoreApplication::sendEvent(xvt::frameOf(xvt::record(TASK_WIN)), &ctrlN);
    std::vector<EVENT> cmds = eventsOf(TASK_WIN, E_COMMAND);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].v.cmd.tag, 501);
}

TEST_F(Shell, WindowMenuTilesCascadesAndArrangesTheDocumentWindows) {
    WINDOW a = doc(RCT{10, 10, 110, 210});
    WINDOW b = doc(RCT{20, 250, 120, 450});
    gEvents.clear();
    RCT area, ra, rb;
    // The client rectangle starts at 0, so right and bottom serve as width and height of the area
    // below.
    xvt_vobj_get_client_rect(TASK_WIN, &area);

    ASSERT_TRUE(xvt_test_choose_menu(M_WINDOW_TILE));
    xvt_vobj_get_outer_rect(a, &ra);
    xvt_vobj_get_outer_rect(b, &rb);
    // Side by side, filling the area together.
    EXPECT_EQ(std::min(ra.left, rb.left), 0);
    EXPECT_EQ(std::max(ra.right, rb.right), area.right);
    EXPECT_TRUE(ra.right <= rb.left || rb.right <= ra.left);
    EXPECT_EQ(ra.bottom - ra.top, area.bottom);

    // The cascade does set an order: b lies below and to the right of a, by less than a's width.
    ASSERT_TRUE(xvt_test_choose_menu(M_WINDOW_CASCADE));
    xvt_vobj_get_outer_rect(a, &ra);
    xvt_vobj_get_outer_rect(b, &rb);
    EXPECT_GT(rb.top, ra.top);
    EXPECT_GT(rb.left, ra.left);
    EXPECT_GT(ra.right, rb.left);  // overlapping

    xvt::frameOf(xvt::record(a))->showMinimized();
    xvt::frameOf(xvt::record(b))->showMinimized();
    // Pulls one icon out of its place, so that arranging has something to put right.
    xvt::frameOf(xvt::record(a))->move(300, 50);
    ASSERT_TRUE(xvt_test_choose_menu(M_WINDOW_ARRANGE_ICONS));
    xvt_vobj_get_outer_rect(a, &ra);
    xvt_vobj_get_outer_rect(b, &rb);
    // The icons line up from the left along the lower edge: a at 0, b where a ends.
    EXPECT_EQ(ra.left, 0);
    EXPECT_EQ(rb.left, ra.right);
    EXPECT_EQ(ra.bottom, area.bottom);
    EXPECT_EQ(rb.bottom, area.bottom);
    // The layer's own commands reach no handler.
    EXPECT_TRUE(eventsOf(a, E_COMMAND).empty());
    EXPECT_TRUE(eventsOf(b, E_COMMAND).empty());
}

// --- document windows ---------------------------------------------------------------------------

TEST_F(Shell, DocumentWindowLiesInTheTaskWindowWhereItIsPlaced) {
    WINDOW a = doc(RCT{100, 100, 300, 400});
    EXPECT_EQ(xvt_vobj_get_parent(a), TASK_WIN);
    PNT p{0, 0};
    // The client origin (0, 0) becomes (100, 100) in the task window, which shows that the
    // rectangle given at creation places the client area and not the frame.
    xvt_vobj_translate_points(a, TASK_WIN, &p, 1);
    EXPECT_EQ(p.v, 100);
    EXPECT_EQ(p.h, 100);
    RCT r;
    xvt_vobj_get_client_rect(a, &r);
    // Size is what remains of the rectangle {100, 100, 300, 400}: 300 - 100 = 200 high and 400 -
    // 100 = 300 wide.
    EXPECT_EQ(r.bottom, 200);
    EXPECT_EQ(r.right, 300);
    // The frame around it is outside the client.
    RCT o;
    xvt_vobj_get_outer_rect(a, &o);
    // The title bar lies above the client, so the frame starts higher than the place asked for.
    EXPECT_LT(o.top, 100);
    EXPECT_GE(o.right - o.left, 300);
    // The title goes to the frame; closing it asks the handler.
    xvt_vobj_set_title(a, "Schild \xE4");
    // The title goes in as one byte per character; the byte E4 must reach the frame as the Unicode
    // letter, compared here in UTF-8.
    EXPECT_EQ(xvt::frameOf(xvt::record(a))->windowTitle().toStdString(), "Schild \u00E4");
    gEvents.clear();
    xvt_test_close(a);
    ASSERT_EQ(eventsOf(a, E_CLOSE).size(), 1u);
    // A close by the user is only a question to the handler. record does nothing about it, so the
    // window lives until xvt_vobj_destroy.
    EXPECT_TRUE(xvt_vobj_is_valid(a));
    xvt_vobj_destroy(a);
    xvt_app_process_pending_events();
    EXPECT_TRUE(xvt::activeDocument() == nullptr);

    // Without a rectangle the area places it, at two thirds of its size.
    WINDOW d = xvt_win_create(W_DOC, nullptr, "", 0, TASK_WIN, 0, EM_ALL, record, 0);
    RCT area;
    xvt_vobj_get_client_rect(TASK_WIN, &area);
    xvt_vobj_get_outer_rect(d, &o);
    // Multiplied before dividing, as in integers 2 / 3 alone is 0: a width of 1000 gives 666.
    EXPECT_EQ(o.right - o.left, area.right * 2 / 3);
    EXPECT_EQ(o.bottom - o.top, area.bottom * 2 / 3);
    EXPECT_GE(o.top, 0);
    EXPECT_LE(o.bottom, area.bottom);
}

TEST_F(Shell, FrameActivatedAgainKeepsTheFocusOnTheActiveDocument) {
    WINDOW a = doc(RCT{10, 10, 110, 210});
    WINDOW b = doc(RCT{20, 250, 120, 450});
    // Document b was created last and is active until now; choosing a makes the right answer
    // differ from the latest window.
    xvt_scr_set_focus_vobj(a);  // focus alone makes it the active one
    EXPECT_EQ(xvt::activeDocument(), xvt::record(a));
    RCT r{0, 0, 40, 40};
    // With SCREEN_WIN as parent this window stands outside the task window, so raising it takes
    // the focus away from the frame.
    WINDOW other = xvt_win_create(W_DOC, &r, "", 0, SCREEN_WIN, 0, EM_ALL, record, 0);
    xvt_vobj_raise(other);
    xvt_app_process_pending_events();
    EXPECT_EQ(xvt_scr_get_focus_vobj(), other);
    gEvents.clear();
    xvt_vobj_raise(TASK_WIN);
    xvt_app_process_pending_events();
    EXPECT_EQ(xvt_scr_get_focus_vobj(), a);
    // A passing visit counts as a failure too: b must not receive a focus event on the way back to
    // a.
    EXPECT_TRUE(eventsOf(b, E_FOCUS).empty());
}

// --- scroll bars and the wheel ------------------------------------------------------------------

long gSetPos = -1;  // what the scroll handler below sets, -1 nothing
// Records first and then plays a program that follows the scroll, if gSetPos is not negative. The
// bar is picked from the event type.
long scrollHandler(WINDOW win, EVENT* ep) {
    Shell::record(win, ep);
    if ((ep->type == E_VSCROLL || ep->type == E_HSCROLL) && gSetPos >= 0)
        xvt_sbar_set_pos(win, ep->type == E_VSCROLL ? VSCROLL : HSCROLL, int(gSetPos));
    return 0;
}

TEST_F(Shell, WindowScrollBarsReportAndMoveOnlyWhenSet) {
    RCT r{10, 10, 210, 310};
    WINDOW w = xvt_win_create(W_DOC, &r, "", 0, TASK_WIN, WSF_HSCROLL | WSF_VSCROLL, EM_ALL,
                              scrollHandler, 0);
    RCT c;
    xvt_vobj_get_client_rect(w, &c);
    // The rectangle asked for is the client's, 200 by 300; the bars add to the frame instead of
    // taking room from it.
    EXPECT_EQ(c.bottom, 200);  // the bars lie beside the client area
    EXPECT_EQ(c.right, 300);
    // The range is set before the position, so that 40 lies within it.
    xvt_sbar_set_range(w, VSCROLL, 0, 100);
    xvt_sbar_set_pos(w, VSCROLL, 40);
    xvt_sbar_set_proportion(w, VSCROLL, 10);
    xvt_sbar_set_range(w, HSCROLL, -5, 5);
    // Both start at 1, a value that is neither end of the range, so a call that leaves them
    // untouched fails.
    int lo = 1, hi = 1;
    xvt_sbar_get_range(w, HSCROLL, &lo, &hi);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 5);
    EXPECT_EQ(xvt_sbar_get_proportion(w, VSCROLL), 10);

    // reportedPos is the position the event proposes, after is where the bar stands when the
    // handler has returned.
    struct Case {
        SCROLL_TYPE bar;
        SCROLL_CONTROL what;
        int thumb;
        long set;  // by the handler, -1 none
        EVENT_TYPE type;
        int reportedPos;
        int after;
    } cases[] = {
        {VSCROLL, SC_LINE_DOWN, 0, -1, E_VSCROLL, 41, 40},
        {VSCROLL, SC_PAGE_UP, 0, -1, E_VSCROLL, 30, 40},
        {VSCROLL, SC_LINE_DOWN, 0, 45, E_VSCROLL, 41, 45},
        {VSCROLL, SC_THUMB, 80, -1, E_VSCROLL, 80, 45},
        {VSCROLL, SC_THUMB, 70, 70, E_VSCROLL, 70, 70},
        {HSCROLL, SC_LINE_UP, 0, -1, E_HSCROLL, -1, 0},
    };
    // The rows build on each other, as the bar keeps its place between them. From 40 a line down
    // proposes 41 and a page up 40 - 10 = 30, but the bar stays at 40 until the handler sets 45.
    // The thumb at 80 then leaves it at 45, and only the next row moves it to 70. The horizontal
    // bar starts at 0, so a line up proposes -1.
    for (const Case& k : cases) {
        gEvents.clear();
        gSetPos = k.set;
        ASSERT_TRUE(xvt_test_scroll_win(w, k.bar, k.what, k.thumb));
        std::vector<EVENT> got = eventsOf(w, k.type);
        ASSERT_FALSE(got.empty()) << k.what;
        // The last event is the one that counts: moving the thumb sends a tracking event before
        // the final SC_THUMB.
        EXPECT_EQ(got.back().v.scroll.what, k.what);
        EXPECT_EQ(got.back().v.scroll.pos, k.reportedPos) << k.what;
        EXPECT_EQ(xvt_sbar_get_pos(w, k.bar), k.after) << k.what;
    }
    // A global, so it is put back to "set nothing" before the handler is used again.
    gSetPos = -1;
    // Dragging reports the thumb on its way.
    gEvents.clear();
    ASSERT_TRUE(xvt_test_scroll_win(w, VSCROLL, SC_THUMB, 20));
    std::vector<EVENT> drag = eventsOf(w, E_VSCROLL);
    ASSERT_EQ(drag.size(), 2u);
    EXPECT_EQ(drag[0].v.scroll.what, SC_THUMBTRACK);
    EXPECT_EQ(drag[0].v.scroll.pos, 20);
    // A window created without scroll bars has nothing to operate, and the helper says so.
    EXPECT_FALSE(xvt_test_scroll_win(doc(RCT{0, 0, 50, 50}), VSCROLL, SC_LINE_DOWN));
}

TEST_F(Shell, WheelGivesALineEventPerNotch) {
    RCT r{10, 10, 210, 310};
    WINDOW w =
        xvt_win_create(W_DOC, &r, "", 0, TASK_WIN, WSF_HSCROLL | WSF_VSCROLL, EM_ALL, record, 0);
    // Position 7 is neither end of the range nor the default, so it can be recognised in the
    // events.
    xvt_sbar_set_range(w, VSCROLL, 0, 100);
    xvt_sbar_set_pos(w, VSCROLL, 7);
    RCT pr{5, 5, 50, 50};
    // A plain child without bars, placed so that the wheel can be turned over it while its parent
    // has the bars.
    WINDOW inner = xvt_win_create(W_PLAIN, &pr, "", 0, w, 0, EM_ALL, record, 0);
    struct Case {
        WINDOW over;
        int v, h;
        EVENT_TYPE type;
        SCROLL_CONTROL what;
        size_t count;
    } cases[] = {
        {w, 2, 0, E_VSCROLL, SC_LINE_UP, 2},
        {w, -1, 0, E_VSCROLL, SC_LINE_DOWN, 1},
        {w, 0, 1, E_HSCROLL, SC_LINE_UP, 1},
        {inner, -3, 0, E_VSCROLL, SC_LINE_DOWN, 3},  // a window without bars passes it on
    };
    for (const Case& c : cases) {
        gEvents.clear();
        // Positive notches turn up, negative ones down: -3 gives three SC_LINE_DOWN events.
        xvt_test_wheel(c.over, PNT{10, 10}, c.v, c.h);
        std::vector<EVENT> got = eventsOf(w, c.type);
        ASSERT_EQ(got.size(), c.count) << c.v << "," << c.h;
        EXPECT_EQ(got[0].v.scroll.what, c.what);
        if (c.type == E_VSCROLL) {
            // The first wheel event carries the bar's present position, 7, and not a proposed 6 or
            // 8 as the line arrows would.
            EXPECT_EQ(got[0].v.scroll.pos, 7);
        }
        EXPECT_TRUE(eventsOf(inner, c.type).empty());
    }
}

// --- the pointer --------------------------------------------------------------------------------

TEST_F(Shell, TrappedPointerGetsTheMovesOutsideItsWindow) {
    WINDOW a = doc(RCT{10, 10, 110, 110});
    WINDOW b = doc(RCT{10, 300, 110, 400});
    // Points are given as v, h. In the task window a starts at h 10 and b at 300, so h 340 in a is
    // 350 there and 50 in b, the middle of b.
    PNT overB{50, 350 - 10};  // in a's coordinates: over b
    // The point is given in a's coordinates, but without a trap the window under it gets the move.
    xvt_test_pointer(a, E_MOUSE_MOVE, overB);
    EXPECT_EQ(eventsOf(b, E_MOUSE_MOVE).size(), 1u);
    EXPECT_TRUE(eventsOf(a, E_MOUSE_MOVE).empty());

    gEvents.clear();
    xvt_win_trap_pointer(a);
    // Window a is 100 wide, so h 341 lies far outside it; the trap delivers the move to a all the
    // same, with the position still counted from a's origin.
    xvt_test_pointer(a, E_MOUSE_MOVE, PNT{51, 341});
    std::vector<EVENT> moves = eventsOf(a, E_MOUSE_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].v.mouse.where.v, 51);
    EXPECT_EQ(moves[0].v.mouse.where.h, 341);  // outside a
    EXPECT_TRUE(eventsOf(b, E_MOUSE_MOVE).empty());

    gEvents.clear();
    xvt_win_release_pointer();
    // After the release the window under the pointer decides again.
    xvt_test_pointer(a, E_MOUSE_MOVE, PNT{52, 342});
    EXPECT_TRUE(eventsOf(a, E_MOUSE_MOVE).empty());
    EXPECT_EQ(eventsOf(b, E_MOUSE_MOVE).size(), 1u);
}

TEST_F(Shell, MovesSayWhichButtonsAreHeld) {
    WINDOW a = doc(RCT{10, 10, 110, 110});
    // Button 0 is left and 1 is right. The expected mask is the state after the event: a press
    // already includes its own button and a release no longer does.
    struct Step {
        EVENT_TYPE type;
        int button;
        PNT at;
        short buttons;  // in the event
    } steps[] = {
        {E_MOUSE_MOVE, 0, {20, 20}, 0},
        {E_MOUSE_DOWN, 1, {20, 20}, MOUSE_BTN_RIGHT},
        {E_MOUSE_MOVE, 0, {25, 25}, MOUSE_BTN_RIGHT},
        {E_MOUSE_DOWN, 0, {25, 25}, MOUSE_BTN_RIGHT | MOUSE_BTN_LEFT},
        {E_MOUSE_UP, 1, {25, 25}, MOUSE_BTN_LEFT},
        {E_MOUSE_MOVE, 0, {30, 30}, MOUSE_BTN_LEFT},
        {E_MOUSE_UP, 0, {30, 30}, 0},
        {E_MOUSE_MOVE, 0, {35, 35}, 0},
    };
    // The steps depend on their order, since the buttons pressed earlier stay held: right, then
    // right and left, then left alone, then none.
    for (const Step& s : steps) {
        gEvents.clear();
        xvt_test_pointer(a, s.type, s.at, s.button);
        std::vector<EVENT> got = eventsOf(a, s.type);
        ASSERT_EQ(got.size(), 1u) << s.type << " at " << s.at.v;
        EXPECT_EQ(got[0].v.mouse.buttons, s.buttons) << s.type << " at " << s.at.v;
    }
    // A move while the right button alone is held names it as the event's button.
    xvt_test_pointer(a, E_MOUSE_DOWN, PNT{40, 40}, 1);
    gEvents.clear();
    xvt_test_pointer(a, E_MOUSE_MOVE, PNT{41, 41});
    ASSERT_EQ(eventsOf(a, E_MOUSE_MOVE).size(), 1u);
    EXPECT_EQ(eventsOf(a, E_MOUSE_MOVE)[0].v.mouse.button, 1);
    // Releases the button, so that none is left held at the end.
    xvt_test_pointer(a, E_MOUSE_UP, PNT{41, 41}, 1);
}

TEST_F(Shell, AModalDialogGivesTheFocusBackToTheWindowThatHadIt) {
    // The frame is the desktop's active window when the dialog opens.
    WINDOW a = doc(RCT{10, 10, 110, 110});
    xvt_scr_set_focus_vobj(TASK_WIN);
    xvt_app_process_pending_events();
    xvt_scr_set_focus_vobj(a);
    // Registered before the dialog is created, because the script runs while the creating call is
    // still under way.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_scr_set_focus_vobj(xvt_win_get_ctl(dlg, 4));  // the dialog takes the focus
        // Destroying the dialog ends the modal call, after which the focus must return to a and
        // not just to the frame.
        xvt_vobj_destroy(dlg);
    });
    xvt_dlg_create_res(WD_MODAL, 300, EM_ALL, nullptr, 0);
    EXPECT_EQ(xvt_scr_get_focus_vobj(), a);
}

// --- event masks --------------------------------------------------------------------------------

TEST_F(Shell, MaskedEventsDoNotReachTheHandler) {
    RCT r{10, 10, 110, 110};
    // Leaves out updates, focus, moves, releases, characters and E_DESTROY; what is let through is
    // creation, button presses and commands.
    EVENT_MASK mask = EM_CREATE | EM_MOUSE_DOWN | EM_COMMAND;
    WINDOW w = xvt_win_create(W_DOC, &r, "", 500, TASK_WIN, 0, mask, record, 0);
    // Lets the window's first update happen now, so that the mask is seen to hold it back.
    xvt_app_process_pending_events();  // the update of the new window
    xvt_test_pointer(w, E_MOUSE_MOVE, PNT{20, 20});
    xvt_test_pointer(w, E_MOUSE_DOWN, PNT{20, 20});
    xvt_test_pointer(w, E_MOUSE_UP, PNT{20, 20});
    // No accelerator uses this key, so it would arrive as a character, which the mask excludes.
    xvt_test_key(w, 'x');
    xvt_test_key(w, 'n', false, true);  // an accelerator is a command
    std::vector<EVENT_TYPE> types;
    for (const Got& g : gEvents)
        if (g.win == w) types.push_back(g.e.type);
    // The whole list is compared, so an extra event or a changed order fails as well.
    EXPECT_EQ(types, (std::vector<EVENT_TYPE>{E_CREATE, E_MOUSE_DOWN, E_COMMAND}));
    // What the program sends itself is not filtered.
    gEvents.clear();
    EVENT e{};
    e.type = E_USER;
    // E_USER is not in the mask, so its arrival shows that a dispatched event goes past the
    // filter.
    xvt_win_dispatch_event(w, &e);
    EXPECT_EQ(eventsOf(w, E_USER).size(), 1u);
    xvt_vobj_destroy(w);
    EXPECT_TRUE(eventsOf(w, E_DESTROY).empty());
}

// --- quit signals -------------------------------------------------------------------------------

bool gAllow = false;
// Agrees only while it is being asked. The second E_QUIT has query false and announces the end, so
// there is nothing left to agree to.
long quitHandler(WINDOW win, EVENT* ep) {
    Shell::record(win, ep);
    if (ep->type == E_QUIT && ep->v.quit.query && gAllow) xvt_app_allow_quit();
    return 0;
}

TEST_F(Shell, TermAndInterruptSignalsArriveAsTheQuitEvent) {
    xvt_test_set_task_handler(quitHandler);
    // A refusal leaves a single event with query true; consent is followed by a second one with
    // query false.
    struct Case {
        int sig;
        bool allow;
        std::vector<bool> queries;  // of the quit events that arrive
    } cases[] = {
        {SIGTERM, false, {true}},
        {SIGTERM, true, {true, false}},
        {SIGINT, true, {true, false}},
    };
    for (const Case& c : cases) {
        gEvents.clear();
        gAllow = c.allow;
        // raise returns only after the signal handler has run, so the empty list below shows that
        // the event waits for the event loop.
        ASSERT_EQ(std::raise(c.sig), 0);
        EXPECT_TRUE(gEvents.empty());  // not inside the signal handler
        xvt_app_process_pending_events();
        std::vector<bool> queries;
        for (const EVENT& e : eventsOf(TASK_WIN, E_QUIT))
            queries.push_back(e.v.quit.query);
        EXPECT_EQ(queries, c.queries) << c.sig << " " << c.allow;
    }
    // Outside a query agreeing means nothing.
    gEvents.clear();
    // Called with no query open; a lasting consent would bring a quit event when the queue is run.
    xvt_app_allow_quit();
    xvt_app_process_pending_events();
    EXPECT_TRUE(gEvents.empty());
}

// --- the clipboard ------------------------------------------------------------------------------

TEST_F(Shell, ClipboardCarriesOwnFormatsAndAnsiText) {
    // Zero bytes inside and at the end, and one above 127: any treatment as a string would cut the
    // block short.
    const char block[] = {'K', 0, 1, char(0xFF), 0};
    // True opens for writing, false for reading. Only one opening at a time is possible, and a
    // second close is refused.
    ASSERT_TRUE(xvtk_cb_open(true));
    EXPECT_FALSE(xvtk_cb_open(false));                   // open already
    EXPECT_FALSE(xvtk_cb_put_data(CB_APPL, "KAL1", 5));  // nothing allocated
    char* p = xvtk_cb_alloc_data(5);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, block, 5);
    // The size put may not exceed the 5 bytes allocated; the refusal leaves the block intact, so
    // the correct size works afterwards.
    EXPECT_FALSE(xvtk_cb_put_data(CB_APPL, "KAL1", 6));  // more than the block
    EXPECT_TRUE(xvtk_cb_put_data(CB_APPL, "KAL1", 5));
    // Deliberately larger than the text: seven characters and the ending zero use 8 of the 16
    // bytes.
    p = xvtk_cb_alloc_data(16);
    std::strcpy(p,
                "Gr\xF6\xDF"
                "e \x80");
    EXPECT_TRUE(xvtk_cb_put_data(CB_TEXT, nullptr, 16));
    xvtk_cb_free_data();
    EXPECT_TRUE(xvtk_cb_close());
    EXPECT_FALSE(xvtk_cb_close());

    // Both formats are there; other programs see the text in Unicode.
    EXPECT_TRUE(xvtk_cb_has_format(CB_APPL, "KAL1"));
    EXPECT_FALSE(xvtk_cb_has_format(CB_APPL, "KAL2"));
    EXPECT_TRUE(xvtk_cb_has_format(CB_TEXT, nullptr));
    long size = -1;
    // Asking which formats exist works on a closed clipboard, fetching data does not.
    EXPECT_EQ(xvtk_cb_get_data(CB_APPL, "KAL1", &size), nullptr);  // not open
    ASSERT_TRUE(xvtk_cb_open(false));
    char* got = xvtk_cb_get_data(CB_APPL, "KAL1", &size);
    ASSERT_NE(got, nullptr);
    // Compared by the returned size, since the block contains zeros.
    EXPECT_EQ(std::string(got, size_t(size)), std::string(block, 5));
    got = xvtk_cb_get_data(CB_TEXT, nullptr, &size);
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got,
                 "Gr\xF6\xDF"
                 "e \x80");
    // The 16 bytes put come back as 8: text ends at its first zero, and the size counts that zero.
    EXPECT_EQ(size, 8);
    EXPECT_EQ(xvtk_cb_get_data(CB_APPL, "KAL2", &size), nullptr);
    // A format that is absent gives null and also sets the size to 0, so the earlier 8 does not
    // linger.
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(xvtk_cb_put_data(CB_TEXT, nullptr, 1));  // open for reading
    xvtk_cb_close();

    // Writing again replaces what was there.
    ASSERT_TRUE(xvtk_cb_open(true));
    std::memcpy(xvtk_cb_alloc_data(3), "ab", 3);
    EXPECT_TRUE(xvtk_cb_put_data(CB_TEXT, nullptr, 3));
    xvtk_cb_close();
    // Only text was written this time, so the old KAL1 block must be gone as well.
    EXPECT_FALSE(xvtk_cb_has_format(CB_APPL, "KAL1"));

    // Lines end with LF on the desktop and with CR LF here.
    ASSERT_TRUE(xvtk_cb_open(true));
    // Holds all three line endings, CR LF, a lone CR and a lone LF, in 7 characters and the ending
    // zero.
    std::memcpy(xvtk_cb_alloc_data(8), "a\r\nb\rc\n", 8);
    EXPECT_TRUE(xvtk_cb_put_data(CB_TEXT, nullptr, 8));
    xvtk_cb_close();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a\nb\nc\n"));
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny\r\n"));
    ASSERT_TRUE(xvtk_cb_open(false));
    // Both endings come out as CR LF; the pair already present after y is not doubled.
    EXPECT_STREQ(xvtk_cb_get_data(CB_TEXT, nullptr, &size), "x\r\ny\r\n");
    xvtk_cb_close();
}

// The offscreen platform's clipboard lives in one process: two programs share one on a desktop,
// here a virtual X server of the test's own.
TEST_F(Shell, OwnFormatPutByOneProgramIsReadByAnother) {
    kaltest::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.started()) << "Xvfb is missing (Debian package xvfb)";
    std::vector<std::string> env = desktop.environment();

    // Under X11 the program that copied serves the data on request, so the owner has to stay alive
    // while the reader asks.
    kaltest::Child owner({KAL_XVT_CB_PEER, "put", "KAL1", "4b000180ff00",
                          "Gr\xF6\xDF"
                          "e"},
                         env);
    // Waits until the data is on the clipboard before the reader is started.
    ASSERT_EQ(owner.line(), "ready");
    kaltest::Child reader({KAL_XVT_CB_PEER, "get", "KAL1"}, env);
    // The bytes come back in hex, with the zeros in the middle and at the end preserved.
    EXPECT_EQ(reader.line(), "4b000180ff00");
    EXPECT_EQ(reader.line(), "4772f6df6500");  // Windows-1252 again, with its ending zero
    EXPECT_EQ(reader.wait(), 0);

    // The end of the session reaches the owner as the quit event, and it ends.
    owner.signal(SIGTERM);
    EXPECT_EQ(owner.line(), "quit");
    // An orderly end with status 0, not death by the signal.
    EXPECT_EQ(owner.wait(), 0);
}

// --- file, directory and colour dialogs ---------------------------------------------------------

class Dialogs : public Shell {
  protected:
    void SetUp() override {
        Shell::SetUp();
        dir = kaltest::makeScratchDir("xvt-dialogs");
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directory(dir + "/Logos");
        // One file matches the dialogs' *.kal filter apart from the case of its letters, the other
        // does not.
        for (const char* name : {"a.KAL", "b.txt"})
            std::ofstream(dir + "/" + name) << "x";
        // Clears the record, so the name starts out empty; directory and type are filled in next.
        std::memset(&fs, 0, sizeof fs);
        ASSERT_TRUE(xvt_fsys_convert_str_to_dir(dir.c_str(), &fs.dir));
        std::strcpy(fs.type, "KAL");
    }
    // The toolkit is shut down first, so the directory is removed only after its dialogs are done
    // with it.
    void TearDown() override {
        Shell::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    FILE_SPEC fs{};
};

TEST_F(Dialogs, OpenDialogTakesAnExistingFileAndItsType) {
    XVT_FILE_DLG d{};
    d.title =
        "\xD6"
        "ffnen";
    // Pairs of label and pattern, each part ended by a bar. The index counts from 0, so 1 starts
    // at "Alle Dateien".
    d.filter = "Dokumente (*.KAL)|*.kal|Alle Dateien (*.*)|*.*|";
    d.filter_index = 1;
    d.ok_text =
        "\xD6"
        "ffnen";
    d.name_label = "Dateiname:";
    bool missingRefused = false;
    // Runs inside xvt_dm_post_file_open, so the locals it captures by reference are still alive.
    xvt_test_on_next_modal([&](WINDOW dlg) {
        // A refused name leaves the dialog open, which is why a second choice can follow in the
        // same script.
        missingRefused = !xvt_test_choose_file(dlg, "fehlt.KAL");
        EXPECT_TRUE(xvt_test_choose_file(dlg, "a.KAL", 0));
    });
    ASSERT_EQ(xvt_dm_post_file_open(&fs, &d), FL_OK);
    EXPECT_TRUE(missingRefused);
    const XvtModalRecord& shown = xvt_test_last_modal();
    EXPECT_EQ(shown.title,
              "\xD6"
              "ffnen");
    EXPECT_EQ(shown.directory, dir);
    // The dialog appends the pattern in brackets to the label, even where the label already names
    // one.
    EXPECT_EQ(shown.filters,
              (std::vector<std::string>{"Dokumente (*.KAL) (*.kal)", "Alle Dateien (*.*) (*.*)"}));
    EXPECT_EQ(shown.filter, 1);
    EXPECT_EQ(shown.labels.at("ok"),
              "\xD6"
              "ffnen");
    EXPECT_EQ(shown.labels.at("name"), "Dateiname:");
    char text[SZ_PATH];
    xvt_fsys_convert_dir_to_str(&fs.dir, text, sizeof text);
    EXPECT_EQ(text, dir);
    EXPECT_STREQ(fs.name, "a.KAL");
    EXPECT_STREQ(fs.type, "KAL");  // stays
    // The script switched to filter 0, and the caller's record reports that back in place of the 1
    // it went in with.
    EXPECT_EQ(d.filter_index, 0);

    // Cancel leaves the record as it was.
    FILE_SPEC before = fs;
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_cancel(dlg)); });
    EXPECT_EQ(xvt_dm_post_file_open(&fs, &d), FL_CANCEL);
    // Compares the whole record, so a change to directory or type on cancel would show as well.
    EXPECT_EQ(std::memcmp(&before, &fs, sizeof fs), 0);
    EXPECT_EQ(xvt_test_last_modal().name, "a.KAL");  // it started with the record's name
}

TEST_F(Dialogs, SaveDialogAddsTheDefaultExtension) {
    XVT_FILE_DLG d{};
    d.filter = "Dokumente (*.KAL)|*.kal|";
    d.default_ext = "KAL";
    // The name has no extension, so the default is added with a dot: "neu" becomes "neu.KAL".
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, "neu")); });
    ASSERT_EQ(xvt_dm_post_file_save(&fs, &d), FL_OK);
    EXPECT_STREQ(fs.name, "neu.KAL");
    // An existing file is taken without a question.
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, "b.txt")); });
    ASSERT_EQ(xvt_dm_post_file_save(&fs, &d), FL_OK);
    // A name with an extension of its own keeps it, although it differs from the default.
    EXPECT_STREQ(fs.name, "b.txt");
    // Two posts, two dialogs: a question about overwriting b.txt would have made it three.
    EXPECT_EQ(xvt_test_modal_count(), 2);
}

TEST_F(Dialogs, DirectoryDialogAnswersTheFolderWithoutSeparator) {
    // A copy of the fixture's directory, which serves as the starting folder and is overwritten
    // with the answer.
    DIRECTORY chosen = fs.dir;
    xvt_test_on_next_modal(
        [&](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, (dir + "/Logos/").c_str())); });
    ASSERT_EQ(xvt_dm_post_dir_sel(&chosen, "Verzeichnis"), FL_OK);
    char text[SZ_PATH];
    xvt_fsys_convert_dir_to_str(&chosen, text, sizeof text);
    // The choice was made with a slash at the end; the answer comes without it.
    EXPECT_EQ(text, dir + "/Logos");
    EXPECT_EQ(xvt_test_last_modal().title, "Verzeichnis");
}

TEST_F(Dialogs, ColourDialogStartsAtTheColourAndAnswersTheChoice) {
    COLOR c = 0x00123456;
    xvt_test_on_next_modal(
        [](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_colour(dlg, 0x00FF8000)); });
    ASSERT_TRUE(xvt_dm_post_color_sel(&c));
    // The record keeps the colour the dialog opened with, the one passed in.
    EXPECT_EQ(xvt_test_last_modal().colour, 0x00123456u);
    EXPECT_EQ(c, 0x00FF8000u);
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_cancel(dlg)); });
    // Cancel answers false and leaves the previous choice in c.
    EXPECT_FALSE(xvt_dm_post_color_sel(&c));
    EXPECT_EQ(c, 0x00FF8000u);
}

TEST_F(Dialogs, TheToolkitsOwnDialogTextsSpeakTheLanguageSet) {
    // Opens a save dialog just to read its labels and cancels it. The labels are returned as a
    // copy, so the German set survives the second dialog.
    auto shownLabels = [this] {
        xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_cancel(dlg)); });
        XVT_FILE_DLG d{};
        // Only the filter is given; the labels are left null, so the toolkit fills in its own.
        d.filter = "Dokumente (*.KAL)|*.kal|";
        EXPECT_EQ(xvt_dm_post_file_save(&fs, &d), FL_CANCEL);
        return xvt_test_last_modal().labels;
    };
    xvt_app_set_language("de");
    std::map<std::string, std::string> german = shownLabels();
    // Null returns to the default language, English, which also keeps German from carrying over.
    xvt_app_set_language(nullptr);
    std::map<std::string, std::string> english = shownLabels();
    EXPECT_EQ(german.at("cancel"), "Abbrechen");
    EXPECT_EQ(german.at("look in"), "Suchen in:");
    EXPECT_EQ(german.at("ok"), "S&peichern");
    EXPECT_EQ(english.at("cancel"), "Cancel");
}

TEST_F(Dialogs, DialogWithoutScriptIsCancelledAndCounted) {
    // With no script waiting the dialog cancels itself instead of holding up the test run. Null
    // options are accepted too.
    EXPECT_EQ(xvt_dm_post_file_open(&fs, nullptr), FL_CANCEL);
    // TearDown compares the count with this, so the one unanswered dialog is expected here and
    // would be a failure elsewhere.
    expectedUnanswered = 1;
}

}  // namespace
