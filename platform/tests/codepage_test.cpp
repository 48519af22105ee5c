#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(Codepage, GermanTextInOem) {
    EXPECT_EQ(cp_utf8ToOem("Grüße"), std::string("\x47\x72\x81\xE1\x65"));
    EXPECT_EQ(cp_oemToUtf8("\x47\x72\x81\xE1\x65"), "Grüße");
    EXPECT_EQ(cp_utf8ToAnsi("Grüße"), std::string("Gr\xFC\xDF"
                                                  "e"));
}

TEST(Codepage, RoundTripsWhereTheCharacterExists) {
    int shared = 0;
    for (int b = 0; b < 256; ++b) {
        std::string one(1, char(b));
        // every OEM byte has a character: through UTF-8 and back is exact
        EXPECT_EQ(cp_utf8ToOem(cp_oemToUtf8(one)), one) << b;
        if (cp_ansiToUnicode(uint8_t(b)) != 0xFFFF) {
            EXPECT_EQ(cp_utf8ToAnsi(cp_ansiToUtf8(one)), one) << b;
        }
        // OEM -> ANSI -> OEM is exact for the characters both code pages have
        if (cp_unicodeToAnsi(cp_oemToUnicode(uint8_t(b))) >= 0) {
            ++shared;
            EXPECT_EQ(cp_charToOem(cp_oemToChar(uint8_t(b))), b) << b;
            EXPECT_EQ(cp_ansiToUnicode(cp_oemToChar(uint8_t(b))), cp_oemToUnicode(uint8_t(b)));
        }
    }
    EXPECT_GT(shared, 200);
}

TEST(Codepage, BestFitForMissingCharacters) {
    struct Case {
        uint8_t from;
        bool toOem;
        uint8_t want;
    } cases[] = {
        {0x8A, true, 'S'},    // Š has no OEM byte
        {0x93, true, '"'},    // left double quote
        {0x81, true, '?'},    // undefined in Windows-1252
        {0xC4, false, '-'},   // box drawing horizontal
        {0xB3, false, 0xA6},  // box drawing vertical
        {0xC5, false, '+'},   // box drawing cross
        {0xD5, false, 'i'},   // dotless i
    };
    for (const Case& c : cases) {
        uint8_t got = c.toOem ? cp_charToOem(c.from) : cp_oemToChar(c.from);
        EXPECT_EQ(got, c.want) << int(c.from);
    }
    EXPECT_EQ(cp_utf8ToOem("€\xFF"), "E?");  // best fit, then a malformed byte
}
