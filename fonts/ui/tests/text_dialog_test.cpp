// The text dialog and the arc dialog on a text, answered by script.
#include "fonts/ui/text_dialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "document/clipboard.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/text_records.h"
#include "document/undo.h"
#include "font_test_support.h"
#include "fonts/text_object.h"
#include "fonts/ui/text_options.h"
#include "platform/codepage.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

// Drives the text dialog and the arc dialog through a scripted window toolkit, with no user
// present. Tests queue a script for the next modal and then call the dialog command; the script
// runs while that call shows its dialog, so it has to be queued first. The fixture holds one
// document with one selected text and a fake font driver whose single glyph has round measures, so
// expected widths can be worked out by hand. After the command returns, the tests check the
// object, the document's defaults and the modals that were opened.
class TextDialog : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        // Every "A" advances by a quarter more than the character size.
        fnt_.openAnswer = 1;
        fnt_.openHandle = 0x4711;
        fnt_.glyphs['A'] = fonttest::FakeGlyph{4, 9000, 9600, 12000};
        add(fnt_);
        start("FONTPATH_CNT=1\r\nFONTPATH_1=0,Werkstatt," + makeDir("werkstatt") + "\r\n");
        services.emplace();
        xvt_test_init();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->mode = DOC_MODE_EDIT;
        text = obj_new(doc.get(), OBJ_KIND_TEXT);
        ASSERT_NE(text, nullptr);
        std::snprintf(text->name, sizeof text->name, "FAKE");
        std::snprintf(text->dirName, sizeof text->dirName, "Werkstatt");
        setText("AA");
        text->height = 10;
        // Two glyphs of 12000 / 9600 = 1.25 character sizes at height 10 make 2 x 1.25 x 10 = 25.
        // A change to the glyph, the string or the height here calls for a new width.
        text->width = 25;
        // This is 1.5 times the height. The computed-size test relies on that ratio being kept:
        // size 40 gives 60, size 20 gives 30.
        text->kindData.text.lineSpacing = 15;
        sel_add(doc.get(), text, 1);
    }
    void TearDown() override {
        // The selection goes before the object it refers to, and the object before its document.
        sel_clear(doc.get());
        obj_delete(doc.get(), text, 0, 0);
        doc.reset();
        // Both counts have to be read before xvt_test_reset. They catch a dialog that nobody
        // answered and a script whose dialog did not open.
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        services.reset();
        FontFixture::TearDown();
    }
    void setText(const char* t) {
        // The string comes from strdup, so it is released with free, which also accepts the null
        // of a text that has no string yet. The line count is derived from the string and must be
        // refreshed after every replacement.
        std::free(text->kindData.text.text);
        text->kindData.text.text = strdup(t);
        text_updateLineCount(text);
    }
    // Two character runs and line records: a text edited in place.
    void makeRich() {
        // The arrays have to grow before their new entries are written. A failed ASSERT leaves
        // only this helper, and the calling test goes on.
        ASSERT_EQ(text_growRunArray(text), 1);
        text->kindData.text.runCount = 2;
        text->kindData.text.runs[1].firstChar = 1;
        ASSERT_EQ(text_growLineArray(text, 1), 1);
        // Two advances of 1.25 character sizes, not the 25 mm of the object's own width.
        text->kindData.text.lineRecords[0].width = 2.5;
        text->kindData.text.lineRecords[0].charCount = 2;
    }

    fonttest::FakeDriver fnt_;
    std::optional<kaltest::ProgramServices> services;
    std::unique_ptr<Document> doc;
    DocObject* text = nullptr;
};

