// The binding on a real Ghostscript child: the bands of a page, what the sandbox refuses, errors
// that leave the next page alone, a child that dies, a cancel, and no child left behind.
#include <signal.h>
#include <sys/wait.h>

#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "band_capture.h"
#include "core/ui/progress.h"
#include "job_host.h"
#include "platform/dirs.h"
#include "platform/dynlib.h"
#include "rip/rip_ghostscript.h"
#include "rip/rip_interpreter.h"
#include "rip/rip_job.h"
#include "rip/rip_progress.h"

namespace {

// At 72 dpi one PostScript point is one pixel, so coordinates in the test pages can be read
// directly as pixel and row numbers. Several tests cut or replace options in this string by their
// text, such as "reverse;" and "dpi=72", and depend on that spelling.
constexpr const char* kDevice =
    "<</OutputDevice (filebandcolour;reverse;16;granularity=32;roll;bits=1;dpi=72;)>>"
    "setpagedevice";

// A black 72 x 72 square at the origin and a cyan 20 x 20 one at (100, 100) on a 2-inch page.
const std::vector<std::string> kSquares = {
    "<</PageSize [144 144]>>setpagedevice",
    "0 0 0 1 setcmykcolor 0 0 72 72 rectfill",
    "1 0 0 0 setcmykcolor 100 100 20 20 rectfill",
};

// A failed ASSERT returns from this helper alone; the calling test runs on, though it is marked as
// failed.
void writeText(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Signal 0 delivers nothing and just asks whether the process exists. A child that has ended but
// was not waited for still exists, so false means it was reaped as well. The check for a positive
// pid matters because gs_childPid gives -1 without a child, and kill treats -1 as every process it
// may signal.
bool childAlive(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) == 0;
}

// Runs a real interpreter child against a started job whose driver operations are replaced by a
// capture. PostScript goes in through interp_write, the rendered bands come back into bands_, and
// errors are read from the job log. A test normally calls interp_start, then page begin, device
// line, drawing, "showpage", page end and interp_finish.
class GhostscriptTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        start();
        job_->active = 1;
        BusPrintSetupRecord setup{};
        // The plug-in receives the driver set-up message before the capture is installed, so the
        // capture has the last word on the driver operations.
        plugin_entry(PLUG_OP_MESSAGE, MSG_PRINT_DRIVER_SETUP, reinterpret_cast<intptr_t>(&setup));
        riptest::installCapture(job_, &bands_);
        joblog_beginJob();
    }
    void TearDown() override {
        // Taken before the base teardown, after which gs_childPid is expected to be -1 and could
        // no longer tell which process to look for.
        const pid_t pid = gs_childPid();
        JobTest::TearDown();
        EXPECT_FALSE(childAlive(pid));
        EXPECT_EQ(gs_childPid(), -1);
        // The global points at a member of this fixture, which is about to be destroyed.
        riptest::g_bands = nullptr;
    }
    // Stops at the first line that fails and returns its code. Length 0 goes with a
    // zero-terminated string; a piece of data with a given size passes that size instead.
    int32_t lines(const std::vector<std::string>& ps) {
        for (const std::string& line : ps)
            if (int32_t r = interp_write(line.c_str(), 0); r != 0) return r;
        return 0;
    }
    // The log of the job so far.
    std::string logged() {
        // Committed first, so that entries still held back for the job are part of the text.
        joblog_commit();
        return log();
    }
    // The black square's page: a page begin, the device line, the squares and "showpage".
    int32_t squaresPage(const char* device = kDevice) {
        // Assigning an empty value keeps the object's address, so the installed capture goes on
        // writing to it. The page end is left to the caller, on success as on failure.
        bands_ = {};
        if (int32_t r = interp_pageBegin(nullptr); r != 0) return r;
        if (int32_t r = interp_write(device, 0); r != 0) return r;
        if (int32_t r = lines(kSquares); r != 0) return r;
        return interp_write("showpage", 0);
    }
    riptest::BandCapture bands_;
};

