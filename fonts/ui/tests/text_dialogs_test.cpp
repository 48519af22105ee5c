// The dialogs of lettering along a path and in a shape, answered by script.
#include "fonts/ui/text_dialogs.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/ui/ui_services.h"

#include "ui_fixture.h"

namespace {

// Runs the dialogs for lettering along a path and in a shape by script and checks how their
// records are filled. A test builds a record, queues a script for the next modal and calls the
// dialog, which shows the record's values and writes the input back when button 1 closes it;
// button 2 cancels. The last test swaps the bitmap services for fakes to see which pictures are
// drawn.
bool checked(WINDOW dlg, int id) {
    return xvt_ctl_is_checked(xvt_win_get_ctl(dlg, id));
}

class TextDialogs : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
    }
    std::unique_ptr<Document> doc;
};

TEST_F(TextDialogs, ThePathDialogShowsTheDistanceInTheDocumentsUnit) {
    doc->unit = UNIT_INCH;
    // Alignment 2 is the end of the path and 0 its start. The offset is kept in millimetres
    // whatever the document's unit, so 25.4 shows as 1.000 inch and a typed 2 comes back as 50.8.
    PathTextDialogRecord record{doc.get(), 2, 0, 25.4};
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(checked(dlg, PATHTEXT_END));
        EXPECT_FALSE(checked(dlg, PATHTEXT_START));
        EXPECT_FALSE(checked(dlg, PATHTEXT_TURN));
        EXPECT_EQ(xvt_test_ctl_text(dlg, PATHTEXT_OFFSET), "  1.000");
        xvt_test_press(dlg, PATHTEXT_START);
        EXPECT_FALSE(checked(dlg, PATHTEXT_END));
        xvt_test_press(dlg, PATHTEXT_TURN);
        xvt_test_type(dlg, PATHTEXT_OFFSET, "2");
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(text_pathTextDialog(doc.get(), &record), 1);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_PATH_TEXT);
    EXPECT_EQ(record.alignment, 0);
    EXPECT_EQ(record.turn, 1);
    EXPECT_NEAR(record.offset, 50.8, 1e-9);

    // Cancel leaves the record as it was.
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_press(dlg, PATHTEXT_CENTRE);
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(text_pathTextDialog(doc.get(), &record), 0);
    EXPECT_EQ(record.alignment, 0);
}

TEST_F(TextDialogs, TheShapeDialogAcceptsThirtyToNinetyNinePercent) {
    ShapeTextDialogRecord record{0, 0, 1, doc.get(), nullptr, 90};
    xvt_test_on_next_modal([](WINDOW dlg) {
        // A link that fits neither way shows both.
        EXPECT_TRUE(checked(dlg, SHAPETEXT_BOTH));
        EXPECT_TRUE(checked(dlg, SHAPETEXT_SHOW));
        EXPECT_EQ(xvt_test_ctl_text(dlg, SHAPETEXT_PERCENT), "   90");
        int beeps = 0;
        // The nearest values outside the accepted range of 30 to 99. Each refusal beeps once more
        // and leaves the dialog open.
        for (const char* refused : {"29", "100"}) {
            xvt_test_type(dlg, SHAPETEXT_PERCENT, refused);
            EXPECT_TRUE(xvt_test_press(dlg, 1));  // still open
            EXPECT_EQ(xvt_test_beep_count(), ++beeps) << refused;
        }
        xvt_test_type(dlg, SHAPETEXT_PERCENT, "30");
        xvt_test_press(dlg, SHAPETEXT_ROWS);
        xvt_test_press(dlg, SHAPETEXT_SHOW);
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(text_shapeTextDialog(doc.get(), &record), 1);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_SHAPE_TEXT);
    EXPECT_EQ(record.percent, 30);
    EXPECT_EQ(record.fitRows, 1);
    EXPECT_EQ(record.fitColumns, 0);
    EXPECT_EQ(record.showShape, 0);

    // The record is reused, so this dialog must open with the choice the first one stored.
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(checked(dlg, SHAPETEXT_ROWS));
        xvt_test_press(dlg, SHAPETEXT_COLUMNS);
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(text_shapeTextDialog(doc.get(), &record), 1);
    EXPECT_EQ(record.fitRows, 0);
    EXPECT_EQ(record.fitColumns, 1);
}

// The bitmaps drawn into the dialog, by id.
std::vector<int> gDrawn;

TEST_F(TextDialogs, TheShapeDialogShowsThePictureOfEachWayOfFitting) {
    const CoreUiServices saved = ui_services();
    CoreUiServices services = saved;
    // Each fake bitmap is a heap integer holding its id, which bitmapFree deletes. The lambdas
    // capture nothing, so the drawing one records into the global gDrawn.
    services.bitmapLoad = [](int id, int) -> void* { return new int(id); };
    services.bitmapSize = [](void*, int* w, int* h) { *w = *h = 4; };
    services.bitmapDraw = [](void* b, int, int, WINDOW, const RCT*) {
        gDrawn.push_back(*static_cast<int*>(b));
    };
    services.bitmapFree = [](void* b) { delete static_cast<int*>(b); };
    ASSERT_EQ(ui_installServices(&services), 0);
    // The list is global and outlives a test run, so it is emptied first.
    gDrawn.clear();
    ShapeTextDialogRecord record{0, 0, 1, doc.get(), nullptr, 90};
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(gDrawn.empty());  // only once the dialog stands
        EXPECT_EQ(xvt_test_timer_count(), 1);
        // The timer's id is not known here, so ids are tried in turn until something is drawn. The
        // upper bound ends the loop if nothing ever is.
        for (long id = 1; id < 100000 && gDrawn.empty(); ++id)
            xvt_test_fire_timer(id);
        xvt_test_press(dlg, 2);
    });
    text_shapeTextDialog(doc.get(), &record);
    // The usual services return before the check, so later tests do not draw through the fakes.
    ui_installServices(&saved);
    EXPECT_EQ(gDrawn, (std::vector<int>{210, 211, 212}));
}

}  // namespace
