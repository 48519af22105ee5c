/*
 * These tests run the most-recently-used list of fixed-size entries between the start and end of
 * its module. Entries go in by push or fill, and the tests read them back through mru_copyOut,
 * front first, so one joined string shows order, duplicates and drops at once. Bad arguments are
 * tested twice, because a started module answers them with error codes while one that was not
 * started answers 0 or null.
 */
#include <gtest/gtest.h>

#include <strings.h>
#include <cstring>
#include <string>
#include <vector>

#include "core/mru.h"
#include "platform/text.h"

namespace {

struct Name {
    char text[8];
};

// The zeroed start matters: without a compare function entries are matched byte by byte, so stray
// bytes behind the terminator would make equal names differ.
Name name(const char* s) {
    Name n{};
    text_copy(n.text, sizeof n.text, s);
    return n;
}

// Most lists made in these tests are not destroyed by them; the module's end in TearDown takes
// them and must still answer 0.
class MruTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mru_initModule(), 0); }
    void TearDown() override { EXPECT_EQ(mru_cleanupModule(), 0); }

    static std::string order(const MruList* list) {
        // Eight slots are enough, as the lists passed here hold at most four entries.
        Name out[8];
        int32_t n = mru_copyOut(list, out, 8);
        std::string s;
        for (int32_t i = 0; i < n; ++i)
            s += std::string(s.empty() ? "" : ",") + out[i].text;
        return s;
    }
    static void push(MruList* list, const char* s) {
        Name n = name(s);
        EXPECT_EQ(mru_push(list, &n), 0);
    }
};

TEST_F(MruTest, PushMovesToFrontAndDropsTheOldest) {
    MruList* list = mru_create(sizeof(Name), 3, nullptr);
    push(list, "E1");
    EXPECT_EQ(order(list), "E1");
    push(list, "E3");
    push(list, "E2");
    // E1 is already in the full list, so it only moves: E2,E3,E1 becomes E1,E2,E3 and nothing
    // drops out.
    push(list, "E1");
    EXPECT_EQ(order(list), "E1,E2,E3");
    // A fourth distinct entry exceeds the limit of three, so E3 at the back is lost.
    push(list, "E4");
    EXPECT_EQ(order(list), "E4,E1,E2");
    push(list, "E2");
    EXPECT_EQ(order(list), "E2,E4,E1");
    EXPECT_EQ(mru_count(list, MRU_Q_COUNT), 3);
    EXPECT_EQ(mru_count(list, 2), 0);
}

TEST_F(MruTest, CompareDecidesWhatIsTheSameEntry) {
    // without compare any differing byte makes a different entry
    MruList* bytes = mru_create(sizeof(Name), 4, nullptr);
    Name a = name("abc");
    Name b = name("abc");
    b.text[6] = 1;  // behind the terminator
    mru_push(bytes, &a);
    mru_push(bytes, &b);
    EXPECT_EQ(mru_count(bytes, MRU_Q_COUNT), 2);

    auto sameText = [](const void* e, const void* k) {
        // The result follows strcmp: 0 means the same entry.
        return strcasecmp(static_cast<const Name*>(e)->text, static_cast<const Name*>(k)->text);
    };
    MruList* files = mru_create(sizeof(Name), 4, sameText);
    push(files, "a.ctb");
    push(files, "b.ctb");
    // The match moves to the front and takes the new spelling, so the pushed bytes replace the
    // stored ones.
    push(files, "A.CTB");
    EXPECT_EQ(order(files), "A.CTB,b.ctb");
}

TEST_F(MruTest, CopyOutZeroesTheSlotsItOffers) {
    MruList* list = mru_create(sizeof(Name), 10, nullptr);
    for (const char* s : {"d", "c", "b", "a"})
        push(list, s);
    Name buf[10];
    // The 0xFF pattern tells a slot that was zeroed from one that was not written.
    std::memset(buf, 0xFF, sizeof buf);
    EXPECT_EQ(mru_copyOut(list, buf, 10), 4);
    EXPECT_STREQ(buf[0].text, "a");
    EXPECT_STREQ(buf[3].text, "d");
    const Name zero{};
    for (int i = 4; i < 10; ++i)
        EXPECT_EQ(std::memcmp(&buf[i], &zero, sizeof zero), 0) << i;

    std::memset(buf, 0xFF, sizeof buf);
    EXPECT_EQ(mru_copyOut(list, buf, 2), 2);
    EXPECT_STREQ(buf[1].text, "b");
    EXPECT_EQ(static_cast<unsigned char>(buf[2].text[0]), 0xFF);  // beyond max: untouched
    EXPECT_EQ(mru_copyOut(list, nullptr, 2), MRU_ERR_DATA);
}

TEST_F(MruTest, FillStoresFromTheFront) {
    MruList* list = mru_create(sizeof(Name), 3, nullptr);
    for (const char* s : {"z", "y", "x"})
        push(list, s);
    Name two[2] = {name("p"), name("q")};
    EXPECT_EQ(mru_fill(list, two, 2), 0);
    // Before the fill the list is x,y,z; p and q overwrite the first two positions instead of
    // pushing z back.
    EXPECT_EQ(order(list), "p,q,z");  // the entry beyond the fill stays
    EXPECT_EQ(mru_fill(list, nullptr, 1), MRU_ERR_DATA);
    EXPECT_EQ(mru_fill(nullptr, two, 1), MRU_ERR_LIST);
}

TEST_F(MruTest, DestroyAndArguments) {
    EXPECT_EQ(mru_create(sizeof(Name), 0, nullptr), nullptr);
    EXPECT_EQ(mru_create(0, 3, nullptr), nullptr);
    MruList* list = mru_create(sizeof(Name), 2, nullptr);
    EXPECT_EQ(mru_destroy(list), 0);
    EXPECT_EQ(mru_destroy(nullptr), MRU_ERR_LIST);
    EXPECT_EQ(mru_push(nullptr, "x"), MRU_ERR_LIST);
    mru_create(sizeof(Name), 2, nullptr);  // left for the module's end
}

TEST(MruModule, NotStartedDoesNothing) {
    EXPECT_EQ(mru_cleanupModule(), 0);
    EXPECT_EQ(mru_create(4, 2, nullptr), nullptr);
    // The same call answers MRU_ERR_LIST once the module is started.
    EXPECT_EQ(mru_push(nullptr, "x"), 0);
    EXPECT_EQ(mru_count(nullptr, MRU_Q_COUNT), 0);
    EXPECT_EQ(mru_copyOut(nullptr, nullptr, 3), 0);

    // a second start keeps the lists of the first
    ASSERT_EQ(mru_initModule(), 0);
    MruList* list = mru_create(4, 2, nullptr);
    int v = 1;
    mru_push(list, &v);
    ASSERT_EQ(mru_initModule(), 0);
    EXPECT_EQ(mru_count(list, MRU_Q_COUNT), 1);
    EXPECT_EQ(mru_cleanupModule(), 0);
    EXPECT_EQ(arr_getRegistry(), nullptr);  // the array and list modules ended with it
    EXPECT_EQ(list_getRegistry(), nullptr);
}

}  // namespace
