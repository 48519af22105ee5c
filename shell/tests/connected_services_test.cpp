// What the program's own libraries provide to the document model and the dialogs, through the
// services the program installs at start: the resource check after opening, texts of a dissolved
// group, value fields in the document's unit, the redraw after a dialog, the outline preview and
// the handles' cursors, and the device names of the document bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "doc_window_fixture.h"
#include "document/doc_file.h"
#include "document/groups.h"
#include "document/selection.h"
#include "document/ui/doc_reports.h"
#include "document/ui/doc_window.h"
#include "document/ui/placed_docs.h"
#include "document/undo.h"
#include "exchange/colour.h"
#include "exchange/ui/colour_choice.h"
#include "exchange/ui/colour_lists.h"
#include "fonts/fnt_file.h"
#include "fonts/font_manager.h"
#include "fonts/ui/text_dialog.h"
#include "output/print.h"
#include "platform/text.h"
#include "shell/ui/owner_combo.h"
#include "shell/ui/value_dialogs.h"
#include "text_objects.h"

namespace {

class ConnectedServices : public DocWindowTest {
  protected:
    // The pixels of the window around the object's window rectangle.
    std::vector<COLOR> pixelsAround(const DocObject* obj) {
        const Rect16 r = obj->windowRect;
        std::vector<COLOR> out;
        for (int y = std::min(r.top, r.bottom) - 4; y <= std::max(r.top, r.bottom) + 4; ++y)
            for (int x = std::min(r.left, r.right) - 4; x <= std::max(r.left, r.right) + 4; ++x)
                out.push_back(xvt_test_get_pixel(win, x, y));
        return out;
    }
};

TEST_F(ConnectedServices, ATextWhoseFontIsMissingAfterOpeningIsReportedAndGoesWhenNoneIsChosen) {
    FontDirEntry first{};
    ASSERT_EQ(font_getDirEntry(FONT_LIST_FONTS, nullptr, &first, 1), 0);
    std::filesystem::create_directories(first.path);
    ASSERT_EQ(fnt_createFile("KERNTEST", nullptr), 0);
    auto text = [&](const char* font) {
        DocObject* t = frame(10, 10, 50, 20);
        t->kind = OBJ_KIND_TEXT;
        text_copy(t->name, sizeof t->name, font);
        text_copy(t->dirName, sizeof t->dirName, first.displayName);
        return t;
    };

    // A font that is there: nothing to ask.
    DocObject* found = text("KERNTEST");
    const int modals = xvt_test_modal_count();
    doc_checkResources(doc, found, doc_tellResourcesMissing);
    EXPECT_EQ(xvt_test_modal_count(), modals);
    EXPECT_EQ(obj_findById(doc, found->id), found);

    // One that is not: the message, then the text's dialog, which is cancelled.
    DocObject* missing = text("NIRGENDS");
    const int32_t id = missing->id;
    std::string told;
    xvt_test_on_next_modal([&](WINDOW box) {
        told = xvt_test_last_modal().texts.at(5);
        xvt_test_on_next_modal(
            [](WINDOW dlg) { EXPECT_TRUE(xvt_test_press(dlg, TEXTDLG_CANCEL)); });
        xvt_test_press(box, 1);
    });
    doc_checkResources(doc, missing, doc_tellResourcesMissing);
    EXPECT_EQ(xvt_test_modal_count(), modals + 2);
    EXPECT_EQ(told.rfind("Schriften/Symbole", 0), 0u);
    EXPECT_EQ(obj_findById(doc, id), nullptr);
    EXPECT_EQ(obj_findById(doc, found->id), found);
}

TEST_F(ConnectedServices, DissolvingAGroupLaysItsTextsOutForTheirNewSize) {
    DocObject* t = kaltest::addTrueTypeText(doc, "DejaVu Sans", 12, 20, 40, "Kal");
    ASSERT_NE(t, nullptr);
    DocObject* f = frame(80, 30, 20, 10);
    sel_clear(doc);
    sel_add(doc, t, 0);
    sel_add(doc, f, 0);
    ASSERT_EQ(grp_groupSelection(doc, 0, -1), GRP_OK);
    DocObject* g = doc->selection;
    const double lettering = t->rawBounds.top - t->rawBounds.bottom;
    g->height *= 2;
    obj_rebuild(g);
    obj_computeHandles(doc, g, &g->rawBounds, g->handles);
    obj_updateBounds(doc, g);
    ASSERT_EQ(grp_ungroup(doc, g, 1), GRP_OK);

    // The lettering is twice as high, keeps its width and stays where the group showed it.
    obj_rebuild(t);
    EXPECT_NEAR(t->posX, 20, 1e-6);
    EXPECT_NEAR(t->rawBounds.top - t->rawBounds.bottom, 2 * lettering, 0.05 * lettering);
    EXPECT_NEAR(t->height, 24, 1.0);
    EXPECT_EQ(t->flags & OBJ_F_GROUP_MEMBER, 0u);
}

TEST_F(ConnectedServices, LengthsInValueFieldsShowInTheUnitOfTheWindowsDocument) {
    double mm = 25.4;
    ValueField field{};
    field.type = VALUE_FIELD_LENGTH;
    field.width = 8;
    field.precision = 3;
    field.target = &mm;
    struct Case {
        int32_t unit;
        WINDOW window;
        const char* shown;
    } cases[] = {
        {UNIT_MM, win, "  25.400 "},
        {UNIT_INCH, win, "   1.000 "},
        {UNIT_POINT, win, "  72.000 "},
        {UNIT_INCH, TASK_WIN, "  25.400 "},  // no document: millimetres
    };
    for (const Case& c : cases) {
        doc->unit = c.unit;
        char text[64] = "";
        ui_formatValueField(c.window, &field, text, sizeof text, 0);
        EXPECT_STREQ(text, c.shown) << c.unit;
    }
}

TEST_F(ConnectedServices, AConfirmedDialogPlacesTheSelectedObjectAgainAndRepaintsIt) {
    DocObject* f = frame(20, 20, 30, 10);
    sel_add(doc, f, 1);
    xvt_dwin_update(win);
    const Rect16 before = f->windowRect;
    // A dialog made the frame twice as wide.
    f->rawBounds.right += 30;
    ui_afterModal(doc, 0, 0);
    EXPECT_EQ(f->windowRect.right, before.right);  // without redraw nothing happens
    ui_afterModal(doc, 0, 1);
    EXPECT_NEAR(f->handles[4].x, 80, 1e-9);
    EXPECT_GT(f->windowRect.right, before.right + 10);
    // Painted at once: nothing of either rectangle waits.
    EXPECT_EQ(docwin_isUpdateNeeded(doc, &before), 0);
    EXPECT_EQ(docwin_isUpdateNeeded(doc, &f->windowRect), 0);
}

TEST_F(ConnectedServices, AnOutlineInXorDrawnTwiceLeavesTheWindowAsItWas) {
    DocObject* f = frame(20, 20, 60, 40);
    xvt_dwin_update(win);
    const std::vector<COLOR> page = pixelsAround(f);
    obj_drawOutline(doc, f, 0, 0, 1, 0);
    EXPECT_NE(pixelsAround(f), page);
    DRAW_CTOOLS tools{};
    xvt_dwin_get_draw_ctools(win, &tools);
    EXPECT_EQ(tools.mode, M_COPY);  // the window's own tools are back
    obj_drawOutline(doc, f, 0, 0, 1, 0);
    EXPECT_EQ(pixelsAround(f), page);
}

TEST_F(ConnectedServices, AnOutlineInCopyModeCarriesItsLabel) {
    DocObject* f = frame(20, 20, 100, 60);
    text_copy(f->name, sizeof f->name, "WWWWWWWW");
    auto outlined = [&](int16_t label) {
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
        obj_drawOutline(doc, f, 0, 0, 0, label);
        return pixelsAround(f);
    };
    const std::vector<COLOR> plain = outlined(0);
    EXPECT_NE(outlined(1), plain);
    EXPECT_EQ(outlined(0), plain);
}

TEST_F(ConnectedServices, TheHandleUnderTheMouseShowsItsCursor) {
    DocObject* f = frame(20, 20, 60, 40);
    sel_add(doc, f, 1);
    tool_select(doc, TOOL_SELECT);
    const Point16 corner = coord_worldToWindow(coord_viewOf(), f->handles[0]);
    doc->cursorPoint = corner;
    EXPECT_EQ(sel_hitHandle(doc, 0), 0);
    EXPECT_TRUE(xvt_test_has_cursor(win, CURSOR(151)));
    const Point16 side = coord_worldToWindow(coord_viewOf(), f->handles[1]);
    doc->cursorPoint = side;
    EXPECT_EQ(sel_hitHandle(doc, 0), 1);
    EXPECT_TRUE(xvt_test_has_cursor(win, CURSOR(154)));
}

TEST_F(ConnectedServices, TheDocumentBarNamesThePlotterAndThePrinter) {
    const DeviceModule& d = dev_module();
    ASSERT_GE(d.currentDeviceIndex, 0);
    EXPECT_EQ(std::string(doc_module().plotTip),
              std::string("Plotten - ") + d.plotterList[d.currentDeviceIndex].name);
    // The printer chosen in the page set-up.
    text_copy(prn_module().printerName, sizeof prn_module().printerName, "Buero");
    char name[64] = "";
    ASSERT_NE(doc_jobServices().deviceName, nullptr);
    doc_jobServices().deviceName(1, name, int32_t(sizeof name));
    EXPECT_STREQ(name, "Buero");
    prn_module().printerName[0] = '\0';
}

// Placing a document through its dialog: the file chooser opens by itself, a file that cannot be
// used and OK without a file are told and keep the dialog open, the chosen file's name shows under
// its label; a chooser cancelled before any file ends the placement.
TEST_F(ConnectedServices, ADocumentIsPlacedThroughItsDialogWithTheFileChosenThere) {
    const std::string dir = temp_.base + "/teile";
    std::filesystem::create_directories(dir);
    {
        Document part{};
        doc_initRecord(&part, DOC_F_HIDDEN);
        part.pageWidth = 100;
        part.pageHeight = 50;
        ASSERT_EQ(docfile_save(&part, dir + "/teil.KAL", 0, DOCFILE_BINARY), DOCFILE_OK);
        std::ofstream(dir + "/kaputt.KAL") << "kein Dokument";
    }
    static std::vector<std::string> told;
    static std::string nameShown, labelShown, heightShown, unusable, chosen;
    told.clear();
    // The next message box: its text kept in told, closed with OK.
    static auto answerBox = [] {
        xvt_test_on_next_modal([](WINDOW b) {
            told.push_back(xvt_test_ctl_text(b, 5));
            xvt_test_press(b, 1);
        });
    };
    unusable = dir + "/kaputt.KAL";
    chosen = dir + "/teil.KAL";
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_GEOMETRY);
        labelShown = xvt_test_ctl_text(dlg, GEOM_SECOND_LABEL);
        // The chooser opens by itself: a file that is no document is told, nothing chosen.
        xvt_test_on_next_modal(
            [](WINDOW f) { EXPECT_TRUE(xvt_test_choose_file(f, unusable.c_str())); });
        answerBox();
        ASSERT_TRUE(xvt_test_fire_window_timer(dlg));
        EXPECT_EQ(told.size(), 1u);
        ASSERT_TRUE(xvt_vobj_is_valid(dlg));
        // OK without a file is refused, and the dialog stays.
        answerBox();
        xvt_test_press(dlg, 1);
        ASSERT_TRUE(xvt_vobj_is_valid(dlg));
        EXPECT_EQ(told.size(), 2u);
        // The file button chooses the document: its name and page size show.
        xvt_test_on_next_modal(
            [](WINDOW f) { EXPECT_TRUE(xvt_test_choose_file(f, chosen.c_str())); });
        xvt_test_press(dlg, GEOM_SET);
        nameShown = xvt_test_ctl_text(dlg, GEOM_CONTENT);
        heightShown = xvt_test_ctl_text(dlg, GEOM_UNSCALED_HEIGHT);
        xvt_test_type(dlg, GEOM_POS_X, "30");
        xvt_test_type(dlg, GEOM_POS_Y, "40");
        xvt_test_press(dlg, 1);
        EXPECT_FALSE(xvt_vobj_is_valid(dlg));
    });
    command(CMD_PLACE_DOCUMENT);
    EXPECT_EQ(labelShown, "Name:");
    EXPECT_EQ(nameShown, "teil.KAL");
    EXPECT_EQ(heightShown, " 50.000");
    EXPECT_EQ(told, (std::vector<std::string>{"Die Datei 'kaputt.KAL' kann nicht ge\xF6"
                                              "ffnet werden !",
                                              "Kein Dokument ausgew\xE4hlt !"}));
    DocObject* placed = doc->selection;
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->kind, OBJ_KIND_PLACED_DOC);
    EXPECT_STREQ(placed->name, "teil.KAL");
    EXPECT_EQ(placed->posX, 30.0);
    EXPECT_EQ(placed->width, 100.0);
    EXPECT_EQ(placed->kindData.placed.placedHeight, 50.0);
    ASSERT_NE(placed->kindData.placed.placedDocument, nullptr);
    EXPECT_EQ(doc->placementPending, 0);

    // Its dialog again shows the file from the start, and Cancel keeps the object as it was.
    nameShown.clear();
    xvt_test_on_next_modal([](WINDOW dlg) {
        nameShown = xvt_test_ctl_text(dlg, GEOM_CONTENT);
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(obj_placedDocumentDialog(doc), 0);
    EXPECT_EQ(nameShown, "teil.KAL");
    EXPECT_STREQ(placed->name, "teil.KAL");

    // The chooser cancelled before a file was chosen: the dialog ends as cancelled.
    const int32_t placedId = placed->id;
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_on_next_modal([](WINDOW f) { xvt_test_cancel(f); });
        ASSERT_TRUE(xvt_test_fire_window_timer(dlg));
        EXPECT_FALSE(xvt_vobj_is_valid(dlg));
    });
    command(CMD_PLACE_DOCUMENT);
    EXPECT_NE(obj_findById(doc, placedId), nullptr);
    int placements = 0;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        placements += o->kind == OBJ_KIND_PLACED_DOC;
    EXPECT_EQ(placements, 1);
    EXPECT_EQ(doc->placementPending, 0);
}

