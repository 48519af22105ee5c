/*
 * Checks that numbers are written and read with a decimal point even while the process runs under
 * a locale that uses a comma. The fixture switches the locale before each test and puts "C" back
 * afterwards.
 */
#include "platform/numtext.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace {

// Switches the whole process to German number formatting, as Qt does from LANG.
class GermanLocale : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("LANG", "de_DE.UTF-8", 1);
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the de_DE.UTF-8 locale is missing (scripts/setup generates it)";
        char plain[32];
        std::snprintf(plain, sizeof plain, "%.1f", 0.5);
        ASSERT_STREQ(plain, "0,5");  // the locale is really in force
    }
    // The locale is shared by the whole process, so leaving it German would change number
    // formatting in later tests.
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

}  // namespace

TEST_F(GermanLocale, NumbersKeepTheDecimalPoint) {
    EXPECT_EQ(num_format("%f", 0.1), "0.100000");
    char buf[8];
    // As with snprintf, the answer is the full length: "1234.500|7" has 10 characters, though only
    // 7 and the end mark fit.
    EXPECT_EQ(num_snprintf(buf, sizeof buf, "%.3f|%d", 1234.5, 7), 10);
    EXPECT_STREQ(buf, "1234.50");  // cut to the buffer, terminated
    EXPECT_EQ(num_format("%g|%.*f", 1.5e-7, 2, -2.5), "1.5e-07|-2.50");
}

TEST_F(GermanLocale, ParsingReadsTheDecimalPoint) {
    EXPECT_DOUBLE_EQ(num_strtod("3.5", nullptr), 3.5);
    double d = 0;
    EXPECT_TRUE(num_parseDouble(" 0.025 ", &d));
    EXPECT_DOUBLE_EQ(d, 0.025);
    // The comma is refused although the locale in force would accept it.
    EXPECT_FALSE(num_parseDouble("3,5", &d));
    EXPECT_FALSE(num_parseDouble("", &d));
    long l = 0;
    EXPECT_TRUE(num_parseLong("-42", &l));
    EXPECT_EQ(l, -42);
    EXPECT_FALSE(num_parseLong("4x", &l));
}
