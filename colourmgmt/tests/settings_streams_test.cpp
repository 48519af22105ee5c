// The settings classes' streams: exact bytes against hand-laid-out files, older versions, short
// and lying streams, the registry and the compare rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colourmgmt/calib_settings.h"
#include "colourmgmt/colour_settings.h"
#include "colourmgmt/halftone.h"
#include "colourmgmt/job_settings.h"
#include "kal_test.h"
#include "platform/bytes.h"

namespace {

// Pins down the byte streams in which settings objects are stored, and the rules by which two
// objects count as alike. Each fill function gives an object the values its stored file was made
// with, and the kGolden table ties file, class and function together for the tests that run over
// all classes. The other tests patch or shorten copies of those files at fixed offsets: a stream
// opens with three 32-bit words, the version first, so fields start at byte 12. Comparisons answer
// 0 for alike and 1 for different.
std::vector<uint8_t> golden(const char* name) {
    std::string s = kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/" + name);
    return {s.begin(), s.end()};
}

std::vector<uint8_t> saved(CSettings& s) {
    MemorySettingsStream out;
    EXPECT_TRUE(s.Save(out));
    return out.data();
}

// Load's result is not checked here, because the same helper feeds streams that are cut short.
// Fields the stream does not reach keep what the object held before.
void load(CSettings& s, std::vector<uint8_t> data) {
    MemorySettingsStream in(std::move(data));
    s.Load(in);
}

// Overwrites four bytes in place, low byte first; the length stays, so offset + 4 must lie within
// the data.
void setWord(std::vector<uint8_t>& data, size_t offset, uint32_t v) {
    bytes::putU32le(data.data() + offset, v);
}

// The objects laid out in tests/data by make_golden.py.
void fillColor(CSettings& base) {
    // The cast to a reference throws if the registry made an object of another class. The values
    // differ from field to field so that swapped fields change the bytes; a new value here needs a
    // new color.bin.
    auto& s = dynamic_cast<CColorSettings&>(base);
    s.brightness = {1, 2, 3, 4};
    s.contrast = {5, 6, 7, 8};
    s.gamma = {1.5, 2.5, 3.5, 4.5};
    s.ucrPercent = 9;
    s.blackGenPercent = 10;
    s.comment = "c";
    s.flags = COLOR_FLAG_LINKED;
}

void fillRaster(CSettings& base) {
    auto& s = dynamic_cast<CRasterSettings&>(base);
    s.angle = {1, 2, 3, 4};
    s.frequency = {5, 6, 7, 8};
    s.methodName = "M";
    s.name = "N";
    s.comment = "C";
    s.imageCut = 11;
    s.flags = 262;
}

void fillQuality(CSettings& base) {
    auto& s = dynamic_cast<CQualSettings&>(base);
    s.flags = 0x14;
    s.comment = "q";
    s.outputProfile = "o";
    s.altOutputProfile = "a";
    s.rgbProfile1 = "r1";
    s.rgbProfile2 = "r2";
    s.grayProfile1 = "g1";
    s.grayProfile2 = "g2";
    s.cmykProfile1 = "k1";
    s.cmykProfile2 = "k2";
    s.spareTexts = {"s1", "s2", "s3"};
    s.rgbLinearisation1 = "l1";
    s.rgbLinearisation2 = "l2";
    s.grayLinearisation1 = "l3";
    s.grayLinearisation2 = "l4";
    s.cmykLinearisation1 = "l5";
    s.cmykLinearisation2 = "l6";
    s.rgbIntent1 = 1;
    s.rgbIntent2 = 2;
    s.cmykIntent1 = 3;
    s.cmykIntent2 = 4;
    s.grayIntent1 = 5;
    s.grayIntent2 = 6;
    s.qualityMode = 7;
}

void fillCalibration(CSettings& base) {
    auto& s = dynamic_cast<CCalibSettings&>(base);
    // Gives all 44 points a value of their own, 0 to 43: ink 2, point 3 holds 2 * 11 + 3 = 25.
    for (int ink = 0; ink < 4; ++ink)
        for (int j = 0; j < 11; ++j)
            s.curves[size_t(ink)][size_t(j)] = ink * 11 + j;
    s.comment = "k";
    s.flags = CALIB_FLAG_PROFILES;
}

void fillWork(CSettings& base) {
    auto& s = dynamic_cast<CWorkSettings&>(base);
    s.comment = "w";
    s.workValue = 651;
}

void fillPreview(CSettings& base) {
    auto& s = dynamic_cast<CPreviewSettings&>(base);
    s.sizeX = 1.0;
    s.sizeY = 2.0;
    s.depth = 24;
    s.keepAspect = 0;
}

void fillPrinter(CSettings& base) {
    auto& s = dynamic_cast<CPrinterSettings&>(base);
    s.printerB = 2;
    s.printerC = 3;
    s.printerE = 4;
    s.printerF = 5;
    s.printerLimit = 6;
    s.printerH = 7;
    s.resolutionX = 8.0;
    s.countB = 9;
    s.countA = 10;
    s.printerA = 11;
    s.printerG = 12;
    s.printerText1 = "t1";
    s.comment = "p";
    s.printerI = 13;
    s.resolutionY = 14.0;
    s.printerText2 = "t2";
    s.printerJ = 15;
    s.printerK = 16;
    s.printerD = 17;
}

void fillJob(CSettings& base) {
    auto& s = dynamic_cast<CJobSettings&>(base);
    s.flags = 0x1040004;
    s.height = 2.0;
    s.width = 3.0;
    s.jobD = 4.0;
    s.jobE = 5.0;
    s.jobB = 6;
    s.jobA = 7;
    s.jobText1 = "j1";
    s.comment = "j";
    s.marginA = 8.0;
    s.marginB = 9.0;
    s.jobH = 10;
    s.jobI = 11;
    s.jobText2 = "j2";
    s.jobF = 12.0;
    s.jobG = 13.0;
    s.scale = 14.0;
    s.steps = {15.0, 16.0, 17.0, 18.0};
    s.jobText4 = "j4";
    s.jobC = 19;
}

struct GoldenCase {
    const char* file;
    const char* className;
    void (*fill)(CSettings&);
    // Tells whether CompareAll sees the filled values against a default object. It is false where
    // the class's CompareAll passes over them: a work object filled with 651 still counts as
    // alike, though CompareValues does look at workValue.
    bool differsFromDefault;  // under CompareAll
};

const GoldenCase kGolden[] = {
    {"color.bin", "CColorSettings", fillColor, true},
    {"raster.bin", "CRasterSettings", fillRaster, true},
    {"quality.bin", "CQualSettings", fillQuality, false},
    {"calibration.bin", "CCalibSettings", fillCalibration, false},
    {"work.bin", "CWorkSettings", fillWork, false},
    {"preview.bin", "CPreviewSettings", fillPreview, false},
    {"printer.bin", "CPrinterSettings", fillPrinter, true},
    {"job.bin", "CJobSettings", fillJob, true},
};

class SettingsStreams : public ::testing::Test {
  protected:
    // No "Spectrel.INI": the raster defaults of the table, fresh for every test.
    void SetUp() override { halftone_cleanupModule(); }
    // The halftone table is shared by the whole module, so it is dropped afterwards too and no
    // later test meets it.
    void TearDown() override { halftone_cleanupModule(); }
};

TEST_F(SettingsStreams, EveryClassWritesItsLayoutAndReadsItBack) {
    for (const GoldenCase& c : kGolden) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> expected = golden(c.file);
        ASSERT_FALSE(expected.empty());
        auto written = cm_createSettings(c.className);
        ASSERT_TRUE(written);
        c.fill(*written);
        EXPECT_EQ(saved(*written), expected);

        // Reading into a new object and saving that one shows that no field is lost on the way in;
        // comparing objects alone would miss the fields the compare rules skip.
        auto fresh = cm_createSettings(c.className);
        load(*fresh, expected);
        EXPECT_EQ(saved(*fresh), expected);
        EXPECT_EQ(fresh->CompareAll(*written), 0);
        EXPECT_EQ(fresh->CompareValues(*written), 0);
        auto untouched = cm_createSettings(c.className);
        EXPECT_EQ(untouched->CompareAll(*written), c.differsFromDefault ? 1 : 0);
    }
}

