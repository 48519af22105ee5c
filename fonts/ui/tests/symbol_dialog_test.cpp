// The symbol dialog on a symbol of the logo directory, answered by script.
#include "fonts/ui/symbol_dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "document/clipboard.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "fixture_fonts.h"
#include "platform/codepage.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

// A symbol drawn 100 x 50 in its own units.
constexpr char kWide[] = "BREIT";

// Runs the symbol dialog on the selected object and checks which values reach the object and which
// input keeps the dialog open. A script is queued first and then a command opens the dialog; in
// the tests on an existing object the script fires the timer by hand, since that opens the file
// and yields its natural size. One fixture uses a single logo of 100 x 50, the other a library of
// named items served by a driver double. Both clear the selection and delete the objects before
// the document is destroyed.
class SymbolDialog : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        ASSERT_TRUE(fonttest::makeFixtureLogo("Logos", kWide, 100, 50));
        // The logo directories are scanned after the file has been written, so that the list
        // includes it.
        font_scanDirList(FONT_LIST_LOGOS);
        services.emplace();
        xvt_test_init();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->mode = DOC_MODE_EDIT;
    }
    void TearDown() override {
        // The selection goes first, so that it never refers to a deleted object. The loop then
        // also removes symbols that a test has placed.
        sel_clear(doc.get());
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 0);
        doc.reset();
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        services.reset();
        DriverFixture::TearDown();
    }
    DocObject* selectedSymbol() {
        DocObject* obj = obj_new(doc.get(), OBJ_KIND_SYMBOL);
        std::snprintf(obj->name, sizeof obj->name, "%s", kWide);
        std::snprintf(obj->dirName, sizeof obj->dirName, "Logos");
        // The dialog takes its object from the head of the selection, so the symbol has to be
        // selected and not merely created.
        sel_add(doc.get(), obj, 1);
        return obj;
    }
    // The dialog's first timer event opens the symbol file.
    static void openFile() {
        SymbolDialogState* s = obj_symbolDialogModule().state;
        // The state exists only while the dialog is open, so this helper works inside a script
        // alone. A failed ASSERT leaves just the helper, and the script goes on.
        ASSERT_NE(s, nullptr);
        ASSERT_TRUE(xvt_test_fire_timer(s->timer));
    }

    std::optional<kaltest::ProgramServices> services;
    std::unique_ptr<Document> doc;
};

TEST_F(SymbolDialog, TheFactorComputedFromWidthAndHeightAgainstTheNaturalSizeGoesIntoTheSymbol) {
    DocObject* obj = selectedSymbol();
    xvt_test_on_next_modal([](WINDOW dlg) {
        openFile();
        EXPECT_EQ(xvt_test_ctl_text(dlg, SYMDLG_NATURAL_WIDTH), "100.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, SYMDLG_NATURAL_HEIGHT), " 50.000");
        // A single symbol has no items to choose from.
        EXPECT_FALSE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg, SYMDLG_ITEMS)));
        EXPECT_FALSE(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, SYMDLG_ITEM)));
        EXPECT_TRUE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg, SYMDLG_PREVIEW)));
        // The three buttons follow each other from 13 on, so + 2 selects the width factor as the
        // value to compute from the other two.
        xvt_test_press(dlg, SYMDLG_COMPUTE_HEIGHT + 2);  // the width factor
        xvt_test_type(dlg, SYMDLG_WIDTH, "50");
        xvt_test_type(dlg, SYMDLG_HEIGHT, "25");
        // The typed size has the ratio 50 / 25 = 2, the natural one 100 / 50 = 2; the factor is 2
        // / 2, shown as 100 percent.
        EXPECT_EQ(xvt_test_ctl_text(dlg, SYMDLG_FACTOR), "100.000");
        xvt_test_type(dlg, SYMDLG_POS_X, "7");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(obj_editSymbol(doc.get()), 1);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_SYMBOL);
    EXPECT_EQ(obj_symbolDialogModule().state, nullptr);
    // The dialog shows percent, but the object stores the plain ratio, here 1.0.
    EXPECT_DOUBLE_EQ(obj->widthFactor, 1.0);
    EXPECT_DOUBLE_EQ(obj->width, 50);
    EXPECT_DOUBLE_EQ(obj->height, 25);
    EXPECT_DOUBLE_EQ(obj->posX, 7);
    EXPECT_STREQ(obj->name, kWide);
    // A single symbol is identified by its name alone; this field is filled for an item of a
    // library.
    EXPECT_STREQ(obj->kindData.symbol.symbolFile, "");
    EXPECT_DOUBLE_EQ(obj->kindData.symbol.naturalWidth, 100);
    EXPECT_DOUBLE_EQ(obj->kindData.symbol.naturalHeight, 50);
    EXPECT_DOUBLE_EQ(obj->kindData.symbol.extentBox[2], 100);
    EXPECT_DOUBLE_EQ(obj->kindData.symbol.extentBox[3], 50);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
}

