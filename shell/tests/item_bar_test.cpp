/*
 * Runs item bars in a window of the XVT test layer, feeds them mouse, key and timer events, and
 * checks their layout, reports and pixels. A bar reports in two ways: to its callback, which
 * recordCall logs in gCalls, and on the message bus, which recordBus logs in gBus. The tests
 * compare these logs whole, so they clear them between steps. gAnswer and gFreeOnClick decide how
 * the callback behaves. A bar must be laid out before it is clicked, because the tests aim at the
 * rectangles that the layout computes.
 */
#include "shell/ui/item_bar.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "core/messages.h"
#include "shell/ui/owner_combo.h"
#include "ui_fixture.h"

namespace {

// One callback report. The defaulted comparison lets a test check a whole log, order included,
// with a single expectation.
struct Call {
    int32_t id, code, value, modifiers;
    bool operator==(const Call&) const = default;
};

struct BusCall {
    int32_t id;
    int16_t value, control, shift;
    bool operator==(const BusCall&) const = default;
};

std::vector<Call> gCalls;
std::vector<BusCall> gBus;
int gDestroyed = 0;
bool gFreeOnClick = false;
// What the callback returns for everything but layout events. A 0 refuses, for example when an
// edit is about to lose the focus.
int16_t gAnswer = 1;

// Layout events are answered with 1 and not logged, so drawing a bar leaves no trace in gCalls and
// a gAnswer of 0 cannot disturb the layout.
int16_t recordCall(ItemBar* bar, int32_t id, int32_t code, int32_t value, int32_t modifiers) {
    if (code == BAR_EV_LAYOUT) return 1;
    gCalls.push_back({id, code, value, modifiers});
    // The bar is gone after this, so nothing below may touch it. The call was logged beforehand.
    if (gFreeOnClick && code == BAR_EV_CLICK) bar_free(bar);
    return gAnswer;
}

// Item events are copied field by field into the log, so nothing keeps a pointer into the sender's
// record. Destroyed bars are only counted.
int32_t recordBus(uint32_t code, intptr_t data, void*) {
    if (code == MSG_BAR_ITEM_EVENT) {
        auto* rec = reinterpret_cast<const BusBarRecord*>(data);
        gBus.push_back({rec->itemId, rec->value, rec->control, rec->shift});
    }
    if (code == MSG_BAR_DESTROY) ++gDestroyed;
    return 0;
}

// The bars have no window procedure of their own here: every event of the window goes to the bar
// module, including the size events that lay the bars out again.
long barWindow(WINDOW win, EVENT* ep) {
    return bar_handleEvent(win, ep);
}

class ItemBarTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_NE(message_register(recordBus, MSG_CLASS_BAR, 100, nullptr), nullptr);
        EXPECT_EQ(bar_initModule(600, 91), 0);
        // The order is top, left, bottom, right, so the window is 400 wide and 200 high. The
        // expected positions in the tests rest on these numbers.
        RCT r{0, 0, 200, 400};
        win = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, barWindow, 0);
        // The logs are globals and outlive a test, so each one starts by emptying them and
        // restoring the default answers.
        gCalls.clear();
        gBus.clear();
        gFreeOnClick = false;
        gAnswer = 1;
        gDestroyed = 0;
    }
    void TearDown() override {
        // Freeing a bar takes it out of the module's list, so the loop keeps taking the first one
        // until none is left. This also covers a bar that its own callback has already freed.
        while (bar_module().first)
            bar_free(bar_module().first);
        // The bars go first, then their module and only then the bus, since freeing a bar still
        // sends its destroy message.
        bar_cleanupModule();
        message_cleanupModule();
        UiTest::TearDown();
    }

    // Copies the given items over the ones bar_new made but keeps the ids it handed out, so in
    // such a bar item i has the id i. The final draw with mode 0 computes the rectangles; a test
    // that reads pixels draws again with mode 1.
    ItemBar* newBar(std::vector<BarItem> items, int32_t flags = 0) {
        ItemBar* bar = bar_new(win, int32_t(items.size()), flags, recordCall);
        for (size_t i = 0; i < items.size(); ++i) {
            int32_t id = bar->items[i].id;
            bar->items[i] = items[i];
            bar->items[i].id = id;
        }
        bar_draw(bar, 0);
        return bar;
    }
    static BarItem item(int32_t kind, uint32_t flags = 0, int32_t width = 0) {
        BarItem it{};
        it.kind = kind;
        it.flags = flags;
        it.width = width;
        return it;
    }
    // A point takes the vertical coordinate first, hence top and bottom before left and right.
    static PNT centre(const BarItem& it) {
        return PNT{short((it.top + it.bottom) / 2), short((it.left + it.right) / 2)};
    }
    // Press and release at the same point, which is what a button needs to report a click.
    void click(PNT at, bool shift = false) {
        xvt_test_mouse(win, E_MOUSE_DOWN, at, 0, shift);
        xvt_test_mouse(win, E_MOUSE_UP, at, 0, shift);
    }

    WINDOW win = NULL_WIN;
};

