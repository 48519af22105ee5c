// The colour library as its two callers load it: the storage export of the RIP, the job set-up
// of the interpreter's output device and its conversions; and the job record behind them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "colourmgmt/blockfile/block_file.h"
#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/halftone.h"
#include "colourmgmt/settings_storage.h"
#include "colourmgmt/storage_export.h"
#include "colourmgmt/tonwerk_app.h"
#include "file_size_limit.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/dirs.h"
#include "platform/dynlib.h"

namespace {

using CreateFn = int (*)(const char*, const char*, const char*, void*);
using InitFn = int (*)(const char*, const char*);
using CleanupFn = int (*)();
using CheckFn = int (*)(int);
using ProcessFn = int (*)(const void*, void*, int, int, int, int);

// A file that cannot be opened yields an empty vector and no failure, so a test that indexes into
// the result has to check the size first.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// The temporary stream closes at the end of the statement, so the whole file is on disk before the
// next call opens it. An existing file of that name is truncated first.
void writeAll(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// A block file: magic, version, body.
std::vector<uint8_t> blockFile(uint32_t magic, uint32_t version, std::vector<uint8_t> body) {
    // Both header words are 32-bit little-endian, so the body starts at offset 8.
    bytes::Writer w;
    w.u32le(magic);
    w.u32le(version);
    w.bytes(body.data(), body.size());
    return std::move(w.data());
}

// The bytes of one stream of a storage file; empty when it is missing.
std::vector<uint8_t> streamBytes(const std::string& storage, const char* name) {
    std::unique_ptr<StorageHandle> root(cm_openStorage(nullptr, storage.c_str(), CM_STGM_OPEN));
    if (!root) return {};
    std::vector<uint8_t> data;
    if (SettingsStream* s = cm_openStream(root.get(), name, CM_STGM_OPEN)) {
        data.resize(size_t(s->length()));
        // The buffer is sized by the stream's stated length, then cut to the count that read()
        // returned, so a short read leaves no trailing zeros to compare.
        data.resize(s->read(data.data(), data.size()));
        cm_closeStream(root.get(), s);
    }
    return data;
}

// One object loaded from its stream of a storage file.
template <class T>
T loaded(const std::string& storage) {
    // The default-constructed object supplies the stream name, then takes the stream's values. A
    // missing or empty stream is reported with EXPECT, because ASSERT cannot be used in a function
    // that returns a value; loading then goes on with no bytes.
    T object;
    std::vector<uint8_t> data = streamBytes(storage, object.streamName.c_str());
    EXPECT_FALSE(data.empty()) << object.streamName;
    MemorySettingsStream s(std::move(data));
    object.Load(s);
    return object;
}

// Loads the colour library at run time and finds its entry points by name, as a caller would. Each
// test gets its own scratch directory and a freshly opened library, so a job left open by one test
// does not reach the next.
class Tonwerk : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("tonwerk");
        ASSERT_FALSE(dir_.empty());
        halftone_cleanupModule();
        std::string error;
        lib_ = lib_open(KAL_TONWERK_LIBRARY, &error);
        ASSERT_TRUE(lib_) << error;
        create_ = symbol<CreateFn>("tn_CreateStorageFile");
        init_ = symbol<InitFn>("InitTonwerk");
        cleanup_ = symbol<CleanupFn>("CleanupTonwerk");
        check_ = symbol<CheckFn>("CheckProfiles");
        process_ = symbol<ProcessFn>("ProcessColorChanges");
        // The tests call these pointers without looking at them again, so a name that did not
        // resolve has to stop the test here.
        ASSERT_TRUE(create_ && init_ && cleanup_ && check_ && process_);
    }
    void TearDown() override {
        // TearDown also runs when an ASSERT in SetUp stopped early, so the handle may still be
        // null.
        if (lib_) lib_close(lib_);
        tonwerk_end();
        halftone_cleanupModule();
        // This file lies in the configuration directory, outside the scratch directory, so
        // remove_all below would not reach it. Removing a file that does not exist is no error,
        // which covers the tests that never write one.
        std::filesystem::remove(dir_config() + "/KAL32.INI");
        std::filesystem::remove_all(dir_);
    }

    template <class Fn>
    Fn symbol(const char* name) {
        std::string error;
        // The error text is dropped here; SetUp and the reload test check the pointer itself.
        return reinterpret_cast<Fn>(lib_symbol(lib_, name, &error));
    }
    std::string path(const char* name) const { return dir_ + "/" + name; }

