/*
 * Runs a table of cases, each a service entry's name and a lambda that makes a ui helper need it,
 * with no services installed. Each lambda checks the effect on pixels or values itself, while the
 * loop captures its trace and looks for the entry's name. The cases share the fixture's window and
 * item 9.
 */
#include "core/ui/ui_services.h"

#include <functional>
#include <string>

#include "core/ui/ui_fields.h"
#include "core/ui/ui_screen.h"
#include "trace_capture.h"
#include "ui_fixture.h"

namespace {

// Each use of a missing entry names it in the trace, and the helpers go on as they would without
// the layer above: no picture (a crossed item instead), no redraw, lengths in millimetres.
class MissingUiServices : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // Null leaves the service entries unset, which every case here depends on.
        ui_installServices(nullptr);
        RCT r{0, 0, 100, 100};
        win = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        RCT item{20, 20, 61, 61};
        xvt_ctl_create(WC_FRAME, &item, "", win, 0, 0, 9);
    }
    WINDOW win = NULL_WIN;
};

TEST_F(MissingUiServices, LeaveATraceLineAndGoOnWithout) {
    int someBitmap = 0;
    int someDocument = 0;
    const struct {
        const char* entry;
        std::function<void()> use;
    } cases[] = {
        {"bitmapLoad",
         [&] {
             // Compared with the pixel's own earlier value, so the case does not depend on what
             // was drawn before it.
             COLOR before = xvt_test_get_pixel(win, 40, 40);
             ui_drawItemBitmap(win, 9, 5, 0);
             EXPECT_EQ(xvt_test_get_pixel(win, 40, 40), before);
         }},
        {"bitmapDraw",
         [&] {
             // The handle must not be null: a null bitmap gives the cross by itself, without
             // needing bitmapDraw.
             ui_drawItemPicture(win, 0, 9, &someBitmap, 0, 0, 0);
             EXPECT_EQ(xvt_test_get_pixel(win, 40, 40), 0x000000u);  // the cross
         }},
        {"afterModalRedraw",
         [&] {
             auto* doc = reinterpret_cast<Document*>(&someDocument);
             EXPECT_EQ(ui_afterModal(doc, 0, 1), doc);
         }},
        {"windowUnit",
         [&] {
             RCT v{10, 10, 30, 120};
             TXEDIT tx = xvt_tx_create(win, &v, nullptr, 0);
             double length = 0;
             ValueField field{};
             field.textEdit = tx;
             field.type = VALUE_FIELD_LENGTH;
             field.width = 7;
             field.precision = 2;
             field.target = &length;
             xvt_test_type_tx(tx, "25.4");
             ui_readValueField(win, &field, 0);
             // Without windowUnit the factor is that of unit 0, 1.0, so 25.4 / 1.0 is exact and
             // can be compared with ==.
             EXPECT_EQ(length, 25.4);
             xvt_tx_destroy(tx);
         }},
    };
    for (const auto& c : cases) {
        std::string trace = kaltest::traceOf(c.use);
        EXPECT_TRUE(kaltest::tracesMissingService(trace, c.entry)) << c.entry << ": " << trace;
    }
}

}  // namespace
