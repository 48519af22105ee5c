// The PostScript of each page as the interpreter receives it, recorded at psWrite: whole
// transcripts against hand-written golden files, which Ghostscript also runs where it is
// installed, and the single rules of sizes, labels, marks and file checks.
#include <sys/wait.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job_host.h"
#include "rip/rip_ps_setup.h"

namespace {

namespace fs = std::filesystem;

// Collects what the page functions send to the interpreter and compares it as text. The fixture
// puts recordPs into the job's psWrite slot, so setup, labels, marks, test page and page end all
// append to this one string, and taken() hands it over and empties it. Sizes, settings and button
// states come from psService, which answers a few host services out of PsHost and passes the rest
// to the common job host. Whole pages are compared with golden files and also run through
// Ghostscript where it is installed; single rules are checked on short pieces.
std::string g_ps;

// Follows the rule of the interpreter's write: length 0 means a zero-terminated line that gets CR
// LF, another length means bytes taken as they are. Device lines are kept here too, so the tests
// can read them.
int32_t recordPs(const void* data, int32_t length) {
    if (length == 0)
        g_ps += std::string(static_cast<const char*>(data)) + "\r\n";
    else
        g_ps.append(static_cast<const char*>(data), size_t(length));
    return 0;
}

// The extent is in millimetres. A test changes these values before it calls the setup, which asks
// for them anew.
struct PsHost {
    double extentW = 100.0, extentH = 50.0;
    std::string programDir;
    double markerSize = 0.0;
    bool marksPressed = false;
};
// The service function is handed over as a plain address and has no object of its own, so it finds
// the fixture's values here.
PsHost* g_psHost = nullptr;

int32_t psService(int32_t code, intptr_t p1, intptr_t p2) {
    PsHost& h = *g_psHost;
    switch (code) {
        case SVC_JOB_EXTENT:
            *reinterpret_cast<double*>(p1) = h.extentW;
            *reinterpret_cast<double*>(p2) = h.extentH;
            return 0;
        case SVC_SYS_PROGRAM_DIR:
            // Without a folder the service counts as not served, which lets a test run as if the
            // program's own files were not there.
            if (h.programDir.empty()) return SVC_UNSERVED;
            std::snprintf(reinterpret_cast<char*>(p1), 256, "%s", h.programDir.c_str());
            return 0;
        case SVC_SETTINGS_GET_DOUBLE: {
            auto* b = reinterpret_cast<ServiceSettingsBlock*>(p1);
            // Section and key must both match; other settings of this type read as 0.
            b->value.d =
                std::string(b->section) == "Kalvio/Windows" && std::string(b->key) == "MARKER_SIZE"
                    ? h.markerSize
                    : 0.0;
            return 0;
        }
        case SVC_BAR_GET_PRESSED:
            // The pressed state is the top bit of the 16-bit value, and just the button with id 28
            // can have it.
            reinterpret_cast<SvcBarRecord*>(p1)->value.i16 =
                h.marksPressed && reinterpret_cast<SvcBarRecord*>(p1)->id == 28 ? int16_t(0x8000)
                                                                                : int16_t(0);
            return 0;
        default:
            return riptest::jobService(code, p1, p2);
    }
}

// Ghostscript's run of a transcript behind a prologue that stands in for the RIP's output
// device: "ran|" and its standard output (texts shown, separation names), or "" when it reported
// an error.
std::string runGhostscript(const std::string& dir, const std::string& transcript) {
    // Operators that need the RIP's device take their operand and do nothing, and run drops its
    // file name. show prints its text and a bar instead of drawing, and setcolorspace prints the
    // separation's name before doing its work. bind puts the built-in setcolorspace into the new
    // procedure; without it the procedure would call itself without end.
    const std::string prologue =
        "/setpagedevice {pop} bind def /sethalftone {pop} bind def\n"
        "/setuserparams {pop} bind def /run {pop} bind def\n"
        "/defaultspot {dup mul exch dup mul add 1 exch sub} def\n"
        "/show {print (|) print} bind def\n"
        "/setcolorspace {dup 1 get 100 string cvs (sep:) print print (|) print setcolorspace} "
        "bind def\n";
    const std::string path = dir + "/transcript.ps";
    // The stream closes with the statement, so the file is complete before Ghostscript opens it.
    std::ofstream(path, std::ios::binary) << prologue << transcript;
    const std::string out = dir + "/gs.out";
    const std::string command =
        "gs -dSAFER -dBATCH -dNOPAUSE -q -sDEVICE=nullpage " + path + " >" + out + " 2>&1";
    const int status = std::system(command.c_str());
    const std::string text = kaltest::readFile(out);
    // Both are checked, since an error may show in the exit status or just in the text, which
    // holds the error output as well.
    if (status != 0 || text.find("Error") != std::string::npos) {
        ADD_FAILURE() << "Ghostscript: " << text;
        return "";
    }
    // The prefix keeps the result of a good run from being empty, even if the transcript shows no
    // text.
    return "ran|" + text;
}

bool haveGhostscript() {
    // An exit status other than 0, as when the shell finds no such program, counts as not
    // installed; the callers then skip the run and keep their other checks.
    return std::system("gs --version >/dev/null 2>&1") == 0;
}

class PsSetupTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        // Set before the plug-in is initialised, because psService may be called from then on and
        // reads it without a check.
        g_psHost = &ps_;
        // The string outlives the fixture, so text left by an earlier test is dropped.
        g_ps.clear();
        PlugInitRecord record{};
        record.languageSet = 2;
        // Initialises the plug-in here instead of through start(), so that psService becomes the
        // host's service function.
        ASSERT_EQ(plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(psService),
                               reinterpret_cast<intptr_t>(&record)),
                  1);
        job_ = rip_job();
        ASSERT_NE(job_, nullptr);
        job_->ops.psWrite = recordPs;
        useDriver(DRV_ROLAND_CAMMJET);
        // Corrections and calibration begin switched off; a test that wants them sets its own
        // flags.
        job_->colourCorrection.flags = 0;
        job_->calibration.flags = 0;
    }
    void TearDown() override {
        JobTest::TearDown();
        g_psHost = nullptr;
    }
    // Index and record must name the same driver, so they are changed together.
    void useDriver(int32_t row) {
        job_->driverIndex = row;
        job_->driverRecord = drv_handOut(row);
    }
    // Copies the method's row into the job. In these tests row 0 is PostScript screening and row 5
    // the FM screen.
    void useMethod(int32_t row) {
        job_->raster.methodIndex = int16_t(row);
        ASSERT_EQ(rmeth_fetch(row, &job_->rasterMethod), 0);
    }
    std::string taken() {
        std::string t;
        t.swap(g_ps);
        return t;
    }
    // The transcript against its golden file, and Ghostscript's run of it.
    void expectGolden(const std::string& transcript, const char* name) {
        const std::string golden =
            kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/ps/" + name);
        // An empty text here means a missing golden file, which must not pass as a comparison.
        ASSERT_FALSE(golden.empty()) << name;
        EXPECT_EQ(transcript, golden) << name;
        if (haveGhostscript()) {
            EXPECT_NE(runGhostscript(host_.dir, transcript), "") << name;
        }
    }
    // Counted before and after a call to show whether it left a temporary file behind.
    size_t filesInDir() const {
        return size_t(std::distance(fs::directory_iterator(host_.dir), fs::directory_iterator()));
    }
    void writeFile(const std::string& path, const std::string& bytes) {
        // The test page lies in a LIB folder that does not exist yet, so the path is created
        // first.
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }
    PsHost ps_;
};