// Checks the bits of the planes for four pages on one child: the plain page, one without
// "reverse", two pages in one write, and one with an EndPage of its own.
TEST_F(GhostscriptTest, PageComesBackAsBandsOfBitPlanes) {
    ASSERT_EQ(interp_start(nullptr), 0);
    ASSERT_EQ(squaresPage(), 0);
    // Every band is there when showpage returns.
    ASSERT_EQ(bands_.headers.size(), 4u);
    // The fourth value is compared with itself, so it is left open here. It is the plane number,
    // as the last header of the two-page run below shows with 3.
    for (const std::vector<int32_t>& h : bands_.headers)
        EXPECT_EQ(h, (std::vector<int32_t>{144, 144, 1, h[3]}));
    ASSERT_FALSE(bands_.calls.empty());
    // 144 pixels need 18 bytes; rounded up to a multiple of 32 bits they take 160 bits, or 20
    // bytes.
    EXPECT_EQ(bands_.calls.front().rowBytes, 20);
    // Rolled: the band with row 0 comes last.
    EXPECT_EQ(bands_.calls.back().firstRow, 0);
    const std::string empty(20, '\0');
    // 72 pixels of one bit fill exactly 9 bytes.
    const std::string black = std::string(9, '\xFF') + std::string(11, '\0');
    std::string cyan = empty;
    // Pixel 100 is bit 4 of byte 12, counted from the most significant bit, since 12 * 8 = 96. So
    // byte 12 has its lower half set, and pixels 104 to 119 fill bytes 13 and 14.
    cyan.replace(12, 3, "\x0F\xFF\xFF");
    // Rows count upwards from the PostScript origin at the bottom of the page, so the black square
    // takes rows 0 to 71 and the cyan one rows 100 to 119.
    for (int32_t row = 0; row < 144; ++row) {
        ASSERT_EQ(bands_.rows[0].count(row), 1u) << row;
        // Planes are stored in the order black, cyan, magenta, yellow.
        EXPECT_EQ(bands_.rows[0][row], row < 72 ? black : empty) << "black row " << row;
        EXPECT_EQ(bands_.rows[1][row], row >= 100 && row < 120 ? cyan : empty) << "cyan " << row;
        EXPECT_EQ(bands_.rows[2][row], empty) << "magenta row " << row;
        EXPECT_EQ(bands_.rows[3][row], empty) << "yellow row " << row;
    }
    EXPECT_EQ(interp_pageEnd(nullptr), 0);

    // Without "reverse" the first pixel is the least significant bit.
    std::string device = kDevice;
    // The 8 is the length of "reverse;" with its semicolon.
    device.erase(device.find("reverse;"), 8);
    ASSERT_EQ(squaresPage(device.c_str()), 0);
    // Row 110 lies within the cyan square. Mirroring the bits turns 0x0F into 0xF0 and leaves the
    // full bytes as they were.
    EXPECT_EQ(bands_.rows[1][110].substr(12, 3), "\xF0\xFF\xFF");
    EXPECT_EQ(interp_pageEnd(nullptr), 0);

    // Two pages of 100 pixels in one piece of data, as a sent file comes.
    device = kDevice;
    device.replace(device.find("dpi=72"), 6, "dpi=50");
    bands_ = {};
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    ASSERT_EQ(interp_write(device.c_str(), 0), 0);
    std::string file;
    for (const std::string& line : kSquares)
        file += line + "\n";
    // The right-hand side is built from the old contents before it is appended, so the result is
    // squares, showpage, squares, showpage.
    file += "showpage\n" + file + "showpage\n";
    // The size is passed here because the piece holds many lines and is sent as one block.
    ASSERT_EQ(interp_write(file.data(), int32_t(file.size())), 0);
    EXPECT_EQ(interp_pageEnd(nullptr), 0);
    // Two pages of four planes each.
    EXPECT_EQ(bands_.headers.size(), 8u);
    EXPECT_EQ(bands_.headers.back(), (std::vector<int32_t>{100, 100, 1, 3}));

    // A job's own EndPage leaves the page its size all the same.
    bands_ = {};
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    // An EndPage procedure gets the page count and a reason code. This one drops the count and
    // answers true unless the reason is 2, which means the device is being deactivated. No device
    // line is sent, so the 50 dpi of the previous page stay in force.
    ASSERT_EQ(interp_write("<< /EndPage {exch pop 2 ne} >> setpagedevice", 0), 0);
    ASSERT_EQ(lines(kSquares), 0);
    ASSERT_EQ(interp_write("showpage", 0), 0);
    EXPECT_EQ(bands_.headers.size(), 4u);
    // 72 points at 50 dpi are 50 pixels: 6 full bytes and 2 bits, 0xC0. The row is 16 bytes long,
    // as 100 pixels round up to 128 bits.
    EXPECT_EQ(bands_.rows[0][0], std::string(6, '\xFF') + '\xC0' + std::string(9, '\0'));
    EXPECT_EQ(interp_finish(nullptr), 0);
    EXPECT_EQ(logged().find("RIP_ERROR"), std::string::npos) << log();
}

