// The plot window on test device T: its bars, their events, the placement of the job with the
// mouse and the plot options dialog, offscreen and answered by script.
#include "output/ui/plot_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "core/ui/ui_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/ui/doc_registry.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/job_runner.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/print.h"
#include "output/segment_tiling.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_placement.h"
#include "output/ui/plot_preview.h"
#include "platform/text.h"
#include "plot_fixture.h"
#include "program_services.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/owner_combo.h"
#include "ui_fixture.h"

namespace {

class PlotWindow : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        dir_ = kaltest::makeScratchDir("kal-plotwin");
        ASSERT_FALSE(dir_.empty());
        services.emplace();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(doc_initWindowList(0), 0);
        plottest::startPlotModules(dir_);
        doc_initRecord(&doc, DOC_F_NEW);
        doc.pageWidth = 100;
        doc.pageHeight = 100;
        text_copy(doc.file.name, sizeof doc.file.name, "Schild");
        plot_module().plotWindowData.weedFrameDistanceSetting = 10;
    }
    void TearDown() override {
        plottest::endPlotModules();
        doc_cleanupWindowList();
        message_cleanupModule();
        services.reset();
        std::filesystem::remove_all(dir_);
        UiTest::TearDown();
    }

    // The plot window on the document, 1000 x 700 pixels.
    WINDOW open() {
        plotwin_module().haveSavedRect = true;
        plotwin_module().savedRect = RCT{20, 20, 720, 1020};
        EXPECT_EQ(plotpara_start(&doc), 1);
        return static_cast<WINDOW>(plot_module().plotWindowData.window);
    }
    PlotModule& plot() { return plot_module(); }
    PlotState& state() { return plot_module().plotState; }
    Document* copy() { return plot_module().plotWindowData.plotDocument; }
    // Types into an edit of the job bar and leaves it.
    int16_t type(int32_t id, const char* text) {
        xvt_test_type_tx(static_cast<TXEDIT>(bar_item(plot_jobBar(), id)->control), text);
        return plot_jobBar_cb(plot_jobBar(), id, BAR_EV_LEAVE_EDIT, 0, 0);
    }
    static PNT centre(const RCT& r) {
        return PNT{short((r.top + r.bottom) / 2), short((r.left + r.right) / 2)};
    }
    void drag(WINDOW win, PNT from, PNT to, bool control = false) {
        xvt_test_mouse(win, E_MOUSE_DOWN, from, 0, false, control);
        xvt_test_mouse(win, E_MOUSE_MOVE, to, 0, false, control);
        xvt_test_mouse(win, E_MOUSE_UP, to, 0, false, control);
    }

    std::optional<kaltest::ProgramServices> services;
    std::string dir_;
    Document doc{};
};

TEST_F(PlotWindow, BarsHaveTheirItemsAndTheWindowKeepsItsSmallestSize) {
    WINDOW win = open();
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(plot_jobBar()->count, PLOT_JOB_ITEMS);
    EXPECT_DOUBLE_EQ(plot().mediaLength, 1000);
    // The output menu stands where the others have the manipulate menu.
    MENU_ITEM* tree = xvt_menu_get_tree(win);
    ASSERT_NE(tree, nullptr);
    std::vector<long> popups;
    for (MENU_ITEM* it = tree; it->tag != 0; ++it)
        popups.push_back(it->tag);
    xvt_res_free_menu_tree(tree);
    EXPECT_EQ(popups, (std::vector<long>{256, 512, 1792, 1024, 32768, 32450}));
    EXPECT_DOUBLE_EQ(plot().mediaWidth, 600);

    // The segment counters come with a screen of 799 pixels, after the total size.
    for (int32_t height : {798, 799}) {
        plot_freeBars();
        ASSERT_EQ(plot_buildBars(copy(), height), 0);
        ItemBar* bar = plot_optionBar();
        ASSERT_EQ(bar->count, height == 799 ? PLOT_OPTION_ITEMS_TALL : PLOT_OPTION_ITEMS);
        EXPECT_EQ(bar->items[8].id, 8);
        EXPECT_EQ(bar->items[9].id, height == 799 ? 30 : 9);
        EXPECT_EQ(bar_findItem(bar, PLOT_OPT_COLUMNS) >= 0, height == 799);
    }
    EXPECT_EQ(plot_jobBar()->count, PLOT_JOB_ITEMS);

    const RCT small{20, 20, 420, 320};
    xvt_vobj_move(win, &small);
    xvt_app_process_pending_events();
    RCT client;
    xvt_vobj_get_client_rect(win, &client);
    EXPECT_EQ(client.right, PLOT_MIN_WIDTH);
    EXPECT_EQ(client.bottom, PLOT_MIN_HEIGHT);
    // The job bar reaches down to the new bottom, its buttons with it.
    EXPECT_EQ(plot_jobBar()->rect.bottom, PLOT_MIN_HEIGHT);
}

