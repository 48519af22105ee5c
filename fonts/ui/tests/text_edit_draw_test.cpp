// The edited text on the screen, read back from the window's backing image: the characters, the
// redraw of only what a change touched, the caret and the selection highlight, the mouse.
#include "fonts/ui/text_edit_draw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "document/objects.h"
#include "document/selection.h"
#include "fixture_fonts.h"
#include "fonts/text_edit.h"
#include "fonts/text_object.h"
#include "fonts/ui/text_edit_bar.h"
#include "fonts/ui/text_editor.h"
#include "platform/xvt/xvt_test.h"

namespace {

constexpr int kWidth = 300, kHeight = 200;
constexpr double kPixelsPerMm = 4;

class TextEditDraw : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
        font_scanDirList(FONT_LIST_FONTS);
        xvt_test_init();
        texted_resetModule();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        RCT r{0, 0, kHeight, kWidth};
        win = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        xvt_dwin_update(win);
        doc->window = win;
        doc->viewRect = Rect16{0, 0, kHeight, kWidth};
        doc->originX = doc->originY = 0;
        doc->pixelsPerMmX = doc->pixelsPerMmY = kPixelsPerMm;
    }
    void TearDown() override {
        text_editEnd(doc.get());
        sel_clear(doc.get());
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        xvt_vobj_destroy(win);
        doc.reset();
        texted_resetModule();
        xvt_test_reset();
        DriverFixture::TearDown();
    }
    // A text of the fixture font 10 mm high whose first baseline is at (10, 40) mm, being edited
    // with its caret hidden and drawn on a white window.
    DocObject* edit(const char* text, double slant = 0, double rotation = 0, double lean = 0) {
        DocObject* obj = obj_new(doc.get(), OBJ_KIND_TEXT);
        std::strcpy(obj->name, fonttest::FIXTURE_FONT);
        std::strcpy(obj->dirName, "Werkstatt");
        obj->height = 10;
        obj->widthFactor = 1;
        obj->posX = 10;
        obj->posY = 40;
        obj->textRefV = 2;
        obj->kindData.text.lineSpacing = 15;
        obj->kindData.text.italicAngle = slant;
        obj->rotation = rotation;
        obj->slant = lean;
        obj->kindData.text.text = strdup(text);
        text_updateLineCount(obj);
        sel_add(doc.get(), obj, 1);
        EXPECT_EQ(text_editBegin(doc.get()), 1);
        text_hideCaret();
        paintWhite();
        text_editDrawEdited(doc.get(), obj, 1);
        return obj;
    }
    void paintWhite() {
        const RCT all{0, 0, kHeight, kWidth};
        const CBRUSH white{PAT_SOLID, COLOR_WHITE};
        xvt_dwin_set_cbrush(win, &white);
        xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
        xvt_dwin_set_draw_mode(win, M_COPY);
        xvt_dwin_set_clip(win, nullptr);
        xvt_dwin_draw_rect(win, &all);
    }
    std::vector<COLOR> pixels() {
        std::vector<COLOR> out(size_t(kWidth) * kHeight);
        EXPECT_TRUE(xvt_dwin_read_pixels(win, out.data(), kWidth, kHeight));
        return out;
    }
    // The pixels that differ, with their bounds.
    struct Diff {
        int count = 0;
        Rect16 bounds{32767, 32767, -32768, -32768};
    };
    static Diff diff(const std::vector<COLOR>& a, const std::vector<COLOR>& b) {
        Diff d;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                if (a[size_t(y) * kWidth + x] == b[size_t(y) * kWidth + x]) continue;
                ++d.count;
                d.bounds.top = std::min<int16_t>(d.bounds.top, int16_t(y));
                d.bounds.left = std::min<int16_t>(d.bounds.left, int16_t(x));
                d.bounds.bottom = std::max<int16_t>(d.bounds.bottom, int16_t(y));
                d.bounds.right = std::max<int16_t>(d.bounds.right, int16_t(x));
            }
        return d;
    }
    static int dark(const std::vector<COLOR>& p, Rect16 r) {
        int n = 0;
        for (int y = std::max<int>(r.top, 0); y <= std::min<int>(r.bottom, kHeight - 1); ++y)
            for (int x = std::max<int>(r.left, 0); x <= std::min<int>(r.right, kWidth - 1); ++x)
                n += p[size_t(y) * kWidth + x] == 0;
        return n;
    }
    int hook(EVENT_TYPE type, int ch = 0, PNT where = {}, bool shift = false) {
        EVENT ev{};
        ev.type = type;
        if (type == E_CHAR) {
            ev.v.chr.ch = ch;
            ev.v.chr.shift = shift;
        } else {
            ev.v.mouse.where = where;
            ev.v.mouse.shift = shift;
        }
        return doc->editHook(doc.get(), &ev);
    }
    // A typed key, the caret taken away again so that only the text's pixels are compared.
    void type(int ch) {
        hook(E_CHAR, ch);
        text_hideCaret();
    }
    TextEditState& s() { return *texted_module().object->kindData.text.editState; }
    // The window point of a text position's box middle.
    PNT middleOf(int32_t index) {
        const CharBox& b = s().boxes[index];
        return PNT{short(kHeight - (b.bottom + b.top) / 2 * 0.001 * kPixelsPerMm),
                   short((b.left + b.right) / 2 * 0.001 * kPixelsPerMm)};
    }
    std::unique_ptr<Document> doc;
    WINDOW win = nullptr;
};