TEST_F(SymbolDialog, WidthFactorsFromTenToAThousandPercentAreTakenOthersKeepTheDialogOpen) {
    DocObject* obj = selectedSymbol();
    // Both limits belong to the allowed range, and the refused values lie one percent outside it.
    const struct {
        const char* typed;
        bool taken;
    } cases[] = {{"10", true}, {"1000", true}, {"9", false}, {"1001", false}};
    for (const auto& c : cases) {
        // Capturing c by reference is fine, because the dialog runs and ends within the same pass
        // of the loop.
        xvt_test_on_next_modal([&c](WINDOW dlg) {
            openFile();
            xvt_test_type(dlg, SYMDLG_WIDTH, "50");
            xvt_test_type(dlg, SYMDLG_FACTOR, c.typed);
            if (c.taken) {
                xvt_test_press(dlg, 1);
                return;
            }
            // The message opens inside the OK press below, so its script is queued before that
            // press.
            xvt_test_on_next_modal([](WINDOW box) {
                EXPECT_EQ(xvt_test_last_modal().texts.at(5),
                          "Breitenfaktor nicht im zugelassenen Bereich (10 .. 1000 %) !");
                xvt_test_press(box, 1);
            });
            xvt_test_press(dlg, 1);
            EXPECT_TRUE(xvt_vobj_is_valid(dlg));
            EXPECT_EQ(xvt_scr_get_focus_vobj(), xvt_win_get_ctl(dlg, SYMDLG_FACTOR));
            // The refused dialog is still open and has to be cancelled, or obj_symbolDialog would
            // not return.
            xvt_test_press(dlg, 2);
        });
        EXPECT_EQ(obj_symbolDialog(doc.get()), c.taken ? 1 : 0) << c.typed;
        if (c.taken) {
            // "10" is stored as 0.1, so the object's factor is scaled back to percent for the
            // comparison.
            EXPECT_DOUBLE_EQ(obj->widthFactor * 100, std::stod(c.typed));
        }
    }
}

