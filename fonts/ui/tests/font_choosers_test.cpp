// The font previews and the directory dialog, answered by script.
#include "fonts/ui/font_choosers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/ui/ui_screen.h"
#include "fixture_fonts.h"
#include "platform/codepage.h"
#include "platform/xvt/xvt_test.h"
#include "program_services.h"

namespace {

using fonttest::CharacterDrawing;
using fonttest::fixtureDrawings;

// Compares drawn font previews pixel by pixel and drives the font choice and the directory dialog
// by scripts. The preview fixture builds small fonts, clears a window to one known colour, draws a
// sample and reads back the whole window, so that two pictures can be compared as vectors. The
// dialog tests queue a script before the call that opens the modal, then look at the caller's
// buffers or the directory list. Both fixtures release their fonts or list while the services
// still exist.
constexpr COLOR kBackground = 0x336699;
constexpr int kPreview = 5;

// The window is 80 pixels high and 160 wide, since RCT lists top, left, bottom, right. The frame
// control in it marks the preview area, and its id is what preview() hands to font_drawPreview.
class FontPreview : public fonttest::DriverFixture {
  protected:
    void SetUp() override {
        DriverFixture::SetUp();
        services.emplace();
        xvt_test_init();
        RCT r{0, 0, 80, 160};
        win = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        RCT frame{10, 10, 70, 150};
        xvt_ctl_create(WC_FRAME, &frame, "", win, 0, 0, kPreview);
        xvt_dwin_update(win);
    }
    void TearDown() override {
        for (FontHandle* f : fonts)
            font_close(f);
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        xvt_test_reset();
        services.reset();
        DriverFixture::TearDown();
    }
    // A font of the directory "Werkstatt" with the fixture's "A" under each of the codes.
    FontHandle* makeFont(const char* name, const std::string& codes) {
        // The double is not used by name. It counts by its lifetime, which covers the whole
        // function including the open in the return statement.
        fonttest::FontServicesDouble double_;
        EXPECT_EQ(fnt_createFile(name, "Werkstatt"), 0);
        for (char code : codes) {
            // The drawing is copied and gets another code, so all characters of such a font share
            // one shape.
            CharacterDrawing d = fixtureDrawings()[1];
            d.code = uint8_t(code);
            EXPECT_EQ(fonttest::writeCharacter(name, "Werkstatt", d, 100, 50), 0);
        }
        return open(name);
    }
    FontHandle* open(const char* name) {
        char text[64];
        snprintf(text, sizeof text, "%s", name);
        FontHandle* f = font_open(FONT_LIST_FONTS, text, "Werkstatt", 0);
        // A failed open is passed on as null but not recorded, so TearDown closes real handles
        // only.
        if (f) fonts.push_back(f);
        return f;
    }
    void clear() {
        RCT all{0, 0, 80, 160};
        CBRUSH b{PAT_SOLID, kBackground};
        xvt_dwin_set_cbrush(win, &b);
        // The hollow pen leaves the rectangle without an outline of its own. Together with M_COPY
        // this makes all 80 x 160 = 12800 pixels kBackground, which the test of the empty picture
        // counts on.
        xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
        xvt_dwin_set_draw_mode(win, M_COPY);
        xvt_dwin_draw_rect(win, &all);
    }
    // The preview of the sample on a cleared window: every pixel, row by row.
    std::vector<COLOR> preview(FontHandle* f, const char* sample, int kind) {
        clear();
        EXPECT_EQ(font_drawPreview(win, 0, kPreview, f, sample, kind), 0);
        std::vector<COLOR> out;
        // Pixel (x, y) lands at index y * 160 + x, so equal vectors mean equal pictures at the
        // same place.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 160; ++x)
                out.push_back(xvt_test_get_pixel(win, x, y));
        return out;
    }
    static int count(const std::vector<COLOR>& pixels, COLOR c) {
        return int(std::count(pixels.begin(), pixels.end(), c));
    }

