// Lettering along a path and round an arc: the placement of each glyph by arc length, the bent-arc
// mapping, the path command with its refusals, and linking and unlinking as undo restores them.
#include "fonts/text_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "document/outline_pass.h"
#include "document/selection.h"
#include "fonts/text_object.h"
#include "text_fixture.h"

namespace {

using fonttest::Stroke;

constexpr double kTolerance = 1e-5;
constexpr double kPi = 3.14159265358979323846;

class TextPath : public fonttest::LetteringTest {
  protected:
    // A path of three points that can carry a text, and a text; the text the selection's head.
    std::pair<DocObject*, DocObject*> pathAndText(const char* letters = "AV") {
        DocObject* path = addShape({{{0, 0}, {40, 0}, {40, 30}}});
        DocObject* text = addText(letters);
        sel_clear(doc.get());
        sel_add(doc.get(), text, 1);
        sel_add(doc.get(), path, 0);
        return {path, text};
    }
};

TEST_F(TextPath, GlyphsAreSetByTheirDistanceAlongThePath) {
    // Along (0,0) (30,0) (30,40): 70 mm.
    struct Case {
        int32_t flags;
        double boxWidth, offset, pen, advance, baseline;
        double x, y, angle;  // degrees
    } cases[] = {
        {TEXT_PATH_CENTRE | TEXT_PATH_TURN, 70, 0, 0, 8, 0, 0, 0, 0},    // as long as the text
        {TEXT_PATH_START | TEXT_PATH_TURN, 50, 0, 26, 8, 0, 26, 0, 45},  // round the corner
        {TEXT_PATH_START | TEXT_PATH_TURN, 50, 0, 64, 8, 0, 30, 34, 90},
        {TEXT_PATH_START | TEXT_PATH_TURN, 50, 0, 80, 8, 0, 30, 50, 90},  // past the end
        {TEXT_PATH_START | TEXT_PATH_TURN, 50, 5, 0, 8, 0, 0, 5, 0},      // left of +x: up
        {TEXT_PATH_START | TEXT_PATH_TURN, 50, 5, 40, 8, 0, 25, 10, 90},  // left of +y
        {TEXT_PATH_START | TEXT_PATH_TURN, 50, 3, 0, 8, 2, 0, 5, 0},      // plus the baseline
        {TEXT_PATH_START, 50, 5, 40, 8, 0, 25, 10, 90},                   // upright glyphs
        {TEXT_PATH_END | TEXT_PATH_TURN, 80, 0, 0, 8, 0, -10, 0, 0},      // before the start
    };
    DocObject* path = addShape({{{0, 0}, {30, 0}, {30, 40}}});
    DocObject* text = addText("A");
    text->attached = path;
    path->statLength = 70;
    gather(path, {{0, 0}, {30, 0}, {30, 40}}, 0);
    for (const Case& c : cases) {
        path->kindData.pointData.pathTextFlags = c.flags;
        path->kindData.pointData.pathTextOffset = c.offset;
        OutlinePass pass{};
        pass.mirrorWidth = c.boxWidth;
        PathTextLayout* layout = text_beginPathLayout(doc.get(), text, &pass);
        ASSERT_NE(layout, nullptr);
        EXPECT_TRUE(pass.flags & OUTLINE_F_MATRIX);
        pass.offsetX = c.pen;
        pass.offsetY = c.baseline;
        layout->advance = c.advance;
        EXPECT_EQ(text_placeGlyphOnPath(layout), 0);
        EXPECT_NEAR(pass.offsetX, c.x, kTolerance) << c.pen;
        EXPECT_NEAR(pass.offsetY, c.y, kTolerance) << c.pen;
        const double turned = (c.flags & TEXT_PATH_TURN) ? c.angle * kPi / 180 : 0;
        EXPECT_NEAR(pass.m21, std::sin(turned), kTolerance) << c.pen;
        EXPECT_NEAR(pass.m11, std::cos(turned), kTolerance) << c.pen;
        text_freePathLayout(layout);
    }
    text->attached = nullptr;
}

TEST_F(TextPath, ALinkedPathDrawsItsTextAlongItInsteadOfItself) {
    auto [path, text] = pathAndText("AVAVAV");
    path->kindData.pointData.pathTextFlags = TEXT_PATH_START | TEXT_PATH_TURN;
    text_attachToPath(doc.get(), path, text, 0);
    // Linking measured the glyph boxes along the path into its box: up to the turned fifth glyph's
    // corner on the right and the sixth glyph's side on top.
    const double h = std::sqrt(0.5);
    EXPECT_NEAR(path->rawBounds.left, 0, kTolerance);
    EXPECT_NEAR(path->rawBounds.bottom, 0, kTolerance);
    EXPECT_NEAR(path->rawBounds.right, 36 + 8 * h, kTolerance);
    EXPECT_NEAR(path->rawBounds.top, 13, kTolerance);
    // The pens at 0, 9, ... 45 along (0,0) (40,0) (40,30); the fifth glyph turns by 45 degrees
    // over the corner, the sixth stands on the upright leg.
    fonttest::expectStrokes(loopStarts(draw(path)),
                            {{'M', 0, 0},
                             {'M', 2.5, 3},
                             {'M', 9, 10},
                             {'M', 18, 0},
                             {'M', 20.5, 3},
                             {'M', 27, 10},
                             {'M', 36, 0},
                             {'M', 36 + 2.5 * h - 3 * h, 2.5 * h + 3 * h},
                             {'M', 30, 5}},
                            kTolerance);
}

TEST_F(TextPath, TheCommandLinksTheSelectedTextAndPathOnce) {
    auto [path, text] = pathAndText();
    pathAnswer = PathTextDialogRecord{nullptr, 1, 0, 2.5};
    doc->flags &= ~DOC_F_MODIFIED;
    EXPECT_EQ(text_onPathCmd(doc.get()), TEXT_CMD_DONE);
    // A new link starts at the start, turning, without offset.
    EXPECT_EQ(pathAsked.alignment, 0);
    EXPECT_EQ(pathAsked.turn, 1);
    EXPECT_EQ(path->flags & OBJ_F_HOLDS_PATH_TEXT, OBJ_F_HOLDS_PATH_TEXT);
    EXPECT_EQ(text->flags & (OBJ_F_PATH_TEXT | OBJ_F_INTERNAL), OBJ_F_PATH_TEXT | OBJ_F_INTERNAL);
    EXPECT_EQ(path->attached, text);
    EXPECT_EQ(text->attachedId, path->id);
    EXPECT_EQ(path->kindData.pointData.pathTextFlags, TEXT_PATH_CENTRE);
    EXPECT_EQ(path->kindData.pointData.pathTextOffset, 2.5);
    EXPECT_FALSE(sel_isSelected(doc.get(), text));
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);

