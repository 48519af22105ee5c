// ICC device links of the conversion tables, with LittleCMS's transicc as the oracle, and the
// jobs that build, cache and reload them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "colourmgmt/colour_kit.h"
#include "colourmgmt/conversion_table.h"
#include "colourmgmt/link_cache.h"
#include "colourmgmt/settings_storage.h"
#include "colourmgmt/tonwerk_app.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/dirs.h"
#include "platform/unique_fd.h"

namespace {

namespace fs = std::filesystem;

// Tests device links at three levels: the kit's functions compared directly with transicc, a
// conversion table that runs a kit's link before its curves, and whole jobs that keep links in a
// cache directory. A job test writes settings into a storage file, opens the job, has the profiles
// checked, which loads or builds the link, converts pixels and closes the job before looking at
// the cache index. That order matters, as each step works on what the one before left in the
// library's application record and on disk.
const std::string kSrgb = "/usr/share/color/icc/sRGB.icc";
const std::string kGray = "/usr/share/color/icc/Gray.icc";
const std::string kCmyk = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
constexpr int kTolerance = 257;  // 1/255 of full scale

std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> data;
    bytes::readFile(path, data);
    return data;
}

// 50 sample colours of four 16-bit samples: the corners of the cube and a spread of others.
std::vector<uint16_t> samples(int channels) {
    // Four samples are stored per colour whatever the channel count, with zeros in the unused
    // ones, so colour i starts at 4 * i.
    std::vector<uint16_t> px;
    uint32_t seed = 7;
    for (int i = 0; i < 50; ++i) {
        for (int c = 0; c < 4; ++c) {
            uint16_t v = 0;
            if (c < channels) {
                seed = seed * 1103515245u + 12345u;
                // For the first eight colours bit c of i picks 0 or full scale: colour 5, binary
                // 101, is (65535, 0, 65535), and a fourth channel is 0 there. Later ones take bits
                // 12 to 27 of the generator, as the low bits of such a generator repeat after
                // short periods. The fixed start gives the same colours in each call.
                v = i < 8 ? ((i >> c) & 1 ? 65535 : 0) : uint16_t(seed >> 12);
            }
            px.push_back(v);
        }
    }
    return px;
}

// transicc's 16-bit answers for the samples, four per colour: through the two profiles with the
// intent and black-point compensation given, or through a device link when output is empty. It
// takes its input in the usual ranges (0 to 255 for RGB and grey, percent for CMYK) even when it
// answers in 16 bits.
std::vector<int> transicc(const std::string& in, const std::string& out, int intent, bool bpc,
                          const std::vector<uint16_t>& px, int channels, const std::string& dir) {
    const std::string input = dir + "/transicc.txt";
    {
        // The inner block closes the file, so the text is complete before transicc is started.
        std::ofstream f(input);
        f.precision(9);
        const double range = channels == 4 ? 100.0 : 255.0;
        for (size_t i = 0; i < px.size(); i += 4) {
            for (int c = 0; c < channels; ++c)
                f << px[i + size_t(c)] * range / 65535.0 << ' ';
            f << '\n';
        }
    }
    const std::string profiles = out.empty() ? " -l'" + in + "'"
                                             : " -t" + std::to_string(intent) + (bpc ? " -b" : "") +
                                                   " -i'" + in + "' -o'" + out + "'";
    // -n asks for terse output and -ew for encoded 16-bit numbers, which the loop below can read
    // as plain integers.
    const std::string cmd = "transicc -n -ew" + profiles + " < '" + input + "' 2>/dev/null";
    std::vector<int> values;
    // A missing tool or a failed run leaves the result short or empty. Callers therefore first
    // require 200 values, 50 colours of four inks.
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return values;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::istringstream s(line);
        int v;
        while (s >> v)
            values.push_back(v);
    }
    pclose(p);
    return values;
}

