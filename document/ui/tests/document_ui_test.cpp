#include <gtest/gtest.h>

#include <memory>

#include "document/document.h"
#include "document/ui/doc_window.h"
#include "document/ui/multicopy_dialog.h"
#include "ui_fixture.h"

namespace {

// A document shown in a plain window painted all over in the background colour.
class DocumentUi : public PaintedWindowTest {
  protected:
    void SetUp() override {
        PaintedWindowTest::SetUp();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->window = win;
    }

    std::unique_ptr<Document> doc;
};

TEST_F(DocumentUi, HandleMarksInvertAndDrawingTwiceRestores) {
    const std::vector<COLOR> before = pixels();
    const Rect16 mark{20, 20, 25, 25};
    for (int16_t filled : {1, 0}) {
        docwin_drawHandleMark(doc.get(), &mark, filled);
        EXPECT_NE(xvt_test_get_pixel(win, 20, 20), kBackground);
        // A filled mark inverts its inside too; a hollow one only its edge.
        EXPECT_EQ(xvt_test_get_pixel(win, 22, 22) != kBackground, filled == 1);
        EXPECT_EQ(xvt_test_get_pixel(win, 30, 30), kBackground);
        docwin_drawHandleMark(doc.get(), &mark, filled);
        EXPECT_EQ(pixels(), before);
    }
}

TEST_F(DocumentUi, InvalidatedAreasWaitForTheirUpdate) {
    const Rect16 area{10, 10, 20, 20};
    const Rect16 elsewhere{60, 60, 70, 70};
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &area), 0);
    docwin_invalidateRect(doc.get(), &area);
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &area), 1);
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &elsewhere), 0);
    docwin_update(doc.get());
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &area), 0);
    // A hidden document has no window to invalidate.
    doc->window = nullptr;
    docwin_invalidateRect(doc.get(), &area);
    EXPECT_EQ(docwin_isUpdateNeeded(doc.get(), &area), 0);
}

TEST_F(DocumentUi, MultipleCopyOffersOkOnlyForMoreThanOneObject) {
    MultipleCopyValues values{2, 2, 10.0, 10.0};
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_EQ(xvt_test_ctl_text(dlg, MULTICOPY_COUNT_X), "    2");
        EXPECT_EQ(xvt_test_ctl_text(dlg, MULTICOPY_GAP_Y), " 10.000");
        xvt_test_type(dlg, MULTICOPY_COUNT_X, "1");
        xvt_test_type(dlg, MULTICOPY_COUNT_Y, "1");
        EXPECT_FALSE(xvt_test_press(dlg, 1));
        xvt_test_type(dlg, MULTICOPY_COUNT_X, "3");
        xvt_test_type(dlg, MULTICOPY_GAP_X, "5,5");
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    EXPECT_EQ(obj_multipleCopyDialog(doc.get(), &values), 1);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_MULTICOPY);
    EXPECT_EQ(values.countX, 3);
    EXPECT_EQ(values.countY, 1);
    EXPECT_EQ(values.gapX, 5.5);
    EXPECT_EQ(values.gapY, 10.0);

    xvt_test_answer_next(2);
    MultipleCopyValues kept{2, 2, 10.0, 10.0};
    EXPECT_EQ(obj_multipleCopyDialog(doc.get(), &kept), 0);
    EXPECT_EQ(kept.countX, 2);
}

}  // namespace
