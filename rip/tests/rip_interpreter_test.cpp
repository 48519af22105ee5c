// The interpreter binding against a fake interpreter: the start's calls and failures, what
// psWrite feeds and copies, the callbacks' log blocks and ticks, and a cancel.
#include <string>
#include <vector>

#include "band_capture.h"
#include "core/ui/progress.h"
#include "job_host.h"
#include "rip/rip_interpreter.h"
#include "rip/rip_progress.h"

namespace {

// Runs the interpreter binding without a real interpreter. The binding calls through a table of
// functions that write their names, or the data they receive, into one record reached by a global
// pointer, and answer with values a test sets beforehand. The fixture installs that table before
// the job starts. A test then calls the binding and reads the record, or calls the jaws_ps_
// callbacks itself and reads the log, the yields and the captured bands. Fed bytes and raster
// options have fields of their own and do not appear in the list of calls.
struct FakeInterpreter {
    std::vector<std::string> calls;
    std::string fed;
    std::string memory, resources;
    int32_t startupAnswer = 0;
    int32_t callbacksAnswer = 0;
    int32_t loadAnswer = 0;
    std::vector<std::string> rasters;  // device options taken
};
// The table's functions dereference this without a check, so it must be set before the first call
// through the table and stay set until the base teardown is done.
FakeInterpreter* g_fake = nullptr;

// The entries are matched to the fields by position, so their order must follow the declaration of
// InterpreterBackend. The callbacks entry drops the six functions it gets; the tests call those
// directly.
InterpreterBackend fakeBackend() {
    return {
        [] {
            g_fake->calls.push_back("load");
            return g_fake->loadAnswer;
        },
        [] { g_fake->calls.push_back("unload"); },
        [](const char* memory, const char* unused, const char* resources) {
            g_fake->calls.push_back("startup");
            g_fake->memory = memory;
            EXPECT_STREQ(unused, "");
            g_fake->resources = resources;
            return g_fake->startupAnswer;
        },
        [] {
            g_fake->calls.push_back("finish");
            return 0;
        },
        [](InterpTextCallback, InterpTextCallback, InterpTickCallback, InterpTickCallback,
           InterpHeaderCallback, InterpBitsCallback) {
            g_fake->calls.push_back("callbacks");
            return g_fake->callbacksAnswer;
        },
        [](const char* data, int32_t length) {
            g_fake->fed.append(data, size_t(length));
            return 0;
        },
        [] {
            g_fake->calls.push_back("eof");
            return 0;
        },
        [](int32_t) {
            g_fake->calls.push_back("interrupt");
            return 0;
        },
        [](const char* options) {
            g_fake->rasters.push_back(options);
            return 0;
        },
    };
}

class InterpreterTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        g_fake = &fake_;
        backend_ = fakeBackend();
        // The module holds a pointer to the member, so a test that nulls an entry of backend_
        // changes what the next start finds.
        interp_module().backend = &backend_;
        start();
        job_->active = 1;
        BusPrintSetupRecord setup{};
        plugin_entry(PLUG_OP_MESSAGE, MSG_PRINT_DRIVER_SETUP, reinterpret_cast<intptr_t>(&setup));
        riptest::installCapture(job_, &bands_);
    }
    void TearDown() override {
        JobTest::TearDown();
        interp_module().backend = nullptr;
        g_fake = nullptr;
        riptest::g_bands = nullptr;
    }
    FakeInterpreter fake_;
    InterpreterBackend backend_{};
    riptest::BandCapture bands_;
};

