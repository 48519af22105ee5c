// The in-place editor on a document: entering and leaving, the menu swap, keys through the window
// hook, the caret's hidden flag and blink, the clipboard's entries.
#include "fonts/ui/text_editor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/ui/ui_messages.h"
#include "core/ui/ui_services.h"
#include "document/doc_services.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "fonts/text_edit.h"
#include "fonts/ui/text_dialog.h"
#include "ui_fixture.h"

namespace {

std::vector<std::pair<long, long>> gMenuCopies;

class TextEditor : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        texted_resetModule();
        gMenuCopies.clear();
        CoreUiServices ui{};
        ui.version = UI_SERVICES_VERSION;
        ui.size = sizeof ui;
        ui.menuCopyItem = [](WINDOW, long target, long source) {
            gMenuCopies.emplace_back(target, source);
            return 0;
        };
        ui_installServices(&ui);
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        RCT r{0, 0, 200, 300};
        doc->window = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        doc->cursorY = 40;
        doc->cursorX = 25;
    }
    void TearDown() override {
        text_editEnd(doc.get());
        sel_clear(doc.get());
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        xvt_vobj_destroy(static_cast<WINDOW>(doc->window));
        doc.reset();
        ui_installServices(nullptr);
        texted_resetModule();
        UiTest::TearDown();
    }
    DocObject* selectText(const char* text) {
        DocObject* obj = obj_new(doc.get(), OBJ_KIND_TEXT);
        obj->kindData.text.text = strdup(text);
        sel_add(doc.get(), obj, 1);
        doc->flags &= ~DOC_F_MODIFIED;
        return obj;
    }
    void key(int ch, bool shift = false, bool control = false) {
        EVENT ev{};
        ev.type = E_CHAR;
        ev.v.chr.ch = ch;
        ev.v.chr.shift = shift;
        ev.v.chr.control = control;
        EXPECT_EQ(doc->editHook(doc.get(), &ev), 1);
    }
    TextEditState& state() { return *texted_module().object->kindData.text.editState; }
    std::unique_ptr<Document> doc;
};

// (A new text kept and left empty is the text tool's test in the shell, on a real font.)
TEST_F(TextEditor, ANewTextWhoseAttributesAreCancelledIsGoneAndASecondEditIsRefused) {
    // A new text asks for its first attributes; cancelled, nothing is left and no edit runs.
    xvt_test_answer_next(TEXTDLG_CANCEL);
    EXPECT_EQ(text_editBegin(doc.get()), 0);
    EXPECT_EQ(doc->firstObject, nullptr);
    EXPECT_EQ(doc->selection, nullptr);
    EXPECT_FALSE(doc->flags & DOC_F_MODIFIED);
    EXPECT_FALSE(doc->mode & DOC_MODE_TEXT_EDIT);
    EXPECT_EQ(doc->editHook, nullptr);
    ASSERT_FALSE(gMenuCopies.empty());
    EXPECT_EQ(gMenuCopies.back(), (std::pair<long, long>{2048, 768}));  // the object menu back

    gMenuCopies.clear();
    selectText("Kal");
    ASSERT_EQ(text_editBegin(doc.get()), 1);
    EXPECT_TRUE(doc->mode & DOC_MODE_TEXT_EDIT);
    EXPECT_EQ(gMenuCopies, (std::vector<std::pair<long, long>>{{768, 2048}}));
    // A second edit anywhere is refused with a beep.
    sel_clear(doc.get());
    EXPECT_EQ(text_editBegin(doc.get()), 0);
    EXPECT_EQ(xvt_test_beep_count(), 1);
    EXPECT_EQ(text_editEnd(doc.get()), 1);
    EXPECT_EQ(gMenuCopies, (std::vector<std::pair<long, long>>{{768, 2048}, {2048, 768}}));
    EXPECT_EQ(text_editEnd(doc.get()), 0);
}

TEST_F(TextEditor, KeysThroughTheWindowChangeTheStoredText) {
    DocObject* obj = selectText("Mitte\r\nEnde");
    ASSERT_EQ(text_editBegin(doc.get()), 1);
    key(K_END);
    key(K_F1 + 4);  // F5
    key(K_NEXT);
    key('!');
    key(0x20AC);  // the euro sign has no byte in the text's code page
    key(K_ENTER);
    key(K_END, false, true);
    key(K_BACKSPACE);
    key(K_BACKSPACE);
    EXPECT_TRUE(state().flags & TEXT_EDIT_CHANGED);
    // Saving during the edit stores the object and the edit goes on.
    ASSERT_EQ(text_editSyncObject(doc.get()), 1);
    EXPECT_STREQ(obj->kindData.text.text, "Mitte!\r\rEn");
    key('s');
    ASSERT_EQ(text_editEnd(doc.get()), 1);
    EXPECT_STREQ(obj->kindData.text.text, "Mitte!\r\rEns");
    EXPECT_EQ(obj->kindData.text.lineCount, 3);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
    EXPECT_EQ(obj->kindData.text.editState, nullptr);
}

std::vector<Rect16> gRepainted;

TEST_F(TextEditor, AKeyThatWouldOverfillTheTextBeeps) {
    const std::string full(TEXT_EDIT_BUFFER_SIZE - 3, 'x');  // with its line end one short
    selectText(full.c_str());
    ASSERT_EQ(text_editBegin(doc.get()), 1);
    key(K_END, false, true);
    const int beeps = xvt_test_beep_count();
    key('a');
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
    EXPECT_EQ(text_editEnd(doc.get()), 1);
}