TEST_F(PsSetupTest, DocumentPageWithJobInformationAndMarkers) {
    job_->flags |= JOB_FLAG_JOB_INFO | JOB_FLAG_MARKERS;
    job_->jobInfoFlags = 0xF;
    std::snprintf(job_->jobInfoText, sizeof job_->jobInfoText, "Line one\r\nLine two");
    job_->markerX = 100.0;
    job_->markerY = 30.0;
    job_->markerType = 0;
    ps_.markerSize = 2.0;
    ps_.extentW = 200.0;
    ps_.extentH = 95.0;
    job_->pageCounter = 1;
    job_->colourCorrection.flags = CC_FLAG_BLACK_OVERPRINT;
    // The numbers do not follow the locale.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    EXPECT_EQ(rip_psJobSetup(nullptr, PSSETUP_DOCUMENT), 0);
    // Stands for the drawing, which in a real job is written between setup and page end.
    g_ps += "% the document\r\n";
    EXPECT_EQ(rip_psPageEnd(nullptr, PSSETUP_DOCUMENT), 0);
    std::setlocale(LC_ALL, "C");
    // The width is 200 mm and the marker size of 2. The height is 95 mm and 20 for the labels: one
    // title line and two lines of free text at 4 mm each, and 8 mm more.
    EXPECT_DOUBLE_EQ(job_->pageWidth, 202.0);
    EXPECT_DOUBLE_EQ(job_->pageHeight, 115.0);
    expectGolden(taken(), "document_page.ps");
}

