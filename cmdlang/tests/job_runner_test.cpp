// The job road end to end: a document through the segment and object pass, the output geometry
// and the HP-GL writers into a spool file, on test device T.
#include "output/job_runner.h"
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/contour.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "file_size_limit.h"
#include "job_fixture.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/path_cache.h"
#include "output/plot_document.h"
#include "output/plot_extent.h"
#include "output/segment_tiling.h"
#include "platform/bytes.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "point_files.h"
#include "resources/res_set.h"
#include "scratch_temp.h"
#include "writer_fixture.h"

namespace {

using kaltest::gChosen;
using kaltest::JobTest;

// Both rows run the same document, and the gap of 5 is set for both, so the one-copy stream has to
// come out right although a gap stands in the settings.
TEST_F(JobTest, TheSquareJobGoesIntoTheSpoolFileAsTheHpglStream) {
    struct Case {
        int32_t copiesAlong;
        const char* golden;
    } cases[] = {{1, "/square-23.spo"}, {2, "/square-23-two-along.spo"}};
    square(10, 10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        plot().copiesAlong = c.copiesAlong;
        plot().copyGapAlong = 5;
        prepare("CMDLANGUAGE=23\n");
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        EXPECT_EQ(spool(), kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + c.golden));
        // A handle of -1 stands for a closed port: the job gives the spool file back itself.
        EXPECT_EQ(settings().port.handle, -1);
    }
}

// What a milling machine makes of a G-code stream: the runs it cuts, each a list of (x, y) points.
// G0/G1 with X and Y, M3 lowers the tool and M5 lifts it; a G1 with the tool up is a fault.
std::vector<std::vector<std::pair<double, double>>> cutRuns(const std::string& stream) {
    std::vector<std::vector<std::pair<double, double>>> runs;
    double x = 0, y = 0;
    // The tool counts as lifted until the first M3, so a stream that cuts before lowering it
    // fails. lastWasCut tells whether the next cut continues the current run or opens a new one.
    bool down = false, lastWasCut = false;
    size_t start = 0;
    while (start < stream.size()) {
        size_t end = stream.find("\r\n", start);
        // A last line without a line end runs to the end of the stream; start then lands past the
        // size and the loop stops.
        if (end == std::string::npos) end = stream.size();
        const std::string line = stream.substr(start, end - start);
        start = end + 2;
        if (line == "M3") down = true;
        if (line == "M5") down = false;
        // Lines other than G0X and G1X moves are skipped without touching lastWasCut. So M5
        // followed by M3 does not split a run, only a G0 move between two cuts does.
        if (line.rfind("G0X", 0) != 0 && line.rfind("G1X", 0) != 0) continue;
        const bool cut = line[1] == '1';
        EXPECT_TRUE(!cut || down) << line;
        char* yAt = nullptr;
        // Parsing starts behind the three characters "G1X" and stops at the first one that is no
        // number. "G1X20Y10" gives nx 20 with yAt on the Y, then ny 10.
        const double nx = num_strtod(line.c_str() + 3, &yAt);
        EXPECT_EQ(*yAt, 'Y') << line;
        const double ny = num_strtod(yAt + 1, nullptr);
        if (cut) {
            // A cut line names only its end, so a new run begins with the point where the tool
            // stood. G0X10Y10 and then G1X20Y10 give the run (10,10), (20,10).
            if (!lastWasCut) runs.push_back({{x, y}});
            runs.back().push_back({nx, ny});
        }
        lastWasCut = cut;
        // The position follows moves as well as cuts, since the target of a G0 is the first point
        // of the next run.
        x = nx;
        y = ny;
    }
    return runs;
}