    // On the linked path the dialog starts from its settings; a cancel changes nothing.
    sel_clear(doc.get());
    sel_add(doc.get(), path, 1);
    dialogAnswer = 0;
    EXPECT_EQ(text_onPathCmd(doc.get()), TEXT_CMD_CANCELLED);
    EXPECT_EQ(pathAsked.alignment, 1);
    EXPECT_EQ(pathAsked.turn, 0);
    EXPECT_EQ(pathAsked.offset, 2.5);
    EXPECT_EQ(path->kindData.pointData.pathTextFlags, TEXT_PATH_CENTRE);

    text_detachFromPathCmd(doc.get());
    EXPECT_EQ(path->flags & OBJ_F_HOLDS_PATH_TEXT, 0u);
    EXPECT_EQ(text->flags & (OBJ_F_PATH_TEXT | OBJ_F_INTERNAL), 0u);
    EXPECT_EQ(path->attached, nullptr);
    EXPECT_EQ(text->attachedId, 0);
    EXPECT_TRUE(sel_isSelected(doc.get(), text));
}

TEST_F(TextPath, APathOfMoreThanAHundredPointsIsRefused) {
    std::vector<std::pair<double, double>> zigzag;
    for (int i = 0; i < 101; ++i)
        zigzag.emplace_back(i, i % 2);
    DocObject* path = addShape({zigzag});
    DocObject* text = addText("AV");
    sel_clear(doc.get());
    sel_add(doc.get(), path, 1);
    sel_add(doc.get(), text, 0);
    EXPECT_EQ(text_onPathCmd(doc.get()), TEXT_PATH_E_POINTS);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(path->flags & OBJ_F_HOLDS_PATH_TEXT, 0u);
    EXPECT_EQ(text->flags & OBJ_F_PATH_TEXT, 0u);
}

