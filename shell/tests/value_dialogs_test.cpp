// The number, object size and name dialogs, answered by script.
#include "shell/ui/value_dialogs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "core/view_coords.h"
#include "document/document.h"
#include "settings_fixture.h"

namespace {

// Cut after fourteen decimals, which leaves it about 3e-15 below pi, far inside the 1e-9 that the
// comparisons with it allow.
constexpr double kPi = 3.14159265358979;

// Every test answers its dialogs through handlers registered beforehand: the call that opens a
// dialog returns only once the dialog is closed, so nothing after that call could still type or
// press in it.
class ValueDialogs : public UiTest {
  protected:
    // The record is made anew for each test, so a unit set on the document in one test does not
    // reach the next.
    void SetUp() override {
        UiTest::SetUp();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
    }
    // Runs the number dialog with value in, typing text and pressing OK once.
    int askNumber(double* value, int32_t flags, const char* text, double lo = 0, double hi = 0) {
        // If the OK is refused the dialog is still valid, and Cancel then closes it; without that
        // second press the modal call would not come back. A refused entry therefore shows as a
        // return value of 0.
        xvt_test_on_next_modal([text](WINDOW dlg) {
            xvt_test_type(dlg, NUMBER_FIELD, text);
            xvt_test_press(dlg, 1);
            if (xvt_vobj_is_valid(dlg)) xvt_test_press(dlg, 2);
        });
        return app_askNumberDialog(doc.get(), value_text("Wert:"), value_text("Grad"), value, lo,
                                   hi, flags | NUMBER_F_TEXTS);
    }
    std::unique_ptr<Document> doc;
};

// Calls the check directly, without a dialog. With 0x20 the result lies between -180 and 180, both
// ends kept: 540 gives 180, -190 gives 170, and -180 stays. With 0x40 it lies between 0 and 360,
// so 720 gives 360 and not 0. With 0x10 the value is left as it is and only has to lie between the
// limits.
TEST(NumberRange, AnglesAreNormalisedInOneStepAndOnlyFiniteValuesPass) {
    const double inf = std::numeric_limits<double>::infinity();
    // 1e300 degrees is a whole number of turns plus this.
    const double rest = std::fmod(1e300, 360.0);
    // The remainder lies between 0 and 360, so one turn comes off when it is above 180. Taking
    // turns off one at a time could not get there: 360 is smaller than the gap between
    // neighbouring doubles near 1e300, and the subtraction would change nothing.
    const double hugeTurned = rest > 180 ? rest - 360 : rest;
    struct Case {
        int32_t flags;
        double in;
        int ok;
        double out;
    } cases[] = {
        {0x20, 540, 1, 180},          {0x20, -190, 1, 170},
        {0x20, -180, 1, -180},        {0x20, 360, 1, 0},
        {0x40, 720, 1, 360},          {0x40, -90, 1, 270},
        {0x40, 360, 1, 360},          {0x10, 10, 1, 10},
        {0x10, 10.001, 0, 10.001},    {0x10, 0.999, 0, 0.999},
        {0x20, 1e300, 1, hugeTurned},
    };
    for (const Case& c : cases) {
        // The limits 1 and 10 are in every request, yet only the rows with 0x10 are held to them:
        // 180 passes with 0x20.
        NumberRequest r{nullptr, -1, -1, c.in, 1, 10, c.flags};
        EXPECT_EQ(number_checkRange(&r), c.ok) << c.in;
        EXPECT_NEAR(r.value, c.out, 1e-9) << c.in;
    }
    for (double bad : {inf, -inf, std::nan("")}) {
        NumberRequest r{nullptr, -1, -1, bad, 1, 10, 0x22};
        EXPECT_EQ(number_checkRange(&r), 0);
    }
}

// The typed degrees are normalised first and converted afterwards: 540 becomes 180 and comes back
// as pi, -190 becomes 170. For 1e300 only the bound is checked, half a turn either way.
TEST_F(ValueDialogs, AnglesComeBackInRadiansNormalised) {
    double v = 0;
    EXPECT_EQ(askNumber(&v, 0x22, "540"), 1);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_NUMBER);
    EXPECT_EQ(xvt_test_last_modal().texts.at(NUMBER_UNIT), "Grad");
    EXPECT_NEAR(v, kPi, 1e-9);
    EXPECT_EQ(askNumber(&v, 0x22, "-190"), 1);
    EXPECT_NEAR(v, 170 * kPi / 180, 1e-9);
    EXPECT_EQ(askNumber(&v, 0x22, "1e300"), 1);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(std::fabs(v), kPi);
}