// Returns n bytes from the offset, or an empty string when the file is too short, so a truncated
// link fails the comparison instead of being read past its end.
std::string header(const std::string& path, size_t from, size_t n) {
    const std::vector<uint8_t> data = readAll(path);
    return data.size() >= from + n
               ? std::string(data.begin() + long(from), data.begin() + long(from + n))
               : std::string();
}

// One input profile to check against the CMYK output. intentValue is the number stored in the
// settings and transiccIntent the ICC number for the same intent, and the two differ: absolute is
// 4 in the settings and 3 in ICC. space is the colour-space signature expected in the link's
// header, four characters padded with a blank.
struct KitCase {
    const char* what;
    std::string input;
    int channels;
    int32_t intentValue;
    int transiccIntent;
    bool bpc;
    const char* space;
};

class DeviceLink : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("devicelink");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A colour-managed table bound to default settings (profile mode, identity calibration).
    void managed(ConversionTable& t, const std::string& in, const std::string& out,
                 int32_t intent = 2) {
        t.bind(calib_, colour_, raster_);
        // This only marks the table and names the profiles. The link is made by check(), so until
        // then process() uses the curves alone.
        t.flags |= CT_FLAG_MANAGED;
        t.inputProfile = in;
        t.outputProfile = out;
        t.intent = intent;
    }

    std::string dir_;
    CCalibSettings calib_;
    CColorSettings colour_;
    CRasterSettings raster_;
};