TEST_F(ConnectedServices, AColourGoesToTheSelectedObjectsThatLackItInOneUndoStep) {
    DocObject* objs[3] = {frame(10, 10, 20, 20), frame(40, 10, 20, 20), frame(70, 10, 20, 20)};
    const uint32_t before[3] = {0x00FF00, 0x123456, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
        objs[i]->colour = before[i];
        std::snprintf(objs[i]->colourEntry.name, sizeof objs[i]->colourEntry.name, "alt %d", i);
        objs[i]->colourEntry.extra1 = 7;
    }
    sel_clear(doc);
    for (int i = 2; i >= 0; --i)
        sel_add(doc, objs[i], 1);
    doc_setModified(doc, 0);

    // Control: the system colour dialog; its colour is named after its channels in percent.
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_colour(dlg, 0x123456)); });
    command(CMD_COLOUR, true);
    for (DocObject* o : objs)
        EXPECT_EQ(o->colour & 0xFFFFFF, 0x123456u);
    EXPECT_STREQ(objs[0]->colourEntry.name, "(7/20/33)");
    EXPECT_EQ(objs[0]->colourEntry.extra1, 7);         // the caller's extra fields stay
    EXPECT_STREQ(objs[1]->colourEntry.name, "alt 1");  // had the value already: unchanged
    EXPECT_STREQ(objs[2]->colourEntry.name, "(7/20/33)");
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);

    // One undo gives all three their colours back.
    ASSERT_EQ(undo_undo(doc), UNDO_OK);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(objs[i]->colour & 0xFFFFFF, before[i]) << i;
        EXPECT_EQ(objs[i]->colourEntry.name, "alt " + std::to_string(i));
    }
}