TEST_F(PsSetupTest, TestPageWithoutACalibrationFile) {
    writeFile(host_.dir + "/LIB/TESTPAGE.PS", "% the test page\r\n");
    job_->calibrationFile[0] = 0;
    for (size_t ink = 0; ink < 4; ++ink)
        for (size_t j = 0; j < 11; ++j)
            job_->calibration.density[ink][j] = int16_t(10 * j + ink);
    EXPECT_EQ(rip_psJobSetup(nullptr, PSSETUP_TEST_PAGE), 0);
    EXPECT_EQ(rip_psTestPage(nullptr, PSSETUP_TEST_PAGE), 0);
    EXPECT_EQ(rip_psPageEnd(nullptr, PSSETUP_TEST_PAGE), 0);
    expectGolden(taken(), "test_page.ps");
}

TEST_F(PsSetupTest, TestPageWithProfilesAndAFrequencyModulatedScreen) {
    writeFile(host_.dir + "/LIB/TESTPAGE.PS", "");
    // The parentheses in the name must arrive escaped, and the folder must not be printed.
    std::snprintf(job_->calibrationFile, sizeof job_->calibrationFile, "%s",
                  (host_.dir + "/Glossy (2).ZCA").c_str());
    CalibrationRecord& c = job_->calibration;
    // A profile is printed when its switch is on and not because it has a name: rgbIccVector is
    // set without its switch and comes out as three dashes.
    c.flags = CAL_FLAG_COLOUR_MANAGEMENT | CAL_FLAG_RGB_ICC_BITMAP | CAL_FLAG_CMYK_LIN_VECTOR;
    c.rgbIccBitmap = "sRGB.icc";
    c.rgbIccVector = "off.icc";  // its switch is off
    c.cmykLinVector = "lin.icc";
    c.outputProfile = "";
    useMethod(5);
    EXPECT_EQ(rip_psTestPage(nullptr, 0), 0);
    EXPECT_EQ(taken(),
              "/TextLine_Top1 {(KalRip Version 4.0.1) 0}def\r\n"
              "/TextLine_Top2 {(Date: 18.12.2026 Time: 12:30:05) 0}def\r\n"
              "/TextLine_Bottom1 {(Calibration   Glossy \\(2\\).ZCA) 1}def\r\n"
              "/TextLine_Bottom2 {(              Bitmap                        Vector) 1}def\r\n"
              "/TextLine_Bottom3       {(RGB   : ICC   sRGB.icc                      "
              "---                           ) 0}def\r\n"
              "/TextLine_Bottom4       {(        LIN   ---                           "
              "---                           ) 0}def\r\n"
              "/TextLine_Bottom5       {(CMYK  : ICC   ---                           "
              "---                           ) 0}def\r\n"
              "/TextLine_Bottom6       {(        LIN   ---                           "
              "lin.icc                       ) 0}def\r\n"
              "/TextLine_Bottom7       {(OUTPUT:       ---                           ) 1}def\r\n"
              "/TextLine_Bottom8 {(Raster        FM-Screen) 1}def\r\n");
}

