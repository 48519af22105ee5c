#include "platform/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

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

namespace {

// One conversion through the C library's iconv; nullopt when iconv refuses the input.
std::optional<std::string> iconvText(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
        return std::nullopt;
    }
    std::string src = in;
    char out[16];
    char* inPtr = src.data();
    size_t inLeft = src.size();
    char* outPtr = out;
    size_t outLeft = sizeof out;
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == size_t(-1) || inLeft != 0) return std::nullopt;
    return std::string(out, size_t(outPtr - out));
}

}  // namespace

// A round trip alone cannot see a table whose two directions are wrong alike: every code is
// compared with the system's own tables, both ways.
TEST(Codepage, TablesAgreeWithTheSystemsIconv) {
    struct Page {
        const char* iconvName;
        std::string (*toUtf8)(std::string_view);
        std::string (*fromUtf8)(std::string_view);
    } pages[] = {{"CP850", cp_oemToUtf8, cp_utf8ToOem},
                 {"WINDOWS-1252", cp_ansiToUtf8, cp_utf8ToAnsi}};
    for (const Page& page : pages) {
        std::vector<int> refused;
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(testing::Message() << page.iconvName << " code " << b);
            std::string one(1, char(b));
            std::optional<std::string> utf8 = iconvText("UTF-8", page.iconvName, one);
            if (!utf8) {
                refused.push_back(b);
                continue;
            }
            EXPECT_EQ(page.toUtf8(one), *utf8);
            EXPECT_EQ(iconvText(page.iconvName, "UTF-8", *utf8), one);
            EXPECT_EQ(page.fromUtf8(*utf8), one);
        }
        if (page.toUtf8 == cp_oemToUtf8) {
            EXPECT_TRUE(refused.empty());
        } else {
            EXPECT_EQ(refused, (std::vector<int>{0x81, 0x8D, 0x8F, 0x90, 0x9D}));
        }
    }
    // The codes Windows-1252 leaves undefined: no character, the replacement character in UTF-8,
    // '?' in the OEM set.
    for (uint8_t b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(cp_ansiToUnicode(b), 0xFFFF) << int(b);
        EXPECT_EQ(cp_ansiToUtf8(std::string(1, char(b))), "\xEF\xBF\xBD") << int(b);
        EXPECT_EQ(cp_charToOem(b), '?') << int(b);
    }
}

TEST(Codepage, MalformedUtf8GivesOneQuestionMarkPerByte) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string oem, ansi;
    } cases[] = {
        {"overlong '/' in two bytes", "a\xC0\xAF", "a??", "a??"},
        {"overlong '/' in three bytes", "\xE0\x80\xAF", "???", "???"},
        {"overlong NUL", "\xC0\x80z", "??z", "??z"},
        {"overlong in four bytes", "\xF0\x80\x80\xAF", "????", "????"},
        {"first surrogate", "\xED\xA0\x80", "???", "???"},
        {"last surrogate", "\xED\xBF\xBF", "???", "???"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????", "????"},
        {"five-byte form", "\xF8\x88\x80\x80\x80", "?????", "?????"},
        {"cut short", "\xC3", "?", "?"},
        {"stray continuation", "\x80", "?", "?"},
        // well-formed edges: one character each, '?' where the code page lacks it
        {"U+0080, shortest two bytes", "\xC2\x80", "?", "?"},
        {"U+0800, shortest three bytes", "\xE0\xA0\x80", "?", "?"},
        {"U+D7FF and U+E000 beside the surrogates", "\xED\x9F\xBF\xEE\x80\x80", "??", "??"},
        {"U+10000 and U+10FFFF", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "??", "??"},
        {"a letter of both pages", "\xC3\xA4", "\x84", "\xE4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp_utf8ToOem(c.utf8), c.oem) << c.what;
        EXPECT_EQ(cp_utf8ToAnsi(c.utf8), c.ansi) << c.what;
    }
}
