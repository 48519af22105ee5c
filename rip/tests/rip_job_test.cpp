// The job pipeline against recording fakes of the four parties: the order of the steps, how a
// step stops, the page report and the separation colour filter.
#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "core/colour_entry.h"
#include "job_host.h"
#include "rip/rip_job.h"

namespace {

using riptest::record;

// Runs whole print jobs with the interpreter, the output channel, the driver and the raster method
// replaced by functions that note their names in the host's trace. Such a function answers 0
// unless the test has put another answer under its name, which is how a failure is placed at a
// chosen step. A test sends plug-in messages or calls the rip_ functions, then takes the trace and
// compares it, so the order of the names is the result under test. Job log, report and colour
// filter are checked beside it. The document is an invented address that the fakes ignore.
auto* const kDocument = reinterpret_cast<Document*>(0x1234);

class PipelineTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        start();
        job_->active = 1;
        BusPrintSetupRecord setup{};
        send(MSG_PRINT_DRIVER_SETUP, &setup);
        // Comes after start and the setup message, so that the fakes replace whatever slots these
        // two have filled.
        installFakes();
    }
    void TearDown() override {
        // The composition lives in the module and not in the fixture, so the fakes would stay for
        // later tests if it were not reset.
        rip_jobModule() = RipJobModule{};
        JobTest::TearDown();
    }
    // Takes the way of the host: the record travels as an integer through the plug-in's single
    // entry point, and the message's answer comes back unchanged.
    int32_t send(uint32_t code, const void* data) {
        return plugin_entry(PLUG_OP_MESSAGE, intptr_t(code), reinterpret_cast<intptr_t>(data));
    }
    void installFakes() {
        JobOperations& o = job_->ops;
        o.psStart = [](Document*) { return record("psStart"); };
        o.psFinish = [](Document*) { return record("psFinish"); };
        o.psPageBegin = [](Document*) { return record("psPageBegin"); };
        o.psPageEnd = [](Document*) { return record("psPageEnd"); };
        o.outOpen = [](Document*) { return record("outOpen"); };
        o.outClose = [](Document*) { return record("outClose"); };
        o.outPageBegin = [](Document*) { return record("outPageBegin"); };
        o.outPageEnd = [](Document*) { return record("outPageEnd"); };
        o.drvBeginJob = [](void*) { return record("drvBeginJob"); };
        o.drvEndJob = [](void*) { return record("drvEndJob"); };
        o.drvBeginPage = [](void*) { return record("drvBeginPage"); };
        o.drvEndPage = [] { return record("drvEndPage"); };
        RasterMethod& m = job_->rasterMethod;
        // The page report prints this name on its Raster line.
        m.name = "PostScript";
        m.methodBeginJob = [](Document*) { return record("methodBeginJob"); };
        m.methodEndJob = [](Document*) { return record("methodEndJob"); };
        m.methodBeginPage = [](Document*) { return record("methodBeginPage"); };
        m.methodEndPage = [](Document*) { return record("methodEndPage"); };
        // These two belong to the module and not to the job's slots. They stand in for the
        // functions that write a page's PostScript, so no test here needs an interpreter's text.
        RipComposition& c = rip_jobModule().composition;
        c.psPageEnd = [](Document*, int32_t) { return record("rip_psPageEnd"); };
        c.psTestPage = [](const char*, int32_t) { return record("rip_psTestPage"); };
    }
    // The trace since the last call.
    std::vector<std::string> taken() {
        std::vector<std::string> t;
        // The swap empties the host's trace as well, so each comparison covers just the steps
        // since the one before.
        t.swap(host_.trace);
        return t;
    }
    // The same without the progress window.
    std::vector<std::string> parties() {
        std::vector<std::string> t = taken();
        // Progress entries are dropped by their common beginning, which covers both the opening
        // and the closing of the window.
        std::erase_if(t, [](const std::string& s) { return s.starts_with("progress"); });
        return t;
    }
    using Trace = std::vector<std::string>;
};