TEST_F(PsSetupTest, SentFileLocksTheScreens) {
    const std::string art = host_.dir + "/art.ps";
    writeFile(art, "%!PS-Adobe-3.0\n0 0 moveto (art) show\n");
    job_->calibrationFile[0] = 0;
    // Setup, body and page end get the same kind of job, as the pipeline would call them.
    EXPECT_EQ(rip_psJobSetup(nullptr, PSSETUP_SEND_FILE), 0);
    EXPECT_EQ(rip_psTestPage(art.c_str(), PSSETUP_SEND_FILE), 0);
    EXPECT_EQ(rip_psPageEnd(nullptr, PSSETUP_SEND_FILE), 0);
    expectGolden(taken(), "sent_file.ps");
}

TEST_F(PsSetupTest, HalftoneDictionariesOfPostScriptScreeningAndFmScreen) {
    job_->raster.flags |= RS_FLAG_ACCURATE_SCREENS;
    std::string both;
    for (int32_t method : {0, 5}) {
        useMethod(method);
        // rip_psHalftoneDict writes just the entry of one ink, so the dictionary around the
        // entries is opened and closed here. The second argument is the ink's index: cyan 0,
        // yellow 2, black 3.
        rip_psLine("<< /HalftoneType 5 ");
        rip_psHalftoneDict("Cyan", 0);
        rip_psHalftoneDict("Black", 3);
        rip_psLine(">> sethalftone");
        both += taken();
    }
    expectGolden(both, "halftones.ps");

    // A spot function file that cannot be read falls back to the default spot function.
    useMethod(0);
    // The entry names a file that does not exist. The ink must still get a complete dictionary, or
    // the page would have no screen for it.
    job_->spotFunctions[3] = {0, 0, "Lost", 0, 0};
    job_->raster.spotIndex = 3;
    job_->raster.flags = 0;
    rip_psHalftoneDict("Yellow", 2);
    EXPECT_EQ(taken(),
              "/Yellow << \r\n/Angle 90.000\r\n/Frequency 60.000\r\n"
              " /HalftoneType 1 /SpotFunction /defaultspot load \r\n >> \r\n");
}

TEST_F(PsSetupTest, CopyGridRunsTheCollectedPageRowByRow) {
    job_->copyColumns = 2;
    job_->copyRows = 3;
    job_->copyStepX = 100.0;
    job_->copyStepY = 50.0;
    EXPECT_EQ(rip_psJobSetup(nullptr, PSSETUP_DOCUMENT), 0);
    // More than one copy makes the setup open a temporary file that collects the page; the page
    // end then runs it six times, for 2 columns and 3 rows.
    ASSERT_GE(job_->copyFile, 0);
    // Kept as a string of its own, because the name is needed after the page end has finished with
    // the file.
    const std::string copy = job_->copyFileName;
    EXPECT_TRUE(fs::exists(copy));
    taken();
    EXPECT_EQ(rip_psPageEnd(nullptr, PSSETUP_DOCUMENT), 0);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(job_->copyFile, -1);
    std::string transcript = taken();
    const std::string name = fs::path(copy).filename().string();
    // The temporary file's name differs from run to run, so each occurrence is replaced by a fixed
    // word before the comparison.
    for (size_t at; (at = transcript.find(name)) != std::string::npos;)
        transcript.replace(at, name.size(), "COPY");
    expectGolden(transcript, "copy_grid.ps");

    // A stopped page runs no copy and leaves no file.
    rip_psJobSetup(nullptr, PSSETUP_DOCUMENT);
    const std::string stopped = job_->copyFileName;
    ASSERT_TRUE(fs::exists(stopped));
    taken();
    // The stop is set after the setup, when the file is already open, so the page end must clean
    // up without sending anything.
    job_->ripAborted = 1;
    EXPECT_EQ(rip_psPageEnd(nullptr, PSSETUP_DOCUMENT), RPS_E_ABORTED);
    job_->ripAborted = 0;
    EXPECT_EQ(taken(), "");
    EXPECT_FALSE(fs::exists(stopped));
    EXPECT_EQ(job_->copyFile, -1);

    // One copy collects nothing.
    job_->copyColumns = job_->copyRows = 1;
    const size_t before = filesInDir();
    rip_psJobSetup(nullptr, PSSETUP_DOCUMENT);
    EXPECT_EQ(job_->copyFile, -1);
    EXPECT_EQ(filesInDir(), before);
}