    std::optional<kaltest::ProgramServices> services;
    WINDOW win = NULL_WIN;
    std::vector<FontHandle*> fonts;
};

TEST_F(FontPreview, AFontWithoutTheSamplesLettersShowsTheNextPairOnACopy) {
    // Of the sample "Aa" this font has neither letter, so the preview has to move on to the pair
    // "Bb".
    FontHandle* pairs = makeFont("PAIRS", "Bb");
    ASSERT_NE(pairs, nullptr);
    char sample[] = "Aa";
    const std::vector<COLOR> shown = preview(pairs, sample, 1);
    // The pair is advanced in a copy; the caller's sample must come back unchanged.
    EXPECT_STREQ(sample, "Aa");
    // Two blank pictures would also be equal, so this makes sure that something was drawn before
    // the comparisons below.
    EXPECT_GT(count(shown, 0x000000), 50);
    EXPECT_EQ(shown, preview(pairs, "Bb", 1));
    // The built-in sample is tried the same way.
    EXPECT_EQ(shown, preview(pairs, nullptr, 1));

    // A font without any letter pair up to "Zz" draws nothing at all.
    FontHandle* digits = makeFont("DIGITS", "12");
    ASSERT_NE(digits, nullptr);
    const std::vector<COLOR> none = preview(digits, "Aa", 1);
    // preview() has also expected the answer 0 here: finding nothing to draw is not reported as an
    // error.
    EXPECT_EQ(count(none, kBackground), 80 * 160);
}

TEST_F(FontPreview, ASymbolPreviewMeasuresAndDrawsTheFirstCharacterOnly) {
    ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
    FontHandle* f = open(fonttest::FIXTURE_FONT);
    ASSERT_NE(f, nullptr);
    const std::vector<COLOR> symbol = preview(f, "AV", FONT_PREVIEW_SYMBOL);
    EXPECT_EQ(symbol, preview(f, "A", 1));
    // This shows that the second letter does change a normal preview. Without it the equality
    // above could also hold because "V" makes no difference.
    EXPECT_NE(symbol, preview(f, "AV", 1));
    EXPECT_GT(count(symbol, 0x000000), 50);
}

TEST_F(FontPreview, TheFontChoiceReturnsTheFontWhatToComputeAndTheCharacter) {
    ASSERT_TRUE(fonttest::makeFixtureFont("Werkstatt"));
    char dir[32] = "Werkstatt", font[64] = "";
    int32_t mode = 0;
    char character = ' ';
    // The title id is set ahead of the call and is expected back at 0 afterwards, so it applies to
    // one dialog and has to be set again for the next.
    ui_dialogTitleId() = RES_STR_CHOOSE_DIRECTORY;
    xvt_test_on_next_modal([](WINDOW dlg) {
        // The dialog holds its texts in the ANSI code page while this source is UTF-8, so the
        // expected title is converted before the comparison.
        EXPECT_EQ(xvt_test_last_modal().texts.at(FONTDLG_TITLE),
                  cp_utf8ToAnsi("Verzeichniss auswählen"));
        EXPECT_EQ(xvt_test_last_modal().texts.at(FONTDLG_NOTE), "Hinweis");
        // Without a font OK says so and the dialog stays.
        xvt_test_on_next_modal([](WINDOW box) {
            EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Es wurde keine Schriftart eingegeben !");
            xvt_test_press(box, 1);
        });
        // The message box opens inside this press, so its script had to be queued before. It is
        // answered by the time the press returns, and the dialog must still be there.
        ASSERT_TRUE(xvt_test_press(dlg, 1));
        ASSERT_TRUE(xvt_vobj_is_valid(dlg));
        // The character field stays hidden until the choice of a single character is pressed
        // below.
        EXPECT_FALSE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg, FONTDLG_CHAR)));
        ASSERT_TRUE(xvt_test_select(dlg, FONTDLG_LIST, 0, false));
        EXPECT_EQ(xvt_test_ctl_text(dlg, FONTDLG_NAME), fonttest::FIXTURE_FONT);
        xvt_test_press(dlg, FONTDLG_ONE_CHAR);
        EXPECT_TRUE(xvt_vobj_is_visible(xvt_win_get_ctl(dlg, FONTDLG_CHAR)));
        xvt_test_type(dlg, FONTDLG_CHAR, " Vo");
        // The field holds one character: of the three typed, the blank and "V" are replaced and
        // the last one stays.
        EXPECT_EQ(xvt_test_ctl_text(dlg, FONTDLG_CHAR), "o");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(font_chooseDialog(dir, font, "Hinweis", &mode, &character), 1);
    EXPECT_EQ(ui_dialogTitleId(), 0);
    EXPECT_STREQ(font, fonttest::FIXTURE_FONT);
    EXPECT_STREQ(dir, "Werkstatt");
    // Mode 2 belongs to the single character choice pressed in the script; the character comes
    // back beside it.
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(character, 'o');

