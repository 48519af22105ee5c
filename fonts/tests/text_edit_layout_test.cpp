// The in-place editor's layout with a font double: character boxes, the caret, italic extents and
// the stored position of an edited text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "font_test_support.h"
#include "fonts/text_edit.h"
#include "fonts/text_object.h"

namespace {

class TextEditLayout : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        // "A" is half the size wide and the size high, and advances by the size.
        fnt_.openAnswer = 1;
        fnt_.openHandle = 0x4711;
        fnt_.glyphs['A'] = fonttest::FakeGlyph{4, 4800, 9600, 9600};
        add(fnt_);
        start("FONTPATH_CNT=1\r\nFONTPATH_1=0,Werkstatt," + makeDir("werkstatt") + "\r\n");
        obj_initRecord(&obj, OBJ_KIND_TEXT, 0);
        std::strcpy(obj.name, "FAKE");
        std::strcpy(obj.dirName, "Werkstatt");
        obj.height = 10;
        obj.widthFactor = 1;
        obj.posX = 100;
        obj.posY = 50;
        obj.kindData.text.lineSpacing = 15;
    }
    void TearDown() override {
        text_editFree(&obj);
        std::free(obj.kindData.text.text);
        std::free(obj.kindData.text.lineRecords);
        std::free(obj.kindData.text.runs);
        FontFixture::TearDown();
    }
    void edit(const char* text, int32_t anchor, int32_t align = 0) {
        obj.kindData.text.text = strdup(text);
        obj.textRefV = anchor;
        obj.textAlign = align;
        text_updateLineCount(&obj);
        ASSERT_EQ(text_editLoad(&obj), TEXT_EDIT_DONE);
        text_editLoadGeometry(&obj, true);
    }
    TextEditState& s() { return *obj.kindData.text.editState; }
    fonttest::FakeDriver fnt_;
    DocObject obj{};
};

TEST_F(TextEditLayout, TheCaretStandsAtTheFirstPenOrBehindTheLastCharacter) {
    edit("AA\rA", 2);
    EXPECT_EQ(s().firstBaseline, 50000);
    EXPECT_EQ(s().boxes[1].penX, 110000);
    EXPECT_EQ(s().boxes[1].right, 115000);
    EXPECT_EQ(obj.kindData.text.lineRecords[1].baseline, 35000);
    text_editKey(&obj, TEXT_KEY_LINE_END, false, false);
    EXPECT_DOUBLE_EQ(s().caretX, 15.0);  // the right edge of the second "A"
    text_editKey(&obj, TEXT_KEY_DOWN, false, false);
    text_editKey(&obj, TEXT_KEY_LINE_START, false, false);
    EXPECT_DOUBLE_EQ(s().caretX, 0.0);
    EXPECT_DOUBLE_EQ(s().caretY, 15.0);
    // Typing moves what follows on the line.
    text_editKey(&obj, 'A', false, false);
    EXPECT_EQ(s().boxes[4].penX, 110000);
    EXPECT_DOUBLE_EQ(s().caretX, 5.0);
}

TEST_F(TextEditLayout, ItalicExtentsIncludeTheOverhang) {
    obj.kindData.text.italicAngle = 45;
    edit("A", 2);
    const TextLine& line = obj.kindData.text.lineRecords[0];
    EXPECT_EQ(s().boxes[0].right, 105000);
    EXPECT_NEAR(line.inkRight, 115000, 1);  // 5 wide, 10 high, leaning right by its height
    EXPECT_EQ(line.inkLeft, 100000);
}