TEST_F(TextPath, UndoUnlinksALinkAndRedoLinksItWithItsSettings) {
    auto [path, text] = pathAndText();
    const PathUndoRecord linked{TEXT_UNDO_LINKED, path->id, text->id,
                                TEXT_PATH_END | TEXT_PATH_TURN, 4.0};
    text_attachToPath(doc.get(), path, text, 0);
    EXPECT_EQ(text_applyPathUndo(doc.get(), linked, UNDO_DIR_UNDO), 1);
    EXPECT_EQ(path->flags & OBJ_F_HOLDS_PATH_TEXT, 0u);
    EXPECT_EQ(text->flags & (OBJ_F_PATH_TEXT | OBJ_F_INTERNAL), 0u);
    EXPECT_TRUE(sel_isSelected(doc.get(), text));
    EXPECT_TRUE(sel_isSelected(doc.get(), path));

    EXPECT_EQ(text_applyPathUndo(doc.get(), linked, UNDO_DIR_REDO), 1);
    EXPECT_EQ(text->flags & (OBJ_F_PATH_TEXT | OBJ_F_INTERNAL), OBJ_F_PATH_TEXT | OBJ_F_INTERNAL);
    EXPECT_EQ(path->kindData.pointData.pathTextFlags, TEXT_PATH_END | TEXT_PATH_TURN);
    EXPECT_EQ(path->kindData.pointData.pathTextOffset, 4.0);
    EXPECT_FALSE(sel_isSelected(doc.get(), text));

    // The undo of an unlinking links again; a changed link takes the recorded settings.
    const PathUndoRecord unlinked{TEXT_UNDO_UNLINKED, path->id, text->id, TEXT_PATH_START, 1.0};
    EXPECT_EQ(text_applyPathUndo(doc.get(), unlinked, UNDO_DIR_REDO), 1);
    EXPECT_EQ(path->flags & OBJ_F_HOLDS_PATH_TEXT, 0u);
    EXPECT_EQ(text_applyPathUndo(doc.get(), unlinked, UNDO_DIR_UNDO), 1);
    EXPECT_EQ(path->flags & OBJ_F_HOLDS_PATH_TEXT, OBJ_F_HOLDS_PATH_TEXT);
    EXPECT_EQ(path->kindData.pointData.pathTextFlags, TEXT_PATH_START);
    const PathUndoRecord changed{TEXT_UNDO_CHANGED, path->id, text->id, TEXT_PATH_CENTRE, 7.0};
    EXPECT_EQ(text_applyPathUndo(doc.get(), changed, UNDO_DIR_UNDO), 1);
    EXPECT_EQ(path->kindData.pointData.pathTextFlags, TEXT_PATH_CENTRE);
    EXPECT_EQ(path->kindData.pointData.pathTextOffset, 7.0);

    // A record whose objects are gone does nothing.
    const PathUndoRecord gone{TEXT_UNDO_LINKED, path->id, 9999, 0, 0};
    EXPECT_EQ(text_applyPathUndo(doc.get(), gone, UNDO_DIR_UNDO), 0);
    EXPECT_EQ(path->flags & OBJ_F_HOLDS_PATH_TEXT, OBJ_F_HOLDS_PATH_TEXT);
}

TEST_F(TextPath, LinkChangeAndUnlinkUndoAndRedoThroughTheStack) {
    startUndo();
    auto [path, text] = pathAndText();
    pathAnswer = PathTextDialogRecord{nullptr, 2, 1, 4.0};  // at the end, turning, 4 mm off
    ASSERT_EQ(text_onPathCmd(doc.get()), TEXT_CMD_DONE);
    sel_clear(doc.get());
    sel_add(doc.get(), path, 1);
    pathAnswer = PathTextDialogRecord{nullptr, 1, 0, 7.0};  // centred, upright, 7 mm off
    ASSERT_EQ(text_onPathCmd(doc.get()), TEXT_CMD_DONE);
    sel_clear(doc.get());
    sel_add(doc.get(), path, 1);
    text_detachFromPathCmd(doc.get());
    ASSERT_EQ(doc->undo->top, 3);
    EXPECT_EQ(doc->undo->stack[0].name, UNDO_TEXT_ON_PATH);
    EXPECT_EQ(doc->undo->stack[1].name, UNDO_TEXT_ON_PATH);
    EXPECT_EQ(doc->undo->stack[2].name, UNDO_DISSOLVE);

    // Before the first step and after each; an unlinked path's settings are not looked at.
    struct State {
        bool linked;
        int32_t flags;
        double offset;
    };
    const State states[] = {{false, 0, 0},
                            {true, TEXT_PATH_END | TEXT_PATH_TURN, 4.0},
                            {true, TEXT_PATH_CENTRE, 7.0},
                            {false, 0, 0}};
    auto expectState = [&](int step) {
        SCOPED_TRACE(step);
        const State& s = states[step];
        EXPECT_EQ(path->attached, s.linked ? text : nullptr);
        EXPECT_EQ(path->flags & OBJ_F_HOLDS_PATH_TEXT, s.linked ? OBJ_F_HOLDS_PATH_TEXT : 0u);
        EXPECT_EQ(text->flags & (OBJ_F_PATH_TEXT | OBJ_F_INTERNAL),
                  s.linked ? OBJ_F_PATH_TEXT | OBJ_F_INTERNAL : 0u);
        EXPECT_TRUE(sel_isSelected(doc.get(), path));
        EXPECT_EQ(sel_isSelected(doc.get(), text), !s.linked);
        if (!s.linked) return;
        EXPECT_EQ(path->kindData.pointData.pathTextFlags, s.flags);
        EXPECT_EQ(path->kindData.pointData.pathTextOffset, s.offset);
    };
    undoAndRedoAll(3, expectState);
}