TEST_F(PlotWindow, OptionButtonsKeepTheirDependentOptions) {
    open();
    ItemBar* bar = plot_optionBar();
    int32_t& options = dev_module().plotterSettings.options;
    options = DEV_OPT_AUTO_TRANSPORT | DEV_OPT_AUTO_END_TRANSPORT | DEV_OPT_CUT_OFF;
    plot_optionBar_cb(bar, PLOT_OPT_AUTO_TRANSPORT, BAR_EV_TOGGLE, 0, 0);
    EXPECT_EQ(options, 0);
    // Printing keeps them.
    options = DEV_OPT_AUTO_TRANSPORT | DEV_OPT_AUTO_END_TRANSPORT | DEV_OPT_CUT_OFF;
    output_writers().isPrinting = 1;
    plot_optionBar_cb(bar, PLOT_OPT_AUTO_TRANSPORT, BAR_EV_TOGGLE, 0, 0);
    EXPECT_EQ(options, DEV_OPT_AUTO_END_TRANSPORT | DEV_OPT_CUT_OFF);
    output_writers().isPrinting = 0;

    ItemBar* job = plot_jobBar();
    OwnerCombo* legend = static_cast<OwnerCombo*>(bar_item(job, PLOT_JOB_LEGEND_LEVEL)->control);
    ASSERT_EQ(legend->itemCount, 5);
    OwnerCombo* quality = static_cast<OwnerCombo*>(bar_item(job, PLOT_JOB_QUALITY)->control);
    ASSERT_EQ(quality->itemCount, 9);
    EXPECT_STREQ(quality->items[1].text, "Qualit\xE4t Stufe 8");
    EXPECT_EQ(ctl_getComboSelection(quality), 9 - 5);
    plot_jobBar_cb(job, PLOT_JOB_LEGEND_LEVEL, BAR_EV_COMBO, 3, 0);
    EXPECT_EQ(state().legendLevel, 3);
    state().legendOn = 1;
    plot_optionBar_cb(bar, PLOT_OPT_REG_MARKS, BAR_EV_TOGGLE, 1, 0);
    EXPECT_EQ(state().flags & PLOT_F_REGISTRATION_MARKS, PLOT_F_REGISTRATION_MARKS);
    EXPECT_EQ(state().legendOn, 0);
    EXPECT_EQ(state().legendLevel, 0);
    EXPECT_EQ(ctl_getComboSelection(legend), 0);
    EXPECT_STREQ(legend->items[0].text, "Keine Verma\xDFung");  // Windows-1252
    EXPECT_TRUE(bar_getItemFlags(job, PLOT_JOB_LEGEND_LEVEL) & BAR_ITEM_DISABLED);
    // The marks widen every copy: 14 mm on each side of 100 mm.
    EXPECT_DOUBLE_EQ(plot().jobTotalLength, 128);
    plot_optionBar_cb(bar, PLOT_OPT_REG_MARKS, BAR_EV_TOGGLE, 0, 0);
    EXPECT_FALSE(bar_getItemFlags(job, PLOT_JOB_LEGEND_LEVEL) & BAR_ITEM_DISABLED);
}

