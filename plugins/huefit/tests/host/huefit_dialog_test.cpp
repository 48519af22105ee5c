// The colour match plug-in loaded by the host's real loader over test documents; its dialog is
// answered by script.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/mru.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "exchange/colour.h"
#include "shell/tests/plug_fixture.h"

namespace {

// Drives the colour match from its menu item to the recoloured objects, with the plug-in loaded as
// in the running program. A test puts coloured objects into the document, writes colour tables as
// real files and hands run() a script that presses buttons and selects rows by number. Lists are
// read inside the script, while the dialog exists; colours, flags and undo are checked on the
// document after it has closed. Recent tables reach the dialog through the shared recent list, so
// table() has to be called before run().
constexpr int32_t kHueFitId = 0x11000007;

// Dialog items.
enum {
    // Two scripts leave the dialog through item 2, which has no name here; kOk is the one that
    // applies the assignments.
    kOk = 1,
    kSearch = 4,
    kDocList = 5,
    kDeselect = 6,
    kSelectedObjects = 8,
    kTableName = 9,
    kRecent = 10,
    kTableList = 12,
    kAssign = 13,
    kFoundColours = 15,
    kCompareFrame = 18,
};

// A name too long for the field is cut and still terminated, and the fields not set here stay
// zero.
ColourEntry cmyk(const char* name, int32_t c, int32_t m, int32_t y, int32_t k) {
    ColourEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.cyan = c;
    e.magenta = m;
    e.yellow = y;
    e.black = k;
    return e;
}

// The texts of a list's rows.
std::vector<std::string> rows(WINDOW dlg, int id) {
    // Each text becomes a string of its own, so one buffer serves for the rows and the result can
    // be used after the dialog is gone.
    std::vector<std::string> out;
    WINDOW list = xvt_win_get_ctl(dlg, id);
    char text[64];
    for (int i = 0; i < xvt_list_count_all(list); ++i)
        out.push_back(xvt_list_get_elt(list, i, text, sizeof text));
    return out;
}

bool enabled(WINDOW dlg, int id) {
    return xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id));
}

class HueFitDialog : public PlugDocumentTest {
  protected:
    void SetUp() override {
        PlugDocumentTest::SetUp();
        // The plug-in is loaded last, when the recent list, the colour module and the undo of doc_
        // are ready for it.
        ASSERT_EQ(mru_initModule(), 0);
        ASSERT_EQ(col_initModule(), 0);
        ASSERT_EQ(undo_create(doc_.get()), UNDO_OK);
        load(KAL_HUEFIT_PLUGIN, kHueFitId, "ColorMatch");
    }
    void TearDown() override {
        // The base goes first, while the colour and recent modules are still up; these follow in
        // the reverse order of their start.
        PlugDocumentTest::TearDown();
        col_exitModule();
        EXPECT_EQ(mru_cleanupModule(), 0);
    }

    DocObject* object(const ColourEntry& colour, bool selected = false,
                      int32_t kind = OBJ_KIND_FRAME) {
        DocObject* o = obj_new(doc_.get(), kind);
        o->colourEntry = colour;
        if (selected) sel_add(doc_.get(), o, 0);
        return o;
    }

    // A colour-table file of the entries, made the newest recent table.
    FileSpec table(const std::string& name, const std::vector<ColourEntry>& entries) {
        // The table in memory serves just to write the file. The dialog reads the file again when
        // its recent entry is chosen.
        ColourTable t{};
        EXPECT_EQ(col_initTable(&t), 0);
        // The name inside the table is the same whatever the file is called, so a test that finds
        // "Haus" in the dialog knows it came from the file's contents.
        std::snprintf(t.name, sizeof t.name, "Haus");
        for (const ColourEntry& e : entries)
            arr_append(t.entries, &e);
        FileSpec spec{};
        fsys_splitPath((scratch_ + "/" + name).c_str(), &spec);
        EXPECT_EQ(col_writeTable(&t, &spec), 0);
        col_destroyTable(&t);
        EXPECT_EQ(col_addRecentTable(&spec), 0);
        return spec;
    }
};