// A PostScript error is reported in the job log and not by the return code of the write, so each
// attempt is followed by a page end and a look at the log. The files are then read back to show
// that nothing was deleted.
TEST_F(GhostscriptTest, SandboxRefusesFilesAndPipesAndErrorsLeaveTheNextPage) {
    // A relative name is the host's working folder, which the sandbox does not open.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // Makes the bare name "victim" point at a real file, so a refusal cannot be mistaken for a
    // file that is merely not there.
    std::filesystem::current_path(host_.dir);
    const std::string victim = host_.dir + "/victim";
    writeText(victim, "keep");
    ASSERT_EQ(interp_start(nullptr), 0);
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    ASSERT_EQ(interp_write(kDevice, 0), 0);
    // One attempt each at deleting, reading and starting a command.
    const std::string tries[] = {
        "(victim) deletefile",
        "(/etc/passwd) (r) file 100 string readstring",
        "(%pipe%echo owned) (r) file",
    };
    for (const std::string& t : tries) {
        EXPECT_EQ(interp_write(t.c_str(), 0), 0) << t;
        EXPECT_EQ(interp_pageEnd(nullptr), 0);
        const std::string l = logged();
        EXPECT_NE(l.find("*** RIP_ERROR! ***\r\nError: /"), std::string::npos) << t << "\n" << l;
        // The usual password file begins with "root:", so its contents would show up in the log if
        // the read had worked.
        EXPECT_EQ(l.find("root:"), std::string::npos);
        // Starts a fresh log, so the next attempt cannot pass on the error of this one.
        joblog_beginJob();
    }
    EXPECT_EQ(kaltest::readFile(victim), "keep");
    std::filesystem::current_path(cwd);
    // The interpreter's own temporary folder is not the program's: a job deletes nothing there.
    const std::string ours = dir_temp() + "/spooled.prn";
    writeText(ours, "keep");
    EXPECT_EQ(interp_write(("(" + ours + ") deletefile").c_str(), 0), 0);
    EXPECT_EQ(interp_pageEnd(nullptr), 0);
    EXPECT_NE(logged().find("*** RIP_ERROR! ***\r\nError: /"), std::string::npos) << log();
    EXPECT_EQ(kaltest::readFile(ours), "keep");
    joblog_beginJob();
    // An undefined name is reported; the next line's page still prints.
    EXPECT_EQ(interp_write("undefinedname", 0), 0);
    // No new device line or page begin is sent: the device set up before the refused operations
    // still serves this page after all those errors.
    EXPECT_EQ(lines(kSquares), 0);
    EXPECT_EQ(interp_write("showpage", 0), 0);
    EXPECT_EQ(bands_.rows[0][0].substr(0, 9), std::string(9, '\xFF'));
    EXPECT_NE(logged().find("Error: /undefined in undefinedname"), std::string::npos) << log();
    // Files of the job in the temporary folder are found through %temp%.
    writeText(dir_temp() + "/part.ps", "(from temp) print flush\n");
    EXPECT_EQ(interp_write("(%temp%/part.ps) run", 0), 0);
    EXPECT_EQ(interp_pageEnd(nullptr), 0);
    EXPECT_NE(logged().find("*** RIP_OUTPUT ***\r\nfrom temp"), std::string::npos) << log();
    EXPECT_EQ(interp_finish(nullptr), 0);
}