TEST_F(TextDialog, TheComputedSizeFollowsTheWidthAndTheLineSpacingTheSize) {
    // The document's defaults decide which of the values the dialog computes when it opens.
    doc->textDefaults.computedValue = TEXT_COMPUTE_SIZE;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, TEXTDLG_COMPUTE_SIZE)));
        EXPECT_EQ(xvt_test_ctl_text(dlg, TEXTDLG_TEXT), "AA");
        // The widest line measures 2.5 character sizes: 100 mm wide makes 40 mm high.
        xvt_test_type(dlg, TEXTDLG_WIDTH, "100");
        EXPECT_EQ(xvt_test_ctl_text(dlg, TEXTDLG_SIZE), " 40.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, TEXTDLG_LINE_SPACING), " 60.000");
        // With the width computed, a new size changes the width and the line spacing.
        xvt_test_press(dlg, TEXTDLG_COMPUTE_SIZE + 1);
        xvt_test_type(dlg, TEXTDLG_SIZE, "20");
        EXPECT_EQ(xvt_test_ctl_text(dlg, TEXTDLG_WIDTH), " 50.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, TEXTDLG_LINE_SPACING), " 30.000");
        // The width factor stays within 10 % .. 1000 % while it is typed.
        xvt_test_type(dlg, TEXTDLG_FACTOR, "1001");
        EXPECT_EQ(xvt_test_ctl_text(dlg, TEXTDLG_FACTOR), "1000.000");
        xvt_test_press(dlg, TEXTDLG_OK);
    });
    EXPECT_EQ(tool_textDialog(doc.get()), 1);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_TEXT);
    EXPECT_DOUBLE_EQ(text->height, 20);
    // 1000 % is stored as the factor 10, and the width follows it: 2.5 x 20 x 10 = 500. The line
    // spacing depends on the size alone and stays at 30.
    EXPECT_DOUBLE_EQ(text->widthFactor, 10);
    EXPECT_DOUBLE_EQ(text->width, 500);
    EXPECT_DOUBLE_EQ(text->kindData.text.lineSpacing, 30);
    // What the dialog left becomes the default of the next new text.
    EXPECT_STREQ(doc->textDefaults.name, "FAKE");
    EXPECT_DOUBLE_EQ(doc->textDefaults.height, 20);
    EXPECT_EQ(doc->textDefaults.computedValue, TEXT_COMPUTE_WIDTH);
}

TEST_F(TextDialog, CancelLeavesTheObjectAndItsTextAsTheyWere) {
    // Comparing the address as well as the characters shows that the dialog did not even swap the
    // object's buffer for an equal one.
    const char* before = text->kindData.text.text;
    const DocObject copy = *text;
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, TEXTDLG_TEXT, "Neuer Text\r\nZweite Zeile");
        xvt_test_type(dlg, TEXTDLG_SIZE, "33");
        xvt_test_type(dlg, TEXTDLG_POS_X, "12");
        xvt_test_press(dlg, TEXTDLG_RELATIVE);
        xvt_test_press(dlg, TEXTDLG_CANCEL);
    });
    EXPECT_EQ(tool_textDialog(doc.get()), 0);
    EXPECT_EQ(text->kindData.text.text, before);
    EXPECT_STREQ(text->kindData.text.text, "AA");
    // The byte comparison covers the string's pointer but not the characters behind it, which is
    // why they are checked separately above.
    EXPECT_EQ(std::memcmp(&copy, text, sizeof copy), 0);
}

TEST_F(TextDialog, TheChecksOfOkKeepTheDialogOpenWithTheirMessage) {
    struct Case {
        // The control that is typed into, and also the one that must have the focus once the
        // message is closed.
        int field;
        const char* typed;
        const char* message;
    } cases[] = {
        {TEXTDLG_FONT, "", "Es wurde keine Schriftart eingegeben !"},
        {TEXTDLG_SIZE, "0", "Es wurde eine falscheSchrifthöhe eingegeben !"},
        {TEXTDLG_FONT, "FEHLT", "Schrift 'FEHLT' nicht installiert !"},
    };
    for (const Case& c : cases) {
        // For the missing font the fake driver refuses to open. The other cases need it to
        // succeed, so the answer is set anew in each round.
        fnt_.openAnswer = std::string(c.typed) == "FEHLT" ? 0 : 1;
        xvt_test_on_next_modal([&c](WINDOW dlg) {
            xvt_test_type(dlg, c.field, c.typed);
            // The message box opens inside the press of OK below, so its script is queued from
            // within the dialog's script.
            xvt_test_on_next_modal([&c](WINDOW box) {
                EXPECT_EQ(xvt_test_last_modal().texts.at(5), cp_utf8ToAnsi(c.message));
                xvt_test_press(box, 1);
            });
            // A true result means that the dialog survived the press. A failed ASSERT leaves only
            // the script, not the test.
            ASSERT_TRUE(xvt_test_press(dlg, TEXTDLG_OK));
            EXPECT_TRUE(xvt_vobj_is_valid(dlg));
            EXPECT_EQ(xvt_scr_get_focus_vobj(), xvt_win_get_ctl(dlg, c.field));
            // Cancelling throws the refused input away, so the next case starts from the same
            // valid text.
            xvt_test_press(dlg, TEXTDLG_CANCEL);
        });
        EXPECT_EQ(tool_textDialog(doc.get()), 0) << c.message;
    }
}

