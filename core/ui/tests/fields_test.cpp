/*
 * Exercises the helpers between dialog or document fields and program values: number parsing and
 * formatting, fields bound to variables, paths, directories, list selection and window placement.
 * Tests that need no services run on the plain UI fixture. The value field tests add a document
 * window, a text edit object and a unit service whose answer they choose through a global. There a
 * value is formatted from the bound variable, text is typed into the edit object, and reading the
 * field writes the variable again.
 */
#include "core/ui/ui_fields.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ui/ui_services.h"
#include "platform/text.h"
#include "ui_fixture.h"

namespace {

using Fields = UiTest;

TEST_F(Fields, NumbersFromDialogTexts) {
    WINDOW w = makeFieldWindow();
    struct Case {
        const char* text;
        int asInt;
        double asDouble;
    } cases[] = {
        {"3,5", 3, 3.5},    {"abc", 0, 0.0}, {" 42", 42, 42.0}, {"x42", 0, 0.0},
        {"-42", 0, -42.0},  {"", 0, 0.0},    {"42", 42, 42.0},  {"  7 kg", 7, 7.0},
        {"1.25e2", 1, 125}, {"\t9", 9, 9.0}, {"nan", 0, 0.0},   {"Inf", 0, 0.0},
    };
    // Both readers skip leading white space and stop at the first character that does not fit, so
    // "  7 kg" gives 7. They differ on signs and exponents: "-42" is 0 as an integer but -42.0 as
    // a double, and "1.25e2" is 1 and 125.
    for (const Case& c : cases) {
        xvt_vobj_set_title(xvt_win_get_ctl(w, 10), c.text);
        EXPECT_EQ(ui_getIntField(w, 10), c.asInt) << '"' << c.text << '"';
        EXPECT_NEAR(ui_getDoubleField(w, 10), c.asDouble, 1e-12) << '"' << c.text << '"';
    }
    // Numbers are right-aligned with blanks: 42 fills five places, 3.14159 is rounded to three
    // decimals and fills seven.
    ui_setIntField(w, 11, 42);
    EXPECT_EQ(xvt_test_ctl_text(w, 11), "   42");
    ui_setDoubleField(w, 12, 3.14159);
    EXPECT_EQ(xvt_test_ctl_text(w, 12), "  3.142");
    char t[] = "1,5;2,5";
    ui_commaToPoint(t);
    EXPECT_STREQ(t, "1.5;2.5");
}

TEST_F(Fields, FieldLeaveEvents) {
    // Creation counts as leaving the field although the event names no control, so a handler can
    // run the same code for the first fill and for later edits.
    EVENT e{};
    e.type = E_CREATE;
    EXPECT_EQ(ui_isFieldLeaveEvent(&e, 4), 1);
    e.type = E_CONTROL;
    e.v.ctl.id = 4;
    e.v.ctl.ci.type = WC_EDIT;
    // Leaving means a focus change after which the edit is no longer active. The same event asked
    // about id 5 is no match, and without a focus change the active state does not count.
    e.v.ctl.ci.v.edit.focus_change = true;
    e.v.ctl.ci.v.edit.active = false;
    EXPECT_EQ(ui_isFieldLeaveEvent(&e, 4), 1);
    EXPECT_EQ(ui_isFieldLeaveEvent(&e, 5), 0);
    e.v.ctl.ci.v.edit.active = true;
    EXPECT_EQ(ui_isFieldLeaveEvent(&e, 4), 0);
    e.v.ctl.ci.v.edit.focus_change = false;
    EXPECT_EQ(ui_isFieldLeaveEvent(&e, 4), 0);
}

// Unit that the replaced windowUnit service answers for any window. With 1 a length of 25.4 mm
// shows as 1.000, with 2 as 72.000.
int gUnit = 0;
int unitOf(WINDOW) {
    return gUnit;
}

class ValueFields : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // Starts from the current services and exchanges one entry, so the others keep working
        // while the test sets the unit.
        CoreUiServices services = ui_services();
        services.windowUnit = unitOf;
        ASSERT_EQ(ui_installServices(&services), 0);
        RCT r{0, 0, 200, 300};
        win = xvt_win_create(W_DOC, &r, "Dokument", 0, TASK_WIN, 0, EM_ALL, nullptr, 0);
        RCT v{10, 10, 30, 120};
        tx = xvt_tx_create(win, &v, nullptr, 0);
    }
    void TearDown() override {
        xvt_tx_destroy(tx);
        ui_installServices(nullptr);
        // The unit is global and would otherwise carry over into the next test.
        gUnit = 0;
        UiTest::TearDown();
    }
    WINDOW win = NULL_WIN;
    TXEDIT tx = nullptr;
};

