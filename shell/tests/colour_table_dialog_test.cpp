// The colour-table dialog as the colour choice opens it, answered by script, with the program's
// own services.
#include "exchange/ui/colour_table_dialog.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "core/messages.h"
#include "doc_window_fixture.h"
#include "document/selection.h"
#include "exchange/colour.h"
#include "exchange/ui/colour_choice.h"

namespace {

class ColourTableDialog : public DocWindowTest {
  protected:
    // A table file of the colours given ("name,c,m,y,k" lines), made the newest recent table.
    FileSpec tableFile(const char* name, std::initializer_list<const char*> lines) {
        const std::string dir = temp_.base + "/farben";
        std::filesystem::create_directories(dir);
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << "Haus\r\n" << lines.size() << "\r\n";
        for (const char* l : lines)
            out << l << "\r\n";
        out.close();
        FileSpec spec{};
        fsys_splitPath((dir + "/" + name).c_str(), &spec);
        EXPECT_EQ(col_addRecentTable(&spec), 0);
        return spec;
    }
    static bool enabled(WINDOW dlg, int id) {
        return xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id));
    }
    static int row(WINDOW dlg) { return xvt_list_get_sel_index(xvt_win_get_ctl(dlg, COLTAB_LIST)); }
    static COLOR swatch(WINDOW dlg, int id) {
        RCT r{};
        xvt_vobj_get_outer_rect(xvt_win_get_ctl(dlg, id), &r);
        return xvt_test_get_pixel(dlg, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    // Runs the dialog on the pair with the script; its answer.
    int run(const char* name, uint32_t value, std::function<void(WINDOW)> script) {
        colour = value;
        entry = ColourEntry{};
        std::snprintf(entry.name, sizeof entry.name, "%s", name);
        xvt_test_on_next_modal(std::move(script));
        return col_tableDialog(&colour, &entry);
    }
    uint32_t colour = 0;
    ColourEntry entry{};
};

TEST_F(ColourTableDialog, TheRowOfTheObjectsColourNameIsChosenAndAnUnknownNameChoosesNone) {
    tableFile("haus.ctb", {"Rot,0,100,100,0", "Blau,100,100,0,0", "Grau,0,0,0,50"});
    EXPECT_EQ(run("blau", 0x0000FF,
                  [](WINDOW dlg) {
                      EXPECT_EQ(row(dlg), 1);
                      EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_OLD_NAME), "blau");
                      EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_NEW_NAME), "Blau");
                      EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_COUNT), "    3");
                      xvt_test_press(dlg, 1);
                  }),
              0);
    EXPECT_STREQ(entry.name, "Blau");
    EXPECT_EQ(entry.cyan, 100);

    EXPECT_EQ(run("Orange", 0xFF8000,
                  [](WINDOW dlg) {
                      EXPECT_EQ(row(dlg), -1);
                      EXPECT_EQ(swatch(dlg, COLTAB_OLD_SWATCH), swatch(dlg, COLTAB_NEW_SWATCH));
                      EXPECT_EQ(swatch(dlg, COLTAB_NEW_SWATCH), COLOR(0xFF8000));
                      xvt_test_press(dlg, 2);
                  }),
              -1);
    EXPECT_STREQ(entry.name, "Orange");
}

TEST_F(ColourTableDialog, InsertingMovingAndRenamingFollowTheCurrentRow) {
    // An empty table: the new colour becomes its only row.
    run("Neu", 0x00FF00, [](WINDOW dlg) {
        xvt_test_press(dlg, COLTAB_INSERT);
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_COUNT), "    1");
        EXPECT_EQ(row(dlg), 0);
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_TABLE_GROUP), "* Farbtabelle");
        xvt_test_answer_next(2);  // "Verwerfen" at closing
        xvt_test_press(dlg, 2);
    });
    ASSERT_EQ(col_countEntries(&col_module()->current), 1);

    // Rows but none current: it goes in second.
    run("Zweite", 0x0000FF, [](WINDOW dlg) {
        EXPECT_EQ(row(dlg), -1);
        xvt_test_press(dlg, COLTAB_INSERT);
        EXPECT_EQ(row(dlg), 1);
        // The last row cannot go down, the first not up.
        EXPECT_FALSE(enabled(dlg, COLTAB_DOWN));
        EXPECT_TRUE(enabled(dlg, COLTAB_UP));
        xvt_test_press(dlg, COLTAB_UP);
        EXPECT_EQ(row(dlg), 0);
        EXPECT_FALSE(enabled(dlg, COLTAB_UP));
        EXPECT_TRUE(enabled(dlg, COLTAB_DOWN));
        // A new name marks the new colour and lets the row be changed.
        EXPECT_FALSE(enabled(dlg, COLTAB_CHANGE));
        xvt_test_type(dlg, COLTAB_NEW_NAME, "Dritte");
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_NEW_LABEL), "* neue Farbe:");
        EXPECT_TRUE(enabled(dlg, COLTAB_CHANGE));
        xvt_test_answer_next(2);
        xvt_test_press(dlg, 2);
    });
    char name[35];
    col_getEntry(&col_module()->current, 0, nullptr, nullptr, name);
    EXPECT_STREQ(name, "Zweite");
}