// With RESOLUTION=1 the numbers in the stream are plain millimetres, so a square of 10 mm at (10,
// 10) reads as corners between 10 and 20. The pen strings carry their own CR LF because cutRuns
// splits the stream there and compares M3 and M5 with whole lines.
TEST_F(JobTest, TheSquareJobGoesOutAsGCodeThatTracesTheSquare) {
    square(10, 10, 10);
    prepare(
        "CMDLANGUAGE=33\nRESOLUTION=1\nSTRPENUP=\"M5\\x0D\\x0A\"\n"
        "STRPENDOWN=\"M3\\x0D\\x0A\"\nSTREND=\"M30\\x0D\\x0A\"\n");
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    const std::string stream = spool();
    EXPECT_EQ(stream, kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/square-33.spo"));
    // The three characters of "IN;" are cut off below because cutRuns looks at how a line starts,
    // and the prefix would hide a command on the same line. The assertion comes first so that
    // substr(3) removes just this prefix.
    ASSERT_EQ(stream.rfind("IN;", 0), 0u);
    const std::vector<std::vector<std::pair<double, double>>> expected = {
        {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}};
    EXPECT_EQ(cutRuns(stream.substr(3)), expected);
}

TEST_F(JobTest, TheWeedFrameAndTheCutMarksLieAroundTheJob) {
    // Without segment clipping (FLAGS 0x20) what lies outside the job reaches the device whole.
    struct Case {
        bool weedFrame;
        uint32_t flags;
        const char* golden;
    } cases[] = {{true, 0, "/weed-frame-23.spo"}, {false, PLOT_F_CUT_MARKS, "/cut-marks-23.spo"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        // Each row sets both switches, so the frame of the first row is off again when the second
        // draws its cut marks.
        plot().optWeedFrame = c.weedFrame;
        plot().plotState.weedFrameDistance = 2;
        prepare("CMDLANGUAGE=23\nFLAGS=0x20\n");
        plot().plotState.flags = c.flags;
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        EXPECT_EQ(spool(), kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + c.golden));
        // Only the cut mark bit is compared: it has to be clear after the first row and still set
        // after the second.
        EXPECT_EQ(plot().plotState.flags & PLOT_F_CUT_MARKS, c.flags);  // restored after drawing
    }
}

// Registration marks take a margin of 14 mm; a weed frame at 10 mm still lies 10 mm around the
// job on every side and reaches the device whole, clipped to the segment as it is.
TEST_F(JobTest, TheWeedFrameKeepsItsDistanceBesideTheMarksMargin) {
    plot().optWeedFrame = 1;
    plot().plotState.weedFrameDistance = 10;
    prepare("CMDLANGUAGE=23\n");
    // The order matters: first the flag, then the margins that follow from it, then the segments,
    // so that the job runs on a tiling calculated after the margins have changed.
    plot().plotState.flags = PLOT_F_REGISTRATION_MARKS;
    plot_updateJobMargins(doc.get());
    ASSERT_EQ(plot().plotState.marginAlongStart, 14);
    ASSERT_EQ(calc_segments(doc.get(), 1), PLOT_SEG_DONE);
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    const std::string stream = spool();
    // HP-GL counts 40 units a millimetre. The frame starts at 14 - 10 = 4 mm, which is 160 units,
    // and its sides of 4800 units are 120 mm: a job of 100 mm with 10 mm added at both ends.
    EXPECT_NE(stream.find("PA160,160;\r\nPD;PR0,4800,4800,0,0,-4800,-4800,0;"), std::string::npos)
        << stream.substr(0, 200);
}

TEST_F(JobTest, TheJobOnItsCopyLeavesTheUsersDocumentAsItWas) {
    // The objects are saved by plain copying and compared byte by byte below, which holds only
    // while DocObject has no copy logic of its own.
    static_assert(std::is_trivially_copyable_v<DocObject>);
    DocObject* objects[] = {square(10, 10, 10)};
    std::vector<DocObject> before;
    for (DocObject* o : objects)
        before.push_back(*o);
    doc->infoTexts[2] = "Kunde";
    // The snapshot is taken before prepare and before the copy is made, so a change that either of
    // them leaves in the compared fields shows up as well.
    const Document user = *doc;
    plot().copiesAlong = 2;
    plot().copyGapAlong = 5;
    prepare("CMDLANGUAGE=23\n");
    Document* job = plot_copyDocument(doc.get());
    ASSERT_NE(job, nullptr);
    // The copy has the same object list and not a second one, so the job works on the user's own
    // objects. That is why they are compared one by one at the end.
    EXPECT_EQ(job->firstObject, doc->firstObject);
    EXPECT_EQ(job->infoTexts[2], "Kunde");
    EXPECT_EQ(plot_runJob(job), PLOT_JOB_DONE);
    EXPECT_EQ(spool(),
              kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/square-23-two-along.spo"));
    // The copy is freed before the comparison, so the checks below also cover what freeing does to
    // the shared objects.
    plot_freeDocument(job);

    EXPECT_EQ(doc->mode, user.mode);
    EXPECT_EQ(doc->flags, user.flags);
    EXPECT_EQ(doc->viewFlags, user.viewFlags);
    EXPECT_EQ(doc->infoTexts, user.infoTexts);
    EXPECT_EQ(std::memcmp(&doc->drawSlots, &user.drawSlots, sizeof user.drawSlots), 0);
    EXPECT_EQ(
        std::memcmp(&doc->currentTransform, &user.currentTransform, sizeof user.currentTransform),
        0);
    // The count and both ends of the list show that drawing two copies added no object to the
    // document.
    EXPECT_EQ(doc->objectCount, 1);
    EXPECT_EQ(doc->firstObject, objects[0]);
    EXPECT_EQ(doc->lastObject, objects[0]);
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(i);
        // The objects are shared with the copy: only the counts of their last outline pass change.
        DocObject now = *objects[i];
        now.statPoints = before[i].statPoints;
        now.statLoops = before[i].statLoops;
        now.statLength = before[i].statLength;
        EXPECT_EQ(std::memcmp(&now, &before[i], sizeof now), 0);
    }
}

TEST_F(JobTest, BeginRefusingClosesTheSpoolFileAndSendsNothingMore) {
    square(10, 10, 10);
    prepare("CMDLANGUAGE=23\n");
    // The replacement writers are plain functions without captures, so the counter has to be
    // static. It is set back to 0 by hand because a static keeps its value if the test is
    // repeated.
    static int ends = 0;
    ends = 0;
    OutputServices s = output_services();
    s.bindWriters = [](Document* d) {
        // The language's writers are bound first and then overwritten. The other way round, the
        // binding could put its own begin and end back.
        cmdl_bindWriters(d);
        output_writers().begin = [](Document*) -> int16_t { return 0; };
        output_writers().end = [](Document*) -> int16_t { return ++ends, 1; };
    };
    ASSERT_EQ(output_installServices(&s), 0);
    // A begin that returns 0 counts as a cancelled job and not as a port error, and end is not
    // called for a job that never began.
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_CANCELLED);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(settings().port.handle, -1);
    EXPECT_EQ(spool(), "");
}

}  // namespace