TEST_F(ValueFields, LengthShowsInTheDocumentUnitAndStoresMillimetres) {
    double mm = 25.4;
    // The entry holds a pointer to mm, so reading the field changes the local variable directly.
    // Width 0 adds no padding and 3 is the number of decimals.
    ValueField f[1] = {{tx, VALUE_FIELD_LENGTH, 0, 3, {}, &mm}};
    gUnit = 1;
    ui_refreshValueField(win, f, 0);
    char text[64];
    EXPECT_STREQ(xvt_tx_get_first_line(tx, text, sizeof text), "1.000 ");
    // Typed in unit 1, the 2 is converted back to 2 * 25.4 = 50.8 mm.
    xvt_test_type_tx(tx, "2");
    ui_readValueField(win, f, 0);
    EXPECT_NEAR(mm, 50.8, 1e-9);

    gUnit = 2;
    mm = 25.4;
    ui_formatValueField(win, f, text, sizeof text, 0);
    EXPECT_STREQ(text, "72.000 ");
    // The decimal comma is accepted here too: 36 / 72 * 25.4 = 12.7 mm.
    xvt_test_type_tx(tx, "36,0");
    ui_readValueField(win, f, 0);
    EXPECT_NEAR(mm, 12.7, 1e-9);

    // In unit 2 this would be about 2834645.669; the formatter puts a message into the buffer in
    // place of a number that large.
    mm = 1000000.0;
    ui_formatValueField(win, f, text, sizeof text, 0);
    EXPECT_STREQ(text, "Wert zu gro\xDF");
}

TEST_F(ValueFields, OtherKinds) {
    int32_t i = 42;
    double d = 2.5;
    char s[] = "Text";
    char oem = char(0x84);  // a-umlaut in code page 850
    // The four entries share one edit object; the index passed to the functions selects the kind
    // and the variable, so a read changes just the variable of that entry.
    ValueField f[4] = {{tx, VALUE_FIELD_INT, 5, 0, {}, &i},
                       {tx, VALUE_FIELD_DOUBLE, 6, 2, {}, &d},
                       {tx, VALUE_FIELD_TEXT, 0, 0, {}, s},
                       {tx, VALUE_FIELD_CHAR, 0, 0, {}, &oem}};
    char text[64];
    // The numbers are padded to their widths 5 and 6 and get a trailing blank, the texts do not.
    // The character is translated from code page 850 to the window's character set, 0x84 to 0xE4,
    // and reading translates it back.
    const char* expected[4] = {"   42 ", "  2.50 ", "Text", "\xE4"};
    for (int k = 0; k < 4; ++k) {
        ui_formatValueField(win, f, text, sizeof text, k);
        EXPECT_STREQ(text, expected[k]) << k;
    }
    xvt_test_type_tx(tx, "17");
    ui_readValueField(win, f, 0);
    EXPECT_EQ(i, 17);
    xvt_test_type_tx(tx, "0,75");
    ui_readValueField(win, f, 1);
    EXPECT_DOUBLE_EQ(d, 0.75);
    for (const char* word : {"nan", "infinity"}) {
        xvt_test_type_tx(tx, word);
        ui_readValueField(win, f, 1);
        EXPECT_EQ(d, 0.0) << word;  // words are no numbers
    }
    xvt_test_type_tx(tx, "\xF6");
    ui_readValueField(win, f, 3);
    EXPECT_EQ(static_cast<unsigned char>(oem), 0x94);  // o-umlaut in code page 850
    xvt_test_type_tx(tx, "anders");
    ui_readValueField(win, f, 2);
    EXPECT_STREQ(s, "Text");  // text fields are not read back
}

TEST_F(ValueFields, DrawnFieldHasItsFrame) {
    double mm = 1.0;
    ValueField f[1] = {{tx, VALUE_FIELD_LENGTH, 0, 1, {}, &mm}};
    // Drawing needs its own pen and brush; the caller's tools are recorded to check that they are
    // restored afterwards.
    DRAW_CTOOLS before;
    xvt_dwin_get_draw_ctools(win, &before);
    ui_drawValueField(win, f, 0);
    // The field's rectangle runs from 10,10 to 120,30 with the right and bottom edges excluded, so
    // 119,29 is the last pixel of its frame.
    EXPECT_EQ(xvt_test_get_pixel(win, 10, 10), 0x000000u);
    EXPECT_EQ(xvt_test_get_pixel(win, 119, 29), 0x000000u);
    DRAW_CTOOLS after;
    xvt_dwin_get_draw_ctools(win, &after);
    EXPECT_EQ(std::memcmp(&before.pen, &after.pen, sizeof before.pen), 0);
    EXPECT_EQ(before.brush.color, after.brush.color);
}

