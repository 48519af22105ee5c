// A document with undo for the shape commands' tests, run offscreen with their dialogs answered
// by script, and what the tests read of contour objects.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "core/core_services.h"
#include "core/file_services.h"
#include "document/contour_object.h"
#include "document/object_contour_file.h"
#include "document/objects.h"
#include "document/undo.h"
#include "platform/paths.h"
#include "point_files.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

namespace kaltest {

class ShapeCommandTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        services = std::make_unique<ProgramServices>();
        obj_resetModule();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        ASSERT_EQ(undo_create(doc.get()), UNDO_OK);
    }
    void TearDown() override {
        undo_destroy(doc.get());
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        obj_resetModule();
        services.reset();
        UiTest::TearDown();
    }

    // Dialogs answered by script, in the order they open.
    static void queue(std::vector<std::function<void(WINDOW)>> scripts) {
        for (auto& s : scripts)
            xvt_test_on_next_modal(std::move(s));
    }
    // The dialog's first refresh, which its timer brings.
    template <typename Call>
    static void settle(WINDOW dlg) {
        auto* call = reinterpret_cast<Call*>(xvt_vobj_get_data(dlg));
        ASSERT_TRUE(call && call->statics);
        ASSERT_TRUE(xvt_test_fire_timer(call->statics->timer));
    }
    static bool focused(WINDOW dlg, int id) {
        return xvt_scr_get_focus_vobj() == xvt_win_get_ctl(dlg, id);
    }
    static bool enabled(WINDOW dlg, int id) {
        return xvt_vobj_is_enabled(xvt_win_get_ctl(dlg, id));
    }

    // A point-data object of one loop at the origin, at the end of the object list.
    DocObject* polygon(const std::vector<RawPoint>& pts, StreamExtent box) {
        DocObject* o = obj_new(doc.get(), OBJ_KIND_POINTDATA);
        if (!o || contour_initFileSlots(doc.get(), o) != 0) return nullptr;
        const std::string name = rawPointFile(pts, box);
        EXPECT_EQ(cfile_fromPointStream(o, name.c_str()), 1);
        file_deleteTemp(name.c_str());
        return o;
    }
    DocObject* square(double x0, double y0, double x1, double y1) {
        return polygon({{1, x0, y0}, {2, x1, y0}, {2, x1, y1}, {2, x0, y1}, {2, x0, y0}},
                       {x0, y0, x1, y1});
    }

    // The total area of the object's loops as its compact file holds them.
    static double area(const DocObject* o) {
        const std::string s =
            readFile(path_join(sys_kindDirectory(FILE_KIND_TEMP), o->partFiles[0].name));
        if (s.size() < CFILE_HEADER_SIZE) return NAN;
        const auto* b = reinterpret_cast<const uint8_t*>(s.data());
        const ContourFileHeader h = cfile_decodeHeader(b);
        double sum = 0;
        std::vector<CompactPoint> loop;
        auto close = [&] {
            for (size_t i = 0; i + 1 < loop.size(); ++i)
                sum += double(loop[i].x) * loop[i + 1].y - double(loop[i + 1].x) * loop[i].y;
            if (!loop.empty())
                sum += double(loop.back().x) * loop[0].y - double(loop[0].x) * loop.back().y;
            loop.clear();
        };
        for (int32_t i = 0; i < h.pointCount; ++i) {
            const CompactPoint p = cfile_decodeCompactPoint(b + h.pointOffset + 10 * i);
            if ((p.code & 7) == PT_START) close();
            loop.push_back(p);
        }
        close();
        return std::fabs(sum / 2);
    }
    std::set<std::string> fileNames() const {
        std::set<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(scratch.tempDir()))
            if (e.is_regular_file()) out.insert(e.path().filename().string());
        return out;
    }
    // No file is left but those before and the objects' own.
    bool onlyObjectFilesAdded(std::set<std::string> names) const {
        for (DocObject* o = doc->firstObject; o; o = o->next) {
            if (o->partFiles && o->partFiles[0].name[0]) names.insert(o->partFiles[0].name);
            if (o->tempFile[0]) names.insert(o->tempFile);
        }
        const std::set<std::string> now = fileNames();
        return std::includes(names.begin(), names.end(), now.begin(), now.end());
    }
    size_t tempFiles() const { return fileNames().size(); }
    std::vector<DocObject*> objects() const {
        std::vector<DocObject*> out;
        for (DocObject* o = doc->firstObject; o; o = o->next)
            out.push_back(o);
        return out;
    }
    // The name of the step that undo would take back.
    int32_t lastStep() const {
        const UndoState* u = doc->undo;
        return u && u->top > 0 ? u->stack[u->top - 1].name : -1;
    }

    ScratchTemp scratch;
    std::unique_ptr<ProgramServices> services;
    std::unique_ptr<Document> doc;
};

}  // namespace kaltest