TEST_F(ConnectedServices, AnObjectThatTakesNoColourBeepsAndNothingChanges) {
    DocObject* first = frame(10, 10, 20, 20);
    DocObject* second = frame(40, 10, 20, 20);
    first->colour = second->colour = 0x00FF00;
    sel_clear(doc);
    sel_add(doc, second, 1);
    sel_add(doc, first, 1);
    first->restrictions |= OBJ_NO_COLOUR;
    const int beeps = xvt_test_beep_count();
    const int modals = xvt_test_modal_count();
    command(CMD_COLOUR, true);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
    EXPECT_EQ(xvt_test_modal_count(), modals);  // no dialog
    ColourEntry red{};
    uint32_t value = 0xFF0000;
    col_applyToSelection(doc, nullptr, 1, 1, &red, &value);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 2);
    EXPECT_EQ(second->colour & 0xFFFFFF, 0x00FF00u);
}

TEST_F(ConnectedServices, ColourListsShowATablesSwatchesAndTheRecentFileNames) {
    OwnerCombo* list = ctl_newOwnerCombo(win, 10, 10, 160, 150, CTL_STYLE_SWATCH);
    ASSERT_NE(list, nullptr);
    ColourTable table{};
    EXPECT_EQ(col_fillEntryList(&table, list), COL_ERR_NONE);
    ASSERT_EQ(col_initTable(&table), 0);
    ColourEntry e{};
    std::strcpy(e.name, "Rot");
    e.magenta = e.yellow = 100;
    arr_append(table.entries, &e);
    std::strcpy(e.name, "Grau");
    e.magenta = e.yellow = 0;
    e.black = 50;
    arr_append(table.entries, &e);
    // Filled twice: the first array goes (the sanitizer's leak check sees it).
    ASSERT_EQ(col_fillEntryList(&table, list), 0);
    ASSERT_EQ(col_fillEntryList(&table, list), 0);
    ASSERT_EQ(list->itemCount, 2);
    EXPECT_EQ(list->items[0].flags, CTL_ITEM_SWATCH);
    EXPECT_EQ(list->items[0].value, 0xFF0000);
    EXPECT_STREQ(list->items[1].text, "Grau");
    EXPECT_EQ(list->items[1].value, 0x808080);
    col_freeEntryList(list);
    EXPECT_EQ(list->itemCount, 0);
    col_destroyTable(&table);

    OwnerCombo* recent = ctl_newOwnerCombo(win, 10, 200, 160, 150, 0);
    FileSpec none[COL_RECENT_TABLES] = {};
    ASSERT_EQ(col_getRecentTables(none, COL_RECENT_TABLES), 0);
    EXPECT_EQ(col_fillRecentList(recent), COL_ERR_NONE);
    for (const char* name : {"alt.ctb", "neu.PAL"}) {
        FileSpec spec{};
        std::strcpy(spec.dir.path, "/home/kalvio/farben");
        std::strcpy(spec.name, name);
        ASSERT_EQ(col_addRecentTable(&spec), 0);
    }
    ASSERT_EQ(col_fillRecentList(recent), 2);
    ASSERT_EQ(recent->itemCount, 2);
    EXPECT_STREQ(recent->items[0].text, "neu.PAL");
    EXPECT_STREQ(recent->items[1].text, "alt.ctb");
    ctl_freeOwnerCombo(recent);
    ctl_freeOwnerCombo(list);
}

}  // namespace