FILE_SPEC spec(const char* dir, const char* name) {
    FILE_SPEC s{};
    xvt_fsys_convert_str_to_dir(dir, &s.dir);
    text_copy(s.name, sizeof s.name, name);
    return s;
}

TEST_F(Fields, JoinAndSplitPaths) {
    char out[256];
    // With the last argument 1 a long path keeps its first directory and the file name, and the
    // directories between become "...". With 0 it is written in full.
    FILE_SPEC deep = spec("/home/anna/schilder/kunden/2026", "Ladenschild_gross.KAL");
    ASSERT_EQ(ui_joinPath(&deep, out, sizeof out, 1), 0);
    EXPECT_STREQ(out, "/home/.../Ladenschild_gross.KAL");
    ASSERT_EQ(ui_joinPath(&deep, out, sizeof out, 0), 0);
    EXPECT_STREQ(out, "/home/anna/schilder/kunden/2026/Ladenschild_gross.KAL");
    FILE_SPEC shortOne = spec("/home/anna/", "A.KAL");  // 16 characters in all
    ASSERT_EQ(ui_joinPath(&shortOne, out, sizeof out, 1), 0);
    EXPECT_STREQ(out, "/home/anna/A.KAL");
    // A buffer that is too small yields an error and an empty string, not a truncated path that
    // might name another file.
    EXPECT_EQ(ui_joinPath(&deep, out, 10, 0), FSYS_ERR_PATH);
    EXPECT_STREQ(out, "");

    FILE_SPEC s;
    ASSERT_EQ(ui_splitPath("/home/anna/A.KAL", &s), 0);
    EXPECT_STREQ(s.dir.path, "/home/anna");
    EXPECT_STREQ(s.name, "A.KAL");
    ASSERT_EQ(ui_splitPath("A.KAL", &s), 0);
    EXPECT_STREQ(s.dir.path, "");
    EXPECT_STREQ(s.name, "A.KAL");
    // For a file in the root the slash itself stays as the directory, unlike the separator cut off
    // after /home/anna. Joining must then not add a second slash.
    ASSERT_EQ(ui_splitPath("/A.KAL", &s), 0);
    EXPECT_STREQ(s.dir.path, "/");
    ASSERT_EQ(ui_joinPath(&s, out, sizeof out, 0), 0);
    EXPECT_STREQ(out, "/A.KAL");
    ASSERT_EQ(ui_splitPath("", &s), 0);
    EXPECT_STREQ(s.name, "");
    EXPECT_EQ(ui_splitPath(("/x/" + std::string(300, 'n')).c_str(), &s), FSYS_ERR_PATH);

    // A trailing slash on the directory makes no difference to the comparison, but case does:
    // "A.KAL" sorts before "a.kal".
    FILE_SPEC a = spec("/home/anna/", "A.KAL"), b = spec("/home/anna", "A.KAL");
    EXPECT_EQ(ui_compareFileSpecs(&a, &b), 0);
    FILE_SPEC c = spec("/home/anna", "a.kal");
    EXPECT_EQ(ui_compareFileSpecs(&a, &c), -1);
}

TEST_F(Fields, MakeDirectoriesCreatesParentsAndAcceptsExistingOnes) {
    // The process id in the name keeps test runs that go on at the same time out of each other's
    // directories.
    std::string base = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                       "/uimk" + std::to_string(::getpid());
    std::string deep = base + "/a/b/c";
    EXPECT_EQ(ui_makeDirectories(deep.c_str()), 0);
    struct stat st;
    EXPECT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_EQ(ui_makeDirectories(deep.c_str()), 0);
    // A regular file is refused both as the last component and as a parent, whereas an existing
    // directory counted as success above. A path without a slash has an error code of its own.
    std::string file = base + "/a/file";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(ui_makeDirectories(file.c_str()), UI_DIR_ERR_NOT_MADE);
    EXPECT_EQ(ui_makeDirectories((file + "/below").c_str()), UI_DIR_ERR_NOT_MADE);
    EXPECT_EQ(ui_makeDirectories(""), UI_DIR_ERR_NO_SLASH);
    std::system(("rm -rf " + base).c_str());
}

