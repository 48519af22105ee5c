/*
 * Checks the dynamic array module through its public calls: growth arithmetic, inserting, deleting
 * and moving elements, refusal of bad arguments, searching, sorting, cloning, and the counted
 * start and end of the module. Most tests run in a fixture that starts the module before the body
 * and ends it afterwards, so arrays left undestroyed are released by that last end. The two module
 * tests at the bottom use no fixture because they count starts and ends themselves. Expected
 * capacities are exact, so a change to the growth rule has to be made here too.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "core/array.h"
#include "core/module_starts.h"

namespace {

// Compares instead of subtracting, which could overflow for values far apart. It reads only the
// int at the start of an element, so it also serves structs whose first member is an int key.
int compareInt(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

class ArrayTest : public ::testing::Test {
  protected:
    // A failed ASSERT here keeps the test body from running, so no test works on a module that did
    // not start.
    void SetUp() override { ASSERT_EQ(arr_initModule(), 0); }
    void TearDown() override { EXPECT_EQ(arr_cleanupModule(), 0); }

    // Capacity and number of values are independent: spare capacity lets a test separate growth
    // from mere filling.
    static DynArray* ints(int32_t capacity, std::initializer_list<int> values) {
        DynArray* a = arr_create(capacity, sizeof(int));
        for (int v : values)
            arr_append(a, &v);
        return a;
    }
    static std::vector<int> contents(const DynArray* a) {
        std::vector<int> out(size_t(arr_query(a, ARR_Q_COUNT)));
        // The range call is skipped for an empty array, where the vector's data pointer may be
        // null.
        if (!out.empty()) arr_getRange(a, 0, out.data(), int32_t(out.size()));
        return out;
    }
};

TEST_F(ArrayTest, CreateGivesZeroedStorage) {
    DynArray* a = arr_create(5, sizeof(int));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), 5);
    EXPECT_EQ(arr_query(a, ARR_Q_COUNT), 0);
    EXPECT_EQ(arr_query(a, ARR_Q_ELEMENT_SIZE), 4);
    EXPECT_EQ(arr_query(a, 4), 0);
    // The count is still 0, so the slots are read straight from the storage instead of through the
    // element calls.
    const int* data = static_cast<const int*>(arr_getData(a));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(data[i], 0);
    EXPECT_EQ(arr_create(-1, 4), nullptr);
    EXPECT_EQ(arr_create(4, 0), nullptr);
}

// Growth rules, observed through the capacity.
TEST_F(ArrayTest, SetGrowsByAQuarterPlusOne) {
    struct Case {
        int32_t capacity, count, index, wantCapacity, wantCount;
    } cases[] = {
        {8, 0, 8, 11, 9},                      // 8 + 2 + 1
        {11, 9, 20, 23, 21}, {0, 0, 0, 1, 1},  // an empty array gets index + 1
        {0, 0, 6, 7, 7},     {8, 3, 7, 8, 8},  // inside the storage: no growth
        {8, 6, 2, 8, 6},                       // below the count: count unchanged
    };
    for (const Case& c : cases) {
        DynArray* a = arr_create(c.capacity, sizeof(int));
        int v = 0;
        // Filling stays within the starting capacity in each row, so only the set under test can
        // cause growth.
        for (int i = 0; i < c.count; ++i)
            arr_set(a, i, &v);
        v = 77;
        EXPECT_EQ(arr_set(a, c.index, &v), 0);
        EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), c.wantCapacity) << c.capacity << " at " << c.index;
        EXPECT_EQ(arr_query(a, ARR_Q_COUNT), c.wantCount);
        int out = 0;
        arr_get(a, c.index, &out);
        EXPECT_EQ(out, 77);
        arr_destroy(a);
    }
}

TEST_F(ArrayTest, AcceptanceGrowthSequence) {
    // The 20-byte elements show that capacity is counted in elements, not bytes. The second growth
    // starts from the 11 reached by the first: 20 + 11 / 4 + 1 = 23.
    DynArray* a = arr_create(8, 20);
    char e[20] = {1};
    EXPECT_EQ(arr_set(a, 8, e), 0);
    EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), 11);
    EXPECT_EQ(arr_set(a, 20, e), 0);
    EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), 23);
    EXPECT_EQ(arr_query(a, ARR_Q_COUNT), 21);
}

TEST_F(ArrayTest, SetRangeGrowsToEndPlusQuarter) {
    DynArray* a = arr_create(8, sizeof(int));
    int v[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(arr_setRange(a, 6, v, 5), 0);
    // The range ends at 6 + 5 = 11, and a quarter of the old capacity, 8 / 4 = 2, is added, giving
    // 13. The count becomes 11 although slots 0 to 5 were never set.
    EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), 6 + 5 + 2);
    EXPECT_EQ(arr_query(a, ARR_Q_COUNT), 11);
    int back[5] = {};
    EXPECT_EQ(arr_getRange(a, 6, back, 5), 0);
    EXPECT_EQ(std::memcmp(back, v, sizeof v), 0);
    // ending exactly at the capacity's last slot does not grow
    DynArray* b = arr_create(8, sizeof(int));
    EXPECT_EQ(arr_setRange(b, 3, v, 5), 0);
    EXPECT_EQ(arr_query(b, ARR_Q_CAPACITY), 8);
    EXPECT_EQ(arr_query(b, ARR_Q_COUNT), 8);
}

TEST_F(ArrayTest, InsertOpensGapAndGrows) {
    DynArray* a = ints(4, {10, 11, 12, 13});
    int add[3] = {1, 2, 3};
    EXPECT_EQ(arr_insert(a, 1, add, 3), 0);
    EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), 9);  // 4 + 1 + 3 + 1
    EXPECT_EQ(contents(a), (std::vector<int>{10, 1, 2, 3, 11, 12, 13}));
    // at the end
    int last = 99;
    // Index 7 equals the count, so there is no tail to shift, and the capacity of 9 already has
    // room for the eighth element.
    EXPECT_EQ(arr_insert(a, 7, &last, 1), 0);
    EXPECT_EQ(contents(a), (std::vector<int>{10, 1, 2, 3, 11, 12, 13, 99}));
}

TEST_F(ArrayTest, DeleteIsClippedToTheCount) {
    DynArray* a = ints(5, {0, 1, 2, 3, 4});
    // Ten elements are asked for from index 3 but only two exist there; the excess is ignored
    // rather than reported as an error.
    EXPECT_EQ(arr_delete(a, 3, 10), 0);
    EXPECT_EQ(arr_query(a, ARR_Q_COUNT), 3);
    EXPECT_EQ(arr_query(a, 4), 0);
    EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), 5);  // never shrinks
    EXPECT_EQ(contents(a), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(arr_delete(a, 0, 1), 0);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2}));
    EXPECT_EQ(arr_clear(a), 0);
    EXPECT_EQ(arr_query(a, ARR_Q_COUNT), 0);
    EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), 5);
}

TEST_F(ArrayTest, MoveTailOpensAndCloses) {
    DynArray* a = ints(10, {0, 1, 2, 3, 4});
    // The tail starting at index 3 lands on index 1, so the count drops by the distance moved,
    // from 5 to 3.
    EXPECT_EQ(arr_moveTail(a, 1, 3), 0);  // closes a gap of two
    EXPECT_EQ(contents(a), (std::vector<int>{0, 3, 4}));
    // The two elements from index 1 on move to index 3, and the count becomes 3 + 2 = 5.
    EXPECT_EQ(arr_moveTail(a, 3, 1), 0);  // opens one again
    EXPECT_EQ(arr_query(a, ARR_Q_COUNT), 5);
    int* d = static_cast<int*>(arr_getData(a));
    // Only the moved elements are checked; nothing is promised here about the contents of the
    // opened slots 1 and 2.
    EXPECT_EQ(d[3], 3);
    EXPECT_EQ(d[4], 4);
}

TEST_F(ArrayTest, MoveTailFromPastTheCountIsRefused) {
    struct Case {
        int32_t to, from;
    } cases[] = {{0, 4}, {2, 4}, {4, 4}, {9, 4}, {1, 100}, {3, INT32_MAX}};
    // Each array holds three elements, so 4 is the first source index past the allowed end. It is
    // refused whether the target lies below, at or above it, and count, capacity and storage
    // pointer must stay the same.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "to " << c.to << " from " << c.from);
        DynArray* a = ints(6, {7, 8, 9});
        void* data = arr_getData(a);
        EXPECT_EQ(arr_moveTail(a, c.to, c.from), ARR_ERR_ARG);
        EXPECT_EQ(contents(a), (std::vector<int>{7, 8, 9}));
        EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), 6);
        EXPECT_EQ(arr_getData(a), data);
        arr_destroy(a);
    }
    // From the count itself there is an empty tail to move: the count follows `to`.
    DynArray* a = ints(6, {7, 8, 9});
    // Moving an empty tail to index 1 acts as a truncation: the count goes from 3 to 1.
    EXPECT_EQ(arr_moveTail(a, 1, 3), 0);
    EXPECT_EQ(contents(a), (std::vector<int>{7}));
}

TEST_F(ArrayTest, FailedGrowthLeavesTheArrayAsItWas) {
    DynArray* a = ints(8, {1, 2, 3});
    void* data = arr_getData(a);
    int v = 5;
    // Each of these three requests needs a capacity beyond the int32_t range once the quarter is
    // added, so they must fail before the storage is touched. The unchanged data pointer and
    // contents below confirm it.
    EXPECT_EQ(arr_set(a, INT32_MAX - 1, &v), ARR_ERR_GROW);
    EXPECT_EQ(arr_setRange(a, INT32_MAX - 2, &v, 1), ARR_ERR_GROW);
    EXPECT_EQ(arr_moveTail(a, INT32_MAX, 0), ARR_ERR_GROW);
    EXPECT_EQ(arr_getData(a), data);
    EXPECT_EQ(arr_query(a, ARR_Q_CAPACITY), 8);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(arr_setCapacity(a, 2), ARR_ERR_ARG);  // below the count
    // Shrinking exactly to the count is allowed and must keep all three elements.
    EXPECT_EQ(arr_setCapacity(a, 3), 0);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3}));
}

TEST_F(ArrayTest, FindMatchesAllBytesWithoutCompare) {
    DynArray* a = arr_create(4, 6);
    unsigned char e1[6] = {1, 2, 3, 4, 5, 6};
    unsigned char e2[6] = {1, 2, 3, 4, 5, 7};
    arr_append(a, e1);
    arr_append(a, e2);
    // The two stored elements differ only in their last byte, so finding index 1 proves that all
    // six bytes are compared.
    EXPECT_EQ(arr_find(a, nullptr, e2), 1);
    unsigned char other[6] = {1, 2, 3, 4, 5, 8};
    EXPECT_EQ(arr_find(a, nullptr, other), -1);
    // a compare that looks at the first byte only finds the first element
    auto firstByte = [](const void* x, const void* y) {
        return *static_cast<const unsigned char*>(x) - *static_cast<const unsigned char*>(y);
    };
    EXPECT_EQ(arr_find(a, firstByte, other), 0);
}

TEST_F(ArrayTest, SortIsTheExchangeSort) {
    // Static, so that the lambda can count without a capture and still convert to a plain function
    // pointer.
    static int calls = 0;
    auto counting = [](const void* a, const void* b) {
        ++calls;
        return compareInt(a, b);
    };
    DynArray* empty = ints(2, {});
    DynArray* one = ints(2, {4});
    arr_setCompare(empty, counting);
    arr_setCompare(one, counting);
    EXPECT_EQ(arr_sort(empty), 0);
    EXPECT_EQ(arr_sort(one), 0);
    // With fewer than two elements there is nothing to compare, so the callback must not have run.
    EXPECT_EQ(calls, 0);

    DynArray* a = ints(3, {3, 1, 2});
    arr_setCompare(a, compareInt);
    EXPECT_EQ(arr_sort(a), 0);
    EXPECT_EQ(contents(a), (std::vector<int>{1, 2, 3}));
    // The scratch storage for exchanging elements must not outlive the sort.
    EXPECT_EQ(arr_getRegistry()->sortScratchA, nullptr);

    // equal elements are exchanged only through a smaller one: not stable
    struct Item {
        int key;
        char tag;
    };
    DynArray* items = arr_create(3, sizeof(Item));
    for (Item it : {Item{2, 'a'}, Item{2, 'b'}, Item{1, 'c'}})
        arr_append(items, &it);
    arr_setCompare(items, compareInt);
    arr_sort(items);
    const Item* d = static_cast<const Item*>(arr_getData(items));
    // Starting from a, b, c with keys 2, 2, 1, the first pass exchanges a and c, giving c, b, a.
    // The equal keys of b and a cause no further exchange, so their original order ends up
    // reversed.
    EXPECT_EQ(std::string({d[0].tag, d[1].tag, d[2].tag}), "cba");

    DynArray* noCompare = ints(2, {2, 1});
    // Without a compare function the sort reports an argument error and leaves the order alone.
    EXPECT_EQ(arr_sort(noCompare), ARR_ERR_ARG);
    EXPECT_EQ(contents(noCompare), (std::vector<int>{2, 1}));
}

TEST_F(ArrayTest, CloneCopiesCountAndCapacity) {
    DynArray* empty = arr_create(7, 20);
    DynArray* c0 = arr_clone(empty);
    EXPECT_EQ(arr_query(c0, ARR_Q_CAPACITY), 7);
    EXPECT_EQ(arr_query(c0, ARR_Q_COUNT), 0);

    DynArray* a = ints(6, {5, 6, 7});
    arr_setCompare(a, compareInt);
    DynArray* c = arr_clone(a);
    EXPECT_EQ(arr_query(c, ARR_Q_CAPACITY), 6);
    EXPECT_EQ(contents(c), (std::vector<int>{5, 6, 7}));
    // The compare function is not carried over, so a clone needs its own before it can be sorted.
    EXPECT_EQ(c->compare, nullptr);
    EXPECT_NE(arr_getData(c), arr_getData(a));
}

TEST(ArrayModule, StartsAreCountedAndTheLastEndFreesEverything) {
    // Before the first start, ending the module is an error and creating an array gives null.
    EXPECT_EQ(arr_cleanupModule(), MODULE_ERR_RECORD);
    EXPECT_EQ(arr_create(4, 4), nullptr);
    ASSERT_EQ(arr_initModule(), 0);
    ASSERT_EQ(arr_initModule(), 0);
    EXPECT_EQ(arr_getRegistry()->refCount, 2);
    EXPECT_EQ(list_getRegistry()->refCount, 1);  // the list module was started once
    DynArray* a = arr_create(2, sizeof(int));
    int v = 3;
    arr_append(a, &v);
    arr_create(100, 8);  // never destroyed by its owner
    EXPECT_EQ(arr_cleanupModule(), 0);
    // The first end only lowers the count from 2 to 1, so existing arrays must remain usable until
    // the second.
    EXPECT_EQ(arr_append(a, &v), 0);  // still alive after the first end
    EXPECT_EQ(arr_query(a, ARR_Q_COUNT), 2);
    EXPECT_EQ(arr_cleanupModule(), 0);
    EXPECT_EQ(arr_getRegistry(), nullptr);
    EXPECT_EQ(list_getRegistry(), nullptr);
    // the leak checker confirms both arrays and their storage are gone
}

TEST(ArrayModule, PluginCopyAttachesToTheHostRegistry) {
    ASSERT_EQ(arr_initModule(), 0);
    ArrayRegistry* host = arr_getRegistry();
    ArrayRegistry other{};
    // A registry other than the host's is refused; attaching to the host's own counts as another
    // start, which is why two ends follow.
    EXPECT_EQ(arr_attachModule(&other), MODULE_ERR_RECORD);
    EXPECT_EQ(arr_attachModule(host), 0);
    DynArray* a = arr_create(1, 4);
    // An array created after attaching is linked at the end of the host's list, so both sides
    // share one registry.
    EXPECT_EQ(list_last(host->arrays), &a->node);
    EXPECT_EQ(arr_cleanupModule(), 0);
    EXPECT_EQ(arr_cleanupModule(), 0);
    EXPECT_EQ(arr_getRegistry(), nullptr);
}

}  // namespace