TEST_F(SymbolDialog, ANewSymbolNeedsAFileAndWaitsAtTheOriginForItsPlacement) {
    xvt_test_answer_next(2);
    EXPECT_EQ(obj_placeSymbol(doc.get()), 0);
    // The symbol is created before the dialog runs, so Cancel has to take it out of the document
    // again, and no placement may be left waiting.
    EXPECT_EQ(doc->firstObject, nullptr);
    EXPECT_EQ(doc->placementPending, 0);

    xvt_test_on_next_modal([](WINDOW dlg) {
        // No file yet: OK points at the file name.
        xvt_test_type(dlg, SYMDLG_WIDTH, "40");
        xvt_test_press(dlg, 1);
        EXPECT_TRUE(xvt_vobj_is_valid(dlg));
        EXPECT_EQ(xvt_scr_get_focus_vobj(), xvt_win_get_ctl(dlg, SYMDLG_FILE));
        // The directory of a new symbol is the first one; typing picks its file.
        xvt_test_type(dlg, SYMDLG_FILE, "br");
        // Here the typed name picks the file without the timer being fired. The height follows
        // from the width already typed: 40 / (100 / 50) = 20.
        EXPECT_EQ(xvt_test_ctl_text(dlg, SYMDLG_HEIGHT), " 20.000");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(obj_placeSymbol(doc.get()), 1);
    DocObject* placed = doc->selection;
    ASSERT_NE(placed, nullptr);
    EXPECT_STREQ(placed->name, kWide);
    EXPECT_STREQ(placed->dirName, "Logos");
    EXPECT_DOUBLE_EQ(placed->height, 20);
    // The next click places it under the undo step "Symbol einfügen".
    EXPECT_EQ(doc->placementPending, 1);
    EXPECT_EQ(clip_module().pendingStepCode, UNDO_INSERT_SYMBOL);
}

// A symbol library of named items, served by a driver double.
class SymbolLibraryDialog : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        lib_.filter = "*.SYM,0x0001";
        lib_.filterList = FONT_LIST_LOGOS;
        lib_.openAnswer = 1;
        lib_.openHandle = 0x5150;
        // This answer makes the dialog treat the file as a library and offer its items.
        lib_.probeKind = SYMBOL_FILE_LIBRARY;
        // The items are separated by null bytes, so the length is given: 5 + 1 + 4 + 1 = 11.
        // Without it the string would end after "STERN".
        lib_.items = std::string("STERN\0MOND\0", 11);
        lib_.itemCount = 2;
        // The glyphs are filed under the first letter of the item, and their last number is the
        // natural width the dialog shows: 9600 for "STERN", 4800 for "MOND".
        lib_.glyphs['S'] = fonttest::FakeGlyph{4, 1000, 1000, 9600};
        lib_.glyphs['M'] = fonttest::FakeGlyph{4, 1000, 1000, 4800};
        add(lib_);
        const std::string logos = makeDir("logos");
        // An empty file is enough, since the driver double answers for its contents; it just has
        // to be found in the directory.
        std::ofstream(logos + "/HIMMEL.SYM") << "";
        start("LOGOPATH_CNT=1\r\nLOGOPATH_1=0,Logos," + logos + "\r\n");
        services.emplace();
        xvt_test_init();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->mode = DOC_MODE_EDIT;
        obj = obj_new(doc.get(), OBJ_KIND_SYMBOL);
        // The directory name is not set here, yet the object has "Logos" after the dialog is
        // confirmed.
        std::snprintf(obj->name, sizeof obj->name, "HIMMEL");
        sel_add(doc.get(), obj, 1);
    }
    void TearDown() override {
        sel_clear(doc.get());
        obj_delete(doc.get(), obj, 0, 0);
        doc.reset();
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        xvt_test_reset();
        services.reset();
        FontFixture::TearDown();
    }

    fonttest::FakeDriver lib_;
    std::optional<kaltest::ProgramServices> services;
    std::unique_ptr<Document> doc;
    DocObject* obj = nullptr;
};

TEST_F(SymbolLibraryDialog, ALibraryOffersItsItemsAndTheChosenOneGivesTheNaturalSize) {
    xvt_test_on_next_modal([](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_fire_timer(obj_symbolDialogModule().state->timer));
        WINDOW items = xvt_win_get_ctl(dlg, SYMDLG_ITEMS);
        EXPECT_TRUE(xvt_vobj_is_visible(items));
        EXPECT_EQ(xvt_list_count_all(items), 2);
        EXPECT_TRUE(xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, SYMDLG_ITEM)));
        // Without an item OK points at the file name.
        xvt_test_press(dlg, 1);
        EXPECT_EQ(xvt_scr_get_focus_vobj(), xvt_win_get_ctl(dlg, SYMDLG_FILE));
        // Row 1 is the second item, "MOND". Choosing it fills the item field and replaces the
        // natural size.
        xvt_test_select(dlg, SYMDLG_ITEMS, 1, false);
        EXPECT_EQ(xvt_test_ctl_text(dlg, SYMDLG_ITEM), "MOND");
        EXPECT_EQ(xvt_test_ctl_text(dlg, SYMDLG_NATURAL_WIDTH), "4800.000");
        // Typing the start of the other item picks it.
        xvt_test_type(dlg, SYMDLG_ITEM, "st");
        EXPECT_EQ(xvt_test_ctl_text(dlg, SYMDLG_NATURAL_WIDTH), "9600.000");
        // Goes back to "MOND", so that the confirmed item differs from the one typed last.
        xvt_test_select(dlg, SYMDLG_ITEMS, 1, false);
        xvt_test_type(dlg, SYMDLG_WIDTH, "30");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(obj_symbolDialog(doc.get()), 1);
    EXPECT_STREQ(obj->name, "HIMMEL");
    EXPECT_STREQ(obj->dirName, "Logos");
    // The object keeps the library in its name and the chosen item here; both are needed to find
    // the symbol.
    EXPECT_STREQ(obj->kindData.symbol.symbolFile, "MOND");
    EXPECT_DOUBLE_EQ(obj->kindData.symbol.naturalWidth, 4800);
    EXPECT_DOUBLE_EQ(obj->height, 60);  // 30 wide at half as wide as high
}

}  // namespace
