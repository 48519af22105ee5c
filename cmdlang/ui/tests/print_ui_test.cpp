// Printing through the printer's user interface: the desktop's printing into a PDF file against
// the PostScript the program writes itself, and the progress dialog's cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cmdlang/tests/job_fixture.h"
#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "dib_image.h"
#include "document/doc_services.h"
#include "exchange/bitmap.h"
#include "exchange/export.h"
#include "exchange/ui/bitmap_object.h"
#include "ghostscript.h"
#include "output/job_runner.h"
#include "output/print.h"
#include "output/ui/print_dialogs.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"
#include "shell/startup.h"

namespace {

class PrintUi : public kaltest::JobTest {
  protected:
    void SetUp() override {
        res_useBuiltinSet();
        xvt_test_init();
        JobTest::SetUp();
        OutputServices s = output_services();
        s.writeTemplate = exp_writeTemplate;
        s.psObjectColour = exp_psObjectCmyk;
        s.openDrawingSink = prnui_openDrawingSink;
        s.openPrintProgress = prnui_openProgress;
        s.setPrintProgressText = prnui_setProgressText;
        s.closePrintProgress = prnui_closeProgress;
        ASSERT_EQ(output_installServices(&s), 0);
    }
    void TearDown() override {
        prn_resetModule();
        JobTest::TearDown();
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        xvt_test_reset();
    }
    // Device T (the output tests' fixture) current, then the printer as the output device with
    // its jobs going to the file, and a grid over its page.
    void openPrinter(PrintTargetKind kind, const std::string& file) {
        const auto root = std::filesystem::path(KAL_SOURCE_DIR);
        const std::string def = dir_ + "/plotter.def";
        std::ofstream(def, std::ios::binary)
            << kaltest::readFile((root / "output/tests/data/plotter.def").string());
        dev_module().definitionFile = def;
        ASSERT_EQ(dev_loadPlotterList(), DEV_OK);
        ASSERT_GE(dev_loadDeviceRecord(1, 0), 0);
        ASSERT_EQ(dev_selectDevice(1, 1, 1), 1);
        prn_module().targetKind = kind;
        prn_module().targetPath = file;
        prn_openPrintDevice();
        ASSERT_NE(prn_record(), nullptr);
        gridOverWindow(settings().width, settings().height);
    }
};

TEST_F(PrintUi, APdfOfTheSquareHasItsPixelsWhereThePostScriptHasThem) {
    square(10, 10, 10);
    const std::string ps = dir_ + "/square.ps", pdf = dir_ + "/square.pdf";
    openPrinter(PRN_TARGET_PS_FILE, ps);
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    prn_closePrintDevice();
    dev_resetModule();
    openPrinter(PRN_TARGET_PDF_FILE, pdf);
    EXPECT_EQ(prn_record()->isPostScript, 0);
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);

    const kaltest::GreyImage a = kaltest::renderGrey(ps, 254, dir_);
    const kaltest::GreyImage b = kaltest::renderGrey(pdf, 254, dir_);
    ASSERT_GT(a.width, 0);
    // The PDF's page is the A4 page in whole points: it may be a pixel narrower.
    ASSERT_LE(std::abs(a.width - b.width), 1);
    ASSERT_LE(std::abs(a.height - b.height), 1);
    int64_t onlyPs = 0, onlyPdf = 0;
    for (int y = 0; y < std::min(a.height, b.height); ++y)
        for (int x = 0; x < std::min(a.width, b.width); ++x) {
            onlyPs += a.dark(x, y) && !b.dark(x, y);
            onlyPdf += !a.dark(x, y) && b.dark(x, y);
        }
    EXPECT_NEAR(double(a.darkCount()), 10000, 100);
    // The drawing path adds a hairline outline around the fill.
    EXPECT_LE(onlyPs, 100) << onlyPdf << " " << b.darkCount();
    EXPECT_LE(onlyPdf, 400) << onlyPs;
}

// The centre of the dark pixels, and how many there are.
struct Ink {
    double x = 0, y = 0;
    int64_t count = 0;
};
Ink inkOf(const kaltest::GreyImage& image) {
    Ink ink;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.dark(x, y)) {
                ink.x += x;
                ink.y += y;
                ++ink.count;
            }
    if (ink.count) ink.x /= double(ink.count), ink.y /= double(ink.count);
    return ink;
}