    // A calibration file of the version given, cut to that version's body.
    std::string calibrationFile(const CalibrationRecord& rec, uint32_t version) {
        std::vector<uint8_t> body = blk_encodeCalibration(rec);
        // The encoder is given no version, so the cut makes the difference: fields that lie past
        // the chosen length, such as the output profile in version 2, never reach the file. A
        // version other than 3 or 2 gets the version 1 length.
        body.resize(version == 3   ? CALIBRATION_BODY_V3
                    : version == 2 ? CALIBRATION_BODY_V2
                                   : CALIBRATION_BODY_V1);
        // The name is fixed, so a second call in the same test overwrites the first file. Finish
        // the export that uses one calibration before making another.
        std::string p = path("job.zca");
        writeAll(p, blockFile(BLOCK_MAGIC_CALIBRATION, version, body));
        return p;
    }
    std::string correctionFile(const ColourCorrectionRecord& rec) {
        std::string p = path("job.zco");
        writeAll(p, blockFile(BLOCK_MAGIC_COLOUR_CORRECTION, 1, blk_encodeColourCorrection(rec)));
        return p;
    }
    // Each entry is ten times its index, so entry 5 holds 50. A test that sets one entry to
    // something else, such as 47, can recognise it after the export.
    static CalibrationRecord identityCalibration(uint32_t flags) {
        CalibrationRecord rec;
        rec.flags = flags;
        for (auto& ink : rec.density)
            for (size_t j = 0; j < ink.size(); ++j)
                ink[j] = int16_t(10 * j);
        return rec;
    }
    static ColourCorrectionRecord correction(float gamma, uint32_t flags, int16_t ucr,
                                             int16_t blackGen) {
        ColourCorrectionRecord rec;
        // One gamma serves all four inks; a test that needs them to differ changes single entries
        // afterwards.
        rec.gamma = {gamma, gamma, gamma, gamma};
        rec.flags = flags;
        rec.underColourRemoval = ucr;
        rec.blackGeneration = blackGen;
        return rec;
    }
    // A storage as the RIP would hand it on, with the colour correction given.
    std::string jobStorage(const char* name, const ColourCorrectionRecord& cc) {
        std::string storage = path(name);
        // The temporary path strings live until the whole call expression ends, so the c_str()
        // pointers stay valid during the export. EXPECT is used since the function returns a
        // string.
        EXPECT_EQ(create_(storage.c_str(), calibrationFile(identityCalibration(0), 2).c_str(),
                          correctionFile(cc).c_str(), nullptr),
                  0);
        return storage;
    }

    std::string dir_;
    void* lib_ = nullptr;
    CreateFn create_ = nullptr;
    InitFn init_ = nullptr;
    CleanupFn cleanup_ = nullptr;
    CheckFn check_ = nullptr;
    ProcessFn process_ = nullptr;
};

TEST_F(Tonwerk, ExportsExactlyItsEntryPoints) {
    std::set<std::string> names;
    FILE* p = popen("nm -D --defined-only '" KAL_TONWERK_LIBRARY "'", "r");
    ASSERT_TRUE(p);
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        // nm prints the symbol name last, so the text after the last space is the name: "... T
        // InitTonwerk" gives "InitTonwerk". Without a space, rfind gives npos, and npos + 1 wraps
        // to 0, which keeps the whole line.
        std::string name = s.substr(s.rfind(' ') + 1);
        // The error diffusion's entry points are checked with error diffusion.
        if (name.rfind("tn_errdiff_", 0) != 0) names.insert(name);
    }
    // A nonzero status means nm itself failed, which would otherwise show up only as a puzzling
    // difference in the set of names.
    ASSERT_EQ(pclose(p), 0);
    EXPECT_EQ(names, (std::set<std::string>{"CheckProfiles", "CleanupTonwerk", "InitTonwerk",
                                            "ProcessColorChanges", "tn_CreateStorageFile"}));
}

