/*
 * Tests the preview below the dialogs: how a picture is fitted into the pane, which paths become a
 * request, and how the worker's results reach the screen. A load runs on its own thread and draws
 * nothing by itself; its progress and image wait until the test calls fdlg_takePreviewMail. The
 * worker tests therefore follow one order: close the gate, start, wait until the filter is
 * entered, act, open the gate, wait for the load, take the mail.
 */
#include "exchange/ui/file_preview.h"

#include <array>
#include <cstring>
#include <utility>

#include "image_filter_fixture.h"

namespace {

TEST(PreviewFit, PictureSpansOneSideOfTheInsetPane) {
    struct Case {
        int32_t width, height;
        RCT expected;
    } cases[] = {
        // Wider than high: full width of the 100 x 80 inset, 40 high, 20 from the pane's top.
        {200, 100, RCT{20, 2, 60, 102}},
        // Square: full height of the inset.
        {50, 50, RCT{2, 0, 82, 100}},
    };
    // The fields are top, left, bottom, right, so this pane is 84 high and 104 wide, and 2 off
    // each edge leaves 80 by 100. For 200 x 100 the height is 80 * 100 / 200 = 40.
    RCT client{0, 0, 84, 104};
    for (const Case& c : cases) {
        RCT r = fdlg_previewRect(client, c.width, c.height);
        EXPECT_EQ((std::array<short, 4>{r.top, r.left, r.bottom, r.right}),
                  (std::array<short, 4>{c.expected.top, c.expected.left, c.expected.bottom,
                                        c.expected.right}))
            << c.width << " x " << c.height;
    }
}

TEST(PreviewFit, OnlyANameWithADotMakesARequest) {
    PreviewRequest r{};
    // An odd preset value shows that a refused path leaves the request untouched.
    r.loadFlags = -7;
    EXPECT_EQ(fdlg_requestFromPath("/bilder/README", NULL_WIN, &r), 0);
    EXPECT_EQ(r.loadFlags, -7);
    ASSERT_EQ(fdlg_requestFromPath("/bilder/logo.v2.tiffany", NULL_WIN, &r), 1);
    EXPECT_STREQ(r.file.dir.path, "/bilder");
    EXPECT_STREQ(r.file.name, "logo.v2.tiffany");
    // The type starts after the last dot, not at "v2", and is cut to five characters.
    EXPECT_STREQ(r.file.type, "tiffa");
    EXPECT_EQ(r.loadFlags, BMPREQ_LOCKED | BMPREQ_PREVIEW | BMPREQ_PROGRESS);
}

// The worker against a panel of its own: a window with the bar and the pane of the dialogs.
class PreviewWorker : public ImageFilterTest {
  protected:
    void SetUp() override {
        ImageFilterTest::SetUp();
        RCT r{0, 0, 200, 300};
        panel_ = xvt_win_create(W_PLAIN, &r, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
        RCT bar{150, 0, 170, 140};
        xvt_ctl_create(WC_PROGRESS, &bar, "", panel_, CTL_FLAG_INVISIBLE, 0, FDLG_ID_PROGRESS);
        RCT pane{0, 0, 84, 104};
        // The worker's results are drawn in the pane named in the module, so the test puts its own
        // window there in place of a dialog's.
        fdlg_previewModule().previewPane =
            xvt_win_create(W_PLAIN, &pane, "", 0, panel_, 0, EM_ALL, nullptr, 0);
        fdlg_registerProgressListener();
    }
    void TearDown() override {
        // Ends the preview first, while the listener and the pane it reports to are still in
        // place.
        fdlg_finishPreview();
        fdlg_unregisterProgressListener();
        fdlg_previewModule().previewPane = NULL_WIN;
        ImageFilterTest::TearDown();
    }
    PreviewRequest request(const char* name) {
        PreviewRequest r{};
        EXPECT_EQ(fdlg_requestFromPath(path(name).c_str(), panel_, &r), 1);
        return r;
    }
    // The middle of the 104 x 84 pane, x before y.
    COLOR paneCentre() { return xvt_test_get_pixel(fdlg_previewModule().previewPane, 52, 42); }
    WINDOW bar() { return xvt_win_get_ctl(panel_, FDLG_ID_PROGRESS); }

    WINDOW panel_ = NULL_WIN;
};

TEST_F(PreviewWorker, AStoppedLoadsResultIsNeverDrawnAndTheNextStartsAfterIt) {
    ignoreStop();  // the filter delivers its image although it was asked to stop
    closeGate("a.img");
    PreviewRequest a = request("a.img"), b = request("b.img");
    fdlg_startPreview(&a);
    waitEntered();
    EXPECT_TRUE(fdlg_previewBusy());
    fdlg_startPreview(&b);  // no second worker while one runs
    fdlg_requestStop();
    openGate();
    waitLoad();
    EXPECT_TRUE(fdlg_takePreviewMail());
    EXPECT_NE(paneCentre() & 0xFFFFFF, kRed);
    EXPECT_EQ(stopsSeen(), 1);

    // The earlier start of b was dropped, not queued, so it has to be made again once a's mail is
    // taken.
    fdlg_startPreview(&b);
    waitLoad();
    EXPECT_TRUE(fdlg_takePreviewMail());
    EXPECT_EQ(paneCentre() & 0xFFFFFF, kBlue);
    EXPECT_EQ(mostRunning(), 1);
}

TEST_F(PreviewWorker, TheLoadsProgressDrivesTheDialogsBarAndOpensNoWindow) {
    closeGate("a.img");
    PreviewRequest a = request("a.img");
    fdlg_startPreview(&a);
    waitEntered();
    // Taken in the middle of the load: there is no image yet, but the progress so far is applied
    // to the bar.
    fdlg_takePreviewMail();
    EXPECT_TRUE(xvt_vobj_is_visible(bar()));
    EXPECT_EQ(xvt_pbar_get_pos(bar()), 10);
    EXPECT_EQ(takenOver(), 1);
    openGate();
    waitLoad();
    EXPECT_TRUE(fdlg_takePreviewMail());
    EXPECT_FALSE(xvt_vobj_is_visible(bar()));
    // The bar is hidden again but keeps its final position.
    EXPECT_EQ(xvt_pbar_get_pos(bar()), 100);
    EXPECT_EQ(paneCentre() & 0xFFFFFF, kRed);

    // The listener answers 1 to the three progress messages, which marks them as handled, and 0 to
    // another code.
    ProgressBox box{};
    for (uint32_t code : {MSG_PROGRESS_OPEN, MSG_PROGRESS_UPDATE, MSG_PROGRESS_CLOSE})
        EXPECT_EQ(fdlg_progressListener(code, reinterpret_cast<intptr_t>(&box), nullptr), 1);
    EXPECT_EQ(
        fdlg_progressListener(MSG_PROGRESS_OPEN + 1, reinterpret_cast<intptr_t>(&box), nullptr), 0);
}

TEST_F(PreviewWorker, AFileNoFilterReadsShowsTheCross) {
    PreviewRequest c = request("c.txt");
    fdlg_startPreview(&c);
    waitLoad();
    EXPECT_TRUE(fdlg_takePreviewMail());
    // The inset is 100 x 80 from (2, 2): its diagonals cross the white.
    WINDOW pane = fdlg_previewModule().previewPane;
    for (auto [x, y] : {std::pair{2, 2}, std::pair{102, 2}, std::pair{52, 42}})
        EXPECT_EQ(xvt_test_get_pixel(pane, x, y) & 0xFFFFFF, 0u) << x << ", " << y;
    // At y = 10 the diagonals pass x = 12 and x = 92, so x = 52 lies well between them on the
    // white ground.
    EXPECT_EQ(xvt_test_get_pixel(pane, 52, 10) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace
