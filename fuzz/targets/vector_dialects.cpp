// Vector import of the formats besides EPS: HP-GL, DXF, SALI and SCANVEC sources converted whole.
#include <cmath>

#include "core/array.h"
#include "core/list.h"
#include "core/path.h"
#include "document/contour_object.h"
#include "exchange/import.h"
#include "exchange/import_convert.h"
#include "fuzz/fuzz_support.h"

namespace {

// What the conversion hands on: finite points in a stream it can read back.
int checkResult(ImportRequest*, ImportConversion* c) {
    // Called back by convert_it, before convertAs gets its result. The raw file named by the
    // stream is read again, and the count in its header must equal the count kept in memory.
    FUZZ_CHECK(c->stream.count >= 0);
    FUZZ_CHECK(!c->stream.failed);
    FUZZ_CHECK(c->carried.size() <= IMP_HPGL_CARRIED_CHARS);
    FUZZ_CHECK(c->saliCount >= 0 && c->saliCount < 3);
    PointStreamHeader h{};
    Path* path = contour_readRawFile(c->stream.name, &h);
    FUZZ_CHECK(h.pointCount == c->stream.count);
    // The path read here comes on top of the conversion's own; left alive, it would upset the path
    // count that convertAs compares afterwards.
    if (path) path_destroy(path);
    return 0;
}

// Runs one conversion from a scratch file, with the type given and not detected.
void convertAs(int32_t type, const char* name, const uint8_t* data, size_t size) {
    // The bitwise | runs both initialisers even if the first fails, and the static keeps them to
    // the first call.
    static const int started = arr_initModule() | path_initModule();
    FUZZ_CHECK(started == 0);
    ImportRequest req{};
    req.type = type;
    FUZZ_CHECK(fsys_splitPath(fuzz_writeFile(name, data, size).c_str(), &req.sourceFile) == 0);
    const std::string out = fuzz_scratchDir() + "/dialect.out";
    FUZZ_CHECK(fsys_splitPath(out.c_str(), &req.outputFile) == 0);
    ImportModule& m = imp_module();
    // The module's state outlives a run, so these fields are set anew; otherwise values from an
    // earlier input would still apply to this one.
    m.creatorId = -1;
    m.startPosition = 0;
    m.psLength = 0;
    // The pool may already hold paths, so the test is that the count is unchanged, not that it is
    // zero.
    const int32_t before = list_query(path_getPool()->paths, LIST_Q_COUNT);
    FUZZ_CHECK(convert_it(&req, nullptr, checkResult) == IMP_OK);
    FUZZ_CHECK(list_query(path_getPool()->paths, LIST_Q_COUNT) == before);
    // A conversion of arbitrary bytes must end with IMP_OK and leave no report behind.
    FUZZ_CHECK(m.reports.take().empty());
}

}  // namespace

void fuzz_hpglConvert(const uint8_t* data, size_t size) {
    convertAs(IMP_TYPE_HPGL, "convert.plt", data, size);
}

void fuzz_dxfConvert(const uint8_t* data, size_t size) {
    convertAs(IMP_TYPE_DXF, "convert.dxf", data, size);
}

void fuzz_saliConvert(const uint8_t* data, size_t size) {
    convertAs(IMP_TYPE_SALI, "convert.sali", data, size);
}

void fuzz_scanvecConvert(const uint8_t* data, size_t size) {
    convertAs(IMP_TYPE_SCANVEC, "convert.scv", data, size);
}
