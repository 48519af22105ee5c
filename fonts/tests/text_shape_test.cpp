// Setting a text into a shape: the mapping into the shape's rows and columns with its margins, the
// command with its refusals, linking and unlinking as undo restores them, and a shape drawn with
// its text.
#include "fonts/text_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/system.h"
#include "document/outline_pass.h"
#include "document/selection.h"
#include "fonts/text_object.h"
#include "fonts/text_path.h"
#include "text_fixture.h"

namespace {

using fonttest::Stroke;
using Loop = std::vector<std::pair<double, double>>;

// Applied to drawn strokes, which may come from a recording; results of the mapping itself are
// doubles and are held to 1e-9 instead.
constexpr double kTolerance = 1e-4;  // recorded outlines are single-precision

// 60 wide and 40 high. The loop is closed by repeating its first point, so it counts five points,
// not four.
const Loop kRectangle = {{0, 0}, {60, 0}, {60, 40}, {0, 40}, {0, 0}};

// Drives the mapping directly through map and the command through select. Neither takes a mode: a
// test sets that on the shape or in the dialog's answer.
class TextShape : public fonttest::LetteringTest {
  protected:
    // Maps a point of an object whose box is 30 x 10.
    std::pair<double, double> map(double x, double y) {
        DocObject set{};
        // The first value is the top, 10, and the last the right edge, 30; the other two edges are
        // 0. Points from (0, 0) to (30, 10) therefore span the whole used area.
        set.rawBounds = Box{10, 0, 0, 30};
        OutlinePass pass{};
        pass.object = &set;
        double outX = 0, outY = 0;
        // No shape is passed in, so the outline has to reach the mapping through the document. A
        // test calls gather for its shape before it calls map.
        text_mapPointIntoShape(doc.get(), x, y, &outX, &outY, &pass);
        return {outX, outY};
    }
    void select(DocObject* first, DocObject* second) {
        // Tests select several pairs in one document; without clearing, objects of an earlier pair
        // would still be selected when the command runs.
        sel_clear(doc.get());
        sel_add(doc.get(), first, 1);
        sel_add(doc.get(), second, 0);
    }
};

// The margin is a fraction of the extent for one side: half of what the percentage leaves over. 90
// leaves 10 %, hence 0.05 on each side; 30 leaves 70 %, hence 0.35.
TEST_F(TextShape, TheUsedAreaLeavesAMarginOnEachSide) {
    EXPECT_DOUBLE_EQ(text_shapeMargin(90), 0.05);
    EXPECT_DOUBLE_EQ(text_shapeMargin(30), 0.35);
    EXPECT_DOUBLE_EQ(text_shapeMargin(99), 0.005);
}

// Every row of a rectangle is as wide as its box and every column as high, so following the
// outline changes nothing. For (7.5, 2.5) each fit gives x = 5 + 3 + 0.25 * 54 = 21.5 and y = 2 +
// 0.25 * 36 = 11.
TEST_F(TextShape, InARectangleEveryFitIsTheLinearMap) {
    // The rectangle from (5, 0) to (65, 40) of a shape at the origin; 90 %: 3 and 2 mm margins.
    const Loop loop = {{5, 0}, {65, 0}, {65, 40}, {5, 40}, {5, 0}};
    DocObject* shape = addShape({loop});
    gather(shape, loop, 1);
    const std::pair<double, double> points[] = {{0, 0}, {30, 10}, {15, 5}, {7.5, 2.5}, {3, 9}};
    const int32_t fits[] = {0, TEXT_SHAPE_FIT_ROWS, TEXT_SHAPE_FIT_COLUMNS,
                            TEXT_SHAPE_FIT_ROWS | TEXT_SHAPE_FIT_COLUMNS};
    for (int32_t fit : fits) {
        // The percentage sits in the low bits and the fit flags are ORed in above it, so one value
        // carries the whole mode.
        shape->shapeFitValue = 90 | fit;
        for (const auto& [x, y] : points) {
            const auto [outX, outY] = map(x, y);
            EXPECT_NEAR(outX, 5 + 3 + x / 30 * 54, 1e-9) << fit << " " << x;
            EXPECT_NEAR(outY, 2 + y / 10 * 36, 1e-9) << fit << " " << y;
        }
    }
}

// With rows, the height is mapped first and x is then spread over the row found there. In the
// first case y = 5 gives 2 + 0.5 * 36 = 20, where the row runs from 0 to 30; its margin is 1.5, so
// x = 30 ends at 28.5. Columns swap the axes: x = 15 gives 30, the column runs from 0 to 20, and y
// = 10 ends at 20 - 1 = 19.
TEST_F(TextShape, RowsAndColumnsFollowTheShapesOutline) {
    struct Case {
        Loop loop;
        int32_t mode;
        double x, y, outX, outY;
    } cases[] = {
        // Half way up the triangle the row is 30 wide.
        {{{0, 0}, {60, 0}, {0, 40}, {0, 0}}, 90 | TEXT_SHAPE_FIT_ROWS, 30, 5, 28.5, 20},
        // Half way across it the column is 20 high.
        {{{0, 0}, {60, 0}, {0, 40}, {0, 0}}, 90 | TEXT_SHAPE_FIT_COLUMNS, 15, 10, 30, 19},
        // A column that meets the outline once presses every point onto that height.
        {{{0, 0}, {60, 20}, {0, 40}, {0, 0}}, 100 | TEXT_SHAPE_FIT_COLUMNS, 30, 0, 60, 20},
        {{{0, 0}, {60, 20}, {0, 40}, {0, 0}}, 100 | TEXT_SHAPE_FIT_COLUMNS, 30, 10, 60, 20},
        // Beyond the outline there is no crossing: the top of the box.
        {{{0, 0}, {60, 20}, {0, 40}, {0, 0}}, 100 | TEXT_SHAPE_FIT_COLUMNS, 36, 5, 72, 40},
    };
    for (const Case& c : cases) {
        // In the cases at 100 % there is no margin, so x = 30 lands exactly on the tip at 60 and x
        // = 36 lands at 72, outside the 60 wide box.
        DocObject* shape = addShape({c.loop});
        shape->shapeFitValue = c.mode;
        gather(shape, c.loop, 1);
        const auto [outX, outY] = map(c.x, c.y);
        EXPECT_NEAR(outX, c.outX, 1e-9) << c.x << " " << c.y;
        EXPECT_NEAR(outY, c.outY, 1e-9) << c.x << " " << c.y;
    }
}

// Each case has one obstacle and its own result code: a second loop, too many points, a
// restriction on the text, a shape already holding path text, or a text that itself holds a shape
// text.
TEST_F(TextShape, TheCommandRefusesWhatCannotBeSetWithABeep) {
    std::vector<std::pair<double, double>> zigzag;
    for (int i = 0; i < 100; ++i)
        zigzag.emplace_back(i, i % 2);
    // The zigzag starts at (0, 0) for i = 0, so this point closes it into a single loop and the
    // loop count is not what gets it refused.
    zigzag.emplace_back(0, 0);  // 101 points
    struct Case {
        std::vector<Loop> loops;
        uint32_t shapeFlags, textFlags, textRestrictions;
        int result;
    } cases[] = {
        {{kRectangle, {{10, 10}, {20, 10}, {20, 20}, {10, 10}}}, 0, 0, 0, TEXT_SHAPE_E_LOOPS},
        {{zigzag}, 0, 0, 0, TEXT_SHAPE_E_POINTS},
        {{kRectangle}, 0, 0, OBJ_NO_SHAPE_FIT, TEXT_SHAPE_E_REFUSED},
        {{kRectangle}, OBJ_F_HOLDS_PATH_TEXT, 0, 0, TEXT_SHAPE_E_SHAPE_BUSY},
        {{kRectangle}, 0, OBJ_F_HOLDS_SHAPE_TEXT, 0, TEXT_SHAPE_E_OBJECT_BUSY},
    };
    for (const Case& c : cases) {
        DocObject* shape = addShape(c.loops);
        DocObject* text = addText("AV");
        // The bits are ORed in so that whatever the new objects already carry stays set.
        shape->flags |= c.shapeFlags;
        text->flags |= c.textFlags;
        text->restrictions |= c.textRestrictions;
        select(text, shape);
        EXPECT_EQ(text_fitIntoShapeCmd(doc.get()), c.result);
        // The refusal has to come before the user is asked anything.
        EXPECT_EQ(dialogs, 0);
        // A refused command leaves no half-made link. The last case sets this flag on the text,
        // not on the shape, so the check holds there too.
        EXPECT_EQ(shape->flags & OBJ_F_HOLDS_SHAPE_TEXT, 0u);
        EXPECT_EQ(text->flags & OBJ_F_SHAPE_TEXT, 0u);
    }
}

TEST_F(TextShape, TheCommandLinksWithTheModeChosen) {
    DocObject* shape = addShape({kRectangle});
    DocObject* text = addText("AV");
    select(text, shape);
    // The first three values are rows, columns and showing the shape; the last is the percentage.
    // shapeAsked keeps what the dialog was opened with, shapeAnswer what it returns.
    shapeAnswer = ShapeTextDialogRecord{1, 1, 0, nullptr, nullptr, 80};
    EXPECT_EQ(text_fitIntoShapeCmd(doc.get()), TEXT_CMD_DONE);
    // A new link starts with rows at 90 %.
    EXPECT_EQ(shapeAsked.fitRows, 1);
    EXPECT_EQ(shapeAsked.fitColumns, 0);
    EXPECT_EQ(shapeAsked.showShape, 0);
    EXPECT_EQ(shapeAsked.percent, 90);
    EXPECT_EQ(shapeAsked.shape, shape);
    EXPECT_EQ(shape->shapeFitValue, 80 | TEXT_SHAPE_FIT_ROWS | TEXT_SHAPE_FIT_COLUMNS);
    EXPECT_EQ(shape->flags & OBJ_F_HOLDS_SHAPE_TEXT, OBJ_F_HOLDS_SHAPE_TEXT);
    // Comparing with the whole mask makes the test fail if even one of its three bits is missing.
    EXPECT_EQ(text->flags & 0x602u, 0x602u);
    // The link is kept on both sides in different forms: the shape points to its text, while the
    // text holds the shape's id.
    EXPECT_EQ(shape->attached, text);
    EXPECT_EQ(text->attachedId, shape->id);
    EXPECT_FALSE(sel_isSelected(doc.get(), text));

    // Of two point-data objects the one with fewer points is the shape.
    DocObject* many = addShape({{{0, 0}, {10, 0}, {10, 5}, {5, 8}, {0, 5}, {2, 2}, {0, 0}}});
    DocObject* few = addShape({{{0, 0}, {10, 0}, {10, 5}, {0, 0}}});
    draw(many);
    draw(few);
    select(many, few);
    EXPECT_EQ(text_fitIntoShapeCmd(doc.get()), TEXT_CMD_DONE);
    EXPECT_EQ(few->attached, many);
    EXPECT_EQ(many->flags & OBJ_F_SHAPE_TEXT, OBJ_F_SHAPE_TEXT);
}

TEST_F(TextShape, UndoOfALinkRestoresTheFlags) {
    DocObject* shape = addShape({kRectangle});
    DocObject* text = addText("AV");
    text_attachToShape(doc.get(), shape, text, 0);
    // Records are built by hand here and applied without the undo stack. They name both objects by
    // id and end with the mode before and the mode after.
    const ShapeUndoRecord linked{TEXT_SHAPE_UNDO_LINKED, shape->id, text->id, 0, 90 | 0x100};
    EXPECT_EQ(text_applyShapeUndo(doc.get(), linked, UNDO_DIR_UNDO), 1);
    EXPECT_EQ(shape->flags & OBJ_F_HOLDS_SHAPE_TEXT, 0u);
    EXPECT_EQ(text->flags & 0x602u, 0u);
    EXPECT_TRUE(sel_isSelected(doc.get(), text));
    EXPECT_TRUE(sel_isSelected(doc.get(), shape));
    EXPECT_EQ(text_applyShapeUndo(doc.get(), linked, UNDO_DIR_REDO), 1);
    EXPECT_EQ(shape->flags & OBJ_F_HOLDS_SHAPE_TEXT, OBJ_F_HOLDS_SHAPE_TEXT);
    // Linked again, the outline is recorded anew at the next drawing.
    EXPECT_EQ(text->flags & 0x602u, 0x602u);
    EXPECT_FALSE(sel_isSelected(doc.get(), text));

    // Undo writes the fourth value back into the shape and redo the fifth; the link itself is not
    // part of this record.
    const ShapeUndoRecord mode{TEXT_SHAPE_UNDO_MODE, shape->id, text->id, 90 | 0x100, 50 | 0x200};
    EXPECT_EQ(text_applyShapeUndo(doc.get(), mode, UNDO_DIR_UNDO), 1);
    EXPECT_EQ(shape->shapeFitValue, 90 | 0x100);
    EXPECT_EQ(text_applyShapeUndo(doc.get(), mode, UNDO_DIR_REDO), 1);
    EXPECT_EQ(shape->shapeFitValue, 50 | 0x200);
    // No object has the id 9999, so the record cannot be applied and the answer is 0 instead of 1.
    const ShapeUndoRecord gone{TEXT_SHAPE_UNDO_LINKED, 9999, text->id, 0, 0};
    EXPECT_EQ(text_applyShapeUndo(doc.get(), gone, UNDO_DIR_UNDO), 0);
}

TEST_F(TextShape, LinkChangeAndUnlinkUndoAndRedoThroughTheStack) {
    // Adding the two objects afterwards leaves no entry of its own: the stack holds exactly three
    // after the three commands.
    startUndo();
    DocObject* shape = addShape({kRectangle});
    DocObject* text = addText("AV");
    select(text, shape);
    shapeAnswer = ShapeTextDialogRecord{1, 0, 0, nullptr, nullptr, 80};
    ASSERT_EQ(text_fitIntoShapeCmd(doc.get()), TEXT_CMD_DONE);
    sel_clear(doc.get());
    // With the linked shape alone selected, the same command changes the mode of the existing link
    // instead of making a new one.
    sel_add(doc.get(), shape, 1);
    shapeAnswer = ShapeTextDialogRecord{0, 1, 1, nullptr, nullptr, 50};
    ASSERT_EQ(text_fitIntoShapeCmd(doc.get()), TEXT_CMD_DONE);
    sel_clear(doc.get());
    sel_add(doc.get(), shape, 1);
    text_detachFromShapeCmd(doc.get());
    ASSERT_EQ(doc->undo->top, 3);
    EXPECT_EQ(doc->undo->stack[0].name, UNDO_SHAPE_TEXT);
    EXPECT_EQ(doc->undo->stack[1].name, UNDO_SHAPE_TEXT);
    EXPECT_EQ(doc->undo->stack[2].name, UNDO_DISSOLVE);

    // Before the first step and after each; an unlinked shape's mode is not looked at.
    struct State {
        bool linked;
        int32_t mode;
    };
    // Indexed by the number of steps in effect: three steps have four states, and the last equals
    // the first because unlinking undoes the link.
    const State states[] = {{false, 0},
                            {true, 80 | TEXT_SHAPE_FIT_ROWS},
                            {true, 50 | TEXT_SHAPE_FIT_COLUMNS | TEXT_SHAPE_SHOW},
                            {false, 0}};
    auto expectState = [&](int step) {
        SCOPED_TRACE(step);
        const State& s = states[step];
        EXPECT_EQ(shape->attached, s.linked ? text : nullptr);
        EXPECT_EQ(shape->flags & OBJ_F_HOLDS_SHAPE_TEXT, s.linked ? OBJ_F_HOLDS_SHAPE_TEXT : 0u);
        EXPECT_EQ(text->flags & (OBJ_F_SHAPE_TEXT | OBJ_F_INTERNAL),
                  s.linked ? OBJ_F_SHAPE_TEXT | OBJ_F_INTERNAL : 0u);
        EXPECT_EQ(text->attachedId, s.linked ? shape->id : 0);
        // The shape is expected to be selected in every state, linked or not.
        EXPECT_TRUE(sel_isSelected(doc.get(), shape));
        if (s.linked) {
            EXPECT_EQ(shape->shapeFitValue, s.mode);
        }
    };
    undoAndRedoAll(3, expectState);
}

TEST_F(TextShape, AShapeDrawsItsTextMappedIntoItsMargins) {
    DocObject* shape = addShape({kRectangle});
    DocObject* text = addText("AV");
    shape->shapeFitValue = 90 | TEXT_SHAPE_FIT_ROWS | TEXT_SHAPE_FIT_COLUMNS;
    text_attachToShape(doc.get(), shape, text, 0);
    for (int pass = 0; pass < 2; ++pass) {
        // The first drawing records the text's outline, the second replays the recording.
        const std::vector<Stroke> strokes = draw(shape);
        ASSERT_FALSE(strokes.empty());
        auto [minX, maxX] =
            std::minmax_element(strokes.begin(), strokes.end(),
                                [](const Stroke& a, const Stroke& b) { return a.x < b.x; });
        auto [minY, maxY] =
            std::minmax_element(strokes.begin(), strokes.end(),
                                [](const Stroke& a, const Stroke& b) { return a.y < b.y; });
        // The text's box fills the used area exactly: 5 % of 60 is 3 and 5 % of 40 is 2 on each
        // side. Were the rectangle drawn as well, the extremes would be 0 and 60.
        EXPECT_NEAR(minX->x, 3, kTolerance) << pass;
        EXPECT_NEAR(maxX->x, 57, kTolerance) << pass;
        EXPECT_NEAR(minY->y, 2, kTolerance) << pass;
        EXPECT_NEAR(maxY->y, 38, kTolerance) << pass;
        // The first drawing clears the request to record, and the second must not set it again.
        EXPECT_EQ(text->flags & OBJ_F_RECORD_OUTLINE, 0u);
    }
    // Shown as well, the shape's own corners are drawn too.
    shape->shapeFitValue |= TEXT_SHAPE_SHOW;
    const std::vector<Stroke> shown = draw(shape);
    // The text reaches no further than (57, 38), so a stroke at this corner can come from the
    // shape alone.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(),
                            [](const Stroke& s) { return s.x == 60 && s.y == 40; }));

    // Unlinking deletes the recording.
    const std::string recording =
        std::string(sys_kindDirectory(FILE_KIND_TEMP)) + "/" + text->tempFile;
    // With an empty name the path would be the temporary directory itself, which exists, and the
    // next check would prove nothing. The path is built before unlinking because that empties the
    // name.
    ASSERT_TRUE(text->tempFile[0]);
    EXPECT_TRUE(std::filesystem::exists(recording));
    sel_clear(doc.get());
    sel_add(doc.get(), shape, 1);
    text_detachFromShapeCmd(doc.get());
    EXPECT_FALSE(std::filesystem::exists(recording));
    EXPECT_EQ(text->tempFile[0], 0);
    EXPECT_TRUE(sel_isSelected(doc.get(), text));
    EXPECT_EQ(shape->flags & OBJ_F_HOLDS_SHAPE_TEXT, 0u);
}

}  // namespace