// Each halftone gets a page filled with half black, and the share of set pixels shows whether the
// screen really produces that tone.
TEST_F(GhostscriptTest, HalftonesOfTheSetUpRenderWithoutAnError) {
    ASSERT_EQ(interp_start(nullptr), 0);
    const char* halftones[] = {
        "<< /HalftoneType 1 /Frequency 30 /Angle 45 /SpotFunction /defaultspot load >> "
        "sethalftone",
        "<< /HalftoneType 3  /Width 8 /Height 8 /Thresholds "
        "<018121A1098929A9C141E161C949E96931B1119139BD1999F171D151F979D9590D8D2DAD058525A5CD4DED"
        "6DC545E5653DBD1D9D35B51595FD7DDD5DF575D555> >> sethalftone",
        "<< /HalftoneType 99  /DotSize 1 >> sethalftone",
    };
    for (const char* h : halftones) {
        bands_ = {};
        ASSERT_EQ(interp_pageBegin(nullptr), 0);
        ASSERT_EQ(interp_write(kDevice, 0), 0);
        ASSERT_EQ(lines({"<</PageSize [144 144]>>setpagedevice", h,
                         "0 0 0 0.5 setcmykcolor 0 0 144 144 rectfill", "showpage"}),
                  0);
        ASSERT_EQ(interp_pageEnd(nullptr), 0);
        // Half the black pixels are set, give or take the screen.
        int set = 0;
        // The first 18 bytes hold the 144 pixels; the remaining 2 of the row are padding and are
        // not counted.
        for (const auto& [row, bytes] : bands_.rows[0])
            for (size_t i = 0; i < 18; ++i)
                set += __builtin_popcount(uint8_t(bytes[i]));
        // The tolerance is wide because the screens are coarse at this resolution: 30 lines per
        // inch at 72 dpi leaves cells about 2.4 pixels wide, so roughly six pixels to build a tone
        // from.
        EXPECT_NEAR(set / (144.0 * 144.0), 0.5, 0.12) << h;
    }
    EXPECT_EQ(interp_finish(nullptr), 0);
    EXPECT_EQ(logged().find("RIP_ERROR"), std::string::npos) << log();
}

// The failure stays with the page until its page end, and a finish followed by a new start gives a
// working child again.
TEST_F(GhostscriptTest, ChildThatDiesFailsItsPageAndTheNextJobPrints) {
    ASSERT_EQ(interp_start(nullptr), 0);
    const pid_t first = gs_childPid();
    ASSERT_GT(first, 0);
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    ASSERT_EQ(interp_write(kDevice, 0), 0);
    // Killed while the page is being fed.
    ASSERT_EQ(::kill(gs_childPid(), SIGKILL), 0);
    // Drawing lines are still accepted after the child is gone. The loss comes out at "showpage",
    // which has to wait for the bands.
    EXPECT_EQ(lines(kSquares), 0);
    EXPECT_EQ(interp_write("showpage", 0), INTERP_E_LOAD);
    // A second "showpage" on the failed page gives the same error, not a new child.
    EXPECT_EQ(interp_write("showpage", 0), INTERP_E_LOAD);
    EXPECT_EQ(interp_pageEnd(nullptr), INTERP_E_LOAD);
    // False also means that the dead child was waited for and did not stay behind as a zombie.
    EXPECT_FALSE(childAlive(first));
    // SIGKILL is signal 9; the log names the cause the return code does not carry.
    EXPECT_NE(logged().find("The interpreter ended with signal 9."), std::string::npos) << log();
    interp_finish(nullptr);
    EXPECT_EQ(gs_childPid(), -1);

    ASSERT_EQ(interp_start(nullptr), 0);
    EXPECT_EQ(squaresPage(), 0);
    EXPECT_EQ(bands_.headers.size(), 4u);
    EXPECT_EQ(interp_finish(nullptr), 0);
}

