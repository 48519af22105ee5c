// The spacing editor's window on the fixture font, its questions answered by script.
#include "fonts/ui/spacing_editor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>

#include "document/ui/doc_registry.h"
#include "fixture_fonts.h"
#include "fonts/fnt_file.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

namespace fs = std::filesystem;
using fonttest::FIXTURE_FONT;

// Drives a spacing editor window through mouse, keys and buttons and checks the three places where
// a spacing lives: the text in the field, the pending pair value and the signed byte in the pair
// table. The shown value is the byte scaled by height / 240, and a pending value enters the table
// when the pair is left or the font is saved. SetUp creates the window list before it opens the
// editor; TearDown resets the editors before that list and the services. Questions need their
// answer queued before the action that asks them.
class SpacingEditor : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
        services.emplace();
        xvt_test_init();
        ASSERT_EQ(doc_initWindowList(0), 0);
        char name[256] = "KALTEST", dir[76] = "Werkstatt";
        // With a font name given, the editor opens at once and answers 0. The chooser's test at
        // the end sees 1 for a table computed without a window and -1 for Cancel.
        ASSERT_EQ(kern_openEditor(name, dir), 0);
        ASSERT_EQ(kern_module().editors.size(), 1u);
        e = kern_module().editors.back();
        win = e->doc.window;
        xvt_dwin_update(win);
    }
    void TearDown() override {
        kern_resetModule();
        char_freeSharedTable();
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        doc_cleanupWindowList();
        services.reset();
        DriverFixture::TearDown();
    }
    // A click into the grid cell of the code, in its left or right half.
    void clickCell(uint8_t code, int side) {
        // The grid starts at code 32 and has 32 cells of 15 x 18 pixels in a row. 'A' is 65 - 32 =
        // 33, so row 1, column 1; its click lands 27 pixels below the grid's top and 18 (left
        // half) or 26 (right half) from its left edge.
        const int row = (code - 32) / 32, column = (code - 32) % 32;
        PNT p{short(e->gridRect.top + row * 18 + 9),
              short(e->gridRect.left + column * 15 + (side ? 11 : 3))};
        xvt_test_mouse(win, E_MOUSE_DOWN, p);
        xvt_test_mouse(win, E_MOUSE_UP, p);
    }
    std::string fieldText(int field) {
        char text[64];
        xvt_tx_get_first_line(e->fields[field].textEdit, text, sizeof text);
        std::string s = text;
        // Strips the padding of the field. A text of blanks alone is safe: the first erase empties
        // it, and npos + 1 is then 0, a valid position in the empty string.
        s.erase(0, s.find_first_not_of(' '));
        s.erase(s.find_last_not_of(' ') + 1);
        return s;
    }
    void typeInto(int field, const char* text) {
        // The text goes straight into the text edit without a click, so the current field is set
        // by hand before the commit.
        e->currentField = field;
        xvt_test_type_tx(e->fields[field].textEdit, text);
        kern_commitField(e, 1);
    }
    int8_t byte(uint8_t l, uint8_t r) {
        // The table is indexed by the mapped positions of the characters, not by their codes, with
        // the left character first.
        return e->kern.font.kerning.pairs[FntCharMap[l]][FntCharMap[r]];
    }

    std::optional<kaltest::ProgramServices> services;
    KernEditor* e = nullptr;
    WINDOW win = NULL_WIN;
};

