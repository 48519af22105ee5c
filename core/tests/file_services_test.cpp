/*
 * Checks the file helpers: conversion of old number formats and character codes, copying by plain
 * path or by file kind, and the handling of temp files. The conversion tests work on bytes in
 * memory; the others work in a scratch directory and compare file contents, return codes and
 * directory listings. The kind directories, temp file count, trace switches and pending reports
 * are shared state, so tests compare counts with a value taken beforehand and empty the reports
 * first.
 */
#include "core/file_services.h"
#include "kal_test.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/debug_trace.h"
#include "core/user_reports.h"
#include "scratch_temp.h"

namespace {

// The twelve-byte extended layout of a value, built from the machine's own 80-bit long double:
// sign and exponent big-endian, two bytes of padding, the 64-bit mantissa big-endian.
void toExtended(long double v, uint8_t out[12]) {
    uint8_t raw[16] = {};
    // Only ten bytes carry the value; the rest of raw is padding. This relies on the little-endian
    // x87 layout, with the mantissa in bytes 0 to 7 and sign and exponent in 8 and 9.
    std::memcpy(raw, &v, 10);
    out[0] = raw[9];
    out[1] = raw[8];
    out[2] = out[3] = 0;
    for (int i = 0; i < 8; ++i)
        out[4 + i] = raw[7 - i];
}

}  // namespace