TEST_F(DeviceLink, KitAgreesWithTransiccBuiltAndReloaded) {
    const KitCase cases[] = {
        {"RGB perceptual", kSrgb, 3, 2, 0, true, "RGB "},
        {"grey relative", kGray, 1, 3, 1, true, "GRAY"},
        {"RGB absolute", kSrgb, 3, 4, 3, false, "RGB "},
        {"CMYK saturation", kCmyk, 4, 5, 2, true, "CMYK"},
    };
    const ColourKit& kit = kit_littleCms();
    for (const KitCase& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<uint16_t> in = samples(k.channels);
        std::vector<uint16_t> px = in;
        // The kit takes grey as (g, g, g, 0).
        if (k.channels == 1)
            for (size_t i = 0; i < px.size(); i += 4)
                px[i + 1] = px[i + 2] = px[i];
        const std::vector<int> oracle =
            transicc(k.input, kCmyk, k.transiccIntent, k.bpc, in, k.channels, dir_);
        ASSERT_EQ(oracle.size(), 200u);

        KitState built;
        // The options go in before the build, since the intent and the black-point choice are
        // worked into the link when it is built.
        kit.setOptions(built, ct_linkOptions(k.intentValue));
        ASSERT_EQ(kit.buildLink(readAll(k.input), readAll(kCmyk), built), KIT_OK);
        EXPECT_EQ(built.outChannels, 4);
        const std::string link = dir_ + "/link.icc";
        {
            // The descriptor is closed at the end of the block, before the link is read back.
            UniqueFd fd(::open(link.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
            char name[KIT_NAME_SIZE] = "link.icc";
            ASSERT_EQ(kit.writeLink(built, name, fd.get()), KIT_OK);
        }
        // In an ICC header bytes 12 to 15 hold the profile class, 16 to 19 the input space and 20
        // to 23, for a link, the output space.
        EXPECT_EQ(header(link, 12, 12), std::string("link") + k.space + "CMYK");
        EXPECT_EQ(header(link, 8, 1), "\x04");  // version 4.3
        KitState reloaded;
        ASSERT_EQ(kit.openLink(readAll(link), reloaded), KIT_OK);
        EXPECT_EQ(reloaded.outChannels, 4);

        // The link as transicc evaluates it, sample by sample; the profiles' exact transform
        // on average (a precalculated 16-bit transform departs from it by up to a few percent
        // where the black generation bends, as LittleCMS's own cmsDoTransform does).
        const std::vector<int> viaLink = transicc(link, "", 0, false, in, k.channels, dir_);
        ASSERT_EQ(viaLink.size(), 200u);
        for (KitState* state : {&built, &reloaded}) {
            const char* which = state == &built ? "built" : "reloaded";
            std::vector<uint16_t> out(200, 0);
            ASSERT_EQ(kit.transform(px.data(), out.data(), *state, 50), KIT_OK);
            double sum = 0;
            for (size_t i = 0; i < 200; ++i) {
                ASSERT_NEAR(out[i], viaLink[i], kTolerance)
                    << which << " colour " << i / 4 << " ink " << i % 4;
                // Against the profiles' exact transform a single sample may be off by 4 * 257 =
                // 1028, about 1.6 percent of full scale, while the mean checked below must stay
                // within 257, one 8-bit step.
                EXPECT_NEAR(out[i], oracle[i], 4 * kTolerance)
                    << which << " colour " << i / 4 << " ink " << i % 4;
                sum += std::abs(out[i] - oracle[i]);
            }
            EXPECT_LE(sum / 200, kTolerance) << which;
        }
    }
    // Not a link, not a profile.
    KitState state;
    EXPECT_NE(kit.openLink(readAll(kSrgb), state), KIT_OK);
    // The zeros have the length of a real profile, so the refusal rests on the content and not on
    // the size.
    const std::vector<uint8_t> zeros(readAll(kSrgb).size(), 0);
    EXPECT_NE(kit.buildLink(zeros, readAll(kCmyk), state), KIT_OK);
    uint16_t px[4] = {}, out[4] = {};
    EXPECT_NE(kit.transform(px, out, state, 1), KIT_OK);
}

TEST_F(DeviceLink, ConversionsApplyTheCurvesToTheKitsOutput) {
    for (int channels : {3, 1}) {
        SCOPED_TRACE(channels);
        ConversionTable t;
        managed(t, channels == 3 ? kSrgb : kGray, kCmyk);
        // Before the check the curves alone convert.
        uint8_t in8[4 * 50], out8[4 * 50];
        std::vector<uint16_t> wide = samples(channels);
        for (size_t i = 0; i < 50; ++i)
            for (size_t c = 0; c < size_t(channels); ++c)
                in8[size_t(channels) * i + c] = uint8_t(wide[4 * i + c] >> 8);
        ASSERT_EQ(t.process(in8, out8, channels, 50, 1, 0), CT_OK);
        const std::vector<uint8_t> curvesOnly(out8, out8 + 200);

        ASSERT_EQ(t.check(), CT_OK);
        ASSERT_TRUE(t.flags & CT_FLAG_TRANSFORM) << std::hex << t.flags;
        EXPECT_FALSE(t.flags & CT_FLAG_EMPTY);
        ASSERT_EQ(t.process(in8, out8, channels, 50, 1, 0), CT_OK);
        EXPECT_NE(std::vector<uint8_t>(out8, out8 + 200), curvesOnly);

        // The kit's own output for the same colours, 8-bit samples widened by 257.
        std::vector<uint16_t> px(200, 0), kitOut(200, 0);
        // Widening by 257 repeats the byte, so 128 becomes 32896 and 255 becomes 65535. Grey fills
        // the first three places and the fourth stays 0.
        for (size_t i = 0; i < 50; ++i)
            for (size_t c = 0; c < 3; ++c)
                px[4 * i + c] = uint16_t(in8[size_t(channels) * i + (channels == 1 ? 0 : c)] * 257);
        ASSERT_EQ(t.kit->transform(px.data(), kitOut.data(), *t.kitState, 50), KIT_OK);
        // The 8-bit curve is indexed by the high byte of the kit's answer, for example 32896 >> 8
        // = 128, and s % 4 is the ink.
        for (size_t s = 0; s < 200; ++s)
            ASSERT_EQ(out8[s], t.curve8[s % 4][kitOut[s] >> 8]) << s;

        // 16-bit samples: the curves of that depth on the kit's output.
        std::vector<uint16_t> in16(size_t(channels) * 50), out16(200);
        for (size_t i = 0; i < 50; ++i)
            for (size_t c = 0; c < size_t(channels); ++c)
                in16[size_t(channels) * i + c] = wide[4 * i + c];
        for (size_t i = 0; i < 50; ++i)
            for (size_t c = 0; c < 3; ++c)
                px[4 * i + c] = in16[size_t(channels) * i + (channels == 1 ? 0 : c)];
        ASSERT_EQ(t.kit->transform(px.data(), kitOut.data(), *t.kitState, 50), KIT_OK);
        ASSERT_EQ(t.process(in16.data(), out16.data(), channels, 50, 1, CT_SAMPLES_16), CT_OK);
        for (size_t s = 0; s < 200; ++s)
            ASSERT_EQ(out16[s], t.curve16[s % 4][kitOut[s]]) << s;
    }
}

// A kit that records the options it is given and builds nothing real.
KitOptions g_recorded;
// The options land in a global because the signature has no room for a pointer back to the test.
int16_t recordOptions(KitState&, const KitOptions& options) {
    g_recorded = options;
    return KIT_OK;
}
int16_t buildNothing(std::span<const uint8_t>, std::span<const uint8_t>, KitState&) {
    return KIT_OK;
}

TEST_F(DeviceLink, IntentValuesGiveTheKitsCodes) {
    ColourKit recording = kit_littleCms();
    recording.setOptions = recordOptions;
    recording.buildLink = buildNothing;
    // Settings values 2 to 5 map to the ICC numbers 0, 1, 3 and 2, so absolute and saturation
    // change places, and 1 gives the from-profile code. Values outside that range, here 0 and 7,
    // count as perceptual. Black-point compensation is off for absolute alone.
    struct {
        int32_t intent;
        uint16_t code, flag;
    } const cases[] = {{1, 0xFFFF, 1}, {2, 0, 1}, {3, 1, 1}, {4, 3, 0},
                       {5, 2, 1},      {0, 0, 1}, {7, 0, 1}};
    for (const auto& c : cases) {
        ConversionTable t;
        managed(t, kSrgb, kCmyk, c.intent);
        t.kit = &recording;
        // 0x1234 matches no expected value, so options left over from the case before, or not
        // passed at all, fail the checks.
        g_recorded = {0x1234, 0x1234};
        t.check();
        EXPECT_EQ(g_recorded.intentCode, c.code) << c.intent;
        EXPECT_EQ(g_recorded.blackPoint, c.flag) << c.intent;
    }
    // 0xFFFF takes the input profile's own intent: sRGB.icc names perceptual.
    KitState fromProfile, perceptual;
    const ColourKit& kit = kit_littleCms();
    kit.setOptions(fromProfile, {KIT_INTENT_FROM_PROFILE, 1});
    kit.setOptions(perceptual, {0, 1});
    ASSERT_EQ(kit.buildLink(readAll(kSrgb), readAll(kCmyk), fromProfile), KIT_OK);
    ASSERT_EQ(kit.buildLink(readAll(kSrgb), readAll(kCmyk), perceptual), KIT_OK);
    std::vector<uint16_t> px = samples(3), a(200), b(200);
    kit.transform(px.data(), a.data(), fromProfile, 50);
    kit.transform(px.data(), b.data(), perceptual, 50);
    EXPECT_EQ(a, b);
}

TEST_F(DeviceLink, AMissingInputProfileLeavesTheCurves) {
    ConversionTable plain, t;
    managed(plain, dir_ + "/missing.icc", kCmyk);
    plain.flags &= ~CT_FLAG_MANAGED;
    managed(t, dir_ + "/missing.icc", kCmyk);
    LinkCache cache;
    cache.cacheDir = dir_ + "/";
    cache.cacheFile = dir_ + "/SPCache.DAT";
    t.attachCache(&cache);
    t.cacheDir = cache.cacheDir;
    // A missing profile is not an error for the caller: check() still answers CT_OK, and the flag
    // is what tells that there is no link.
    EXPECT_EQ(t.check(), CT_OK);
    EXPECT_EQ(plain.check(), CT_OK);
    EXPECT_TRUE(t.flags & CT_FLAG_LINK_FAILED);
    EXPECT_FALSE(plain.flags & CT_FLAG_LINK_FAILED);
    EXPECT_FALSE(t.kitState);
    EXPECT_TRUE(cache.entries.empty());
    EXPECT_TRUE(fs::is_empty(dir_));
    const uint8_t in[6] = {10, 200, 30, 255, 0, 128};
    uint8_t a[8], b[8];
    ASSERT_EQ(t.process(in, a, 3, 2, 1, 0), CT_OK);
    ASSERT_EQ(plain.process(in, b, 3, 2, 1, 0), CT_OK);
    EXPECT_EQ(std::vector<uint8_t>(a, a + 8), std::vector<uint8_t>(b, b + 8));
}

// --- jobs through the library's record, with a profile cache ---

// Writes half the link, then fails as a full disk would.
int16_t writeHalf(KitState& state, const char* name, int fd) {
    // The whole link is written first and then cut to 100 bytes, less than the 128 bytes of an ICC
    // header, so what stays on disk is no usable link. The (void)! only quiets the warning about
    // ftruncate's unused result.
    if (kit_littleCms().writeLink(state, name, fd) == KIT_OK) (void)!::ftruncate(fd, 100);
    return KIT_ERR_WRITE;
}

class LinkJobs : public DeviceLink {
  protected:
    void SetUp() override {
        DeviceLink::SetUp();
        fs::create_directories(dir_ + "/profiles");
        fs::create_directories(dir_ + "/cache");
        // The jobs use copies, because the tests overwrite a profile and change file times.
        fs::copy_file(kSrgb, dir_ + "/profiles/sRGB.icc");
        fs::copy_file(kCmyk, dir_ + "/profiles/default_cmyk.icc");
        std::ofstream(dir_config() + "/KAL32.INI") << "[Settings]\n"
                                                   << "InputProfiles=" << dir_ << "/profiles/\n"
                                                   << "OutputProfiles=" << dir_ << "/profiles/\n"
                                                   << "ProfileCache=" << dir_ << "/cache/\n";
        tonwerk_start();
    }
    void TearDown() override {
        tonwerk_end();
        fs::remove(dir_config() + "/KAL32.INI");
        DeviceLink::TearDown();
    }

    // Kind 1 managed: sRGB to default_cmyk with the intent value 2.
    void startJob() {
        CQualSettings quality;
        quality.flags |= QUAL_FLAG_OUTPUT_PROFILE | qual_managedFlag(TABLE_RGB_1);
        quality.outputProfile = "default_cmyk.icc";
        quality.rgbProfile1 = "sRGB.icc";
        quality.rgbIntent1 = 2;
        CCalibSettings calib;
        CColorSettings colour;
        const std::string storage = dir_ + "/job.stg";
        StorageHandle root;
        ASSERT_EQ(cm_createStorageFile(&root, storage.c_str(), 0, CM_STGM_CREATE), &root);
        for (CSettings* o : std::initializer_list<CSettings*>{&quality, &calib, &colour}) {
            // Each settings object goes into a stream under its own name. A stream is closed
            // before the next is made, and the storage is released before the job opens the file.
            SettingsStream* s = cm_createStream(&root, o->streamName.c_str(), 0, CM_STGM_CREATE);
            ASSERT_TRUE(s);
            o->SaveValues(*s);
            cm_closeStream(&root, s);
        }
        cm_releaseStorage(&root);
        ASSERT_EQ(tonwerk_initJob(storage.c_str(), "KAL32.INI"), TN_OK);
    }
    // Table kinds count from 1, the array from 0.
    ConversionTable& table() { return *tonwerk_app()->tables[TABLE_RGB_1 - 1]; }
    std::vector<std::string> linkFiles() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_ + "/cache"))
            if (lc_isLinkFileName(e.path().filename().string())) names.push_back(e.path().string());
        return names;
    }
    std::vector<uint8_t> convert() {
        std::vector<uint8_t> in(3 * 50), out(4 * 50);
        const std::vector<uint16_t> px = samples(3);
        for (size_t i = 0; i < 50; ++i)
            for (size_t c = 0; c < 3; ++c)
                in[3 * i + c] = uint8_t(px[4 * i + c] >> 8);
        EXPECT_EQ(tonwerk_processColorChanges(in.data(), out.data(), 3, 50, TABLE_RGB_1, 0), TN_OK);
        return out;
    }
};