TEST_F(TextEditDraw, TypingRepaintsOnlyTheDamagedCharactersAndDeletingRestoresThePicture) {
    DocObject* obj = edit("AVA\rAVA");
    const std::vector<COLOR> before = pixels();
    // Both lines are drawn: the first from y 40 mm up, the second 15 mm lower.
    const Rect16 first{int16_t(kHeight - 50 * 4), 40, int16_t(kHeight - 40 * 4), 150};
    const Rect16 second{int16_t(kHeight - 35 * 4), 40, int16_t(kHeight - 25 * 4), 150};
    EXPECT_GT(dark(before, first), 200);
    EXPECT_GT(dark(before, second), 200);

    hook(E_CHAR, K_END);
    type('V');
    const std::vector<COLOR> typed = pixels();
    const Diff d = diff(before, typed);
    // The new character is drawn, and nothing changed outside its box.
    const CharBox& box = s().boxes[3];
    EXPECT_GT(d.count, 100);
    EXPECT_GE(d.bounds.left, short(box.left * 0.001 * kPixelsPerMm) - 2);
    EXPECT_LE(d.bounds.right, short(box.right * 0.001 * kPixelsPerMm) + 2);
    EXPECT_GE(d.bounds.top, short(kHeight - box.top * 0.001 * kPixelsPerMm) - 2);
    EXPECT_LE(d.bounds.bottom, short(kHeight - box.bottom * 0.001 * kPixelsPerMm) + 2);

    type(K_BACKSPACE);
    EXPECT_EQ(diff(before, pixels()).count, 0);
    // A character deleted mid-line erases the rest of its line only; the line below stays.
    hook(E_CHAR, K_HOME);
    type(K_DEL);
    const Diff deleted = diff(before, pixels());
    EXPECT_GT(deleted.count, 100);
    EXPECT_LT(deleted.bounds.bottom, second.top);
    EXPECT_STREQ(obj->name, fonttest::FIXTURE_FONT);
}

