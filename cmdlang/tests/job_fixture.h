// The job road's test fixture: test device T, a document of point-data rectangles, and the job
// spooled into a file of the scratch directory that the save dialog names.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/contour.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/segment_tiling.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "point_files.h"
#include "scratch_temp.h"
#include "writer_fixture.h"

namespace kaltest {

inline std::string gChosen;  // the name the save dialog gives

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

    // Device T with the lines, its language bound, its port on a file of the machine's own.
    void bindToFile(const std::string& lines) {
        loadDevice(lines);
        cmdl_bindWriters(doc.get());
        port_module().system = nullptr;
        auto move = output_writers().moveTo;
        auto draw = output_writers().drawTo;
        openPort();
        output_writers().moveTo = move;
        output_writers().drawTo = draw;
    }

    // The job binds its writers through bind (the language's, with recorders in their place).
    void bindWritersWith(void (*bind)(Document*)) {
        OutputServices s = output_services();
        s.bindWriters = bind;
        ASSERT_EQ(output_installServices(&s), 0);
    }

    // A point-data object holding the square loop of the given size at (x, y) mm.
    DocObject* square(double x, double y, double size) { return rect(x, y, size, size); }
    // The same loop stretched to length x height mm.
    DocObject* rect(double x, double y, double length, double height) {
        return loop(x, y, length, height,
                    {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}});
    }
    // A point-data object of one loop given in a 10 x 10 frame, stretched to length x height mm.
    DocObject* loop(double x, double y, double length, double height,
                    const std::vector<kaltest::CompactRec>& points) {
        return outline(doc.get(), x, y, length, height, points, 10);
    }
    // A point-data object of `in` whose points span 0 .. extent in both axes, stretched to
    // length x height mm at (x, y).
    DocObject* outline(Document* in, double x, double y, double length, double height,
                       const std::vector<kaltest::CompactRec>& points, float extent) {
        DocObject* obj = obj_new(in, OBJ_KIND_POINTDATA);
        obj->posX = x;
        obj->posY = y;
        obj->width = length;
        obj->height = height;
        const std::string name = "~KAjob" + std::to_string(++files) + ".TMP";
        std::vector<uint8_t> bytes = kaltest::compactFile(points, extent, extent);
        for (int i = 0; i < 4; ++i)
            bytes::putF32le(bytes.data() + 36 + 4 * i, i < 2 ? 0.0f : extent);
        std::FILE* f = std::fopen(path_join(scratch->tempDir(), name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        text_copy(obj->partFiles[0].name, sizeof obj->partFiles[0].name, name.c_str());
        obj->rawBounds = Box{y + height, x, y, x + length};
        obj_computeHandles(in, obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(in, obj);
        return obj;
    }

    // Device T with the lines, a job of length x width mm, spooled, the grid computed.
    void prepare(const std::string& deviceLines, double length = 100, double width = 100) {
        loadDevice(deviceLines);
        plot().optSpoolFile = 1;
        settings().options = device().options;
        gridOverWindow(device().width, device().height, length, width);
    }
    // A job of length x width mm at scale 1 on a device window of the given size from the
    // origin, the grid computed.
    void gridOverWindow(double windowLength, double windowWidth, double length = 100,
                        double width = 100) {
        PlotModule& m = plot();
        PlotState& s = m.plotState;
        s.jobLength = s.naturalLength = length;
        s.jobWidth = s.naturalWidth = width;
        s.scale = 1;
        m.deviceWindow[0] = windowWidth;
        m.deviceWindow[1] = 0;
        m.deviceWindow[2] = 0;
        m.deviceWindow[3] = windowLength;
        ASSERT_EQ(calc_segments(doc.get(), 1), PLOT_SEG_DONE);
    }
    // The square job on device T with the lines, spooled: what the spool file holds.
    std::string squareJob(const std::string& deviceLines) {
        square(10, 10, 10);
        prepare(deviceLines);
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        return spool();
    }
    std::string spool(const std::string& name = "JOB.SPO") {
        return kaltest::readFile(dir_ + "/" + name);
    }

    std::unique_ptr<ScratchTemp> scratch;
    std::unique_ptr<Document> doc;
    int files = 0;
};

}  // namespace kaltest
