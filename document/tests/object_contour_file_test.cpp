/*
 * Checks the compact contour file that belongs to an object: reading its header, building it from
 * a raw point stream, and carrying it through a side file and back. The fixture prepares a point
 * data object with file slots and a logo directory reached through an installed resolver. Tests
 * usually put a temp file's name into slot 0, run one call and compare the file byte for byte.
 * Appending and restoring work at the descriptor's current position, so the tests seek before
 * them. The module's count of temp files shows whether a call left one behind.
 */
#include "document/object_contour_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "file_size_limit.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"
#include "point_files.h"
#include "scratch_temp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A compact file of one square (5 points) with its loop table.
Bytes squareFile() {
    // The file is 218 bytes: a 128-byte header, five points of 10 bytes and a 40-byte loop table.
    // Other tests rely on these sizes, so a change here must keep the offsets written into the
    // header and table in step.
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(1024);
    w.zeros(2);
    w.i32le(5);
    // Offset of the first point, directly behind the header. It is the value that must be shifted
    // when the file is embedded further into another one.
    w.i32le(128);
    w.u16le(1);
    w.i32le(128 + 50);
    w.zeros(6);
    w.zeros(8);
    for (float v : {0.f, 0.f, 4.f, 4.f, 4.f, 4.f})
        w.f32le(v);
    // Fills the header from byte 60 up to 128, where the points begin.
    w.zeros(68);
    const float xy[5][2] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        w.i16le(i == 0 ? 1 : 2);
        w.f32le(xy[i][0]);
        w.f32le(xy[i][1]);
    }
    w.zeros(8);
    w.i32le(5);
    // 138 is 128 + 10, one point past the first.
    w.i32le(138);
    w.zeros(4);
    for (float v : {0.f, 0.f, 4.f, 4.f})
        w.f32le(v);
    w.zeros(4);
    return w.data();
}

// The resolver installed in SetUp captures nothing, so it reads the directory from here. SetUp
// assigns it anew for each test's scratch directory.
std::string gLogoDir;

class ObjectContourFileTest : public ::testing::Test {
  protected:
    ScratchTemp scratch;
    std::unique_ptr<DocObject> obj = std::make_unique<DocObject>();

    void SetUp() override {
        gLogoDir = scratch.base + "/logos";
        ASSERT_TRUE(path_makeDirectories(gLogoDir));
        sys_setKindDirectory(FILE_KIND_LOGO, gLogoDir.c_str());
        // Stands in for the font manager's resolver: one logo directory, file names only.
        CoreServices services = core_services();
        // Only this entry is replaced; the others keep the values copied from the current
        // services. A name with path parts is refused before any path is built.
        services.resolveLibraryPath = [](const char* name, const char*, std::string* out) {
            if (!path_isPlainName(name)) return -5;
            *out = path_join(gLogoDir, name);
            return 0;
        };
        ASSERT_EQ(core_installServices(&services), 0);
        obj_initRecord(obj.get(), OBJ_KIND_POINTDATA, 0);
        // The slot table must exist before setSlot() can write a name into it. Objects that a test
        // makes for itself need the same call first.
        ASSERT_EQ(contour_initFileSlots(nullptr, obj.get()), 0);
    }
    void TearDown() override {
        core_installServices(nullptr);
        // The slot table is a separate allocation that the fixture releases itself, as tests do
        // for the tables of their own objects.
        std::free(obj->partFiles);
    }
    std::string temp(const char* name) const { return path_join(scratch.tempDir(), name); }
    // A new temp file holding data; its name.
    std::string tempFile(const Bytes& data) { return scratch.tempFile(data); }
    static Bytes read(const std::string& path) {
        std::string s = kaltest::readFile(path);
        return Bytes(s.begin(), s.end());
    }
    static void put(const std::string& path, const Bytes& data) {
        UniqueFd fdFile(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600));
        const int fd = fdFile.get();
        EXPECT_TRUE(fio_writeAt(fd, 0, data.data(), data.size()));
    }
    // Changes the name only. The file itself must already be in the temp directory, and a file
    // named there before is not deleted.
    void setSlot(DocObject* o, const std::string& name) {
        text_copy(o->partFiles[0].name, sizeof o->partFiles[0].name, name);
    }
};