TEST_F(PlotWindow, TypedValuesAndAGridOverFiftyColumns) {
    open();
    const struct {
        const char* typed;
        double scale;
    } scales[] = {{"-2", 2.0}, {"0", 1.0}, {"0,5", 0.5}};
    for (const auto& c : scales) {
        EXPECT_EQ(type(PLOT_JOB_SCALE, c.typed), 1);
        EXPECT_DOUBLE_EQ(state().scale, c.scale) << c.typed;
        EXPECT_DOUBLE_EQ(state().jobLength, 100 / c.scale);
    }
    // A width of 0 sets the scale back.
    EXPECT_EQ(type(PLOT_JOB_WIDTH, "0"), 1);
    EXPECT_DOUBLE_EQ(state().scale, 1.0);

    // 600 copies of 100 mm need 60 columns of the 1000 mm window: the value stays, the grid is
    // refused with a beep, and the start button refuses as well.
    const int beeps = xvt_test_beep_count();
    EXPECT_EQ(type(PLOT_JOB_COPIES_ALONG, "600"), 0);
    EXPECT_EQ(plot().copiesAlong, 600);
    EXPECT_EQ(state().columns, 60);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 1);
    EXPECT_EQ(plot_jobBar_cb(plot_jobBar(), PLOT_JOB_START, BAR_EV_CLICK, 0, 0), 1);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 2);
    EXPECT_EQ(state().segmentRects, nullptr);

    // An origin beyond the media is held at its end.
    EXPECT_EQ(type(PLOT_JOB_RESET_COPIES, ""), 1);
    EXPECT_EQ(type(PLOT_JOB_ORIGIN_X, "1200"), 1);
    EXPECT_DOUBLE_EQ(plot().originX, 1000);
    EXPECT_EQ(xvt_test_beep_count(), beeps + 3);
}

TEST_F(PlotWindow, ClicksMarkSegmentsAndDragsPlaceTheJob) {
    WINDOW win = open();
    plot().copiesAlong = 15;  // 1500 mm: two columns
    plot_refreshJob(copy());
    plot_layoutPreview(copy());
    ASSERT_EQ(calc_segments(copy(), 1), PLOT_SEG_DONE);
    ASSERT_EQ(state().columns, 2);
    ASSERT_EQ(state().rows, 1);
    RCT second;
    plot_segmentScreenRect(&second, 1, 0);
    const PNT inSecond = centre(second);

    // A drag of 3 pixels is a click.
    drag(win, inSecond, PNT{inSecond.v, short(inSecond.h + 3)});
    EXPECT_EQ(plot().segmentEnable[0], 0);
    EXPECT_EQ(plot().segmentEnable[1], 1);
    EXPECT_DOUBLE_EQ(plot().originX, 0);
    // Ctrl marks the rest of the row, then, with the row full, unmarks it all.
    drag(win, inSecond, inSecond, true);
    EXPECT_EQ(plot().segmentEnable[0], 1);
    EXPECT_EQ(plot().segmentEnable[1], 1);
    drag(win, inSecond, inSecond, true);
    EXPECT_EQ(plot().segmentEnable[0], 0);
    EXPECT_EQ(plot().segmentEnable[1], 0);

    // A move drag to the left of the media stops at 0.
    plot().copiesAlong = 1;
    plot().originX = 50;
    plot_refreshJob(copy());
    plot_layoutPreview(copy());
    const PNT job = centre(plotwin_module().moveArea);
    drag(win, job, PNT{job.v, short(job.h - 400)});
    EXPECT_DOUBLE_EQ(plot().originX, 0);
}

TEST_F(PlotWindow, SizeDragsChangeOneExtentAndKeepAMillimetre) {
    doc.pageHeight = 50;  // the job: 100 x 50 mm
    WINDOW win = open();
    plot_layoutPreview(copy());
    const double mmPerPixel = plotwin_module().mmPerPixel;
    const PNT handle = centre(plotwin_module().sizeHandle);
    // Exactly diagonal: the extent across changes.
    drag(win, handle, PNT{short(handle.v - 20), short(handle.h + 20)});
    EXPECT_NEAR(state().jobWidth, 50 + 20 * mmPerPixel, 1e-9);
    EXPECT_NEAR(state().scale, 50 / state().jobWidth, 1e-12);
    EXPECT_NEAR(state().jobLength, 100 / state().scale, 1e-9);

    // Far past the origin the job keeps 1 mm across (its smaller side).
    plot_layoutPreview(copy());
    const PNT again = centre(plotwin_module().sizeHandle);
    drag(win, again, PNT{again.v, short(again.h - 900)});
    EXPECT_DOUBLE_EQ(state().jobWidth, 1);
    EXPECT_DOUBLE_EQ(state().jobLength, 2);
}

