// Text layout and outline building in the fixture font KALTEST. Its glyphs, in character sizes:
// "A" and "V" 0.8 wide and advancing 0.8, "l" 0.2, all from the baseline up to 1; the kerning of
// "AV", "VA" and "AA" is 960 and of "Al" 1240 in units of 9600.
#include "fonts/text_layout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "core/messages.h"
#include "document/objects.h"
#include "document/outline_pass.h"
#include "fonts/font_manager.h"
#include "fonts/text_object.h"
#include "platform/text.h"
#include "text_fixture.h"

namespace {

using fonttest::Stroke;

// The fixture font's metrics are single-precision values.
constexpr double kTolerance = 1e-5;

// What a text of a case is set with.
struct Lettering {
    const char* text;
    double widthFactor;
    uint32_t flags;
    int32_t spacingMode;
    double spacing;
};

class TextLayout : public fonttest::LetteringTest {
  protected:
    DocObject* addLettering(const Lettering& l) {
        DocObject* text = addText(l.text);
        text->widthFactor = l.widthFactor;
        text->flags |= l.flags;
        text->kindData.text.spacingMode = l.spacingMode;
        text->kindData.text.charSpacing = l.spacing;
        relayout(text);
        return text;
    }
    // The loop starts at the height y (the outer loops of "A" and "V" start on the baseline and
    // at the top).
    static std::vector<double> startsAt(const std::vector<Stroke>& strokes, double y) {
        std::vector<double> xs;
        for (const Stroke& s : loopStarts(strokes))
            if (std::abs(s.y - y) < kTolerance) xs.push_back(s.x);
        return xs;
    }
};

void expectNear(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], kTolerance) << i;
}

TEST_F(TextLayout, AMissingFontGivesThePlaceholderBoxAndDrawsNothing) {
    DocObject* text = addText("AV", 20, 30, 12);
    text_copy(text->name, sizeof text->name, "FEHLT");
    relayout(text);
    EXPECT_EQ(text->rawBounds.bottom, 30.0);
    EXPECT_EQ(text->rawBounds.top, 130.0);
    EXPECT_EQ(text->rawBounds.left, 20.0);
    EXPECT_EQ(text->rawBounds.right, 32.0);
    EXPECT_TRUE(draw(text).empty());
}

TEST_F(TextLayout, LineWidthsFollowSpacingKerningAndThePenSteps) {
    struct Case {
        Lettering lettering;
        double width;  // of the line, millimetres
    } cases[] = {
        {{"AV", 1, 0, 0, 0}, 17},
        {{"A\xAFV", 1, 0, 0, 0}, 17.5},
        {{"A\xAEV", 1, 0, 0, 0}, 16.5},
        {{"Al", 1, 0, 0, 0}, 10 * (0.8 + 1240.0 / 9600 + 0.2)},
        {{"AB", 1, 0, 0, 0}, 8},      // "B" has no glyph
        {{"AV", 1, 0, 1, 0}, 16},     // no kerning at 0 %
        {{"AV", 1, 0, 1, 50}, 16.5},  // half of it
        {{"AV", 1, 0, 0, 1}, 18},     // 1 mm after each glyph
        {{"AV", 2, 0, 0, 0}, 34},
        {{"A\xAFV", 2, 0, 0, 0}, 35},                // the step counts 0.05 x width factor x size
        {{"AV", 2, OBJ_F_TEXT_OPTION, 1, 100}, 33},  // kerning per unit of width
    };
    for (const Case& c : cases) {
        DocObject* text = addLettering(c.lettering);
        const char* name = c.lettering.text;
        ASSERT_NE(text->kindData.text.lineWidths, nullptr);
        EXPECT_NEAR(text->kindData.text.lineWidths[0], c.width, kTolerance) << name;
        EXPECT_NEAR(text->rawBounds.right - text->rawBounds.left, c.width, kTolerance) << name;
    }
}

TEST_F(TextLayout, TheVerticalAnchorPlacesTheBoxAndTheFirstBaseline) {
    struct Case {
        int32_t anchor;
        double bottom, top;  // of the box, from the reference point
        double baselines[3];
    } cases[] = {
        {0, 0, 30, {20, 10, 0}},
        {1, 0, 30, {20, 10, 0}},  // the last baseline on the reference point
        {2, -20, 10, {0, -10, -20}},
        {3, -30, 0, {0, -10, -20}},
    };
    for (const Case& c : cases) {
        DocObject* text = addText("A\r\nA\r\nA", 5, 7);
        text->textRefV = c.anchor;
        text->kindData.text.lineSpacing = 10;
        relayout(text);
        EXPECT_EQ(text->kindData.text.lineCount, 3);
        EXPECT_NEAR(text->rawBounds.bottom, 7 + c.bottom, kTolerance) << c.anchor;
        EXPECT_NEAR(text->rawBounds.top, 7 + c.top, kTolerance) << c.anchor;
        EXPECT_NEAR(text->kindData.text.ascent, 1.0, kTolerance);
        EXPECT_NEAR(text->kindData.text.descent, 0.0, kTolerance);
        std::vector<double> ys;
        for (const Stroke& s : loopStarts(draw(text)))
            if (s.x == 5) ys.push_back(s.y - 7);  // outer loops of the three A
        expectNear(ys, {c.baselines[0], c.baselines[1], c.baselines[2]});
    }
}

