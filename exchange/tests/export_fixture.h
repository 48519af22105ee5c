// The vector export's test fixture: a document of point-data loops over the output side's
// services, as the export draws it, and the lines of what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/colour_entry.h"
#include "core/contour.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "document/contour_object.h"
#include "document/doc_job_services.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "exchange/export.h"
#include "kal_test.h"
#include "output/doc_provider.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "point_files.h"
#include "resources/res_set.h"
#include "scratch_temp.h"

namespace kaltest {

// Each line has to end with CR LF. After the loop at stands behind the last one, so bytes left
// over there fail the check and are not returned as a line.
inline std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(bytes.substr(at, end - at));
    EXPECT_EQ(at, bytes.size()) << "a line without CR LF";
    return lines;
}

inline std::string golden(const char* name) {
    return kaltest::readFile(std::string(KAL_SOURCE_DIR "/exchange/tests/data/") + name);
}

// Derived tests place objects with loop or square on a page of 100 x 100, call exportAs and
// compare the lines. The modules are stopped in reverse of their start, after the document is
// gone.
class ExportFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        scratch = std::make_unique<ScratchTemp>();
        dir = kaltest::makeScratchDir("kal-export");
        ASSERT_FALSE(dir.empty());
        res_useBuiltinSet();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(contour_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        // plot_initModule answers 1 on success, the modules above 0.
        ASSERT_EQ(plot_initModule(), 1);
        output_resetModule();
        plot_installDocServices();
        obj_resetModule();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->pageWidth = doc->pageHeight = 100;
        text_copy(doc->file.name, sizeof doc->file.name, "SQUARE.KAL");
    }
    void TearDown() override {
        // Deleting must take the first object out of the list, or this would not end. It happens
        // while the document and the modules are still there.
        while (DocObject* o = doc->firstObject)
            obj_delete(doc.get(), o, 0, 1);
        doc.reset();
        obj_resetModule();
        doc_installJobServices(nullptr);
        output_resetModule();
        plot_cleanupModule();
        path_cleanupModule();
        contour_cleanupModule();
        message_cleanupModule();
        std::filesystem::remove_all(dir);
        scratch.reset();
    }

    // A point-data object of one loop given in a 10 x 10 frame, at (x, y) mm, size x size mm.
    DocObject* loop(double x, double y, double size, const std::vector<kaltest::CompactRec>& pts) {
        DocObject* obj = obj_new(doc.get(), OBJ_KIND_POINTDATA);
        obj->posX = x;
        obj->posY = y;
        obj->width = obj->height = size;
        obj->colour = 0;
        obj->colourEntry = ColourEntry{};
        std::vector<uint8_t> bytes = kaltest::compactFile(pts, 10, 10);
        // Overwrites four floats from offset 36 on with 0, 0, 10, 10, the corners of the frame the
        // points are given in.
        for (int i = 0; i < 4; ++i)
            bytes::putF32le(bytes.data() + 36 + 4 * i, i < 2 ? 0.0f : 10.0f);
        // The object refers to its points by file name, so the scratch area has to outlive it.
        const std::string name = scratch->tempFile(bytes);
        text_copy(obj->partFiles[0].name, sizeof obj->partFiles[0].name, name.c_str());
        // The order is top, left, bottom, right with y upwards: a square of 5 at (10, 20) gives
        // 25, 10, 20, 15.
        obj->rawBounds = Box{y + size, x, y, x + size};
        obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc.get(), obj);
        return obj;
    }
    // The first record opens the loop with 1, the others follow with 2, and the last returns to
    // the start to close it.
    DocObject* square(double x, double y, double size) {
        return loop(x, y, size, {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}});
    }
    // Exports the document; the file's bytes (empty when none was written).
    std::string exportAs(int32_t type, double scale = 1.0, int expected = EXP_OK) {
        const std::string path = dir + "/out";
        // A file left by an earlier call would otherwise be returned when the export writes none.
        std::filesystem::remove(path);
        EXPECT_EQ(exp_exportFile(doc.get(), path.c_str(), type, scale, nullptr), expected);
        return kaltest::readFile(path);
    }
    // The lines after the header that ends with `last`.
    static std::vector<std::string> after(const std::vector<std::string>& lines,
                                          const std::string& last) {
        // Searches for the first line equal to last; if there is none, the test is failed and an
        // empty list returned.
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == last) return {lines.begin() + long(i) + 1, lines.end()};
        ADD_FAILURE() << "no line " << last;
        return {};
    }

    std::unique_ptr<ScratchTemp> scratch;
    std::string dir;
    std::unique_ptr<Document> doc;
};

}  // namespace kaltest