// Cancels once while a page is coming back and once before a page begins. In both cases later
// writes of that page return RIP_ERR_ABORTED, the page end returns 0, and the next page gets a
// child of its own.
TEST_F(GhostscriptTest, CancelEndsTheChildAndTheNextPageStartsANewOne) {
    ASSERT_EQ(interp_start(nullptr), 0);
    ASSERT_EQ(rip_progressOpen(), 0);
    const pid_t first = gs_childPid();
    // Sets the flag from inside the raster header, so the cancel arrives while "showpage" is
    // waiting. The operation is a plain function pointer, hence the lambda captures nothing and
    // reaches the progress box through rip_job().
    job_->ops.drvRasterHeader = [](int32_t, int32_t, int32_t, int32_t) {
        static_cast<ProgressBox*>(rip_job()->progress)->cancel = 1;
        // Success is returned on purpose: it is the flag that must stop the page, not an error
        // from the driver.
        return 0;
    };
    EXPECT_EQ(squaresPage(), RIP_ERR_CANCEL);
    // The cancel took effect between the header and the first band.
    EXPECT_TRUE(bands_.calls.empty());
    EXPECT_FALSE(childAlive(first));
    EXPECT_EQ(interp_write("showpage", 0), RIP_ERR_ABORTED);
    EXPECT_EQ(interp_pageEnd(nullptr), 0);

    // Puts the ordinary capture back in place of the header that cancels; otherwise the next page
    // would be cancelled too.
    riptest::installCapture(job_, &bands_);
    EXPECT_EQ(squaresPage(), 0);
    const pid_t second = gs_childPid();
    EXPECT_NE(second, first);
    EXPECT_EQ(interp_pageEnd(nullptr), 0);
    // Cancelled before the page begins: the child ends there, quietly.
    ASSERT_EQ(rip_progressOpen(), 0);
    static_cast<ProgressBox*>(job_->progress)->cancel = 1;
    EXPECT_EQ(interp_pageBegin(nullptr), RIP_ERR_CANCEL);
    EXPECT_EQ(interp_write("showpage", 0), RIP_ERR_ABORTED);
    EXPECT_EQ(interp_pageEnd(nullptr), 0);
    EXPECT_FALSE(childAlive(second));
    // A child ended by a cancel is not reported as a crash, unlike one that dies by itself.
    EXPECT_EQ(logged().find("The interpreter ended"), std::string::npos) << log();
    EXPECT_EQ(squaresPage(), 0);
    EXPECT_EQ(bands_.rows[0][0].substr(0, 9), std::string(9, '\xFF'));
    EXPECT_EQ(interp_finish(nullptr), 0);
}

// Restricts the output to one spot colour and checks that nothing but its rectangle arrives, then
// that the following page has its four process planes again.
TEST_F(GhostscriptTest, SpotColoursComeFromTheSeparationDevice) {
    ASSERT_EQ(interp_start(nullptr), 0);
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    ASSERT_EQ(interp_write(kDevice, 0), 0);
    // The names declare Gold as a separation and the order asks for that one alone. The last
    // rectangle is process black and must therefore leave no trace in the output.
    ASSERT_EQ(lines({"<</PageSize [144 144]>>setpagedevice",
                     "<</SeparationColorNames [/Gold ] >>setpagedevice",
                     "<</SeparationOrder [/Gold ] >>setpagedevice",
                     "[/Separation /Gold /DeviceCMYK {pop 0 0.2 0.6 0}] setcolorspace",
                     "1 setcolor 10 10 50 50 rectfill",
                     "0 0 0 1 setcmykcolor 100 100 20 20 rectfill", "showpage"}),
              0);
    // A single header with plane 4, the number after the process planes 0 to 3. The capture still
    // keeps its rows under index 0.
    ASSERT_EQ(bands_.headers, (std::vector<std::vector<int32_t>>{{144, 144, 1, 4}}));
    for (int32_t row = 0; row < 144; ++row) {
        ASSERT_EQ(bands_.rows[0].count(row), 1u) << row;
        int set = 0;
        for (char c : bands_.rows[0][row])
            set += __builtin_popcount(uint8_t(c));
        // The rectangle is 50 points wide and high from (10, 10), so rows 10 to 59 have 50 bits
        // set. Rows 100 to 119, where the black rectangle was drawn, have none.
        EXPECT_EQ(set, row >= 10 && row < 60 ? 50 : 0) << row;
    }
    // Byte 1 holds pixels 8 to 15; the rectangle starts at pixel 10, which leaves the two highest
    // bits clear: 0x3F.
    EXPECT_EQ(uint8_t(bands_.rows[0][30][1]), 0x3F);
    EXPECT_EQ(interp_pageEnd(nullptr), 0);
    // The next page's device line goes back to the process colours.
    ASSERT_EQ(squaresPage(), 0);
    EXPECT_EQ(bands_.headers.size(), 4u);
    EXPECT_EQ(interp_finish(nullptr), 0);
    EXPECT_EQ(logged().find("RIP_ERROR"), std::string::npos) << log();
}

