// Printing as an output device: the plotter's state around the print device, the print job's
// pages and passes, the PostScript it writes (rendered by Ghostscript), and a plug-in that claims
// printing.
#include "output/print.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "core/app_identity.h"
#include "core/colour_entry.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/settings_access.h"
#include "core/spline.h"
#include "exchange/export.h"
#include "ghostscript.h"
#include "job_fixture.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/segment_tiling.h"
#include "private_cupsd.h"
#include "resources/res_set.h"

namespace {

// Runs plot jobs with the print device standing in for the plotter and checks the exchanged state,
// the PostScript text, the rendered pixels and the calls made on a drawing sink or a plug-in. A
// test writes its settings, opens the printer, runs the job and then reads or renders the output.
// The order matters, because opening reads the settings and takes over the current plotter, and
// the grid is laid over the paper found that way. Steps of the job are replaced through the print
// record, which exists only while the printer is open. Derived fixtures feed the path buffer or
// the bitmap services directly to reach the tiling and image code without a full job.
class PrintTest : public kaltest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        res_useBuiltinSet();
        const char* config = std::getenv("KALVIO_CONFIG_DIR");
        oldConfig_ = config ? config : "";
        // Points the settings at the test's own directory, so the user's settings file is neither
        // read nor changed.
        setenv("KALVIO_CONFIG_DIR", dir_.c_str(), 1);
        OutputServices s = output_services();
        // The export code supplies the PostScript template and the object colours, so a print
        // needs both hooks before it can write a page.
        s.writeTemplate = exp_writeTemplate;
        s.psObjectColour = exp_psObjectCmyk;
        ASSERT_EQ(output_installServices(&s), 0);
        psFile = dir_ + "/job.ps";
        prn_module().targetKind = PRN_TARGET_PS_FILE;
        prn_module().targetPath = psFile;
    }
    void TearDown() override {
        // Ends the print device while the base fixture still holds the plotter and the document it
        // works on.
        prn_resetModule();
        ini_closeSettings();
        setenv("KALVIO_CONFIG_DIR", oldConfig_.c_str(), 1);
        JobTest::TearDown();
    }
    // The settings file's main section holds the lines.
    void useSettings(const std::string& lines) {
        // The old settings are closed before the file is replaced. It is written anew each time,
        // so lines from an earlier call in the same test do not linger.
        ini_closeSettings();
        std::ofstream(dir_ + "/KAL32.INI", std::ios::binary) << "[" << cfg_iniSection() << "]\r\n"
                                                             << lines;
        ASSERT_EQ(ini_openSettings("KAL32.INI"), 0);
    }
    // Device T current, then the printer made the output device with a grid over its page.
    void openPrinter() {
        // A plotter has to be current first: it is what the printer replaces and what closing it
        // brings back.
        loadDevice("CMDLANGUAGE=1\n");
        prn_openPrintDevice();
        ASSERT_NE(prn_record(), nullptr);
        // Laid after opening, when width and height are those of the paper and no longer the
        // plotter's.
        gridOverWindow(settings().width, settings().height);
    }
    std::string lineAfter(const std::string& text, const std::string& mark) {
        // Returns the text from the mark to the end, the mark included, or an empty string if the
        // mark is missing.
        const size_t at = text.find(mark);
        return at == std::string::npos ? "" : text.substr(at);
    }
    std::string psFile;
    std::string oldConfig_;
};

