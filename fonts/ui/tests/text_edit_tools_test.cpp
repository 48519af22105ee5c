// The in-place editor's sub-tools and commands on a document window, on the fixture font: the
// slant, line-spacing and scale drags from press to release, the prompts, Ctrl+Z and Ctrl+Y
// through the window, and dissolving with undo until the edit ends.
#include "fonts/ui/text_edit_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "document/doc_view.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "fixture_fonts.h"
#include "fonts/text_edit_tools.h"
#include "fonts/text_layout.h"
#include "fonts/text_object.h"
#include "fonts/ui/text_dialog.h"
#include "fonts/ui/text_edit_draw.h"
#include "fonts/ui/text_editor.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"

namespace {

double gAnswer = 0;
int gAsked = 0;
// The editor bar's items as the bar services were told: values and hidden states by id.
std::map<int32_t, double> gBarValues;
std::map<int32_t, int16_t> gBarHidden;

class TextEditTools : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
        res_useBuiltinSet();
        xvt_test_init();
        texted_resetModule();
        texttools_resetModule();
        undo_resetModule();
        gAsked = 0;
        CoreUiServices ui{};
        ui.version = UI_SERVICES_VERSION;
        ui.size = sizeof ui;
        ui.askNumber = [](Document*, intptr_t, intptr_t, double* value, double, double, int32_t) {
            ++gAsked;
            *value = gAnswer;
            return 1;
        };
        ui_installServices(&ui);
        DocServicesSnapshot d{};
        d.kinds[OBJ_KIND_TEXT].rebuild = [](DocObject* obj) {
            text_layoutText(obj);
            return 1;
        };
        doc_installSnapshot(&d);

        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->viewRect = Rect16{0, 0, 400, 600};
        doc->pixelsPerMmX = doc->pixelsPerMmY = 4;
        doc->originX = -20;
        doc->originY = -60;
        ASSERT_EQ(undo_create(doc.get()), UNDO_OK);
    }
    void TearDown() override {
        text_editEnd(doc.get());
        sel_clear(doc.get());
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        undo_destroy(doc.get());
        doc.reset();
        doc_installSnapshot(nullptr);
        ui_installServices(nullptr);
        texttools_resetModule();
        texted_resetModule();
        undo_resetModule();
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        DriverFixture::TearDown();
    }
    // Edits a new text in the fixture font at (0, 0) with everything selected.
    void edit(const char* text) {
        obj = obj_new(doc.get(), OBJ_KIND_TEXT);
        text_copy(obj->name, sizeof obj->name, fonttest::FIXTURE_FONT);
        text_copy(obj->dirName, sizeof obj->dirName, "Werkstatt");
        obj->height = 10;
        obj->widthFactor = 1;
        obj->textRefV = 2;
        obj->kindData.text.lineSpacing = 15;
        obj->kindData.text.text = strdup(text);
        text_updateLineCount(obj);
        obj_rebuild(obj);
        sel_add(doc.get(), obj, 1);
        ASSERT_EQ(text_editBegin(doc.get()), 1);
        command(516);
    }
    int command(int32_t tag) {
        EVENT ev{};
        ev.type = E_COMMAND;
        ev.v.cmd.tag = tag;
        return doc->editHook(doc.get(), &ev);
    }
    void key(int ch, bool control = false) {
        EVENT ev{};
        ev.type = E_CHAR;
        ev.v.chr.ch = ch;
        ev.v.chr.control = control;
        doc->editHook(doc.get(), &ev);
    }
    // A press on the world point, then the mouse moved by (dx, dy) and released.
    void dragFrom(WorldPoint p, double dx, double dy) {
        doc->pressPoint = coord_worldToWindow(doc.get(), p);
        doc->pressX = doc->cursorX = p.x;
        doc->pressY = doc->cursorY = p.y;
        ASSERT_EQ(text_editDragStart(doc.get()), 1);
        doc->cursorX += dx / 2;
        doc->cursorY += dy / 2;
        text_editDragMove(doc.get());
        doc->cursorX += dx / 2;
        doc->cursorY += dy / 2;
        text_editDragMove(doc.get());
        ASSERT_EQ(text_editDragEnd(doc.get()), 1);
        EXPECT_EQ(doc->dragOperation, TEXT_TRACK_NONE);
    }
    // The tool column's choice: the current drag sub-tool left, the chosen one entered.
    void choose(int32_t tool) {
        if (drag().tool) text_editToolAction(doc.get(), drag().tool, TEXT_TOOL_STEP_LEAVE);
        text_editToolAction(doc.get(), tool, TEXT_TOOL_STEP_ENTER);
    }
    TextEditState& s() { return *obj->kindData.text.editState; }
    TextPart& t() { return obj->kindData.text; }
    std::string buffer() { return std::string(s().buffer, size_t(s().length)); }
    TextDragRecord& drag() { return texttools_module().drag; }

    std::unique_ptr<Document> doc;
    DocObject* obj = nullptr;
};