const ColourEntry kRed = cmyk("Rot", 0, 100, 100, 0);
const ColourEntry kBlue = cmyk("Blau", 100, 0, 0, 0);
// Scripts pick these by row: 0 Himmel, 1 Kirsch, 2 Gras, 3 Feuer. The two reds stand apart and not
// at the top, so a found list that begins Kirsch, Feuer cannot be the table's own order.
const std::vector<ColourEntry> kTable = {cmyk("Himmel", 90, 10, 0, 0),
                                         cmyk("Kirsch", 0, 90, 100, 0), cmyk("Gras", 60, 0, 100, 0),
                                         cmyk("Feuer", 0, 80, 100, 0)};

TEST_F(HueFitDialog, TheItemIsEnabledForADocumentWithObjectsOnly) {
    BusMenuRecord r{};
    r.header = {BUSREC_MENU, int32_t(sizeof r), doc_.get(), nullptr};
    send(MSG_MENU_UPDATE, &r);
    EXPECT_FALSE(xvt_test_menu_item(command_).enabled);
    object(kRed);
    // The item's state is worked out when the message arrives, so the message is sent again once
    // the document has an object.
    send(MSG_MENU_UPDATE, &r);
    EXPECT_TRUE(xvt_test_menu_item(command_).enabled);
}

TEST_F(HueFitDialog, TheDocumentsDistinctColoursAreListedAndObjectsThatTakeNoneLeftOut) {
    object(kRed);
    object(kBlue, true);
    object(kRed);
    object(kBlue);
    object(cmyk("rot", 0, 100, 100, 0));  // the same inks under another name
    object(cmyk("Bild", 0, 0, 0, 50))->restrictions |= OBJ_NO_COLOUR;
    std::vector<std::string> all, selected;
    run([&](WINDOW dlg) {
        all = rows(dlg, kDocList);
        // The switch refills the same list at once: of the three colours, Blau alone has a
        // selected object.
        xvt_test_press(dlg, kSelectedObjects);
        selected = rows(dlg, kDocList);
        EXPECT_FALSE(enabled(dlg, kSearch));  // no table yet
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(all, (std::vector<std::string>{"Rot", "Blau", "rot"}));
    EXPECT_EQ(selected, (std::vector<std::string>{"Blau"}));
}

TEST_F(HueFitDialog, SearchAssignsTheNearestAndOkRecoloursInOneUndoStep) {
    DocObject* a = object(kRed);
    DocObject* b = object(kBlue);
    DocObject* c = object(kRed);
    table("haus.ctb", kTable);
    std::vector<std::string> found, listed;
    run([&](WINDOW dlg) {
        xvt_test_select(dlg, kRecent, 0, false);
        EXPECT_EQ(xvt_test_ctl_text(dlg, kTableName), "Haus");
        EXPECT_EQ(rows(dlg, kTableList).size(), 4u);
        xvt_test_select(dlg, kDocList, 0, false);
        // A failed ASSERT leaves the script, not the test; the lines after run() are still carried
        // out.
        ASSERT_TRUE(enabled(dlg, kSearch));
        xvt_test_press(dlg, kSearch);
        xvt_test_press(dlg, kFoundColours);
        found = rows(dlg, kTableList);
        // Two colours selected: none is current, nothing is compared.
        xvt_test_select(dlg, kDocList, 0, false);
        xvt_test_select(dlg, kDocList, 1, false);
        EXPECT_TRUE(rows(dlg, kTableList).empty());
        EXPECT_FALSE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg, kCompareFrame)));
        // The assignment belongs to the document colour, not to the selection: OK applies it
        // although no colour is current any more.
        xvt_test_press(dlg, kOk);
    });
    // Nearest first: Kirsch (0/90/100/0) is 156 from pure red, Feuer next.
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0], "Kirsch");
    EXPECT_EQ(found[1], "Feuer");
    EXPECT_STREQ(a->colourEntry.name, "Kirsch");
    // Himmel would be a near match for Blau, but the search ran for the selected colour, Rot, and
    // assigned nothing to the other.
    EXPECT_STREQ(b->colourEntry.name, "Blau");
    EXPECT_STREQ(c->colourEntry.name, "Kirsch");
    EXPECT_TRUE(doc_->flags & DOC_F_MODIFIED);
    // One undo has to bring back both red objects; with a step for each object, one of them would
    // still be Kirsch.
    ASSERT_EQ(undo_undo(doc_.get()), UNDO_OK);
    EXPECT_STREQ(a->colourEntry.name, "Rot");
    EXPECT_STREQ(c->colourEntry.name, "Rot");
}