TEST_F(TextDialog, RichRunsStayWhenOnlyThePositionChangedAndGoAfterTheQuestionOtherwise) {
    makeRich();
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, TEXTDLG_POS_X, "40");
        // The size is typed as well as the position, and still no question comes. It is the italic
        // angle in the second half that brings it up.
        xvt_test_type(dlg, TEXTDLG_SIZE, "12");
        xvt_test_press(dlg, TEXTDLG_OK);
    });
    EXPECT_EQ(tool_textDialog(doc.get()), 1);
    EXPECT_EQ(xvt_test_modal_count(), 1);  // no question
    EXPECT_EQ(text->kindData.text.runCount, 2);
    EXPECT_STREQ(text->kindData.text.runs[0].fontName, "FAKE");
    EXPECT_DOUBLE_EQ(text->posX, 40);

    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, TEXTDLG_ITALIC, "12");
        // "Nein" keeps the dialog open; "Ja" drops the runs.
        xvt_test_on_next_modal([](WINDOW box) {
            EXPECT_EQ(xvt_test_last_modal().texts.at(4),
                      cp_utf8ToAnsi("Text-Modifikationen werden gelöscht. Weiter ?"));
            xvt_test_press(box, 2);
        });
        xvt_test_press(dlg, TEXTDLG_OK);
        EXPECT_TRUE(xvt_vobj_is_valid(dlg));
        // The second OK asks again, and its answer must be waiting before the press.
        xvt_test_answer_next(1);
        xvt_test_press(dlg, TEXTDLG_OK);
    });
    EXPECT_EQ(tool_textDialog(doc.get()), 1);
    EXPECT_EQ(text->kindData.text.runCount, 0);
    EXPECT_DOUBLE_EQ(text->kindData.text.italicAngle, 12);
}

TEST_F(TextDialog, ASingleRunWithEvenLineSpacingGoesWithoutAQuestion) {
    makeRich();
    // The line record from makeRich stays in place; only the number of runs differs from the test
    // that gets the question.
    text->kindData.text.runCount = 1;
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, TEXTDLG_ITALIC, "12");
        xvt_test_press(dlg, TEXTDLG_OK);
    });
    EXPECT_EQ(tool_textDialog(doc.get()), 1);
    EXPECT_EQ(xvt_test_modal_count(), 1);  // no question
    EXPECT_EQ(text->kindData.text.runCount, 0);
    EXPECT_DOUBLE_EQ(text->kindData.text.italicAngle, 12);
}

TEST_F(TextDialog, ANewTextAtTheOriginWaitsForItsPlacementAndACancelledOneIsGone) {
    // The new text takes its font from the defaults. Without a name, OK would be refused with the
    // message about the missing font.
    std::snprintf(doc->textDefaults.name, sizeof doc->textDefaults.name, "FAKE");
    std::snprintf(doc->textDefaults.dirName, sizeof doc->textDefaults.dirName, "Werkstatt");
    doc->textDefaults.height = 10;
    xvt_test_answer_next(TEXTDLG_CANCEL);
    EXPECT_EQ(text_insertAtPoint(doc.get()), 0);
    // The one object left is the fixture's own text. It is no longer selected either, since
    // starting a new text gives up the old selection.
    EXPECT_EQ(doc->objectCount, 1);
    EXPECT_EQ(doc->selection, nullptr);
    EXPECT_EQ(doc->placementPending, 0);

    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, TEXTDLG_TEXT, "AA\r\nA");
        xvt_test_press(dlg, TEXTDLG_OK);
    });
    EXPECT_EQ(text_insertAtPoint(doc.get()), 1);
    DocObject* placed = doc->selection;
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, text);
    EXPECT_STREQ(placed->kindData.text.text, "AA\r\nA");
    EXPECT_EQ(placed->kindData.text.lineCount, 2);
    EXPECT_DOUBLE_EQ(placed->width, 25);  // the widest line
    // The next click places it; its placement is the undo step "Text einfügen".
    EXPECT_EQ(doc->placementPending, 1);
    EXPECT_EQ(clip_module().pendingStepCode, UNDO_INSERT_TEXT);
    // TearDown deletes only the fixture's text, so the placed one has to be removed here.
    sel_clear(doc.get());
    obj_delete(doc.get(), placed, 0, 0);
}