// Ids and positions are separate things: a new item gets the next free id, here 3 and then 4,
// wherever it is inserted. Without a mark it goes to the end.
TEST_F(ItemBarTest, AddedItemsGetNewIdsAtTheInsertionMark) {
    ItemBar* bar = bar_new(win, 3, 0, recordCall);
    BarItem d = item(BAR_KIND_ICON);
    EXPECT_EQ(bar_addItem(bar, &d), 3);
    EXPECT_EQ(bar_addItem(bar, &d), 4);
    // The first item added to the end is set off by a gap of 6, the one after it follows without a
    // gap.
    EXPECT_EQ(bar->items[3].gap, 6);
    EXPECT_EQ(bar->items[4].gap, 0);

    ItemBar* marked = bar_new(win, 3, 0, recordCall);
    marked->mark = 1;
    EXPECT_EQ(bar_addItem(marked, &d), 3);
    // The mark moves on with each insertion, so the two new items stand at positions 1 and 2 in
    // the order they were added. The old item with id 2 is pushed from position 2 to 4.
    EXPECT_EQ(bar_findItem(marked, 3), 1);
    EXPECT_EQ(bar_addItem(marked, &d), 4);
    EXPECT_EQ(bar_findItem(marked, 4), 2);
    EXPECT_EQ(bar_findItem(marked, 2), 4);  // the old items moved up
    EXPECT_EQ(bar_findItem(marked, 7), -1);
    EXPECT_EQ(bar_findItem(marked, -1), -1);

    bar_setItemText(marked, 3, "abcdefghijklmnopqrstuvwxyz1234");
    // Of the 30 characters 19 are kept, a to s, and the text stays terminated.
    EXPECT_STREQ(bar_item(marked, 3)->value.text, "abcdefghijklmnopqrs");
    bar_setItemValue(marked, 99, 5);  // an id the bar does not hold changes nothing
    EXPECT_EQ(bar_getItemFlags(marked, 99), 0u);
}

// The expected positions use a margin of 6 pixels at both ends of the bar and a width of 21 for an
// icon button.
TEST_F(ItemBarTest, LayoutAlignsRowsAndDropsWhatDoesNotFit) {
    ItemBar* bar =
        newBar({item(BAR_KIND_ICON_BUTTON, BAR_ITEM_RIGHT), item(BAR_KIND_TEXT_BUTTON, 0, 300)});
    EXPECT_EQ(bar->rect.right, 400);
    EXPECT_EQ(bar->items[0].right, 400 - 6);
    EXPECT_EQ(bar->items[0].right - bar->items[0].left, 21);
    EXPECT_EQ(bar->items[1].left, 6);
    EXPECT_FALSE(bar->items[1].flags & BAR_ITEM_OUT);

    // 300 pixels do not fit into a 250-pixel window less 10; they come back when it grows.
    RCT narrow{0, 0, 200, 250};
    xvt_vobj_move(win, &narrow);
    bar_draw(bar, 0);
    EXPECT_TRUE(bar->items[1].flags & BAR_ITEM_OUT);
    // An item that does not fit keeps its place in the array; its rectangle is just moved far to
    // the left of the window.
    EXPECT_LT(bar->items[1].right, -4000);
    EXPECT_EQ(bar->items[0].right, 250 - 6);
    // Nor under the right-aligned items: at 330 pixels the button would reach under the icon.
    RCT close{0, 0, 200, 330};
    xvt_vobj_move(win, &close);
    EXPECT_TRUE(bar->items[1].flags & BAR_ITEM_OUT);
    EXPECT_EQ(bar->items[0].right, 330 - 6);
    RCT wide{0, 0, 200, 400};
    xvt_vobj_move(win, &wide);
    EXPECT_FALSE(bar->items[1].flags & BAR_ITEM_OUT);  // the size event laid it out again
    EXPECT_EQ(bar->items[1].left, 6);

    // Height and width from the content: two rows of H = 21.
    ItemBar* measured = newBar({item(BAR_KIND_ICON), item(BAR_KIND_ICON, BAR_ITEM_NEW_ROW)},
                               BAR_F_HEIGHT_DOWN | BAR_F_WIDTH_RIGHT);
    // Each row takes 21 pixels and 2 more, and 2 are added once: 48 in all. The width is the
    // margin of 6, an icon of 15 and 3 behind it, which is 24.
    EXPECT_EQ(measured->rect.bottom - measured->rect.top, 2 * (21 + 2) + 2);
    EXPECT_EQ(measured->rect.right - measured->rect.left, 6 + 15 + 3);
    EXPECT_EQ(measured->items[1].top - measured->items[0].top, 21 + 2);
}