TEST_F(Fields, SelectListItemByPrefixOrExactly) {
    RCT r{0, 0, 200, 200};
    WINDOW w = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
    RCT lr{0, 0, 150, 150};
    WINDOW list = xvt_ctl_create(WC_LBOX, &lr, "", w, 0, 0, 7);
    char text[128];
    std::strcpy(text, "x");
    EXPECT_EQ(ui_selectListItem(list, text, 0), -1);  // empty list
    for (const char* e : {"Arial", "Helvetica", "Helvetica Bold", "Times"})
        xvt_list_add(list, -1, e);
    // Another entry is selected first, so the checks below also show that the old selection is
    // removed.
    xvt_list_set_sel(list, 3, true);
    // The prefix search ignores case and takes the first match, 1 rather than 2. The complete
    // entry is copied back into text, so the buffer must have room for more than was typed.
    std::strcpy(text, "hel");
    EXPECT_EQ(ui_selectListItem(list, text, 0), 1);
    EXPECT_STREQ(text, "Helvetica");
    EXPECT_TRUE(xvt_list_is_sel(list, 1));
    EXPECT_FALSE(xvt_list_is_sel(list, 3));
    std::strcpy(text, "HELVETICA BOLD");
    EXPECT_EQ(ui_selectListItem(list, text, 1), 2);
    EXPECT_STREQ(text, "Helvetica Bold");
    // The exact search ignores case as well but needs the whole entry; without a match it leaves
    // text unchanged.
    std::strcpy(text, "Helv");
    EXPECT_EQ(ui_selectListItem(list, text, 1), -1);
    EXPECT_STREQ(text, "Helv");
}

TEST_F(Fields, TrimTrailingKeepsInnerBlanks) {
    char t[] = "  a b \r\n ";
    // The answer tells whether anything was cut, so a second call on the same text gives 0.
    EXPECT_EQ(ui_trimTrailing(t), 1);
    EXPECT_STREQ(t, "  a b");
    EXPECT_EQ(ui_trimTrailing(t), 0);
}

TEST_F(Fields, WindowsAreActivatedAndPlaced) {
    RCT rr{100, 100, 300, 400};
    WINDOW ref = xvt_win_create(W_DOC, &rr, "Ref", 0, TASK_WIN, 0, EM_ALL, nullptr, 0);
    RCT wr{0, 0, 50, 100};
    WINDOW w = xvt_win_create(W_PLAIN, &wr, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
    // The reference is 300 wide and 200 high at 100,100, the window 100 by 50. Left is centred in
    // each case: 100 + (300 - 100) / 2 = 200. Mode 1 puts the top 5 below the reference's top,
    // mode 5 ends 5 above its bottom (300 - 50 - 5 = 245), and mode 8 centres it: 100 + (200 - 50)
    // / 2 = 175.
    struct Case {
        int mode;
        short top, left;
    } cases[] = {{1, 105, 200}, {5, 245, 200}, {8, 175, 200}};
    for (const Case& c : cases) {
        ui_placeWindowNear(w, ref, c.mode);
        RCT o;
        xvt_vobj_get_outer_rect(w, &o);
        EXPECT_EQ(o.top, c.top) << c.mode;
        EXPECT_EQ(o.left, c.left) << c.mode;
        EXPECT_EQ(o.bottom - o.top, 50);
    }
    // An unsupported mode shows a modal box, so its answer has to be queued before the call. The
    // top is still 175 afterwards, as mode 8 left it.
    xvt_test_answer_next(1);
    ui_placeWindowNear(w, ref, 3);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "pw-mode not supported");
    RCT o;
    xvt_vobj_get_outer_rect(w, &o);
    EXPECT_EQ(o.top, 175);

    RCT cr{0, 0, 20, 20};
    WINDOW ctl = xvt_ctl_create(WC_PUSHBUTTON, &cr, "b", ref, 0, 0, 3);
    EXPECT_EQ(ui_topLevelWindow(ctl), ref);
    EXPECT_EQ(ui_topLevelWindow(ref), ref);
    EXPECT_EQ(ui_topLevelWindow(NULL_WIN), NULL_WIN);
    EXPECT_EQ(ui_activateWindow(NULL_WIN), UI_ERR_NO_WINDOW);
    // Activating a control gives the focus to the window that contains it.
    EXPECT_EQ(ui_activateWindow(ctl), 0);
    EXPECT_EQ(xvt_scr_get_focus_vobj(), ref);
    xvt_scr_set_focus_vobj(w);
    EXPECT_EQ(ui_activateWindow(w), 0);  // a plain window does not take the focus
    EXPECT_EQ(xvt_scr_get_focus_vobj(), w);
}

}  // namespace