// --- Arc dialog ---------------------------------------------------------------------------------

class ArcDialog : public TextDialog {
  protected:
    void SetUp() override {
        TextDialog::SetUp();
        // A text 25 mm wide on top of an arc of 20 mm radius centred at the origin.
        text->rawBounds = Box{10, 0, 0, 25};
        TextPart& t = text->kindData.text;
        t.arcRadius = 20;
        // Half of the angle the text spans: 25 mm / 20 mm = 1.25 radians, halved to 0.625.
        t.arcAngle = 0.625;
        text->posX = 0;
        text->posY = 20;
    }
    // Reads a number as the dialog shows it. atof skips the blanks that pad it on the left, and
    // the rounding to three decimals is why callers allow 1e-3 for angles.
    static double field(WINDOW dlg, int id) {
        return std::atof(xvt_test_ctl_text(dlg, id).c_str());
    }
};

TEST_F(ArcDialog, FixedKeepsTheCentreWhileTheRadiusChangesOtherwiseTheTextStays) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, ARCDLG_FIXED)));
        // 1.25 radians in degrees; the dialog shows the whole span, while the object stores half
        // of it.
        EXPECT_NEAR(field(dlg, ARCDLG_SPAN), 71.620, 1e-3);
        xvt_test_type(dlg, ARCDLG_RADIUS, "25");
        // The span follows the box width: 25 mm on 25 mm is one radian.
        EXPECT_NEAR(field(dlg, ARCDLG_SPAN), 57.296, 1e-3);
        EXPECT_NEAR(field(dlg, ARCDLG_CENTRE_X), 0, 1e-9);
        EXPECT_NEAR(field(dlg, ARCDLG_CENTRE_Y), 0, 1e-9);
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(text_arcDialogCmd(doc.get()), 1);
    EXPECT_DOUBLE_EQ(text->kindData.text.arcRadius, 25);
    EXPECT_NEAR(text->kindData.text.arcAngle, 0.5, 1e-9);
    // The text's reference point lies at the start of the arc, 25 mm from the kept centre.
    EXPECT_NEAR(std::hypot(text->posX, text->posY), 25, 1e-9);
    // The middle of the text is at the top of the circle, a quarter turn from the x axis. The
    // start lies half the span, 0.5 radians, further counterclockwise.
    EXPECT_NEAR(std::atan2(text->posY, text->posX), 0.5 + 1.5707963268, 1e-9);

    const double x = text->posX, y = text->posY;
    xvt_test_on_next_modal([](WINDOW dlg) {
        // Releasing the button swaps what is held: the text's position stays and the centre moves
        // until it is 50 mm away.
        xvt_test_press(dlg, ARCDLG_FIXED);
        xvt_test_type(dlg, ARCDLG_RADIUS, "50");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(text_arcDialogCmd(doc.get()), 1);
    EXPECT_DOUBLE_EQ(text->posX, x);
    EXPECT_DOUBLE_EQ(text->posY, y);
    EXPECT_NEAR(std::hypot(text->posX - text->kindData.text.arcCentreX,
                           text->posY - text->kindData.text.arcCentreY),
                50, 1e-9);
}

TEST_F(ArcDialog, ASpanOfNothingMakesTheTextStraight) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, ARCDLG_SPAN, "0");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(text_arcDialogCmd(doc.get()), 1);
    EXPECT_EQ(text->kindData.text.arcAngle, 0);
}

TEST_F(ArcDialog, ATextTurnedBelowTheArcShowsTheSameMiddleAngleWhenOpenedAgain) {
    text->rotation = 30;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_NEAR(field(dlg, ARCDLG_MIDDLE), 30, 1e-3);
        xvt_test_press(dlg, ARCDLG_BELOW);
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(text_arcDialogCmd(doc.get()), 1);
    EXPECT_LT(text->kindData.text.arcAngle, 0);
    // Going below the arc turns the text by half a circle, 30 + 180 = 210, and makes the arc angle
    // negative. The dialog has to undo both to show 30 again.
    EXPECT_NEAR(text->rotation, 210, 1e-6);
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, ARCDLG_BELOW)));
        EXPECT_NEAR(field(dlg, ARCDLG_MIDDLE), 30, 1e-3);
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(text_arcDialogCmd(doc.get()), 0);
}

}  // namespace