TEST_F(PrintTest, ThePrinterStandsInForThePlotterUntilItIsClosedOnce) {
    useSettings("");
    // Values that differ from the printer's own, 0.5 against 1.2 and 16 against 0xA0, so a field
    // that was not exchanged or not restored shows up.
    loadDevice("CMDLANGUAGE=1\nQUALFAKT=0.5\nFLAGS=16\n");
    settings().xOffset = 7;
    settings().usePlotterWindow = 1;
    plot().optMirror = plot().optSpoolFile = 1;
    plot().plotState.flags = PLOT_F_PLUGIN_Y_DOWN | PLOT_F_LEGEND;
    PlotterSettings before;
    // Copied as raw bytes, so the comparison after closing covers the complete structure and not a
    // chosen list of fields.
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
    // The printer drops the plug-in's y direction but keeps the legend flag; closing brings the
    // first one back.
    EXPECT_EQ(plot().plotState.flags, uint32_t(PLOT_F_LEGEND));
    // The plotters take the indexes 0 to plotterCount - 1, so the printer sits in the entry just
    // behind them.
    EXPECT_EQ(dev_module().currentDeviceIndex, dev_module().plotterCount);
    EXPECT_DOUBLE_EQ(settings().width, 210);
    EXPECT_DOUBLE_EQ(settings().height, 297);

    // One close must be enough after two opens. Had the second open saved the printer's state as
    // the plotter's, the comparisons below would find it.
    prn_closePrintDevice();
    EXPECT_EQ(prn_record(), nullptr);
    EXPECT_EQ(std::memcmp(&before, &settings(), sizeof before), 0);
    const DeviceRecord& d = device();
    EXPECT_DOUBLE_EQ(d.qualFakt, deviceBefore.qualFakt);
    EXPECT_DOUBLE_EQ(d.resolution, deviceBefore.resolution);
    EXPECT_EQ(d.cmdLanguage, deviceBefore.cmdLanguage);
    EXPECT_EQ(d.flags, deviceBefore.flags);
    EXPECT_EQ(d.penCount, deviceBefore.penCount);
    // Compared by its text, while strEnd below is compared as a pointer.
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
    // The prolog's last line is five characters long with its line end; the page has to follow it
    // directly.
    EXPECT_EQ(ps.substr(endProlog + 5, turn.size()), turn);
    const std::string after = ps.substr(endProlog + 5 + turn.size());
    ASSERT_EQ(after.rfind("0.00 0.00 0.00 1.00 k\r\nnewpath\r\n", 0), 0u) << after;
    const std::string path = lineAfter(after, "clip\r\n*u \r\n");
    ASSERT_FALSE(path.empty()) << after;
    std::vector<std::string> lines;
    // Splits at each line end; text behind the last one is left out. The first entry is the clip
    // line that was searched for, so the path starts at index 1.
    for (size_t at = 0, end; (end = path.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(path.substr(at, end - at));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[1], "*u ");
    EXPECT_EQ(lines[2].substr(lines[2].size() - 2), " m");
    // Four lines after the move: the square's sides, the last one back to the start.
    for (int i = 3; i < 7; ++i)
        EXPECT_EQ(lines[size_t(i)].substr(lines[size_t(i)].size() - 2), " L");
    EXPECT_EQ(lines[7], "f ");
    EXPECT_EQ(lines[8], "*U ");

    // 100 mm² at 10 pixels a millimetre.
    const kaltest::GreyImage image = kaltest::renderGrey(psFile, 254, dir_);
    ASSERT_GT(image.width, 0);
    EXPECT_NEAR(double(image.darkCount()), 10000, 100);
}

// Plug-ins may change the colour of every object a PostScript print writes; an export's colours
// are the program's own.
TEST_F(PrintTest, AColourListenerChangesThePrintedColourButNotAnExport) {
    useSettings("");
    DocObject* obj = square(10, 10, 10);
    obj->colour = 0xFF0000;  // unnamed: offered in whole percent
    // Static because the listener is a plain function without captures. The count is therefore set
    // to zero before each use.
    static int calls;
    static ColourEntry offered;
    calls = 0;
    ListNode* listener = message_register(
        [](uint32_t code, intptr_t data, void*) -> int32_t {
            // The listener answers 0 to the other messages of its class, which leaves them
            // untouched.
            if (code != MSG_PS_OBJECT_COLOUR) return 0;
            ++calls;
            auto* rec = reinterpret_cast<BusJobRecord*>(data);
            EXPECT_EQ(rec->header.tag, BUSREC_JOB);
            EXPECT_EQ(rec->header.size, int32_t(sizeof(BusJobRecord)));
            auto* entry = reinterpret_cast<ColourEntry*>(rec->value);
            // Copied before the entry is overwritten, since the change is made in the sender's own
            // record.
            offered = *entry;
            entry->cyan = 100;
            entry->magenta = entry->yellow = entry->black = 0;
            // The listener has put pure cyan in the entry and reports the change by returning 1.
            return 1;
        },
        MSG_CLASS_JOB, 0, nullptr);
    ASSERT_NE(listener, nullptr);
    openPrinter();
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(calls, 1);
    // Full red is offered as 99 percent magenta and yellow, while the export further down writes
    // the same colour as 1.00.
    EXPECT_EQ(offered.magenta, 99);
    EXPECT_EQ(offered.yellow, 99);
    EXPECT_NE(kaltest::readFile(psFile).find("1.00 0.00 0.00 0.00 k\r\n"), std::string::npos);
    // The export that follows must run without the printer as the output device.
    prn_closePrintDevice();

    calls = 0;
    const std::string eps = dir_ + "/x.EPS";
    ASSERT_EQ(exp_exportFile(doc.get(), eps.c_str(), EXP_TYPE_EPS, 1.0, nullptr), EXP_OK);
    // The listener is still registered here, so a count of zero shows that the export did not ask
    // it.
    EXPECT_EQ(calls, 0);
    EXPECT_NE(kaltest::readFile(eps).find("0.00 1.00 1.00 0.00 k\r\n"), std::string::npos);
    message_unregister(listener);
}

TEST_F(PrintTest, ASplineRunPrintsAsBezierCurvesAlongTheSameOutline) {
    // A blob in a 100 x 100 frame: from the left, a spline run through the top, the right and
    // the bottom back to its start; printed at 60 x 60 mm.
    const std::vector<kaltest::CompactRec> blob = {
        {1, 0, 50}, {5, 50, 100}, {5, 100, 50}, {5, 50, 0}, {2, 0, 50}};
    useSettings("");
    outline(doc.get(), 10, 10, 60, 60, blob, 100);
    openPrinter();
    ASSERT_EQ(prn_record()->isPostScript, 1);
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    prn_closePrintDevice();
    const std::string ps = kaltest::readFile(psFile);
    // Four segments, four curves; nothing of the outline is a line.
    const std::string path = lineAfter(ps, "clip\r\n*u \r\n");
    size_t curves = 0, lines = 0;
    for (size_t at = 0, end; (end = path.find("\r\n", at)) != std::string::npos; at = end + 2) {
        const std::string line = path.substr(at, end - at);
        if (line.size() > 2 && line.substr(line.size() - 2) == " c") ++curves;
        if (line.size() > 2 && line.substr(line.size() - 2) == " L") ++lines;
    }
    EXPECT_EQ(curves, 4u) << path;
    EXPECT_EQ(lines, 0u) << path;
    // Rendered now, because the second job writes to the same output path.
    const kaltest::GreyImage curved = kaltest::renderGrey(psFile, 254, dir_);

    // The same spline sampled finely into a polygon of the same frame, printed the same way.
    ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    SplineWork& w = spline_module().splineWork;
    for (int32_t k = 0; k < 5; ++k) {
        // The same knots as the outline's, in frame units, so both prints come from one spline.
        w.knotX[SPLINE_FIRST_KNOT + k] = blob[size_t(k)].x;
        w.knotY[SPLINE_FIRST_KNOT + k] = blob[size_t(k)].y;
    }
    const int32_t end = spline_solve(SPLINE_FIRST_KNOT, SPLINE_FIRST_KNOT + 4, 0);
    std::vector<kaltest::CompactRec> polygon = {blob[0]};
    for (int32_t i = SPLINE_FIRST_KNOT; i < end; ++i)
        for (int j = 1; j <= 200; ++j) {
            // The parameter runs along the segment's chord: j = 200 gives the whole chord and so
            // lands on the next knot. Four segments of 200 steps and the start make 801 points.
            const double t = w.chord[i] * j / 200;
            polygon.push_back({2, float(w.knotX[i] + t * (w.bx[i] + t * (w.cx[i] + t * w.dx[i]))),
                               float(w.knotY[i] + t * (w.by[i] + t * (w.cy[i] + t * w.dy[i])))});
        }
    spline_freeWork();
    // Without this the page would hold the curved blob under the sampled one, and the comparison
    // could not fail where the polygon is smaller.
    obj_delete(doc.get(), doc->firstObject, 0, 1);
    outline(doc.get(), 10, 10, 60, 60, polygon, 100);
    openPrinter();
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    const kaltest::GreyImage sampled = kaltest::renderGrey(psFile, 254, dir_);

    ASSERT_GT(curved.width, 0);
    ASSERT_EQ(curved.width, sampled.width);
    ASSERT_EQ(curved.height, sampled.height);
    // The floor keeps two blank pages from passing as equal: about 216000 dark pixels are
    // expected.
    EXPECT_GT(sampled.darkCount(), 100000);  // about 0.6 of 60 x 60 mm at 10 pixels a mm
    int64_t differ = 0;
    for (int y = 0; y < curved.height; ++y)
        for (int x = 0; x < curved.width; ++x)
            differ += curved.dark(x, y) != sampled.dark(x, y);
    // Half a percent of the shape's area is left for pixels along the edge, where the two outlines
    // round differently.
    EXPECT_LT(double(differ), 0.005 * double(sampled.darkCount()));
}

TEST_F(PrintTest, AJobThePrinterDidNotTakeWholeIsAFailedJob) {
    useSettings("");
    square(10, 10, 10);
    // On Linux this device accepts being opened and refuses each write as if the disk were full.
    prn_module().targetPath = "/dev/full";
    openPrinter();
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_PORT_ERROR);
    // The failed job must not delete its target as if it were an unfinished file of its own.
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST_F(PrintTest, CopiesGoInPassesAndOnlyEnabledSegmentsBecomePages) {
    useSettings("");
    square(10, 10, 10);
    openPrinter();
    // Three copies at two a pass need two passes, the second one for the copy left over.
    plot().pageCount = 3;
    // The driver makes two copies a pass.
    prn_record()->deviceBegin = [](Document* d) -> int16_t {
        // The real step runs first and the copies are set afterwards, so it cannot overwrite the
        // value.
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
    // Set after the grid was calculated, so the choice applies to the new columns.
    plot().segmentEnable[0] = 1;
    plot().segmentEnable[1] = 0;
    plot().pageCount = 1;
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    const std::string ps = kaltest::readFile(psFile);
    EXPECT_NE(ps.find("%%Pages: 1\n"), std::string::npos);
    // The enabled page is also the last one counted: the disabled segment leaves neither a page
    // nor a gap.
    EXPECT_EQ(ps.find("%%Page: 2"), std::string::npos);
}

TEST_F(PrintTest, EpsBracketsNeedAPostScriptPrinter) {
    useSettings("");
    openPrinter();
    static std::string sent;
    sent.clear();
    output_writers().portWrite = [](PortSettings*, const void* data, int32_t) -> int32_t {
        // Reads the data as a zero-terminated string and ignores the length, which is enough for
        // these two words.
        sent += static_cast<const char*>(data);
        return 0;
    };
    EXPECT_EQ(svc_print_dispatch(SVC_PRINT_EPS_BEGIN, 0), 0);
    EXPECT_EQ(svc_print_dispatch(SVC_PRINT_EPS_END, 0), 0);
    EXPECT_EQ(sent, "BeginEPSFEndEPSF");
    // From here on the printer passes for one without PostScript: the brackets are refused with
    // -19 and nothing may be written.
    prn_record()->isPostScript = 0;
    sent.clear();
    EXPECT_EQ(svc_print_dispatch(SVC_PRINT_EPS_BEGIN, 0), -19);
    EXPECT_EQ(svc_print_dispatch(SVC_PRINT_EPS_END, 0), -19);
    // A code the dispatcher does not know answers -1, different from the refusal above.
    EXPECT_EQ(svc_print_dispatch(0x1105, 0), -1);
    EXPECT_EQ(sent, "");
}

TEST_F(PrintTest, ImageFlagsFollowThePrinterAndTheSettings) {
    // Each case gives the settings, whether the printer takes PostScript and the flags after the
    // job. Without PostScript no flag survives, whatever PSBITMAPS says, and NOPSBINARY wins over
    // PSBINARY.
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
            // Set after the real step, which works out the value for the actual printer; the rest
            // of the job then sees the case's choice.
            prn_record()->isPostScript = postScript;
            return began;
        };
        // The same start for each case, so a result of 0 shows that the job cleared the flag.
        prn_record()->psFlags = PRN_PS_BITMAPS;
        // A printer that is not PostScript draws: here it draws nothing.
        OutputServices s = output_services();
        s.openDrawingSink = [](const char*, const char*, const PrintPage&) {
            return std::unique_ptr<PrintSink>();
        };
        output_installServices(&s);
        // The job's own result is not checked, since without PostScript it gets no sink to draw
        // on.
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
        // Each message is noted, which lets the tests count set-ups against releases and see which
        // came last.
        messages.push_back(code);
        switch (code) {
            case MSG_PRINT_DRIVER_QUERY:
                *reinterpret_cast<int32_t*>(data) = 0x10000001;
                // Writing the plug-in's id and returning 1 is the claim; the id is later turned
                // into the listener by findPluginListener.
                return 1;
            case MSG_PRINT_DRIVER_HOOKS:
                // Asks for the raw output and no other step, so the program still produces the
                // PostScript itself.
                reinterpret_cast<BusPrintHooksRecord*>(data)->steps = PRN_HOOK_RAW_OUTPUT;
                return 0;
            case MSG_PRINT_DRIVER_SETUP: {
                auto* setup = reinterpret_cast<BusPrintSetupRecord*>(data);
                setup->flags = PRN_SETUP_POSTSCRIPT | 0x8;
                setup->paperWidth = 300;
                setup->paperHeight = 200;
                setup->xScale = setup->yScale = 10;
                // Four bytes: the three letters and the terminating zero.
                std::memcpy(setup->deviceName, "RIP", 4);
                return 0;
            }
            case MSG_PRINT_RAW_OUTPUT: {
                auto* out = reinterpret_cast<BusBytesRecord*>(data);
                // A length of 0 stands for a line of text, whose end the plug-in has to add
                // itself. Otherwise exactly that many bytes are taken, which may include zeros.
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
    // Must be installed before the printer is opened, because opening turns the claimed id into
    // the listener.
    s.findPluginListener = [](int32_t id) { return id == 0x10000001 ? Claimant::node : nullptr; };
    output_installServices(&s);
    square(10, 10, 10);
    openPrinter();
    EXPECT_EQ(prn_record()->claimingPlugin, Claimant::node);
    // The paper is the one the plug-in gave in its set-up, not the one from the settings.
    EXPECT_DOUBLE_EQ(settings().width, 300);
    EXPECT_STREQ(dev_module().plotterList[dev_module().currentDeviceIndex].name, "RIP");
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(Claimant::bytes.rfind("%!PS-Adobe-2.0 EPSF-1.2\r\n", 0), 0u);
    // The colour follows the prolog at once. The turn of the y axis that the program's own
    // PostScript file gets is absent here.
    EXPECT_NE(Claimant::bytes.find("2 M\r\n0.00 0.00 0.00 1.00 k\r\nnewpath\r\n"),
              std::string::npos);
    EXPECT_NE(Claimant::bytes.find("f \r\n*U \r\n%%Trailer\r\n% end\r\n"), std::string::npos);
    // Nothing of it went to the printer's own output.
    const std::string ps = kaltest::readFile(psFile);
    EXPECT_EQ(ps.find("gsave"), std::string::npos);
    EXPECT_EQ(ps.find("EPSF"), std::string::npos);
    prn_closePrintDevice();
    // Closing the device releases the plug-in, and no message may come after that.
    EXPECT_EQ(Claimant::messages.back(), MSG_PRINT_DRIVER_RELEASE);
    message_unregister(Claimant::node);
}

// Each allocation of the opening refused in turn, with and without a plug-in that claims the
// printer: each refusal answers PRN_ERR_NO_MEMORY with the plotter the output device as before
// and every plug-in set-up released, until the opening goes through.
TEST_F(PrintTest, OpeningThePrinterWithoutMemoryLeavesThePlotterAsItWas) {
    useSettings("");
    OutputServices s = output_services();
    s.findPluginListener = [](int32_t id) { return id == 0x10000001 ? Claimant::node : nullptr; };
    output_installServices(&s);
    for (bool claimed : {false, true}) {
        SCOPED_TRACE(claimed ? "claimed" : "own printer");
        Claimant::messages.clear();
        // Room for 64 codes is taken while allocations still succeed.
        Claimant::messages.reserve(64);  // the plug-in's own record takes no memory while refused
        Claimant::node =
            claimed ? message_register(Claimant::listen, MSG_CLASS_PRINT_DRIVER, 0, nullptr)
                    : nullptr;
        loadDevice("CMDLANGUAGE=1\nQUALFAKT=0.5\nFLAGS=16\n");
        plot().optFill = 0;
        PlotterSettings before;
        std::memcpy(static_cast<void*>(&before), &settings(), sizeof before);
        const int32_t flagsBefore = device().flags;
        const int32_t indexBefore = dev_module().currentDeviceIndex;
        // Starts as a refusal so that the loop is entered.
        int32_t result = PRN_ERR_NO_MEMORY;
        int refusals = 0;
        // Each round refuses an allocation further along than the last. The bound of 200 ends the
        // loop if the opening never succeeds, and the assertion after it then reports that.
        for (int64_t n = 0; n < 200 && result == PRN_ERR_NO_MEMORY; ++n) {
            kaltest::failAllocationAfter(n);
            result = prn_openPrintDevice();
            // Allowed again before anything is checked, because the test macros allocate memory
            // too.
            kaltest::allowAllocations();
            if (result != PRN_ERR_NO_MEMORY) break;
            ++refusals;
            EXPECT_EQ(prn_record(), nullptr);
            EXPECT_EQ(std::memcmp(&before, &settings(), sizeof before), 0);
            EXPECT_EQ(device().flags, flagsBefore);
            EXPECT_STREQ(device().strInit, "IN;");
            EXPECT_EQ(dev_module().currentDeviceIndex, indexBefore);
            // The writers must be back on the plotter's side as well, not just the device record.
            EXPECT_EQ(output_writers().isPrinting, 0);
            EXPECT_EQ(plot().optFill, 0);
            const auto sent = [](uint32_t code) {
                return std::count(Claimant::messages.begin(), Claimant::messages.end(), code);
            };
            // A set-up that was reached needs its release even if a later allocation fails. For
            // the own printer both counts are 0.
            EXPECT_EQ(sent(MSG_PRINT_DRIVER_SETUP), sent(MSG_PRINT_DRIVER_RELEASE));
        }
        EXPECT_GE(refusals, 2);  // the record, and what the printer or the plug-in brings
        ASSERT_EQ(result, PRN_DONE);
        // Null for the own printer, the listener's node for the claimed one.
        EXPECT_EQ(prn_record()->claimingPlugin, Claimant::node);
        EXPECT_DOUBLE_EQ(device().qualFakt, 1.2);
        prn_closePrintDevice();
        if (Claimant::node) message_unregister(Claimant::node);
    }
}

}  // namespace

namespace {

TEST_F(PrintTest, PaperComesFromTheSettingsWithUserSizesInTenthsOfAMillimetre) {
    // PageSize is in points, 72 to the inch: 210 mm / 25.4 * 72 = 595.28. In the landscape case
    // the settings report 420 x 297 mm while PageSize stays 297 x 420 mm, or 841.89 x 1190.55
    // points.
    const struct {
        const char* settings;
        double width, height;
        const char* pageSize;
    } cases[] = {
        {"DRUCK_PAPERSIZE=256\r\nDRUCK_PAPERSIZE_X=2100\r\nDRUCK_PAPERSIZE_Y=2970\r\n", 210, 297,
         "[595.28 841.89]"},
        {"DRUCK_PAPERSIZE=256\r\nDRUCK_PAPERSIZE_X=1000\r\nDRUCK_PAPERSIZE_Y=500\r\n", 100, 50,
         "[283.46 141.73]"},
        // Landscape: the paper as it lies in the tray, the page turned onto it.
        {"DRUCK_PAPERSIZE=8\r\nDRUCK_ORIENTATION=2\r\n", 420, 297, "[841.89 1190.55]"},
        {"DRUCK_PAPERSIZE=1\r\n", 215.9, 279.4, "[612.00 792.00]"},
    };
    square(10, 10, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // The settings are replaced before the printer is opened, since the paper is read from
        // them at that point.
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
    useSettings("DRUCK_PAPERSIZE=9\r\nDRUCK_PRINTER=Vorher\r\n");
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    // The print system's per-user file is looked up below the home directory, so this keeps the
    // user's own file out of the test.
    setenv("HOME", dir_.c_str(), 1);
    std::filesystem::create_directories(dir_ + "/.cups");
    const std::string lpoptions = "Default Alpha\n";
    std::ofstream(dir_ + "/.cups/lpoptions") << lpoptions;

    OutputServices s = output_services();
    // The dialog starts from the stored choice, changes it in place and returns 1 to accept.
    s.pageSetupDialog = [](PrintSetupChoice* c) {
        EXPECT_EQ(c->paperSize, 9);
        EXPECT_STREQ(c->printer, "Vorher");  // the choice of an earlier run
        // Paper size 256 means a user size, with both sides in tenths: 2100 x 2970 is 210 x 297
        // mm.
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
    // Orientation 2 turns the user size: 210 x 297 mm are kept and the page comes out as 297 x
    // 210.
    EXPECT_DOUBLE_EQ(page.widthMm, 297);
    EXPECT_DOUBLE_EQ(page.heightMm, 210);
    // The chosen printer goes into the program's settings alone; the spooler's default file stays
    // byte for byte as it was.
    EXPECT_EQ(kaltest::readFile(dir_ + "/.cups/lpoptions"), lpoptions);

    s.pageSetupDialog = [](PrintSetupChoice* c) {
        // The dialog changes the choice and then returns 0. A cancelled change must not reach the
        // settings, so Beta is still stored afterwards.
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
    // The test is skipped, not failed, on a machine where the private server cannot be started.
    if (!cupsd.why().empty()) GTEST_SKIP() << "no private print server: " << cupsd.why();
    useSettings("DRUCK_PRINTER=kaltest\r\n");
    // Replaces the fixture's file target; the queue is the one named in the settings.
    prn_module().targetKind = PRN_TARGET_QUEUE;
    text_copy(doc->file.name, sizeof doc->file.name, "SIGN01.KAL");
    square(10, 10, 10);
    openPrinter();
    ASSERT_EQ(prn_record()->isPostScript, 1);
    EXPECT_STREQ(dev_module().plotterList[dev_module().currentDeviceIndex].name, "kaltest");
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    std::string job;
    // The spooler delivers in its own time. Each round asks for at least one byte more than the
    // last one brought, until the end mark is there or 100 rounds have passed.
    for (int i = 0; i < 100 && job.find("%%EOF\n") == std::string::npos; ++i)
        job = cupsd.captured(job.size() + 1);
    EXPECT_EQ(job.rfind("%!PS-Adobe-3.0\n", 0), 0u);
    EXPECT_NE(job.find("f \r\n*U \r\n"), std::string::npos);
    // The end mark with its line end is six characters, so nothing may follow it.
    EXPECT_EQ(job.substr(job.size() - 6), "%%EOF\n");
    EXPECT_EQ(cupsd.capturedTitle(), std::string(cfg_productName()) + " - SIGN01.KAL");

    // Without the queue the job does not start.
    cupsd.stop();
    // A queue that cannot be reached ends the job as cancelled, before printing starts, unlike the
    // failed write to a full device, which is a port error.
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_CANCELLED);
}

}  // namespace

namespace {

// A drawing printer that records what it is asked to draw.
struct DrawnCalls {
    // Static, so the record can still be read after the job has given up its sink.
    static inline std::vector<std::vector<int32_t>> fills;  // loop sizes of each fill
    static inline std::vector<std::vector<int32_t>> strokes;
    static inline std::vector<uint32_t> colours;
};

// Answers each call as a success and keeps what was drawn. Because it denies being PostScript, the
// job takes the drawing path, with fills and strokes instead of text.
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
    // Raw bytes are refused, since a drawing printer has no use for PostScript text.
    int32_t write(const void*, int32_t) override { return -1; }
    int setColour(uint32_t rgb) override {
        DrawnCalls::colours.push_back(rgb);
        return 1;
    }
    int fillLoops(const int32_t*, const int32_t* counts, int32_t loops) override {
        // Keeps the number of points in each loop and not the points themselves: a ring gives one
        // entry {5, 5}.
        DrawnCalls::fills.emplace_back(counts, counts + loops);
        return 1;
    }
    int strokeLine(const int32_t* xy, int32_t count) override {
        // The count is in points and each has two coordinates, so five points store ten numbers.
        DrawnCalls::strokes.emplace_back(xy, xy + 2 * count);
        return 1;
    }
    int setClip(const int32_t*) override { return 1; }

  private:
    PrintPage page_;
};

TEST_F(PrintTest, ADrawingPrinterFillsAllLoopsOfAnObjectAtOnceAndOutlinesThem) {
    // By default the ring is filled once and both loops are stroked. The setting removes the
    // strokes from a filled object, but an outline-only object keeps them, or nothing of it would
    // be printed.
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
        // The ring is shared by the cases, so the flag is cleared before the case's own value is
        // set.
        ring->flags = (ring->flags & ~OBJ_F_OUTLINE_ONLY) | c.objectFlags;
        useSettings(c.settings);
        // A PDF target is printed by drawing, so opening it asks for a drawing sink, which the
        // next hook supplies.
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
            // Both loops have to arrive in a single call; filled one after the other, the hole
            // would be painted over.
            EXPECT_EQ(DrawnCalls::fills[0], (std::vector<int32_t>{5, 5}));
        }
        ASSERT_EQ(DrawnCalls::strokes.size(), c.strokes);
        // The colour is set once and serves the fill and the strokes alike.
        EXPECT_EQ(DrawnCalls::colours, std::vector<uint32_t>{0xFF0000});
        if (c.strokes) {
            // Device pixels from the page's top: (x, 297 mm - y) at 600 dots an inch.
            const double scale = 600 * 0.03937007874;
            const std::vector<int32_t>& outer = DrawnCalls::strokes[0];
            // Ten numbers are five points: four corners and the first one again.
            ASSERT_EQ(outer.size(), 10u);
            // 10 mm at 23.622 pixels are about 236 pixels.
            EXPECT_NEAR(outer[2] - outer[0], 10 * scale, 2);
            // Rows count from the top of the page, so a corner 10 mm above the bottom lies 287 mm
            // down, at about row 6780.
            EXPECT_NEAR(outer[1], (297 - 10) * scale, 2);
            EXPECT_EQ(outer[8], outer[0]);
            EXPECT_EQ(outer[9], outer[1]);
        }
        prn_closePrintDevice();
    }
}

}  // namespace

namespace {

// The path of one object printed straight from the path buffer, its PostScript kept as lines.
class PrintPathTest : public PrintTest {
  protected:
    void SetUp() override {
        PrintTest::SetUp();
        useSettings("");
        openPrinter();
        // The opened record is overwritten with fixed values, so the tiling does not depend on the
        // printer's own scale and limits.
        PrintRecord* r = prn_record();
        r->isPostScript = 1;
        r->xScale = r->yScale = 10;
        r->xUnit = r->yUnit = 1e-9;
        r->capabilities[0] = 1;
        r->fillObjects = 1;
        // A low limit, so that paths of a few hundred points already have to be split into tiles.
        r->pointLimit = 100;
        plot().clipTolerance = 0.01;
        lines().clear();
        texts().clear();
        // Each write becomes one entry, which is why the tests can compare whole lines without
        // line ends.
        output_writers().portWrite = [](PortSettings*, const void* data, int32_t) -> int32_t {
            lines().push_back(static_cast<const char*>(data));
            return 0;
        };
        // Any pointer that is not null serves as the dialog here, because the text hook below
        // ignores it.
        prn_module().progressDialog = this;
        OutputServices s = output_services();
        s.setPrintProgressText = [](void*, const char* text) { texts().push_back(text); };
        s.askYesNo = [](int id, int) {
            // Records the question among the progress texts and answers yes, so tests can count
            // how often it was asked.
            texts().push_back("question " + std::to_string(id));
            return 1;
        };
        output_installServices(&s);
        ASSERT_EQ(cmdl_pathBufferOpen(doc.get(), PATHBUF_F_LOOP_BOXES), PATHBUF_OK);
    }
    void TearDown() override {
        // It points at this fixture, so it is cleared before the object goes away.
        prn_module().progressDialog = nullptr;
        cmdl_pathBufferClose();
        PrintTest::TearDown();
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    void add(int32_t code, double x, double y) {
        // Callers give x and y; the buffer takes points with y first.
        const double p[2] = {y, x};
        cmdl_pathBufferAdd(doc.get(), code, p);
    }
    // A closed polygon of n records around (50, 50).
    void circle(int32_t n, double radius) {
        for (int32_t i = 0; i < n; ++i) {
            // The remainder brings the last record back to angle 0, so the loop closes exactly and
            // not just within rounding. With n = 100 there are 99 different points.
            const double a = 2 * M_PI * (i % (n - 1)) / (n - 1);
            add(i == 0 ? 1 : 2, 50 + radius * std::cos(a), 50 + radius * std::sin(a));
        }
    }
    void print() {
        // Code 0 with no point marks the end of the path and has to be in the buffer before it is
        // printed.
        cmdl_pathBufferAdd(doc.get(), 0, nullptr);
        prn_emitPath(doc.get(), nullptr);
    }
    // The tile clips: left, bottom, right, top in output units (the whole area's clips left out).
    std::vector<std::array<double, 4>> tiles() const {
        std::vector<std::array<double, 4>> out;
        for (size_t i = 0; i + 3 < lines().size(); ++i) {
            // A tile's clip is a newpath followed by its corners. One that starts at 0.00 0.00 is
            // taken for the whole area and skipped.
            if (lines()[i] != "newpath" || lines()[i + 1] == "0.00 0.00 m") continue;
            std::array<double, 4> t{};
            std::sscanf(lines()[i + 1].c_str(), "%lf %lf", &t[0], &t[1]);
            // Two entries further on stands the opposite corner, so the two lines together give
            // the rectangle.
            std::sscanf(lines()[i + 3].c_str(), "%lf %lf", &t[2], &t[3]);
            out.push_back(t);
        }
        return out;
    }
};

TEST_F(PrintPathTest, RowsOfTilesFollowTheRecordCount) {
    // The limit is 100 records: 99 still go out as one band, 100 need two rows and 500 need four.
    // An object that is not filled is not tiled, however long it is.
    const struct {
        int32_t records;
        int16_t fill;
        const char* last;
    } cases[] = {
        {100, 1, "Band# 2/2"},
        {500, 1, "Band# 4/4"},
        {500, 0, "Band# 1/1"},
        {99, 1, "Band# 1/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        texts().clear();
        // Empties the buffer for the next case without closing it.
        cmdl_pathBufferReset();
        prn_record()->fillObjects = c.fill;
        circle(c.records, 40);
        print();
        ASSERT_FALSE(texts().empty());
        EXPECT_EQ(texts().back(), c.last);
        // The count of bands starts at 1 in each case, whatever the total.
        EXPECT_EQ(texts().front().substr(0, 7), "Band# 1");
    }
}

TEST_F(PrintPathTest, AnOverflowingTileIsRetriedNarrowerAndAHalfEmptyOneWidensTheNext) {
    // 250 points packed along the bottom edge between x 0 and 40, then the square's other sides.
    add(1, 0, 0);
    // The points are 0.16 apart, so a tile over this stretch soon holds more than the 100 allowed,
    // while the rest of the square is nearly empty.
    for (int i = 1; i <= 250; ++i)
        add(2, 40.0 * i / 250, 0);
    add(2, 100, 0);
    add(2, 100, 100);
    add(2, 0, 100);
    add(2, 0, 0);
    print();
    const auto t = tiles();
    ASSERT_GE(t.size(), 4u);
    bool retried = false, widened = false;
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        const double w = t[i][2] - t[i][0], next = t[i + 1][2] - t[i + 1][0];
        // A retry keeps the lower left corner and takes 0.8 of the width, for example 800 after
        // 1000.
        if (t[i + 1][0] == t[i][0] && t[i + 1][1] == t[i][1] && std::abs(next - 0.8 * w) < 2)
            retried = true;
        // A widened tile starts where the one before it ended and is 1.25 times as wide.
        if (std::abs(t[i + 1][0] - t[i][2]) < 2 && std::abs(next - 1.25 * w) < 2) widened = true;
    }
    EXPECT_TRUE(retried);
    EXPECT_TRUE(widened);
    // The question is for objects that cannot be tiled at all; here narrowing is enough.
    EXPECT_EQ(std::count(texts().begin(), texts().end(), "question 2045"), 0);
}

TEST_F(PrintPathTest, RetriesEndAndTheObjectComesOutUnfilled) {
    // More points than the limit on one spot: no tile is ever small enough.
    add(1, 0, 0);
    // The 300 points alternate between two places 1e-7 apart, so narrowing a tile does not bring
    // their number under the limit.
    for (int i = 0; i < 300; ++i)
        add(2, 50 + (i % 2) * 1e-7, 50);
    add(2, 100, 0);
    add(2, 0, 0);
    print();
    // Asked once for the object, not again for each tile that fails.
    EXPECT_EQ(std::count(texts().begin(), texts().end(), "question 2045"), 1);
    // The answer yes turns filling off, and the object is then printed as one band that ends in a
    // stroke.
    EXPECT_EQ(prn_record()->fillObjects, 0);
    EXPECT_EQ(lines().back(), "stroke ");
    EXPECT_EQ(texts().back(), "Band# 1/1");
}

TEST_F(PrintPathTest, ALoopIsCutToTheTileWithTheCornersItWalkedPast) {
    // Inside, out across the top, back across the right side, inside.
    PrintRecord* r = prn_record();
    const Box tile{10, 0, 0, 10};
    // The corners have to be set before the first record, since they replace the points the path
    // walks past outside the tile.
    prn_setTileCorners(tile);
    // Tolerance and crossing are cleared, so nothing remains from an earlier path.
    r->clip.tolerance = 0;
    r->clip.crossing = 0;
    std::vector<PathRecord> out;
    const PathRecord path[] = {{1, 5, 5}, {2, 5, 15}, {2, 15, 15}, {2, 15, 5}, {2, 5, 5}};
    // The records go in one at a time, so what the clipping knows of the path so far has to carry
    // over between calls.
    for (const PathRecord& p : path)
        prn_clipToTile(&p, 1, out);
    // The point (15, 15) lies beyond both the top and the right edge and becomes the corner (10.5,
    // 10.5), half a unit outside the tile. Points beyond a single edge, such as (5, 15), stay as
    // they are.
    const std::vector<std::array<double, 2>> expected = {
        {5, 5}, {5, 15}, {10.5, 10.5}, {15, 5}, {5, 5}};
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_DOUBLE_EQ(out[i].x, expected[i][0]) << i;
        EXPECT_DOUBLE_EQ(out[i].y, expected[i][1]) << i;
    }
    EXPECT_EQ(out[0].code, 1);
}

TEST_F(PrintPathTest, SplineSegmentsBecomeBezierCurvesThroughTheSamePoints) {
    ASSERT_EQ(spline_allocWork(SPLINE_WORK_ENTRIES), 1);
    SplineWork& w = spline_module().splineWork;
    const double knots[4][2] = {{0, 0}, {10, 5}, {20, -3}, {35, 8}};
    for (int k = 0; k < 4; ++k) {
        w.knotX[2 + k] = knots[k][0];
        w.knotY[2 + k] = knots[k][1];
    }
    const int32_t last = spline_solve(2, 5, 0);
    cmdl_pathBufferReset();
    prn_psCurve(doc.get(), 2, last, 0);
    std::vector<PathRecord> recs;
    ASSERT_EQ(cmdl_pathBufferReadAll(&recs), PATHBUF_OK);
    // Each segment gives three records: two control points with code 9 and the end point with code
    // 8. The start is not repeated, as the previous record already holds it.
    ASSERT_EQ(recs.size(), size_t(3 * (last - 2)));
    for (int32_t i = 2; i < last; ++i) {
        const PathRecord* b = &recs[size_t(3 * (i - 2))];
        EXPECT_EQ(b[0].code, 9);
        EXPECT_EQ(b[1].code, 9);
        EXPECT_EQ(b[2].code, 8);
        const double s = w.chord[i];
        for (double u : {0.0, 0.5, 1.0}) {
            // The spline runs over its chord length and the Bezier curve over 0 to 1, so u = 0.5
            // is compared with half the chord.
            const double t = u * s;
            const double sx = w.knotX[i] + w.bx[i] * t + w.cx[i] * t * t + w.dx[i] * t * t * t;
            const double sy = w.knotY[i] + w.by[i] * t + w.cy[i] * t * t + w.dy[i] * t * t * t;
            const double v = 1 - u;
            // The standard cubic weights follow; at u = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
            const double bx = v * v * v * w.knotX[i] + 3 * v * v * u * b[0].x +
                              3 * v * u * u * b[1].x + u * u * u * b[2].x;
            const double by = v * v * v * w.knotY[i] + 3 * v * v * u * b[0].y +
                              3 * v * u * u * b[1].y + u * u * u * b[2].y;
            EXPECT_NEAR(bx, sx, 1e-9);
            EXPECT_NEAR(by, sy, 1e-9);
        }
    }
    spline_freeWork();
}

// Tiled and whole prints of the same filled object, rendered.
class TiledRenderTest : public PrintTest {
  protected:
    kaltest::GreyImage render(int32_t limit) {
        openPrinter();
        // Set after the printer is opened and before the job, which then splits paths that exceed
        // it.
        plot().psLimit = limit;
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        // Closed after each render, so that the next one opens a fresh record for its own limit.
        prn_closePrintDevice();
        return kaltest::renderGrey(psFile, 300, dir_);
    }
    // Tiled against whole: under 0.1 % of the object's pixels differ, and at the points given as
    // fractions of the object's extent both agree with the expectation.
    void compare(const std::vector<std::array<double, 3>>& probes) {
        useSettings("");
        // A limit of 100000 is far above the few hundred points of the objects here, so this print
        // is the untiled reference.
        const kaltest::GreyImage whole = render(100000);
        const kaltest::GreyImage tiled = render(100);
        ASSERT_GT(whole.width, 0);
        ASSERT_EQ(tiled.width, whole.width);
        // The tiled print clips to more than the page.
        const std::string ps = kaltest::readFile(psFile);
        size_t clips = 0;
        for (size_t at = 0; (at = ps.find("initclip", at)) != std::string::npos; ++at)
            ++clips;
        // Proves that the second print was really tiled; otherwise two equal prints would show
        // nothing.
        EXPECT_GT(clips, 4u);
        int64_t differ = 0;
        // The extent starts out inverted, so the first dark pixel sets all four sides.
        int x0 = whole.width, x1 = 0, y0 = whole.height, y1 = 0;
        for (int y = 0; y < whole.height; ++y)
            for (int x = 0; x < whole.width; ++x) {
                differ += whole.dark(x, y) != tiled.dark(x, y);
                if (whole.dark(x, y)) {
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x);
                    y0 = std::min(y0, y);
                    y1 = std::max(y1, y);
                }
            }
        EXPECT_LT(double(differ), 0.001 * double(whole.darkCount()));
        for (const auto& p : probes) {
            // Fractions count from the object's lower left, but image rows run downwards, so y is
            // measured up from the lowest dark row.
            const int x = x0 + int(p[0] * (x1 - x0)), y = y1 - int(p[1] * (y1 - y0));
            EXPECT_EQ(whole.dark(x, y), p[2] != 0) << p[0] << " " << p[1];
            EXPECT_EQ(tiled.dark(x, y), p[2] != 0) << p[0] << " " << p[1];
        }
    }
};

std::vector<kaltest::CompactRec> polygon(double cx, double cy, double r, int n) {
    std::vector<kaltest::CompactRec> pts;
    for (int i = 0; i <= n; ++i) {
        // The remainder makes the last of the n + 1 points equal to the first.
        const double a = 2 * M_PI * (i % n) / n;
        pts.push_back(
            {int16_t(i == 0 ? 1 : 2), float(cx + r * std::cos(a)), float(cy + r * std::sin(a))});
    }
    return pts;
}

TEST_F(TiledRenderTest, ARingPrintsTheSameInTilesWithItsHoleEmpty) {
    std::vector<kaltest::CompactRec> ring = polygon(50, 50, 48, 150);
    const std::vector<kaltest::CompactRec> hole = polygon(50, 50, 22, 150);
    // Both loops go into one object, 302 points in all, so a limit of 100 forces tiles.
    ring.insert(ring.end(), hole.begin(), hole.end());
    outline(doc.get(), 10, 10, 80, 80, ring, 100);
    // The point (0.5, 0.1) is 0.4 * 96 = 38.4 from the middle, between the radii 22 and 48 and so
    // in the ring.
    compare({{0.5, 0.5, 0}, {0.5, 0.1, 1}, {0.1, 0.5, 1}, {0.9, 0.5, 1}});
}

TEST_F(TiledRenderTest, ARingOfCurvesPrintsTheSameInTilesWithItsHoleEmpty) {
    // Two spline runs of 40 knots each around the middle, more curve records than a tile takes:
    // the outer ring and its hole.
    std::vector<kaltest::CompactRec> ring;
    for (double r : {48.0, 22.0})
        for (int i = 0; i <= 40; ++i) {
            const double a = 2 * M_PI * (i % 40) / 40;
            // The first point starts the loop, the 41st closes it, and those between are spline
            // knots.
            ring.push_back({int16_t(i == 0    ? 1
                                    : i == 40 ? 2
                                              : 5),
                            float(50 + r * std::cos(a)), float(50 + r * std::sin(a))});
        }
    outline(doc.get(), 10, 10, 80, 80, ring, 100);
    // The last probe is a diagonal one: 24 * 1.414 = 33.9 from the middle, still between the two
    // radii.
    compare({{0.5, 0.5, 0}, {0.5, 0.1, 1}, {0.1, 0.5, 1}, {0.9, 0.5, 1}, {0.75, 0.75, 1}});
}

TEST_F(TiledRenderTest, AnLShapedLoopFillsNoTileOutsideIt) {
    // The L along the left and bottom sides, its edges cut into short steps.
    const double corners[7][2] = {{0, 0},    {100, 0}, {100, 30}, {30, 30},
                                  {30, 100}, {0, 100}, {0, 0}};
    std::vector<kaltest::CompactRec> l{{1, 0, 0}};
    // Six edges of 20 steps and the start make 121 records, which is just over the limit of 100.
    for (int k = 1; k < 7; ++k)
        for (int s = 1; s <= 20; ++s) {
            const double f = s / 20.0;
            l.push_back({2, float(corners[k - 1][0] + f * (corners[k][0] - corners[k - 1][0])),
                         float(corners[k - 1][1] + f * (corners[k][1] - corners[k - 1][1]))});
        }
    outline(doc.get(), 10, 10, 80, 80, l, 100);
    // The first probe lies in the notch: inside the object's extent but outside the loop, where a
    // tile that holds no edge could be filled by mistake.
    compare({{0.75, 0.75, 0}, {0.15, 0.75, 1}, {0.75, 0.15, 1}, {0.15, 0.15, 1}});
}

}  // namespace