TEST_F(ValueDialogs, LengthsShowInTheDocumentsUnitAndLimitsBeep) {
    doc->unit = UNIT_INCH;
    double v = 25.4;
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, NUMBER_FIELD), "  1.000");
        xvt_test_type(dlg, NUMBER_FIELD, "2");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_askNumberDialog(doc.get(), -1, -1, &v, 0, 0, NUMBER_F_LENGTH), 1);
    EXPECT_NEAR(v, 50.8, 1e-6);

    v = 5;
    // The upper limit belongs to the range, so 10 passes without a beep.
    EXPECT_EQ(askNumber(&v, NUMBER_F_LIMITS, "10", 1, 10), 1);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(xvt_test_beep_count(), 0);
    // Refused: the dialog stays open, beeps, and Cancel then leaves the value.
    EXPECT_EQ(askNumber(&v, NUMBER_F_LIMITS, "10.001", 1, 10), 0);
    EXPECT_EQ(xvt_test_beep_count(), 1);
    EXPECT_EQ(v, 10);
}

// The sides stand two to one and the unscaled size equals the size, so a factor of 1 fits the
// record. The braces clear the remaining members; a test that wants the button or the routine sets
// flags and routine itself.
GeometryRequest sizeRequest(Document* doc) {
    GeometryRequest r{};
    r.title = -1;
    r.secondLabel = -1;
    r.document = doc;
    r.width = 100;
    r.height = 50;
    r.widthFactor = 1;
    r.unscaledWidth = 100;
    r.unscaledHeight = 50;
    return r;
}

TEST_F(ValueDialogs, TheSizeDialogKeepsTheProportions) {
    GeometryRequest r = sizeRequest(doc.get());
    xvt_test_on_next_modal([](WINDOW dlg) {
        // The dialog opens in the mode that computes the width, which is why typing a height of
        // 100 makes the width 200.
        EXPECT_TRUE(xvt_ctl_is_checked(xvt_win_get_ctl(dlg, GEOM_COMPUTE_WIDTH)));
        xvt_test_type(dlg, GEOM_HEIGHT, "100");
        EXPECT_EQ(xvt_test_ctl_text(dlg, GEOM_WIDTH), "200.000");
        // Factor computed from a zero height is 1.
        xvt_test_press(dlg, GEOM_COMPUTE_FACTOR);
        xvt_test_type(dlg, GEOM_HEIGHT, "0");
        EXPECT_EQ(xvt_test_ctl_text(dlg, GEOM_FACTOR), "100.000");
        xvt_test_type(dlg, GEOM_HEIGHT, "100");
        xvt_test_press(dlg, GEOM_COMPUTE_WIDTH);
        xvt_test_type(dlg, GEOM_FACTOR, "150");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_objectGeometryDialog(&r), 1);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_GEOMETRY);
    // The request lacks GEOM_F_SET_BUTTON, so the button is hidden.
    EXPECT_FALSE(xvt_test_last_modal().visible.at(GEOM_SET));
    EXPECT_NEAR(r.height, 100, 1e-9);
    EXPECT_NEAR(r.widthFactor, 1.5, 1e-9);
    // The record keeps the width without the factor: height 100 gives 200, and 200 x 1.5 is the
    // 300 expected here.
    EXPECT_NEAR(r.width * r.widthFactor, 300, 1e-9);
}

// The routine is a plain function pointer and cannot capture anything, so its calls are recorded
// in a global, which the test clears before it starts.
std::vector<int> gCalls;

// The caller's routine: "setzen" gives the object a new unscaled size of 40 x 20 and asks for
// the dialog to close; the first OK is refused.
int sizeRoutine(GeometryRequest* r, int code) {
    gCalls.push_back(code);
    if (code == GEOM_CALL_SET) {
        r->width = r->unscaledWidth = 40;
        r->height = r->unscaledHeight = 20;
    }
    // The call is already recorded when it is counted. The first OK finds one and returns 1, which
    // keeps the dialog open; the second finds two and returns 0, which lets it close.
    if (code == GEOM_CALL_OK) return std::count(gCalls.begin(), gCalls.end(), code) == 1;
    return 0;
}

