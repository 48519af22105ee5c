/*
 * Drives the slice dialog through scripted input and checks what the command leaves behind in the
 * document, the temporary folder and the module settings. Each test queues scripts, then calls
 * slice_cmd, which runs them inside its modal dialogs; a script fires the refresh timer first,
 * then presses control 1 to accept or 2 to cancel. The fixture starts every test from reset
 * modules and one selected 100 x 50 object, so areas can be compared with 5000. Slicing gives the
 * object a new id, and the tests tell the states before and after a step apart by that id.
 */
#include "shapes/ui/slice_dialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "core/contour_file.h"
#include "core/core_services.h"
#include "core/file_services.h"
#include "core/ui/ui_screen.h"
#include "document/contour_object.h"
#include "document/object_contour_file.h"
#include "document/object_flatten.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "point_files.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "shapes/overlap.h"
#include "shapes/ui/shape_reports.h"

namespace {

using namespace kaltest;

// Global because the message hook is a plain function pointer, so its lambda can capture nothing.
// It outlives a test, hence the clear in SetUp.
std::vector<std::string> gMessages;

constexpr COLOR kChosen = 0x3366CC;

class SliceCommand : public ShapeCommandTest {
  protected:
    void SetUp() override {
        ShapeCommandTest::SetUp();
        // Emptied before the hook is installed, so that a test counts its own messages only.
        gMessages.clear();
        CoreServices c = core_services();
        c.showMessage = [](const char* t) { gMessages.push_back(t); };
        ASSERT_EQ(core_installServices(&c), 0);
        // The settings live in the module and outlast a dialog; without the reset one test's
        // choices would become the next one's starting values.
        slice_resetModule();
        overlap_resetModule();
        cfile_resetFlattenModule();
        obj = rectangle();
        ASSERT_NE(obj, nullptr);
        sel_add(doc.get(), obj, 1);
        // Kept apart from obj, whose id changes when the slice is applied; undo is checked against
        // this value.
        firstId = obj->id;
    }

    // A point-data object of 100 x 50 at the origin.
    DocObject* rectangle() { return square(0, 0, 100, 50); }

    // Runs the command with the scripts on its dialog and the dialogs it opens, in order.
    int run(std::vector<std::function<void(WINDOW)>> scripts) {
        // Queued before the command starts, because slice_cmd does not return until its dialog has
        // closed. The first script gets the slice dialog, the second a dialog opened from it.
        for (auto& s : scripts)
            xvt_test_on_next_modal(std::move(s));
        return slice_cmd(doc.get(), obj);
    }
    // The dialog's first refresh.
    static void settle(WINDOW dlg) {
        // The refresh hangs on a timer whose id sits in the dialog's call data. Firing it by hand
        // spares the tests a wait. A failed assertion here leaves this helper only, and the
        // calling script goes on.
        auto* call = reinterpret_cast<SliceDialogCall*>(xvt_vobj_get_data(dlg));
        ASSERT_TRUE(call && call->statics);
        ASSERT_TRUE(xvt_test_fire_timer(call->statics->timer));
    }
    static bool focused(WINDOW dlg, int id) {
        return xvt_scr_get_focus_vobj() == xvt_win_get_ctl(dlg, id);
    }
    static bool shown(WINDOW dlg, int id) { return xvt_vobj_is_visible(xvt_win_get_ctl(dlg, id)); }