namespace {

// A bitmap as the printer sees it through the bitmap services.
struct FakeBitmap {
    PrintBitmapInfo info;
    std::vector<std::vector<uint8_t>> rows;  // bottom first
    // Three bytes an entry, in the order red, green, blue.
    std::vector<uint8_t> palette;
};

class PrintBitmapTest : public PrintPathTest {
  protected:
    void SetUp() override {
        PrintPathTest::SetUp();
        OutputServices s = output_services();
        s.bitmapInfo = [](const void* b, PrintBitmapInfo* info) {
            *info = static_cast<const FakeBitmap*>(b)->info;
            return 0;
        };
        s.bitmapRow = [](const void* b, int32_t row, uint8_t* buffer, int32_t size) {
            const auto& r = static_cast<const FakeBitmap*>(b)->rows[size_t(row)];
            // Copies the smaller of the row and the buffer, so neither is overrun if their sizes
            // differ.
            std::memcpy(buffer, r.data(), std::min(r.size(), size_t(size)));
            return 0;
        };
        s.bitmapPalette = [](const void* b, uint8_t* rgb, int32_t entries) {
            const auto& p = static_cast<const FakeBitmap*>(b)->palette;
            std::memcpy(rgb, p.data(), std::min(p.size(), size_t(3 * entries)));
            return 0;
        };
        s.bitmapDraw = [](const void*, const int16_t rect[4]) {
            // Keeps the rectangle of the latest call; an empty list means the service did not
            // draw.
            drawn().assign(rect, rect + 4);
            return 0;
        };
        output_installServices(&s);
        drawn().clear();
        prn_record()->psFlags |= PRN_PS_BITMAPS;
    }
    static std::vector<int16_t>& drawn() {
        static std::vector<int16_t> d;
        return d;
    }
    // A whole print job of a square with the settings, the bitmap over 30..50 x 40..50 mm at the
    // end of its page.
    void printJob(const FakeBitmap* bitmap, const std::string& settingsLines) {
        // The base fixture's dialog and its altered record are dropped first, so the job runs on a
        // newly opened printer and writes to the file.
        prn_module().progressDialog = nullptr;
        prn_closePrintDevice();
        useSettings(settingsLines);
        square(10, 10, 10);
        openPrinter();
        static const FakeBitmap* image;
        image = bitmap;
        prn_record()->pageEnd = [](Document* d) -> int16_t {
            // Drawn before the real step ends the page, so the image still belongs to it.
            prn_drawBitmap(image, Box{50, 30, 40, 50});
            return prn_pageEnd(d);
        };
        ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    }
    // The image's data lines: between "ifelse" and the blank line.
    std::vector<std::string> dataLines() const {
        // Without an image the marker is not found, and the result is an empty list.
        const auto from = std::find(lines().begin(), lines().end(), "ifelse");
        const auto to = std::find(from, lines().end(), " ");
        return from == lines().end() ? std::vector<std::string>{}
                                     : std::vector<std::string>(from + 1, to);
    }
};

TEST_F(PrintBitmapTest, PixelsBecomeHexRowsOfTheImagesWidth) {
    char out[8] = {};
    ASSERT_EQ(prn_hexLab(50, -10, 0, false, out), 6u);
    // Lightness stays as it is, 50 being hex 32. The two signed values are raised by 128, so -10
    // becomes 118, hex 76, and 0 becomes hex 80.
    EXPECT_EQ(std::string(out, 6), "327680");
    // In binary the same pixel takes three bytes instead of six digits.
    ASSERT_EQ(prn_hexLab(50, -10, 0, true, out), 3u);
    EXPECT_EQ(uint8_t(out[1]), 118);

    const Box place{20, 10, 10, 30};
    // In the 1-bit case A5 40 reads 1010 0101 01 for the ten pixels, and the padding bits are
    // ignored. BGR bytes 1, 2, 3 come out as 030201. In the Lab case F6 is -10 and gives 76, and
    // 10 gives 138, hex 8A. CMYK bytes keep their order.
    const struct {
        const char* name;
        FakeBitmap bitmap;
        std::vector<std::string> rows;
    } cases[] = {
        // 1 bit, 10 pixels: set bits take palette entry 1, most significant bit first.
        {"1 bit",
         {{10, 2, 1, 0, 2}, {{0xA5, 0x40, 0, 0}, {0xFF, 0xC0, 0, 0}}, {0, 0, 0, 255, 255, 255}},
         {"FFFFFF000000FFFFFF000000000000FFFFFF000000FFFFFF000000FFFFFF",
          "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}},
        {"24 bit BGR", {{2, 1, 24, 0, 0}, {{1, 2, 3, 4, 5, 6, 0, 0}}, {}}, {"030201060504"}},
        {"Lab", {{1, 1, 24, PRN_BITMAP_LAB, 0}, {{200, 0xF6, 10, 0}}, {}}, {"C8768A"}},
        {"CMYK", {{2, 1, 32, 0, 0}, {{1, 2, 3, 4, 5, 6, 7, 8}}, {}}, {"0102030405060708"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lines().clear();
        ASSERT_EQ(prn_drawBitmap(&c.bitmap, place), 0);
        EXPECT_EQ(dataLines(), c.rows);
        const bool cmyk = c.bitmap.info.bits == 32;
        // Six digits a pixel, or eight for CMYK. The row's padding bytes must not appear.
        for (const std::string& row : dataLines())
            EXPECT_EQ(row.size(), size_t((cmyk ? 8 : 6) * c.bitmap.info.width));
        EXPECT_NE(
            std::find(lines().begin(), lines().end(),
                      cmyk ? "/DataSource {read32} >> image}" : "/DataSource  {read24} >> image}"),
            lines().end());
        EXPECT_EQ(lines().back(), "% END of BITMAP");
    }
    // When the image goes out as PostScript, the bitmap service must not draw it a second time.
    EXPECT_TRUE(drawn().empty());
}

TEST_F(PrintBitmapTest, AnImageRendersAtTheSizeOfItsPlacement) {
    // Through a whole PostScript job: a red image of 4 x 2 pixels over 20 x 10 mm.
    FakeBitmap red{
        {4, 2, 24, 0, 0}, {std::vector<uint8_t>(12, 0), std::vector<uint8_t>(12, 0)}, {}};
    for (auto& row : red.rows)
        for (size_t i = 2; i < row.size(); i += 3)
            row[i] = 255;
    printJob(&red, "");
    const kaltest::GreyImage page = kaltest::renderGrey(psFile, 100, dir_);
    ASSERT_GT(page.width, 0);
    // The red reads as a middle grey: 20 x 10 mm at 100 dots an inch, about 3100 pixels, besides
    // the black square.
    int64_t grey = 0;
    // The bounds leave out the black square and the white paper, so the image alone is counted.
    for (uint8_t p : page.pixels)
        grey += p > 100 && p < 200;
    EXPECT_NEAR(double(grey), 20 * 10 / (25.4 * 25.4) * 10000, 200);
}

TEST_F(PrintBitmapTest, WithoutPostScriptImagesTheBitmapServiceDraws) {
    PrintRecord* r = prn_record();
    // Clears the flag that this fixture set; the printer is otherwise unchanged.
    r->psFlags &= ~PRN_PS_BITMAPS;
    plot().segRect = Box{100, 0, 0, 100};
    FakeBitmap b{{1, 1, 24, 0, 0}, {{0, 0, 0, 0}}, {}};
    ASSERT_EQ(prn_drawBitmap(&b, Box{20, 10, 10, 30}), 0);
    const double h = settings().height;
    // The rectangle is left, top, right, bottom at 10 units a millimetre, with y counted from the
    // top of the page: on a height of 297 mm, 20 mm becomes 2770 and 10 mm becomes 2870.
    EXPECT_EQ(drawn(),
              (std::vector<int16_t>{100, int16_t((h - 20) * 10), 300, int16_t((h - 10) * 10)}));
    EXPECT_TRUE(lines().empty());

    // A PostScript job with PSBITMAPS=0 leaves its bitmaps to the service.
    drawn().clear();
    // The same choice made through the settings and a whole job, where the record's flags are
    // worked out anew.
    printJob(&b, "PSBITMAPS=0\r\n");
    EXPECT_EQ(drawn().size(), 4u);
    EXPECT_EQ(kaltest::readFile(psFile).find("BITMAP"), std::string::npos);
}

}  // namespace