TEST_F(PipelineTest, StepsCallThePartiesInTheirOrder) {
    EXPECT_EQ(send(MSG_PRINT_DEVICE_BEGIN, kDocument), 0);
    // The channel opens before anything can write to it, and the interpreter starts last, when the
    // method and the driver are ready for its raster.
    EXPECT_EQ(taken(),
              (Trace{"progress opened", "outOpen", "methodBeginJob", "drvBeginJob", "psStart"}));
    EXPECT_EQ(send(MSG_PRINT_PAGE_BEGIN, kDocument), 0);
    // The host hears of the page after the four parties have begun it.
    EXPECT_EQ(taken(), (Trace{"outPageBegin", "drvBeginPage", "methodBeginPage", "psPageBegin",
                              "SVC_PRINT_PAGE_BEGIN"}));
    EXPECT_EQ(job_->pageCounter, 1);
    EXPECT_EQ(send(MSG_PRINT_PAGE_END, kDocument), 0);
    // The page's closing PostScript goes out first, while the interpreter and the output are both
    // still on the page. The output's own page end comes last, after the parties that may still
    // write to it.
    EXPECT_EQ(taken(), (Trace{"rip_psPageEnd", "SVC_PRINT_PAGE_END", "methodEndPage", "drvEndPage",
                              "psPageEnd", "outPageEnd"}));
    // The report and the commit follow the parties.
    EXPECT_NE(log().find("Raster   : PostScript\r\n"), std::string::npos);
    EXPECT_EQ(send(MSG_PRINT_DEVICE_END, kDocument), 0);
    // The interpreter finishes before the method and the driver, and the channel closes at the
    // very end.
    EXPECT_EQ(taken(),
              (Trace{"progress closed", "psFinish", "methodEndJob", "drvEndJob", "outClose"}));
}

TEST_F(PipelineTest, AStepStopsAtTheFirstNonzeroAnswer) {
    struct Case {
        const char* what;
        const char* answering;
        int32_t answer;
        int32_t result;
        Trace trace;
    };
    // Both answers stop the step, but with different results. A positive 5 ends it quietly and the
    // caller gets 0, while a negative -6 is handed on as the error. The traces show that psStart
    // is reached in neither case.
    const Case cases[] = {
        {"hook answering 5", "drvBeginJob", 5, 0, {"outOpen", "methodBeginJob", "drvBeginJob"}},
        {"failing method", "methodBeginJob", -6, -6, {"outOpen", "methodBeginJob"}},
    };
    for (const Case& c : cases) {
        host_.answers = {{c.answering, c.answer}};
        // Called directly and not by message, so the result is that of the step itself.
        EXPECT_EQ(rip_jobBegin(kDocument), c.result) << c.what;
        EXPECT_EQ(parties(), c.trace) << c.what;
    }
    host_.answers.clear();

    // Parties without job hooks are skipped.
    job_->ops.drvBeginJob = nullptr;
    job_->rasterMethod.methodBeginJob = nullptr;
    EXPECT_EQ(rip_jobBegin(kDocument), 0);
    EXPECT_EQ(parties(), (Trace{"outOpen", "psStart"}));

    // A job whose last page was cancelled: the interpreter refuses its close, the method and the
    // driver are skipped, the channel closes all the same.
    host_.answers = {{"psFinish", -11}};
    EXPECT_EQ(rip_jobEnd(kDocument), -11);
    EXPECT_EQ(taken(), (Trace{"progress closed", "psFinish", "outClose"}));
}

TEST_F(PipelineTest, WhileTheQueueSendsTheInterpreterIsNotStarted) {
    // The real channel function replaces the fake here. It refuses while the spooling flag is set,
    // so the trace holds no outOpen and nothing after it.
    job_->ops.outOpen = chan_outOpen;
    job_->flags |= JOB_FLAG_SPOOLING;
    EXPECT_EQ(send(MSG_PRINT_DEVICE_BEGIN, kDocument), CHAN_E_BUSY);
    EXPECT_EQ(taken(), (Trace{"progress opened"}));
    // Taken back before the teardown, so that the job does not end as one that is still sending.
    job_->flags &= ~uint32_t(JOB_FLAG_SPOOLING);
}

