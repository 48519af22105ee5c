// Vector import: type detection of any file, and the EPS interpreter of every creator row on any
// token stream.
#include <unistd.h>

#include <cmath>

#include "core/array.h"
#include "core/list.h"
#include "core/path.h"
#include "exchange/import.h"
#include "exchange/import_convert.h"
#include "fuzz/fuzz_support.h"

namespace {

void startModules() {
    // Both initialisers run, once per process; a nonzero result from either leaves a nonzero value
    // here.
    static const int started = arr_initModule() | path_initModule();
    FUZZ_CHECK(started == 0);
}

// Builds a request with type 1, the value fuzz_importDetect expects to find untouched when no
// format matches.
ImportRequest requestFor(const std::string& path) {
    ImportRequest req{};
    req.type = 1;
    FUZZ_CHECK(fsys_splitPath(path.c_str(), &req.sourceFile) == 0);
    const std::string out = fuzz_scratchDir() + "/import.out";
    FUZZ_CHECK(fsys_splitPath(out.c_str(), &req.outputFile) == 0);
    return req;
}

// Counts the paths in the shared pool, so that a conversion can be checked for paths it did not
// release.
int32_t pathsAlive() {
    return list_query(path_getPool()->paths, LIST_Q_COUNT);
}

// What the conversion hands on holds only what it read back from its own stream.
int checkResult(ImportRequest*, ImportConversion* c) {
    // Runs as the callback of convert_it. The depths may equal their limits, as they count entries
    // in use, while w must stay below the number of ring slots.
    FUZZ_CHECK(c->stream.count >= 0);
    FUZZ_CHECK(c->stateCount >= 0 && c->stateCount <= IMP_STATE_DEPTH);
    FUZZ_CHECK(c->nestDepth >= 0 && c->nestDepth <= IMP_NESTING_DEPTH);
    FUZZ_CHECK(c->w >= 0 && c->w < IMP_RING_SLOTS);
    FUZZ_CHECK(arr_query(c->colours, ARR_Q_COUNT) >= 0);
    return 0;
}

}  // namespace

void fuzz_importDetect(const uint8_t* data, size_t size) {
    startModules();
    const std::string path = fuzz_writeFile("detect.eps", data, size);
    ImportRequest req = requestFor(path);
    const int r = imp_detectType(&req);
    const ImportModule& m = imp_module();
    // No match is the one failure allowed, and it must leave the type alone and the creator at -1.
    if (r != IMP_OK) {
        FUZZ_CHECK(r == IMP_ERR_NO_MATCH);
        FUZZ_CHECK(req.type == 1 && req.creatorId == -1);
        return;
    }
    FUZZ_CHECK(req.type == IMP_TYPE_EPS || req.type == IMP_TYPE_DXF || req.type == IMP_TYPE_HPGL ||
               req.type == IMP_TYPE_SALI || req.type == IMP_TYPE_SCANVEC);
    FUZZ_CHECK(m.startPosition >= 0 && m.startPosition <= int64_t(size));
    // Start and length together must stay inside the file: with 100 bytes and a start of 30, the
    // length may be 70 at most. Subtracting the start avoids adding two unchecked values.
    FUZZ_CHECK(m.psLength >= 0 && m.psLength <= int64_t(size) - m.startPosition);
    // Only EPS has creator rows; for the other formats the creator must stay -1.
    if (req.type == IMP_TYPE_EPS) {
        FUZZ_CHECK(imp_creatorRow(req.creatorId) != nullptr);
        FUZZ_CHECK(req.creatorName != nullptr);
    } else {
        FUZZ_CHECK(req.creatorId == -1);
    }
}

void fuzz_epsConvert(const uint8_t* data, size_t size) {
    startModules();
    // An empty input has no first byte to choose a row with.
    if (size == 0) return;
    // The first byte chooses the creator row; the rest is the drawing.
    const std::string path = fuzz_writeFile("convert.eps", data + 1, size - 1);
    ImportRequest req = requestFor(path);
    req.type = IMP_TYPE_EPS;
    ImportModule& m = imp_module();
    // The remainder keeps every byte value within the table, so each input reaches some row.
    m.creatorId = data[0] % EPS_CREATOR_ROWS;
    m.startPosition = 0;
    m.psLength = 0;
    const int32_t before = pathsAlive();
    FUZZ_CHECK(convert_it(&req, nullptr, checkResult) == IMP_OK);
    // Paths created while interpreting must be gone again, however the drawing ended.
    FUZZ_CHECK(pathsAlive() == before);
    FUZZ_CHECK(m.reports.take().empty());
}