TEST_F(ValueDialogs, SetTakesTheSizeTheRoutineGives) {
    gCalls.clear();
    GeometryRequest r = sizeRequest(doc.get());
    r.flags = GEOM_F_SET_BUTTON | GEOM_F_ROUTINE;
    r.routine = sizeRoutine;
    xvt_test_on_next_modal([&r](WINDOW dlg) {
        xvt_test_press(dlg, GEOM_SET);
        EXPECT_EQ(xvt_test_ctl_text(dlg, GEOM_HEIGHT), " 20.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, GEOM_WIDTH), " 40.000");
        EXPECT_EQ(xvt_test_ctl_text(dlg, GEOM_UNSCALED_WIDTH), " 40.000");
        // The record's size is the caller's until OK.
        EXPECT_EQ(r.width, 100);
        EXPECT_EQ(r.height, 50);
        xvt_test_press(dlg, 1);
        ASSERT_TRUE(xvt_vobj_is_valid(dlg));
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_objectGeometryDialog(&r), 1);
    // The order matters: the routine hears of the filled dialog before any button, of both OKs
    // including the refused one, and of the destruction last.
    EXPECT_EQ(gCalls, (std::vector<int>{GEOM_CALL_FILLED, GEOM_CALL_SET, GEOM_CALL_OK, GEOM_CALL_OK,
                                        GEOM_CALL_DESTROY}));
    EXPECT_EQ(r.width, 40);
    EXPECT_EQ(r.height, 20);
}

TEST_F(ValueDialogs, AWidthFactorBeyondTenfoldIsRefusedWithItsLimits) {
    GeometryRequest r = sizeRequest(doc.get());
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_press(dlg, GEOM_COMPUTE_HEIGHT);
        xvt_test_type(dlg, GEOM_FACTOR, "1001");
        // The message box opens inside the press that follows, so its answer has to be registered
        // first. 1001 % is just beyond the limit; 1000 %, the limit itself, is taken later as a
        // factor of 10.
        xvt_test_on_next_modal([](WINDOW box) { xvt_test_press(box, 1); });
        xvt_test_press(dlg, 1);
        EXPECT_NE(xvt_test_last_modal().texts.at(5).find("(10 .. 1000 %)"), std::string::npos);
        ASSERT_TRUE(xvt_vobj_is_valid(dlg));
        xvt_test_type(dlg, GEOM_FACTOR, "1000");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_objectGeometryDialog(&r), 1);
    EXPECT_NEAR(r.widthFactor, 10, 1e-9);

    // Cancel leaves the record.
    const double width = r.width;
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, GEOM_HEIGHT, "7");
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(app_objectGeometryDialog(&r), 0);
    EXPECT_EQ(r.width, width);
}

}  // namespace

namespace {

class NameDialog : public SettingsTest {};

TEST_F(NameDialog, AnExistingSymbolIsReplacedOnlyWhenTheUserAgrees) {
    // The file name is in capitals and the name asked for is not, yet the two count as the same
    // symbol. "Mond" has no file, so the second OK asks nothing and closes the dialog.
    startFonts({}, {"STERN.LGO"});
    char name[64] = "Stern", dirName[32] = "Logos";
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, NAME_PROMPT), "Symbol sichern:");
        EXPECT_EQ(listItem(dlg, NAME_DIRECTORIES, 0), "Logos");
        // The question's default button says no, and no keeps the dialog open.
        xvt_test_on_next_modal([](WINDOW ask) {
            EXPECT_EQ(xvt_test_ctl_text(ask, 1), "Nein");
            xvt_test_press(ask, 1);
        });
        // The question opens and is answered within this press. The expected text below is split
        // after \xFC because a hex escape goes on over every hex digit that follows, and would
        // take in the b and the e.
        xvt_test_press(dlg, 1);
        // Dialog texts are Windows-1252.
        EXPECT_EQ(xvt_test_last_modal().texts.at(4),
                  "Symbol 'Stern' \xFC"
                  "berschreiben ?");
        ASSERT_TRUE(xvt_vobj_is_valid(dlg));
        xvt_test_type(dlg, NAME_FIELD, "Mond");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(app_askNameDialog(NAME_MODE_SYMBOL, name, dirName, 0, "Symbol sichern:"), 1);
    EXPECT_STREQ(name, "Mond");
    EXPECT_STREQ(dirName, "Logos");
}

}  // namespace
