/*
 * Checks the debug trace: its on/off switch, its own small formatter, and the banners at begin and
 * end. The fixture tests capture stderr around a call and compare the exact bytes, while the
 * TraceFormat tests call the formatter directly on a buffer and need no switch. The switches are
 * shared state, so the fixture resets them after every test.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "core/debug_trace.h"

namespace {

class TraceTest : public ::testing::Test {
  protected:
    // Runs after a failed test as well, so tracing turned on in one test cannot add output to the
    // next.
    void TearDown() override { dbg_resetSwitches(); }

    // Returns what one dbg_trace call wrote. The call must return 1 whether tracing is on or off,
    // so an empty string is the only sign that it is off.
    template <typename... Args>
    static std::string traced(const char* format, Args... args) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(dbg_trace(format, args...), 1);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(TraceTest, OffWritesNothing) {
    EXPECT_EQ(traced("module %s : %d", "x", 5), "");
    testing::internal::CaptureStderr();
    dbg_break();  // nothing happens without tracing (and without a debugger)
    EXPECT_EQ(dbg_begin(), 0);
    EXPECT_EQ(dbg_end(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TraceTest, OnWritesOneBoundedLinePerCall) {
    dbg_switches().traceOn = 1;
    EXPECT_EQ(traced("cr tf (%i) %s", 3, "~KA1F.TMP"), "cr tf (3) ~KA1F.TMP\r\n");
    std::string longText(400, 'x');
    std::string line = traced("%s", longText.c_str());
    // The 400 characters are cut to 253 and the line end still follows, 255 in all, so a cut line
    // cannot run into the next one.
    EXPECT_EQ(line, std::string(253, 'x') + "\r\n");
    EXPECT_EQ(traced("%s%s", longText.c_str(), "tail"), std::string(253, 'x') + "\r\n");
}

TEST_F(TraceTest, FloatingPointIsNotExpanded) {
    dbg_switches().traceOn = 1;
    // the conversion shows as its letter and takes no argument, so the next one still fits
    EXPECT_EQ(traced("w=%f n=%d", 42), "w=f n=42\r\n");
    char buf[64];
    // Not what printf reads: a format the compiler cannot see passes its printf check.
    std::string noFloats = "%.2lf|%e|%g|%d";
    // Precision and length modifier vanish with the conversion, so %.2lf leaves just f, and the 7
    // goes to %d.
    dbg_format(buf, sizeof buf, noFloats.c_str(), 7);
    EXPECT_STREQ(buf, "f|e|g|7");
}

TEST(TraceFormat, Conversions) {
    struct Case {
        std::string want;
        std::string got;
    };
    char b[128];
    std::vector<Case> cases;
    auto f = [&](const char* want, auto... args) {
        dbg_format(b, sizeof b, args...);
        // The text is copied into a string at once, because the next call overwrites the shared
        // buffer.
        cases.push_back({want, b});
    };
    f("[   42]", "[%5d]", 42);
    f("[42   ]", "[%-5d]", 42);
    // The sign counts towards the width: five places hold the minus and 0042.
    f("[-0042]", "[%05d]", -42);
    f("[0042]", "[%.4d]", 42);
    // The l modifier still reads a 32-bit value, which is why an int32_t is passed and not a long.
    f("[-2147483648]", "[%ld]", int32_t(INT32_MIN));
    // The h modifier keeps the low 16 bits: 70000 - 65536 = 4464.
    f("[4464]", "[%hd]", 70000);
    f("[4294967295]", "[%lu]", 0xFFFFFFFFu);
    f("[ff FF 0xff 0X00FF]", "[%x %X %#x %#06X]", 255, 255, 255, 255);
    f("[abc|  abcdef|(null)]", "[%.3s|%8s|%s]", "abcdef", "abcdef", static_cast<char*>(nullptr));
    f("[A 100%]", "[%c %d%%]", 'A', 100);
    f("[0000000000001234]", "[%p]", reinterpret_cast<void*>(0x1234));
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(TraceFormat, OutputIsBounded) {
    char small[6];
    // Five digits and the terminator fill the six bytes. The result counts 5 + 1 + 6 = 12
    // characters, including those that did not fit.
    int n = dbg_format(small, sizeof small, "%d-%s", 12345, "abcdef");
    EXPECT_STREQ(small, "12345");
    EXPECT_EQ(n, 12);  // the length the whole line would have
    // a silly width stays cheap and bounded
    char buf[16];
    // The width does not fit in 32 bits. The output must still stop at 15 spaces and the
    // terminator.
    std::string silly = "%99999999999d|";
    dbg_format(buf, sizeof buf, silly.c_str(), 1);
    EXPECT_EQ(std::string(buf), std::string(15, ' '));
}

TEST_F(TraceTest, BannersAtBeginAndEnd) {
    dbg_switches().traceOn = 1;
    testing::internal::CaptureStderr();
    dbg_begin();
    std::string begin = testing::internal::GetCapturedStderr();
    // Matched against the whole text, so nothing else may be written. The first line ends in \n\r,
    // the second in \r\n, and a one-digit day is padded with a space.
    std::regex banner(
        "\\*{37}\n\r\\*\\*\\*\\* debug started @ [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d "
        "\\d\\d:\\d\\d:\\d\\d \\d{4}\r\n");
    EXPECT_TRUE(std::regex_match(begin, banner)) << begin;

    testing::internal::CaptureStderr();
    dbg_end();
    std::string end = testing::internal::GetCapturedStderr();
    EXPECT_EQ(end.rfind("open tempfiles: ", 0), 0u) << end;
    EXPECT_NE(end.find("\r\n**** finished @ "), std::string::npos);
    // The last 40 characters are one carriage return, 37 stars and the two-character line end.
    EXPECT_EQ(end.substr(end.size() - 40), "\r" + std::string(37, '*') + "\r\n");
}

}  // namespace
