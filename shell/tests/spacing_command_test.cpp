// Menu command 530 opens the spacing editor on the font of the selected text, in a window of its
// own whose menus are those of the editor.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "doc_window_fixture.h"
#include "document/selection.h"
#include "fonts/fnt_file.h"
#include "fonts/font_manager.h"
#include "fonts/ui/spacing_editor.h"
#include "shell/ui/menus.h"

namespace {

class SpacingCommand : public DocWindowTest {
  protected:
    void SetUp() override {
        DocWindowTest::SetUp();
        FontDirEntry first{};
        // Asks for an entry without naming one. Its directory may not exist on disk yet, so it is
        // created before the font file is written.
        ASSERT_EQ(font_getDirEntry(FONT_LIST_FONTS, nullptr, &first, 1), 0);
        std::filesystem::create_directories(first.path);
        ASSERT_EQ(fnt_createFile("KERNTEST", nullptr), 0);
    }
    void TearDown() override {
        kern_resetModule();
        DocWindowTest::TearDown();
    }
    void selectTextOf(const char* font) {
        // Made as a frame and turned into a text by its kind; no text content is set, only the
        // font name.
        DocObject* text = frame(10, 10, 50, 20);
        text->kind = OBJ_KIND_TEXT;
        std::strncpy(text->name, font, sizeof text->name - 1);
        sel_add(doc, text, 1);
    }
};

TEST_F(SpacingCommand, OpensTheEditorOnTheSelectedTextsFont) {
    selectTextOf("KERNTEST");
    command(CMD_KERN_EDITOR);
    // An assertion, because the next line takes the first element.
    ASSERT_EQ(kern_module().editors.size(), 1u);
    WINDOW editor = kern_module().editors[0]->doc.window;
    MENU_ITEM* tree = xvt_menu_get_tree(editor);
    ASSERT_NE(tree, nullptr);
    // These menus must be missing altogether, while the edit menu below is present but disabled.
    for (long popup : {MENU_MANIPULATE, MENU_VIEW, MENU_DIGITIZE, MENU_OUTPUT, MENU_TEXT})
        EXPECT_EQ(menu_findItem(tree, popup), nullptr) << popup;
    ASSERT_NE(menu_findItem(tree, MENU_EDIT), nullptr);
    EXPECT_FALSE(menu_findItem(tree, MENU_EDIT)->enabled);
    // The tree belongs to the caller and is freed here.
    xvt_res_free_menu_tree(tree);

    // Unchanged, it closes without a question.
    xvt_test_close(editor);
    EXPECT_FALSE(xvt_vobj_is_valid(editor));
    EXPECT_TRUE(kern_module().editors.empty());
}

TEST_F(SpacingCommand, ANameThatIsNoFontOpensNothing) {
    // KERNTEST exists, but a name with a path part in front must not lead to it.
    selectTextOf("../KERNTEST");
    command(CMD_KERN_EDITOR);
    EXPECT_TRUE(kern_module().editors.empty());
}

}  // namespace