// Here the device line has no "bits=1", and the tn_raster option has the dots made outside
// Ghostscript from its CMYK tones. Half black must stay about half black and must not spread into
// the cyan plane.
TEST_F(GhostscriptTest, OwnScreeningDiffusesTheInterpretersCmyk) {
    // The colour library is loaded from the program folder.
    host_.programDir = KAL_PROGRAM_DIR;
    ASSERT_EQ(interp_start(nullptr), 0);
    for (const char* mode : {"tn_raster=0;", "tn_raster=38;", "tn_raster;"}) {
        bands_ = {};
        ASSERT_EQ(interp_pageBegin(nullptr), 0);
        const std::string device = std::string("<</OutputDevice (filebandcolour;reverse;") + mode +
                                   "ColorMode=1;16;granularity=32;roll;dpi=72;width=1000;"
                                   "height=1000;totalsize=4000000)>>setpagedevice";
        ASSERT_EQ(interp_write(device.c_str(), 0), 0);
        ASSERT_EQ(lines({"<</PageSize [144 144]>>setpagedevice",
                         "0 0 0 0.5 setcmykcolor 0 0 144 144 rectfill", "showpage"}),
                  0);
        ASSERT_EQ(bands_.headers.size(), 4u) << mode;
        int black = 0, cyan = 0;
        for (int32_t row = 0; row < 144; ++row)
            for (size_t i = 0; i < 20; ++i) {
                // All 20 bytes are counted, padding included, so stray dots beyond pixel 143 would
                // raise the sum.
                black += __builtin_popcount(uint8_t(bands_.rows[0][row][i]));
                cyan += __builtin_popcount(uint8_t(bands_.rows[1][row][i]));
            }
        // Without the set-up's settings the library's curves stay flat.
        EXPECT_NEAR(black / (144.0 * 144.0), 0.5, 0.03) << mode;
        EXPECT_EQ(cyan, 0) << mode;
        EXPECT_EQ(interp_pageEnd(nullptr), 0);
    }
    // A settings file that is not one of the job's temporary files is refused.
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    // The path is refused while the device line is being written, before any page is drawn, and so
    // the write itself returns the error.
    EXPECT_EQ(interp_write("<</OutputDevice (filebandcolour;tn_raster;SettingsFile=/etc/passwd;"
                           "dpi=72;)>>setpagedevice",
                           0),
              INTERP_E_LOAD);
    EXPECT_EQ(interp_finish(nullptr), 0);
    EXPECT_NE(logged().find("The settings file must lie in the temporary folder."),
              std::string::npos)
        << log();
}

// With colour management on, Ghostscript turns an RGB patch into the CMYK the colour-matching
// kit gives through the same profiles, intent and black-point setting.
TEST_F(GhostscriptTest, ColourManagedPatchAgreesWithTheColourKit) {
    host_.programDir = KAL_PROGRAM_DIR;
    // Profiles other than Ghostscript's own defaults, chosen in the calibration.
    const std::string root = job_->profilePath;
    // The calibration names profiles by bare file name, so the system's profiles are linked into
    // the job's profile folders under new names.
    std::filesystem::create_symlink("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc",
                                    root + "/InputProfiles/wide.icc");
    std::filesystem::create_symlink("/usr/share/color/icc/ghostscript/ps_cmyk.icc",
                                    root + "/OutputProfiles/press.icc");
    job_->calibration.flags |= CAL_FLAG_COLOUR_MANAGEMENT | CAL_FLAG_RGB_ICC_VECTOR;
    job_->calibration.rgbIccVector = "wide.icc";
    job_->calibration.outputProfile = "press.icc";
    // Opened through the same links the job uses, so both sides of the comparison convert with the
    // same files.
    cmsHPROFILE rgb = cmsOpenProfileFromFile((root + "/InputProfiles/wide.icc").c_str(), "r");
    cmsHPROFILE cmyk = cmsOpenProfileFromFile((root + "/OutputProfiles/press.icc").c_str(), "r");
    // A link can be made to a file that does not exist, so a system without these profiles is
    // noticed here.
    ASSERT_TRUE(rgb && cmyk);
    cmsHTRANSFORM t = cmsCreateTransform(rgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION);
    const uint8_t patch[3] = {204, 77, 26};
    uint8_t expected[4] = {};
    cmsDoTransform(t, patch, expected, 1);
    cmsDeleteTransform(t);
    cmsCloseProfile(rgb);
    cmsCloseProfile(cmyk);

    ASSERT_EQ(interp_start(nullptr), 0);
    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    ASSERT_EQ(interp_write("<</OutputDevice (filebandcolour;reverse;tn_raster=0;ColorMode=1;"
                           "roll;dpi=72;totalsize=4000000)>>setpagedevice",
                           0),
              0);
    // Dividing by 255 hands Ghostscript the same 8-bit patch, 204, 77, 26, that the kit converted
    // above.
    ASSERT_EQ(
        lines({"<</PageSize [144 144]>>setpagedevice",
               "204 255 div 77 255 div 26 255 div setrgbcolor 0 0 144 144 rectfill", "showpage"}),
        0);
    ASSERT_EQ(interp_finish(nullptr), 0);
    // Black, cyan, magenta, yellow planes against the kit's C, M, Y, K.
    const int kitInk[4] = {expected[3], expected[0], expected[1], expected[2]};
    for (int p = 0; p < 4; ++p) {
        int set = 0;
        for (int32_t row = 0; row < 144; ++row)
            for (size_t i = 0; i < 18; ++i)
                set += __builtin_popcount(uint8_t(bands_.rows[p][row][i]));
        // The share of set pixels, scaled to 255, is the ink the dots stand for: 10368 of 20736
        // pixels would be 127.5. The margin of 3 leaves room for the diffusion and for rounding.
        EXPECT_NEAR(set * 255.0 / (144 * 144), kitInk[p], 3.0) << "plane " << p;
    }
    EXPECT_EQ(logged().find("RIP_ERROR"), std::string::npos) << log();
}