TEST_F(PipelineTest, TestPageLogsItsHeaderAndNoReport) {
    EXPECT_EQ(rip_printTestPage(PSSETUP_TEST_PAGE), 0);
    // One call runs a whole job with one page. The test page's PostScript goes out after the page
    // has begun and before its closing part; the rest is the same order as for a document.
    EXPECT_EQ(taken(), (Trace{"progress opened",
                              "outOpen",
                              "methodBeginJob",
                              "drvBeginJob",
                              "psStart",
                              "outPageBegin",
                              "drvBeginPage",
                              "methodBeginPage",
                              "psPageBegin",
                              "SVC_PRINT_PAGE_BEGIN",
                              "rip_psTestPage",
                              "rip_psPageEnd",
                              "SVC_PRINT_PAGE_END",
                              "methodEndPage",
                              "drvEndPage",
                              "psPageEnd",
                              "outPageEnd",
                              "progress closed",
                              "psFinish",
                              "methodEndJob",
                              "drvEndJob",
                              "outClose"}));
    // The whole log is compared, so a Device or Raster line of the page report would fail here.
    EXPECT_EQ(log(),
              "======================================\r\nJob : Testpage\r\n"
              "Date: 18.12.2026 Time: 12:30:05\r\n");
}

// A failed step of the test page still ends the job: no interpreter stays loaded, no port open.
TEST_F(PipelineTest, FailedTestPageStillEndsTheJob) {
    host_.answers = {{"psStart", -7}};
    // The first error is the result, although all the closing steps after it answer 0. No page
    // step appears in the trace, because the page was never begun.
    EXPECT_EQ(rip_printTestPage(PSSETUP_TEST_PAGE), -7);
    EXPECT_EQ(taken(),
              (Trace{"progress opened", "outOpen", "methodBeginJob", "drvBeginJob", "psStart",
                     "progress closed", "psFinish", "methodEndJob", "drvEndJob", "outClose"}));
}

TEST_F(PipelineTest, PageReportIsTheSameUnderAGermanLocale) {
    // Worked from the values set below: 210 x 297 mm is 0.06237 square metres. Composing takes 130
    // - 100 = 30 seconds and the RIP 190 - 130 = 60, together 90. 90 / 0.06237 is 1443 seconds for
    // a square metre, or 24 minutes and 3 seconds.
    const std::string expected =
        "======================================\r\nJob : Sign.KAL\r\n"
        "Date: 18.12.2026 Time: 12:30:05\r\n"
        "Device   : ENCAD NovaJET\r\nRaster   : PostScript\r\n"
        "Height   : 297 mm\r\nWidth    : 210 mm\r\nArea     : 0.06237 m\xB2\r\n"
        "PS-Time  : 00:00:30\r\nRIP-Time : 00:01:00\r\nTotal    : 00:01:30\r\n"
        "Time/m\xB2  : 00:24:03\r\n";
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        // A German locale would print the area with a decimal comma. A missing locale fails the
        // test, since the second round would otherwise prove nothing.
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale << " is missing";
        ASSERT_EQ(rip_jobBegin(kDocument), 0);
        ASSERT_EQ(rip_pageBegin(kDocument), 0);
        // Sizes and times are set after the page has begun, so that nothing in its beginning
        // replaces them.
        job_->pageWidth = 210;
        job_->pageHeight = 297;
        job_->composeStart = 100;
        job_->composeEnd = 130;
        job_->ripStart = 130;
        job_->ripEnd = 190;
        ASSERT_EQ(rip_pageEnd(kDocument, PSSETUP_DOCUMENT), 0);
        // The newest job stands first in the log, so in the second round the block of the first
        // still follows and just the beginning is compared.
        EXPECT_EQ(log().substr(0, expected.size()), expected) << locale;
        rip_jobEnd(kDocument);
    }
    std::setlocale(LC_ALL, "C");
}