TEST_F(SpacingEditor, OpensAsADocumentWindowWithTheGridMarked) {
    EXPECT_EQ(reinterpret_cast<Document*>(xvt_vobj_get_data(win))->mode, DOC_MODE_SPACING_EDITOR);
    EXPECT_NE(doc_findWindowEntry(win), nullptr);
    // The fixture lacks "K" and "e": both sides start empty.
    EXPECT_EQ(e->kern.characters[0], 0);
    EXPECT_EQ(e->kern.characters[1], 0);
    EXPECT_EQ(fieldText(KERN_FIELD_HEIGHT), "240.000");

    clickCell('A', 1);
    // The half that is clicked decides the side: the right half sets characters[1] and leaves
    // characters[0] alone.
    EXPECT_EQ(e->kern.characters[1], 'A');
    EXPECT_EQ(e->kern.characters[0], 0);
    clickCell('V', 0);
    EXPECT_EQ(e->kern.characters[0], 'V');
    clickCell('B', 0);  // not in the font
    // A click on a character the font lacks is ignored and does not clear the side, so "V" stays.
    EXPECT_EQ(e->kern.characters[0], 'V');

    xvt_dwin_update(win);
    const RCT& g = e->gridRect;
    // "A" (row 1, column 1) is marked in its right half only; "B" is greyed, the blank is not.
    EXPECT_EQ(xvt_test_get_pixel(win, g.left + 15 + 12, g.top + 18 + 2), 0x000000u);
    // The left half of "A" stays white although its right half is marked, because "A" was chosen
    // for the right side alone.
    EXPECT_EQ(xvt_test_get_pixel(win, g.left + 15 + 3, g.top + 18 + 2), 0xFFFFFFu);
    EXPECT_EQ(xvt_test_get_pixel(win, g.left + 30 + 2, g.top + 18 + 2), 0x7F7F7Fu);
    EXPECT_EQ(xvt_test_get_pixel(win, g.left + 2, g.top + 2), 0xFFFFFFu);
    EXPECT_EQ(fieldText(KERN_FIELD_RIGHT), "A");

    // A new picture of the preview leaves the grid as it is.
    xvt_dwin_invalidate_rect(win, &e->previewRect);
    xvt_dwin_update(win);
    EXPECT_EQ(xvt_test_get_pixel(win, g.left + 15 + 12, g.top + 18 + 2), 0x000000u);
    EXPECT_EQ(xvt_test_get_pixel(win, g.left + 30 + 2, g.top + 18 + 2), 0x7F7F7Fu);
}

TEST_F(SpacingEditor, TheHeightScalesTheShownValueNotTheByte) {
    // The byte is set before the clicks, because choosing the pair is what loads its value into
    // the field.
    e->kern.font.kerning.pairs[FntCharMap['A']][FntCharMap['V']] = -12;
    clickCell('A', 0);
    clickCell('V', 1);
    EXPECT_EQ(fieldText(KERN_FIELD_SPACING), "-12.000");
    typeInto(KERN_FIELD_HEIGHT, "120");
    // At half the height of 240 the byte -12 shows as -12 * 120 / 240 = -6. The table keeps -12,
    // so changing the height loses no precision.
    EXPECT_EQ(fieldText(KERN_FIELD_SPACING), "-6.000");
    EXPECT_EQ(byte('A', 'V'), -12);
    // A height of nothing would make every value meaningless: it is refused.
    typeInto(KERN_FIELD_HEIGHT, "0");
    EXPECT_EQ(fieldText(KERN_FIELD_HEIGHT), "120.000");
    EXPECT_EQ(fieldText(KERN_FIELD_SPACING), "-6.000");

    // Typed beyond the range, the value is held and stored as 127 with the next pair.
    typeInto(KERN_FIELD_SPACING, "100");
    // At height 120 the typed 100 would need the byte 200, but a signed byte ends at 127. The
    // value is held at 127 * 120 / 240 = 63.5, and the up key cannot pass it either.
    EXPECT_EQ(fieldText(KERN_FIELD_SPACING), "63.500");
    e->currentField = KERN_FIELD_SPACING;
    xvt_test_key(win, K_UP);
    EXPECT_EQ(fieldText(KERN_FIELD_SPACING), "63.500");
    // Swapping leaves the pair (A, V), which writes its pending value into the table and marks the
    // table as changed.
    kern_swapPair(e);
    EXPECT_EQ(byte('A', 'V'), 127);
    EXPECT_EQ(e->kern.characters[0], 'V');
    EXPECT_EQ(e->kern.tableChanged, 1);
}