namespace {

// A spool job that the disk does not take whole fails with the error's number and reason, and
// leaves no cut job file behind (a device it was written to stays). Without a screen the reason
// waits in the output report.
TEST_F(JobTest, ASpoolFileOnAFullDiskIsAFailedJobWithItsReason) {
    // The expected message is the German built-in text, so the built-in set is switched on for the
    // test and the former set is put back at the end.
    auto saved = res_currentSet();
    res_useBuiltinSet();
    square(10, 10, 10);
    prepare("CMDLANGUAGE=23\n");
    struct Case {
        const char* what;
        bool device;  // /dev/full, else a plain file that a filled disk cuts after 16 bytes
        // Writing to /dev/full fails with ENOSPC, while a write beyond the file size limit fails
        // with EFBIG, so the two rows expect different numbers in the message.
        int error;
    } cases[] = {{"full device", true, ENOSPC}, {"disk filled", false, EFBIG}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows use two names, FULL1 and FULL2, so that the second job does not write through
        // the link that the first one leaves in place.
        gChosen = dir_ + "/FULL" + (c.device ? "1" : "2") + ".SPO";
        if (c.device) std::filesystem::create_symlink("/dev/full", gChosen);
        int32_t result;
        {
            // The limit lives only in this block, around the job alone. The device row needs none
            // and passes RLIM_INFINITY; the other lets 16 bytes through, so a cut file exists when
            // the write fails.
            kaltest::FileSizeLimit full(c.device ? RLIM_INFINITY : 16);
            result = plot_runJob(doc.get());
        }
        EXPECT_EQ(result, PLOT_JOB_PORT_ERROR);
        EXPECT_EQ(settings().port.handle, -1);
        // Taking the report also empties it: the second row again expects exactly one entry.
        const std::vector<UserReport> report = outrep_take();
        ASSERT_EQ(report.size(), 1u);
        EXPECT_EQ(report[0].code, PLOT_STR_SPOOL_ERROR);
        EXPECT_EQ(outrep_text(report[0]),
                  "Spooler-Fehler #" + std::to_string(c.error) + " !\n" + std::strerror(c.error));
        // The check follows the link, so it holds for the device row while the link to /dev/full
        // is there; the plain file must be gone.
        EXPECT_EQ(std::filesystem::exists(gChosen), c.device);
    }
    res_useSet(saved);
}

// The number is padded to the digits of the count: segment 3 of 12 becomes 03, segment 2 of 3
// stays 2. Index -1 adds no number, cut drops the extension, and the dot in "/d.x/JOB" belongs to
// the folder and so starts no extension.
TEST(OutputFileName, SegmentFilesAreNumberedBeforeTheExtension) {
    struct Case {
        const char* chosen;
        int32_t index, count;
        int16_t cut;
        const char* name;
    } cases[] = {
        {"/d/JOB.SPO", 3, 12, 0, "/d/JOB03.SPO"}, {"/d/JOB.SPO", 12, 12, 0, "/d/JOB12.SPO"},
        {"/d/JOB.SPO", -1, 1, 0, "/d/JOB.SPO"},   {"/d/JOB.SPO", 2, 3, 1, "/d/JOB2"},
        {"/d.x/JOB", 1, 12, 0, "/d.x/JOB01"},
    };
    for (const Case& c : cases) {
        char out[64];
        ASSERT_TRUE(plot_outputFileName(c.chosen, c.index, c.count, c.cut, out, sizeof out));
        EXPECT_STREQ(out, c.name);
    }
}

}  // namespace