TEST_F(ObjectContourFileTest, ReadFileInfoFindsTheObjectsFile) {
    setSlot(obj.get(), tempFile(squareFile()));
    // The -1 start values matter because the square's origin is 0, which an untouched zero would
    // also show.
    double ox = -1, oy = -1, w = 0, h = 0;
    int32_t count = 0, offset = 0;
    ContourFileHeader hdr{};
    ASSERT_EQ(contour_readFileInfo(obj.get(), nullptr, &ox, &oy, &w, &h, &count, &offset, &hdr), 1);
    EXPECT_EQ(ox, 0.0);
    EXPECT_EQ(w, 4.0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(offset, 128);
    EXPECT_EQ(hdr.loopCount, 1);
    EXPECT_EQ(obj->statPoints, 5);

    // A name given is looked up in the kind's directory; the extension is added, the case ignored.
    put(temp("SHAPE.TMP"), squareFile());
    // Cleared so that the 5 expected below must come from the lookup by name and not from the call
    // before it.
    obj->statPoints = 0;
    ASSERT_EQ(contour_readFileInfo(obj.get(), "shape", nullptr, nullptr, &w, &h, nullptr, nullptr,
                                   nullptr),
              1);
    EXPECT_EQ(obj->statPoints, 5);

    // A symbol object reads its library through the resolver.
    auto sym = std::make_unique<DocObject>();
    obj_initRecord(sym.get(), OBJ_KIND_SYMBOL, 0);
    std::strcpy(sym->name, "STAR");
    put(gLogoDir + "/STAR.LGO", squareFile());
    ASSERT_EQ(contour_readFileInfo(sym.get(), nullptr, nullptr, nullptr, &w, &h, &count, nullptr,
                                   nullptr),
              1);
    EXPECT_EQ(count, 5);
}

TEST_F(ObjectContourFileTest, ReadFileInfoRefusesBadNamesAndDamagedFiles) {
    Bytes cut = squareFile();
    // Leaves 198 of 218 bytes. The header and all points are whole, but the table starting at 178
    // is only half there, and that alone must make the read fail.
    cut.resize(cut.size() - 20);  // in the middle of the loop table
    setSlot(obj.get(), tempFile(cut));
    // Nonzero on purpose: a refused file must set both sizes to 0, not leave them as they were.
    double w = 7, h = 7;
    EXPECT_EQ(contour_readFileInfo(obj.get(), nullptr, nullptr, nullptr, &w, &h, nullptr, nullptr,
                                   nullptr),
              0);
    EXPECT_EQ(w, 0.0);
    EXPECT_EQ(h, 0.0);
    EXPECT_EQ(obj->statPoints, 0);

    // The file really exists one level above the logo directory, so the first name below has to
    // fail because of its form and not because nothing is there.
    put(scratch.base + "/OUTSIDE.LGO", squareFile());
    auto sym = std::make_unique<DocObject>();
    obj_initRecord(sym.get(), OBJ_KIND_SYMBOL, 0);
    for (const char* name : {"../OUTSIDE.LGO", "/etc/passwd", "", "MISSING"}) {
        SCOPED_TRACE(name);
        text_copy(sym->name, sizeof sym->name, name);
        EXPECT_EQ(contour_readFileInfo(sym.get(), nullptr, nullptr, nullptr, &w, &h, nullptr,
                                       nullptr, nullptr),
                  0);
    }
    EXPECT_EQ(contour_readFileInfo(obj.get(), "../x", nullptr, nullptr, &w, &h, nullptr, nullptr,
                                   nullptr),
              0);
}

// Coordinates become relative to the object's position at 100,200, so the point 110,230 is stored
// as 10,30 and the size comes out as 10 by 30. The first code, 129, is 128 + 1 and is written as
// 1.
TEST_F(ObjectContourFileTest, PointStreamBecomesTheObjectsFile) {
    std::string old = tempFile(squareFile());
    setSlot(obj.get(), old);
    obj->posX = 100;
    obj->posY = 200;
    std::string stream = tempFile(
        kaltest::rawPointStream({{129, 100, 200}, {2, 110, 200}, {2, 110, 230}, {2, 100, 200}}));
    int before = sys_module().tempFileCount;
    ASSERT_EQ(cfile_fromPointStream(obj.get(), stream.c_str()), 1);
    EXPECT_EQ(sys_module().tempFileCount, before);  // one new file, the old one deleted
    EXPECT_NE(std::string(obj->partFiles[0].name), old);
    EXPECT_FALSE(file_exists(temp(old.c_str()).c_str()));
    EXPECT_EQ(obj->width, 10.0);
    EXPECT_EQ(obj->height, 30.0);
    EXPECT_EQ(obj->widthFactor, 1.0);
    EXPECT_EQ(obj->kindData.pointData.naturalWidth, 10.0);
    EXPECT_EQ(obj->kindData.pointData.extentBox[3], 30.0);

    Bytes b = read(temp(obj->partFiles[0].name));
    ASSERT_EQ(b.size(), 128u + 4 * 10 + 40);
    EXPECT_EQ(bytes::getU16le(b.data() + 128), 1);  // the orientation mark is not kept
    // Skips the header, two whole points and the third point's code and x, which leads to its y.
    EXPECT_EQ(bytes::getF32le(b.data() + 128 + 20 + 6), 30.f);
}

TEST_F(ObjectContourFileTest, FailedConversionLeavesTheObjectAlone) {
    std::string old = tempFile(squareFile());
    setSlot(obj.get(), old);
    // A width that neither file would produce, so any change by a failed call shows.
    obj->width = 3;
    // Taken before the damaged stream is made, which is why one more file is expected at the end.
    int before = sys_module().tempFileCount;
    std::string damaged = tempFile(kaltest::rawPointStream({{1, 0, 0}, {2, 1, 0}}, 40));
    EXPECT_EQ(cfile_fromPointStream(obj.get(), damaged.c_str()), 0);
    EXPECT_EQ(cfile_fromPointStream(obj.get(), "../escape"), 0);
    EXPECT_EQ(cfile_fromPointStream(obj.get(), "MISSING.TMP"), 0);
    EXPECT_EQ(sys_module().tempFileCount, before + 1);  // only the damaged stream
    EXPECT_EQ(std::string(obj->partFiles[0].name), old);
    EXPECT_EQ(read(temp(old.c_str())), squareFile());
    EXPECT_EQ(obj->width, 3.0);
}

// A symbol draws on a library found by name that other objects may use too. New contours therefore
// go into a temp part file in the object's own slot.
TEST_F(ObjectContourFileTest, SymbolLibraryIsNeverWrittenOver) {
    auto sym = std::make_unique<DocObject>();
    obj_initRecord(sym.get(), OBJ_KIND_SYMBOL, 0);
    std::strcpy(sym->name, "STAR.LGO");
    put(gLogoDir + "/STAR.LGO", squareFile());
    std::string stream =
        tempFile(kaltest::rawPointStream({{1, 0, 0}, {2, 9, 0}, {2, 9, 9}, {2, 0, 0}}));
    ASSERT_EQ(cfile_fromPointStream(sym.get(), stream.c_str()), 1);
    EXPECT_EQ(read(gLogoDir + "/STAR.LGO"), squareFile());
    ASSERT_NE(sym->partFiles, nullptr);
    EXPECT_TRUE(file_exists(temp(sym->partFiles[0].name).c_str()));
    EXPECT_EQ(sym->kindData.symbol.naturalWidth, 9.0);

    // Restoring a copy goes to the part file, not to the library.
    char side[64];
    UniqueFd fdFile(sys_createTempFile(side, sizeof side));
    const int fd = fdFile.get();
    ASSERT_EQ(cfile_appendObjectContour(sym.get(), fd, 0), 0);  // the library, by name
    ASSERT_TRUE(fio_seek(fd, 0));
    // Without slots the object has only its library name left. The restore must then fail with
    // CFILE_E_OPEN instead of falling back to the library as the append did.
    std::free(sym->partFiles);
    sym->partFiles = nullptr;
    sym->partFileCount = 0;
    EXPECT_EQ(cfile_restoreObjectContour(sym.get(), fd, 0), CFILE_E_OPEN);
    fdFile.reset();
    EXPECT_EQ(read(gLogoDir + "/STAR.LGO"), squareFile());
}

TEST_F(ObjectContourFileTest, ObjectFilesTravelThroughASideFileUnchanged) {
    setSlot(obj.get(), tempFile(squareFile()));
    char side[64];
    UniqueFd fdFile(sys_createTempFile(side, sizeof side));
    const int fd = fdFile.get();
    ASSERT_TRUE(fio_writeAt(fd, 0, "0123456789", 10));
    ASSERT_TRUE(fio_seek(fd, 10));
    ASSERT_EQ(cfile_appendObjectContour(obj.get(), fd, 0), 0);
    Bytes embedded = read(temp(side));
    ASSERT_EQ(embedded.size(), 10 + squareFile().size());
    // The points offset in the embedded header counts from the start of the side file: 10 bytes of
    // prefix + 128 = 138. Restoring turns it back to 128, or the comparison with squareFile()
    // below would fail.
    EXPECT_EQ(bytes::getU32le(embedded.data() + 10 + 12), 138u);

    auto copy = std::make_unique<DocObject>();
    obj_initRecord(copy.get(), OBJ_KIND_POINTDATA, 0);
    ASSERT_EQ(contour_initFileSlots(nullptr, copy.get()), 0);
    EXPECT_EQ(cfile_restoreObjectContour(copy.get(), fd, 0), CFILE_E_OPEN);  // no file yet
    // An empty file is enough, since the restore needs only an existing file to replace.
    setSlot(copy.get(), tempFile(Bytes()));
    // The append moved the position to the end of the embedded file, so the restore has to be sent
    // back to its first byte.
    ASSERT_TRUE(fio_seek(fd, 10));
    ASSERT_EQ(cfile_restoreObjectContour(copy.get(), fd, 0), 0);
    fdFile.reset();
    EXPECT_EQ(read(temp(copy->partFiles[0].name)), squareFile());
    EXPECT_EQ(cfile_appendObjectContour(copy.get(), fd, 1), CFILE_E_OPEN);  // no slot 1
    std::free(copy->partFiles);
}

TEST_F(ObjectContourFileTest, FailedRestoreLeavesTheObjectsFileWhole) {
    // A side file holding a compact file of 1000 points, far larger than the square.
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(1024);
    w.zeros(2);
    w.i32le(1000);
    w.i32le(128);
    w.u16le(1);
    w.i32le(128 + 10000);
    // The fields so far take 22 bytes; this fills the header to 128. With 10000 bytes of points
    // and a 40-byte table the file has 10168 bytes.
    w.zeros(128 - 22);
    for (int i = 0; i < 1000; ++i) {
        w.i16le(i == 0 ? 1 : 2);
        w.f32le(float(i));
        w.f32le(0.f);
    }
    w.zeros(40);
    char side[64];
    UniqueFd fdFile(sys_createTempFile(side, sizeof side));
    const int fd = fdFile.get();
    ASSERT_TRUE(fio_writeAt(fd, 0, w.data().data(), w.size()));

    std::string part = tempFile(squareFile());
    setSlot(obj.get(), part);
    int before = sys_module().tempFileCount;
    {
        // 4096 bytes is less than half the file, so the copy breaks off midway. The side file was
        // written before the limit applies, and the block ends the limit before the second
        // restore.
        kaltest::FileSizeLimit limit(4096);
        ASSERT_TRUE(fio_seek(fd, 0));
        EXPECT_EQ(cfile_restoreObjectContour(obj.get(), fd, 0), CFILE_E_WRITE);
    }
    // The old content is still complete after a write that broke off, so the copy cannot have gone
    // straight into the part file. The unchanged count shows that the unfinished copy was removed.
    EXPECT_EQ(read(temp(part.c_str())), squareFile());
    EXPECT_EQ(sys_module().tempFileCount, before);

    // Without the limit the copy takes the part file's place under its name.
    ASSERT_TRUE(fio_seek(fd, 0));
    ASSERT_EQ(cfile_restoreObjectContour(obj.get(), fd, 0), 0);
    fdFile.reset();
    EXPECT_EQ(std::string(obj->partFiles[0].name), part);
    EXPECT_EQ(read(temp(part.c_str())), w.data());
    EXPECT_EQ(sys_module().tempFileCount, before);
}

}  // namespace