// A stopped output and a failing page-end hook write no report.
TEST_F(PipelineTest, NoReportAfterAStopOrAFailedPageEnd) {
    ASSERT_EQ(rip_jobBegin(kDocument), 0);
    // The page end still succeeds and the job's header is logged; what is left out is the report.
    job_->outputAborted = 1;
    ASSERT_EQ(rip_pageEnd(kDocument, PSSETUP_DOCUMENT), 0);
    EXPECT_EQ(log().find("Device"), std::string::npos);
    EXPECT_NE(log().find("Job : Sign.KAL"), std::string::npos);

    ASSERT_EQ(rip_jobBegin(kDocument), 0);
    host_.answers = {{"drvEndPage", -4}};
    EXPECT_EQ(rip_pageEnd(kDocument, PSSETUP_DOCUMENT), -4);
    // Not committed: the log holds the first job only.
    EXPECT_EQ(log().find("Job : Sign.KAL"), log().rfind("Job : Sign.KAL"));
}

TEST_F(PipelineTest, SeparationFilterTurnsColoursIntoOnePlane) {
    auto* object = reinterpret_cast<DocObject*>(0x5678);
    struct Case {
        int32_t mode;
        bool withObject;
        int32_t driver;
        int32_t cmyk[4];
    };
    // Each colour starts as 10, 20, 30, 40. Modes 1 to 4 stand for black, cyan, magenta and
    // yellow. Without an object, mode 3 gives 0, 100, 0, 0, the full ink of its plane; with an
    // object it leaves the colour alone. Mode 5 gives full black in both cases, and mode 0 changes
    // nothing.
    const Case cases[] = {
        {3, false, DRV_ENCAD_NOVAJET, {0, 100, 0, 0}},
        {3, true, DRV_ENCAD_NOVAJET, {10, 20, 30, 40}},
        {2, false, DRV_ENCAD_NOVAJET, {100, 0, 0, 0}},
        {4, false, DRV_ENCAD_NOVAJET, {0, 0, 100, 0}},
        {1, false, DRV_ENCAD_NOVAJET, {0, 0, 0, 100}},
        {5, true, DRV_ENCAD_NOVAJET, {0, 0, 0, 100}},
        {5, false, DRV_ENCAD_NOVAJET, {0, 0, 0, 100}},
        {0, false, DRV_ENCAD_NOVAJET, {10, 20, 30, 40}},
        // A driver with colour models separates mode 5 itself.
        {5, false, DRV_ROLAND_HIFIJET, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        job_->separationMode = c.mode;
        job_->driverRecord = drv_handOut(c.driver);
        // The filter changes the colour in place through the record's pointer, so each case needs
        // fresh values.
        ColourEntry colour{};
        colour.cyan = 10;
        colour.magenta = 20;
        colour.yellow = 30;
        colour.black = 40;
        BusPsColourRecord rec{};
        rec.header = {BUSREC_OBJECT, int32_t(sizeof rec), nullptr, c.withObject ? object : nullptr};
        rec.colour = &colour;
        EXPECT_EQ(send(MSG_PS_OBJECT_COLOUR, &rec), 0);
        const int32_t got[4] = {colour.cyan, colour.magenta, colour.yellow, colour.black};
        EXPECT_EQ(std::vector<int32_t>(got, got + 4), std::vector<int32_t>(c.cmyk, c.cmyk + 4))
            << "mode " << c.mode << (c.withObject ? " with object" : "") << " row " << c.driver;
    }
    // A driver's own filter answers for it.
    DriverRecord* d = drv_handOut(DRV_ENCAD_NOVAJET);
    // With a filter of its own the driver decides, and its answer is returned as it is.
    d->colourFilter = [](intptr_t) { return 7; };
    job_->driverRecord = d;
    ColourEntry colour{};
    BusPsColourRecord rec{};
    rec.colour = &colour;
    EXPECT_EQ(rip_filterColour(&rec), 7);
    // The record was reached by pointer, so the test's filter is taken out again before the test
    // ends.
    d->colourFilter = nullptr;
}

TEST_F(PipelineTest, HostWritesReachTheirSlots) {
    job_->ops.psWrite = [](const void*, int32_t) { return record("psWrite"); };
    job_->ops.outWrite = [](const void*, int32_t) { return record("outWrite"); };
    // One record serves both messages; the message code alone decides whether the bytes go to the
    // interpreter or to the output.
    BusBytesRecord rec{{BUSREC_PRINT_OUTPUT, int32_t(sizeof rec), nullptr, nullptr}, "%!PS", 0};
    EXPECT_EQ(send(MSG_PRINT_RAW_OUTPUT, &rec), 0);
    EXPECT_EQ(send(MSG_PLOT_PORT_WRITE, &rec), 0);
    EXPECT_EQ(taken(), (Trace{"psWrite", "outWrite"}));
    // An inactive job answers 0 and does nothing: no slot is called and not even the progress
    // window opens.
    job_->active = 0;
    EXPECT_EQ(send(MSG_PRINT_RAW_OUTPUT, &rec), 0);
    EXPECT_EQ(send(MSG_PRINT_DEVICE_BEGIN, kDocument), 0);
    EXPECT_EQ(taken(), Trace{});
}

// The replaced slot captures nothing, so the path it receives leaves through this variable.
std::string g_sentPath;

TEST_F(PipelineTest, SentFileRunsAsAJobAndItsFolderIsKept) {
    RipComposition& c = rip_jobModule().composition;
    c.psTestPage = [](const char* path, int32_t flags) {
        g_sentPath = path;
        EXPECT_EQ(flags, PSSETUP_SEND_FILE);
        return record("rip_psTestPage");
    };
    // The first choice is refused, the dialog opens again.
    c.checkPsFile = [](const char*) {
        record("checkPsFile");
        // True accepts the file. After the first dialog the count is 1 and the file is refused;
        // after the second it is 2 and the same file passes.
        return riptest::g_jobHost->fileDialogs > 1;
    };
    host_.chosenFile = host_.dir + "/art.ps";
    EXPECT_EQ(rip_sendPsFile(PSSETUP_SEND_FILE), 0);
    // The message names the file without its folder.
    EXPECT_EQ(host_.messages, std::vector<std::string>{"art.ps: No valid PostScript file !"});
    EXPECT_EQ(g_sentPath, host_.dir + "/art.ps");
    const Trace trace = parties();
    // Guards the fixed indexes below.
    ASSERT_GE(trace.size(), 3u);
    EXPECT_EQ(trace[0], "checkPsFile");
    EXPECT_EQ(trace[1], "checkPsFile");
    EXPECT_NE(std::find(trace.begin(), trace.end(), "rip_psTestPage"), trace.end());
    EXPECT_EQ(trace.back(), "outClose");
    // What is kept is the folder alone, without the file name, as the place for the next dialog.
    EXPECT_EQ((host_.texts[{"Tintorel  ", "LastSendFileDir"}]), host_.dir);

    // Cancelled: nothing is printed.
    host_.chosenFile.clear();
    EXPECT_EQ(rip_sendPsFile(PSSETUP_SEND_FILE), -1);
    EXPECT_EQ(parties(), Trace{});
}

TEST_F(PipelineTest, DriversAreFoundByTheirExactName) {
    EXPECT_EQ(rip_driverIndexByName("SummaChrome"), 3);
    // The comparison minds upper and lower case; an empty or null name is answered with -1 like an
    // unknown one.
    EXPECT_EQ(rip_driverIndexByName("summachrome"), -1);
    EXPECT_EQ(rip_driverIndexByName(""), -1);
    EXPECT_EQ(rip_driverIndexByName(nullptr), -1);
}

}  // namespace
