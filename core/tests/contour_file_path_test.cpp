/*
 * Checks what is written when an in-memory path is turned into a compact contour file, either a
 * temp file or a library in a directory. The fixture installs a library resolver and a progress
 * callback into the core services; the tests build paths from short point lists, write them, and
 * read the bytes back at fixed offsets. Both callbacks reach their data through namespace
 * variables, which SetUp sets afresh for each test. Refused and cancelled writes are checked for
 * what they leave behind: the directory listing, the temp file count, the old library or the
 * caller's header.
 */
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "core/core_services.h"
#include "core/file_services.h"
#include "core/path.h"
#include "core/system.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "scratch_temp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One point as a test spells it; loop() turns it into a ContourPoint. Code 1 starts a loop and 2
// is a line point, while 7 marks the middle point of an arc and 10 the centre of a circle.
struct P {
    int32_t code;
    double x, y;
};

std::string gLogoDir;
std::vector<int32_t> gSteps;
// Index in gSteps of the step that is answered with a cancel. With -1 no step matches, because the
// index compared is taken after a push and so is at least 0.
int32_t gCancelAt = -1;

class WriteFromPath : public ::testing::Test {
  protected:
    ScratchTemp scratch;

    void SetUp() override {
        ASSERT_EQ(path_initModule(), 0);
        gLogoDir = scratch.base + "/logos";
        ASSERT_TRUE(path_makeDirectories(gLogoDir));
        // Works on a copy of the current services, so those not replaced here keep their values
        // when the set is installed.
        CoreServices services = core_services();
        services.resolveLibraryPath = [](const char* name, const char*, std::string* out) {
            if (!path_isPlainName(name)) return -5;
            *out = path_join(gLogoDir, name);
            return 0;
        };
        gSteps.clear();
        gCancelAt = -1;
        // Stands in for the progress window: records the percents, cancels when told.
        services.progressStep = [](ProgressBox*, int32_t percent) {
            gSteps.push_back(percent);
            // The step just recorded has index size - 1. With gCancelAt 2 the first two calls
            // return 1 and the third returns 0, which cancels.
            return int(gSteps.size()) - 1 == gCancelAt ? 0 : 1;
        };
        ASSERT_EQ(core_installServices(&services), 0);
    }
    // Goes back in the reverse order of SetUp: the services first, then the path module.
    void TearDown() override {
        core_installServices(nullptr);
        EXPECT_EQ(path_cleanupModule(), 0);
    }
    // Replaces the library resolver of the installed services.
    static void useResolver(int (*resolve)(const char*, const char*, std::string*)) {
        // The parameter is a plain function pointer, so a lambda passed in cannot capture and has
        // to find the directory through gLogoDir. A failing ASSERT_EQ leaves this helper, not the
        // test that called it.
        CoreServices services = core_services();
        services.resolveLibraryPath = resolve;
        ASSERT_EQ(core_installServices(&services), 0);
    }

    static Contour* loop(std::initializer_list<P> pts) {
        Contour* c = contour_create(int32_t(pts.size()));
        for (const P& p : pts) {
            ContourPoint cp{p.code, p.x, p.y};
            contour_addPoint(c, &cp);
        }
        return c;
    }
    // Five points for four corners, because the start is repeated to close the outline: square(10,
    // 20, 5) runs (10,20), (15,20), (15,25), (10,25), (10,20).
    static Contour* square(double x, double y, double s) {
        return loop({{1, x, y}, {2, x + s, y}, {2, x + s, y + s}, {2, x, y + s}, {2, x, y}});
    }
    // The result is meant to go straight into contour_writeFromPath, which consumes the path
    // whether or not the write succeeds. That is why no test frees a path or a contour.
    static Path* pathOf(std::initializer_list<Contour*> loops) {
        Path* p = path_create(4);
        for (Contour* c : loops)
            path_addLoop(p, c);
        return p;
    }
    static Bytes read(const std::string& p) {
        std::string s = kaltest::readFile(p);
        return Bytes(s.begin(), s.end());
    }
    std::string temp(const char* name) const { return path_join(scratch.tempDir(), name); }
    // Names come in the order readdir gives them, unsorted, so the comparisons below expect a
    // single entry or just a count. A directory that cannot be opened gives an empty list.
    static std::vector<std::string> files(const std::string& dir) {
        std::vector<std::string> out;
        if (DIR* d = opendir(dir.c_str())) {
            // Skips "." and ".." but keeps longer names with a leading dot, so a hidden leftover
            // of a write would show in the listing.
            while (dirent* e = readdir(d))
                if (e->d_name[0] != '.' || std::strlen(e->d_name) > 2) out.push_back(e->d_name);
            closedir(d);
        }
        return out;
    }
};