namespace {

// The writer calls of a job in order, and the segments it plotted: the row's writers are bound and
// begin, segmentStart, abort and end are recorded on their way through.
std::vector<std::string> gCalls;
// Holds the writers as the language bound them, so that the recorders can pass their calls on. It
// is global because functions without captures cannot carry it.
OutputWriters gBound;

void bindRecorders(Document* d) {
    cmdl_bindWriters(d);
    // The copy has to be taken after binding and before the recorders go in; taken later, begin
    // would call itself without end.
    gBound = output_writers();
    output_writers().begin = [](Document* doc) -> int16_t {
        gCalls.push_back("begin");
        // A writer that the language leaves empty counts as success, so recording does not stop
        // the job.
        return gBound.begin ? gBound.begin(doc) : 1;
    };
    output_writers().end = [](Document* doc) -> int16_t {
        gCalls.push_back("end");
        return gBound.end ? gBound.end(doc) : 1;
    };
    output_writers().abort = [](Document* doc) -> int16_t {
        gCalls.push_back("abort");
        return gBound.abort ? gBound.abort(doc) : 1;
    };
    // Unlike the other three, this call is not passed on: it is noted with its column, row and
    // feed and answered with 1, so the language's own segment start sends nothing in these tests.
    output_writers().segmentStart = [](Document*, int32_t column, int32_t row, double feed) {
        char text[64];
        std::snprintf(text, sizeof text, "start %d,%d feed %g", column, row, feed);
        gCalls.push_back(text);
        return int32_t(1);
    };
}

// Notes the segment message in the same list as the writer calls, which makes their order to each
// other visible. It returns 0, as the other listeners here do.
int32_t recordSegment(uint32_t code, intptr_t, void*) {
    if (code == MSG_JOB_SEGMENT_BEGIN) gCalls.push_back("segment");
    return 0;
}

// Runs jobs with the recorders in place of the plain writers. The services have to be installed
// before plot_runJob, and the listener is taken out before the base class clears up.
class JobRun : public JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        gCalls.clear();
        OutputServices s = output_services();
        s.bindWriters = bindRecorders;
        // Only the question about cutting after the end gets the test's answer; any other question
        // gets -1.
        s.askYesNo = [](int id, int) { return id == PLOT_STR_CUT_AFTER_END ? gCutAnswer : -1; };
        ASSERT_EQ(output_installServices(&s), 0);
        listener = message_register(recordSegment, 0x80000000u, 0, nullptr);
        ASSERT_NE(listener, nullptr);
    }
    void TearDown() override {
        message_unregister(listener);
        JobTest::TearDown();
    }
    static inline int gCutAnswer = 1;
    ListNode* listener = nullptr;
};