TEST_F(TextEditor, LeavingGivesBackTheSelectionToolAndRedrawsTheTextWithItsNewBounds) {
    DocServicesSnapshot services{};
    services.window.invalidateRect = [](Document*, const Rect16* r) { gRepainted.push_back(*r); };
    services.cache.invalidateObjectCache = [](Document*, DocObject*) {
        gRepainted.push_back(Rect16{-1, -1, -1, -1});
    };
    doc_installSnapshot(&services);
    gRepainted.clear();
    DocObject* obj = selectText("Kal");
    doc->tool = 39;  // the text tool
    ASSERT_EQ(text_editBegin(doc.get()), 1);
    key('!');
    obj->bounds = Box{};
    obj->windowRect = Rect16{1, 2, 3, 4};  // where it was shown
    ASSERT_EQ(text_editEnd(doc.get()), 1);
    doc_installSnapshot(nullptr);
    EXPECT_EQ(doc->tool, 1);
    // The bounds follow the text as stored.
    EXPECT_DOUBLE_EQ(obj->bounds.left, obj->rawBounds.left);
    EXPECT_DOUBLE_EQ(obj->bounds.right, obj->rawBounds.right);
    // The old place and the new place are drawn again, without the cached image (the tool column
    // is drawn again with the view's layout, on the window).
    auto repainted = [](const Rect16& r) {
        for (const Rect16& p : gRepainted)
            if (p.top == r.top && p.left == r.left && p.bottom == r.bottom && p.right == r.right)
                return true;
        return false;
    };
    EXPECT_TRUE(repainted(Rect16{1, 2, 3, 4}));
    EXPECT_TRUE(repainted(obj->windowRect));
    EXPECT_TRUE(repainted(Rect16{-1, -1, -1, -1}));
}

TEST_F(TextEditor, ATextTooLongToEditIsRefusedWithAMessage) {
    const std::string longText(TEXT_EDIT_BUFFER_SIZE, 'x');
    DocObject* obj = selectText(longText.c_str());
    xvt_test_on_next_modal([](WINDOW dlg) { xvt_test_press(dlg, 1); });
    EXPECT_EQ(text_editBegin(doc.get()), 0);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_MESSAGE);
    EXPECT_EQ(obj->kindData.text.text, longText);
    EXPECT_EQ(obj->kindData.text.editState, nullptr);
    EXPECT_FALSE(doc->mode & DOC_MODE_TEXT_EDIT);
    EXPECT_TRUE(gMenuCopies.empty());
}

TEST_F(TextEditor, TypingIntoAFullBufferBeeps) {
    const std::string full(TEXT_EDIT_BUFFER_SIZE - 2, 'x');
    DocObject* obj = selectText(full.c_str());
    ASSERT_EQ(text_editBegin(doc.get()), 1);
    key('y');
    EXPECT_EQ(xvt_test_beep_count(), 1);
    ASSERT_EQ(text_editEnd(doc.get()), 1);
    EXPECT_EQ(obj->kindData.text.text, full);
}

TEST_F(TextEditor, TheCaretBlinksOnlyWhenShownFocusedAndNoMenuIsOpen) {
    selectText("A");
    ASSERT_EQ(text_editBegin(doc.get()), 1);
    auto drawn = [&] { return (state().flags & TEXT_EDIT_CARET_DRAWN) != 0; };
    text_hideCaret();
    text_hideCaret();
    text_showCaret();
    EXPECT_FALSE(state().flags & TEXT_EDIT_CARET_HIDDEN);  // a flag, not a count
    EXPECT_TRUE(drawn());
    text_caretTimer();
    EXPECT_FALSE(drawn());
    text_caretTimer();
    EXPECT_TRUE(drawn());

    EVENT focus{};
    focus.type = E_FOCUS;
    focus.v.active.active = false;
    doc->editHook(doc.get(), &focus);
    EXPECT_FALSE(drawn());
    text_caretTimer();
    EXPECT_FALSE(drawn());
    focus.v.active.active = true;
    doc->editHook(doc.get(), &focus);
    texted_module().menuOpen = true;
    const bool before = drawn();
    text_caretTimer();
    EXPECT_EQ(drawn(), before);
}

TEST_F(TextEditor, TheClipboardSeesTheSelectionAndInsertsAtTheCaret) {
    DocObject* obj = selectText("Wort");
    ASSERT_EQ(text_editBegin(doc.get()), 1);
    int32_t start = 0, end = 0;
    EXPECT_EQ(text_editSelectionOf(doc.get(), &start, &end), 0);
    key(K_RIGHT, true);
    key(K_RIGHT, true);
    ASSERT_EQ(text_editSelectionOf(doc.get(), &start, &end), 1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 2);
    text_editInsertText(doc.get(), "A\rB");
    // Select all and delete through the editor's commands; others go on to the document.
    EXPECT_EQ(text_editCommand(doc.get(), 516), 1);
    ASSERT_EQ(text_editSelectionOf(doc.get(), &start, &end), 1);
    EXPECT_EQ(end, 5);
    EXPECT_EQ(text_editCommand(doc.get(), 515), 0);
    EXPECT_EQ(text_editCommand(doc.get(), 517), 1);
    EXPECT_EQ(text_editSelectionOf(doc.get(), &start, &end), 0);
    key(K_LEFT, true);
    EXPECT_EQ(text_editCommand(doc.get(), 524), 1);
    ASSERT_EQ(text_editEnd(doc.get()), 1);
    EXPECT_STREQ(obj->kindData.text.text, "A\rBr");
}

}  // namespace