TEST_F(SpacingEditor, DraggingTheRightGlyphMovesByWholeUnits) {
    e->kern.font.kerning.pairs[FntCharMap['A']][FntCharMap['V']] = 0;
    clickCell('A', 0);
    clickCell('V', 1);
    xvt_dwin_update(win);
    // A copy, since the handle moves with the drag and the old position is compared at the end.
    const RCT handle = e->dragHandle;
    PNT start{short((handle.top + handle.bottom) / 2), short((handle.left + handle.right) / 2)};
    xvt_test_mouse(win, E_MOUSE_DOWN, start);
    ASSERT_EQ(e->dragging, 1);
    // Pixels worth 3.7 units.
    const int dx = int(std::ceil(3.7 / e->mmPerPixel));
    // The pixel count was rounded up, so the distance is worked out again from whole pixels. With
    // 0.3 per pixel, 3.7 units take 13 pixels worth 3.9, and the pair value becomes 3.
    const double worth = dx * e->mmPerPixel;
    xvt_test_mouse(win, E_MOUSE_MOVE, PNT{start.v, short(start.h + dx)});
    xvt_test_mouse(win, E_MOUSE_UP, PNT{start.v, short(start.h + dx)});
    EXPECT_EQ(e->dragging, 0);
    EXPECT_DOUBLE_EQ(e->kern.pairValue, std::floor(worth));
    // The drag leaves a pending value, which still has to be stored like a typed one.
    EXPECT_EQ(e->kern.pairChanged, 1);
    EXPECT_GT(e->dragHandle.left, handle.left);
}