TEST_F(Tonwerk, ExportOfAVersion2CalibrationAndAColourCorrection) {
    CalibrationRecord cal = identityCalibration(CAL_FLAG_ALL_CHANNELS | CAL_FLAG_COLOUR_MANAGEMENT);
    cal.outputProfile = "printer.icc";  // beyond a version-2 body: not taken
    const std::string storage = path("job.stg");
    ASSERT_EQ(create_(storage.c_str(), calibrationFile(cal, 2).c_str(),
                      correctionFile(correction(2.0f, CC_FLAG_BLACK_GENERATION, 30, 80)).c_str(),
                      nullptr),
              EXPORT_OK);

    // The raw bytes are compared with stored files as well as loaded back, because a layout change
    // made alike in Save and Load would still pass a round trip.
    EXPECT_EQ(streamBytes(storage, "Color"), readAll(KAL_TEST_DATA_DIR "/export_color.bin"));
    EXPECT_EQ(streamBytes(storage, "Calibration"),
              readAll(KAL_TEST_DATA_DIR "/export_calibration.bin"));
    auto calib = loaded<CCalibSettings>(storage);
    // The all-channels flag comes through as the linked flag. Colour management is set in the
    // record too, yet a version 2 file does not switch on profile mode; the version 3 test shows
    // the same flag doing so.
    EXPECT_TRUE(calib.flags & CALIB_FLAG_LINKED);
    EXPECT_FALSE(calib.flags & CALIB_FLAG_PROFILES);
    auto quality = loaded<CQualSettings>(storage);
    // The flag is set although the name is empty: the name was cut off with the rest of the longer
    // body, while the flags were kept.
    EXPECT_TRUE(quality.flags & QUAL_FLAG_OUTPUT_PROFILE);
    EXPECT_EQ(quality.outputProfile, "");
    auto colour = loaded<CColorSettings>(storage);
    // The exported gamma is the reciprocal of the record's: 1 / 2.0 = 0.5. The record's removal of
    // 30 is not taken, as CC_FLAG_UCR is missing, and 100 appears instead; black generation has
    // its flag, so its 80 is kept.
    EXPECT_EQ(colour.gamma[3], 0.5);
    EXPECT_EQ(colour.ucrPercent, 100);
    EXPECT_EQ(colour.blackGenPercent, 80);
    auto raster = loaded<CRasterSettings>(storage);
    // Neither input file describes the raster, so its stream carries the default method.
    EXPECT_EQ(raster.methodName, CRasterSettings().methodName);

    // A gamma of 0 is stored as it is; the removal flag brings its percent.
    ColourCorrectionRecord cc = correction(2.0f, CC_FLAG_UCR | CC_FLAG_ALL_CHANNELS, 150, 80);
    cc.gamma[2] = 0.0f;
    ASSERT_EQ(create_(storage.c_str(), calibrationFile(cal, 2).c_str(), correctionFile(cc).c_str(),
                      nullptr),
              EXPORT_OK);
    colour = loaded<CColorSettings>(storage);
    EXPECT_EQ(colour.gamma[2], 0.0);
    EXPECT_EQ(colour.gamma[1], 0.5);
    // The flags are now the other way round: removal keeps its 150, and black generation, without
    // its flag, becomes 100 in place of the 80 in the record.
    EXPECT_EQ(colour.ucrPercent, 150);
    EXPECT_EQ(colour.blackGenPercent, 100);
    EXPECT_TRUE(colour.flags & COLOR_FLAG_LINKED);
}