// The pressed state follows the pointer while the button is held: it goes when the pointer leaves
// and returns when it comes back. Only the place of the release decides whether a click is
// reported.
TEST_F(ItemBarTest, ButtonsClickOnlyWhenReleasedOverThemselves) {
    ItemBar* bar =
        newBar({item(BAR_KIND_ICON_BUTTON), item(BAR_KIND_ICON_BUTTON, BAR_ITEM_TOGGLE)});
    bar_draw(bar, 1);
    const PNT on = centre(bar->items[0]);
    const PNT off{150, 300};
    xvt_test_mouse(win, E_MOUSE_DOWN, on);
    EXPECT_TRUE(bar->items[0].flags & BAR_ITEM_PRESSED);
    xvt_test_mouse(win, E_MOUSE_MOVE, off);
    EXPECT_FALSE(bar->items[0].flags & BAR_ITEM_PRESSED);
    xvt_test_mouse(win, E_MOUSE_UP, off);
    EXPECT_TRUE(gCalls.empty());
    EXPECT_TRUE(gBus.empty());
    // Tracking ends with the release even when no click came of it, otherwise the next mouse move
    // would still belong to the old press.
    EXPECT_FALSE(bar->flags & BAR_F_TRACKING);

    xvt_test_mouse(win, E_MOUSE_DOWN, on);
    xvt_test_mouse(win, E_MOUSE_MOVE, off);
    xvt_test_mouse(win, E_MOUSE_MOVE, on);
    EXPECT_TRUE(bar->items[0].flags & BAR_ITEM_PRESSED);
    xvt_test_mouse(win, E_MOUSE_UP, on, 0, true);
    // The release was made with Shift, which is the 1 in the callback's modifiers and in the last
    // field of the bus record. The callback's value is 0 for a click, while the bus carries 1.
    EXPECT_EQ(gCalls, (std::vector<Call>{{0, BAR_EV_CLICK, 0, 1}}));
    EXPECT_EQ(gBus, (std::vector<BusCall>{{0, 1, 0, 1}}));
    EXPECT_FALSE(bar->items[0].flags & BAR_ITEM_PRESSED);

    // A pressed toggle clicked flips to 0 on the callback and on the bus.
    gCalls.clear();
    gBus.clear();
    // Setting the state from the program reports nothing. The logs compared below hold only what
    // the click itself caused.
    bar_setPressed(bar, 1, 1);
    click(centre(bar->items[1]));
    EXPECT_EQ(gCalls, (std::vector<Call>{{1, BAR_EV_TOGGLE, 0, 0}}));
    EXPECT_EQ(gBus, (std::vector<BusCall>{{1, 0, 0, 0}}));
    EXPECT_FALSE(bar->items[1].flags & BAR_ITEM_PRESSED);
    click(centre(bar->items[1]));
    EXPECT_EQ(gCalls.back(), (Call{1, BAR_EV_TOGGLE, 1, 0}));

    // A disabled button takes no click.
    gCalls.clear();
    bar_setEnabled(bar, 0, 0);
    click(on);
    EXPECT_TRUE(gCalls.empty());
}

// After the callback has freed the bar there is no item left to describe, so the click must not go
// out on the bus. The bar's end is announced exactly once.
TEST_F(ItemBarTest, CallbackThatFreesItsBarSendsNoBusMessage) {
    ItemBar* bar = newBar({item(BAR_KIND_TEXT_BUTTON, 0, 40)});
    gFreeOnClick = true;
    click(centre(bar->items[0]));
    EXPECT_EQ(gCalls.size(), 1u);
    EXPECT_TRUE(gBus.empty());
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(bar_module().first, nullptr);
}