TEST_F(SpacingEditor, SavingAndAFailedSave) {
    clickCell('A', 0);
    clickCell('V', 1);
    typeInto(KERN_FIELD_SPACING, "-7");
    // The answer to the save question must be queued before the press, since the question runs
    // inside it.
    xvt_test_answer_next(1);  // yes
    ASSERT_TRUE(xvt_test_press(win, KERN_BTN_SAVE));
    FontInfoTable file{};
    // The table is read back from the file, which proves that saving stored the pending -7 first
    // and then wrote it.
    ASSERT_TRUE(get_fontinfo(FIXTURE_FONT, "Werkstatt", &file));
    EXPECT_EQ(file.kerning.pairs[FntCharMap['A']][FntCharMap['V']], -7);
    EXPECT_EQ(e->kern.tableChanged, 0);

    typeInto(KERN_FIELD_SPACING, "4");
    fs::remove(fonts_ + "/KALTEST.FNT");
    // Every write to /dev/full fails for lack of space, so the font's file exists but cannot be
    // written.
    fs::create_symlink("/dev/full", fonts_ + "/KALTEST.FNT");
    std::string shown;
    // Two modals follow each other: this answers the question whether to save, and the script
    // below takes the error message.
    xvt_test_answer_next(1);
    xvt_test_on_next_modal([&](WINDOW dlg) {
        shown = xvt_test_last_modal().texts.at(5);
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(kern_save(e, 1), 0);
    EXPECT_EQ(shown, "Die Spationierung der Schrift 'KALTEST' konnte nicht gespeichert werden !");
    // After a failed save the table still counts as changed and holds the new byte, so the edit
    // can be saved again.
    EXPECT_EQ(e->kern.tableChanged, 1);
    EXPECT_EQ(byte('A', 'V'), 4);

    // Closing asks; "Abbrechen" keeps the window.
    xvt_test_answer_next(4);
    // 0 means that the editor was not closed; the window and its unsaved table remain usable.
    EXPECT_EQ(kern_close(e), 0);
    EXPECT_TRUE(xvt_vobj_is_valid(win));
}

TEST_F(SpacingEditor, ASmallWindowSpringsBack) {
    // This is 200 high and 300 wide, below the minimum in both directions.
    RCT r{0, 0, 200, 300};
    xvt_vobj_move(win, &r);
    RCT client;
    xvt_vobj_get_client_rect(win, &client);
    EXPECT_GE(client.right, KERN_MIN_WIDTH);
    EXPECT_GE(client.bottom, KERN_MIN_HEIGHT);
}

TEST_F(SpacingEditor, ResetLoadSwapAndMemory) {
    // Both directions of the pair are noted before any edit, as the reference for the reset and
    // for the swap.
    const int8_t stored = byte('A', 'V');
    const int8_t reverse = byte('V', 'A');
    clickCell('A', 0);
    clickCell('V', 1);
    typeInto(KERN_FIELD_HEIGHT, "120");
    typeInto(KERN_FIELD_SPACING, "9");

    // "--->" keeps the value, "<---" brings it back.
    ASSERT_TRUE(xvt_test_press(win, KERN_BTN_TO_MEMORY));
    EXPECT_EQ(fieldText(KERN_FIELD_MEMORY), "9.000");
    typeInto(KERN_FIELD_SPACING, "1");
    ASSERT_TRUE(xvt_test_press(win, KERN_BTN_FROM_MEMORY));
    EXPECT_EQ(fieldText(KERN_FIELD_SPACING), "9.000");

    // "Paar zurück" shows the file's byte at the height.
    xvt_test_answer_next(2);  // yes (the default is no)
    ASSERT_TRUE(xvt_test_press(win, KERN_BTN_RESET_PAIR));
    EXPECT_DOUBLE_EQ(e->kern.pairValue, stored * 0.5);
    // After the reset nothing is pending, so leaving the pair now would not write to the table.
    EXPECT_EQ(e->kern.pairChanged, 0);

    // "<-->" stores the pending value under (A, V) and shows (V, A).
    typeInto(KERN_FIELD_SPACING, "3");
    ASSERT_TRUE(xvt_test_press(win, KERN_BTN_SWAP));
    // The 3 shown at height 120 is stored at the full height: 3 * 240 / 120 = 6.
    EXPECT_EQ(byte('A', 'V'), 6);
    EXPECT_DOUBLE_EQ(e->kern.pairValue, reverse * 0.5);

    // "Tabelle laden..." takes another font's table; closing then asks to save.
    ASSERT_EQ(fnt_createFile("LEER", "Werkstatt"), 0);
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_type(dlg, 13, "LEER"));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    // Loading first runs the chooser, which the script above fills in, and then asks whether to
    // overwrite; this answers the second modal.
    xvt_test_answer_next(1);  // overwrite
    ASSERT_TRUE(xvt_test_press(win, KERN_BTN_LOAD));
    EXPECT_EQ(byte('A', 'V'), 0);
    EXPECT_EQ(fieldText(KERN_FIELD_SPACING), "0.000");
    std::string asked;
    xvt_test_on_next_modal([&](WINDOW box) {
        asked = xvt_test_last_modal().texts.at(5);
        xvt_test_press(box, 2);  // "Verwerfen"
    });
    ASSERT_TRUE(xvt_test_press(win, KERN_BTN_DONE));
    EXPECT_EQ(asked, "Wollen Sie die \xC4nderungen an der Schrift 'KALTEST' speichern ?");
    // The editor is gone from here on, so e and win must not be used any more.
    EXPECT_TRUE(kern_module().editors.empty());
    // The swap had put "V" on the left, and the module remembers the pair beyond the closed
    // window.
    EXPECT_EQ(kern_module().lastCharacters[0], 'V');
}

TEST_F(SpacingEditor, TheChooserComputesATableWithoutAWindow) {
    FontInfoTable file{};
    ASSERT_TRUE(get_fontinfo(FIXTURE_FONT, "Werkstatt", &file));
    const int8_t computed = file.kerning.pairs[FntCharMap['A']][FntCharMap['V']];
    // The known good byte is kept in computed and replaced by 99 in the file, so that a
    // recomputation has something visible to restore.
    file.kerning.pairs[FntCharMap['A']][FntCharMap['V']] = 99;
    ASSERT_EQ(fnt_writeKerningTable(FIXTURE_FONT, "Werkstatt", file.kerning), 0);

    std::string title;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        title = xvt_test_last_modal().texts.at(7);
        EXPECT_TRUE(xvt_test_type(dlg, 13, "KALTEST"));
        EXPECT_TRUE(xvt_test_press(dlg, 9));  // "Schrift rechnen"
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    xvt_test_answer_next(2);  // yes (the default is no)
    // The empty name brings up the chooser, whereas SetUp passed a name and got the window
    // directly.
    char name[256] = "", dir[76] = "Werkstatt";
    EXPECT_EQ(kern_openEditor(name, dir), 1);
    EXPECT_EQ(title, "Spatiotabelle \xE4ndern...");
    EXPECT_EQ(kern_module().editors.size(), 1u);  // only the fixture's
    ASSERT_TRUE(get_fontinfo(FIXTURE_FONT, "Werkstatt", &file));
    EXPECT_EQ(file.kerning.pairs[FntCharMap['A']][FntCharMap['V']], computed);

    xvt_test_answer_next(2);  // cancelled
    // The first run may have filled in the name, and a name would skip the chooser.
    name[0] = 0;
    EXPECT_EQ(kern_openEditor(name, dir), -1);
}

}  // namespace