TEST_F(Tonwerk, ExportOfAVersion3CalibrationWithProfiles) {
    CalibrationRecord cal =
        identityCalibration(CAL_FLAG_COLOUR_MANAGEMENT | CAL_FLAG_RGB_ICC_BITMAP |
                            CAL_FLAG_CMYK_ICC_VECTOR | CAL_FLAG_RGB_LIN_VECTOR);
    cal.density[2][5] = 47;
    cal.outputProfile = "first.icc";
    cal.rgbIccBitmap = "bitmap.icc";
    cal.rgbIccVector = "vector.icc";
    cal.cmykIccVector = "cmyk-vector.icc";
    cal.rgbLinVector = "rgb-lin.zca";
    const std::string storage = path("job.stg");
    const std::string zco = correctionFile(correction(1.0f, 0, 0, 0));
    ASSERT_EQ(create_(storage.c_str(), calibrationFile(cal, 3).c_str(), zco.c_str(), nullptr),
              EXPORT_OK);
    auto quality = loaded<CQualSettings>(storage);
    // The mask keeps bits 4 to 17, so flags outside that range cannot upset the comparison.
    EXPECT_EQ(quality.flags & 0x3FFF0,
              QUAL_FLAG_OUTPUT_PROFILE | 0x40 | 0x400 | 0x200 | 0x2000 | 0x20000);
    EXPECT_EQ(quality.outputProfile, "first.icc");
    // One RGB profile feeds two tables: the bitmap name goes to the first RGB and first grey
    // table, the vector name to the second of each. The RGB vector name is copied although the
    // record sets no ICC flag for it. The RGB linearisation name likewise reaches the second grey
    // table.
    EXPECT_EQ(quality.rgbProfile1, "bitmap.icc");
    EXPECT_EQ(quality.grayProfile1, "bitmap.icc");
    EXPECT_EQ(quality.rgbProfile2, "vector.icc");
    EXPECT_EQ(quality.grayProfile2, "vector.icc");
    EXPECT_EQ(quality.cmykProfile2, "cmyk-vector.icc");
    EXPECT_EQ(quality.grayLinearisation2, "rgb-lin.zca");
    auto calib = loaded<CCalibSettings>(storage);
    EXPECT_TRUE(calib.flags & CALIB_FLAG_PROFILES);
    EXPECT_EQ(calib.curves[2][5], 47);

    // A second export replaces the file.
    cal.outputProfile = "second.icc";
    ASSERT_EQ(create_(storage.c_str(), calibrationFile(cal, 3).c_str(), zco.c_str(), nullptr),
              EXPORT_OK);
    EXPECT_EQ(loaded<CQualSettings>(storage).outputProfile, "second.icc");
}

TEST_F(Tonwerk, ExportOfUnreadableFilesKeepsTheDefaults) {
    const std::string storage = path("job.stg");
    // The header is valid, but three bytes are far too few for a version 3 body. The second input
    // does not exist at all, and the export still has to succeed with a complete storage.
    writeAll(path("short.zca"), blockFile(BLOCK_MAGIC_CALIBRATION, 3, {1, 2, 3}));
    ASSERT_EQ(
        create_(storage.c_str(), path("short.zca").c_str(), path("missing.zco").c_str(), nullptr),
        EXPORT_OK);
    CCalibSettings defaultCalib;
    CColorSettings defaultColour;
    CQualSettings defaultQuality;
    CCalibSettings calib = loaded<CCalibSettings>(storage);
    EXPECT_EQ(calib.CompareAll(defaultCalib), 0);
    EXPECT_EQ(calib.flags, defaultCalib.flags);
    EXPECT_EQ(loaded<CColorSettings>(storage).CompareAll(defaultColour), 0);
    EXPECT_EQ(loaded<CQualSettings>(storage).flags, defaultQuality.flags);

    // No storage where it cannot be made; a file already there stays whole.
    EXPECT_EQ(create_(path("no-dir/job.stg").c_str(), nullptr, nullptr, nullptr),
              EXPORT_ERR_CREATE);
    // A directory already holds the target name, so no file can take its place.
    std::filesystem::create_directory(path("dir.stg"));
    EXPECT_EQ(create_(path("dir.stg").c_str(), nullptr, nullptr, nullptr), EXPORT_ERR_CREATE);
    EXPECT_EQ(create_(nullptr, nullptr, nullptr, nullptr), EXPORT_ERR_CREATE);
    // A full disk: the storage of the last export stays whole, no temporary file is left.
    const std::vector<uint8_t> before = readAll(storage);
    {
        // The limit is smaller than the storage, so the export fails. It sits in its own block so
        // that it ends before the files are read and counted again; the copy to compare with was
        // taken beforehand.
        kaltest::FileSizeLimit full(1024);
        EXPECT_EQ(create_(storage.c_str(), nullptr, nullptr, nullptr), EXPORT_ERR_CREATE);
    }
    EXPECT_EQ(readAll(storage), before);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        files += entry.is_regular_file();
    // The directory dir.stg adds 0 because it is no regular file, and missing.zco was never made.
    // A temporary file left behind would make the count 3.
    EXPECT_EQ(files, 2u);  // short.zca and job.stg
}

