// Printing as an output device: the plotter's state around the print device, the print job's
// pages and passes, the PostScript it writes (rendered by Ghostscript), and a plug-in that claims
// printing.
#include "output/print.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "exchange/export.h"
#include "ghostscript.h"
#include "job_fixture.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/segment_tiling.h"
#include "private_cupsd.h"
#include "resources/res_set.h"

namespace {

class PrintTest : public kaltest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        res_useBuiltinSet();
        const char* config = std::getenv("KALVIO_CONFIG_DIR");
        oldConfig_ = config ? config : "";
        setenv("KALVIO_CONFIG_DIR", dir_.c_str(), 1);
        OutputServices s = output_services();
        s.writeTemplate = exp_writeTemplate;
        s.psObjectColour = exp_psObjectCmyk;
        ASSERT_EQ(output_installServices(&s), 0);
        psFile = dir_ + "/job.ps";
        prn_module().targetKind = PRN_TARGET_PS_FILE;
        prn_module().targetPath = psFile;
    }
    void TearDown() override {
        prn_resetModule();
        ini_closeSettings();
        setenv("KALVIO_CONFIG_DIR", oldConfig_.c_str(), 1);
        JobTest::TearDown();
    }
    // The settings file's main section holds the lines.
    void useSettings(const std::string& lines) {
        ini_closeSettings();
        std::ofstream(dir_ + "/KAL32.INI", std::ios::binary) << "[" << cfg_iniSection() << "]\r\n"
                                                             << lines;
        ASSERT_EQ(ini_openSettings("KAL32.INI"), 0);
    }
    // Device T current, then the printer made the output device with a grid over its page.
    void openPrinter() {
        loadDevice("CMDLANGUAGE=1\n");
        prn_openPrintDevice();
        ASSERT_NE(prn_record(), nullptr);
        gridOverWindow(settings().width, settings().height);
    }
    std::string lineAfter(const std::string& text, const std::string& mark) {
        const size_t at = text.find(mark);
        return at == std::string::npos ? "" : text.substr(at);
    }
    std::string psFile;
    std::string oldConfig_;
};

TEST_F(PrintTest, ThePrinterStandsInForThePlotterUntilItIsClosedOnce) {
    useSettings("");
    loadDevice("CMDLANGUAGE=1\nQUALFAKT=0.5\nFLAGS=16\n");
    settings().xOffset = 7;
    settings().usePlotterWindow = 1;
    plot().optMirror = plot().optSpoolFile = 1;
    plot().plotState.flags = PLOT_F_PLUGIN_Y_DOWN | PLOT_F_LEGEND;
    PlotterSettings before;
    std::memcpy(static_cast<void*>(&before), &settings(), sizeof before);
    const DeviceRecord deviceBefore = device();
    const int32_t indexBefore = dev_module().currentDeviceIndex;

    prn_openPrintDevice();
    prn_openPrintDevice();  // the second open closes the first record first
    EXPECT_DOUBLE_EQ(device().qualFakt, 1.2);
    EXPECT_DOUBLE_EQ(device().resolution, 1.0);
    EXPECT_EQ(device().cmdLanguage, 5);
    EXPECT_EQ(device().flags, 0xA0);
    EXPECT_EQ(device().strInit, nullptr);
    EXPECT_EQ(settings().xOffset, 0);
    EXPECT_EQ(settings().usePlotterWindow, 0);
    EXPECT_EQ(plot().optFill, 1);
    EXPECT_EQ(plot().optMirror, 0);
    EXPECT_EQ(plot().optSpoolFile, 0);
    EXPECT_EQ(plot().plotState.flags, uint32_t(PLOT_F_LEGEND));
    EXPECT_EQ(dev_module().currentDeviceIndex, dev_module().plotterCount);
    EXPECT_DOUBLE_EQ(settings().width, 210);
    EXPECT_DOUBLE_EQ(settings().height, 297);

    prn_closePrintDevice();
    EXPECT_EQ(prn_record(), nullptr);
    EXPECT_EQ(std::memcmp(&before, &settings(), sizeof before), 0);
    const DeviceRecord& d = device();
    EXPECT_DOUBLE_EQ(d.qualFakt, deviceBefore.qualFakt);
    EXPECT_DOUBLE_EQ(d.resolution, deviceBefore.resolution);
    EXPECT_EQ(d.cmdLanguage, deviceBefore.cmdLanguage);
    EXPECT_EQ(d.flags, deviceBefore.flags);
    EXPECT_EQ(d.penCount, deviceBefore.penCount);
    EXPECT_STREQ(d.strInit, "IN;");
    EXPECT_EQ(d.strEnd, deviceBefore.strEnd);
    EXPECT_EQ(dev_module().currentDeviceIndex, indexBefore);
    EXPECT_EQ(plot().optMirror, 1);
    EXPECT_EQ(plot().optSpoolFile, 1);
    EXPECT_EQ(plot().optFill, 0);
    EXPECT_EQ(plot().plotState.flags, uint32_t(PLOT_F_PLUGIN_Y_DOWN | PLOT_F_LEGEND));
}