TEST_F(SettingsStreams, DefaultColourStreamIsEightyEightBytes) {
    // Version 2, then 0x48 = 72, which equals the 32 bytes of brightness and contrast, 32 of gamma
    // and 8 of the two percentages, then a zero word.
    std::vector<uint8_t> expected = {2, 0, 0, 0, 0x48, 0, 0, 0, 0, 0, 0, 0};
    expected.resize(12 + 32, 0);  // brightness and contrast
    // The double 1.0, low byte first.
    const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    for (int i = 0; i < 4; ++i)
        expected.insert(expected.end(), one, one + 8);
    for (int v : {100, 100})
        expected.insert(expected.end(), {uint8_t(v), 0, 0, 0});
    // The length of the empty comment; no text follows. The sum is 12 + 32 + 32 + 8 + 4 = 88.
    expected.insert(expected.end(), {0, 0, 0, 0});
    CColorSettings s;
    EXPECT_EQ(saved(s), expected);
    EXPECT_EQ(expected.size(), 88u);
}

TEST_F(SettingsStreams, RegistryCreatesEveryClassWithItsDefaults) {
    struct Row {
        const char* name;
        const char* stream;
        const char* keyWord;
        int32_t flags;
    };
    const Row rows[] = {
        {"CSettings", "", "", 0},
        {"CWorkSettings", "Work", "SettingsDir", 0xC},
        {"CColorSettings", "Color", "SettingsDir", 0},
        {"CPreviewSettings", "Preview", "SettingsDir", 0},
        {"CPrinterSettings", "Printer", "SettingsDir", 0},
        {"CJobSettings", "Job", "SettingsDir", 0x1040005},
        {"CRasterSettings", "Raster", "SettingsDir", 258 | RASTER_FLAG_AUTOBLEND},
        {"CQualSettings", "Quality", "SettingsDir", 0x4},
        {"CCalibSettings", "Calibration", "Linearisation", CALIB_FLAG_PROFILES},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const SettingsClass* c = cm_findSettingsClass(r.name);
        ASSERT_TRUE(c);
        EXPECT_STREQ(c->baseName, std::string(r.name) == "CSettings" ? "CObject" : "CSettings");
        EXPECT_EQ(c->schema, 0xFFFF);
        auto s = cm_createSettings(r.name);
        ASSERT_TRUE(s);
        EXPECT_STREQ(s->className(), r.name);
        EXPECT_EQ(s->streamName, r.stream);
        EXPECT_EQ(s->keyWord, r.keyWord);
        EXPECT_EQ(s->flags, r.flags);
        // A new object has version 0, although its saved stream carries the layout's own number,
        // such as 2 for colour.
        EXPECT_EQ(s->version, 0);
    }
    // CObject is named as a base class but cannot be created, and class names must match in letter
    // case.
    EXPECT_FALSE(cm_createSettings("CObject"));
    EXPECT_FALSE(cm_createSettings("ccolorsettings"));
    // Objects of two classes never compare alike.
    CColorSettings colour;
    CRasterSettings raster;
    EXPECT_EQ(colour.CompareAll(raster), 1);
    EXPECT_EQ(raster.CompareValues(colour), 1);
}