TEST_F(PrintUi, ALandscapePagePrintsWholeTurnedOntoThePaper) {
    const char* config = std::getenv("KALVIO_CONFIG_DIR");
    const std::string oldConfig = config ? config : "";
    setenv("KALVIO_CONFIG_DIR", dir_.c_str(), 1);
    ini_closeSettings();
    std::ofstream(dir_ + "/KAL32.INI", std::ios::binary)
        << "[" << cfg_iniSection() << "]\r\nDRUCK_PAPERSIZE=9\r\nDRUCK_ORIENTATION=2\r\n";
    ASSERT_EQ(ini_openSettings("KAL32.INI"), 0);
    // Far along the page, where an upright sheet of A4 would have ended.
    square(270, 20, 10);
    const std::string ps = dir_ + "/wide.ps", pdf = dir_ + "/wide.pdf";
    openPrinter(PRN_TARGET_PS_FILE, ps);
    EXPECT_DOUBLE_EQ(settings().width, 297);
    gridOverWindow(settings().width, settings().height, 290, 200);
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    prn_closePrintDevice();
    dev_resetModule();
    openPrinter(PRN_TARGET_PDF_FILE, pdf);
    gridOverWindow(settings().width, settings().height, 290, 200);
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    prn_closePrintDevice();

    const kaltest::GreyImage turned = kaltest::renderGrey(ps, 254, dir_);
    const kaltest::GreyImage wide = kaltest::renderGrey(pdf, 254, dir_);
    // The PostScript asks for the paper upright, as it lies in the tray; the drawing printer's
    // page is the landscape page.
    ASSERT_NEAR(turned.width, 2100, 2);
    ASSERT_NEAR(turned.height, 2970, 2);
    ASSERT_NEAR(wide.width, 2970, 2);
    // The whole square on both, the page's top along the paper's left edge.
    const Ink a = inkOf(turned), b = inkOf(wide);
    EXPECT_NEAR(double(a.count), 10000, 200);
    EXPECT_NEAR(double(b.count), double(a.count), 400);
    EXPECT_NEAR(a.x, b.y, 3);
    EXPECT_NEAR(a.y, turned.height - b.x, 3);
    ini_closeSettings();
    setenv("KALVIO_CONFIG_DIR", oldConfig.c_str(), 1);
}

// A black image of 50 x 50 pixels for every file ending ".pic"; the loads are counted.
int gImageLoads = 0;
int32_t blackImage(uint32_t code, intptr_t data, void*) {
    if (code != MSG_IMPORT_PROBE && code != MSG_IMPORT_LOAD) return 0;
    auto* r = reinterpret_cast<BitmapRequest*>(data);
    const char* dot = std::strrchr(r->info->path, '.');
    if (!dot || std::strcmp(dot, ".pic") != 0) return 0;
    if (code == MSG_IMPORT_PROBE) {
        r->info->pluginId = 5;
        r->info->width = r->info->height = 50;
        r->info->bits = 24;
        return 1;
    }
    ++gImageLoads;
    r->dib = kaltest::solidDib(50, 50, 0);
    r->flags |= BMPREQ_LAST | BMPREQ_TOP_DOWN;
    return 1;
}

TEST_F(PrintUi, ABitmapObjectIsPrintedIntoThePdfAndLeftOutOfACut) {
    // The program's services for the bitmap kind and the printer's images, the test's own for
    // the job.
    const OutputServices own = output_services();
    app_installServices();
    OutputServices s = own;
    s.bitmapDraw = output_services().bitmapDraw;
    ASSERT_EQ(output_installServices(&s), 0);
    ListNode* filter = message_register(blackImage, MSG_CLASS_IMPORT_FILTER, 210, nullptr);
    DocObject* obj = obj_new(doc.get(), OBJ_KIND_BITMAP);
    std::snprintf(obj->name, sizeof obj->name, "schwarz.pic");
    std::snprintf(obj->kindData.bitmap.imageDir.path, sizeof(DirRecord::path), "/bilder");
    obj->posX = obj->posY = 30;
    obj->width = obj->height = 20;
    bmp_setObjectBox(obj);
    obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc.get(), obj);

    gImageLoads = 0;
    const auto root = std::filesystem::path(KAL_SOURCE_DIR);
    std::ofstream(dir_ + "/plotter.def", std::ios::binary)
        << kaltest::readFile((root / "output/tests/data/plotter.def").string());
    dev_module().definitionFile = dir_ + "/plotter.def";
    ASSERT_EQ(dev_loadPlotterList(), DEV_OK);
    ASSERT_GE(dev_loadDeviceRecord(1, 0), 0);
    ASSERT_EQ(dev_selectDevice(1, 1, 1), 1);
    plot().optSpoolFile = 1;
    gridOverWindow(device().width, device().height);
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_TRUE(std::filesystem::exists(kaltest::gChosen));
    EXPECT_EQ(gImageLoads, 0);
    dev_resetModule();

    const std::string pdf = dir_ + "/bild.pdf";
    openPrinter(PRN_TARGET_PDF_FILE, pdf);
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    prn_closePrintDevice();
    EXPECT_EQ(gImageLoads, 1);
    const Ink ink = inkOf(kaltest::renderGrey(pdf, 254, dir_));
    EXPECT_NEAR(double(ink.count), 200 * 200, 2000);
    message_unregister(filter);
    obj_delete(doc.get(), obj, 0, 1);  // its screen-cache record goes with the services
    doc_installSnapshot(nullptr);
}

TEST_F(PrintUi, CancellingTheProgressDialogDropsTheJob) {
    for (DocObject* o : {square(10, 10, 10), square(30, 10, 10), square(50, 10, 10)})
        (void)o;
    const std::string ps = dir_ + "/cancelled.ps";
    openPrinter(PRN_TARGET_PS_FILE, ps);
    static int objects;
    objects = 0;
    OutputServices s = output_services();
    // The user presses the dialog's cancel button while the first object is printed.
    s.processEvents = [] {
        if (++objects == 2) xvt_test_press(static_cast<WINDOW>(prn_module().progressDialog), 2);
    };
    output_installServices(&s);
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(prn_module().cancelled, 1);
    EXPECT_EQ(prn_module().progressDialog, nullptr);
    EXPECT_EQ(objects, 2);
    EXPECT_FALSE(std::filesystem::exists(ps));
}

}  // namespace