TEST_F(PlotWindow, OptionsDialogKeepsOrRestoresItsValues) {
    state().fillDistance = 0.25;
    xvt_test_on_next_modal([this](WINDOW dlg) {
        xvt_test_type(dlg, PLOT_OPTDLG_GAP_ALONG, "7");
        xvt_test_type(dlg, PLOT_OPTDLG_OVERLAP_ACROSS, "3");
        xvt_test_type(dlg, PLOT_OPTDLG_WEED, "25");
        xvt_test_type(dlg, PLOT_OPTDLG_FILL, "-0.05");
        EXPECT_DOUBLE_EQ(plot().copyGapAlong, 7);
        EXPECT_DOUBLE_EQ(plot().plotOverlapAcross, 3);
        EXPECT_DOUBLE_EQ(state().fillDistance, 0.1);
        EXPECT_EQ(xvt_test_ctl_text(dlg, PLOT_OPTDLG_FILL), "  0.100");
        EXPECT_DOUBLE_EQ(plot().plotWindowData.weedFrameDistanceSetting, 10);
        xvt_test_press(dlg, 2);
    });
    EXPECT_EQ(plot_optionsDialog(nullptr), 0);
    EXPECT_DOUBLE_EQ(plot().copyGapAlong, 0);
    EXPECT_DOUBLE_EQ(plot().plotOverlapAcross, 0);
    EXPECT_DOUBLE_EQ(state().fillDistance, 0.25);
    EXPECT_DOUBLE_EQ(plot().plotWindowData.weedFrameDistanceSetting, 10);

    plot().optWeedFrame = 1;
    xvt_test_on_next_modal([](WINDOW dlg) {
        xvt_test_type(dlg, PLOT_OPTDLG_WEED, "25");
        xvt_test_press(dlg, PLOT_OPTDLG_RETURN + 2);
        xvt_test_press(dlg, 1);
    });
    EXPECT_EQ(plot_optionsDialog(nullptr), 1);
    EXPECT_DOUBLE_EQ(plot().plotWindowData.weedFrameDistanceSetting, 25);
    EXPECT_DOUBLE_EQ(state().weedFrameDistance, 25);
    EXPECT_EQ(state().returnPos, 2);
}

// Which bitmap went into which item of the dialog.
std::vector<std::pair<int, int>> gDrawn;

TEST_F(PlotWindow, OptionsDialogShowsThePicturesOfThePlotterPlaces) {
    const CoreUiServices saved = ui_services();
    CoreUiServices services = saved;
    services.bitmapLoad = [](int id, int) -> void* { return new int(id); };
    services.bitmapSize = [](void*, int* w, int* h) { *w = *h = 4; };
    services.bitmapDraw = [](void* b, int, int, WINDOW win, const RCT* dest) {
        for (int item = PLOT_OPTDLG_RETURN_PICTURE; item < PLOT_OPTDLG_RETURN_PICTURE + 4; ++item) {
            RCT r{};
            xvt_vobj_get_outer_rect(xvt_win_get_ctl(win, item), &r);
            if (dest->left >= r.left && dest->right <= r.right && dest->top >= r.top &&
                dest->bottom <= r.bottom)
                gDrawn.emplace_back(item, *static_cast<int*>(b));
        }
    };
    services.bitmapFree = [](void* b) { delete static_cast<int*>(b); };
    ASSERT_EQ(ui_installServices(&services), 0);
    gDrawn.clear();
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(gDrawn.empty());  // only once the dialog stands
        EXPECT_TRUE(xvt_test_fire_timer(plotwin_module().optionsCopy->timer));
        xvt_test_press(dlg, 2);
    });
    plot_optionsDialog(nullptr);
    ui_installServices(&saved);
    const std::vector<std::pair<int, int>> expected = {
        {1000, 1141}, {1001, 1142}, {1002, 1143}, {1003, 1144}};
    EXPECT_EQ(gDrawn, expected);
}

}  // namespace