// --- Arcs -------------------------------------------------------------------------------------

class TextArc : public fonttest::LetteringTest {
  protected:
    // A text on an arc of radius 50 spanning 1 radian.
    DocObject* arcText(double arcAngle) {
        DocObject* text = addText("AV", 10, 20);
        text->kindData.text.arcRadius = 50;
        text->kindData.text.arcAngle = arcAngle;
        return text;
    }
};

TEST_F(TextArc, TheBentArcMapsTheLineOntoTheCircle) {
    const double a = 0.5, r = 50;
    struct Case {
        double arcAngle, x, y, outX, outY;
    } cases[] = {
        {a, 0, 0, 0, 0},                                          // the start is the text's origin
        {a, 2 * a * r, 0, 2 * r * std::sin(a), 0},                // the whole span to the other end
        {a, 0, 5, -5 * std::sin(a), 5 * std::cos(a)},             // lifted along the radius
        {a, a * r, 5, r * std::sin(a), r - r * std::cos(a) + 5},  // the top of the arc
        // Below the arc the glyphs' tops (the ascent, 10 mm) lie on the circle.
        {-a, 0, 10, 10 * std::sin(a), 10 * std::cos(a)},
    };
    for (const Case& c : cases) {
        DocObject* text = arcText(c.arcAngle);
        text->flags |= OBJ_F_DISTORTED_ARC;
        OutlinePass pass{};
        ArcTextLayout* layout = text_beginArcLayout(doc.get(), text, &pass);
        ASSERT_NE(layout, nullptr);
        EXPECT_TRUE(pass.flags & OUTLINE_F_SUBDIVIDE);
        EXPECT_EQ(pass.arcLayout, layout);
        double x = 0, y = 0;
        text_mapPointOnArc(doc.get(), c.x, c.y, &x, &y, &pass);
        EXPECT_NEAR(x, c.outX, kTolerance) << c.x << " " << c.y;
        EXPECT_NEAR(y, c.outY, kTolerance) << c.x << " " << c.y;
        text_freeArcLayout(layout);
        EXPECT_EQ(pass.arcLayout, nullptr);
    }
}

TEST_F(TextArc, GlyphsStandOnTheArcTurnedWithTheirChord) {
    const double a = 0.5, r = 50;
    struct Case {
        int32_t align;
        double boxWidth, pen, advance;
        int result;
        double x, y, angle;  // radians
    } cases[] = {
        // The chord over 8 mm of arc from the start turns by a - 4 / 50.
        {0, 20, 0, 8, 0, 0, 0, a - 0.08},
        // Centred: a box as wide as the arc starts at its start, a narrower one further on.
        {1, 2 * a * r, 0, 8, 0, 0, 0, a - 0.08},
        {1, 20, 0, 8, 0, r * std::sin(a) - r * std::sin(0.2), r * std::cos(0.2) - r * std::cos(a),
         0.2 - 0.08},
        // A glyph without width is left where it is.
        {0, 20, 3, 0.0005, TEXT_ARC_E_NO_ADVANCE, 3, 0, 0},
    };
    for (const Case& c : cases) {
        DocObject* text = arcText(a);
        text->textAlign = c.align;
        OutlinePass pass{};
        ArcTextLayout* layout = text_beginArcLayout(doc.get(), text, &pass);
        ASSERT_NE(layout, nullptr);
        EXPECT_TRUE(pass.flags & OUTLINE_F_MATRIX);
        pass.mirrorWidth = c.boxWidth;
        pass.offsetX = c.pen;
        layout->advance = c.advance;
        EXPECT_EQ(text_placeGlyphOnArc(layout), c.result);
        EXPECT_NEAR(pass.offsetX, c.x, kTolerance) << c.align << " " << c.boxWidth;
        EXPECT_NEAR(pass.offsetY, c.y, kTolerance) << c.align << " " << c.boxWidth;
        EXPECT_NEAR(pass.m21, std::sin(c.angle), kTolerance) << c.align << " " << c.boxWidth;
        text_freeArcLayout(layout);
    }
}

TEST_F(TextArc, BothArcModesStartAtTheTextsReferencePoint) {
    for (uint32_t bent : {0u, OBJ_F_DISTORTED_ARC}) {
        DocObject* text = arcText(0.5);
        text->flags |= bent;
        relayout(text);
        const std::vector<Stroke> starts = loopStarts(draw(text));
        ASSERT_EQ(starts.size(), 3u);
        EXPECT_NEAR(starts[0].x, 10, kTolerance) << bent;
        EXPECT_NEAR(starts[0].y, 20, kTolerance) << bent;
        // On top of the arc the text stands on its last baseline.
        EXPECT_EQ(text->textRefV, 1);
    }
}

}  // namespace
