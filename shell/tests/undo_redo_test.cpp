// Undo and redo through the program's menus and tools, judged by the saved file: a redone step
// gives back the document the command made, byte for byte; a cancelled dialog changes nothing,
// not even the changed mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "doc_window_fixture.h"
#include "document/selection.h"
#include "document/ui/placed_docs.h"
#include "document/undo.h"
#include "fonts/text_object.h"
#include "fonts/ui/text_dialog.h"
#include "platform/paths.h"
#include "saved_files.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/tools.h"
#include "text_objects.h"

namespace {

constexpr int32_t kDuplicate = 525;
constexpr int32_t kToFront = 786;
constexpr int32_t kToBack = 787;
constexpr int32_t kGroup = 789;
constexpr int32_t kDissolve = 790;
// The button of the editing tools that ends an edit in place.
constexpr int32_t kEndTextEdit = 3;

class UndoRedo : public DocWindowTest {
  protected:
    // The document as the program saves it, through a file of its own.
    std::string saved() {
        const std::string path = path_join(temp_.base, "state" + std::to_string(++saves_) + ".KAL");
        return kaltest::savedFile(doc, path);
    }
    DocObject* text(double x, double y, const char* characters) {
        DocObject* t = kaltest::addTrueTypeText(doc, "DejaVu Sans", 12, x, y, characters);
        EXPECT_NE(t, nullptr);
        return t;
    }
    void select(DocObject* o) {
        sel_clear(doc);
        sel_add(doc, o, 0);
    }
    void click(PNT p) {
        xvt_test_pointer(win, E_MOUSE_DOWN, p);
        xvt_test_pointer(win, E_MOUSE_UP, p);
    }
    void key(int ch) { xvt_test_key(win, ch); }
    // A menu command of the document window, which has the focus again as after a click.
    void run(int32_t id) {
        xvt_scr_set_focus_vobj(win);
        command(id);
    }
    int32_t steps() const { return doc->undo->top; }
    // The selected text edited in place: a word and a new line typed at its end. The edited text.
    DocObject* editInPlace() {
        click(toolButtonPoint(doc, TOOL_TEXT));
        EXPECT_TRUE(doc->mode & DOC_MODE_TEXT_EDIT);
        key(K_END);
        for (char c : std::string(" 2\r3"))
            key(c);
        click(toolButtonPoint(doc, kEndTextEdit));
        EXPECT_FALSE(doc->mode & DOC_MODE_TEXT_EDIT);
        return doc->selection;
    }

    int saves_ = 0;
};

// Redo makes the copy again as the command made it, for a plain and for an edited text.
TEST_F(UndoRedo, ARedoneDuplicateOfATextIsTheCopyTheCommandMade) {
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "edited" : "plain");
        DocObject* t = text(40, 200, "Kalvio\rZwei");
        select(t);
        if (edited) {
            t = editInPlace();
            ASSERT_NE(t, nullptr);
            ASSERT_GT(t->kindData.text.runCount, 0);
        }
        const int32_t objects = doc->objectCount;
        run(kDuplicate);
        ASSERT_EQ(doc->objectCount, objects + 1);
        ASSERT_EQ(doc->selection, doc->lastObject);
        const TextPart made = doc->lastObject->kindData.text;
        const Box madeBox = doc->lastObject->rawBounds;
        ASSERT_GT(made.lineCount, 1);
        const std::string duplicated = saved();

        run(CMD_UNDO);
        run(CMD_REDO);
        DocObject* copy = doc->lastObject;
        EXPECT_EQ(copy->kindData.text.lineCount, made.lineCount);
        EXPECT_GT(copy->rawBounds.right - copy->rawBounds.left, 0);
        EXPECT_DOUBLE_EQ(copy->rawBounds.top, madeBox.top);
        EXPECT_DOUBLE_EQ(copy->rawBounds.right, madeBox.right);
        EXPECT_TRUE(kaltest::sameFile(saved(), duplicated));
        obj_deleteAll(doc);
    }
}