TEST_F(SettingsStreams, OlderStreamsKeepTheFieldsTheyLack) {
    {
        std::vector<uint8_t> v1 = golden("color.bin");
        // 84 = 12 + 32 + 32 + 8 ends the stream behind the percentages, cutting off the comment.
        // With the version set to 1 it is a complete old stream, not a damaged one.
        v1.resize(84);
        setWord(v1, 0, 1);
        CColorSettings s;
        s.comment = "kept";
        load(s, v1);
        EXPECT_EQ(s.comment, "kept");
        EXPECT_EQ(s.gamma[3], 4.5);
        EXPECT_EQ(s.blackGenPercent, 10);
    }
    {
        std::vector<uint8_t> v2 = golden("raster.bin");
        v2.resize(v2.size() - 4);
        setWord(v2, 0, 2);
        CRasterSettings s;
        // Neither the default nor the 11 of the full file, so it can remain only if load leaves
        // the field alone.
        s.imageCut = 33;
        load(s, v2);
        EXPECT_EQ(s.comment, "C");
        EXPECT_EQ(s.name, "N");
        EXPECT_EQ(s.imageCut, 33);
    }
    {
        // Version 1: comment, eight profile names and the spare texts; version 3 up to the intents.
        bytes::Writer w;
        w.i32le(1);
        w.i32le(0);
        w.i32le(0);
        for (const char* t :
             {"q", "o", "a", "r1", "r2", "g1", "g2", "k1", "k2", "s1", "s2", "s3"}) {
            w.u32le(uint32_t(std::strlen(t)));
            w.bytes(t, std::strlen(t));
        }
        CQualSettings s;
        s.cmykLinearisation2 = "lin";
        s.grayIntent2 = 5;
        s.qualityMode = 9;
        load(s, w.data());
        EXPECT_EQ(s.cmykProfile2, "k2");
        EXPECT_EQ(s.spareTexts[2], "s3");
        EXPECT_EQ(s.cmykLinearisation2, "lin");
        EXPECT_EQ(s.grayIntent2, 5);
        EXPECT_EQ(s.qualityMode, 9);

        std::vector<uint8_t> v3 = golden("quality.bin");
        v3.resize(v3.size() - 4);
        setWord(v3, 0, 3);
        // The same object is loaded again: linearisations and intents now come from the stream,
        // while qualityMode, the four bytes cut off, stays 9 and does not become 7.
        load(s, v3);
        EXPECT_EQ(s.cmykLinearisation2, "l6");
        EXPECT_EQ(s.grayIntent2, 6);
        EXPECT_EQ(s.qualityMode, 9);
    }
    {
        // Version 3 ends with printerI.
        std::vector<uint8_t> v3 = golden("printer.bin");
        // Header 12, six numbers 24, resolutionX 8, four numbers 16, "t1" with its length 6, "p"
        // with its length 5, printerI 4: 75 bytes in all.
        v3.resize(12 + 24 + 8 + 16 + 6 + 5 + 4);
        setWord(v3, 0, 3);
        CPrinterSettings s;
        load(s, v3);
        EXPECT_EQ(s.printerI, 13);
        EXPECT_EQ(s.resolutionX, 8.0);
        // The old stream has one resolution, which serves for both directions; 14.0 would mean the
        // newer field had been read.
        EXPECT_EQ(s.resolutionY, 8.0);
        EXPECT_EQ(s.printerText2, "");
        EXPECT_EQ(s.printerD, 1);
    }
    {
        CPreviewSettings s;
        s.scaleX = 0.25;
        s.scaleY = 0.75;
        load(s, golden("preview.bin"));
        EXPECT_EQ(s.sizeX, 1.0);
        EXPECT_EQ(s.scaleX, 0.25);
        EXPECT_EQ(s.scaleY, 0.75);
    }
}

