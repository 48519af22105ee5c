/*
 * Checks the record of entry points that the layer above installs into core. One test covers
 * installation: core keeps its own copy and accepts only a record whose version and size both
 * match. The other installs no entries, runs core code that wants each one, and looks for the
 * entry's name in the trace. The installed record is shared by the whole process, so both tests
 * begin by installing null, which brings back the built-in record.
 */
#include "core/core_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/app_identity.h"
#include "core/contour_file.h"
#include "core/file_services.h"
#include "core/path.h"
#include "core/services_record.h"
#include "core/spline.h"
#include "core/transform.h"
#include "identity_texts.h"
#include "scratch_temp.h"
#include "trace_capture.h"

namespace {

// Two empty functions told apart only by address, which shows whose record is installed. The tests
// never call them.
void showA(const char*) {}
void showB(const char*) {}

// A record with that special mapping leaves the point where it is.
void expectPointStays(uint32_t flag) {
    Transform t{};
    geo_initTransform(&t);
    // Set after geo_initTransform, so that nothing written there can undo it. The return value 0
    // below means a missing mapping is not treated as an error.
    t.flags = flag;
    double x = 3, y = 4;
    EXPECT_EQ(geo_mapThroughChain(&t, &x, &y, 0), 0);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

TEST(CoreServices, InstallKeepsACopyOfARecordOfItsOwnLayout) {
    core_installServices(nullptr);
    CoreServices services = core_services();
    EXPECT_EQ(services.version, CORE_SERVICES_VERSION);
    EXPECT_EQ(services.size, int32_t(sizeof(CoreServices)));
    EXPECT_EQ(services.showMessage, nullptr);

    // Starting from core's own record supplies a matching version and size, so only the message
    // entry differs.
    services.showMessage = showA;
    ASSERT_EQ(core_installServices(&services), 0);
    services.showMessage = nullptr;  // the caller's record is not the one core reads
    EXPECT_EQ(core_services().showMessage, showA);

    // A record of another layout is never read as this one: the installed record stays.
    const struct {
        const char* what;
        int32_t version;
        int32_t size;
    } refused[] = {
        {"newer version", CORE_SERVICES_VERSION + 1, int32_t(sizeof(CoreServices))},
        {"older version", CORE_SERVICES_VERSION - 1, int32_t(sizeof(CoreServices))},
        {"shorter record", CORE_SERVICES_VERSION, int32_t(sizeof(CoreServices)) - 8},
        {"longer record", CORE_SERVICES_VERSION, int32_t(sizeof(CoreServices)) + 8},
    };
    // Each record is wrong in just one field, so both version and size have to be checked. Each
    // also carries showB, so a record copied before its check would show up as a changed entry.
    for (const auto& r : refused) {
        CoreServices other = core_services();
        other.version = r.version;
        other.size = r.size;
        other.showMessage = showB;
        EXPECT_EQ(core_installServices(&other), SERVICES_ERR_LAYOUT) << r.what;
        EXPECT_EQ(core_services().showMessage, showA) << r.what;
    }

    // Null is a valid argument and resets the record, so showA does not stay installed for later
    // tests.
    ASSERT_EQ(core_installServices(nullptr), 0);
    EXPECT_EQ(core_services().showMessage, nullptr);
    EXPECT_EQ(core_services().version, CORE_SERVICES_VERSION);
}

// Each use of a missing entry names it in the trace, and core goes on as it would without the
// layer above: built-in identity texts, no library, no mapping, unit scale and step, no progress.
TEST(CoreServices, AMissingEntryLeavesATraceLineAndCoreGoesOn) {
    ScratchTemp scratch;
    // The last case builds a contour and a path, which need their modules running.
    ASSERT_EQ(path_initModule(), 0);
    core_installServices(nullptr);
    const struct {
        const char* entry;
        std::function<void()> use;
    } cases[] = {
        {"identityString",
         [] {
             // A fatal check inside a lambda leaves only the lambda; the trace check in the loop
             // still runs.
             ASSERT_EQ(cfg_initIdentity(), 0);
             for (const kaltest::IdentityText& t : kaltest::kOwnIdentityTexts)
                 EXPECT_STREQ(t.get(), t.text);
         }},
        {"resolveLibraryPath",
         [] {
             // Filled beforehand to show that a failed lookup empties the path instead of leaving
             // the old text.
             std::string path = "old";
             EXPECT_EQ(cfile_resolveLibraryPath("STAR.LGO", "Logos", &path), CFILE_E_PATH);
             EXPECT_EQ(path, "");
         }},
        {"perspectiveMap", [] { expectPointStays(XF_PERSPECTIVE); }},
        {"sphereMap", [] { expectPointStays(XF_SPHERE); }},
        {"outputScale", [] { EXPECT_EQ(spline_outputScale(), 1.0); }},
        {"plotStep", [] { EXPECT_EQ(spline_plotStep(), 1.0); }},
        {"progressStep",
         [] {
             Contour* c = contour_create(3);
             for (ContourPoint p : {ContourPoint{PT_START, 0, 0}, ContourPoint{PT_LINE, 5, 0},
                                    ContourPoint{PT_LINE, 0, 5}})
                 contour_addPoint(c, &p);
             Path* path = path_create(1);
             path_addLoop(path, c);
             // An int stands behind the pointer, so core must never read it as a ProgressBox.
             int box = 0;  // only handed through
             // Starts empty because a temp destination picks its own name and writes it here; the
             // check below needs it filled in.
             char name[64] = "";
             EXPECT_EQ(contour_writeFromPath(path, name, sizeof name, nullptr, CFILE_DEST_TEMP,
                                             nullptr, reinterpret_cast<ProgressBox*>(&box), 0),
                       0);
             EXPECT_NE(name[0], 0);
         }},
    };
    for (const auto& c : cases) {
        // Runs one use with the trace captured. The text goes into the failure message, so a wrong
        // entry name can be seen at once.
        std::string trace = kaltest::traceOf(c.use);
        EXPECT_TRUE(kaltest::tracesMissingService(trace, c.entry)) << c.entry << ": " << trace;
    }
    EXPECT_EQ(path_cleanupModule(), 0);
}

}  // namespace