TEST_F(TextLayout, TwoLinesStreamTheirGlyphsThroughTheObjectsTransform) {
    DocObject* text = addText("Al\r\nV", 100, 50);
    text->rotation = 90;
    relayout(text);
    const std::vector<Stroke> strokes = draw(text);
    // "A" 8 points in two loops, "l" 5, "V" 8; turned a quarter round the reference point.
    EXPECT_EQ(strokes.size(), 21u);
    const double l = 8 + 1240.0 / 9600 * 10;  // the pen at "l"
    const std::vector<Stroke> want = {
        {'M', 100, 50},      // "A" from the first baseline
        {'M', 97, 52.5},     // its counter, 2.5 along and 3 up
        {'M', 100, 50 + l},  // "l"
        {'M', 105, 50},      // "V" from the top of the second line, 15 below
    };
    fonttest::expectStrokes(loopStarts(strokes), want, kTolerance);
}

TEST_F(TextLayout, PenStepsSpacingAndKerningMoveTheNextGlyph) {
    struct Case {
        Lettering lettering;
        double v;  // where "V" begins
    } cases[] = {
        {{"AV", 1, 0, 0, 0}, 9},
        {{"AV", 1, 0, 1, 100}, 9},
        {{"AV", 1, 0, 1, 0}, 8},  // kerning removed
        {{"AV", 1, 0, 0, 1}, 10},
        // The step is 0.05 x size in the drawing, whatever the width factor.
        {{"A\xAFV", 2, 0, 0, 0}, 16 + 2 + 0.5},
        {{"A\xAEV", 1, 0, 0, 0}, 9 - 0.5},
    };
    for (const Case& c : cases) {
        DocObject* text = addLettering(c.lettering);
        expectNear(startsAt(draw(text), 10), {c.v});  // "V" starts at its top
    }
}

TEST_F(TextLayout, LinesAlignInTheBoxAndWideGapsStayFlushLeft) {
    struct Case {
        const char* text;
        int32_t align;
        std::vector<double> second;  // where the glyphs of the second line begin
    } cases[] = {
        {"AVAV\r\nAA", 0, {0, 9}},         {"AVAV\r\nAA", 1, {9, 18}}, {"AVAV\r\nAA", 2, {18, 27}},
        {"AVAV\r\nAA", 3, {0, 9}},          // a gap of 18 > 0.8 x size: flush left
        {"AVAV\r\nAAA", 3, {0, 13.5, 27}},  // gaps of 4.5 fill the line
    };
    for (const Case& c : cases) {
        DocObject* text = addText(c.text);
        text->textAlign = c.align;
        relayout(text);
        EXPECT_NEAR(text->rawBounds.right, 35, kTolerance);
        expectNear(startsAt(draw(text), -15), c.second);
    }
    // A single line is never moved.
    DocObject* one = addText("AA");
    one->textAlign = 2;
    relayout(one);
    expectNear(startsAt(draw(one), 0), {0, 9});
}

int32_t countOpens(uint32_t code, intptr_t, void* count) {
    if (code == FONT_DRV_OPEN) ++*static_cast<int*>(count);
    return 0;
}

TEST_F(TextLayout, EachRunOpensItsFontOnceAndSetsItsGlyphs) {
    DocObject* text = addText("AVAVAV");
    TextPart& t = text->kindData.text;
    ASSERT_EQ(text_growRunArray(text), 1);
    ASSERT_EQ(text_growLineArray(text, 0), 1);
    t.runCount = 3;
    const double sizes[3] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
        TextRun& run = t.runs[i];
        text_copy(run.fontName, sizeof run.fontName, fonttest::FIXTURE_FONT);
        text_copy(run.fontDir, sizeof run.fontDir, "Werkstatt");
        run.sizeFactor = sizes[i];
        run.widthFactor = 1;
        run.firstChar = 2 * i;
    }
    t.lineRecords[0].width = 7.2;
    t.lineRecords[0].charCount = 6;
    relayout(text);

    int opens = 0;
    ListNode* listener = message_register(countOpens, FONT_DRV_GROUP, 20000, &opens);
    const std::vector<Stroke> strokes = draw(text);
    message_unregister(listener);
    EXPECT_EQ(opens, 3);
    // The kerning after a run's last glyph is still that run's: 1 mm, then 2 mm at size 2.
    const std::vector<Stroke> want = {{'M', 0, 0},  {'M', 2.5, 3},  {'M', 9, 10},
                                      {'M', 18, 0}, {'M', 23, 6},   {'M', 36, 20},
                                      {'M', 54, 0}, {'M', 56.5, 3}, {'M', 63, 10}};
    fonttest::expectStrokes(loopStarts(strokes), want, kTolerance);
    // Its box comes from the line records: 7.2 x 10 wide.
    EXPECT_NEAR(text->rawBounds.right - text->rawBounds.left, 72, kTolerance);
}

