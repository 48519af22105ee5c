// What the document benchmarks start from: a scratch temp directory with the identity and the
// contour modules, and star-shaped loops as the program writes them into an object's file.
#pragma once

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app_identity.h"
#include "core/contour.h"
#include "core/message_bus.h"
#include "core/path.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"

namespace kalbench {

// TMPDIR points into a fresh directory while the record lives; dir is empty when none was made.
struct DocumentScratch {
    explicit DocumentScratch(const char* name) {
        const char* tmp = std::getenv("TMPDIR");
        hadTmp = tmp != nullptr;
        oldTmp = tmp ? tmp : "";
        dir = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (!mkdtemp(dir.data())) {
            dir.clear();
            return;
        }
        setenv("TMPDIR", dir.c_str(), 1);
        cfg_initIdentity();
        sys_initTempDirectory();
        message_initModule();
        contour_initModule();
        path_initModule();
    }
    ~DocumentScratch() {
        if (dir.empty()) return;
        path_cleanupModule();
        contour_cleanupModule();
        message_cleanupModule();
        cfg_freeIdentity();
        std::filesystem::remove_all(dir);
        if (hadTmp)
            setenv("TMPDIR", oldTmp.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    std::string dir, oldTmp;
    bool hadTmp = false;
};

// One loop of the given number of points round a star with radii inner and outer about c.
inline Path* starPath(int points, double inner, double outer, double c) {
    Path* path = path_create(1);
    Contour* loop = contour_create(points);
    for (int i = 0; i < points; ++i) {
        const double a = 2 * M_PI * i / (points - 1);
        const double r = (i % 2) ? inner : outer;
        ContourPoint p{i == 0 ? PT_START : PT_LINE, c + r * std::cos(a), c + r * std::sin(a)};
        contour_addPoint(loop, &p);
    }
    path_addLoop(path, loop);
    return path;
}

// A star of the given number of points in each 20 mm cell of a grid over the page, 18 mm high and
// wide, in seven colours; the selection is left empty.
inline void starGrid(Document* doc, int columns, int rows, int points) {
    for (int k = 0; k < columns * rows; ++k) {
        contour_newObject(doc);
        DocObject* obj = doc->selection;
        contour_loadObjectExtent(doc, obj, starPath(points, 8.0, 18.0, 20.0), 0, nullptr);
        obj->height = 18;
        obj->width = 18;
        obj->posX = (k % columns) * 20.0;
        obj->posY = (k / columns) * 20.0;
        obj->colour = 0x204080 + uint32_t(k % 7) * 0x101010;
        obj_rebuild(obj);
        obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc, obj);
    }
    doc->selection = nullptr;
    doc->selectionCount = 0;
}

}  // namespace kalbench
