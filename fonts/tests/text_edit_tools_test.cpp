// The in-place editor beyond typing, on the fixture font: attributes and runs, alignment and the
// drag values, the editor's undo steps and dissolving characters into objects of their own.
#include "fonts/text_edit_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "document/objects.h"
#include "document/selection.h"
#include "fonts/text_object.h"
#include "text_fixture.h"

namespace {

// Exercises the editor's tools inside a real document with undo, using the fixture font. edit()
// puts a text of size 10 at the origin, begins an edit, lays it out and enters the editor's undo.
// A test then selects a range, changes the current attributes or calls a tool, and checks runs,
// boxes, line records and the undo stack. Character boxes and baselines are in thousandths of the
// units that object positions use. TearDown leaves the undo while the edit still exists, then
// frees the edit, then lets the base fixture clean up.
class TextEditTools : public fonttest::LetteringTest {
  protected:
    void SetUp() override {
        LetteringTest::SetUp();
        startUndo();
    }
    void TearDown() override {
        if (obj) {
            text_editUndoLeave(doc.get(), obj);
            text_editFree(obj);
        }
        LetteringTest::TearDown();
    }
    // The order counts: the layout fills the boxes of the edit state that loading creates, and
    // undo is entered on a finished layout. The object is also selected in the document, as
    // text_editDissolve is handed the document and not the object.
    void edit(const std::string& text) {
        obj = addText(text, 0, 0, 10);
        ASSERT_NE(obj, nullptr);
        sel_add(doc.get(), obj, 1);
        ASSERT_EQ(text_editLoad(obj), TEXT_EDIT_DONE);
        text_editLoadGeometry(obj, true);
        text_editUndoEnter(doc.get(), obj);
    }
    // "from" becomes the anchor and "to" the caret. The selection flag is set by hand, and the
    // caret is placed last, when index, anchor and flag agree.
    void select(int32_t from, int32_t to) {
        s().anchor = from;
        text_editSetCaret(obj, to);
        s().flags |= TEXT_EDIT_HAS_SELECTION;
        text_editPlaceCaret(obj);
    }
    TextEditState& s() { return *obj->kindData.text.editState; }
    TextPart& t() { return obj->kindData.text; }
    std::string buffer() { return std::string(s().buffer, size_t(s().length)); }
    // A run reaches to the start of the next, so the starts alone describe the split: {0, 1, 3}
    // means 0, then 1 to 2, then 3 to the end.
    std::vector<int32_t> runStarts() {
        std::vector<int32_t> starts;
        for (int32_t r = 0; r < t().runCount; ++r)
            starts.push_back(t().runs[r].firstChar);
        return starts;
    }
    // Comparing these bytes checks caret, anchor, flags, runs, lines and characters at once, so
    // "restored" in the tests means byte for byte.
    std::vector<uint8_t> snapshot() {
        bytes::Writer w;
        text_editWriteSnapshot(obj, w);
        return w.data();
    }
    // The objects made after the edited text, in list order.
    std::vector<DocObject*> made() {
        // Walks from the edited text on, so the text itself is left out and an empty result means
        // that nothing was added behind it.
        std::vector<DocObject*> out;
        for (DocObject* o = obj->next; o; o = o->next)
            out.push_back(o);
        return out;
    }
    DocObject* obj = nullptr;
};

TEST_F(TextEditTools, AttributesSplitRunsReplaceAWholeRunAndMergeWithEqualNeighbours) {
    edit("AVAV");
    select(1, 3);
    s().current.colour = 0xFF;
    ASSERT_EQ(text_editApplyAttributes(obj), 1);
    // The selection cuts the single run in three. The last part gets a run of its own because it
    // goes back to the old attributes at 3.
    EXPECT_EQ(runStarts(), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(s().boxes[2].run, 1);
    EXPECT_EQ(s().boxes[3].run, 2);

    // The same selection again replaces its run instead of adding one.
    s().current.colour = 0xFF00;
    ASSERT_EQ(text_editApplyAttributes(obj), 1);
    EXPECT_EQ(runStarts(), (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(t().runs[1].colour, 0xFF00u);

    // Attributes equal to the neighbours leave one run.
    s().current = t().runs[0];
    ASSERT_EQ(text_editApplyAttributes(obj), 1);
    EXPECT_EQ(runStarts(), (std::vector<int32_t>{0}));
    // The boxes hold run indices, so a merge has to renumber them. This one pointed to run 2,
    // which no longer exists.
    EXPECT_EQ(s().boxes[3].run, 0);

    // Without a selection nothing is applied.
    text_editSelectAll(obj, false);
    EXPECT_EQ(text_editApplyAttributes(obj), 0);
}

TEST_F(TextEditTools, ADeletedRunLeavesTheFollowingCharactersOnTheirOwnRuns) {
    edit("AVAV");
    for (int32_t i = 1; i < 4; ++i) {
        select(i, i + 1);
        // Each character gets its own index as colour. That keeps neighbouring runs from merging
        // and lets the colour tell later which character a box holds.
        s().current.colour = uint32_t(i);
        text_editApplyAttributes(obj);
    }
    ASSERT_EQ(runStarts(), (std::vector<int32_t>{0, 1, 2, 3}));
    select(1, 2);
    text_editDelete(obj, TEXT_KEY_DELETE);
    EXPECT_EQ(runStarts(), (std::vector<int32_t>{0, 1, 2}));
    // Box 1 now holds what was character 2. An index not stepped down after the deletion would
    // lead to colour 3 or past the last run.
    EXPECT_EQ(t().runs[s().boxes[1].run].colour, 2u);
    EXPECT_EQ(t().runs[s().boxes[2].run].colour, 3u);
}

TEST_F(TextEditTools, SuperscriptThenSubscriptWorksFromTheHalvedSize) {
    edit("AV");
    select(0, 1);
    text_editSetSuperSubscript(obj, false);
    // 7.5 is three quarters of the size 10. So far just the current attributes have changed; the
    // runs follow when they are applied.
    EXPECT_DOUBLE_EQ(s().current.shiftY, 7.5);
    text_editApplyAttributes(obj);
    text_editSetSuperSubscript(obj, true);
    ASSERT_EQ(text_editApplyAttributes(obj), 1);
    EXPECT_DOUBLE_EQ(t().runs[0].sizeFactor, 2.5);  // 0.25 of the size 10
    // The shift is worked out anew from the halved size: a quarter of 5, downwards. The earlier
    // 7.5 is replaced and not added to.
    EXPECT_DOUBLE_EQ(t().runs[0].shiftY, -1.25);
    EXPECT_DOUBLE_EQ(t().runs[1].sizeFactor, 10);

    // Copying the previous attributes onto a selection that starts a run.
    select(1, 2);
    // "V" takes over the attributes of the run before it, so the two runs become equal and merge.
    ASSERT_EQ(text_editCopyPreviousAttributes(obj), 1);
    EXPECT_EQ(runStarts(), (std::vector<int32_t>{0}));
}

TEST_F(TextEditTools, TypingIsOneUndoStepAndRedoRestoresRunsAndLinesExactly) {
    edit("AV\rAV");
    select(1, 2);
    const std::vector<uint8_t> before = snapshot();
    // The first key replaces the selected "V", and Return splits the line, so the step has to
    // cover a deletion and a new line as well as plain typing.
    for (int32_t key : {int32_t('o'), int32_t('l'), int32_t(TEXT_KEY_RETURN), int32_t('A')})
        text_editKey(obj, key, false, false);
    EXPECT_EQ(buffer(), "Aol\rA\rAV\r");
    // Four keys, one step: typing in a row is gathered and not recorded key by key.
    ASSERT_EQ(doc->undo->top, 1);
    EXPECT_EQ(doc->undo->stack[0].name, UNDO_EDITOR_INSERT_TEXT);

    undo_undo(doc.get());  // closes the open step first
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(buffer(), "AV\rAV\r");
    // Undo also brings back the selection that the first key replaced.
    EXPECT_EQ(s().anchor, 1);
    EXPECT_EQ(s().index, 2);
    EXPECT_TRUE(s().flags & TEXT_EDIT_HAS_SELECTION);

    select(0, 2);
    s().current.slantAngle = 12;
    text_editApplyAttributes(obj);
    const std::vector<uint8_t> after = snapshot();
    undo_undo(doc.get());
    EXPECT_EQ(t().runCount, 1);
    undo_redo(doc.get());
    EXPECT_EQ(snapshot(), after);
    EXPECT_EQ(t().runCount, 2);

    // Each deletion is a step of its own; Backspace at the start records none.
    text_editSelectAll(obj, false);
    text_editSetCaret(obj, 0);
    const int32_t steps = doc->undo->top;
    // Nothing lies before position 0, so the call reports that and the count below rises by the
    // two deletions alone.
    EXPECT_EQ(text_editDelete(obj, TEXT_KEY_BACKSPACE), TEXT_EDIT_NOTHING);
    text_editDelete(obj, TEXT_KEY_DELETE);
    text_editDelete(obj, TEXT_KEY_DELETE);
    EXPECT_EQ(doc->undo->top, steps + 2);
}

TEST_F(TextEditTools, TheSnapshotIsWrittenFieldByField) {
    edit("AV\rA");
    // Takes "V" and the line end, so the runs start at 0, 1 and 3, and the last one begins on the
    // second line.
    select(1, 3);
    s().current.colour = 0xFF;
    text_editApplyAttributes(obj);
    const std::vector<uint8_t> data = snapshot();
    const int32_t runs = t().runCount, lines = t().lineCount, n = s().length;
    ASSERT_EQ(runs, 3);
    // A fixed head of 36 bytes, then the runs, then the lines, then five bytes per character: the
    // character itself and a four-byte run index. Here that is 36 + 1437 + 88 + 25 = 1586.
    ASSERT_EQ(data.size(), size_t(36 + 479 * runs + 44 * lines + 5 * n));
    auto i32 = [&](size_t at) { return int32_t(bytes::getU32le(data.data() + at)); };
    EXPECT_EQ(i32(0), 3);  // caret
    EXPECT_EQ(i32(4), 1);  // anchor
    EXPECT_EQ(i32(8), n);  // length
    // Compared whole, so no other flag may be set in the stored value.
    EXPECT_EQ(i32(24), int32_t(TEXT_EDIT_HAS_SELECTION));
    EXPECT_EQ(i32(28), runs);
    EXPECT_EQ(i32(32), lines);
    const size_t text = 36 + 479 * size_t(runs) + 44 * size_t(lines);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data() + text), size_t(n)), "AV\rA\r");
    // The run index of position 3 (the "A" on the second line).
    EXPECT_EQ(i32(text + size_t(n) + 4 * 3), 2);
    // The first character of run 1 closes its stored record.
    EXPECT_EQ(i32(36 + 479 + 475), 1);

    // A snapshot one byte short must be refused, so the reader has to notice the missing end.
    bytes::Reader short_(data.data(), data.size() - 1);
    EXPECT_FALSE(text_editReadSnapshot(obj, short_));
    bytes::Reader whole(data.data(), data.size());
    EXPECT_TRUE(text_editReadSnapshot(obj, whole));
    EXPECT_EQ(snapshot(), data);
}

TEST_F(TextEditTools, AlignmentJustifiedOnOneLineLaysOutAsLeft) {
    edit("AVA");
    const int32_t pen = s().boxes[2].penX;
    EXPECT_EQ(text_editSetAlignment(obj, 0), 0);  // unchanged
    // 4 lies beyond the alignments used here and is turned down like an unchanged value, with
    // result 0.
    EXPECT_EQ(text_editSetAlignment(obj, 4), 0);
    ASSERT_EQ(text_editSetAlignment(obj, 3), 1);
    EXPECT_EQ(s().boxes[2].penX, pen);
    ASSERT_EQ(text_editSetAlignment(obj, 2), 1);
    EXPECT_EQ(s().boxes[2].penX, pen);  // the widest line stays
    // The two accepted changes each made a step; the two calls that returned 0 made none.
    EXPECT_EQ(doc->undo->top, 2);
    EXPECT_EQ(doc->undo->stack[1].name, UNDO_TEXT_ALIGN);
}

TEST_F(TextEditTools, TheSlantHandleDraggedStraightUpGivesNothing) {
    edit("AV");
    select(0, 2);
    TextEditFrame frame{};
    ASSERT_TRUE(text_editSelectionFrame(obj, &frame));
    // The frame's y axis points upwards, as in the document.
    EXPECT_GT(frame.top, frame.bottom);
    EXPECT_DOUBLE_EQ(text_editSlantForDrag(obj, 0, 7), 0.0);
    EXPECT_GT(text_editSlantForDrag(obj, 2, 7), 0.0);
    // The result is in radians: equal drags sideways and up give 45 degrees, about 0.785.
    // text_editApplySlant below takes degrees.
    EXPECT_NEAR(text_editSlantForDrag(obj, 7, 7), std::atan(1.0), 1e-12);
    // In a turned text the drag is taken in the text's own frame.
    obj->rotation = 90;
    // With the text turned by 90 degrees, a drag to the left in the document runs straight up
    // along the letters.
    EXPECT_NEAR(text_editSlantForDrag(obj, -7, 0), 0.0, 1e-9);

    ASSERT_EQ(text_editApplySlant(obj, 200, UNDO_ITALIC), 1);
    // The angle is brought into the half turn either way: 200 - 360 = -160.
    EXPECT_DOUBLE_EQ(t().runs[0].slantAngle, -160);
    EXPECT_EQ(doc->undo->stack[doc->undo->top - 1].name, UNDO_ITALIC);
}

TEST_F(TextEditTools, ALineSpacingDragScalesTheSelectedLines) {
    edit("A\rA\rA\rA");
    int32_t first = 0, last = 0;
    select(0, 1);
    // Spacing is the distance to the line above, so a selection that stays on the first line has
    // none to change.
    EXPECT_FALSE(text_editSpacingLines(obj, &first, &last));  // line 0 alone
    select(0, 4);                                             // lines 0 to 2
    ASSERT_TRUE(text_editSpacingLines(obj, &first, &last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);
    // The drag is added to the spacing and divided by it: (15 + 15) / 15 = 2, and (15 - 15) / 15 =
    // 0.
    EXPECT_DOUBLE_EQ(text_editSpacingFactor(15, 15), 2.0);
    EXPECT_DOUBLE_EQ(text_editSpacingFactor(15, -15), 0.0);
    ASSERT_EQ(text_editScaleLineSpacing(obj, first, last, 2.0), 1);
    EXPECT_DOUBLE_EQ(t().lineRecords[1].spacing, 30);
    EXPECT_DOUBLE_EQ(t().lineRecords[2].spacing, 30);
    EXPECT_DOUBLE_EQ(t().lineRecords[3].spacing, 15);
    EXPECT_EQ(t().lineRecords[3].baseline, -75000);
    EXPECT_EQ(doc->undo->stack[doc->undo->top - 1].name, UNDO_LINE_SPACING);
}

TEST_F(TextEditTools, ScaleHandlesChangeSizeOrWidthAsTheirEdgeSays) {
    edit("AV");
    select(0, 2);
    TextEditFrame frame{};
    ASSERT_TRUE(text_editSelectionFrame(obj, &frame));
    const double w = frame.right - frame.left, h = frame.top - frame.bottom;
    const int32_t width = s().boxes[1].right - s().boxes[0].left;

    // The top edge takes just the upward part of the drag; the 5 sideways is ignored. Dragging by
    // h doubles the height, so the size goes from 10 to 20 and the width factor is halved to hold
    // the width.
    ASSERT_EQ(text_editScaleSelection(obj, TEXT_HANDLE_TOP, w, h, 5, h), 1);
    EXPECT_DOUBLE_EQ(t().runs[0].sizeFactor, 20);
    EXPECT_DOUBLE_EQ(t().runs[0].widthFactor, 0.5);
    EXPECT_NEAR(s().boxes[1].right - s().boxes[0].left, width, 2);  // the width stays
    EXPECT_NEAR(s().boxes[0].top - s().boxes[0].bottom, 2 * h * 1000, 2);

    // The frame is measured again because the first drag changed its height.
    ASSERT_TRUE(text_editSelectionFrame(obj, &frame));
    const double w2 = frame.right - frame.left, h2 = frame.top - frame.bottom;
    // The right edge ignores the 3 upwards. Dragging by the full width doubles the width factor
    // from 0.5 to 1 and leaves the size alone.
    ASSERT_EQ(text_editScaleSelection(obj, TEXT_HANDLE_RIGHT, w2, h2, w2, 3), 1);
    EXPECT_DOUBLE_EQ(t().runs[0].widthFactor, 1.0);
    EXPECT_DOUBLE_EQ(t().runs[0].sizeFactor, 20);
    // The corner keeps the proportion; a frame shrunk to nothing applies nothing.
    double dx = 2, dy = 0;
    // In a frame 4 wide and 2 high, 2 sideways calls for 2 * 2 / 4 = 1 upwards, whatever dy came
    // in.
    EXPECT_TRUE(text_editScaleDelta(TEXT_HANDLE_CORNER, 4, 2, &dx, &dy));
    EXPECT_DOUBLE_EQ(dy, 1);
    // Pulling the top edge down by the full height leaves a height of 0, so the call returns 0 and
    // the runs keep their size.
    EXPECT_EQ(text_editScaleSelection(obj, TEXT_HANDLE_TOP, w2, h2, 0, -h2), 0);

    // Moving adds to the offsets of the selection.
    ASSERT_EQ(text_editMoveSelection(obj, 1, 2), 1);
    EXPECT_DOUBLE_EQ(t().runs[0].shiftX, 1);
    EXPECT_DOUBLE_EQ(t().runs[0].shiftY, 2);
}

TEST_F(TextEditTools, DissolvingLettersDropsTheBlankAndUndoRemovesTheObjects) {
    edit("A V");
    // Read before dissolving, since the characters and their boxes are gone from the edit
    // afterwards.
    const double penA = s().boxes[0].penX * 0.001, penV = s().boxes[2].penX * 0.001;
    select(0, 3);
    ASSERT_EQ(text_editDissolve(doc.get(), TEXT_CMD_DISSOLVE_LETTERS), TEXT_DISSOLVE_DONE);
    const std::vector<DocObject*> objects = made();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_STREQ(objects[0]->kindData.text.text, "A");
    EXPECT_STREQ(objects[1]->kindData.text.text, "V");
    EXPECT_NEAR(objects[0]->posX, penA, 1e-3);
    EXPECT_NEAR(objects[1]->posX, penV, 1e-3);
    EXPECT_NEAR(objects[1]->posY, 0, 1e-3);
    EXPECT_EQ(buffer(), "\r");
    EXPECT_EQ(doc->undo->stack[doc->undo->top - 1].name, UNDO_DISSOLVE);

    undo_undo(doc.get());
    // One undo takes back both new objects and the deletion, as the whole dissolve is a single
    // step.
    EXPECT_TRUE(made().empty());
    EXPECT_EQ(buffer(), "A V\r");
    undo_redo(doc.get());
    EXPECT_EQ(made().size(), 2u);
    EXPECT_EQ(buffer(), "\r");
    // After the redo just the trailing line end is left, so 0 is the one valid caret position.
    EXPECT_EQ(s().index, 0);
}

TEST_F(TextEditTools, ALetterOfATurnedTextStandsWhereItStood) {
    edit("A V");
    // The boxes stay in the unturned frame of the text. A pen at (penV, 0) turned by 90 degrees
    // about the origin stands at (0, penV), which is what the new object must get.
    obj->rotation = 90;
    const double penV = s().boxes[2].penX * 0.001;
    select(2, 3);
    ASSERT_EQ(text_editDissolve(doc.get(), TEXT_CMD_DISSOLVE_LETTERS), TEXT_DISSOLVE_DONE);
    ASSERT_EQ(made().size(), 1u);
    EXPECT_NEAR(made()[0]->posX, 0, 1e-3);
    EXPECT_NEAR(made()[0]->posY, penV, 1e-3);
    EXPECT_DOUBLE_EQ(made()[0]->rotation, 90);
}

TEST_F(TextEditTools, DissolvingAMiddleWordKeepsTheNextWordInPlace) {
    edit("Al oV lA");
    // In "Al oV lA" the "o" is character 3 and the second "l" is character 6; both pens are noted
    // before the text changes.
    const int32_t penL = s().boxes[6].penX, penO = s().boxes[3].penX;
    select(3, 5);
    ASSERT_EQ(text_editDissolve(doc.get(), TEXT_CMD_DISSOLVE_RANGE), TEXT_DISSOLVE_DONE);
    ASSERT_EQ(made().size(), 1u);
    EXPECT_STREQ(made()[0]->kindData.text.text, "oV");
    EXPECT_NEAR(made()[0]->posX, penO * 0.001, 1e-3);
    EXPECT_EQ(buffer(), "Al  lA\r");
    // With "oV" gone, the "l" has moved from index 6 to 4 but keeps its pen. Simply closing the
    // gap would pull it to the left.
    EXPECT_NEAR(s().boxes[4].penX, penL, 1);
}

TEST_F(TextEditTools, DissolvingLinesSkipsEmptyLines) {
    edit("Al\r\rVo\rA");
    const int32_t baseline = t().lineRecords[2].baseline;
    select(1, 6);
    ASSERT_EQ(text_editDissolve(doc.get(), TEXT_CMD_DISSOLVE_LINES), TEXT_DISSOLVE_DONE);
    ASSERT_EQ(made().size(), 2u);
    EXPECT_STREQ(made()[0]->kindData.text.text, "Al");
    EXPECT_STREQ(made()[1]->kindData.text.text, "Vo");
    EXPECT_NEAR(made()[1]->posY, baseline * 0.001, 1e-3);
    // The line ends stay behind, so the text keeps its four lines and "A" is still on the last
    // one.
    EXPECT_EQ(buffer(), "\r\r\rA\r");

    text_editSelectAll(obj, false);
    // A missing selection and a missing document give different results, so a caller can tell them
    // apart.
    EXPECT_EQ(text_editDissolve(doc.get(), TEXT_CMD_DISSOLVE_RANGE), TEXT_DISSOLVE_NO_SELECTION);
    EXPECT_EQ(text_editDissolve(nullptr, TEXT_CMD_DISSOLVE_RANGE), TEXT_DISSOLVE_NO_OBJECT);
}

}  // namespace