// An edit is made in two steps: bar_createEdit makes the text field and fills in the item, and
// bar_addItem puts that item into the bar and gives it its id. The field handle is kept to read
// the text directly.
TEST_F(ItemBarTest, ActiveEditTakesNumberKeysOnly) {
    ItemBar* bar = newBar({});
    BarItem d{}, e{};
    TXEDIT first = bar_createEdit(bar, &d, 8, 0);
    ASSERT_NE(first, nullptr);
    int32_t id = bar_addItem(bar, &d);
    bar_draw(bar, 0);
    ASSERT_EQ(bar_activateEdit(bar, id), 0);
    EXPECT_EQ(gCalls, (std::vector<Call>{{id, BAR_EV_ENTER_EDIT, 0, 0}}));
    gCalls.clear();

    // A letter is swallowed: it neither reaches the field nor causes a report.
    xvt_test_key(win, 'a');
    EXPECT_TRUE(gCalls.empty());
    char text[32];
    EXPECT_STREQ(xvt_tx_get_first_line(first, text, sizeof text), "");
    xvt_test_key(win, '7');
    EXPECT_EQ(gCalls, (std::vector<Call>{{id, BAR_EV_EDIT_KEY, 0, 0}}));
    EXPECT_STREQ(xvt_tx_get_first_line(first, text, sizeof text), "7");

    // Tab in the only edit leaves it and enters it again.
    gCalls.clear();
    xvt_test_key(win, K_TAB);
    EXPECT_EQ(gCalls,
              (std::vector<Call>{{id, BAR_EV_LEAVE_EDIT, 0, 0}, {id, BAR_EV_ENTER_EDIT, 0, 0}}));

    // With a second edit, Tab moves on; a refusal to leave keeps the focus.
    TXEDIT second = bar_createEdit(bar, &e, 8, 0);
    int32_t id2 = bar_addItem(bar, &e);
    bar_draw(bar, 0);
    gCalls.clear();
    // With the callback refusing, the leave report is the last one. No enter report follows for
    // the second edit, and the active item stays the same.
    gAnswer = 0;
    xvt_test_key(win, K_TAB);
    EXPECT_EQ(gCalls, (std::vector<Call>{{id, BAR_EV_LEAVE_EDIT, 0, 0}}));
    EXPECT_EQ(bar->items[bar->active].id, id);
    gAnswer = 1;
    xvt_test_key(win, K_TAB);
    EXPECT_EQ(bar->items[bar->active].id, id2);
    xvt_test_key(win, '3');
    EXPECT_STREQ(xvt_tx_get_first_line(second, text, sizeof text), "3");
    EXPECT_STREQ(xvt_tx_get_first_line(first, text, sizeof text), "7");

    // A comma is read as the decimal sign, so "1,5" becomes 1.5. Written back, a number gets a
    // point and three decimals, as 2.25 becomes "2.250".
    xvt_test_type_tx(first, "1,5");
    EXPECT_DOUBLE_EQ(bar_getItemDouble(bar, id), 1.5);
    bar_setItemDouble(bar, id2, 2.25);
    EXPECT_STREQ(xvt_tx_get_first_line(second, text, sizeof text), "2.250");
    bar_setItemInt(bar, id2, -12);
    EXPECT_EQ(bar_getItemInt(bar, id2), -12);
}

// An edit takes part in the focus only through its item, so a click into its rectangle must
// activate it just as bar_activateEdit does.
TEST_F(ItemBarTest, ClickOnAnEditMakesItActive) {
    ItemBar* bar = newBar({item(BAR_KIND_ICON_BUTTON)});
    BarItem d{};
    bar_createEdit(bar, &d, 8, 0);
    int32_t id = bar_addItem(bar, &d);
    bar_draw(bar, 0);
    click(centre(*bar_item(bar, id)));
    EXPECT_EQ(gCalls, (std::vector<Call>{{id, BAR_EV_ENTER_EDIT, 0, 0}}));
    // Pressing a button asks the edit to let go first.
    gCalls.clear();
    click(centre(bar->items[0]));
    // The order matters: the edit is left before the click is reported, so the click's handler
    // finds the input finished.
    EXPECT_EQ(gCalls, (std::vector<Call>{{id, BAR_EV_LEAVE_EDIT, 0, 0}, {0, BAR_EV_CLICK, 0, 0}}));
}