// Collects the point codes: the count stands at byte 8, and each 10-byte point record from byte
// 128 on begins with its 16-bit code. The buffer has to hold all the points its count claims, as
// nothing is checked here.
std::vector<int16_t> codes(const Bytes& b) {
    std::vector<int16_t> out;
    int32_t n = int32_t(bytes::getU32le(b.data() + 8));
    for (int32_t i = 0; i < n; ++i)
        out.push_back(int16_t(bytes::getU16le(b.data() + 128 + 10 * i)));
    return out;
}

TEST_F(WriteFromPath, ClosedSquareMakesHeaderPointsAndOneLoopRecord) {
    char name[64] = "";
    ContourFileHeader h{};
    // The empty name asks for a new temp file, so the count has to rise by one and the chosen name
    // has to come back in the buffer.
    int before = sys_module().tempFileCount;
    ASSERT_EQ(contour_writeFromPath(pathOf({square(10, 20, 5)}), name, sizeof name, nullptr,
                                    CFILE_DEST_TEMP, &h, nullptr, 0),
              0);
    EXPECT_EQ(sys_module().tempFileCount, before + 1);
    ASSERT_TRUE(name[0]);
    Bytes b = read(temp(name));
    const int n = 5;
    // 128 header bytes, 50 bytes of points and one 40-byte loop record make 218.
    ASSERT_EQ(b.size(), size_t(128 + 10 * n + 40));
    // The text holds a zero byte, hence memcmp with a length. Its last two bytes are the version,
    // 0x0400 or 1024, low byte first.
    EXPECT_EQ(0, std::memcmp(b.data(), "ssZZ\0\x04", 6));
    EXPECT_EQ(bytes::getU32le(b.data() + 8), uint32_t(n));
    EXPECT_EQ(bytes::getU32le(b.data() + 12), 128u);
    EXPECT_EQ(bytes::getU16le(b.data() + 16), 1);
    EXPECT_EQ(bytes::getU32le(b.data() + 18), uint32_t(128 + 10 * n));
    // The path's own coordinates; the reference size is the box's maximum.
    EXPECT_EQ(bytes::getF32le(b.data() + 36), 10.f);
    EXPECT_EQ(bytes::getF32le(b.data() + 52), 15.f);
    EXPECT_EQ(bytes::getF32le(b.data() + 56), 25.f);
    // Skips the first point record (10 bytes) and the code of the second (2 bytes) to reach the
    // second point's x, 10 + 5.
    EXPECT_EQ(bytes::getF32le(b.data() + 128 + 12), 15.f);
    EXPECT_EQ(codes(b), (std::vector<int16_t>{1, 2, 2, 2, 2}));
    EXPECT_EQ(h.pointCount, n);
    EXPECT_EQ(h.loopTableOffset, 128 + 10 * n);
    EXPECT_EQ(bytes::getU32le(b.data() + 128 + 10 * n + 8), uint32_t(n));
}

TEST_F(WriteFromPath, ArcsAndCirclesBecomeSplinePoints) {
    // A half circle (0,0) (5,5) (10,0), and a circle element of radius 10 around (30,0).
    Path* p = pathOf({loop({{1, 0, 0}, {7, 5, 5}, {2, 10, 0}, {2, 0, 0}}),
                      loop({{1, 40, 0}, {10, 30, 0}, {2, 10, 1}, {2, 40, 0}})});
    char name[64] = "";
    ContourFileHeader h{};
    ASSERT_EQ(contour_writeFromPath(p, name, sizeof name, nullptr, CFILE_DEST_TEMP, &h, nullptr, 0),
              0);
    std::vector<int16_t> c = codes(read(temp(name)));
    // 24 steps per turn: 12 points on the half circle and one just before its end point.
    std::vector<int16_t> arc(c.begin(), c.begin() + 17);
    std::vector<int16_t> wantArc = {1};
    wantArc.insert(wantArc.end(), 13, 5);  // and one just before the end
    wantArc.insert(wantArc.end(), {2, 2, 1});
    EXPECT_EQ(arc, wantArc);
    // 16 steps per circle: 15 points coded 4, then the start again.
    EXPECT_EQ(std::count(c.begin(), c.end(), 4), 15);
    EXPECT_EQ(h.loopCount, 2);
}