TEST_F(SettingsStreams, StreamsCutAtEveryByteLeaveTheRestAsItWas) {
    for (const GoldenCase& c : kGolden) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> full = golden(c.file);
        for (size_t n = 0; n < full.size(); ++n) {
            std::vector<uint8_t> cut(full.begin(), full.begin() + long(n));
            // What is read of the cut stream is what the full one holds; the rest stays.
            auto s = cm_createSettings(c.className);
            // The full stream goes in first, so whatever the cut one delivers is the same value
            // again. If a half-read number or a shortened text were stored, the saved bytes would
            // differ from the full file at that length.
            load(*s, full);
            load(*s, cut);
            EXPECT_EQ(saved(*s), full) << "cut at " << n;
            auto fresh = cm_createSettings(c.className);
            // Nothing is compared here: a new object just has to get through every cut, the empty
            // stream included.
            load(*fresh, cut);
        }
    }
    // Cut inside the third gamma: the first two are read, everything behind keeps its default.
    std::vector<uint8_t> cut = golden("color.bin");
    // 63 bytes: header, brightness and contrast, two gammas and three of the eight bytes of the
    // third, which must not be stored in part.
    cut.resize(12 + 32 + 16 + 3);
    CColorSettings s;
    load(s, cut);
    EXPECT_EQ(s.gamma[1], 2.5);
    EXPECT_EQ(s.gamma[2], 1.0);
    EXPECT_EQ(s.ucrPercent, 100);
    EXPECT_EQ(s.comment, "");
}