TEST_F(LinkJobs, TheFirstJobBuildsTheNextLoadsAChangedProfileRebuilds) {
    // Job 1 builds the link and writes exactly one link file.
    startJob();
    ASSERT_EQ(tonwerk_checkProfiles(TABLE_RGB_1), TN_OK);
    EXPECT_TRUE(table().flags & CT_FLAG_TRANSFORM);
    std::vector<std::string> links = linkFiles();
    ASSERT_EQ(links.size(), 1u);
    const std::string link = links[0];
    EXPECT_EQ(header(link, 12, 12), "linkRGB CMYK");
    const std::vector<uint8_t> job1 = convert();
    // ProcessColorChanges gives the 8-bit curves on the high byte of the kit's 16-bit output.
    std::vector<uint16_t> px(200, 0), kitOut(200, 0);
    const std::vector<uint16_t> wide = samples(3);
    for (size_t i = 0; i < 50; ++i)
        for (size_t c = 0; c < 3; ++c)
            px[4 * i + c] = uint16_t((wide[4 * i + c] >> 8) * 257);
    ASSERT_EQ(table().kit->transform(px.data(), kitOut.data(), *table().kitState, 50), KIT_OK);
    for (size_t i = 0; i < 200; ++i)
        ASSERT_EQ(job1[i], table().curve8[i % 4][kitOut[i] >> 8]) << i;
    ASSERT_EQ(tonwerk_cleanupJob(), TN_OK);
    const std::string index = dir_ + "/cache/SPCache.DAT";
    // The length is given because the text contains zero bytes; 24 ends it after SPCE. The word
    // after the first 1 is 1 here with one link and 0 in the empty index of the next test, so it
    // follows the number of entries.
    const std::string start("\x04\0\0\0SPCA\x01\0\0\0\x01\0\0\0\x04\0\0\0SPCE\x02\0\0\0", 24);
    EXPECT_EQ(header(index, 0, 24), start);

    // Job 2: the input profile's bytes are gone but its size and time are as they were, so the
    // link comes from the cache.
    const std::string input = dir_ + "/profiles/sRGB.icc";
    struct stat st {};
    ASSERT_EQ(stat(input.c_str(), &st), 0);
    // Zeros are no profile, so a rebuild from this file would fail and a working link can only
    // have come from the cache.
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        << std::string(size_t(st.st_size), '\0');
    struct utimbuf times {
        st.st_atime, st.st_mtime
    };
    // Writing the file changed its time, so the old one is put back after the write and before the
    // job compares it.
    ASSERT_EQ(utime(input.c_str(), &times), 0);
    startJob();
    EXPECT_TRUE(table().flags & CT_FLAG_CACHED);
    ASSERT_EQ(tonwerk_checkProfiles(TABLE_RGB_1), TN_OK);
    EXPECT_TRUE(table().flags & CT_FLAG_LINK_LOADED) << std::hex << table().flags;
    const std::vector<uint8_t> job2 = convert();
    // A reloaded link may differ from the built one by one 8-bit level; job 3, which builds again,
    // has to match exactly.
    for (size_t i = 0; i < job1.size(); ++i)
        ASSERT_NEAR(job1[i], job2[i], 1) << i;
    ASSERT_EQ(tonwerk_cleanupJob(), TN_OK);
    EXPECT_EQ(linkFiles(), links);

    // Job 3: the output profile's time changed; the entry goes at load with its file, and a new
    // link is built and written.
    fs::copy_file(kSrgb, input, fs::copy_options::overwrite_existing);
    const std::string output = dir_ + "/profiles/default_cmyk.icc";
    // This is 100 seconds past the input's old time. Both profiles were copied in SetUp within
    // moments of each other, so it differs from the output's recorded time.
    struct utimbuf later {
        st.st_mtime + 100, st.st_mtime + 100
    };
    ASSERT_EQ(utime(output.c_str(), &later), 0);
    startJob();
    // Opening the job is enough to drop the stale entry and delete its file, before the profiles
    // are checked.
    EXPECT_FALSE(fs::exists(link));
    EXPECT_TRUE(tonwerk_app()->linkCache->entries.empty());
    ASSERT_EQ(tonwerk_checkProfiles(TABLE_RGB_1), TN_OK);
    EXPECT_TRUE(table().flags & CT_FLAG_TRANSFORM);
    ASSERT_EQ(linkFiles().size(), 1u);
    EXPECT_NE(linkFiles()[0], link);
    EXPECT_EQ(convert(), job1);
    ASSERT_EQ(tonwerk_cleanupJob(), TN_OK);
}

