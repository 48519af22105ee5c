/*
 * Checks the two ways of copying text into a fixed-size field: text_copy cuts what does not fit,
 * and text_copyWhole copies everything or nothing. Fields are filled with 'x' beforehand so that
 * any stray write shows.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

TEST(Text, CopiesAreBoundedByTheField) {
    struct Case {
        std::string_view text;
        size_t size;
        const char* cut;  // what text_copy leaves
        bool whole;       // whether text_copyWhole copies
    } cases[] = {
        {"KAL32.INI", 32, "KAL32.INI", true},
        {"KAL32.INI", 10, "KAL32.INI", true},  // the end mark just fits
        {"KAL32.INI", 9, "KAL32.IN", false},
        {"KAL32.INI", 1, "", false},
        {"", 4, "", true},
    };
    for (const Case& c : cases) {
        char field[40];
        std::memset(field, 'x', sizeof field);
        size_t n = text_copy(field, c.size, c.text);
        EXPECT_STREQ(field, c.cut) << c.text << " in " << c.size;
        // The count leaves out the end mark: 9 characters into 9 bytes gives 8. Sizes in the table
        // start at 1, so the subtraction cannot wrap.
        EXPECT_EQ(n, std::min(c.text.size(), c.size - 1));
        EXPECT_EQ(field[c.size], 'x') << "nothing written past the field";

        std::memset(field, 'x', sizeof field);
        // This makes the field a valid string before the call. With size 1 the mark is also the
        // first byte, hence the 0 expected below.
        field[c.size - 1] = 0;
        EXPECT_EQ(text_copyWhole(field, c.size, c.text), c.whole) << c.text << " in " << c.size;
        if (c.whole)
            EXPECT_EQ(std::string(field, c.text.size()), c.text);
        else
            EXPECT_EQ(field[0], c.size > 1 ? 'x' : 0) << "a field left as it was";
    }
    char untouched = 'x';
    EXPECT_EQ(text_copy(&untouched, 0, "abc"), 0u);
    EXPECT_EQ(untouched, 'x');
    EXPECT_EQ(text_copy(nullptr, 8, "abc"), 0u);
    EXPECT_FALSE(text_copyWhole(nullptr, 8, "abc"));
}
