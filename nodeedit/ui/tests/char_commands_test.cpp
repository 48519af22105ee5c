// Writing the point-edited outline into a font and reading a character back, through dialog 170
// answered by script.
#include "nodeedit/ui/char_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "document/undo.h"
#include "edited_object.h"
#include "fixture_fonts.h"
#include "fonts/char_io.h"
#include "fonts/ui/char_dialog.h"
#include "nodeedit/node_edit.h"
#include "nodeedit/ui/fit_size_dialog.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

namespace fs = std::filesystem;
using fonttest::FIXTURE_FONT;

// Each test queues its answers first and then calls a command, because the command runs its
// dialogs to the end before it returns. SetUp builds an edited object with a reference box and one
// closed loop, lends it the fixture's node-edit state and starts the undo history. The commands
// take their font, directory and character from the request in that state and write the user's
// choices back there, so tests prepare and check it through request(). Results are read from the
// font on disk, the loops or the box.
class CharCommands : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
        services.emplace();
        xvt_test_init();
        edit.emplace();
        edit->obj->nodeEdit = &state;
        ASSERT_EQ(undo_create(doc()), UNDO_OK);
        double* box = edit->refBox();  // min y, min x, max y, max x
        // The width is box[3] - box[1] = 5 and the height box[2] - box[0] = 10. At 1000 loop units
        // per mm the square below, 5000 by 10000, fills the box exactly.
        box[0] = 0, box[1] = 0, box[2] = 10, box[3] = 5;
        // A square the writer scales into the box.
        NodeLoop& square = edit->store()->nodeLoops[edit->addLoop(
            {{1, 0, 0}, {2, 5000, 0}, {2, 5000, 10000}, {2, 0, 10000}, {2, 0, 0}})];
        square.minX = square.minY = 0, square.maxX = 5000, square.maxY = 10000;
        doc()->controlDown = 1;  // no fit-size dialog
        request().fontName[0] = 0;
        text_copy(request().directory, sizeof request().directory, "Werkstatt");
    }
    void TearDown() override {
        // The history goes first because doc() reaches through edit, which must still hold its
        // object here.
        undo_destroy(doc());
        // The state is a member of the fixture and only lent to the object, so the pointer is
        // taken back before the object is destroyed.
        edit->obj->nodeEdit = nullptr;
        edit.reset();
        char_freeSharedTable();
        // Both counts are read before the reset. A dialog that opened without an answer fails the
        // test here, and so does a queued script whose dialog never opened.
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        services.reset();
        DriverFixture::TearDown();
    }
    Document* doc() { return edit->doc.get(); }
    // Works only from within a running dialog's script, since the timer is taken from the dialog
    // module's current state.
    CharWriteRequest& request() { return state.charRequest; }
    // The dialog's font opens once it is on screen (its timer).
    static void showFont() { xvt_test_fire_timer(char_dialogModule().state->timer); }
    FontInfoTable fontTables(const char* name) {
        FontInfoTable t{};
        EXPECT_TRUE(get_fontinfo(name, "Werkstatt", &t)) << name;
        return t;
    }

    // Optionals let SetUp and TearDown fix the lifetimes: the services are made before the edited
    // object and released after it.
    std::optional<kaltest::ProgramServices> services;
    std::optional<kaltest::EditedObject> edit;
    NodeEditState state{0, -1, nullptr, {}};
};

// The font does not exist yet, so OK leads to a question before anything is written. The empty
// directory must come back filled with the one that was offered.
TEST_F(CharCommands, WritingIntoANewFontAsksAndCreatesIt) {
    request().directory[0] = 0;  // a first use: the first directory is offered
    std::string question;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, CHARDLG_HEIGHT), " 10.000");
        EXPECT_TRUE(xvt_test_type(dlg, CHARDLG_NAME, "NEUFONT"));
        EXPECT_TRUE(xvt_test_type(dlg, CHARDLG_CHAR, "xA"));  // the last character counts
        EXPECT_EQ(xvt_test_ctl_text(dlg, CHARDLG_CHAR), "A");
        // The question opens while the press of OK is still being handled, so its script has to be
        // queued before that press.
        xvt_test_on_next_modal([&](WINDOW box) {
            question = xvt_test_last_modal().texts.at(4);
            xvt_test_press(box, 1);  // yes
        });
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(font_writeCharacterCmd(doc()), 0);
    EXPECT_EQ(question, "Neue Schrift anlegen ?");
    EXPECT_STREQ(request().directory, "Werkstatt");
    const FntCharRecord a = fontTables("NEUFONT").charTable[FntCharMap['A']];
    // Four corners and the closing point that repeats the start.
    EXPECT_EQ(a.pointCount, 5);
    EXPECT_EQ(a.advance, 16000);  // 5 mm at 3200 units per mm
}