// Feeds are the column widths plus the gap where it applies. The first column is 997 wide and the
// origin adds 3, so the feed is 1000, or 1007 with the gap of 7; the last is 2500 - 1997 = 503, or
// 510. The column passed is the next one, so 3 after the last; a cut after the end passes
// 2147483647 instead.
TEST_F(JobRun, TransportAndCutOffAskTheSegmentWriterWithTheFeeds) {
    // 2 500 mm on a 1 000 mm window from origin 3: columns 0..997, 997..1997, 1997..2500.
    struct Case {
        const char* options;
        int cutAnswer;
        std::vector<std::string> calls;
    } cases[] = {
        // automatic transport keeps the stripe gap of 7 and skips the first question
        {"OPTIONS=5\n",
         1,
         {"begin", "segment", "start 1,0 feed 1007", "segment", "start 2,0 feed 1007", "segment",
          "start 3,0 feed 510", "end"}},
        // cut off, one spool file per segment, no stripe gap: cut after the end
        {"OPTIONS=2\n",
         1,
         {"begin", "start 0,0 feed 0", "segment", "start 1,0 feed 1000", "end", "begin", "segment",
          "start 2,0 feed 1000", "end", "begin", "segment", "start 2147483647,0 feed 503", "end"}},
        // no cut after the end: a transport by the column count
        {"OPTIONS=2\n",
         0,
         {"begin", "start 0,0 feed 0", "segment", "start 1,0 feed 1000", "end", "begin", "segment",
          "start 2,0 feed 1000", "end", "begin", "segment", "start 3,0 feed 503", "end"}},
    };
    square(10, 10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + std::to_string(c.cutAnswer));
        gCalls.clear();
        gCutAnswer = c.cutAnswer;
        plot().originX = 3;
        prepare(std::string("CMDLANGUAGE=23\n") + c.options, 2500, 100);
        settings().yStripeDist = 7;
        ASSERT_EQ(plot().plotState.columns, 3);
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        EXPECT_EQ(gCalls, c.calls);
        // The rows with OPTIONS=2 feed without the gap, yet the setting must still be 7 once the
        // job is over.
        EXPECT_EQ(settings().yStripeDist, 7);
    }
}

int32_t failInSecondSegment(uint32_t code, intptr_t, void* what) {
    static int segments = 0;
    // The count starts again with each run, so the listener strikes in the second segment of every
    // job. A third segment would not trigger it again, as the count must equal 2.
    if (code == MSG_JOB_RUN_BEGIN) segments = 0;
    if (code == MSG_JOB_SEGMENT_BEGIN && ++segments == 2) {
        // a port that fails on a write stops the job as the user does, and says so
        if (what) plot_module().plotState.portError = 1;
        plot_module().abortRequested = 1;
    }
    return 0;
}

// A user's abort still closes the stream properly, with abort and end, and the job counts as done.
// After a port failure nothing more can be sent, so both calls are left out and the result is the
// port error.
TEST_F(JobRun, AnAbortEndsTheJobWithAbortAndEndAPortFailureWithNeither) {
    struct Case {
        bool portFails;
        int32_t result;
        std::vector<std::string> calls;
    } cases[] = {
        // automatic transport: the default stripe gap of 20 after the first column
        {false,
         PLOT_JOB_DONE,
         {"begin", "segment", "start 1,0 feed 1020", "segment", "abort", "end"}},
        {true, PLOT_JOB_PORT_ERROR, {"begin", "segment", "start 1,0 feed 1020", "segment"}},
    };
    square(10, 10, 10);
    square(1010, 10, 10);  // in the second segment: never output
    for (const Case& c : cases) {
        SCOPED_TRACE(c.portFails);
        gCalls.clear();
        // Only the address matters: a pointer that is not null tells the listener to report a port
        // failure.
        static int tag = 0;
        ListNode* failer =
            message_register(failInSecondSegment, 0x80000000u, 1, c.portFails ? &tag : nullptr);
        prepare("CMDLANGUAGE=23\nOPTIONS=5\n", 2500, 100);
        EXPECT_EQ(plot_runJob(doc.get()), c.result);
        // Left in place, it would count together with the next row's listener in the same static,
        // and the stop would come in the first segment.
        message_unregister(failer);
        EXPECT_EQ(gCalls, c.calls);
        const std::string out = spool();
        // The first and the last find agree only if the pattern does not occur twice, so the
        // second square was not drawn.
        EXPECT_EQ(out.find("PD;PR"), out.rfind("PD;PR"));  // the first square only
        EXPECT_EQ(settings().port.handle, -1);
        // The runner clears the request itself; otherwise it would still stand when the next job
        // starts.
        EXPECT_EQ(plot().abortRequested, 0);
    }
}