    // Without a mode the spacing controls are hidden; Cancel changes nothing.
    xvt_test_on_next_modal([](WINDOW dlg) {
        for (int id : {FONTDLG_SPACING, FONTDLG_PAIRS, FONTDLG_WHOLE_FONT, FONTDLG_ONE_CHAR})
            EXPECT_FALSE(xvt_test_last_modal().visible.at(id)) << id;
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(font_chooseDialog(dir, font, "", nullptr, nullptr), 0);
    // The buffer still holds the name chosen in the first run, so this shows that Cancel did not
    // clear it.
    EXPECT_STREQ(font, fonttest::FIXTURE_FONT);
}

// --- Directory dialog ---------------------------------------------------------------------------

class PathDialog : public fonttest::FontFixture {
  protected:
    void SetUp() override {
        FontFixture::SetUp();
        // The driver's sources bring the third entry of the list, shown under "TrueType", the part
        // after the comma. It has no directory on disk behind it.
        trueType_.priority = 9000;
        trueType_.sources = "TrueType-Fonts,TrueType";
        add(trueType_);
        werkstatt_ = makeDir("werkstatt");
        kunde_ = makeDir("kunde");
        // Each entry gives flags, display name and path. Both directories start with flags 0, so a
        // copy flag seen later must come from the dialog.
        start("FONTPATH_CNT=2\r\nFONTPATH_1=0,Werkstatt," + werkstatt_ + "\r\nFONTPATH_2=0,Kunde," +
              kunde_ + "\r\n");
        services.emplace();
        xvt_test_init();
        // The dialog works on this copy of the list. The fixture owns it and destroys it in
        // TearDown.
        dirs = font_copyDirList(FONT_LIST_FONTS);
    }
    void TearDown() override {
        arr_destroy(dirs);
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        services.reset();
        FontFixture::TearDown();
    }
    // Reads the names from the list itself, whereas rows() reads what the open dialog shows. The
    // two differ by the pseudo directory.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < dirs->count; ++i) {
            FontDirEntry e;
            arr_get(dirs, i, &e);
            out.push_back(e.displayName);
        }
        return out;
    }
    static std::vector<std::string> rows(WINDOW dlg) {
        std::vector<std::string> out;
        WINDOW list = xvt_win_get_ctl(dlg, PATHDLG_LIST);
        char buf[64];
        for (int i = 0; i < xvt_list_count_all(list); ++i)
            out.push_back(xvt_list_get_elt(list, i, buf, sizeof buf));
        return out;
    }
    using Names = std::vector<std::string>;

    fonttest::FakeDriver trueType_;
    std::string werkstatt_, kunde_;
    std::optional<kaltest::ProgramServices> services;
    DynArray* dirs = nullptr;
};