TEST_F(SettingsStreams, AStoredTextLongerThanTheStreamEndsIt) {
    std::vector<uint8_t> lying = golden("raster.bin");
    // Byte 76 = 12 + 4 * 8 + 4 * 8 lies behind the angles and frequencies. The false length uses
    // up the stream, so the name and comment behind it are not read either, and all three texts
    // keep their old values.
    setWord(lying, 76, 0xFFFFFFFF);  // the method name's length
    CRasterSettings s;
    s.name = "name";
    s.comment = "comment";
    s.imageCut = 7;
    load(s, lying);
    EXPECT_EQ(s.angle[3], 4.0);
    EXPECT_EQ(s.frequency[3], 8.0);
    EXPECT_EQ(s.methodName, "Spectrel-Smooth");
    EXPECT_EQ(s.name, "name");
    EXPECT_EQ(s.comment, "comment");
    EXPECT_EQ(s.imageCut, 7);

    // A stream that claims far more than it holds: the text is not made by the claim.
    class Boastful : public MemorySettingsStream {
      public:
        using MemorySettingsStream::MemorySettingsStream;
        // Large enough that a text of 0x7FFFFFF0 bytes seems to fit. A check against length()
        // alone would let it pass, so the reader has to find out from the bytes that really
        // arrive.
        uint64_t length() const override { return 0xFFFFFFFFull + 100; }
    };
    bytes::Writer boast;
    for (int32_t v : {1, 0, 0, 0x7FFFFFF0})
        boast.i32le(v);
    boast.bytes("abc", 3);
    Boastful claims(boast.data());
    CWorkSettings kept;
    kept.comment = "kept";
    CSettings& base = kept;
    // Asking for no field bytes reads just the header, which leaves the stream at the text's
    // length for the next call.
    EXPECT_EQ(base.ReadData(claims, nullptr, 0), 1);
    // The answer is the length claimed, even though no text was made, so it says nothing about
    // success.
    EXPECT_EQ(base.ReadString(claims, kept.comment), 0x7FFFFFF0);
    EXPECT_EQ(kept.comment, "kept");
    EXPECT_TRUE(claims.ended());

    // A length of zero is an empty text; a zero byte inside ends the text.
    std::vector<uint8_t> texts = golden("work.bin");
    // The work value is then read one byte early, from 77 8B 02 00, which is why only the comment
    // is checked.
    texts[12] = 0;  // comment length 0, then the byte 'w' starts the work value
    CWorkSettings w;
    w.comment = "old";
    load(w, texts);
    EXPECT_EQ(w.comment, "");
    bytes::Writer z;
    for (int32_t v : {3, 0, 0, 3})
        z.i32le(v);
    // The length is passed as 3 because the literal holds a zero byte. All three bytes must be
    // consumed although the text ends at "a"; otherwise the work value behind them would not come
    // out as 1.
    z.bytes("a\0b", 3);
    z.i32le(1);
    load(w, z.data());
    EXPECT_EQ(w.comment, "a");
    EXPECT_EQ(w.workValue, 1);
}

TEST_F(SettingsStreams, JobScaleFactorsFollowTheSourceAndTheAspect) {
    CJobSettings s;
    s.flags &= ~JOB_FLAG_SOURCE_SIZE;
    s.sourceWidth = 200;
    s.sourceHeight = 100;
    s.width = 100;
    s.height = 100;
    // The width asks for 100 / 200 = 0.5 and the height for 100 / 100 = 1. With the aspect kept,
    // both factors take the smaller, so the picture fits the target.
    s.recomputeScale();
    EXPECT_EQ(s.scaleX, 0.5);
    EXPECT_EQ(s.scaleY, 0.5);

    // No target size: the stored scale gives the factors and the size.
    s.width = s.height = 0;
    s.scale = 2.0;
    s.recomputeScale();
    EXPECT_EQ(s.scaleX, 2.0);
    EXPECT_EQ(s.width, 400.0);
    EXPECT_EQ(s.height, 200.0);

    // The source size itself.
    s.flags |= JOB_FLAG_SOURCE_SIZE;
    // The flag overrides the 400 x 200 left from the step before and the stored scale of 2.0.
    s.recomputeScale();
    EXPECT_EQ(s.width, 200.0);
    EXPECT_EQ(s.scaleY, 1.0);

    // A source box given to the constructor.
    SettingsSourceBox box{true, 10.0, 60.0, 40.0, 20.0, 77};
    // The width is 60 - 10 = 50 and the height 40 - 20 = 20; the origin takes the 20, and the last
    // value goes to jobC.
    CJobSettings boxed(&box);
    EXPECT_EQ(boxed.sourceWidth, 50.0);
    EXPECT_EQ(boxed.sourceHeight, 20.0);
    EXPECT_EQ(boxed.originY, 20.0);
    EXPECT_EQ(boxed.jobC, 77);
}