// A combo is a native control next to the bar's own drawing. The layout must therefore move the
// control to the item's rectangle, and the next item starts 3 pixels behind it.
TEST_F(ItemBarTest, CombosFollowTheLayoutAndReportChoices) {
    ItemBar* bar = newBar({});
    BarItem c{}, after = item(BAR_KIND_ICON);
    OwnerCombo* combo = bar_createCombo(bar, &c, 160, 150, 0, 0);
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(combo->native, NULL_WIN);
    const int32_t id = bar_addItem(bar, &c);
    const int32_t next = bar_addItem(bar, &after);
    char names[] = "Eins|Zwei";
    ctl_setComboTextItems(combo, names, '|');
    bar_draw(bar, 0);
    const BarItem& it = *bar_item(bar, id);
    RCT placed;
    xvt_vobj_get_outer_rect(combo->native, &placed);
    EXPECT_EQ(placed.left, it.left);
    EXPECT_EQ(placed.top, it.top);
    EXPECT_EQ(bar_item(bar, next)->left, it.right + 3);

    // The choice is reported with its index counted from 0, so 1 stands for "Zwei".
    EXPECT_TRUE(xvt_test_select(win, combo->controlId, 1, false));
    EXPECT_EQ(gCalls, (std::vector<Call>{{id, BAR_EV_COMBO, 1, 0}}));

    // Hidden, the combo keeps its place; removed, it gives it up.
    bar_setHidden(bar, id, 1);
    bar_draw(bar, 0);
    EXPECT_FALSE(xvt_vobj_is_visible(combo->native));
    EXPECT_EQ(bar_item(bar, next)->left, it.right + 3);
    bar_setHidden(bar, id, 0);
    // This second way of hiding marks the item as out of the layout, so the item after it moves to
    // the left margin at 6.
    bar_setHidden2(bar, id, 1);
    bar_draw(bar, 0);
    EXPECT_FALSE(xvt_vobj_is_visible(combo->native));
    EXPECT_TRUE(bar_getItemFlags(bar, id) & BAR_ITEM_OUT);
    EXPECT_EQ(bar_item(bar, next)->left, 6);
}

// Three icon buttons with tooltips, two side by side on the left and one at the right edge. The
// tests look for a tooltip by its pixels below an item.
class BarTipTest : public ItemBarTest {
  protected:
    void SetUp() override {
        ItemBarTest::SetUp();
        // The copies are made before any tooltip is set, so each button gets its own text. The
        // texts are literals, which matters because the item holds only their address.
        BarItem left = item(BAR_KIND_ICON_BUTTON), next = left, right = left;
        left.tooltip = reinterpret_cast<intptr_t>("Links");
        next.tooltip = reinterpret_cast<intptr_t>("Daneben");
        right.flags = BAR_ITEM_RIGHT;
        right.tooltip = reinterpret_cast<intptr_t>("Rechts am Rand");
        bar = newBar({left, next, right}, BAR_F_HEIGHT_DOWN);
        // Painted now, so that the pixels taken before a tooltip appears are those of the finished
        // bar.
        bar_draw(bar, 1);
        xvt_scr_set_focus_vobj(win);
    }
    // Fires the tooltip timer by hand, so no test has to wait for real time. It fails if the timer
    // has stopped before the given number of ticks.
    void rest(int ticks) {
        for (int i = 0; i < ticks; ++i)
            ASSERT_TRUE(xvt_test_fire_timer(bar_module().tips.timer));
    }
    // The tooltip's fill below item i, 2 pixels into it.
    COLOR below(int i) {
        const BarItem& it = bar->items[i];
        // The box starts 4 pixels to the left of the item and 12 below it; 2 pixels further in
        // lies its fill, past the black frame.
        return xvt_test_get_pixel(win, it.left - 4 + 2, it.bottom + 12 + 2);
    }

    ItemBar* bar = nullptr;
};