TEST_F(PsSetupTest, DeviceLineNamesTheColourSettingsStorage) {
    struct Case {
        const char* what;
        uint32_t flags;
        bool library;
        std::string options;  // STORAGE stands for the storage file's path
    };
    const Case cases[] = {
        {"colour with the library", 0, true,
         "filebandcolour;reverse;IniName=KAL32.INI;SettingsFile=STORAGE;ColorMode=1;"},
        {"planes", DRV_FLAG_PLANES, true,
         "filebandseparation;reverse;IniName=KAL32.INI;SettingsFile=STORAGE;"},
        {"no reverse", DRV_FLAG_NO_REVERSE, true,
         "filebandcolour;IniName=KAL32.INI;SettingsFile=STORAGE;ColorMode=1;"},
        {"without the library", 0, false, "filebandcolour;reverse;"},
    };
    DriverRecord* d = job_->driverRecord;
    // The flags are changed on the driver's record itself, so its own are kept for each round and
    // put back at the end.
    const uint32_t ownFlags = d->flags;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ps_.programDir = c.library ? KAL_PROGRAM_DIR : "";
        d->flags = ownFlags | c.flags;
        // Reset in each round, since the setup with the library raises it to 1 and the next case
        // would start from that.
        d->colourModel = 0;
        const auto before = filesInDir();
        taken();
        rip_psJobSetup(nullptr, PSSETUP_DOCUMENT);
        std::string first = taken();
        // The device line is the first line of the setup; the rest is not compared here.
        first = first.substr(0, first.find("\r\n"));
        std::string storage;
        const size_t at = first.find("SettingsFile=");
        if (at != std::string::npos) {
            // 13 is the length of the key with its equals sign. The path runs from there to the
            // next semicolon and is replaced by a fixed word, as it changes with each run.
            storage = first.substr(at + 13, first.find(';', at) - at - 13);
            first.replace(at + 13, storage.size(), "STORAGE");
        }
        EXPECT_EQ(first, "<</OutputDevice (" + c.options +
                             "granularity=32;roll;bits=1;dpi=360;width=1000;height=1000;"
                             "totalsize=4000000)>>setpagedevice");
        if (c.library) {
            // The storage stays for the interpreter's device; the two settings files are gone.
            EXPECT_TRUE(fs::file_size(storage) > 0);
            // One file more than before: the storage stays because the interpreter reads it later,
            // and the test removes it itself.
            EXPECT_EQ(filesInDir(), before + 1);
            fs::remove(storage);
            // Model 0 went out as 1 and stays 1.
            EXPECT_EQ(d->colourModel, 1u);
        } else {
            EXPECT_EQ(filesInDir(), before);
            EXPECT_EQ(d->colourModel, 0u);
        }
    }
    d->flags = ownFlags;
}