TEST_F(LinkJobs, AFailedWriteRecordsNothingAndTheNextJobBuildsAgain) {
    ColourKit failing = kit_littleCms();
    failing.writeLink = writeHalf;
    // Set before the job is opened, so that the job's table writes its link through the failing
    // kit.
    tonwerk_app()->kit = &failing;
    startJob();
    ASSERT_EQ(tonwerk_checkProfiles(TABLE_RGB_1), TN_OK);
    EXPECT_TRUE(table().flags & CT_FLAG_TRANSFORM);
    // The cut-off file must be gone too, not just absent from the index.
    EXPECT_TRUE(linkFiles().empty());
    EXPECT_TRUE(tonwerk_app()->linkCache->entries.empty());
    // The link works in memory for this job.
    const std::vector<uint8_t> withLink = convert();
    ASSERT_EQ(tonwerk_cleanupJob(), TN_OK);
    // Just the first 16 bytes of the layout, with 0 in the last word: the index is written even
    // when there is no link to list.
    const std::string empty("\x04\0\0\0SPCA\x01\0\0\0\0\0\0\0", 16);
    EXPECT_EQ(readAll(dir_ + "/cache/SPCache.DAT"),
              std::vector<uint8_t>(empty.begin(), empty.end()));

    // The working kit goes back in before the next job. The application record holds a pointer,
    // and failing is a local object that ends with this test.
    tonwerk_app()->kit = &kit_littleCms();
    startJob();
    EXPECT_FALSE(table().flags & CT_FLAG_CACHED);
    ASSERT_EQ(tonwerk_checkProfiles(TABLE_RGB_1), TN_OK);
    EXPECT_TRUE(table().flags & CT_FLAG_TRANSFORM);
    EXPECT_EQ(linkFiles().size(), 1u);
    EXPECT_EQ(convert(), withLink);
    ASSERT_EQ(tonwerk_cleanupJob(), TN_OK);
}

TEST_F(LinkJobs, WithoutACacheDirectoryTheLinkStaysInMemory) {
    // The library has already started with the fixture's settings file. Rewriting it now still
    // takes effect, because the directories come from the file named when the job is opened.
    std::ofstream(dir_config() + "/KAL32.INI") << "[Settings]\n"
                                               << "InputProfiles=" << dir_ << "/profiles/\n"
                                               << "OutputProfiles=" << dir_ << "/profiles/\n";
    startJob();
    ASSERT_EQ(tonwerk_checkProfiles(TABLE_RGB_1), TN_OK);
    EXPECT_TRUE(table().flags & CT_FLAG_TRANSFORM);
    const std::vector<uint8_t> out = convert();
    ASSERT_EQ(tonwerk_cleanupJob(), TN_OK);
    EXPECT_TRUE(fs::is_empty(dir_ + "/cache"));
    // Nothing was written beside the program either.
    for (const auto& e : fs::directory_iterator(fs::current_path()))
        EXPECT_FALSE(lc_isLinkFileName(e.path().filename().string())) << e.path();
}

}  // namespace