// Forty commands of nine kinds over texts, an edited one among them, frames and groups; forty
// undos lead back to the start and forty redos to the end, byte for byte.
TEST_F(UndoRedo, FortyStepsUndoneAndRedoneGiveTheSameFiles) {
    select(text(20, 250, "Schild"));
    editInPlace();
    text(60, 200, "Eins\rZwei");
    text(100, 150, "Drei");
    frame(30, 60, 40, 20);
    frame(120, 80, 25, 25);
    undo_reset(doc);
    const std::string start = saved();

    std::mt19937 random(78);
    std::vector<std::string> kinds;
    while (steps() < 40) {
        std::vector<DocObject*> top;
        for (DocObject* o = doc->firstObject; o; o = o->next)
            if (!(o->flags & (OBJ_F_GROUP_MEMBER | OBJ_F_INTERNAL))) top.push_back(o);
        std::shuffle(top.begin(), top.end(), random);
        const unsigned kind = top.size() < 4 ? 0 : random() % 9;
        // Dissolving wants a group and editing a text in front of the others.
        const int32_t wanted = kind == 4 ? OBJ_KIND_GROUP : kind == 8 ? OBJ_KIND_TEXT : -1;
        if (wanted >= 0)
            std::stable_partition(top.begin(), top.end(),
                                  [wanted](const DocObject* o) { return o->kind == wanted; });
        sel_clear(doc);
        const size_t chosen = std::min(top.size(), size_t(1 + random() % 3));
        for (size_t i = 0; i < chosen; ++i)
            sel_add(doc, top[i], 0);
        const int before = steps();
        switch (kind) {
            case 0:
                run(kDuplicate);
                break;
            case 1:
                run(CMD_DELETE);
                break;
            case 2:
                run(CMD_CUT);
                break;
            case 3:
                run(kGroup);
                break;
            case 4:
                select(top[0]);
                if (top[0]->kind == OBJ_KIND_GROUP) run(kDissolve);
                break;
            case 5:
                run(kToFront);
                break;
            case 6:
                run(kToBack);
                break;
            case 7:  // a nudge to the right and up, taken with Enter
                key(K_RIGHT);
                key(K_UP);
                key(K_ENTER);
                break;
            default:
                select(top[0]);
                if (top[0]->kind == OBJ_KIND_TEXT) editInPlace();
                break;
        }
        ASSERT_LE(steps(), before + 1);
        if (steps() > before) kinds.push_back(std::to_string(kind));
    }
    SCOPED_TRACE(::testing::PrintToString(kinds));
    EXPECT_EQ(std::set<std::string>(kinds.begin(), kinds.end()).size(), 9u);  // every kind ran
    const std::string end = saved();
    for (int i = 0; i < 40; ++i)
        run(CMD_UNDO);
    EXPECT_EQ(steps(), 0);
    EXPECT_TRUE(kaltest::sameFile(saved(), start));
    for (int i = 0; i < 40; ++i)
        run(CMD_REDO);
    EXPECT_EQ(steps(), 40);
    EXPECT_TRUE(kaltest::sameFile(saved(), end));
}

// Dialogs that would make a new object, left with Escape: no object, no step, no changed mark.
TEST_F(UndoRedo, ACancelledDialogLeavesTheDocumentUnchanged) {
    frame(30, 60, 40, 20);
    saved();  // the document as it stands is saved: unchanged
    ASSERT_FALSE(doc->flags & DOC_F_MODIFIED);
    const int32_t objects = doc->objectCount;
    struct Case {
        const char* what;
        std::function<void()> start;
    };
    const Case cases[] = {
        {"text dialog",
         [&] {
             xvt_test_pointer(win, E_MOUSE_DOWN, toolButtonPoint(doc, TOOL_TEXT), 0, false, true);
             xvt_test_pointer(win, E_MOUSE_UP, toolButtonPoint(doc, TOOL_TEXT), 0, false, true);
         }},
        {"placed document", [&] { run(CMD_PLACE_DOCUMENT); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool asked = false;
        xvt_test_on_next_modal([&](WINDOW dlg) {
            asked = true;
            xvt_test_key(dlg, K_ESC);
        });
        c.start();
        EXPECT_TRUE(asked);
        EXPECT_EQ(doc->objectCount, objects);
        EXPECT_EQ(steps(), 0);
        EXPECT_FALSE(doc->flags & DOC_F_MODIFIED);
        EXPECT_FALSE(doc->flags & DOC_F_UNDO);
        char title[256] = "";
        xvt_vobj_get_title(win, title, sizeof title);
        EXPECT_EQ(std::string(title).find('*'), std::string::npos) << title;
    }
}

}  // namespace

// A step that cannot be undone or redone is told of by the menu command, in the message box.
TEST_F(UndoRedo, AStepThatFailsIsToldOfByTheMenuCommand) {
    const UndoFn refuses = [](Document*, UndoEntry*, int32_t) -> int16_t { return 0; };
    const UndoFn redoRefuses = [](Document*, UndoEntry*, int32_t direction) -> int16_t {
        return direction == UNDO_DIR_UNDO;
    };
    const struct {
        UndoFn step;
        int32_t command;
        const char* text;
    } cases[] = {{refuses, CMD_UNDO, "Kann UNDO nicht beenden !"},
                 {redoRefuses, CMD_REDO, "Kann REDO nicht beenden !"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(undo_push(doc, 1, c.step), 1);
        const uint8_t data[4] = {};
        ASSERT_TRUE(undo_write(doc, data, sizeof data));
        if (c.command == CMD_REDO) run(CMD_UNDO);
        std::string told;
        xvt_test_on_next_modal([&](WINDOW box) {
            told = xvt_test_last_modal().texts.at(5);
            xvt_test_press(box, 1);
        });
        run(c.command);
        EXPECT_EQ(told, c.text);
    }
}