TEST_F(PathDialog, EditsTheListWithThePseudoDirectoriesHiddenAndAppendedAgainOnOk) {
    ASSERT_EQ(names(), (Names{"Werkstatt", "Kunde", "TrueType"}));
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(rows(dlg), (Names{"Werkstatt", "Kunde"}));
        // The first row cannot go further up.
        ASSERT_TRUE(xvt_test_select(dlg, PATHDLG_LIST, 0, false));
        EXPECT_EQ(xvt_test_ctl_text(dlg, PATHDLG_NAME), "Werkstatt");
        xvt_test_press(dlg, PATHDLG_UP);
        EXPECT_EQ(rows(dlg), (Names{"Werkstatt", "Kunde"}));
        ASSERT_TRUE(xvt_test_select(dlg, PATHDLG_LIST, 1, false));
        // The selection moves along with the entry: "Kunde" goes from row 1 to row 0 and stays
        // selected, so the name typed next renames it and not "Werkstatt".
        xvt_test_press(dlg, PATHDLG_UP);
        EXPECT_EQ(rows(dlg), (Names{"Kunde", "Werkstatt"}));
        xvt_test_type(dlg, PATHDLG_NAME, "Kundschaft");
        // Sets the copy flag of the selected entry, which is checked as FONT_DIR_COPY after OK.
        xvt_test_press(dlg, PATHDLG_COPY);
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(font_runPathDialog(FONT_LIST_FONTS, dirs), 1);
    EXPECT_EQ(names(), (Names{"Kundschaft", "Werkstatt", "TrueType"}));
    FontDirEntry first, last;
    arr_get(dirs, 0, &first);
    arr_get(dirs, 2, &last);
    // Moving and renaming leave the path alone: the entry now called "Kundschaft" still points to
    // the directory of "Kunde".
    EXPECT_EQ(std::string(first.path), kunde_);
    EXPECT_EQ(first.flags, FONT_DIR_COPY);
    // The hidden entry returns at the end with its pseudo flag, so it went through the dialog
    // unharmed.
    EXPECT_EQ(last.flags, FONT_DIR_PSEUDO);
}

TEST_F(PathDialog, AnUnusableEntryKeepsTheDialogOpenAndCancelRestoresTheList) {
    xvt_test_on_next_modal([this](WINDOW dlg) {
        ASSERT_TRUE(xvt_test_select(dlg, PATHDLG_LIST, 0, false));
        // The parent directory exists but "fehlt" was never created, which makes the path unusable
        // while the name is still good.
        xvt_test_type(dlg, PATHDLG_PATH, (werkstatt_ + "/fehlt").c_str());
        // The beeps are counted from here, so that just the one caused by OK is measured.
        const int beeps = xvt_test_beep_count();
        ASSERT_TRUE(xvt_test_press(dlg, 1));
        EXPECT_TRUE(xvt_vobj_is_valid(dlg));
        EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
        EXPECT_EQ(xvt_scr_get_focus_vobj(), xvt_win_get_ctl(dlg, PATHDLG_PATH));
        // An empty name is the field to correct first.
        xvt_test_type(dlg, PATHDLG_NAME, "");
        // Adding an entry checks the current one as well. Name and path are both unusable now, and
        // the focus goes to the name; the rows below show that no new entry was added.
        ASSERT_TRUE(xvt_test_press(dlg, PATHDLG_NEW));
        EXPECT_EQ(xvt_scr_get_focus_vobj(), xvt_win_get_ctl(dlg, PATHDLG_NAME));
        EXPECT_EQ(rows(dlg), (Names{"", "Kunde"}));
        // Deleting needs no valid entry, so it is a way out of one that cannot be corrected.
        xvt_test_press(dlg, PATHDLG_DELETE);
        EXPECT_EQ(rows(dlg), (Names{"Kunde"}));
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(font_runPathDialog(FONT_LIST_FONTS, dirs), 0);
    // The retyped path, the emptied name and the deletion had already changed the working list;
    // Cancel has to undo all of them, the path included.
    EXPECT_EQ(names(), (Names{"Werkstatt", "Kunde", "TrueType"}));
    FontDirEntry first;
    arr_get(dirs, 0, &first);
    EXPECT_EQ(std::string(first.path), werkstatt_);
}

}  // namespace