// Follows the calls in the order a job needs: set-up, check, conversion, clean-up. Check and
// conversion are refused outside a job, while the settings read for one job outlive its clean-up
// and can serve the next.
TEST_F(Tonwerk, JobSetUpReadsAndDeletesTheStorageOnce) {
    EXPECT_EQ(check_(1), TN_ERR_NOT_READY);
    uint8_t out[8] = {};
    const uint8_t black[3] = {0, 0, 0};
    EXPECT_EQ(process_(black, out, 3, 1, 1, 0), TN_ERR_NOT_READY);

    // Removal 100 %: RGB black becomes black ink alone.
    const std::string first = jobStorage("first.stg", correction(1.0f, CC_FLAG_UCR, 100, 0));
    const std::string second = jobStorage("second.stg", correction(1.0f, CC_FLAG_UCR, 50, 0));
    EXPECT_EQ(init_(first.c_str(), "KAL32.INI"), TN_OK);
    EXPECT_FALSE(std::filesystem::exists(first));
    // The answer is TN_OK whether or not the file was taken, so only the file still being there
    // shows that the call did nothing.
    EXPECT_EQ(init_(second.c_str(), "KAL32.INI"), TN_OK);  // within the job: nothing
    EXPECT_TRUE(std::filesystem::exists(second));
    EXPECT_EQ(check_(0), TN_OK);
    EXPECT_EQ(check_(7), TN_OK);
    EXPECT_EQ(check_(1), TN_OK);
    // The filler value makes untouched output visible: table 7 is accepted with TN_OK, yet the
    // bytes must still be 0xAB afterwards.
    std::fill(std::begin(out), std::end(out), 0xAB);
    EXPECT_EQ(process_(black, out, 3, 1, 7, 0), TN_OK);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(process_(black, out, 3, 1, 1, 0), TN_OK);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{0, 0, 0, 255}));
    // Two channels: nothing written.
    std::fill(std::begin(out), std::end(out), 0xAB);
    EXPECT_EQ(process_(black, out, 2, 1, 1, 0), TN_OK);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(cleanup_(), TN_OK);
    EXPECT_EQ(process_(black, out, 3, 1, 1, 0), TN_ERR_NOT_READY);
    EXPECT_EQ(check_(1), TN_ERR_NOT_READY);

    // The next job takes the second storage: removal 50 % removes nothing.
    EXPECT_EQ(init_(second.c_str(), "KAL32.INI"), TN_OK);
    EXPECT_FALSE(std::filesystem::exists(second));
    EXPECT_EQ(process_(black, out, 3, 1, 1, 0), TN_OK);
    // The same black pixel now gives all four inks in full instead of 0, 0, 0, 255, which proves
    // that the second storage replaced the settings of the first job.
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(cleanup_(), TN_OK);

    // A file that is no storage is neither read nor deleted; the settings of the last job stay.
    writeAll(path("garbage.stg"), {1, 2, 3, 4});
    EXPECT_EQ(init_(path("garbage.stg").c_str(), "KAL32.INI"), TN_OK);
    EXPECT_TRUE(std::filesystem::exists(path("garbage.stg")));
    EXPECT_EQ(process_(black, out, 3, 1, 1, 0), TN_OK);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(cleanup_(), TN_OK);

    // A job set up without a settings file converts nothing.
    EXPECT_EQ(init_("", "KAL32.INI"), TN_OK);
    EXPECT_EQ(check_(1), TN_OK);
    EXPECT_EQ(process_(black, out, 3, 1, 1, 0), TN_ERR_NOT_READY);
    EXPECT_EQ(cleanup_(), TN_OK);

    // Unloading in the middle of a job takes the job with it (the sanitizer sees no leak); the
    // next load starts without one.
    EXPECT_EQ(init_(jobStorage("third.stg", correction(1.0f, 0, 0, 0)).c_str(), "KAL32.INI"),
              TN_OK);
    // No clean-up call comes first, on purpose. Closing the library makes the old function
    // pointers invalid, so the one used below is looked up again; the new handle goes into lib_
    // for TearDown to close.
    lib_close(lib_);
    std::string error;
    lib_ = lib_open(KAL_TONWERK_LIBRARY, &error);
    ASSERT_TRUE(lib_) << error;
    check_ = symbol<CheckFn>("CheckProfiles");
    ASSERT_TRUE(check_);
    EXPECT_EQ(check_(1), TN_ERR_NOT_READY);
}