TEST_F(TextEditTools, TheSlantHandleDraggedRightLeansTheSelectionAndStraightUpSetsItUpright) {
    edit("AV");
    choose(TEXT_TOOL_SLANT);
    ASSERT_TRUE(drag().flags & TEXT_FRAME_VALID);
    EXPECT_TRUE(s().flags & TEXT_EDIT_CARET_SUPPRESSED);
    const WorldPoint handle = drag().handles[0];
    const WorldPoint base = drag().quad[1];
    const double h = handle.y - base.y;

    dragFrom(handle, h, 0);  // the handle to a point as far right of the base as above it
    EXPECT_NEAR(t().runs[0].slantAngle, 45, 1e-9);
    EXPECT_EQ(doc->undo->stack[doc->undo->top - 1].name, UNDO_CHANGE_PARAMETERS);

    ASSERT_TRUE(drag().flags & TEXT_FRAME_VALID);  // the frame follows the new slant
    dragFrom(drag().handles[0], drag().quad[1].x - drag().handles[0].x, 5);
    EXPECT_NEAR(t().runs[0].slantAngle, 0, 1e-9);

    // A press beside the handle starts nothing; the prompt sets the angle typed.
    doc->pressPoint = Point16{0, 0};
    EXPECT_EQ(text_editDragStart(doc.get()), 0);
    gAnswer = 12;
    ASSERT_EQ(text_editToolAction(doc.get(), TEXT_TOOL_SLANT, TEXT_TOOL_STEP_NUMBER), 1);
    EXPECT_EQ(gAsked, 1);
    EXPECT_DOUBLE_EQ(t().runs[0].slantAngle, 12);
    EXPECT_EQ(doc->undo->stack[doc->undo->top - 1].name, UNDO_ITALIC);

    choose(TEXT_TOOL_CURSOR);
    EXPECT_EQ(drag().tool, 0);
    EXPECT_FALSE(s().flags & (TEXT_EDIT_CARET_SUPPRESSED | TEXT_EDIT_NO_SELECTION_DRAW));
}

TEST_F(TextEditTools, TheFrameIsDrawnInXorAndShownInTheBarUntilTheToolIsLeft) {
    // An editor bar that records what it shows.
    static int barRecord = 0;
    CoreUiServices ui = ui_services();
    ui.barSetItemDouble = [](ItemBar*, int32_t id, double v) { gBarValues[id] = v; };
    ui.barSetHidden = [](ItemBar*, int32_t id, int16_t hidden) { gBarHidden[id] = hidden; };
    ui_installServices(&ui);
    DocServicesSnapshot d = doc_servicesSnapshot();
    d.bars.newItemBar = [](XvtWinHandle*, int32_t, int32_t, DocBarCallback) {
        return reinterpret_cast<ItemBar*>(&barRecord);
    };
    doc_installSnapshot(&d);
    RCT r{0, 0, 400, 600};
    doc->window = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
    WINDOW win = static_cast<WINDOW>(doc->window);
    edit("AV");
    xvt_dwin_update(win);               // the repaint the edit asked for
    text_editDrawSelection(doc.get());  // the highlight goes first, as the tool column does
    choose(TEXT_TOOL_MOVE);
    const WorldPoint a = drag().quad[0], b = drag().quad[1];
    const Point16 mid =
        coord_worldToWindow(doc.get(), WorldPoint{(a.y + b.y) / 2, (a.x + b.x) / 2});
    const Point16 outside = coord_worldToWindow(doc.get(), WorldPoint{a.y - 5, a.x});
    const COLOR background = xvt_test_get_pixel(win, outside.h, outside.v);
    EXPECT_NE(xvt_test_get_pixel(win, mid.h, mid.v), background);
    // The bar shows the frame's place and size.
    EXPECT_EQ(gBarHidden[TEXT_BAR_DRAG_A], 0);
    EXPECT_DOUBLE_EQ(gBarValues[TEXT_BAR_X], a.x);
    EXPECT_DOUBLE_EQ(gBarValues[TEXT_BAR_DRAG_A], drag().right - drag().left);
    choose(TEXT_TOOL_CURSOR);
    EXPECT_EQ(xvt_test_get_pixel(win, mid.h, mid.v), background);
    EXPECT_EQ(gBarHidden[TEXT_BAR_DRAG_A], 1);
    text_editEnd(doc.get());
    xvt_vobj_destroy(win);
    doc->window = nullptr;
}