TEST_F(PrintTest, AFilledSquareBecomesOneFilledPathThatGhostscriptRenders) {
    useSettings("");
    square(10, 10, 10);
    openPrinter();
    ASSERT_EQ(prn_record()->isPostScript, 1);
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    const std::string ps = kaltest::readFile(psFile);

    // The prolog, then the page's y axis turned up, the colour, the whole page as the clip, and
    // the square as one compound path, filled.
    const double yScale = 600 * 0.03937007874;
    const std::string turn =
        "gsave\r\n0 " + std::to_string(int(yScale * 297)) + " translate\r\n1 -1 scale\r\n";
    const size_t prolog = ps.find("%!PS-Adobe-2.0 EPSF-1.2\r\n");
    const size_t endProlog = ps.find("2 M\r\n");
    ASSERT_NE(prolog, std::string::npos);
    ASSERT_NE(endProlog, std::string::npos);
    EXPECT_EQ(ps.substr(endProlog + 5, turn.size()), turn);
    const std::string after = ps.substr(endProlog + 5 + turn.size());
    ASSERT_EQ(after.rfind("0.00 0.00 0.00 1.00 k\r\nnewpath\r\n", 0), 0u) << after;
    const std::string path = lineAfter(after, "clip\r\n*u \r\n");
    ASSERT_FALSE(path.empty()) << after;
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = path.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(path.substr(at, end - at));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[1], "*u ");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), " m");
    for (int i = 3; i < 7; ++i)
        EXPECT_EQ(lines[size_t(i)].substr(lines[size_t(i)].size() - 2), " L");
    EXPECT_EQ(lines[7], "f ");
    EXPECT_EQ(lines[8], "*U ");

    // 100 mm² at 10 pixels a millimetre.
    const kaltest::GreyImage image = kaltest::renderGrey(psFile, 254, dir_);
    ASSERT_GT(image.width, 0);
    EXPECT_NEAR(double(image.darkCount()), 10000, 100);
}

TEST_F(PrintTest, AJobThePrinterDidNotTakeWholeIsAFailedJob) {
    useSettings("");
    square(10, 10, 10);
    prn_module().targetPath = "/dev/full";
    openPrinter();
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_PORT_ERROR);
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST_F(PrintTest, CopiesGoInPassesAndOnlyEnabledSegmentsBecomePages) {
    useSettings("");
    square(10, 10, 10);
    openPrinter();
    plot().pageCount = 3;
    // The driver makes two copies a pass.
    prn_record()->deviceBegin = [](Document* d) -> int16_t {
        const int16_t began = prn_deviceBegin(d);
        prn_record()->copiesPerPass = 2;
        return began;
    };
    static int passes;
    passes = 0;
    prn_record()->docBegin = [](Document* d) -> int16_t {
        ++passes;
        return prn_docBegin(d);
    };
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(passes, 2);

    // A grid of two pages across with the second one disabled prints one page a pass.
    plot().plotState.jobLength = plot().plotState.naturalLength = 300;
    ASSERT_EQ(calc_segments(doc.get(), 1), PLOT_SEG_DONE);
    ASSERT_EQ(plot().plotState.columns, 2);
    plot().segmentEnable[0] = 1;
    plot().segmentEnable[1] = 0;
    plot().pageCount = 1;
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    const std::string ps = kaltest::readFile(psFile);
    EXPECT_NE(ps.find("%%Pages: 1\n"), std::string::npos);
    EXPECT_EQ(ps.find("%%Page: 2"), std::string::npos);
}

TEST_F(PrintTest, EpsBracketsNeedAPostScriptPrinter) {
    useSettings("");
    openPrinter();
    static std::string sent;
    sent.clear();
    outputWriters.portWrite = [](PortSettings*, const void* data, int32_t) -> int32_t {
        sent += static_cast<const char*>(data);
        return 0;
    };
    EXPECT_EQ(svc_print_dispatch(SVC_PRINT_EPS_BEGIN, 0), 0);
    EXPECT_EQ(svc_print_dispatch(SVC_PRINT_EPS_END, 0), 0);
    EXPECT_EQ(sent, "BeginEPSFEndEPSF");
    prn_record()->isPostScript = 0;
    sent.clear();
    EXPECT_EQ(svc_print_dispatch(SVC_PRINT_EPS_BEGIN, 0), -19);
    EXPECT_EQ(svc_print_dispatch(SVC_PRINT_EPS_END, 0), -19);
    EXPECT_EQ(svc_print_dispatch(0x1105, 0), -1);
    EXPECT_EQ(sent, "");
}

