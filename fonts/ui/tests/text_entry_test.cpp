// A text entered into a new document, saved, and found again when the document is opened: the
// program's own menus, dialogs, document files and TrueType fonts, answered by script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/doc_file.h"
#include "document/object_geometry.h"
#include "document/ui/doc_recent.h"
#include "document/ui/doc_registry.h"
#include "document/ui/documents.h"
#include "document/ui/layout_dialog.h"
#include "font_test_support.h"
#include "fonts/ui/text_dialog.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"
#include "shell/ui/menu_dispatch.h"
#include "ui_fixture.h"

namespace {

// Sets up enough of the running program for menu commands to work: the built-in font drivers, the
// program's services, a window list, a recent files list and a document directory of its own.
// Dialogs are modal, so a test registers the script that answers one before it gives the command
// that opens it.
class TextEntry : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        font_useBuiltinDrivers(1);
        start("");
        services.emplace();
        xvt_test_init();
        docs = makeDir("docs");
        doc_resetModule();
        text_copy(doc_module().settings.docDir.path, sizeof(DirRecord::path), docs);
        ASSERT_EQ(doc_initWindowList(1280), 0);
        ASSERT_EQ(doc_initRecentFiles(CMD_FILE_QUIT, doc_openFileHook), 0);
        app_state().initialised = 1;
    }
    void TearDown() override {
        app_state().initialised = 0;
        // Checked before the toolkit's test state is reset. A modal left unanswered or a script
        // left over means that the dialogs did not come up in the order the test planned.
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        doc_cleanupRecentFiles();
        doc_cleanupWindowList();
        doc_resetModule();
        // The services were built on top of the font fixture, so they go before it does.
        services.reset();
        FontFixture::TearDown();
    }
    // Only a document window carries a Document as its data, so the window type is checked before
    // the cast. With the focus elsewhere, or nowhere, the result is null.
    static Document* focusDocument() {
        WINDOW focus = xvt_scr_get_focus_vobj();
        return focus && xvt_vobj_get_type(focus) == W_DOC
                   ? reinterpret_cast<Document*>(xvt_vobj_get_data(focus))
                   : nullptr;
    }
    // A menu command to the document window that has the focus, as a user gives it after
    // clicking into the window.
    static void command(long tag, Document* doc = nullptr) {
        // Without a document the focus stays where it is, which suits New and Open.
        if (doc) xvt_scr_set_focus_vobj(static_cast<WINDOW>(doc->window));
        menu_dispatchCommand(TASK_WIN, int32_t(tag), false, false);
    }

    std::optional<kaltest::ProgramServices> services;
    std::string docs;
};

// The strokes of the object's outline drawn in black into a picture, 2 pixels a millimetre.
WINDOW gPicture = NULL_WIN;
// Document y runs upwards and picture rows run downwards, hence the subtraction. The point (20,
// 100) lands in column 40, row 300 - 200 = 100.
PNT pixel(const ContourPoint* p) {
    return PNT{short(300 - p->y * 2), short(p->x * 2)};
}

TEST_F(TextEntry, ANewTextIsSavedAndOpenedAgainWithItsFontSizeAndCharacters) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, LAYOUT_HEIGHT, "210");
        xvt_test_type(dlg, LAYOUT_WIDTH, "297");
        xvt_test_press(dlg, 1);
    });
    command(CMD_NEW);
    Document* doc = focusDocument();
    ASSERT_NE(doc, nullptr);

    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, TEXTDLG_TEXT, "Kalvio");
        // The directory comes before the font name, because the dialog opens a font from the
        // directory the object names at that moment.
        ASSERT_TRUE(
            xvt_test_select(dlg, TEXTDLG_DIRS, listIndexOf(dlg, TEXTDLG_DIRS, "TrueType"), false));
        xvt_test_type(dlg, TEXTDLG_FONT, "DejaVu Sans");
        // The second of the four radio buttons has the width computed, so the size typed next
        // stays as entered.
        xvt_test_press(dlg, TEXTDLG_COMPUTE_SIZE + 1);
        xvt_test_type(dlg, TEXTDLG_SIZE, "20");
        // A position other than (0, 0) makes text_insertAtPoint place the text at once instead of
        // waiting for a click.
        xvt_test_type(dlg, TEXTDLG_POS_X, "20");
        xvt_test_type(dlg, TEXTDLG_POS_Y, "100");
        xvt_test_press(dlg, TEXTDLG_OK);
    });
    ASSERT_EQ(text_insertAtPoint(doc), 1);
    ASSERT_EQ(doc->objectCount, 1);
    EXPECT_EQ(doc->placementPending, 0);

    const std::string path = docs + "/Schild.KAL";
    xvt_test_on_next_modal(
        [&](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, path.c_str())); });
    command(CMD_SAVE_AS, doc);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Closed first, so that what is checked below has been read from the file.
    command(CMD_CLOSE, doc);
    EXPECT_EQ(focusDocument(), nullptr);

    xvt_test_on_next_modal(
        [&](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, path.c_str())); });
    command(CMD_OPEN);
    Document* opened = focusDocument();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->objectCount, 1);
    DocObject* text = opened->firstObject;
    ASSERT_EQ(text->kind, OBJ_KIND_TEXT);
    EXPECT_STREQ(text->name, "DejaVu Sans");
    EXPECT_STREQ(text->dirName, "TrueType");
    EXPECT_DOUBLE_EQ(text->height, 20);
    EXPECT_STREQ(text->kindData.text.text, "Kalvio");
    EXPECT_DOUBLE_EQ(text->posX, 20);

    gPicture = xvt_pict_create(600, 300);
    ASSERT_NE(gPicture, nullptr);
    const RCT all{0, 0, 300, 600};
    // The picture starts white, so the black pixels counted later come from the outline.
    xvt_dwin_draw_pict(gPicture, NULL_WIN, &all, nullptr, ROP_WHITE);
    // The lambdas below capture nothing and draw through gPicture. The document's own slots are
    // put back before it is closed.
    const DocDrawSlots saved = opened->drawSlots;
    opened->drawSlots.moveTo = [](Document*, const ContourPoint* p) {
        xvt_dwin_draw_set_pos(gPicture, pixel(p));
    };
    opened->drawSlots.lineTo = [](Document*, const ContourPoint* p) {
        xvt_dwin_draw_line(gPicture, pixel(p));
    };
    obj_draw(opened, text, 1);
    opened->drawSlots = saved;
    int black = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 600; ++x)
            black += xvt_test_get_pixel(gPicture, x, y) == 0x000000;
    xvt_vobj_destroy(gPicture);
    // A lower bound out of 180000 pixels: it shows that the glyphs have outlines without depending
    // on how the lines are rasterised.
    EXPECT_GT(black, 200);
    command(CMD_CLOSE, opened);
}

}  // namespace