TEST_F(TextEditTools, ALineSpacingDragScalesTheSelectedLinesAndTheTopHandleKeepsTheWidth) {
    edit("A\rA\rA");
    choose(TEXT_TOOL_LINE_SPACING);
    ASSERT_EQ(drag().handleCount, 2);
    EXPECT_DOUBLE_EQ(texttools_module().barValues[0], 15);
    // The last line dragged down by its distance from the first baseline doubles the spacings.
    dragFrom(drag().handles[1], 0, -30);
    EXPECT_DOUBLE_EQ(t().lineRecords[1].spacing, 30);
    EXPECT_DOUBLE_EQ(t().lineRecords[2].spacing, 30);
    EXPECT_EQ(t().lineRecords[2].baseline, -60000);
    // Dragged up beyond the first baseline nothing is applied.
    const int32_t steps = doc->undo->top;
    dragFrom(drag().handles[1], 0, 80);
    EXPECT_EQ(doc->undo->top, steps);
    EXPECT_DOUBLE_EQ(t().lineRecords[2].spacing, 30);

    choose(TEXT_TOOL_MOVE);
    ASSERT_EQ(drag().handleCount, 3);
    const double width = s().boxes[0].right - s().boxes[0].left;
    const double height = drag().top - drag().bottom;
    dragFrom(drag().handles[TEXT_HANDLE_TOP], 0, height);
    EXPECT_DOUBLE_EQ(t().runs[0].sizeFactor, 20);
    EXPECT_NEAR(s().boxes[0].right - s().boxes[0].left, width, 2);
    // The frame itself moves the characters.
    const WorldPoint inside{(drag().top + drag().bottom) / 2, (drag().left + drag().right) / 2};
    dragFrom(inside, 3, 0);
    EXPECT_DOUBLE_EQ(t().runs[0].shiftX, 3);
}

TEST_F(TextEditTools, TheAttributeDialogChangesTheSelectedCharactersOnly) {
    edit("AV");
    s().anchor = 0;
    text_editSetCaret(obj, 1);
    xvt_test_answer_next(TEXTDLG_CANCEL);
    ASSERT_EQ(text_editToolAction(doc.get(), TEXT_TOOL_ATTRIBUTES, TEXT_TOOL_STEP_RUN), 1);
    EXPECT_EQ(t().runCount, 1);

    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, TEXTDLG_TEXT), "A");
        xvt_test_type(dlg, TEXTDLG_ITALIC, "10");
        xvt_test_type(dlg, TEXTDLG_POS_Y, "2");
        xvt_test_press(dlg, TEXTDLG_OK);
    });
    ASSERT_EQ(text_editToolAction(doc.get(), TEXT_TOOL_ATTRIBUTES, TEXT_TOOL_STEP_RUN), 1);
    ASSERT_EQ(t().runCount, 2);
    EXPECT_DOUBLE_EQ(t().runs[0].slantAngle, 10);
    EXPECT_DOUBLE_EQ(t().runs[0].shiftY, 2);
    EXPECT_DOUBLE_EQ(t().runs[0].sizeFactor, 10);
    EXPECT_DOUBLE_EQ(t().runs[1].slantAngle, 0);
    EXPECT_EQ(doc->selection, obj);
}

TEST_F(TextEditTools, CtrlZUndoesTheTypedRunAndCtrlYRedoesIt) {
    edit("AV");
    key(K_END);
    key('o');
    key('l');
    ASSERT_EQ(buffer(), "AVol\r");
    EXPECT_EQ(command(UNDO_MENU_UNDO), 1);
    EXPECT_EQ(buffer(), "AV\r");
    EXPECT_EQ(s().index, 2);
    EXPECT_EQ(command(UNDO_MENU_REDO), 1);
    EXPECT_EQ(buffer(), "AVol\r");
    EXPECT_EQ(s().index, 4);
}

TEST_F(TextEditTools, DissolvingIsUndoneInTheEditAndTheWholeEditAfterwards) {
    edit("A V");
    ASSERT_EQ(command(TEXT_CMD_DISSOLVE_LETTERS), 1);
    ASSERT_EQ(doc->objectCount, 3);
    EXPECT_EQ(buffer(), "\r");
    command(UNDO_MENU_UNDO);
    EXPECT_EQ(doc->objectCount, 1);
    EXPECT_EQ(buffer(), "A V\r");
    command(UNDO_MENU_REDO);
    EXPECT_EQ(doc->objectCount, 3);

    // Left empty, the text goes; one undo of the document brings it back and removes the letters.
    ASSERT_EQ(text_editEnd(doc.get()), 1);
    EXPECT_EQ(doc->objectCount, 2);
    ASSERT_EQ(doc->undo->top, 1);
    undo_undo(doc.get());
    ASSERT_EQ(doc->objectCount, 1);
    EXPECT_STREQ(doc->firstObject->kindData.text.text, "A V");
}

}  // namespace