TEST_F(PsSetupTest, PageSizeFollowsTheExtentLabelsMarksAndDevice) {
    // 100 x 50 mm without labels and marks.
    rip_psJobSetup(nullptr, PSSETUP_DOCUMENT);
    const std::string plain = taken();
    // 100 mm is 100 x 72 / 25.4 = 283.46 points and 50 mm is 141.73. Both are rounded up, so the
    // page does not cut the drawing.
    EXPECT_NE(plain.find("<</PageSize [284 142] >>setpagedevice\r\n72 300 div dup scale\r\n"
                         "1.00000 1.00000  scale\r\n"),
              std::string::npos);
    EXPECT_EQ(plain.find("moveto"), std::string::npos);

    struct Case {
        const char* what;
        double extentW;
        double deviceW;
        uint32_t jobFlags;
        double markerSize;  // MARKER_SIZE
        double width;
    };
    // Job information widens a page of 50 mm to 120, but not beyond the device's 100. The marks
    // need 112.5 mm and their size of 2, so 114.5. A drawing of 200 mm is wide enough by itself
    // and gets just the mark's size, where 0.3 is raised to 1.5.
    const Case cases[] = {
        {"job information on a wide device", 50, 1000, JOB_FLAG_JOB_INFO, 0, 120},
        {"job information on a narrow device", 50, 100, JOB_FLAG_JOB_INFO, 0, 100},
        {"marks keep room for both columns", 50, 1000, JOB_FLAG_MARKERS, 2.0, 112.5 + 2.0},
        {"a small marker size takes 1.5", 200, 1000, JOB_FLAG_MARKERS, 0.3, 201.5},
    };
    for (const Case& c : cases) {
        ps_.extentW = c.extentW;
        ps_.markerSize = c.markerSize;
        job_->markerX = 100.0;
        job_->driverRecord->widthMm = c.deviceW;
        // Both flags are cleared before the case's own is set, so nothing carries over from the
        // case before.
        job_->flags = (job_->flags & ~uint32_t(JOB_FLAG_JOB_INFO | JOB_FLAG_MARKERS)) | c.jobFlags;
        rip_psJobSetup(nullptr, PSSETUP_DOCUMENT);
        taken();
        EXPECT_DOUBLE_EQ(job_->pageWidth, c.width) << c.what;
    }

    // The page reduction scales the page and the drawing.
    job_->flags &= ~uint32_t(JOB_FLAG_JOB_INFO | JOB_FLAG_MARKERS);
    ps_.extentW = 100.0;
    // Reduction 1 halves the page to 142 x 71 points, and the extra scale of 0.5 halves the
    // drawing with it.
    job_->raster.resolutionReduction = 1;
    rip_psJobSetup(nullptr, PSSETUP_DOCUMENT);
    EXPECT_NE(taken().find("<</PageSize [142 71] >>setpagedevice\r\n72 300 div dup scale\r\n"
                           "0.50000 dup scale\r\n1.00000 1.00000  scale\r\n"),
              std::string::npos);
}

TEST_F(PsSetupTest, LabelBlock) {
    job_->flags |= JOB_FLAG_JOB_INFO;
    job_->jobInfoFlags = 0x1 | 0x8;
    std::snprintf(job_->jobInfoText, sizeof job_->jobInfoText, "one\r\ntwo\rthree");
    // CR LF counts as one line break and so does a single CR, which gives three lines.
    EXPECT_EQ(rip_countTextLines(job_->jobInfoText), 3);
    // The title and three lines of text take 4 x 4 mm, and 8 mm are added, together 24.
    EXPECT_DOUBLE_EQ(rip_labelHeight(), 24.0);
    rip_psLabels();
    const std::string labels = taken();
    EXPECT_TRUE(
        labels.starts_with("gsave \r\n/Courier-Bold findfont 47.244 scalefont setfont\r\n"
                           "0 0 0 setrgbcolor\r\ninitclip\r\n0.000 188.976 moveto\r\n"
                           "(Sign.KAL   ) show\r\n0.000 141.732 moveto\r\n"))
        << labels;
    EXPECT_TRUE(labels.ends_with("(three   ) show\r\ngrestore\r\n0 283.465 translate\r\n"))
        << labels;

    // An empty free text counts one line but prints none.
    job_->jobInfoFlags = 0x8;
    job_->jobInfoText[0] = 0;
    EXPECT_EQ(rip_countTextLines(""), 1);
    // One line of 4 mm and the same 8 mm: the room is kept although nothing is printed in it.
    EXPECT_DOUBLE_EQ(rip_labelHeight(), 12.0);
    rip_psLabels();
    EXPECT_EQ(taken().find("show"), std::string::npos);

    // Date and time alone make no label line.
    job_->jobInfoFlags = 0x2;
    EXPECT_DOUBLE_EQ(rip_labelHeight(), 0.0);
    rip_psLabels();
    EXPECT_EQ(taken().find("show"), std::string::npos);

    job_->flags &= ~uint32_t(JOB_FLAG_JOB_INFO);
    // All the label bits are set, yet without the job's own flag no room is taken.
    job_->jobInfoFlags = 0xF;
    EXPECT_DOUBLE_EQ(rip_labelHeight(), 0.0);
}