// The settings file of the page's set-up, as the colour library makes it with its defaults: its
// curves take half black to 81 of 255.
TEST_F(GhostscriptTest, OwnScreeningFollowsTheLibrarysCurves) {
    host_.programDir = KAL_PROGRAM_DIR;
    ASSERT_EQ(interp_start(nullptr), 0);
    // Made, and the library closed again, as the page's set-up does.
    std::string error;
    void* lib = lib_open(std::string(KAL_PROGRAM_DIR) + "/libtonwerk.so", &error);
    ASSERT_NE(lib, nullptr) << error;
    auto create = reinterpret_cast<int (*)(const char*, const char*, const char*, void*)>(
        lib_symbol(lib, "tn_CreateStorageFile", &error));
    ASSERT_NE(create, nullptr) << error;
    // The file must lie in the temporary folder; a settings file elsewhere makes the device line
    // fail.
    const std::string storage = dir_temp() + "/page.stg";
    ASSERT_EQ(create(storage.c_str(), "", "", nullptr), 0);
    // The settings reach the interpreter through the file alone, so the library need not stay open
    // here.
    lib_close(lib);

    ASSERT_EQ(interp_pageBegin(nullptr), 0);
    const std::string device =
        "<</OutputDevice (filebandcolour;reverse;tn_raster=0;IniName=KAL32.INI;SettingsFile=" +
        storage +
        ";ColorMode=1;16;granularity=32;roll;dpi=72;width=1000;height=1000;"
        "totalsize=4000000)>>setpagedevice";
    ASSERT_EQ(interp_write(device.c_str(), 0), 0);
    ASSERT_EQ(lines({"<</PageSize [144 144]>>setpagedevice",
                     "0 0 0 0.5 setcmykcolor 0 0 144 144 rectfill", "showpage"}),
              0);
    int black = 0;
    for (int32_t row = 0; row < 144; ++row)
        for (size_t i = 0; i < 18; ++i)
            black += __builtin_popcount(uint8_t(bands_.rows[0][row][i]));
    // 81 of 255 is about 0.318, or some 6590 of the 20736 pixels. Without the curves the result
    // would be near 0.5, far outside the margin.
    EXPECT_NEAR(black / (144.0 * 144.0), 81.0 / 255, 0.01);
    EXPECT_EQ(interp_finish(nullptr), 0);
    // The library took the settings file.
    EXPECT_FALSE(std::filesystem::exists(storage));
    EXPECT_EQ(logged().find("RIP_ERROR"), std::string::npos) << log();
}

// A global because the page-end operation is a plain function pointer and its lambda cannot
// capture a local.
size_t g_bandsAtPageEnd = 0;

