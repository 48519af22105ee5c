#include "exchange/colour.h"

#include <gtest/gtest.h>

namespace {

TEST(Colour, RgbToCmykTakesTheBlackOutAndNamesTheChannels) {
    struct Case {
        uint32_t colour;
        int32_t cyan, magenta, yellow, black;
        const char* name;
    } cases[] = {
        {0xFFFFFF, 0, 0, 0, 0, "(100/100/100)"},
        {0x7000000, 0, 0, 0, 100, "(0/0/0)"},  // the flag byte is not a channel
        {0x00FFFF, 100, 0, 0, 0, "(0/100/100)"},
        {0x804020, 0, 25, 37, 49, "(50/25/12)"},
    };
    for (const Case& c : cases) {
        ColourEntry e{};
        e.extra1 = 9;
        e.entryText[0] = 'x';
        col_rgbToCmyk(&c.colour, &e);
        EXPECT_EQ(e.cyan, c.cyan) << c.name;
        EXPECT_EQ(e.magenta, c.magenta) << c.name;
        EXPECT_EQ(e.yellow, c.yellow) << c.name;
        EXPECT_EQ(e.black, c.black) << c.name;
        EXPECT_STREQ(e.name, c.name);
        EXPECT_EQ(e.extra1, 0);
        EXPECT_EQ(e.entryText[0], '\0');
    }
}

TEST(Colour, CmykToRgbRoundsEachChannelUp) {
    struct Case {
        int32_t cyan, magenta, yellow, black;
        uint32_t colour;
    } cases[] = {
        {0, 0, 0, 0, 0xFFFFFF},    {100, 0, 0, 0, 0x00FFFF},
        {0, 0, 0, 50, 0x808080},    // 127.5 goes up
        {60, 20, 0, 50, 0x004D80},  // an ink beyond what black leaves gives 0
        {0, 0, 0, 100, 0x000000},
    };
    for (const Case& c : cases) {
        ColourEntry e{};
        e.cyan = c.cyan;
        e.magenta = c.magenta;
        e.yellow = c.yellow;
        e.black = c.black;
        uint32_t colour = 0xDEAD;
        col_cmykToRgb(&e, &colour);
        EXPECT_EQ(colour, c.colour)
            << c.cyan << " " << c.magenta << " " << c.yellow << " " << c.black;
    }
}

}  // namespace
