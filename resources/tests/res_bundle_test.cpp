/*
 * Writes resource sets to a bundle file with res_writeBundle, loads them with res_loadBundle and
 * checks that a good bundle matches its source and a damaged one gives a null pointer. The fixture
 * gives each test a scratch folder and one bundle path in it, and removes the folder afterwards.
 * The writer accepts tables that the loader refuses, so the tests use it to make the bad bundles
 * too.
 */
#include "resources/res_bundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kal_test.h"

namespace {

// Makes a null text and an empty one compare equal; building a std::string straight from a null
// pointer would be undefined.
std::string same(const char* text) {
    return text ? text : "";
}

class ResBundleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("kal-bundle");
        // A fatal failure here keeps the test body from running without a folder to write to.
        ASSERT_FALSE(dir_.empty());
        path_ = dir_ + "/de.kres";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string dir_, path_;
};

// The German set goes through a bundle and comes back with every table field equal.
TEST_F(ResBundleTest, ASetComesBackWhole) {
    ASSERT_TRUE(res_writeBundle(path_, res_german, 3, "Deutsch (Kopie)"));
    ResBundlePtr b = res_loadBundle(path_, &res_german);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(res_bundleLanguage(b.get()), 3);
    EXPECT_STREQ(res_bundleName(b.get()), "Deutsch (Kopie)");
    const ResSet& s = *res_bundleSet(b.get());
    const ResSet& g = res_german;
    // The counts are asserted, not just expected, before each loop: with a shorter table the loop
    // would index past its end.
    ASSERT_EQ(s.stringCount, g.stringCount);
    for (int i = 0; i < g.stringCount; ++i) {
        EXPECT_EQ(s.strings[i].id, g.strings[i].id);
        EXPECT_EQ(same(s.strings[i].text), same(g.strings[i].text));
    }
    ASSERT_EQ(s.dialogCount, g.dialogCount);
    for (int i = 0; i < g.dialogCount; ++i) {
        const ResDialog &a = s.dialogs[i], &e = g.dialogs[i];
        EXPECT_EQ(a.id, e.id);
        EXPECT_EQ(same(a.title), same(e.title));
        EXPECT_EQ(std::vector<short>({a.x, a.y, a.width, a.height}),
                  std::vector<short>({e.x, e.y, e.width, e.height}));
        ASSERT_EQ(a.controlCount, e.controlCount);
        for (int k = 0; k < e.controlCount; ++k) {
            const ResControl &c = a.controls[k], &d = e.controls[k];
            EXPECT_EQ(
                std::vector<long>({c.kind, c.id, c.x, c.y, c.width, c.height, c.flags, c.limit}),
                std::vector<long>({d.kind, d.id, d.x, d.y, d.width, d.height, d.flags, d.limit}));
            EXPECT_EQ(same(c.text), same(d.text));
        }
    }
    ASSERT_EQ(s.menuCount, g.menuCount);
    for (int i = 0; i < g.menuCount; ++i) {
        ASSERT_EQ(s.menus[i].itemCount, g.menus[i].itemCount);
        for (int k = 0; k < g.menus[i].itemCount; ++k) {
            const ResMenuItem &a = s.menus[i].items[k], &e = g.menus[i].items[k];
            EXPECT_EQ(std::vector<long>({a.depth, a.tag, a.mkey, a.mkeyMods, long(a.flags)}),
                      std::vector<long>({e.depth, e.tag, e.mkey, e.mkeyMods, long(e.flags)}));
            EXPECT_EQ(same(a.text), same(e.text));
        }
    }
    // Compares the addresses of the picture tables, not their contents: the loaded set has to
    // point at the very table of res_german, the set handed to res_loadBundle.
    EXPECT_EQ(s.pictures, g.pictures);
}

// Every shorter piece of a bundle, and a bundle with one byte more, is refused.
TEST_F(ResBundleTest, APartOfABundleIsRefused) {
    const ResString strings[] = {{10, "Zehn"}, {11, "Elf"}};
    // A small valid tree: the popup at depth 0 opens a level, and the entry and the separator at
    // depth 1 belong to it. The separator has tag -1 and no text.
    const ResMenuItem items[] = {{0, 256, "&Datei", 0, 0, RES_MENU_POPUP},
                                 {1, 257, "&Neu", 'N', 2, 0},
                                 {1, -1, "", 0, 0, RES_MENU_SEPARATOR}};
    const ResMenu menus[] = {{9001, items, 3}};
    ResSet set{strings, 2, nullptr, 0, menus, 1, nullptr, 0};
    ASSERT_TRUE(res_writeBundle(path_, set, 2, "English"));
    std::ifstream in(path_, std::ios::binary);
    std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The uncut file must load first, or the refusals below would prove nothing about the cutting.
    ASSERT_NE(res_loadBundle(path_, nullptr), nullptr);
    const std::string cut = dir_ + "/cut.kres";
    // The loop includes whole.size() on purpose. For a 100-byte bundle, n = 0 writes an empty
    // file, n = 99 drops the last byte and n = 100 writes 101 bytes, the last one zero. The
    // temporary stream closes at the end of its statement, so the loader sees the finished file.
    for (size_t n = 0; n <= whole.size(); ++n) {
        std::ofstream(cut, std::ios::binary | std::ios::trunc)
            << (n < whole.size() ? whole.substr(0, n) : whole + '\0');
        EXPECT_EQ(res_loadBundle(cut, nullptr), nullptr) << n;
    }
}

// Tables the lookup cannot search, and menus that are no tree, are refused.
TEST_F(ResBundleTest, UnsortedTablesAndBrokenTreesAreRefused) {
    const ResString unsorted[] = {{11, "Elf"}, {10, "Zehn"}};
    ResSet strings{unsorted, 2, nullptr, 0, nullptr, 0, nullptr, 0};
    ASSERT_TRUE(res_writeBundle(path_, strings, 2, "x"));
    EXPECT_EQ(res_loadBundle(path_, nullptr), nullptr);

    // Here a depth 1 item follows a depth 0 item that lacks RES_MENU_POPUP. The unmarked menu
    // below has an item with tag -1 and no text that lacks RES_MENU_SEPARATOR.
    const ResMenuItem deeper[] = {{0, 256, "&Datei", 0, 0, 0}, {1, 257, "&Neu", 0, 0, 0}};
    const ResMenuItem unmarked[] = {{0, -1, "", 0, 0, 0}};
    for (const ResMenuItem* items : {deeper, unmarked}) {
        const ResMenu menus[] = {{9001, items, items == deeper ? 2 : 1}};
        ResSet set{nullptr, 0, nullptr, 0, menus, 1, nullptr, 0};
        ASSERT_TRUE(res_writeBundle(path_, set, 2, "x"));
        EXPECT_EQ(res_loadBundle(path_, nullptr), nullptr);
    }
}

}  // namespace