// An empty character field stands for the blank, which is entry 0 of the character table. The
// square is still in the document but is not written; only the box width counts, 5 * 3200 = 16000.
TEST_F(CharCommands, TheBlankAsksForItsWidthAndStoresNoPoints) {
    text_copy(request().fontName, sizeof request().fontName, FIXTURE_FONT);
    std::string question;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, CHARDLG_NAME), FIXTURE_FONT);
        EXPECT_TRUE(xvt_test_type(dlg, CHARDLG_CHAR, ""));
        xvt_test_on_next_modal([&](WINDOW box) {
            question = xvt_test_last_modal().texts.at(4);
            xvt_test_press(box, 1);
        });
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(font_writeCharacterCmd(doc()), 0);
    EXPECT_EQ(question, "Breite des Leerzeichens definieren ?");
    const FntCharRecord blank = fontTables(FIXTURE_FONT).charTable[0];
    EXPECT_EQ(blank.pointCount, 0);
    EXPECT_EQ(blank.advance, 16000);
}

// The box now runs from x = 0 to x = -1. Only one script is queued, for the message, so the
// character dialog must not open as well.
TEST_F(CharCommands, AnInvertedBoxIsRefusedWithItsMessageBeforeTheDialog) {
    edit->refBox()[3] = -1;  // max x left of min x
    EXPECT_EQ(node_checkBox(doc()), NODE_E_BAD_BOX);
    std::string refused;
    xvt_test_on_next_modal([&](WINDOW box) {
        refused = xvt_test_last_modal().texts.at(5);
        xvt_test_press(box, 1);
    });
    EXPECT_EQ(font_writeCharacterCmd(doc()), -1);
    // The literal is split after \xDF because the following e is a hexadecimal digit and would
    // otherwise be read as part of the escape.
    EXPECT_EQ(refused,
              "Ung\xFC"
              "ltige Gr\xF6\xDF"
              "eneinstellung !");
}

TEST_F(CharCommands, NamesThatLeaveTheFontDirectoriesWriteNothing) {
    fs::create_directories(dir_ + "/outside");
    for (const char* name : {"../outside/EVIL", "/tmp/EVIL"}) {
        xvt_test_on_next_modal([&](WINDOW dlg) {
            EXPECT_TRUE(xvt_test_type(dlg, CHARDLG_NAME, name));
            EXPECT_TRUE(xvt_test_type(dlg, CHARDLG_CHAR, "A"));
            xvt_test_answer_next(1);  // create it
            EXPECT_TRUE(xvt_test_press(dlg, 1));
        });
        // The command returns 0 here just as after a successful write, so only the disk can show
        // that neither the climbing nor the absolute name produced a file.
        EXPECT_EQ(font_writeCharacterCmd(doc()), 0);
    }
    EXPECT_TRUE(fs::is_empty(dir_ + "/outside"));
    EXPECT_FALSE(fs::exists("/tmp/EVIL.FNT"));
}

// The stored B is 5 wide and 10 high, so the width stays half the height: typing height 50 gives
// width 25, and typing width 30 gives height 60.
TEST_F(CharCommands, ReadModeKeepsTheRatioAndRefusesTheBlank) {
    fonttest::FontServicesDouble double_;
    fonttest::CharacterDrawing half{'B', 5, 10, 0, 0, {{{1, 0, 0}, {2, 5000, 0}, {2, 0, 10000}}}};
    ASSERT_EQ(fonttest::writeCharacter(FIXTURE_FONT, "Werkstatt", half), 0);
    text_copy(request().fontName, sizeof request().fontName, FIXTURE_FONT);
    request().character = 'B';
    std::string refused;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        showFont();
        EXPECT_TRUE(xvt_test_type(dlg, CHARDLG_HEIGHT, "50"));
        EXPECT_EQ(xvt_test_ctl_text(dlg, CHARDLG_WIDTH), " 25.000");
        EXPECT_TRUE(xvt_test_type(dlg, CHARDLG_WIDTH, "30"));
        EXPECT_EQ(xvt_test_ctl_text(dlg, CHARDLG_HEIGHT), " 60.000");
        EXPECT_TRUE(xvt_test_type(dlg, CHARDLG_CHAR, " "));
        xvt_test_on_next_modal([&](WINDOW box) {
            refused = xvt_test_last_modal().texts.at(5);
            xvt_test_press(box, 1);
        });
        EXPECT_TRUE(xvt_test_press(dlg, 1));
        EXPECT_TRUE(xvt_vobj_is_valid(dlg));  // the dialog stays
        // The refusal did not end the dialog, so it is cancelled here to let the command return. A
        // cancelled read also returns 0, and the loop count shows that nothing was inserted.
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(font_loadCharacterCmd(doc()), 0);
    EXPECT_EQ(refused, "Buchstabe existiert nicht !");
    EXPECT_EQ(edit->store()->nodeLoopCount, 1);
}