TEST_F(Tonwerk, DamagedRemovalAndGammaFromAStorage) {
    // A colour-correction file may carry -100; its gamma of 0 is stored as 0.
    const std::string storage = jobStorage("job.stg", correction(0.0f, CC_FLAG_UCR, -100, 0));
    // This has to come before the set-up call, which deletes the storage once it has read it.
    EXPECT_EQ(loaded<CColorSettings>(storage).gamma[0], 0.0);
    ASSERT_EQ(init_(storage.c_str(), "KAL32.INI"), TN_OK);
    std::vector<uint8_t> in(3 * 10000), out(4 * 10000);
    // A fixed seed gives the same pixels on each run, so a failure can be repeated. The unsigned
    // product wraps at 32 bits, and the shift skips the lowest bits, which repeat soonest in such
    // a generator. The first step gives 1103527590, and shifting that by 16 and keeping eight bits
    // gives 198.
    uint32_t seed = 1;
    for (auto& v : in)
        v = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
    // Only the answer is checked: the point is that odd settings get through many different
    // pixels. Each pixel takes three samples in and four out, which sets the buffer sizes.
    EXPECT_EQ(process_(in.data(), out.data(), 3, 10000, 1, 0), TN_OK);
    std::vector<uint16_t> in16(3 * 10000), out16(4 * 10000);
    for (auto& v : in16)
        v = uint16_t((seed = seed * 1103515245u + 12345u) >> 8);
    // The count is still in pixels, not bytes; 0x20000 goes with the 16-bit samples where 0 went
    // with bytes.
    EXPECT_EQ(process_(in16.data(), out16.data(), 3, 10000, 1, 0x20000), TN_OK);

    // Gamma 0 converts like gamma 1: grey levels through four channels give the default curve.
    std::vector<uint8_t> levels(4 * 256), curves(4 * 256);
    // Pixel v carries the level v in all four channels, so level 2 fills entries 8 to 11 and one
    // call samples the complete curve of each channel.
    for (int v = 0; v < 256; ++v)
        for (int ch = 0; ch < 4; ++ch)
            levels[size_t(4 * v + ch)] = uint8_t(v);
    EXPECT_EQ(process_(levels.data(), curves.data(), 4, 256, 3, 0), TN_OK);
    const std::vector<uint8_t> golden = readAll(KAL_TEST_DATA_DIR "/curve8_default.bin");
    // A missing golden file would come back empty, so the size is checked before the loop indexes
    // it. One curve of 256 entries serves all four channels.
    ASSERT_EQ(golden.size(), 256u);
    for (int v = 0; v < 256; ++v)
        for (int ch = 0; ch < 4; ++ch)
            ASSERT_EQ(curves[size_t(4 * v + ch)], golden[size_t(v)]) << v << " " << ch;
    EXPECT_EQ(cleanup_(), TN_OK);
}

// --- the job record behind the entry points ---

class TonwerkJob : public Tonwerk {
  protected:
    void SetUp() override {
        Tonwerk::SetUp();
        // The job record is used directly here, not through the loaded library, so that its fields
        // can be inspected. The base TearDown ends it with tonwerk_end().
        tonwerk_start();
        // The entries differ in form on purpose: an absolute directory without a final slash, a
        // relative one with backslashes, a relative one with a slash, and two empty values.
        std::ofstream(dir_config() + "/KAL32.INI") << "[Settings]\n"
                                                   << "StartDir=" << dir_ << "/\n"
                                                   << "DefaultProfiles=" << dir_ << "/defaults\n"
                                                   << "InputProfiles=input\\icc\\\n"
                                                   << "OutputProfiles=out/\n"
                                                   << "Linearisation=\n"
                                                   << "ProfileCache=\n";
    }

    // A storage holding the objects given, as the export writes them.
    void writeStorage(const std::string& p, std::initializer_list<CSettings*> objects) {
        StorageHandle root;
        ASSERT_EQ(cm_createStorageFile(&root, p.c_str(), 0, CM_STGM_CREATE), &root);
        for (CSettings* o : objects) {
            SettingsStream* s = cm_createStream(&root, o->streamName.c_str(), 0, CM_STGM_CREATE);
            ASSERT_TRUE(s);
            o->SaveValues(*s);
            cm_closeStream(&root, s);
        }
        // The release is what writes the file, so it must follow the closing of the last stream
        // and precede any set-up that reads the path.
        cm_releaseStorage(&root);
    }
};

