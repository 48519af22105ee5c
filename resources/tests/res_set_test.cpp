/*
 * Checks the lookups for strings, dialogs, menus and pictures against whichever resource set is
 * current. Each test first selects a set, the built-in German one or the small res_test, and then
 * asks for ids that are in it and ids that are not. The current set is state shared by the whole
 * process, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "resources/res_set.h"

// The tests count on its ids: strings 11 and 12, dialog 7, menu 8 and picture 20.
extern const ResSet res_test;

namespace {

class ResLookup : public ::testing::Test {
  protected:
    void TearDown() override { res_useSet(nullptr); }
};

TEST_F(ResLookup, StringsAreCutToTheBufferAndMissingOnesAreNull) {
    res_useBuiltinSet();
    char buf[64];
    ASSERT_EQ(res_getString(2106, buf, sizeof buf), buf);
    EXPECT_STREQ(buf, "Abbrechen");
    // The size includes the terminator, so 4 bytes hold "Abb" and a zero.
    ASSERT_EQ(res_getString(2106, buf, 4), buf);
    EXPECT_STREQ(buf, "Abb");
    // Old text goes in first, so that the check below shows that a failed lookup empties the
    // buffer.
    std::strcpy(buf, "old");
    EXPECT_EQ(res_getString(4711, buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(res_getString(2106, nullptr, 10), nullptr);
    EXPECT_EQ(res_getString(2106, buf, 0), nullptr);

    // Texts are held in Windows-1252.
    ASSERT_NE(res_getString(3028, buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf, "Wert zu gro\xDF");
}

TEST_F(ResLookup, LookupsReadOnlyTheCurrentSet) {
    char buf[64];
    res_useSet(&res_test);
    ASSERT_NE(res_getString(11, buf, sizeof buf), nullptr);
    // The literal is split because a hex escape takes every hex digit that follows: "\xDFe" would
    // be read as one escape.
    EXPECT_STREQ(buf,
                 "Gr\xF6\xDF"
                 "e");
    ASSERT_NE(res_getString(12, buf, sizeof buf), nullptr);  // present but empty
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(res_getString(2106, buf, sizeof buf), nullptr);
    ASSERT_NE(res_findDialog(7), nullptr);
    EXPECT_STREQ(res_findDialog(7)->title, "Sieben");
    EXPECT_EQ(res_findDialog(9051), nullptr);
    ASSERT_NE(res_findMenu(8), nullptr);
    EXPECT_EQ(res_findMenu(8)->items[0].tag, 81);

    // Without a current set nothing is found.
    res_useSet(nullptr);
    EXPECT_EQ(res_currentSet(), nullptr);
    EXPECT_EQ(res_getString(11, buf, sizeof buf), nullptr);
    EXPECT_EQ(res_findDialog(7), nullptr);
    EXPECT_EQ(res_findMenu(8), nullptr);

    // The built-in set carries the toolkit's question box.
    res_useBuiltinSet();
    EXPECT_EQ(res_currentSet(), &res_german);
    EXPECT_NE(res_getString(2106, buf, sizeof buf), nullptr);
    EXPECT_NE(res_findDialog(9051), nullptr);
    EXPECT_EQ(res_findDialog(7), nullptr);
}

TEST_F(ResLookup, PicturesAreTheirFilesWithSizeAndHotSpot) {
    res_useSet(&res_test);
    const ResPicture* p = res_findPicture(20);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->width, 2);
    EXPECT_EQ(p->height, 2);
    EXPECT_EQ(p->hotX, 1);
    EXPECT_EQ(p->hotY, 0);
    std::ifstream in(KAL_TEST_DATA_DIR "/dot.png", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(file.empty());
    // The string is built with an explicit size because PNG data contains zero bytes, at which a
    // plain C string would end.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p->png), size_t(p->size)), file);
    EXPECT_EQ(res_findPicture(21), nullptr);
    res_useSet(nullptr);
    EXPECT_EQ(res_findPicture(20), nullptr);
}

}  // namespace