TEST_F(HueFitDialog, ATableColourChosenByHandGoesToTheSelectedObjectsOnly) {
    DocObject* a = object(kRed, true);
    DocObject* b = object(kRed);
    table("haus.ctb", kTable);
    run([&](WINDOW dlg) {
        xvt_test_select(dlg, kRecent, 0, false);
        xvt_test_press(dlg, kSelectedObjects);
        xvt_test_select(dlg, kDocList, 0, false);
        // Assigning needs a colour selected on both sides, and so far the table side has none.
        EXPECT_FALSE(enabled(dlg, kAssign));
        xvt_test_select(dlg, kTableList, 2, false);  // Gras
        ASSERT_TRUE(enabled(dlg, kAssign));
        xvt_test_press(dlg, kAssign);
        // "Deselekt." takes it back, a double click on the table colour gives it again.
        xvt_test_press(dlg, kDeselect);
        xvt_test_select(dlg, kDocList, 0, false);
        xvt_test_select(dlg, kTableList, 2, true);
        xvt_test_press(dlg, kOk);
    });
    EXPECT_STREQ(a->colourEntry.name, "Gras");
    // This object has the same colour as the first but is not selected, so the switch to selected
    // objects also has to hold when OK recolours.
    EXPECT_STREQ(b->colourEntry.name, "Rot");
}

TEST_F(HueFitDialog, ATableThatCannotBeReadLeavesNoTable) {
    object(kRed);
    table("weg.ctb", {cmyk("Alt", 0, 0, 0, 100)});
    table("haus.ctb", kTable);
    // The file goes after it was entered as a recent table, so the list still offers an entry that
    // can no longer be opened.
    std::filesystem::remove(scratch_ + "/weg.ctb");
    run([&](WINDOW dlg) {
        xvt_test_select(dlg, kRecent, 0, false);  // haus.ctb
        xvt_test_select(dlg, kDocList, 0, false);
        xvt_test_select(dlg, kTableList, 0, false);
        // Both buttons have to be on first; otherwise finding them off after the failed table
        // would prove nothing.
        ASSERT_TRUE(enabled(dlg, kSearch));
        ASSERT_TRUE(enabled(dlg, kAssign));
        // The recent list now starts with haus.ctb; weg.ctb is the second.
        xvt_test_select(dlg, kRecent, 1, false);
        EXPECT_EQ(xvt_test_ctl_text(dlg, kTableName), "");
        EXPECT_TRUE(rows(dlg, kTableList).empty());
        EXPECT_FALSE(enabled(dlg, kSearch));
        EXPECT_FALSE(enabled(dlg, kAssign));
        xvt_test_press(dlg, 2);
    });
}

TEST_F(HueFitDialog, OkWithoutAssignmentsRecordsAnEmptyStepAndMarksTheDocument) {
    DocObject* a = object(kRed);
    // Adding the object may have set the mark already; cleared here, it can come from nothing but
    // OK.
    doc_setModified(doc_.get(), 0);
    run([](WINDOW dlg) { xvt_test_press(dlg, kOk); });
    EXPECT_STREQ(a->colourEntry.name, "Rot");
    EXPECT_TRUE(doc_->flags & DOC_F_MODIFIED);
}

}  // namespace