TEST_F(InterpreterTest, StartBindsTheEntriesInOrderAndUnloadsOnFailure) {
    ASSERT_EQ(job_->ops.psStart(nullptr), 0);
    EXPECT_EQ(fake_.calls, (std::vector<std::string>{"load", "callbacks", "startup"}));
    EXPECT_EQ(fake_.memory, "8m");
    // The text is compared up to the temporary folder, whose path is left open here.
    EXPECT_TRUE(fake_.resources.starts_with("%lib%+" + host_.dir + "/lib;%resource%+" + host_.dir +
                                            "/resource;%font%+" + host_.dir + "/font;%default%+" +
                                            host_.dir + "/default;%temp%="))
        << fake_.resources;
    EXPECT_EQ(job_->ops.psFinish(nullptr), 0);
    // Finishing feeds a closing line. It is cleared so that the check at the end shows that no
    // failed start fed anything.
    fake_.fed.clear();

    struct Case {
        const char* what;
        int32_t result;
        std::vector<std::string> calls;
    };
    // Each case must leave no interpreter bound; the expected calls show how far the start came
    // and whether the load was undone.
    auto run = [&](const Case& c) {
        fake_.calls.clear();
        EXPECT_EQ(interp_start(nullptr), c.result) << c.what;
        EXPECT_EQ(fake_.calls, c.calls) << c.what;
        EXPECT_EQ(interp_binding()->loaded, nullptr) << c.what;
        // Without an interpreter the writes succeed silently.
        EXPECT_EQ(interp_write("showpage", 0), 0) << c.what;
    };
    fake_.startupAnswer = 3;
    run({"startup refused", INTERP_E_STARTUP, {"load", "callbacks", "startup", "unload"}});
    fake_.startupAnswer = 0;
    fake_.callbacksAnswer = 1;
    // Callbacks are bound before startup, so a refusal here means startup is not called, yet the
    // load is still undone.
    run({"callbacks refused", INTERP_E_CALLBACKS, {"load", "callbacks", "unload"}});
    fake_.callbacksAnswer = 0;
    backend_.interrupt = nullptr;
    run({"no interrupt entry", INTERP_E_NO_INTERRUPT, {"load", "unload"}});
    // The interrupt entry is still null, so this result also shows that startup is looked for
    // first.
    backend_.startup = nullptr;
    run({"no startup entry", INTERP_E_NO_STARTUP, {"load", "unload"}});
    // A load that failed has nothing to undo, hence no unload.
    fake_.loadAnswer = -1;
    run({"not loadable", INTERP_E_LOAD, {"load"}});
    EXPECT_EQ(fake_.fed, "");
}

TEST(InterpreterResources, TextHasFourFoldersAndTheTemporaryOneWithSlashes) {
    char text[512];
    interp_resourceText("C:\\RIP", "C:\\TEMP\\", text, sizeof text);
    EXPECT_STREQ(text,
                 "%lib%+C:/RIP/lib;%resource%+C:/RIP/resource;%font%+C:/RIP/font;"
                 "%default%+C:/RIP/default;%temp%=C:/TEMP/");
    char options[64];
    // The options are the text between the parentheses. The two refusals below have something
    // after setpagedevice and a second string.
    EXPECT_TRUE(
        interp_deviceOptions("<</OutputDevice (a;b=1;)>>setpagedevice", options, sizeof options));
    EXPECT_STREQ(options, "a;b=1;");
    EXPECT_FALSE(interp_deviceOptions("<</OutputDevice (a)>>setpagedevice 1", options, 64));
    EXPECT_FALSE(interp_deviceOptions("<</OutputDevice (a) (b)>>setpagedevice", options, 64));
}