TEST_F(CharCommands, ReadingIsOneUndoStep) {
    const auto before = edit->loops();
    // refBox() points at the live box, which the read changes, so the old values have to be copied
    // for the comparison after undo.
    double box[4];
    std::copy(edit->refBox(), edit->refBox() + 4, box);
    text_copy(request().fontName, sizeof request().fontName, FIXTURE_FONT);
    request().character = 'A';
    request().positionX = 20;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        showFont();
        EXPECT_TRUE(xvt_test_type(dlg, CHARDLG_HEIGHT, "40"));
        EXPECT_TRUE(xvt_test_press(dlg, CHARDLG_USE_METRICS));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(font_loadCharacterCmd(doc()), 0);
    const auto read = edit->loops();
    ASSERT_EQ(read.size(), 3u);  // "A" has two loops
    // The request's positionX becomes the left edge of the box, and the typed height 40 its upper
    // edge.
    EXPECT_DOUBLE_EQ(edit->refBox()[1], 20);
    EXPECT_DOUBLE_EQ(edit->refBox()[2], 40);
    // After a read with metrics the spacings of "A" are offered for the next write.
    EXPECT_NEAR(request().leftSpacing, 0.5 * 32 / 8, 1e-6);

    // A single undo must bring back both the loops and the box, and a single redo must restore
    // both.
    undo_undo(doc());
    EXPECT_EQ(edit->loops(), before);
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(edit->refBox()[i], box[i]) << i;
    undo_redo(doc());
    EXPECT_EQ(edit->loops(), read);
    EXPECT_DOUBLE_EQ(edit->refBox()[2], 40);
}

TEST_F(CharCommands, TheFitSizeDialogComesFirstWithoutCtrl) {
    doc()->controlDown = 0;
    // "Abbrechen" ends the command.
    xvt_test_answer_next(FITDLG_CANCEL);
    // Cancelling the fit-size dialog returns 1, unlike cancelling the character dialog, which
    // returns 0. No second script is queued, so the character dialog must not follow.
    EXPECT_EQ(font_writeCharacterCmd(doc()), 1);
    // "Anpassen" with only the right edge fits that edge to the loops, as one undo step.
    edit->refBox()[3] = 9;
    // The two dialogs open one after the other, not nested, so both scripts are queued up front
    // and used in that order.
    xvt_test_on_next_modal([](WINDOW dlg) {
        for (int id : {FITDLG_X, FITDLG_Y, FITDLG_HEIGHT})
            EXPECT_TRUE(xvt_test_press(dlg, id));
        EXPECT_TRUE(xvt_test_press(dlg, FITDLG_FIT));
    });
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, CHARDLG_WIDTH), "  5.000");
        EXPECT_TRUE(xvt_test_press(dlg, 2));
    });
    EXPECT_EQ(font_writeCharacterCmd(doc()), 0);
    // The fit moved the edge from 9 to the square's right side, 5000 units or 5 mm. It stays
    // although the character dialog was cancelled, and the undo below takes back the fit alone.
    EXPECT_DOUBLE_EQ(edit->refBox()[3], 5);
    undo_undo(doc());
    EXPECT_DOUBLE_EQ(edit->refBox()[3], 9);
}

TEST_F(CharCommands, ALongOutlineIsReadInLoopsThatFitTheStore) {
    fonttest::CharacterDrawing many{'B', 10, 10, 0, 0, {{}}};
    for (int32_t i = 0; i < 6000; ++i)
        many.loops[0].push_back({i == 0 ? 1 : 2, i, (i % 2) * 1000});
    {
        // This local double hides the fixture's member of the same name and is gone before the
        // glyph is read back.
        fonttest::FontServicesDouble services;
        ASSERT_EQ(fonttest::writeCharacter(FIXTURE_FONT, "Werkstatt", many), 0);
    }
    CharWriteRequest r{};
    r.document = doc();
    text_copy(r.fontName, sizeof r.fontName, FIXTURE_FONT);
    text_copy(r.directory, sizeof r.directory, "Werkstatt");
    r.character = 'B';
    r.width = r.height = 10;
    // The call returns the 6000 points of the glyph, while the store holds 6001, because the point
    // at the split ends one loop and starts the next: 4502 + 1499.
    EXPECT_EQ(node_insertGlyphLoops(doc(), &r, NODE_GLYPH_SELECTED), 6000);
    const auto loops = edit->loops();
    ASSERT_EQ(loops.size(), 3u);        // the square, then the outline in two
    EXPECT_EQ(loops[1].size(), 4502u);  // past 4500 places a line point ends it
    EXPECT_EQ(loops[1].size() + loops[2].size(), 6001u);
    EXPECT_EQ(loops[2].front().x, loops[1].back().x);
    // Codes carry further bits above the low four, such as the selection, so they are masked
    // before the comparison with the start code 1.
    EXPECT_EQ(loops[2].front().code & 0xF, 1);
}

}  // namespace