TEST_F(PsSetupTest, RegistrationMarks) {
    job_->flags |= JOB_FLAG_MARKERS;
    job_->pageWidth = 150.0;
    job_->pageHeight = 95.0;
    job_->markerX = 100.0;
    job_->markerY = 30.0;
    job_->markerSize = 4.0;
    job_->markerType = 1;
    rip_psMarks();
    const std::string marks = taken();
    EXPECT_NE(marks.find("/m_s {1.500} def /m_-s {-1.500} def\r\n"), std::string::npos);
    // The page of 95 mm is 269.29 points high, rounded up to 270. The move there and the negative
    // scale make the rows count from the top. They stand 30 mm apart at 0, 30, 60 and 90, since
    // 120 would lie beyond the page; the columns stand at 10 and 110.
    EXPECT_NE(marks.find("0 270 translate 1.00000 -1.00000 scale\r\n"
                         "10.000 mm 0.000 mm Marker\r\n110.000 mm 0.000 mm Marker\r\n"
                         "10.000 mm 30.000 mm Marker\r\n110.000 mm 30.000 mm Marker\r\n"
                         "10.000 mm 60.000 mm Marker\r\n110.000 mm 60.000 mm Marker\r\n"
                         "10.000 mm 90.000 mm Marker\r\n110.000 mm 90.000 mm Marker\r\n"
                         "grestore\r\n"),
              std::string::npos)
        << marks;

    // Without a positive distance: one row.
    job_->markerY = 0.0;
    rip_psMarks();
    const std::string one = taken();
    EXPECT_NE(one.find("110.000 mm 0.000 mm Marker\r\ngrestore\r\n"), std::string::npos) << one;

    job_->flags &= ~uint32_t(JOB_FLAG_MARKERS);
    rip_psMarks();
    EXPECT_EQ(taken(), "");
}

TEST_F(PsSetupTest, SeparationNameOnThePlaneAndAStoppedPage) {
    job_->separationMode = 3;
    // An invented address; psService answers for the button by its id and does not look into the
    // bar.
    job_->optionBar = reinterpret_cast<const ItemBar*>(0x99);
    job_->pageWidth = 80.0;
    // The separation mode alone prints no name; the button must be pressed as well, as the second
    // call shows.
    rip_psPageEnd(nullptr, PSSETUP_DOCUMENT);
    EXPECT_EQ(taken(), "showpage\r\n");
    ps_.marksPressed = true;
    rip_psPageEnd(nullptr, PSSETUP_DOCUMENT);
    EXPECT_EQ(taken(),
              "gsave initmatrix\r\n/mm {72 mul 25.4 div} def\r\n"
              "/Courier-Bold findfont 3 mm scalefont setfont\r\n0 1 0 0 setcmykcolor\r\n"
              "30.000 mm 1.000 mm moveto (magenta plane) show\r\ngrestore\r\nshowpage\r\n");

    job_->ripAborted = 1;
    // A stopped page sends not even its showpage, so the interpreter puts out no half page.
    EXPECT_EQ(rip_psPageEnd(nullptr, PSSETUP_DOCUMENT), RPS_E_ABORTED);
    EXPECT_EQ(taken(), "");
    job_->ripAborted = 0;
}

