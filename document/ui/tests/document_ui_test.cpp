/*
 * Tests small window services of a document: handle marks, the state of the modifier keys,
 * invalidated areas, menu titles and the dialog for multiple copies. Each test works on a fresh
 * document tied to the fixture's painted window. Several take the window away to show that the
 * same calls accept a hidden document. The dialog tests register their answer first, because the
 * handler runs inside the modal call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "document/document.h"
#include "document/ui/doc_keys.h"
#include "document/ui/doc_window.h"
#include "document/ui/multicopy_dialog.h"
#include "ui_fixture.h"

namespace {

// A document shown in a plain window painted all over in the background colour.
class DocumentUi : public PaintedWindowTest {
  protected:
    void SetUp() override {
        PaintedWindowTest::SetUp();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->window = win;
    }

    std::unique_ptr<Document> doc;
};

TEST_F(DocumentUi, HandleMarksInvertAndDrawingTwiceRestores) {
    // The whole window is noted, so the comparison after the second drawing also catches pixels
    // changed outside the mark.
    const std::vector<COLOR> before = pixels();
    const Rect16 mark{20, 20, 25, 25};
    for (int16_t filled : {1, 0}) {
        docwin_drawHandleMark(doc.get(), &mark, filled);
        EXPECT_NE(xvt_test_get_pixel(win, 20, 20), kBackground);
        // A filled mark inverts its inside too; a hollow one only its edge.
        EXPECT_EQ(xvt_test_get_pixel(win, 22, 22) != kBackground, filled == 1);
        EXPECT_EQ(xvt_test_get_pixel(win, 30, 30), kBackground);
        docwin_drawHandleMark(doc.get(), &mark, filled);
        EXPECT_EQ(pixels(), before);
    }
}

// The keys held now, whatever event runs: 0x8000 for each key down, the Alt state answered.
TEST_F(DocumentUi, ModifierKeysAreReadFromTheKeyboard) {
    const struct {
        bool shift, control, alt;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, true}};
    for (const auto& c : cases) {
        xvt_test_set_modifiers(c.shift, c.control, c.alt);
        // As a signed 16-bit value 0x8000 is negative, so these fields must be tested against zero
        // and not with a greater-than.
        EXPECT_EQ(sys_readModifierKeys(doc.get()), c.alt ? int16_t(0x8000) : 0);
        EXPECT_EQ(doc->shiftDown, c.shift ? int16_t(0x8000) : 0);
        EXPECT_EQ(doc->controlDown, c.control ? int16_t(0x8000) : 0);
        EXPECT_EQ(doc->altDown, c.alt ? int16_t(0x8000) : 0);
    }
    // Releases the keys again. Without a document the call still answers the Alt state and has
    // nowhere to store the others.
    xvt_test_set_modifiers(false, false);
    EXPECT_EQ(sys_readModifierKeys(nullptr), 0);
}

TEST_F(DocumentUi, InvalidatedAreasWaitForTheirUpdate) {
    const Rect16 area{10, 10, 20, 20};
    const Rect16 elsewhere{60, 60, 70, 70};
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &area), 0);
    docwin_invalidateRect(doc.get(), &area);
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &area), 1);
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &elsewhere), 0);
    docwin_update(doc.get());
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &area), 0);
    // A hidden document has no window to invalidate.
    doc->window = nullptr;
    docwin_invalidateRect(doc.get(), &area);
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &area), 0);
}

TEST_F(DocumentUi, MenuItemsTakeTheTitlesTheyAreGiven) {
    // The strings and item arrays come from xvt_mem_alloc because xvt_res_free_menu_tree releases
    // them together with the tree.
    auto text = [](const char* t) {
        char* p = static_cast<char*>(xvt_mem_alloc(std::strlen(t) + 1));
        std::strcpy(p, t);
        return p;
    };
    auto items = [](size_t n) {
        auto* m = static_cast<MENU_ITEM*>(xvt_mem_alloc(n * sizeof(MENU_ITEM)));
        std::memset(static_cast<void*>(m), 0, n * sizeof(MENU_ITEM));
        return m;
    };
    // Each array is one entry longer than its menu; the zeroed last entry marks the end.
    MENU_ITEM* tree = items(2);
    tree[0] = MENU_ITEM{512, text("Bearbeiten"), 0, 0, true, false, false, false, items(3)};
    tree[0].child[0] = MENU_ITEM{513, text("R"), 0, 0, true, false, false, false, nullptr};
    tree[0].child[1] = MENU_ITEM{514, text("W"), 0, 0, true, false, false, false, nullptr};
    xvt_menu_set_tree(win, tree);
    // The tree is freed as soon as it is set, so the window has to keep a copy. The tree fetched
    // below is a separate one too and is freed by the test.
    xvt_res_free_menu_tree(tree);

    docwin_setMenuItemTitle(doc.get(), 513, "~Drehen\tStrg+Z");
    MENU_ITEM* got = xvt_menu_get_tree(win);
    ASSERT_NE(got, nullptr);
    // Only the item with the given number changes; its neighbour keeps its title.
    EXPECT_STREQ(got[0].child[0].text, "~Drehen\tStrg+Z");
    EXPECT_STREQ(got[0].child[1].text, "W");
    xvt_res_free_menu_tree(got);
    // A hidden document has no window and no menu.
    doc->window = nullptr;
    docwin_setMenuItemTitle(doc.get(), 514, "X");
}

TEST_F(DocumentUi, MultipleCopyOffersOkOnlyForMoreThanOneObject) {
    MultipleCopyValues values{2, 2, 10.0, 10.0};
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, MULTICOPY_COUNT_X), "    2");
        EXPECT_EQ(xvt_test_ctl_text(dlg, MULTICOPY_GAP_Y), " 10.000");
        xvt_test_type(dlg, MULTICOPY_COUNT_X, "1");
        xvt_test_type(dlg, MULTICOPY_COUNT_Y, "1");
        // One by one would make a single object, so OK cannot be pressed. Three by one makes three
        // and it can.
        EXPECT_FALSE(xvt_test_press(dlg, 1));
        xvt_test_type(dlg, MULTICOPY_COUNT_X, "3");
        // A decimal comma is accepted and read as 5.5, while the fields themselves show a point.
        xvt_test_type(dlg, MULTICOPY_GAP_X, "5,5");
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(obj_multipleCopyDialog(doc.get(), &values), 1);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_MULTICOPY);
    EXPECT_EQ(values.countX, 3);
    EXPECT_EQ(values.countY, 1);
    EXPECT_EQ(values.gapX, 5.5);
    EXPECT_EQ(values.gapY, 10.0);

    // Button 2 cancels: the dialog returns 0 and the count keeps the value it was given.
    xvt_test_answer_next(2);
    MultipleCopyValues kept{2, 2, 10.0, 10.0};
    EXPECT_EQ(obj_multipleCopyDialog(doc.get(), &kept), 0);
    EXPECT_EQ(kept.countX, 2);
}

// The gaps are lengths: an inch document shows and takes them in inches, keeps millimetres.
TEST_F(DocumentUi, MultipleCopyGapsAreInTheDocumentsUnit) {
    doc->unit = 1;
    // Shown divided by 25.4: 25.4 mm is 1.000 and 12.7 mm is 0.500. The typed 2 goes back as 2 *
    // 25.4 = 50.8, and the gap that was not touched keeps its value.
    MultipleCopyValues values{2, 2, 25.4, 12.7};
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, MULTICOPY_GAP_X), "  1.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, MULTICOPY_GAP_Y), "  0.500");
        xvt_test_type(dlg, MULTICOPY_GAP_X, "2");
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(obj_multipleCopyDialog(doc.get(), &values), 1);
    EXPECT_DOUBLE_EQ(values.gapX, 50.8);
    EXPECT_DOUBLE_EQ(values.gapY, 12.7);
}

}  // namespace