TEST_F(InterpreterTest, WritesFeedLinesWithCrLfAndTheDebugCopyHoldsExactlyThat) {
    // Set before interp_start, because the copy is switched on per start; the two trailing blanks
    // belong to the section name.
    host_.numbers[{"Tintorel  ", "DBGPS"}] = 1;
    const std::string copy = host_.dir + "/dbgps.txt";
    ASSERT_EQ(interp_start(nullptr), 0);
    EXPECT_EQ(interp_write("showpage", 0), 0);
    EXPECT_EQ(fake_.fed, "showpage\r\n");
    // A positive length sends exactly that many bytes and adds no line end: 8 of the 12 here.
    EXPECT_EQ(interp_write("12345678tail", 8), 0);
    // A device line names the raster and is not fed; with a length it is data like any other.
    const char* device = "<</OutputDevice (filebandcolour;dpi=72;)>>setpagedevice";
    EXPECT_EQ(interp_write(device, 0), 0);
    EXPECT_EQ(fake_.rasters, std::vector<std::string>{"filebandcolour;dpi=72;"});
    // Ten bytes of the device line go out as data, so the raster list stays at one entry.
    EXPECT_EQ(interp_write(device, 10), 0);
    EXPECT_EQ(fake_.rasters.size(), 1u);
    // A line the text buffer cannot hold with its CR LF is not sent.
    const std::string longLine(15998, 'x');
    EXPECT_EQ(interp_write(longLine.c_str(), 0), INTERP_E_LOAD);
    // 15997 characters and CR LF make 15999 bytes and are sent; one character more makes 16000 and
    // is refused.
    EXPECT_EQ(interp_write(std::string(15997, 'y').c_str(), 0), 0);
    EXPECT_EQ(interp_finish(nullptr), 0);
    const std::string expected = "showpage\r\n12345678<</OutputD" + std::string(15997, 'y') +
                                 "\r\ntrue () startjob quit \r\n";
    EXPECT_EQ(fake_.fed, expected);
    EXPECT_EQ(kaltest::readFile(copy), expected);

    // Removed so that a copy found after the second run could only come from that run.
    std::filesystem::remove(copy);
    host_.numbers[{"Tintorel  ", "DBGPS"}] = 0;
    ASSERT_EQ(interp_start(nullptr), 0);
    EXPECT_EQ(interp_write("showpage", 0), 0);
    EXPECT_EQ(interp_finish(nullptr), 0);
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(InterpreterTest, StreamTextIsCutLoggedAndOffersTheLog) {
    joblog_beginJob();
    const std::string out(300, 'o'), err(2000, 'e');
    // Output is cut to 255 characters and errors to 1024, so 300 and 2000 are both long enough to
    // show the cut.
    jaws_ps_output(out.data(), int32_t(out.size()));
    jaws_ps_stderr(err.data(), int32_t(err.size()));
    joblog_commit();
    EXPECT_NE(
        log().find("*** RIP_OUTPUT ***\r\n" + std::string(255, 'o') + "\r\n******************\r\n"),
        std::string::npos);
    EXPECT_NE(log().find("*** RIP_ERROR! ***\r\n" + std::string(1024, 'e') +
                         "\r\n******************\r\n"),
              std::string::npos);
    EXPECT_TRUE(job_->flags & JOB_FLAG_RIP_MESSAGES);
    // Nothing to copy: nothing is logged and the flag stays as it was.
    job_->flags = 0;
    jaws_ps_output(nullptr, 5);
    jaws_ps_stderr("x", 0);
    EXPECT_EQ(job_->flags & JOB_FLAG_RIP_MESSAGES, 0u);
}

TEST_F(InterpreterTest, EveryTenthTickOfEachKindYields) {
    InterpreterModule& m = interp_module();
    // Both counters get a known start; nine ticks yield nothing and the tenth yields.
    m.codeTicks = m.renderTicks = 10;
    for (int i = 0; i < 9; ++i)
        jaws_ps_codetick();
    EXPECT_EQ(host_.yields, 0);
    jaws_ps_codetick();
    EXPECT_EQ(host_.yields, 1);
    for (int i = 0; i < 9; ++i)
        jaws_ps_rendertick();
    EXPECT_EQ(host_.yields, 1);
    jaws_ps_rendertick();
    // Ten more code ticks yield once more, so a counter starts over after its yield: code, render
    // and code again make 3.
    for (int i = 0; i < 10; ++i)
        jaws_ps_codetick();
    EXPECT_EQ(host_.yields, 3);
}

TEST_F(InterpreterTest, CancelRefusesThePageAndTheNextPageBeginsNormally) {
    ASSERT_EQ(interp_start(nullptr), 0);
    ASSERT_EQ(rip_progressOpen(), 0);
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    // The binding notices the cancel when the next raster header arrives, not at the moment it is
    // set.
    static_cast<ProgressBox*>(job_->progress)->cancel = 1;
    EXPECT_EQ(jaws_ps_rasterheader(64, 10, 1, 0), RIP_ERR_CANCEL);
    EXPECT_EQ(fake_.calls.back(), "interrupt");
    EXPECT_EQ(job_->progress, nullptr);
    // The header that finds the cancel answers RIP_ERR_CANCEL. After it the page's writes and
    // headers answer RIP_ERR_ABORTED, and its raster rows are dropped.
    EXPECT_EQ(interp_write("showpage", 0), RIP_ERR_ABORTED);
    EXPECT_EQ(interp_write("abc", 3), RIP_ERR_ABORTED);
    EXPECT_EQ(jaws_ps_rasterheader(64, 10, 1, 0), RIP_ERR_ABORTED);
    const uint8_t row[8] = {0xFF};
    jaws_ps_rasterbits(0, 1, row);
    EXPECT_TRUE(bands_.calls.empty());
    EXPECT_TRUE(bands_.headers.empty());
    EXPECT_EQ(fake_.fed, "");

    // Beginning a page lifts the refusal, so a cancelled page does not cost the ones after it.
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    EXPECT_EQ(interp_write("showpage", 0), 0);
    EXPECT_EQ(fake_.fed, "showpage\r\n");
    EXPECT_EQ(jaws_ps_rasterheader(64, 1, 1, 0), 0);
    jaws_ps_rasterbits(0, 1, row);
    ASSERT_EQ(bands_.calls.size(), 1u);
    EXPECT_EQ(bands_.calls[0].planes[0].substr(0, 1), "\xFF");
    // The interpreter refuses more than the binding holds, and the log says why.
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    // Indexes 0 to INTERP_MAX_SEPARATIONS - 1 are accepted; index 20 below would be the
    // twenty-first separation.
    for (int i = 0; i < INTERP_MAX_SEPARATIONS; ++i)
        EXPECT_EQ(jaws_ps_rasterheader(64, 1, 1, i), 0);
    joblog_beginJob();
    EXPECT_EQ(jaws_ps_rasterheader(64, 1, 1, 20), -1);
    joblog_commit();
    EXPECT_NE(log().find("more than 20 separations"), std::string::npos);
    interp_finish(nullptr);
}

}  // namespace