namespace {

TEST_F(PlotWindow, PreviewLinesTurnAndMirrorAsTheJob) {
    WINDOW win = open();
    // A line of the document at x = 20 mm across the whole 100 mm page, into a copy of 100 x 100
    // pixels at (100, 100).
    const struct {
        int16_t mirror, rotate;
        PNT mid;  // the line's middle in the preview
    } cases[] = {
        {0, 0, {150, 120}},
        {1, 0, {150, 180}},
        {0, 1, {120, 150}},  // turned, and so mirrored once
        {1, 1, {180, 150}},  // mirrored twice: only turned
    };
    for (const auto& c : cases) {
        plot().optMirror = c.mirror;
        plot().optRotate = c.rotate;
        plot_refreshJob(copy());
        PlotUiModule& u = plotwin_module();
        u.previewCopy = RCT{100, 100, 200, 200};
        u.previewAlong = u.previewAcross = 1.0;
        const RCT area{90, 90, 210, 210};
        const CBRUSH white{PAT_SOLID, COLOR_WHITE};
        xvt_dwin_set_clip(win, nullptr);
        xvt_dwin_set_draw_mode(win, M_COPY);
        xvt_dwin_set_cbrush(win, &white);
        xvt_dwin_set_std_cpen(win, TL_PEN_HOLLOW);
        xvt_dwin_draw_rect(win, &area);
        xvt_dwin_set_std_cpen(win, TL_PEN_BLACK);
        plot_previewMoveTo(copy(), WorldPoint{0, 20});
        plot_previewLineTo(copy(), WorldPoint{100, 20});
        EXPECT_EQ(xvt_test_get_pixel(win, c.mid.h, c.mid.v), 0u) << c.mirror << " " << c.rotate;
        // Nothing where the line would stand mirrored the other way.
        const bool upright = c.mid.v == 150;
        const PNT mirrored =
            upright ? PNT{150, short(300 - c.mid.h)} : PNT{short(300 - c.mid.v), 150};
        EXPECT_NE(xvt_test_get_pixel(win, mirrored.h, mirrored.v), 0u);
    }
}

}  // namespace

namespace {

TEST_F(PlotWindow, ShowObjectsDrawsTheDocumentsObjectsIntoTheCopies) {
    // A frame object in the middle of the page, as a document window shows it (screen drawing).
    DocObject* frame = obj_new(&doc, OBJ_KIND_FRAME);
    frame->posX = 30;
    frame->posY = 30;
    frame->width = 40;
    frame->height = 40;
    obj_updateBox(frame);
    obj_computeHandles(&doc, frame, &frame->rawBounds, frame->handles);
    obj_updateBounds(&doc, frame);
    doc.viewFlags |= VIEW_F_SCREEN;
    WINDOW win = open();
    // Dark pixels inside the first copy, its outline left out.
    auto inked = [&] {
        xvt_dwin_invalidate_rect(win, nullptr);
        xvt_dwin_update(win);
        const RCT c = plotwin_module().previewCopy;
        int n = 0;
        for (int y = c.top + 2; y < c.bottom - 2; ++y)
            for (int x = c.left + 2; x < c.right - 2; ++x)
                n += (xvt_test_get_pixel(win, x, y) & 0xFFFFFF) < 0x404040;
        return n;
    };
    state().showObjects = 0;
    EXPECT_EQ(inked(), 0);
    state().showObjects = 1;
    EXPECT_GT(inked(), 20);
    EXPECT_TRUE(doc.viewFlags & VIEW_F_SCREEN);  // the document's own drawing as before
    obj_deleteAll(&doc);
}

TEST_F(PlotWindow, FitCopiesFillsTheMediaOrScalesTheJobDown) {
    open();  // 100 x 100 mm on 1000 x 600 mm
    plot().copyGapAlong = 5;
    plot_fitCopies(copy());
    EXPECT_EQ(plot().copiesAlong, 9);  // (5 + 1000) / (5 + 100)
    EXPECT_EQ(plot().copiesAcross, 6);

    // Ten times the size is wider than the media: one copy, scaled to the media's width.
    state().scale = 0.1;
    state().jobLength = state().jobWidth = 1000;
    plot_fitCopies(copy());
    EXPECT_EQ(plot().copiesAlong, 1);
    EXPECT_EQ(plot().copiesAcross, 1);
    EXPECT_DOUBLE_EQ(state().scale, 100.0 / 600);
    EXPECT_DOUBLE_EQ(state().jobWidth, 600);
}

}  // namespace

namespace {

std::vector<int16_t> gToolMoves;

TEST_F(PlotWindow, CancelDuringARunAsksAndLowersTheToolAgain) {
    output_writers().toolUpDown = [](int16_t up) {
        gToolMoves.push_back(up);
        output_writerState().penIsDown = up ? 0 : 1;
    };
    const struct {
        int button;
        std::vector<int16_t> moves;
        int16_t aborted;
    } cases[] = {{1, {1, 0}, 0}, {2, {1, 0}, 1}};
    for (const auto& c : cases) {
        gToolMoves.clear();
        output_writerState().penIsDown = 1;
        plot().abortRequested = 0;
        xvt_test_answer_next(c.button);
        plot_askInterrupt();
        EXPECT_EQ(gToolMoves, c.moves) << c.button;
        EXPECT_EQ(plot().abortRequested, c.aborted);
    }
}

}  // namespace