TEST_F(ColourTableDialog, AnotherRecentTableWhileChangedAsksForTheOwnFileFirst) {
    const FileSpec first = tableFile("erste.ctb", {"Rot,0,100,100,0"});
    tableFile("zweite.ctb", {"Gelb,0,0,100,0", "Grün,100,0,100,0"});
    // The dialog starts on the newest, "zweite.ctb"; the recent list shows it first.
    run("Gelb", 0xFFFF00, [&](WINDOW dlg) {
        xvt_test_press(dlg, COLTAB_INSERT);  // changed
        // "Abbrechen": table and file stay.
        xvt_test_answer_next(4);
        xvt_test_select(dlg, COLTAB_RECENT, 1, false);
        EXPECT_EQ(xvt_test_last_modal().texts.at(5),
                  "Soll die Datei 'zweite.ctb' erst gesichert werden ?");
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_COUNT), "    3");
        // "Verwerfen": the other table is read without saving.
        xvt_test_answer_next(2);
        xvt_test_select(dlg, COLTAB_RECENT, 1, false);
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_COUNT), "    1");
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_TABLE_GROUP), "Farbtabelle");
        xvt_test_press(dlg, 2);
    });
    EXPECT_STREQ(col_module()->current.file.name, first.name);
}

TEST_F(ColourTableDialog, ATableThatCannotBeSavedIsToldAndStaysChanged) {
    tableFile("haus.ctb", {"Rot,0,100,100,0"});
    // The file chosen is the full device: nothing can be written there.
    std::filesystem::create_symlink("/dev/full", temp_.base + "/farben/voll.ctb");
    run("Rot", 0xFF0000, [](WINDOW dlg) {
        xvt_test_press(dlg, COLTAB_INSERT);
        xvt_test_on_next_modal(
            [](WINDOW save) { EXPECT_TRUE(xvt_test_choose_file(save, "voll.ctb")); });
        xvt_test_answer_next(2);  // it is there already: "Ja", replace it
        std::string told;
        xvt_test_on_next_modal([&](WINDOW box) {
            told = xvt_test_ctl_text(box, 5);
            xvt_test_press(box, 1);
        });
        xvt_test_press(dlg, COLTAB_SAVE);
        EXPECT_EQ(told, "Die Datei 'voll.ctb' kann nicht gesichert werden !");
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_TABLE_GROUP), "* Farbtabelle");
        xvt_test_answer_next(2);
        xvt_test_press(dlg, 2);
    });
}

TEST_F(ColourTableDialog, ImportedColoursGoInAtTheTopInTheirOrderAndOnlyOkMarksTheTable) {
    tableFile("andere.ctb", {"Gelb,0,0,100,0", "Grün,100,0,100,0", "Weiß,0,0,0,0"});
    tableFile("haus.ctb", {"Rot,0,100,100,0"});
    run("Orange", 0xFF8000, [](WINDOW dlg) {
        // Cancelled: nothing comes in and the table is not marked.
        xvt_test_on_next_modal([](WINDOW import) { xvt_test_press(import, 2); });
        xvt_test_press(dlg, COLTAB_IMPORT);
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_TABLE_GROUP), "Farbtabelle");
        // Confirmed without a row chosen: nothing comes in, yet the table counts as changed.
        xvt_test_on_next_modal([](WINDOW import) { xvt_test_press(import, 1); });
        xvt_test_press(dlg, COLTAB_IMPORT);
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_COUNT), "    1");
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_TABLE_GROUP), "* Farbtabelle");
        // Two rows of the other table.
        xvt_test_on_next_modal([](WINDOW import) {
            xvt_test_select(import, COLIMPORT_RECENT, 1, false);
            EXPECT_EQ(xvt_test_ctl_text(import, COLIMPORT_TABLE_NAME), "Haus");
            EXPECT_EQ(xvt_test_ctl_text(import, COLIMPORT_COUNT), "    3");
            xvt_test_select(import, COLIMPORT_LIST, 0, false);
            xvt_test_select(import, COLIMPORT_LIST, 2, false);
            EXPECT_EQ(xvt_test_ctl_text(import, COLIMPORT_SELECTED), "    2");
            xvt_test_press(import, 1);
        });
        xvt_test_press(dlg, COLTAB_IMPORT);
        EXPECT_EQ(xvt_test_ctl_text(dlg, COLTAB_COUNT), "    3");
        xvt_test_answer_next(2);
        xvt_test_press(dlg, 2);
    });
    std::vector<std::string> names;
    for (int32_t i = 0; i < col_countEntries(&col_module()->current); ++i) {
        char name[35];
        col_getEntry(&col_module()->current, i, nullptr, nullptr, name);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Gelb", "Weiß", "Rot"}));
}

TEST_F(ColourTableDialog, TheColourCommandWithoutControlChoosesFromTheTableAndTellsTheBus) {
    tableFile("haus.ctb", {"Rot,0,100,100,0", "Blau,100,100,0,0"});
    DocObject* o = frame(10, 10, 20, 20);
    sel_clear(doc);
    sel_add(doc, o, 1);
    int told = 0;
    ListNode* listener = message_register(
        [](uint32_t code, intptr_t, void* data) {
            if (code == MSG_COLOUR_TABLE_CHANGED) ++*static_cast<int*>(data);
            return 0;
        },
        MSG_COLOUR_TABLE_CHANGED, 0, &told);
    // Cancelled: the object keeps its colour, and the bus hears of the table all the same.
    xvt_test_on_next_modal([](WINDOW dlg) { xvt_test_press(dlg, 2); });
    command(CMD_COLOUR);
    EXPECT_EQ(told, 1);
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_select(dlg, COLTAB_LIST, 1, true);  // a double click takes the row
    });
    command(CMD_COLOUR);
    EXPECT_EQ(told, 2);
    EXPECT_STREQ(o->colourEntry.name, "Blau");
    EXPECT_EQ(o->colour & 0xFFFFFF, 0x0000FFu);
    message_unregister(listener);
}

}  // namespace