TEST_F(SettingsStreams, JobsCompareTheirSizesToHundredths) {
    CJobSettings a, b;
    a.width = a.height = 100.0;
    b.width = b.height = 100.004;
    EXPECT_EQ(a.CompareAll(b), 0);
    // 100.004 rounds to 100.00 and matches; 100.006 rounds to 100.01 and does not. Cutting off the
    // digits would make both alike.
    b.width = 100.006;
    EXPECT_EQ(a.CompareAll(b), 1);
    // This object keeps its width rounded.
    CJobSettings c;
    c.width = 12.3449;
    // Called for its side effect: comparing changes the object it is called on, so a caller that
    // needs the exact width has to keep a copy.
    c.CompareAll(a);
    EXPECT_DOUBLE_EQ(c.width, 12.34);

    // Ratio: alike when both keep the aspect, else compared; a zero width has no ratio.
    CJobSettings d, e;
    e.width = 10;
    e.height = 20;
    EXPECT_EQ(d.CompareValues(e), 0);
    // Clearing the flag on one side is enough to make the ratios count.
    d.flags &= ~JOB_FLAG_KEEP_ASPECT;
    EXPECT_EQ(d.CompareValues(e), 1);
    d.width = 5;
    d.height = 10;
    // 5 / 10 and 10 / 20 are both 0.5, so the sizes differ but the ratio does not.
    EXPECT_EQ(d.CompareValues(e), 0);
    e.width = e.height = 0;
    EXPECT_EQ(d.CompareValues(e), 1);
    d.width = 0;
    // Now neither side has a ratio, and that counts as alike even though d still has a height of
    // 10.
    EXPECT_EQ(d.CompareValues(e), 0);
}

TEST_F(SettingsStreams, CompareRulesLookAtTheirFieldsOnly) {
    CColorSettings c1, c2;
    c2.comment = "other";
    EXPECT_EQ(c1.CompareAll(c2), 0);
    c2.contrast[3] = 1;
    EXPECT_EQ(c1.CompareValues(c2), 1);

    CRasterSettings r1, r2;
    r2.frequency[2] = 61;
    EXPECT_EQ(r1.CompareValues(r2), 0);
    EXPECT_EQ(r1.CompareAll(r2), 1);
    // Takes back the changed frequency, so the flag is the one difference left.
    r2 = r1;
    r2.flags &= ~RASTER_FLAG_AUTOBLEND;
    EXPECT_EQ(r1.CompareValues(r2), 1);

    CPrinterSettings p1, p2;
    p2.printerG = 5;
    EXPECT_EQ(p1.CompareAll(p2), 1);
    // Flags on the calling object steer the comparison: with 0x100 the differing printerG, and
    // then printerJ, no longer count, and adding 0x200000 makes the objects differ again. The
    // flags themselves differ from p2's without counting.
    p1.flags |= 0x100;
    EXPECT_EQ(p1.CompareAll(p2), 0);
    p2.printerJ = 3;
    EXPECT_EQ(p1.CompareAll(p2), 0);
    p1.flags |= 0x200000;
    EXPECT_EQ(p1.CompareAll(p2), 1);

    CWorkSettings w1, w2;
    w2.workValue = 1;
    EXPECT_EQ(w1.CompareValues(w2), 1);
}

}  // namespace