TEST_F(WriteFromPath, NamedTempFileIsReplacedWhenComplete) {
    char name[64];
    UniqueFd fdFile(sys_createTempFile(name, sizeof name));
    const int fd = fdFile.get();
    ASSERT_GE(fd, 0);
    ::write(fd, "old content that is longer than nothing", 40);
    // The old content's descriptor is closed before the file is written again under the same name.
    fdFile.reset();
    std::string keep = name;
    int before = sys_module().tempFileCount;
    // The header is input as well as output here: with CFILE_KEEP_REF_SIZE its reference size goes
    // into the file. The two squares reach only to (3,3), so 70 and 80 can come from nowhere else.
    ContourFileHeader h{};
    h.refWidth = 70;
    h.refHeight = 80;
    ASSERT_EQ(contour_writeFromPath(pathOf({square(0, 0, 1), square(2, 2, 1)}), name, sizeof name,
                                    nullptr, CFILE_DEST_TEMP, &h, nullptr, CFILE_KEEP_REF_SIZE),
              0);
    EXPECT_EQ(name, keep);
    EXPECT_EQ(sys_module().tempFileCount, before);
    Bytes b = read(temp(name));
    EXPECT_EQ(b.size(), size_t(128 + 100 + 80));
    EXPECT_EQ(bytes::getF32le(b.data() + 52), 70.f);
    EXPECT_EQ(bytes::getF32le(b.data() + 56), 80.f);
    EXPECT_EQ(h.loopCount, 2);

    // Names that are no temp file of ours are refused; the path is consumed all the same.
    ContourFileHeader untouched{};
    // A marker value: if a refused write touched the caller's header, 77 would be gone.
    untouched.pointCount = 77;
    for (const char* bad : {"MISSING.TMP", "../KAL32.INI", "sub/x"}) {
        char n[64];
        text_copy(n, sizeof n, bad);
        EXPECT_EQ(contour_writeFromPath(pathOf({square(0, 0, 1)}), n, sizeof n, nullptr,
                                        CFILE_DEST_TEMP, &untouched, nullptr, 0),
                  CFILE_E_OPEN)
            << bad;
    }
    EXPECT_EQ(untouched.pointCount, 77);
    EXPECT_EQ(sys_module().tempFileCount, before);
    // The empty name asks for a new temp file, but four bytes cannot take its name. The unchanged
    // count shows that no temp file stays behind.
    char tiny[4] = "";
    EXPECT_EQ(contour_writeFromPath(pathOf({square(0, 0, 1)}), tiny, sizeof tiny, nullptr,
                                    CFILE_DEST_TEMP, nullptr, nullptr, 0),
              CFILE_E_OPEN);
    EXPECT_EQ(sys_module().tempFileCount, before);
}