TEST_F(TextEditLayout, LoadingThenStoringKeepsThePosition) {
    for (int32_t anchor : {0, 1, 2}) {
        SCOPED_TRACE(anchor);
        obj.kindData.text.descent = 0;
        edit("AA\rA", anchor);
        const double bottom = obj.kindData.text.lineRecords[1].inkBottom;
        text_editStoreGeometry(&obj);
        EXPECT_NEAR(obj.posX, 100, 1e-9);
        EXPECT_NEAR(obj.posY, 50, 1e-9);
        // The position is the last line's bottom or baseline, or the first baseline.
        EXPECT_NEAR(bottom, anchor == 2 ? 35000 : 50000, 1);
        text_editFree(&obj);
        std::free(obj.kindData.text.text);
        obj.kindData.text.text = nullptr;
    }
}

TEST_F(TextEditLayout, ACentredLineThatBecomesTheWidestKeepsTheTextInPlace) {
    edit("AA", 2, 1);
    const double centre = obj.posX + 20.0 / 2;  // the line reaches to the pen at its line end
    text_editKey(&obj, TEXT_KEY_TEXT_END, false, false);
    text_editKey(&obj, 'A', false, false);
    text_editKey(&obj, 'A', false, false);
    text_editStoreGeometry(&obj);
    EXPECT_NEAR(obj.posX + 40.0 / 2, centre, 1e-9);
    EXPECT_NEAR(obj.width, 40.0, 1e-9);
}

TEST_F(TextEditLayout, APointPlacesTheCaretByLineBandAndBoxMiddle) {
    edit("AA\rA", 2);  // boxes 100..105 and 110..115; baselines 50 and 35
    struct Case {
        int32_t x, y, index;
    } cases[] = {
        {101000, 52000, 0}, {104000, 52000, 1}, {130000, 52000, 2}, {90000, 52000, 0},
        {101000, 43000, 0}, {101000, 42000, 3}, {101000, 80000, 0}, {101000, 0, 4},
    };
    for (const Case& c : cases) {
        text_editHitPoint(&obj, c.x, c.y, false);
        EXPECT_EQ(s().index, c.index) << c.x << ", " << c.y;
    }
}

TEST_F(TextEditLayout, ADoubleClickOnADelimiterSelectsNothingAndOnAWordSelectsIt) {
    fnt_.glyphs[','] = fnt_.glyphs[' '] = fnt_.glyphs['A'];
    edit("AA, AA", 2);  // a cell of 10 each from 100: "," at 120..130, the blank at 130..140
    struct Case {
        int32_t x;
        bool selected;
        int32_t anchor, end;
    } cases[] = {
        {121000, false, 2, 2},  // the comma's left half: the caret stands behind "AA"
        {128000, false, 3, 3},  // its right half
        {135000, false, 4, 4},  // the blank
        {118000, true, 0, 2},   // the second "A"'s right half: the caret stands on the comma
        {141000, true, 4, 6},
    };
    for (const Case& c : cases) {
        text_editSelectAll(&obj, false);
        text_editHitPoint(&obj, c.x, 52000, false);
        s().anchor = s().index;
        EXPECT_EQ(text_editSelectWord(&obj), c.selected) << c.x;
        EXPECT_EQ(std::min(s().anchor, s().index), c.anchor) << c.x;
        EXPECT_EQ(std::max(s().anchor, s().index), c.end) << c.x;
    }
    // A caret the keys placed takes the word that touches it.
    text_editSetCaret(&obj, 2);
    s().anchor = 2;
    EXPECT_TRUE(text_editSelectWord(&obj));
}

TEST_F(TextEditLayout, AJustifiedLineSpreadsItsGapsUnlessTheyGrowTooWide) {
    edit("AAA\rAA\rAAAA", 2, 3);
    // The widest line is 40 wide: three characters spread by 5 each, two would need 20 (> 8).
    EXPECT_EQ(s().boxes[1].penX, 115000);
    EXPECT_EQ(s().boxes[2].penX, 130000);
    EXPECT_EQ(s().boxes[5].penX, 110000);
    // Stored with the lines' own widths.
    text_editStoreGeometry(&obj);
    EXPECT_NEAR(obj.kindData.text.lineRecords[0].width, 3.0, 1e-9);
}

}  // namespace
