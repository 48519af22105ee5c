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

}  // namespace kalbench