TEST_F(WriteFromPath, SymbolLibraryIsWrittenInTheLogoDirectory) {
    char name[64] = "STAR";
    ASSERT_EQ(contour_writeFromPath(pathOf({square(0, 0, 3)}), name, sizeof name, "Logos",
                                    CFILE_DEST_LIBRARY, nullptr, nullptr, 0),
              0);
    // The name was given without an extension; the written file carries .LGO.
    EXPECT_EQ(files(gLogoDir), std::vector<std::string>{"STAR.LGO"});
    EXPECT_EQ(read(gLogoDir + "/STAR.LGO").size(), size_t(128 + 50 + 40));

    // An existing library of another spelling is the one replaced.
    std::snprintf(name, sizeof name, "star.lgo");
    ASSERT_EQ(contour_writeFromPath(pathOf({square(0, 0, 3), square(5, 5, 1)}), name, sizeof name,
                                    "Logos", CFILE_DEST_LIBRARY, nullptr, nullptr, 0),
              0);
    EXPECT_EQ(files(gLogoDir), std::vector<std::string>{"STAR.LGO"});
    EXPECT_EQ(read(gLogoDir + "/STAR.LGO").size(), size_t(128 + 100 + 80));

    std::snprintf(name, sizeof name, "../ESCAPE");
    EXPECT_EQ(contour_writeFromPath(pathOf({square(0, 0, 3)}), name, sizeof name, "Logos",
                                    CFILE_DEST_LIBRARY, nullptr, nullptr, 0),
              CFILE_E_PATH);
    // Without a resolver there is no directory to write to, and the result is the same path error
    // as for a bad name.
    useResolver(nullptr);
    std::snprintf(name, sizeof name, "OTHER");
    EXPECT_EQ(contour_writeFromPath(pathOf({square(0, 0, 3)}), name, sizeof name, "Logos",
                                    CFILE_DEST_LIBRARY, nullptr, nullptr, 0),
              CFILE_E_PATH);
    EXPECT_EQ(files(gLogoDir), std::vector<std::string>{"STAR.LGO"});
}

TEST_F(WriteFromPath, LibraryNamesArePlainNamesWhateverResolverRuns) {
    // A resolver that joins whatever it is handed: the names are refused before they reach it.
    useResolver([](const char* name, const char*, std::string* out) {
        *out = path_join(gLogoDir, name);
        return 0;
    });
    // Stays empty through the loop, which shows that a refused name leaves the output string
    // alone.
    std::string path;
    for (const char* bad : {"../ESCAPE", "sub/X", ".."}) {
        EXPECT_EQ(cfile_resolveLibraryPath(bad, "Logos", &path), CFILE_E_PATH) << bad;
        EXPECT_EQ(path, "");
        char name[64];
        text_copy(name, sizeof name, bad);
        EXPECT_EQ(contour_writeFromPath(pathOf({square(0, 0, 3)}), name, sizeof name, "Logos",
                                        CFILE_DEST_LIBRARY, nullptr, nullptr, 0),
                  CFILE_E_PATH)
            << bad;
    }
    EXPECT_EQ(files(scratch.base).size(), 2u);  // the logo and the temp directory, nothing else
    // A plain name still gets through to the resolver, and the path comes back as the resolver
    // joined it, with no extension added.
    EXPECT_EQ(cfile_resolveLibraryPath("STAR", "Logos", &path), 0);
    EXPECT_EQ(path, gLogoDir + "/STAR");
}

TEST_F(WriteFromPath, CancelLeavesTheLibraryAsItWas) {
    char name[64] = "STAR";
    ASSERT_EQ(contour_writeFromPath(pathOf({square(0, 0, 3)}), name, sizeof name, "Logos",
                                    CFILE_DEST_LIBRARY, nullptr, nullptr, 0),
              0);
    Bytes before = read(gLogoDir + "/STAR.LGO");
    ProgressBox* box = reinterpret_cast<ProgressBox*>(&gSteps);  // only handed through
    // Three loops give steps at 0, 33 and 66 percent, that is 100 * i / 3 rounded down, so index 2
    // cancels before the third loop. The first write had no progress box and left no steps in the
    // list.
    gCancelAt = 2;
    ContourFileHeader h{};
    EXPECT_EQ(contour_writeFromPath(pathOf({square(0, 0, 1), square(2, 0, 1), square(4, 0, 1)}),
                                    name, sizeof name, "Logos", CFILE_DEST_LIBRARY, &h, box, 0),
              1);
    EXPECT_EQ(gSteps, (std::vector<int32_t>{0, 33, 66}));
    EXPECT_EQ(read(gLogoDir + "/STAR.LGO"), before);
    EXPECT_EQ(files(gLogoDir), std::vector<std::string>{"STAR.LGO"});

    // A new library that is cancelled does not appear at all.
    gSteps.clear();
    gCancelAt = 0;
    std::snprintf(name, sizeof name, "NEW");
    EXPECT_EQ(contour_writeFromPath(pathOf({square(0, 0, 1)}), name, sizeof name, "Logos",
                                    CFILE_DEST_LIBRARY, nullptr, box, 0),
              1);
    EXPECT_EQ(files(gLogoDir), std::vector<std::string>{"STAR.LGO"});
}

}  // namespace