TEST(FileServices, FourByteFloats) {
    // The last byte is the exponent, with 0x81 standing for 2^0; the top bit of the third byte is
    // the sign, and the bits below it follow an implied leading 1. For 10, 0x84 gives 2^3 and 0x20
    // adds a quarter: 1.25 * 8 = 10.
    struct Case {
        uint8_t b[4];
        float want;
    } cases[] = {
        {{0x00, 0x00, 0x00, 0x81}, 1.0f},
        {{0x00, 0x00, 0x80, 0x81}, -1.0f},
        {{0x00, 0x00, 0x00, 0x00}, 0.0f},
        {{0x12, 0x34, 0x80, 0x00}, 0.0f},  // exponent 0 is zero whatever the mantissa
        {{0x00, 0x00, 0x20, 0x84}, 10.0f},
        {{0x00, 0x00, 0x00, 0x80}, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(file_mbfToFloat(c.b), c.want);
}

TEST(FileServices, ExtendedNumbers) {
    // The exponent is biased by 0x3FFF and the leading 1 of the mantissa is stored, so 1.0 has
    // 0x80 as its first mantissa byte. Adding one to the exponent gives 2.0.
    const uint8_t one[12] = {0x3F, 0xFF, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t two[12] = {0x40, 0x00, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0};
    double d = -1;
    file_extendedToDouble(one, &d);
    EXPECT_EQ(d, 1.0);
    file_extendedToDouble(two, &d);
    EXPECT_EQ(d, 2.0);

    // Every double converts exactly, far outside the range a plain bit move could handle too.
    const double values[] = {
        1000000.0, 0.00001, -12345.678, 1e300, -1e-300, 4.9406564584124654e-324, 0.0, -0.0};
    for (double v : values) {
        uint8_t ext[12];
        toExtended(v, ext);
        file_extendedToDouble(ext, &d);
        EXPECT_EQ(d, v) << v;
        // Needed besides the comparison, because -0.0 == 0.0 holds and a lost sign would go
        // unnoticed.
        EXPECT_EQ(std::signbit(d), std::signbit(v));
    }
    uint8_t ext[12];
    // Fits the 80-bit exponent range but not a double's, so the result has to become infinity.
    toExtended(1e4000L, ext);  // beyond a double
    file_extendedToDouble(ext, &d);
    EXPECT_TRUE(std::isinf(d));
    toExtended(-HUGE_VALL, ext);
    file_extendedToDouble(ext, &d);
    EXPECT_TRUE(std::isinf(d) && d < 0);
    toExtended(NAN, ext);
    file_extendedToDouble(ext, &d);
    EXPECT_TRUE(std::isnan(d));
    // Within the old range the result is the truncated bit move, not a rounded value.
    const uint8_t justBelow2[12] = {0x3F, 0xFF, 0,    0,    0xFF, 0xFF,
                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // All 64 mantissa bits are set and a double keeps 53. Rounding would carry up to 2.0; cutting
    // off gives the largest double below 2.
    file_extendedToDouble(justBelow2, &d);
    EXPECT_EQ(d, std::nextafter(2.0, 0.0));
}

TEST(FileServices, LegacyCharacterSet) {
    // One input is split after \xB1 because a hex escape would otherwise take the letters c and d
    // as further digits.
    struct Case {
        std::string in;
        std::string want;
    } cases[] = {
        {"a\xA6z", "a\xE4z"},  // 166 -> 228
        {"\xB0x", "\xB0x"},    // 176 stays 176
        {"ab\xB1"
         "cd",
         "ab"},                    // 177 -> 0 ends the text
        {"\xF8\xE1", "\xF8\xE1"},  // 248 and 225 keep their value
        {"\x1A\x1B", "\xAF\xAE"},  // 26 -> 175, 27 -> 174
        {"\xD8\xE0", "?\xAC"},     // 216 -> 63, 224 -> 172
        {"plain", "plain"},
    };
    for (const Case& c : cases) {
        std::string buf = c.in;
        // Converts in place, byte for byte. A code that maps to 0 shortens the text, which is why
        // the results are compared as C strings.
        sys_convertLegacyText(buf.data());
        EXPECT_STREQ(buf.c_str(), c.want.c_str()) << c.in;
    }
}

namespace {

// The logo directory of a scratch tree, holding ABC.LGO.
std::string logoDirectory(const ScratchTemp& scratch) {
    std::string logos = scratch.base + "/logos";
    mkdir(logos.c_str(), 0700);
    // The kind directory is a global setting; from here on logo names resolve inside the scratch
    // tree.
    sys_setKindDirectory(FILE_KIND_LOGO, logos.c_str());
    // The temporary stream closes at the end of the statement, so the file is complete before any
    // test copies it.
    std::ofstream(logos + "/ABC.LGO") << "logo data";
    return logos;
}

}  // namespace

TEST(FileServices, CopyKindFileAddsTheKindsExtension) {
    ScratchTemp scratch;
    std::string logos = logoDirectory(scratch);
    std::ofstream(logos + "/mixed.lgo") << "mixed";

    // Both names are changed in place, so the buffers need room for the added extension.
    char src[32] = "ABC", dst[32] = "COPY";
    EXPECT_EQ(file_copyKindFile(FILE_KIND_LOGO, src, sizeof src, dst, sizeof dst), 0);
    EXPECT_STREQ(src, "ABC.LGO");
    EXPECT_STREQ(dst, "COPY.LGO");
    EXPECT_EQ(kaltest::readFile(logos + "/COPY.LGO"), "logo data");

    // A name that already has the extension in any mix of case stays as it is; nothing is appended
    // and the case is kept.
    char src2[32] = "mixed.lgo", dst2[32] = "other.Lgo";
    EXPECT_EQ(file_copyKindFile(FILE_KIND_LOGO, src2, sizeof src2, dst2, sizeof dst2), 0);
    EXPECT_STREQ(dst2, "other.Lgo");
    EXPECT_EQ(kaltest::readFile(logos + "/other.Lgo"), "mixed");

    // A temp file is copied into a new temp file, which is counted.
    std::ofstream(scratch.tempDir() + "/~KAUNDO.TMP") << "undo step";
    int before = sys_module().tempFileCount;
    // For temp files the destination starts empty, and the copy writes the name it chose there.
    char src3[32] = "~KAUNDO", tmp[32] = "";
    EXPECT_EQ(file_copyKindFile(FILE_KIND_TEMP, src3, sizeof src3, tmp, sizeof tmp), 0);
    EXPECT_STREQ(src3, "~KAUNDO.TMP");
    EXPECT_STRNE(tmp, "");
    EXPECT_EQ(sys_module().tempFileCount, before + 1);
    EXPECT_EQ(kaltest::readFile(scratch.tempDir() + "/" + tmp), "undo step");
    // The new file was counted as open, so it is removed through file_deleteTemp and not directly.
    file_deleteTemp(tmp);

    // Names from documents stay inside the kind's directory.
    char evil[32] = "../secret", d[32] = "x";
    EXPECT_EQ(file_copyKindFile(FILE_KIND_LOGO, evil, sizeof evil, d, sizeof d), FILE_ERR_SOURCE);
    // The source is valid here, so the error can only come from the destination name.
    char ok[32] = "ABC", evilDst[32] = "../../x";
    EXPECT_EQ(file_copyKindFile(FILE_KIND_LOGO, ok, sizeof ok, evilDst, sizeof evilDst),
              FILE_ERR_DEST);
    char missing[32] = "NOPE";
    EXPECT_EQ(file_copyKindFile(FILE_KIND_LOGO, missing, sizeof missing, d, sizeof d),
              FILE_ERR_SOURCE);
}

TEST(FileServices, CopyOntoADirectoryIsADestinationError) {
    ScratchTemp scratch;
    std::string logos = logoDirectory(scratch);
    // The name TAKEN gains its extension during the copy and then meets this directory.
    ASSERT_EQ(mkdir((logos + "/TAKEN.LGO").c_str(), 0700), 0);
    // Walks subdirectories too, so a leftover part file would show beside the directory or inside
    // it. Sorting is needed because the iteration order is unspecified.
    auto listing = [](const std::string& dir) {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
            names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::string> before = listing(logos);

    char src[32] = "ABC", dst[32] = "TAKEN";
    EXPECT_EQ(file_copyKindFile(FILE_KIND_LOGO, src, sizeof src, dst, sizeof dst), FILE_ERR_DEST);
    EXPECT_EQ(listing(logos), before);
    EXPECT_EQ(file_copy((logos + "/ABC.LGO").c_str(), (logos + "/TAKEN.LGO").c_str()), -1);
    EXPECT_EQ(listing(logos), before);
}

TEST(FileServices, CopyAndExists) {
    ScratchTemp scratch;
    std::string a = scratch.base + "/a", b = scratch.base + "/b", e = scratch.base + "/empty";
    std::string big(100000, 'q');
    // One odd byte far into the file reveals a block that was dropped, repeated or misplaced,
    // which equal bytes would hide.
    big[77777] = 'Z';
    std::ofstream(a, std::ios::binary) << big;
    std::ofstream(e).close();
    EXPECT_EQ(file_copy(a.c_str(), b.c_str()), 100000);
    EXPECT_EQ(kaltest::readFile(b), big);
    // The result is the number of bytes copied, so 0 is success for an empty file and -1 means
    // failure.
    EXPECT_EQ(file_copy(e.c_str(), (scratch.base + "/e2").c_str()), 0);
    EXPECT_EQ(file_exists((scratch.base + "/e2").c_str()), 1);
    EXPECT_EQ(file_exists(""), 0);
    // A directory does not count as an existing file.
    EXPECT_EQ(file_exists(scratch.base.c_str()), 0);

    // A failed copy leaves the old destination as it was and no part file behind.
    std::ofstream(b) << "old";
    EXPECT_EQ(file_copy((scratch.base + "/missing").c_str(), b.c_str()), -1);
    EXPECT_EQ(file_copy(a.c_str(), (scratch.base + "/no/such/dir").c_str()), -1);
    EXPECT_EQ(kaltest::readFile(b), "old");
    EXPECT_EQ(file_exists((b + ".part~").c_str()), 0);
}

TEST(FileServices, FailedTempDeletionIsKeptForTheUserOnlyWhileTracing) {
    ScratchTemp scratch;
    // Throws away reports that earlier tests may have left, so the checks see only this test's
    // own.
    core_reports().take();
    file_deleteTemp("~KAGONE.TMP");  // tracing off: nothing to tell
    EXPECT_TRUE(core_reports().pending.empty());

    dbg_switches().traceOn = 1;
    // A failed deletion must leave this count alone, and the report carries the same number.
    int count = sys_module().tempFileCount;
    file_deleteTemp("~KAGONE.TMP");
    // Switched off before the checks, since no fixture does it here and tracing would otherwise
    // stay on for later tests.
    dbg_resetSwitches();
    EXPECT_EQ(core_reports().take(),
              (std::vector<UserReport>{{CORE_REPORT_TEMP_NOT_DELETED, count, "~KAGONE.TMP"}}));
    EXPECT_EQ(sys_module().tempFileCount, count);
}