    DocObject* obj = nullptr;
    int32_t firstId = 0;
};

TEST_F(SliceCommand, StripsCutTheObjectAndUndoBringsItBack) {
    // Counted after SetUp, so the object's own file is included and a replaced file leaves the
    // number unchanged.
    const size_t filesBefore = tempFiles();
    EXPECT_EQ(run({[](WINDOW dlg) {
                  settle(dlg);
                  ASSERT_TRUE(xvt_test_press(dlg, SLICE_INVERT));
                  ASSERT_TRUE(xvt_test_press(dlg, 1));
              }}),
              1);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(obj->kind, OBJ_KIND_POINTDATA);
    // The same DocObject now carries a new id, so the pointer stays usable after slicing.
    EXPECT_NE(obj->id, firstId);
    const int32_t slicedId = obj->id;
    // With invert the object becomes the strips: at 0.8696 wide, 869.57 means 1000 of strip length
    // in all. Without invert it would keep the other 4130.43.
    EXPECT_NEAR(area(obj), 869.57, 0.01);
    EXPECT_EQ(slice_module().settings.invert, 1);  // the dialog's choice is kept
    // The outline, the pattern and the result are gone; the object's new file replaced its old.
    EXPECT_EQ(tempFiles(), filesBefore);

    undo_undo(doc.get());
    ASSERT_EQ(objects().size(), 1u);
    // Looked up by id, since undo may put another record in the place obj points to.
    DocObject* back = obj_findById(doc.get(), firstId);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(obj_findById(doc.get(), slicedId), nullptr);
    EXPECT_NEAR(area(back), 5000, 1e-6);
    // Redo has to bring back the sliced object under the id it had, not under a third one.
    undo_redo(doc.get());
    ASSERT_NE(obj_findById(doc.get(), slicedId), nullptr);
    EXPECT_NEAR(area(obj_findById(doc.get(), slicedId)), 869.57, 0.01);
}

TEST_F(SliceCommand, BiColorAddsTheOtherPiecesInTheChosenColour) {
    doc->controlDown = 1;  // Control held: the system colour dialog
    EXPECT_EQ(run({[](WINDOW dlg) {
                       settle(dlg);
                       // The colour button stays disabled until two colours are switched on, so
                       // the order of these presses matters.
                       EXPECT_FALSE(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, SLICE_COLOUR)));
                       ASSERT_TRUE(xvt_test_press(dlg, SLICE_BICOLOR));
                       ASSERT_TRUE(xvt_test_press(dlg, SLICE_COLOUR));
                       ASSERT_TRUE(xvt_test_press(dlg, 1));
                   },
                   [](WINDOW colour) { EXPECT_TRUE(xvt_test_choose_colour(colour, kChosen)); }}),
              1);
    std::vector<DocObject*> all = objects();
    ASSERT_EQ(all.size(), 2u);
    // The list order of the two objects is not assumed; whichever is not obj is the added one.
    DocObject* second = all[0] == obj ? all[1] : all[0];
    EXPECT_NEAR(area(obj), 4130.43, 0.01);
    // Without a gap the two parts fill the rectangle exactly: 4130.43 + 869.57 = 5000.
    EXPECT_NEAR(area(obj) + area(second), 5000, 0.01);
    EXPECT_EQ(second->colour, kChosen);
    // The name gives the colour's bytes as percentages of 255: 0x33 is 51, so 20; 0x66 is 102, so
    // 40; 0xCC is 204, so 80.
    EXPECT_STREQ(second->colourEntry.name, "(20/40/80)");
    EXPECT_DOUBLE_EQ(second->posX, obj->posX);

    // One step takes both back.
    undo_undo(doc.get());
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(doc->firstObject->id, firstId);
}