TEST_F(TextLayout, WithoutMemoryForTheLineWidthsTheLayoutIsAbandoned) {
    DocObject* text = addText("AV", 3, 4);
    const Box before = text->rawBounds;
    text_module().allocate = [](size_t, size_t) -> void* { return nullptr; };
    relayout(text);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(font_reports().take(),
              (std::vector<UserReport>{{FONT_REPORT_NO_LINE_WIDTHS, 1, ""}}));
    EXPECT_EQ(text->kindData.text.lineWidths, nullptr);
    EXPECT_EQ(text->rawBounds.left, before.left);
    EXPECT_EQ(text->rawBounds.right, before.right);
    // The text is still drawn.
    EXPECT_EQ(loopStarts(draw(text)).size(), 3u);
}

TEST_F(TextLayout, MeasuringGivesTheUnionOfTheGlyphBoxes) {
    DocObject* text = addText("A V", 5, 5);
    text->rawBounds = Box{};
    doc->screenCacheMode = OUTLINE_MODE_MEASURE;
    EXPECT_TRUE(draw(text).empty());
    doc->screenCacheMode = 0;
    // "A" from 5, the blank from 13.5, "V" from 5 + 8 + 0.5 + 3 + 0.5 to 25.
    EXPECT_NEAR(text->rawBounds.left, 5, kTolerance);
    EXPECT_NEAR(text->rawBounds.right, 25, kTolerance);
    EXPECT_NEAR(text->rawBounds.bottom, 5, kTolerance);
    EXPECT_NEAR(text->rawBounds.top, 15, kTolerance);
}

TEST_F(TextLayout, TheWidthComesFromTheWidestLine) {
    struct Case {
        Lettering lettering;
        double width;
    } cases[] = {
        {{"l\r\nAV\r\nA", 1, 0, 0, 0}, 17},
        {{"AV", 1, 0, 0, 2}, 19},  // one gap of 2 mm
        {{"AV", 1, 0, 1, 50}, 16.5},
        {{"AV", 2, 0, 0, 0}, 34},
        {{"AV", 2, OBJ_F_TEXT_OPTION, 0, 0}, 33},
        {{"B", 1, 0, 0, 2}, 0},  // no glyph, no gap
    };
    for (const Case& c : cases) {
        DocObject* text = addLettering(c.lettering);
        text->width = -1;
        text_computeWidth(text);
        EXPECT_NEAR(text->width, c.width, kTolerance) << c.lettering.text;
    }
}

TEST_F(TextLayout, ASampleOutlineLaysItsGlyphsSideBySide) {
    char name[] = "KALTEST";
    FontHandle* font = font_open(FONT_LIST_FONTS, name, "Werkstatt", 0);
    ASSERT_NE(font, nullptr);
    SamplePoint points[20];
    int32_t count = 0;
    // 0.1 per font unit: "A" is 2560 wide, "l" follows at 2560 + 1240 / 3.
    ASSERT_EQ(text_buildSampleOutline(font, "Al", 0, 3200, 0, points, 20, &count), 0);
    ASSERT_EQ(count, 13);
    const SamplePoint want[13] = {{1, 0, 0},     {2, 1280, 3200}, {2, 2560, 0},    {2, 0, 0},
                                  {1, 800, 960}, {2, 1760, 960},  {2, 1280, 2160}, {2, 800, 960},
                                  {1, 2973, 0},  {2, 3613, 0},    {2, 3613, 3200}, {2, 2973, 3200},
                                  {2, 2973, 0}};
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(points[i].state, want[i].state) << i;
        EXPECT_EQ(points[i].x, want[i].x) << i;
        EXPECT_EQ(points[i].y, want[i].y) << i;
    }
    ASSERT_EQ(text_buildSampleOutline(font, "Al", 0, 3200, 0, points, 10, &count), 0);
    EXPECT_EQ(count, 10);
    font_close(font);
}

}  // namespace