TEST_F(PsSetupTest, MissingFilesEndTheirJobs) {
    // Neither below RIP_PATH nor below the program's folder.
    EXPECT_EQ(rip_psTestPage(nullptr, 0), RPS_E_OPEN);
    EXPECT_EQ(rip_psSendFile((host_.dir + "/none.ps").c_str()), RPS_E_OPEN);
    // The shipped test page is found below the program's folder.
    ps_.programDir = KAL_PROGRAM_DIR;
    taken();
    EXPECT_EQ(rip_psTestPage(nullptr, 0), 0);
    EXPECT_NE(taken().find("/TextLine_Top1 142 tp_line"), std::string::npos);
    // A failing write ends the transfer with its answer.
    job_->ops.psWrite = [](const void*, int32_t length) { return length ? -11 : 0; };
    EXPECT_EQ(rip_psTestPage(nullptr, 0), -11);
}

TEST_F(PsSetupTest, PostScriptFileCheck) {
    struct Case {
        const char* what;
        std::string bytes;
        int32_t result;
    };
    // The header counts on the first line alone, and that line must end within the first 1024
    // bytes unless the file itself ends before. So 14 bytes without a line end pass, and 1115
    // bytes without one are refused. The binary header is built with its length, because it holds
    // zero bytes that would cut a plain string short.
    const Case cases[] = {
        {"binary EPS header", std::string("\xC5\xD0\xD3\xC6\x20\0\0\0", 8), 0},
        {"EPS header comment", "%!PS-Adobe-3.0 EPSF-3.0\r\n%%BoundingBox: 0 0 1 1\r\n", 0},
        {"header on the second line", "% made by hand\n%!PS-Adobe-3.0\n", RPS_E_NOT_POSTSCRIPT},
        {"first 1024 bytes without a line end", "%!PS-Adobe-3.0 " + std::string(1100, 'x'),
         RPS_E_NOT_POSTSCRIPT},
        {"a short file of one line", "%!PS-Adobe-2.0", 0},
    };
    for (const Case& c : cases) {
        const std::string path = host_.dir + "/check.ps";
        writeFile(path, c.bytes);
        EXPECT_EQ(rip_checkPsFile(path.c_str()), c.result) << c.what;
    }
    // The check has its own code for a file it cannot open, so it differs from a file that is read
    // and refused.
    EXPECT_EQ(rip_checkPsFile((host_.dir + "/none.ps").c_str()), RPS_E_CHECK_OPEN);
}

// Titles and names with PostScript's delimiters reach the page as they were given.
TEST_F(PsSetupTest, TextsAreEscapedInStringsAndNames) {
    // Parentheses and backslashes get a backslash; other bytes outside the printable range become
    // three octal digits, so 0xE4, which is 228, is written as 344.
    EXPECT_EQ(rip_psEscape("a) (b\\\xE4\n"), "a\\) \\(b\\\\\\344\\012");
    EXPECT_EQ(rip_psName("Gold"), "/Gold");
    // A name with a delimiter or a blank cannot follow a slash, so it is written as a string that
    // cvn turns into a name.
    EXPECT_EQ(rip_psName("x(y"), "(x\\(y) cvn");
    EXPECT_EQ(rip_psName("two words"), "(two words) cvn");

    host_.title = "a) (b";
    job_->flags |= JOB_FLAG_JOB_INFO;
    job_->jobInfoFlags = 0x1;
    rip_psLabels();
    const std::string labels = taken();
    EXPECT_NE(labels.find("(a\\) \\(b   ) show"), std::string::npos);
    if (haveGhostscript()) {
        // Ghostscript shows the title without its backslashes, which proves that the string was
        // read as one text. The bar comes from the show of the prologue.
        EXPECT_NE(runGhostscript(host_.dir, labels).find("a) (b   |"), std::string::npos);
    }
}

}  // namespace
