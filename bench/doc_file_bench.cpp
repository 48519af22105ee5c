// Saving and reopening a document of 10 000 objects in both file forms: 2 000 groups, each of two
// point-data objects of 200 points, and two texts beside them.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/contour_file.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "document/doc_file.h"
#include "document/objects.h"
#include "platform/unique_fd.h"

namespace {

// Times docfile_save and docfile_readFile on one shared document, once for each file mode. The
// document is built on the first call of fixture(), outside the timed loops, and is torn down with
// its directory at process exit. Its point-data objects refer to small contour files made by
// makePartFile, so those files must exist before an object's slot is given their name. BM_Open
// writes its input itself and therefore gives the same result when BM_Save was filtered out.
constexpr int kUnits = 2000;  // five objects each

// A compact contour file of one closed loop of 200 points; its temp name.
std::string makePartFile() {
    ContourFileHeader h{};
    contour_initHeader(&h);
    h.pointCount = 200;
    h.loopCount = 1;
    // The loop table follows the last point directly, so the file is header, 200 points and one
    // loop record, which is exactly the size of the buffer below.
    h.loopTableOffset = int32_t(CFILE_HEADER_SIZE + 200 * CFILE_COMPACT_POINT_SIZE);
    h.maxX = h.maxY = h.refWidth = h.refHeight = 20;
    std::vector<uint8_t> file(CFILE_HEADER_SIZE + 200 * CFILE_COMPACT_POINT_SIZE +
                              CFILE_LOOP_RECORD_SIZE);
    cfile_encodeHeader(h, file.data());
    for (int i = 0; i < 200; ++i) {
        // Dividing by 199 puts the last point at a full turn, back on the first one at (20, 10) up
        // to rounding, so the loop closes. Dividing by 200 would leave a gap.
        const double a = 2 * M_PI * i / 199;
        cfile_encodeCompactPoint(
            CompactPoint{int16_t(i == 0 ? 1 : 2), float(10 + 10 * std::cos(a)),
                         float(10 + 10 * std::sin(a))},
            file.data() + CFILE_HEADER_SIZE + size_t(i) * CFILE_COMPACT_POINT_SIZE);
    }
    ContourLoopRecord r{200, int32_t(CFILE_HEADER_SIZE + CFILE_COMPACT_POINT_SIZE), 0, 0, 20, 20};
    cfile_encodeLoopRecord(r, file.data() + h.loopTableOffset);
    char name[64];
    // The descriptor is closed on return while the file stays on disk; the caller gets its name as
    // a string copied from the local buffer. A short write aborts just like a failed one.
    const UniqueFd fd(sys_createTempFile(name, sizeof name));
    if (!fd.valid() || ::write(fd.get(), file.data(), file.size()) != ssize_t(file.size()))
        std::abort();
    return name;
}

void clear(Document* doc) {
    obj_deleteAll(doc);
}

struct Fixture {
    std::string dir;
    std::unique_ptr<Document> doc = std::make_unique<Document>();
    Fixture() {
        // Under TMPDIR when set: the part files of the objects are made in the temp directory,
        // and its file system decides much of the time of an open.
        const char* tmp = std::getenv("TMPDIR");
        std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/kaldocbenchXXXXXX";
        // mkdtemp replaces the X characters in place, so base holds the real directory name only
        // after this call. TMPDIR must be set from it before sys_initTempDirectory runs.
        if (!mkdtemp(base.data())) std::abort();
        dir = base;
        setenv("TMPDIR", base.c_str(), 1);
        cfg_initIdentity();
        sys_initTempDirectory();
        doc_initRecord(doc.get(), DOC_F_NEW);
        doc->pageWidth = 1000;
        doc->pageHeight = 1000;
        for (int u = 0; u < kUnits; ++u) {
            DocObject* group = obj_new(doc.get(), OBJ_KIND_GROUP);
            group->kindData.group.groupWidth = group->kindData.group.groupHeight = 40;
            for (int i = 0; i < 2; ++i) {
                DocObject* p = obj_new(doc.get(), OBJ_KIND_POINTDATA);
                if (!p->partFiles) contour_initFileSlots(doc.get(), p);
                const std::string name = makePartFile();
                std::snprintf(p->partFiles[0].name, sizeof p->partFiles[0].name, "%s",
                              name.c_str());
                // The point-data objects carry the id of their group, while the texts below are
                // given none and stand beside it: 1 + 2 + 2 objects per unit, 10 000 in all.
                p->flags |= OBJ_F_GROUP_MEMBER | 0x80;
                p->groupId = group->id;
                // Positions 0 and 20 with a width of 20 fill the group's width of 40 without
                // overlap.
                p->posX = 20.0 * i;
                p->width = p->height = 20;
            }
            for (int i = 0; i < 2; ++i) {
                DocObject* t = obj_new(doc.get(), OBJ_KIND_TEXT);
                std::strcpy(t->name, "ARIAL");
                t->kindData.text.text = strdup("Beispieltext einer Zeile");
                t->height = 10;
                t->width = 80;
            }
        }
    }
    ~Fixture() {
        // The objects go while the files named in their slots still exist; the directory is
        // removed afterwards.
        clear(doc.get());
        std::string cmd = "rm -rf '" + dir + "'";
        if (std::system(cmd.c_str()) != 0) std::abort();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_Save(benchmark::State& state) {
    Fixture& f = fixture();
    const int32_t mode = int32_t(state.range(0));
    const std::string path = f.dir + (mode == DOCFILE_BINARY ? "/bench.kal" : "/bench.klx");
    for (auto _ : state)
        if (docfile_save(f.doc.get(), path, DOCFILE_W_OMIT_ZERO, mode) != DOCFILE_OK)
            state.SkipWithError("save failed");
    // Zeroed first, so the bytes counter reads 0 if stat fails.
    struct stat st {};
    ::stat(path.c_str(), &st);
    state.counters["bytes"] = double(st.st_size);
    state.counters["objects"] = double(f.doc->objectCount);
}
BENCHMARK(BM_Save)->Arg(DOCFILE_BINARY)->Arg(DOCFILE_TEXT)->Unit(benchmark::kMillisecond);

void BM_Open(benchmark::State& state) {
    Fixture& f = fixture();
    const int32_t mode = int32_t(state.range(0));
    const std::string path = f.dir + (mode == DOCFILE_BINARY ? "/bench.kal" : "/bench.klx");
    if (docfile_save(f.doc.get(), path, DOCFILE_W_OMIT_ZERO, mode) != DOCFILE_OK)
        state.SkipWithError("save failed");
    int32_t objects = 0;
    for (auto _ : state) {
        // Each iteration reads into a fresh record. Setting it up is part of the measured time,
        // deleting the loaded objects is not; the count is taken before they go.
        Document back{};
        doc_initRecord(&back, DOC_F_NEW);
        if (docfile_readFile(path, &back, 0) != DOCFILE_OK) state.SkipWithError("open failed");
        objects = back.objectCount;
        state.PauseTiming();
        clear(&back);
        state.ResumeTiming();
    }
    state.counters["objects"] = double(objects);
}
BENCHMARK(BM_Open)->Arg(DOCFILE_BINARY)->Arg(DOCFILE_TEXT)->Unit(benchmark::kMillisecond);

}  // namespace