TEST_F(BarTipTest, TooltipShowsAfterASecondOfRestAndNeighboursAtOnce) {
    const COLOR before = below(0);
    xvt_test_mouse(win, E_MOUSE_MOVE, centre(bar->items[0]));
    // At 100 milliseconds a tick, the second of rest is ten ticks: after nine nothing shows, and
    // the tenth brings the tooltip.
    EXPECT_EQ(xvt_test_timer_interval(bar_module().tips.timer), 100);
    rest(9);
    EXPECT_EQ(below(0), before);
    rest(1);
    EXPECT_EQ(below(0), 0xFFFF7Fu);

    xvt_test_mouse(win, E_MOUSE_MOVE, centre(bar->items[1]));
    // No tick was fired in between: while one tooltip is showing, the next one appears with the
    // mouse move itself.
    EXPECT_EQ(below(1), 0xFFFF7Fu);
    EXPECT_EQ(below(0), before);  // the first one's pixels are back

    xvt_test_mouse(win, E_MOUSE_MOVE, PNT{150, 200});
    EXPECT_EQ(below(1), before);
    // Once the pointer is off the items the timer is released, so an idle bar gets no ticks.
    EXPECT_EQ(bar_module().tips.timer, 0);
}

TEST_F(BarTipTest, TooltipNearTheRightEdgeEndsFivePixelsInside) {
    const BarItem& it = bar->items[2];
    xvt_test_mouse(win, E_MOUSE_MOVE, centre(it));
    rest(10);
    const int y = it.bottom + 12 + 2;
    // Five pixels stay free at the edge, columns 395 to 399. The frame therefore ends in column
    // 394 and the fill in column 393.
    EXPECT_EQ(xvt_test_get_pixel(win, 400 - 6, y), 0u);  // the black frame's last column
    EXPECT_EQ(xvt_test_get_pixel(win, 400 - 7, y), 0xFFFF7Fu);
    EXPECT_NE(xvt_test_get_pixel(win, 400 - 5, y), 0u);
    // A press hides it.
    xvt_test_mouse(win, E_MOUSE_DOWN, centre(it));
    EXPECT_NE(xvt_test_get_pixel(win, 400 - 7, y), 0xFFFF7Fu);
    xvt_test_mouse(win, E_MOUSE_UP, centre(it));
}

// Both items are painted over in red without the bar knowing. After a draw with mode 2 the red is
// still on the unchanged item and gone from the one whose value was set.
TEST_F(ItemBarTest, ChangePaintRedrawsOnlyChangedItems) {
    ItemBar* bar = newBar({item(BAR_KIND_INTEGER, 0, 4), item(BAR_KIND_INTEGER, 0, 4)});
    bar_draw(bar, 1);
    const BarItem& a = bar->items[0];
    const BarItem& b = bar->items[1];
    auto cover = [&](const BarItem& it) {
        CBRUSH red{PAT_SOLID, 0xFF0000};
        xvt_dwin_set_cbrush(win, &red);
        xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
        RCT r{it.top, it.left, it.bottom, it.right};
        xvt_dwin_draw_rect(win, &r);
    };
    cover(a);
    cover(b);
    bar_setItemValue(bar, 1, 42);
    bar_draw(bar, 2);
    EXPECT_EQ(xvt_test_get_pixel(win, a.left + 3, a.top + 3), 0xFF0000u);
    EXPECT_NE(xvt_test_get_pixel(win, b.left + 3, b.top + 3), 0xFF0000u);
}

// A progress bar's value is a percentage, and values outside the range are drawn as the nearest
// end: 150 as full and -5 as empty.
TEST_F(ItemBarTest, SwatchesAndProgressBarsShowTheirValues) {
    BarItem white = item(BAR_KIND_SWATCH), progress = item(BAR_KIND_PROGRESS, 0, 100);
    white.value.i = 0xFFFFFF;
    ItemBar* bar = newBar({white, progress, progress});
    bar->items[1].value.i = 150;
    bar->items[2].value.i = -5;
    bar_draw(bar, 1);
    const BarItem& s = bar->items[0];
    EXPECT_EQ(xvt_test_get_pixel(win, s.left + 2, s.top + 2), 0x7F7F7Fu);  // its outline
    EXPECT_EQ(xvt_test_get_pixel(win, s.left + 4, (s.top + s.bottom) / 2), 0xFFFFFFu);
    const BarItem& full = bar->items[1];
    const BarItem& empty = bar->items[2];
    // The full bar is probed close to its right end and the empty one close to its left end, the
    // places where a wrong length would show first.
    EXPECT_EQ(xvt_test_get_pixel(win, full.right - 3, full.top + 3), 0x404040u);
    EXPECT_NE(xvt_test_get_pixel(win, empty.left + 3, empty.top + 3), 0x404040u);
}

}  // namespace