TEST_F(SliceCommand, AFailedGapOffsetKeepsTheFirstResultAndMakesNoSecondObject) {
    // Taken before the pattern and outline files exist, so the later comparison also notices if
    // one of them is left behind.
    const std::set<std::string> before = fileNames();
    SliceSettings s{};
    s.pattern = 0;
    s.biColor = 1;
    s.biColorGap = 1;
    // An empty pattern leaves the gap offset nothing; outside it the whole object remains.
    char pattern[256], second[256] = "";
    text_copy(pattern, sizeof pattern, rawPointFile({}, {0, 0, 0, 0}).c_str());
    ASSERT_EQ(cfile_flattenObjects(doc.get(), obj, nullptr, 0, 1, 1, 1, 1), 1);
    // Copied into a string at once, as the module's lastFile belongs to the latest flattening.
    const std::string outline = cfile_flattenModule().lastFile;
    EXPECT_EQ(slice_compute(outline.c_str(), pattern, second, sizeof second, &s), 0);
    file_deleteTemp(outline.c_str());
    // The failed computation only records its error; the message appears when shapes_tellUser is
    // called.
    EXPECT_TRUE(gMessages.empty());
    shapes_tellUser();
    ASSERT_EQ(gMessages.size(), 1u);
    EXPECT_EQ(gMessages[0], "Fehler, Sliceberechnung abgebrochen !");
    EXPECT_STREQ(second, "");

    // The empty second name is what tells this call that there is no other piece to add, although
    // biColor is set.
    slice_applyResults(doc.get(), obj, pattern, second, &s);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_NE(obj->id, firstId);
    EXPECT_NEAR(area(obj), 5000, 1e-6);
    EXPECT_TRUE(onlyObjectFilesAdded(before));
    // The step holds just the two records of the object.
    undo_undo(doc.get());
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(doc->firstObject->id, firstId);
    undo_redo(doc.get());
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_NE(doc->firstObject->id, firstId);
}

TEST_F(SliceCommand, RefusedParametersKeepTheDialogOpenWithTheirEditSelected) {
    struct Case {
        int edit;
        const char* typed;
        bool biColor;
        int selected;
    } cases[] = {
        {SLICE_VALUE_1, "1", false, SLICE_VALUE_1},             // one strip
        {SLICE_VALUE_1 + 3, "1001", false, SLICE_VALUE_1 + 3},  // e above 1000
        {SLICE_GAP, "0.87", true, SLICE_GAP},                   // strips 0.8696 wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edit);
        const size_t filesBefore = tempFiles();
        // Read before the dialog opens, so exactly one beep must come from the refused accept.
        const int beeps = xvt_test_beep_count();
        EXPECT_EQ(run({[&](WINDOW dlg) {
                      settle(dlg);
                      if (c.biColor) {
                          ASSERT_TRUE(xvt_test_press(dlg, SLICE_BICOLOR));
                      }
                      ASSERT_TRUE(xvt_test_type(dlg, c.edit, c.typed));
                      // Moves the focus away from the edit; otherwise the check below would pass
                      // even if the refusal did not move it back.
                      ui_focusItem(dlg, SLICE_INVERT);
                      ASSERT_TRUE(xvt_test_press(dlg, 1));
                      EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
                      EXPECT_TRUE(focused(dlg, c.selected));
                      ASSERT_TRUE(xvt_test_press(dlg, 2));  // still open: cancel it
                  }}),
                  0);
        EXPECT_EQ(obj->id, firstId);
        EXPECT_EQ(tempFiles(), filesBefore);
        // The next case again starts from reset settings.
        slice_resetModule();
    }
}