// 11500 mm on windows of 1000 mm make 11.5, so 12 columns and two-digit names. The square lies in
// the first column; the files of the other eleven must equal the stream of an empty job.
TEST_F(JobRun, EachSegmentGoesIntoItsOwnNumberedSpoolFile) {
    square(10, 10, 10);
    prepare("CMDLANGUAGE=23\n", 11500, 100);
    ASSERT_EQ(plot().plotState.columns, 12);
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    const std::string golden = kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/square-23.spo");
    const std::string empty = kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/empty-23.spo");
    for (int i = 1; i <= 12; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "JOB%02d.SPO", i);
        SCOPED_TRACE(name);
        EXPECT_EQ(spool(name), i == 1 ? golden : empty);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/JOB.SPO"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/JOB13.SPO"));
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "begin"), 12);
    EXPECT_EQ(std::count(gCalls.begin(), gCalls.end(), "end"), 12);
}

// The message's data is the address of the job record, and the listener asks for the cache by
// writing its answer there.
int32_t wantCache(uint32_t code, intptr_t data, void*) {
    if (code == MSG_JOB_WANT_CACHE) reinterpret_cast<PlotJobRecord*>(data)->answer = 1;
    return 0;
}

// The job runs once without the cache for reference and once with it. Two objects in three copies
// would be six outlines; the count may rise by 2 only, and the stream must stay the same.
TEST_F(JobRun, WithThePathCacheEachObjectIsOutlinedOnceForAllCopies) {
    square(10, 10, 10);
    square(40, 30, 20);
    plot().copiesAlong = 3;
    plot().copyGapAlong = 5;
    prepare("CMDLANGUAGE=23\n");
    ASSERT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    const std::string drawn = spool();
    ListNode* wants = message_register(wantCache, 0x80000000u, 0, nullptr);
    // Read after the first run, because the test needs only what the cached job adds to the
    // running count.
    const int64_t before = plot_capturedObjects();
    prepare("CMDLANGUAGE=23\n");
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    message_unregister(wants);
    EXPECT_EQ(plot_capturedObjects() - before, 2);
    EXPECT_EQ(spool(), drawn);
}

}  // namespace

namespace {

TEST_F(JobTest, TheCuttingTestCutsASquareWithItsDiagonalsAndMovesOnEachTime) {
    prepare("CMDLANGUAGE=23\n");
    // TestPlot is called directly and not through plot_runJob, so the test binds the writers
    // itself.
    cmdl_bindWriters(doc.get());
    PortSettings& port = settings().port;
    port.kind = PORT_KIND_NAMED;
    // The order of the files counts: the offset carries over from one test cut to the next, so the
    // second stream starts one step further on.
    for (const char* golden : {"testcut-1.spo", "testcut-2.spo"}) {
        SCOPED_TRACE(golden);
        const std::string out = dir_ + "/" + golden;
        // Creates the file empty before the port opens it by its name.
        std::ofstream(out).close();
        text_copy(port.portName, sizeof port.portName, out.c_str());
        TestPlot(doc.get());
        EXPECT_EQ(port.handle, -1);
        EXPECT_EQ(kaltest::readFile(out),
                  kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/" + golden));
    }
    EXPECT_EQ(plot().plotState.testCutOffset, 2 * PLOT_TEST_CUT_STEP);
}

}  // namespace