TEST_F(PrintTest, ImageFlagsFollowThePrinterAndTheSettings) {
    const struct {
        const char* settings;
        int16_t postScript;
        int32_t flags;
    } cases[] = {
        {"", 1, PRN_PS_BITMAPS},
        {"", 0, 0},
        {"PSBITMAPS=1\r\n", 0, 0},
        {"PSBITMAPS=0\r\n", 1, PRN_PS_BITMAPS},  // as it was
        {"PSBINARY=1\r\n", 1, PRN_PS_BITMAPS | PRN_PS_BINARY},
        {"PSBINARY=1\r\nNOPSBINARY=1\r\n", 1, PRN_PS_BITMAPS},
    };
    square(10, 10, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        useSettings(c.settings);
        openPrinter();
        static int16_t postScript;
        postScript = c.postScript;
        prn_record()->deviceBegin = [](Document* d) -> int16_t {
            const int16_t began = prn_deviceBegin(d);
            prn_record()->isPostScript = postScript;
            return began;
        };
        prn_record()->psFlags = PRN_PS_BITMAPS;
        // A printer that is not PostScript draws: here it draws nothing.
        OutputServices s = output_services();
        s.openDrawingSink = [](const char*, const char*, const PrintPage&) {
            return std::unique_ptr<PrintSink>();
        };
        output_installServices(&s);
        plot_runJob(doc.get());
        EXPECT_EQ(prn_record()->psFlags, c.flags);
        prn_closePrintDevice();
    }
}

// A plug-in that claims printing and takes the raw output.
struct Claimant {
    static inline ListNode* node = nullptr;
    static inline std::string bytes;
    static inline std::vector<uint32_t> messages;
    static int32_t listen(uint32_t code, intptr_t data, void*) {
        messages.push_back(code);
        switch (code) {
            case MSG_PRINT_DRIVER_QUERY:
                *reinterpret_cast<int32_t*>(data) = 0x10000001;
                return 1;
            case MSG_PRINT_DRIVER_HOOKS:
                reinterpret_cast<BusPrintHooksRecord*>(data)->steps = PRN_HOOK_RAW_OUTPUT;
                return 0;
            case MSG_PRINT_DRIVER_SETUP: {
                auto* setup = reinterpret_cast<BusPrintSetupRecord*>(data);
                setup->flags = PRN_SETUP_POSTSCRIPT | 0x8;
                setup->paperWidth = 300;
                setup->paperHeight = 200;
                setup->xScale = setup->yScale = 10;
                std::memcpy(setup->deviceName, "RIP", 4);
                return 0;
            }
            case MSG_PRINT_RAW_OUTPUT: {
                auto* out = reinterpret_cast<BusBytesRecord*>(data);
                if (out->length)
                    bytes.append(out->bytes, size_t(out->length));
                else
                    bytes.append(out->bytes).append("\r\n");
                return out->length;
            }
            default:
                return 0;
        }
    }
};

TEST_F(PrintTest, AClaimingPluginReceivesEveryPostScriptByte) {
    useSettings("");
    Claimant::bytes.clear();
    Claimant::messages.clear();
    Claimant::node = message_register(Claimant::listen, MSG_CLASS_PRINT_DRIVER, 0, nullptr);
    OutputServices s = output_services();
    s.findPluginListener = [](int32_t id) { return id == 0x10000001 ? Claimant::node : nullptr; };
    output_installServices(&s);
    square(10, 10, 10);
    openPrinter();
    EXPECT_EQ(prn_record()->claimingPlugin, Claimant::node);
    EXPECT_DOUBLE_EQ(settings().width, 300);
    EXPECT_STREQ(dev_module().plotterList[dev_module().currentDeviceIndex].name, "RIP");
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(Claimant::bytes.rfind("%!PS-Adobe-2.0 EPSF-1.2\r\n", 0), 0u);
    EXPECT_NE(Claimant::bytes.find("2 M\r\n0.00 0.00 0.00 1.00 k\r\nnewpath\r\n"),
              std::string::npos);
    EXPECT_NE(Claimant::bytes.find("f \r\n*U \r\n%%Trailer\r\n% end\r\n"), std::string::npos);
    // Nothing of it went to the printer's own output.
    const std::string ps = kaltest::readFile(psFile);
    EXPECT_EQ(ps.find("gsave"), std::string::npos);
    EXPECT_EQ(ps.find("EPSF"), std::string::npos);
    prn_closePrintDevice();
    EXPECT_EQ(Claimant::messages.back(), MSG_PRINT_DRIVER_RELEASE);
    message_unregister(Claimant::node);
}

}  // namespace