TEST_F(TextEditDraw, TheCaretStandsAtThePenOrBehindTheLastCharacterAndLeansWithTheRun) {
    edit("AV");
    text_showCaret();
    const std::vector<COLOR> shown = pixels();
    // Upright at the first pen x, 0.3 of the size below the baseline to 1.2 above it.
    EXPECT_EQ(s().caretEnds[0], s().caretEnds[2]);
    EXPECT_EQ(s().caretEnds[0], 40);
    EXPECT_EQ(s().caretEnds[1], kHeight - 40 * 4 + 12);
    EXPECT_EQ(s().caretEnds[3], kHeight - 40 * 4 - 48);
    text_hideCaret();
    const Diff caret = diff(shown, pixels());
    EXPECT_GE(caret.count, 50);
    EXPECT_EQ(caret.bounds.left, 40);
    EXPECT_EQ(caret.bounds.right, 40);
    // The window's timer blinks it every 400 ms: off, then on again.
    EXPECT_EQ(xvt_test_timer_interval(texted_module().timer), 400);
    text_showCaret();
    const std::vector<COLOR> on = pixels();
    EVENT tick{};
    tick.type = E_TIMER;
    tick.v.timer.id = texted_module().timer;
    ASSERT_EQ(doc->editHook(doc.get(), &tick), 1);
    EXPECT_GE(diff(on, pixels()).count, 50);
    doc->editHook(doc.get(), &tick);
    EXPECT_EQ(diff(on, pixels()).count, 0);
    // After the last character at its right edge.
    hook(E_CHAR, K_END);
    EXPECT_EQ(s().caretEnds[0], short(s().boxes[1].right * 0.001 * kPixelsPerMm));
    text_editEnd(doc.get());

    // An italic run leans the caret by its slant: 1.5 x the size across.
    edit("A", 45);
    text_showCaret();
    EXPECT_NEAR(s().caretEnds[2] - s().caretEnds[0], 60, 1);
}

TEST_F(TextEditDraw, TheSelectionIsInvertedAndTakenAwayAgain) {
    edit("AV\rA");
    const std::vector<COLOR> plain = pixels();
    EVENT all{};
    all.type = E_COMMAND;
    all.v.cmd.tag = 516;
    ASSERT_EQ(doc->editHook(doc.get(), &all), 1);
    text_hideCaret();
    const std::vector<COLOR> selected = pixels();
    // The highlight covers both lines and the gap between them, and turns the glyphs white.
    const Diff d = diff(plain, selected);
    EXPECT_GT(d.count, 3000);
    int stayedDark = 0;
    for (size_t i = 0; i < plain.size(); ++i)
        stayedDark += plain[i] == 0 && selected[i] != 0xFFFFFF;
    EXPECT_EQ(stayedDark, 0);
    EXPECT_GT(dark(selected, Rect16{int16_t(kHeight - 40 * 4), 40, int16_t(kHeight - 35 * 4), 60}),
              0);  // the gap between the lines
    all.v.cmd.tag = 517;
    ASSERT_EQ(doc->editHook(doc.get(), &all), 1);
    text_hideCaret();
    EXPECT_EQ(diff(plain, pixels()).count, 0);
}

// Drawing clipped to the view gives the window its own clip back afterwards, or none.
TEST_F(TextEditDraw, ClippingToTheViewGivesTheWindowsClipBack) {
    doc->viewRect = Rect16{10, 20, 100, 200};
    for (bool clipped : {true, false}) {
        SCOPED_TRACE(clipped);
        const RCT own{5, 5, 50, 60};
        xvt_dwin_set_clip(win, clipped ? &own : nullptr);
        RCT saved{}, now{};
        text_editClipToView(doc.get(), &saved);
        ASSERT_TRUE(xvt_dwin_get_clip(win, &now));
        EXPECT_EQ(std::vector<int>({now.top, now.left, now.bottom, now.right}),
                  std::vector<int>({10, 20, 100, 200}));
        text_editRestoreClip(doc.get(), saved);
        EXPECT_EQ(xvt_dwin_get_clip(win, &now), clipped);
        if (clipped) {
            EXPECT_EQ(std::vector<int>({now.top, now.left, now.bottom, now.right}),
                      std::vector<int>({5, 5, 50, 60}));
        }
    }
}

