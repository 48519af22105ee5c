// What the import tests share: a scratch temp directory with the path module, requests for files,
// and the points of the stream and the colour sections as records.
#pragma once

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/contour.h"
#include "core/path.h"
#include "document/contour_object.h"
#include "exchange/import.h"
#include "exchange/import_convert.h"
#include "kal_test.h"
#include "scratch_temp.h"

extern "C" char** environ;

namespace imptest {

// Runs the program to its end; its exit status, or -1 when it could not run.
inline int runProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Rec {
    int32_t code;
    double x, y;
};
using Recs = std::vector<Rec>;

// The points of a path, loop after loop.
inline Recs pathRecs(Path* path) {
    Recs out;
    if (!path) return out;
    const int32_t loops = path_query(path, PATH_Q_LOOPS, nullptr);
    for (int32_t i = 0; i < loops; ++i) {
        Contour* loop = nullptr;
        if (path_getLoop(path, i, &loop) != 0 || !loop) continue;
        const int32_t n = contour_query(loop, CONTOUR_Q_COUNT, nullptr);
        for (int32_t k = 0; k < n; ++k) {
            ContourPoint p{};
            contour_getPoint(loop, k, &p);
            out.push_back({p.code, p.x, p.y});
        }
    }
    return out;
}

// The stream of a conversion as its reader sees it.
inline Recs streamRecs(const ImportConversion& c) {
    PointStreamHeader h{};
    Path* path = contour_readRawFile(c.stream.name, &h);
    Recs out = pathRecs(path);
    if (path) path_destroy(path);
    return out;
}

// What a conversion handed on: the colour sections, the stream, the current colour.
struct Outcome {
    std::vector<Recs> sections;
    std::vector<ColourEntry> colours;
    Recs stream;
    ColourEntry current{};
};
inline Outcome* gOutcome = nullptr;

// A result step that copies what it is handed into *gOutcome.
inline int capture(ImportRequest*, ImportConversion* c) {
    const int32_t n = arr_query(c->colours, ARR_Q_COUNT);
    for (int32_t i = 0; i < n; ++i) {
        ImportColourSection s{};
        arr_get(c->colours, i, &s);
        EXPECT_EQ(s.zero, 0);
        gOutcome->sections.push_back(pathRecs(s.path));
        gOutcome->colours.push_back(s.colour);
    }
    gOutcome->stream = streamRecs(*c);
    gOutcome->current = c->colour;
    return 0;
}

inline void expectRecs(const Recs& got, const Recs& want, const char* what) {
    ASSERT_GE(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].code, want[i].code) << what << " record " << i;
        EXPECT_NEAR(got[i].x, want[i].x, 1e-9) << what << " record " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-9) << what << " record " << i;
    }
}

class ImportTest : public ::testing::Test {
  protected:
    ScratchTemp scratch;
    void SetUp() override {
        ASSERT_EQ(arr_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        imp_module().reports.take();
    }
    void TearDown() override {
        EXPECT_EQ(path_cleanupModule(), 0);
        EXPECT_EQ(arr_cleanupModule(), 0);
    }

    // A file of these bytes in the scratch directory; its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string path = scratch.base + "/" + name;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }
    // A request for the file, as the front end fills it: type 1, an output file in the scratch
    // directory.
    static ImportRequest request(const std::string& path, const std::string& output = {}) {
        ImportRequest req{};
        req.type = 1;
        fsys_splitPath(path.c_str(), &req.sourceFile);
        if (!output.empty()) fsys_splitPath(output.c_str(), &req.outputFile);
        return req;
    }
};

// A conversion fed token by token.
struct Feed {
    std::unique_ptr<ImportConversion> c{new ImportConversion};
    explicit Feed(int32_t creator, int32_t type = IMP_TYPE_EPS) {
        EXPECT_EQ(imp_beginConversion(c.get(), type, creator), IMP_OK);
    }
    ~Feed() { imp_endConversion(c.get()); }
    Feed& operator()(const std::string& text) {
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = std::min(text.find(' ', at), text.size());
            if (end > at) eps_token(*c, text.substr(at, end - at).c_str());
            at = end + 1;
        }
        return *this;
    }
    // Puts numbers into the ring before slot w (w = their count) as text.
    int32_t slots(std::initializer_list<const char*> texts) {
        int32_t w = 0;
        for (const char* t : texts)
            std::snprintf(c->ring.slot[w++], IMP_SLOT_SIZE, "%s", t);
        return w;
    }
    Recs finish() {
        imp_finishTokens(*c);
        return streamRecs(*c);
    }
    Recs stream() {
        imp_writeStreamHeader(*c);
        return streamRecs(*c);
    }
};

}  // namespace imptest