namespace {

TEST_F(PlotWindow, CtrlOnTheLegendButtonChoosesTheLegendDocument) {
    open();
    const std::string path = dir_ + "/LEGENDE.KAL";
    std::ofstream(path) << "x";
    xvt_test_on_next_modal(
        [&](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, path.c_str())); });
    plot_optionBar_cb(plot_optionBar(), PLOT_OPT_LEGEND, BAR_EV_TOGGLE, 0, 2);
    EXPECT_EQ(state().legendOn, 1);
    EXPECT_STREQ(state().legendFile.name, "LEGENDE.KAL");
    EXPECT_STREQ(bar_item(plot_optionBar(), PLOT_OPT_LEGEND_NAME)->value.text, "LEGENDE.KAL");
    // Plainly toggled off, the name goes from the bar.
    plot_optionBar_cb(plot_optionBar(), PLOT_OPT_LEGEND, BAR_EV_TOGGLE, 0, 0);
    EXPECT_STREQ(bar_item(plot_optionBar(), PLOT_OPT_LEGEND_NAME)->value.text, "");
}

// Printing: the printer is the window's device while it is open, a job prints the document, and
// closing the window gives the device back to the plotter.
TEST_F(PlotWindow, ThePrinterIsTheWindowsDeviceUntilTheWindowCloses) {
    const std::string ps = dir_ + "/page.ps";
    prn_module().targetKind = PRN_TARGET_PS_FILE;
    prn_module().targetPath = ps;
    plot_module().printMode = 1;
    prn_openPrintDevice();
    ASSERT_EQ(plotpara_start(&doc), 1);
    EXPECT_EQ(output_writers().isPrinting, 1);
    EXPECT_EQ(dev_module().deviceRecord->cmdLanguage, 5);
    // Its title names the printer as a plot window's names the plotter.
    char title[256];
    xvt_vobj_get_title(static_cast<WINDOW>(plot_module().plotWindowData.window), title,
                       sizeof title);
    const std::string printer = dev_module().plotterList[dev_module().currentDeviceIndex].name;
    EXPECT_FALSE(printer.empty());
    EXPECT_EQ(ps.rfind(printer, 0), 0u);  // the target's name, as far as the list holds it
    EXPECT_EQ(std::string(title), std::string(doc.file.name) + " --> " + printer);
    Document* copy = plot_module().plotWindowData.plotDocument;
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->drawSlots.objectEnd, prn_objectEnd);
    ASSERT_EQ(calc_segments(copy, 1), PLOT_SEG_DONE);
    EXPECT_EQ(plot_runJob(copy), PLOT_JOB_DONE);
    const std::string job = kaltest::readFile(ps);
    EXPECT_NE(job.find("%!PS-Adobe-2.0 EPSF-1.2\r\n"), std::string::npos);
    EXPECT_NE(job.find("%%Pages: 1\n%%EOF\n"), std::string::npos);

    EXPECT_TRUE(plot_closeWindow());
    EXPECT_EQ(prn_record(), nullptr);
    EXPECT_EQ(output_writers().isPrinting, 0);
    EXPECT_EQ(plot_module().printMode, 0);
    EXPECT_EQ(dev_module().deviceRecord->cmdLanguage, 1);
    EXPECT_STREQ(dev_module().deviceRecord->strInit, "IN;");
    prn_resetModule();
}

// The program ends with the window open: its destruction frees the lists and bars the window
// made, as closing it does.
TEST_F(PlotWindow, EndingWithTheWindowOpenFreesItsListsAndBars) {
    WINDOW win = open();
    ASSERT_NE(win, nullptr);
    const PlotWindowData& w = plot_module().plotWindowData;
    ASSERT_NE(w.colourEntries, nullptr);
    xvt_vobj_destroy(win);
    EXPECT_EQ(w.window, nullptr);
    EXPECT_EQ(w.colourEntries, nullptr);
    EXPECT_EQ(w.colourRecords, nullptr);
    EXPECT_EQ(w.colourTools, nullptr);
    EXPECT_EQ(w.toolEntries, nullptr);
    EXPECT_EQ(plot_jobBar(), nullptr);
    EXPECT_EQ(plot_optionBar(), nullptr);
}

}  // namespace