TEST_F(SliceCommand, TheScrollBarChoosesThePatternWithItsDefaultsAndLabels) {
    EXPECT_EQ(run({[](WINDOW dlg) {
                  settle(dlg);
                  EXPECT_EQ(xvt_test_ctl_text(dlg, SLICE_LABEL_1 + 1), "Winkel =");
                  EXPECT_FALSE(shown(dlg, SLICE_VALUE_1 + 7));
                  ASSERT_TRUE(xvt_test_scroll(dlg, SLICE_SCROLL, SC_LINE_UP, 0));  // stays
                  EXPECT_EQ(xvt_test_ctl_text(dlg, SLICE_LABEL_1), "n =");
                  // A value unlike the default, to show that changing the pattern discards what
                  // was typed.
                  ASSERT_TRUE(xvt_test_type(dlg, SLICE_VALUE_1, "7"));
                  ASSERT_TRUE(xvt_test_scroll(dlg, SLICE_SCROLL, SC_PAGE_DOWN, 0));
                  // Rings: eight parameters, their defaults.
                  EXPECT_EQ(xvt_test_ctl_text(dlg, SLICE_LABEL_1 + 7), "Slice-Ratio =");
                  EXPECT_TRUE(shown(dlg, SLICE_VALUE_1 + 7));
                  // Values are shown with three decimals, padded to seven characters, hence the
                  // two leading blanks.
                  EXPECT_EQ(xvt_test_ctl_text(dlg, SLICE_VALUE_1), "  5.000");
                  for (int k = 0; k < 3; ++k)
                      ASSERT_TRUE(xvt_test_scroll(dlg, SLICE_SCROLL, SC_LINE_DOWN, 0));
                  // The wedge, the last row, and no further.
                  EXPECT_EQ(xvt_test_ctl_text(dlg, SLICE_LABEL_1 + 2), "mx (%) =");
                  // The wedge uses four parameters, so the fifth label is empty and its edit
                  // hidden, though the rings had filled both.
                  EXPECT_EQ(xvt_test_ctl_text(dlg, SLICE_LABEL_1 + 4), "");
                  EXPECT_FALSE(shown(dlg, SLICE_VALUE_1 + 4));
                  EXPECT_EQ(xvt_test_ctl_text(dlg, SLICE_VALUE_1 + 3), " 65.000");
                  ASSERT_TRUE(xvt_test_type(dlg, SLICE_VALUE_1, "12"));
                  ASSERT_TRUE(xvt_test_press(dlg, SLICE_DEFAULTS));
                  EXPECT_EQ(xvt_test_ctl_text(dlg, SLICE_VALUE_1), " 30.000");
                  ASSERT_TRUE(xvt_test_press(dlg, 2));
              }}),
              0);
    // Cancel writes nothing back.
    EXPECT_EQ(slice_module().settings.pattern, -1);
}

TEST_F(SliceCommand, ThePreviewShowsTheDroppedPiecesGrey) {
    const std::set<std::string> before = fileNames();
    EXPECT_EQ(run({[](WINDOW dlg) {
                  settle(dlg);
                  ASSERT_TRUE(xvt_test_press(dlg, SLICE_PREVIEW_BUTTON));
                  RCT item;
                  xvt_vobj_get_outer_rect(xvt_win_get_ctl(dlg, SLICE_PREVIEW), &item);
                  int black = 0, grey = 0;
                  for (int v = item.top; v < item.bottom; ++v)
                      for (int h = item.left; h < item.right; ++h) {
                          // The mask keeps the three colour bytes and drops the top byte, which
                          // would spoil the comparisons.
                          const COLOR c = xvt_test_get_pixel(dlg, h, v) & 0xFFFFFF;
                          black += c == 0;
                          grey += c == 0xC0C0C0;
                      }
                  // Outside the strips (the object keeps them without invert) most stays black.
                  EXPECT_GT(black, 0);
                  EXPECT_GT(grey, 0);
                  // By area the kept part is 4130.43 against 869.57 dropped, nearly five to one.
                  EXPECT_GT(black, grey);
                  ASSERT_TRUE(xvt_test_press(dlg, 2));
              }}),
              0);
    // The preview's outline and pattern files went with the dialog.
    EXPECT_TRUE(onlyObjectFilesAdded(before));
}

TEST_F(SliceCommand, ObjectsThatRefuseSlicingOnlyBeep) {
    struct Case {
        uint32_t flags, restrictions;
    } cases[] = {{OBJ_F_HOLDS_SHAPE_TEXT, 0}, {OBJ_F_HOLDS_PATH_TEXT, 0}, {0, OBJ_NO_SLICE}};
    for (const Case& c : cases) {
        // Saved so that each case tests one refusal alone; the flags are added to those the object
        // already has.
        const uint32_t flags = obj->flags, restrictions = obj->restrictions;
        obj->flags |= c.flags;
        obj->restrictions |= c.restrictions;
        const int beeps = xvt_test_beep_count(), modals = xvt_test_modal_count();
        EXPECT_EQ(slice_cmd(doc.get(), obj), 0);
        EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
        // An unchanged modal count shows that the refusal comes before any dialog opens.
        EXPECT_EQ(xvt_test_modal_count(), modals);
        obj->flags = flags;
        obj->restrictions = restrictions;
    }
}

}  // namespace