// The job's own steps drive the interpreter through the operation table: the page's bands have
// all reached the driver before its page end.
TEST_F(GhostscriptTest, JobStepsPrintThroughTheOperationTable) {
    JobOperations& o = job_->ops;
    // These steps are optional: a null operation is passed over, so the job runs with the
    // interpreter and the capture alone.
    o.outOpen = nullptr;
    o.outClose = nullptr;
    o.outPageBegin = o.outPageEnd = nullptr;
    o.drvBeginJob = o.drvEndJob = o.drvBeginPage = nullptr;
    // Notes how many bands had arrived at the moment the driver was told that the page is over.
    o.drvEndPage = [] {
        g_bandsAtPageEnd = riptest::g_bands->calls.size();
        return 0;
    };
    RipComposition& c = rip_jobModule().composition;
    // Replaces the composed test page with three lines sent through the job's own psWrite, the
    // route under test.
    c.psTestPage = [](const char*, int32_t) {
        for (const char* line : {kDevice, "<</PageSize [144 144]>>setpagedevice",
                                 "0 0 0 1 setcmykcolor 0 0 72 72 rectfill"})
            if (int32_t r = rip_job()->ops.psWrite(line, 0); r != 0) return r;
        return 0;
    };
    c.psPageEnd = [](Document*, int32_t) { return rip_job()->ops.psWrite("showpage", 0); };
    g_bandsAtPageEnd = 0;
    EXPECT_EQ(rip_printTestPage(PSSETUP_TEST_PAGE), 0);
    // Takes the two lambdas out of the shared module again, so that later tests compose their
    // pages normally.
    rip_jobModule() = RipJobModule{};
    EXPECT_EQ(bands_.headers.size(), 4u);
    EXPECT_GT(g_bandsAtPageEnd, 0u);
    // Equal counts show that no band came after the page end.
    EXPECT_EQ(g_bandsAtPageEnd, bands_.calls.size());
    EXPECT_EQ(bands_.rows[0][0].substr(0, 9), std::string(9, '\xFF'));
    // The test never starts or finishes the interpreter itself, so the job steps have to do both:
    // afterwards there is no child and the binding is unloaded.
    EXPECT_EQ(gs_childPid(), -1);
    EXPECT_EQ(interp_binding()->loaded, nullptr);
}

// The plug-in's own test page, composed by the job set-up, renders without an error report.
TEST_F(GhostscriptTest, TestPageRendersWithoutAnErrorReport) {
    host_.programDir = KAL_PROGRAM_DIR;
    JobOperations& o = job_->ops;
    // The composition is left as the job set-up makes it, unlike in the test before; just the
    // output and driver steps are taken out.
    o.outOpen = o.outClose = o.outPageBegin = o.outPageEnd = nullptr;
    o.drvBeginJob = o.drvEndJob = o.drvBeginPage = nullptr;
    o.drvEndPage = nullptr;
    EXPECT_EQ(rip_printTestPage(PSSETUP_TEST_PAGE), 0);
    EXPECT_EQ(bands_.headers.size(), 4u);
    EXPECT_FALSE(bands_.calls.empty());
    EXPECT_EQ(log().find("RIP_ERROR"), std::string::npos) << log();
}

// Tells two failures apart: a setting that names nothing that can be run gives INTERP_E_LOAD,
// while a program that runs but ends before it is ready gives INTERP_E_STARTUP.
TEST_F(GhostscriptTest, InterpreterSettingNamingNoProgramFailsTheStart) {
    host_.texts[{"Tintorel  ", "RIP_INTERPRETER"}] = host_.dir + "/no-such-gs";
    EXPECT_EQ(interp_start(nullptr), INTERP_E_LOAD);
    // The path exists this time but is a folder, so a check for mere existence would not be
    // enough.
    host_.texts[{"Tintorel  ", "RIP_INTERPRETER"}] = host_.dir;
    EXPECT_EQ(interp_start(nullptr), INTERP_E_LOAD);
    // A program that ends at once does not start.
    host_.texts[{"Tintorel  ", "RIP_INTERPRETER"}] = "/bin/true";
    EXPECT_EQ(interp_start(nullptr), INTERP_E_STARTUP);
    EXPECT_EQ(gs_childPid(), -1);
    // With no interpreter started, a write is accepted and returns 0 and not an error.
    EXPECT_EQ(interp_write("showpage", 0), 0);
}

}  // namespace