namespace {

TEST_F(PrintTest, PaperComesFromTheSettingsWithUserSizesInTenthsOfAMillimetre) {
    const struct {
        const char* settings;
        double width, height;
        const char* pageSize;
    } cases[] = {
        {"DRUCK_PAPERSIZE=256\r\nDRUCK_PAPERSIZE_X=2100\r\nDRUCK_PAPERSIZE_Y=2970\r\n", 210, 297,
         "[595.28 841.89]"},
        {"DRUCK_PAPERSIZE=256\r\nDRUCK_PAPERSIZE_X=1000\r\nDRUCK_PAPERSIZE_Y=500\r\n", 100, 50,
         "[283.46 141.73]"},
        {"DRUCK_PAPERSIZE=8\r\nDRUCK_ORIENTATION=2\r\n", 420, 297, "[1190.55 841.89]"},
        {"DRUCK_PAPERSIZE=1\r\n", 215.9, 279.4, "[612.00 792.00]"},
    };
    square(10, 10, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        useSettings(c.settings);
        openPrinter();
        EXPECT_DOUBLE_EQ(settings().width, c.width);
        EXPECT_DOUBLE_EQ(settings().height, c.height);
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        EXPECT_NE(kaltest::readFile(psFile).find(std::string("<< /PageSize ") + c.pageSize),
                  std::string::npos);
        prn_closePrintDevice();
    }
}

TEST_F(PrintTest, PageSetupKeepsItsChoiceInTheSettingsAndLeavesTheSpoolersDefault) {
    useSettings("DRUCK_PAPERSIZE=9\r\n");
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", dir_.c_str(), 1);
    std::filesystem::create_directories(dir_ + "/.cups");
    const std::string lpoptions = "Default Alpha\n";
    std::ofstream(dir_ + "/.cups/lpoptions") << lpoptions;

    OutputServices s = output_services();
    s.pageSetupDialog = [](PrintSetupChoice* c) {
        EXPECT_EQ(c->paperSize, 9);
        c->paperSize = 256;
        c->paperX = 2100;
        c->paperY = 2970;
        c->orientation = 2;
        std::strcpy(c->printer, "Beta");
        return 1;
    };
    output_installServices(&s);
    EXPECT_EQ(prn_pageSetup(doc.get()), 0);
    char printer[64];
    ini_getString(cfg_iniSection(), "DRUCK_PRINTER", printer, sizeof printer, "");
    EXPECT_STREQ(printer, "Beta");
    const PrintPage page = prn_pageFromSettings(600);
    EXPECT_DOUBLE_EQ(page.widthMm, 297);
    EXPECT_DOUBLE_EQ(page.heightMm, 210);
    EXPECT_EQ(kaltest::readFile(dir_ + "/.cups/lpoptions"), lpoptions);

    s.pageSetupDialog = [](PrintSetupChoice* c) {
        std::strcpy(c->printer, "Gamma");
        return 0;
    };
    output_installServices(&s);
    EXPECT_EQ(prn_pageSetup(doc.get()), PRN_SETUP_CANCELLED);
    ini_getString(cfg_iniSection(), "DRUCK_PRINTER", printer, sizeof printer, "");
    EXPECT_STREQ(printer, "Beta");
    setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace

namespace {

TEST_F(PrintTest, APostScriptQueueGetsTheWholeDocumentAsOneRawJob) {
    kaltest::PrivateCupsd cupsd(dir_ + "/cups", "Generic PostScript Printer");
    if (!cupsd.why().empty()) GTEST_SKIP() << "no private print server: " << cupsd.why();
    useSettings("DRUCK_PRINTER=kaltest\r\n");
    prn_module().targetKind = PRN_TARGET_QUEUE;
    text_copy(doc->file.name, sizeof doc->file.name, "SIGN01.KAL");
    square(10, 10, 10);
    openPrinter();
    ASSERT_EQ(prn_record()->isPostScript, 1);
    EXPECT_STREQ(dev_module().plotterList[dev_module().currentDeviceIndex].name, "kaltest");
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    std::string job;
    for (int i = 0; i < 100 && job.find("%%EOF\n") == std::string::npos; ++i)
        job = cupsd.captured(job.size() + 1);
    EXPECT_EQ(job.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(job.find("f \r\n*U \r\n"), std::string::npos);
    EXPECT_EQ(job.substr(job.size() - 6), "%%EOF\n");
    EXPECT_EQ(cupsd.capturedTitle(), std::string(cfg_productName()) + " - SIGN01.KAL");

    // Without the queue the job does not start.
    cupsd.stop();
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_CANCELLED);
}

}  // namespace

namespace {

// A drawing printer that records what it is asked to draw.
struct DrawnCalls {
    static inline std::vector<std::vector<int32_t>> fills;  // loop sizes of each fill
    static inline std::vector<std::vector<int32_t>> strokes;
    static inline std::vector<uint32_t> colours;
};

class RecordingSink : public PrintSink {
  public:
    explicit RecordingSink(const PrintPage& page) : page_(page) {}
    bool isPostScript() const override { return false; }
    const PrintPage& page() const override { return page_; }
    int startDoc(const char*) override { return 1; }
    int startPage() override { return 1; }
    int endPage() override { return 1; }
    int endDoc() override { return 1; }
    void abortDoc() override {}
    int32_t write(const void*, int32_t) override { return -1; }
    int setColour(uint32_t rgb) override {
        DrawnCalls::colours.push_back(rgb);
        return 1;
    }
    int fillLoops(const int32_t*, const int32_t* counts, int32_t loops) override {
        DrawnCalls::fills.emplace_back(counts, counts + loops);
        return 1;
    }
    int strokeLine(const int32_t* xy, int32_t count) override {
        DrawnCalls::strokes.emplace_back(xy, xy + 2 * count);
        return 1;
    }
    int setClip(const int32_t*) override { return 1; }

  private:
    PrintPage page_;
};

TEST_F(PrintTest, ADrawingPrinterFillsAllLoopsOfAnObjectAtOnceAndOutlinesThem) {
    const struct {
        const char* settings;
        uint32_t objectFlags;
        size_t fills, strokes;
    } cases[] = {
        {"", 0, 1, 2},
        {"PRINT_NO_OUTLINEONFILL=1\r\n", 0, 1, 0},
        {"PRINT_NO_OUTLINEONFILL=1\r\n", OBJ_F_OUTLINE_ONLY, 0, 2},
    };
    // A ring: the outer square and a hole, red.
    DocObject* ring = loop(10, 10, 10, 10,
                           {{1, 0, 0},
                            {2, 10, 0},
                            {2, 10, 10},
                            {2, 0, 10},
                            {2, 0, 0},
                            {1, 3, 3},
                            {2, 7, 3},
                            {2, 7, 7},
                            {2, 3, 7},
                            {2, 3, 3}});
    ring->colour = 0xFF0000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        ring->flags = (ring->flags & ~OBJ_F_OUTLINE_ONLY) | c.objectFlags;
        useSettings(c.settings);
        prn_module().targetKind = PRN_TARGET_PDF_FILE;
        OutputServices s = output_services();
        s.openDrawingSink = [](const char*, const char*, const PrintPage& page) {
            return std::unique_ptr<PrintSink>(new RecordingSink(page));
        };
        output_installServices(&s);
        DrawnCalls::fills.clear();
        DrawnCalls::strokes.clear();
        DrawnCalls::colours.clear();
        openPrinter();
        ASSERT_EQ(prn_record()->isPostScript, 0);
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        ASSERT_EQ(DrawnCalls::fills.size(), c.fills);
        if (c.fills) {
            EXPECT_EQ(DrawnCalls::fills[0], (std::vector<int32_t>{5, 5}));
        }
        ASSERT_EQ(DrawnCalls::strokes.size(), c.strokes);
        EXPECT_EQ(DrawnCalls::colours, std::vector<uint32_t>{0xFF0000});
        if (c.strokes) {
            // Device pixels from the page's top: (x, 297 mm - y) at 600 dots an inch.
            const double scale = 600 * 0.03937007874;
            const std::vector<int32_t>& outer = DrawnCalls::strokes[0];
            ASSERT_EQ(outer.size(), 10u);
            EXPECT_NEAR(outer[2] - outer[0], 10 * scale, 2);
            EXPECT_NEAR(outer[1], (297 - 10) * scale, 2);
            EXPECT_EQ(outer[8], outer[0]);
            EXPECT_EQ(outer[9], outer[1]);
        }
        prn_closePrintDevice();
    }
}

}  // namespace