TEST_F(TextEditDraw, PressDragAndDoubleClickPlaceTheCaretAndSelect) {
    edit("AV A\rVA");
    // A press on the second line's "A" puts the caret before or after it by its middle.
    const PNT a = middleOf(6);
    EXPECT_EQ(hook(E_MOUSE_DOWN, 0, PNT{a.v, short(a.h + 2)}), 1);
    EXPECT_EQ(hook(E_MOUSE_UP, 0, PNT{a.v, short(a.h + 2)}), 1);
    EXPECT_EQ(s().index, 7);
    EXPECT_FALSE(s().flags & TEXT_EDIT_HAS_SELECTION);
    // A drag from the first character to the third selects them.
    const PNT from = middleOf(0), to = middleOf(3);
    hook(E_MOUSE_DOWN, 0, PNT{from.v, short(from.h - 3)});
    hook(E_MOUSE_MOVE, 0, PNT{from.v, short(from.h + 10)});
    hook(E_MOUSE_MOVE, 0, PNT{to.v, short(to.h - 2)});
    hook(E_MOUSE_UP, 0, PNT{to.v, short(to.h - 2)});
    int32_t start = 0, end = 0;
    ASSERT_TRUE(text_editSelection(texted_module().object, &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    // A double click selects the word under the caret.
    hook(E_MOUSE_DOWN, 0, middleOf(1));
    hook(E_MOUSE_UP, 0, middleOf(1));
    EXPECT_EQ(hook(E_MOUSE_DBL, 0, middleOf(1)), 1);
    ASSERT_TRUE(text_editSelection(texted_module().object, &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
    // Presses outside the drawing area and right presses are the window's.
    EXPECT_EQ(hook(E_MOUSE_DOWN, 0, PNT{short(kHeight + 5), 10}), 0);
}

TEST_F(TextEditDraw, ATurnedTextIsDrawnAndHitWhereItStands) {
    // Turned by -90 degrees about its position (10, 40): the line runs downward from there, the
    // characters standing to its right.
    edit("AV", 0, -90);
    const std::vector<COLOR> p = pixels();
    EXPECT_GT(dark(p, Rect16{int16_t(kHeight - 40 * 4), 40, int16_t(kHeight - 32 * 4), 80}), 100);
    EXPECT_EQ(dark(p, Rect16{0, 0, kHeight - 1, 38}), 0);
    text_editEnd(doc.get());
    // A press on the "V" puts the caret before or after it by the half it hits, slanted or not.
    for (const double lean : {0.0, 20.0}) {
        edit("AV", 0, -90, lean);
        const double middle = (s().boxes[1].left + s().boxes[1].right) / 2 * 0.001 - 10;
        const double shear = std::tan(-lean * 0.017453292519) * 5;
        for (const auto& [along, index] : {std::pair{middle - 1, 1}, std::pair{middle + 1, 2}}) {
            const PNT at{short(kHeight - (40 - along - shear) * kPixelsPerMm),
                         short((10 + 5) * kPixelsPerMm)};
            hook(E_MOUSE_DOWN, 0, at);
            hook(E_MOUSE_UP, 0, at);
            EXPECT_EQ(s().index, index) << lean << " " << along;
        }
        text_editEnd(doc.get());
    }
}

TEST_F(TextEditDraw, ATextOnAnArcAsksBeforeItsArcGoes) {
    DocObject* obj = obj_new(doc.get(), OBJ_KIND_TEXT);
    std::strcpy(obj->name, fonttest::FIXTURE_FONT);
    std::strcpy(obj->dirName, "Werkstatt");
    obj->height = 10;
    obj->widthFactor = 1;
    obj->kindData.text.text = strdup("A");
    obj->kindData.text.arcAngle = 0.5;
    text_updateLineCount(obj);
    sel_add(doc.get(), obj, 1);
    xvt_test_answer_next(2);  // "Nein"
    EXPECT_EQ(text_editBegin(doc.get()), 0);
    EXPECT_EQ(xvt_test_last_modal().texts.at(4),
              "Grafische Modifikationen werden gel\xF6scht. Weiter ?");
    EXPECT_DOUBLE_EQ(obj->kindData.text.arcAngle, 0.5);
    xvt_test_answer_next(1);
    ASSERT_EQ(text_editBegin(doc.get()), 1);
    EXPECT_DOUBLE_EQ(obj->kindData.text.arcAngle, 0);
    EXPECT_EQ(doc->tool, TEXT_TOOL_CURSOR);
    text_editEnd(doc.get());
    EXPECT_EQ(doc->tool, 1);
}

}  // namespace