TEST_F(TonwerkJob, ProfilePathsAndTableFlags) {
    CQualSettings quality;
    quality.flags |=
        QUAL_FLAG_OUTPUT_PROFILE | qual_managedFlag(TABLE_GRAY_1) | qual_lineariseFlag(TABLE_RGB_2);
    quality.outputProfile = "printer.icc";
    quality.altOutputProfile = "other.icc";
    quality.grayProfile1 = "Default";
    quality.grayProfile2 = "default";
    quality.rgbLinearisation2 = "rgb.zca";
    quality.cmykIntent2 = 4;
    CCalibSettings calib;  // profile mode
    CColorSettings colour;
    const std::string storage = path("job.stg");
    writeStorage(storage, {&quality, &calib, &colour});
    ASSERT_EQ(tonwerk_initJob(storage.c_str(), "KAL32.INI"), TN_OK);

    // The record itself outlives a job, so this reference is still used after the clean-up below;
    // the tables it points to do not.
    TonwerkApp& app = *tonwerk_app();
    // A missing final slash is added, backslashes become slashes, and relative names get the start
    // directory in front: "input\icc\" ends as dir_ + "/input/icc/". Empty values stay empty and
    // do not turn into the start directory.
    EXPECT_EQ(app.defaultProfileDir, dir_ + "/defaults/");
    EXPECT_EQ(app.inputProfileDir, dir_ + "/input/icc/");
    EXPECT_EQ(app.outputProfileDir, dir_ + "/out/");
    EXPECT_EQ(app.cacheDir, "");
    EXPECT_EQ(app.linearisationDir, "");
    // Table kinds count from 1 and the array from 0, hence the subtraction.
    ConversionTable& gray1 = *app.tables[TABLE_GRAY_1 - 1];
    ConversionTable& gray2 = *app.tables[TABLE_GRAY_2 - 1];
    // The comparison with "Default" minds the case: the exact word selects the grey default
    // profile in the defaults directory, while "default" is taken as an ordinary file name in the
    // input directory.
    EXPECT_EQ(gray1.inputProfile, dir_ + "/defaults/Gray-Default.ICC");
    EXPECT_EQ(gray2.inputProfile, dir_ + "/input/icc/default");
    EXPECT_EQ(gray1.outputProfile, dir_ + "/out/printer.icc");
    // The linearisation directory is empty, so the name stays bare.
    EXPECT_EQ(app.tables[TABLE_RGB_2 - 1]->linearisationFile, "rgb.zca");
    EXPECT_EQ(app.tables[TABLE_CMYK_2 - 1]->intent, 4);
    for (int kind = 1; kind <= TN_TABLES; ++kind) {
        const uint32_t f = app.tables[size_t(kind - 1)]->flags;
        // Comparing both sides as booleans checks that the flag is set on the one table asked for
        // and clear on the others. Tables that are not managed must still be bound.
        EXPECT_EQ(bool(f & CT_FLAG_MANAGED), kind == TABLE_GRAY_1) << kind;
        EXPECT_EQ(bool(f & CT_FLAG_OWN_LINEARISATION), kind == TABLE_RGB_2) << kind;
        EXPECT_TRUE(app.tables[size_t(kind - 1)]->bound());
    }
    EXPECT_EQ(tonwerk_cleanupJob(), TN_OK);

    // Without the quality stream the last job's quality stays; outside profile mode no table is
    // managed; the storage is deleted all the same.
    calib.flags &= ~CALIB_FLAG_PROFILES;
    // The same path can be used again because the first set-up deleted the file.
    writeStorage(storage, {&calib, &colour});
    ASSERT_EQ(tonwerk_initJob(storage.c_str(), "KAL32.INI"), TN_OK);
    EXPECT_FALSE(std::filesystem::exists(storage));
    EXPECT_EQ(app.quality.outputProfile, "printer.icc");
    EXPECT_EQ(app.tables[TABLE_GRAY_1 - 1]->inputProfile, dir_ + "/defaults/Gray-Default.ICC");
    for (const auto& t : app.tables)
        EXPECT_FALSE(t->flags & (CT_FLAG_MANAGED | CT_FLAG_OWN_LINEARISATION));
    EXPECT_EQ(tonwerk_cleanupJob(), TN_OK);
    for (const auto& t : app.tables)
        EXPECT_FALSE(t);
    // An empty cache directory: no cache file anywhere.
    EXPECT_FALSE(std::filesystem::exists(dir_config() + "/SPCache.DAT"));
    // An empty directory joined with the file name would give a bare relative name, so the working
    // directory is checked as well.
    EXPECT_FALSE(std::filesystem::exists("SPCache.DAT"));
}

}  // namespace
