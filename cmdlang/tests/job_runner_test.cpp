// The job road end to end: a document through the segment and object pass, the output geometry
// and the HP-GL writers into a spool file, on test device T.
#include "output/job_runner.h"
#include "output/output_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/contour.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "output/output_services.h"
#include "output/path_cache.h"
#include "output/segment_tiling.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "point_files.h"
#include "scratch_temp.h"
#include "writer_fixture.h"

namespace {

std::string gChosen;  // the name the save dialog gives

class JobTest : public kaltest::WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        scratch = std::make_unique<ScratchTemp>();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        OutputServices s{};
        s.version = OUTPUT_SERVICES_VERSION;
        s.size = sizeof s;
        s.bindWriters = cmdl_bindWriters;
        s.saveFileDialog = [](FileSpec* file, int, int, const char*) {
            return fsys_splitPath(gChosen.c_str(), file) == 0 ? 2 : 1;
        };
        ASSERT_EQ(output_installServices(&s), 0);
        gChosen = dir_ + "/JOB.SPO";
        obj_resetModule();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->pageWidth = doc->pageHeight = 100;
    }
    void TearDown() override {
        while (DocObject* o = doc->firstObject)
            obj_delete(doc.get(), o, 0, 1);
        doc.reset();
        obj_resetModule();
        output_installServices(nullptr);
        path_cleanupModule();
        contour_cleanupModule();
        message_cleanupModule();
        scratch.reset();
        WriterTest::TearDown();
    }

    // A point-data object holding the square loop of the given size at (x, y) mm.
    DocObject* square(double x, double y, double size) {
        DocObject* obj = obj_new(doc.get(), OBJ_KIND_POINTDATA);
        obj->posX = x;
        obj->posY = y;
        obj->width = obj->height = size;
        const std::string name = "~KAjob" + std::to_string(obj->id) + ".TMP";
        std::vector<uint8_t> bytes = kaltest::compactFile(
            {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}}, 10, 10);
        for (int i = 0; i < 4; ++i)
            bytes::putF32le(bytes.data() + 36 + 4 * i, i < 2 ? 0.0f : 10.0f);
        std::FILE* f = std::fopen(path_join(scratch->tempDir(), name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        text_copy(obj->partFiles[0].name, sizeof obj->partFiles[0].name, name.c_str());
        obj->rawBounds = Box{y + size, x, y, x + size};
        obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc.get(), obj);
        return obj;
    }

    // Device T with the lines, a job of length x width mm, spooled, the grid computed.
    void prepare(const std::string& deviceLines, double length = 100, double width = 100) {
        loadDevice(deviceLines);
        PlotModule& m = plot();
        PlotState& s = m.plotState;
        s.jobLength = s.naturalLength = length;
        s.jobWidth = s.naturalWidth = width;
        s.scale = 1;
        m.deviceWindow[0] = device().height;
        m.deviceWindow[1] = 0;
        m.deviceWindow[2] = 0;
        m.deviceWindow[3] = device().width;
        m.optSpoolFile = 1;
        settings().options = device().options;
        ASSERT_EQ(calc_segments(doc.get(), 1), PLOT_SEG_DONE);
    }
    std::string spool(const std::string& name = "JOB.SPO") {
        return kaltest::readFile(dir_ + "/" + name);
    }

    std::unique_ptr<ScratchTemp> scratch;
    std::unique_ptr<Document> doc;
};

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
        EXPECT_EQ(settings().port.handle, -1);
    }
}

TEST_F(JobTest, BeginRefusingClosesTheSpoolFileAndSendsNothingMore) {
    square(10, 10, 10);
    prepare("CMDLANGUAGE=23\n");
    static int ends = 0;
    ends = 0;
    OutputServices s = output_services();
    s.bindWriters = [](Document* d) {
        cmdl_bindWriters(d);
        outputWriters.begin = [](Document*) -> int16_t { return 0; };
        outputWriters.end = [](Document*) -> int16_t { return ++ends, 1; };
    };
    ASSERT_EQ(output_installServices(&s), 0);
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_CANCELLED);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(settings().port.handle, -1);
    EXPECT_EQ(spool(), "");
}

}  // namespace

namespace {

TEST_F(JobTest, ASpoolFileOnAFullDeviceIsAFailedJob) {
    square(10, 10, 10);
    prepare("CMDLANGUAGE=23\n");
    gChosen = dir_ + "/FULL.SPO";
    std::filesystem::create_symlink("/dev/full", gChosen);
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_PORT_ERROR);
    EXPECT_EQ(settings().port.handle, -1);
}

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
