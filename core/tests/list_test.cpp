/*
 * Exercises the doubly linked list: links and indexes, payload copies, searching, sorting, the
 * registry of live lists and the counted module starts. ListTest starts the module before each
 * test and ends it afterwards, so lists that a test leaves behind are handed to the module's end.
 * The ListModule tests do without that fixture, because they check the start count and the
 * registry from the unstarted state onwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "core/list.h"
#include "core/module_starts.h"

namespace {

// Compares instead of subtracting, since a difference can overflow for values far apart. The tests
// use it both for sorting and as a search predicate, where 0 means a match.
int compareInt(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

int payload(const ListNode* n) {
    return *static_cast<const int*>(list_payload(n));
}

// Walks the list both ways and checks links, indexes and count; returns the payloads in order.
std::vector<int> contents(const List* list) {
    std::vector<int> out;
    const ListNode* prev = nullptr;
    for (const ListNode* n = list_first(list); n; n = n->next) {
        EXPECT_EQ(n->prev, prev);
        EXPECT_EQ(n->index, int(out.size()));
        out.push_back(payload(n));
        prev = n;
    }
    // prev is now the last node visited, or null if there was none, so this check also holds for
    // an empty list.
    EXPECT_EQ(list_last(list), prev);
    EXPECT_EQ(list->count, int(out.size()));
    return out;
}

class ListTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(list_initModule(), 0); }
    void TearDown() override { EXPECT_EQ(list_cleanupModule(), 0); }

    // list_append has to copy the value, because v lives for just one pass of the loop.
    List* make(std::initializer_list<int> values) {
        List* list = list_create(sizeof(int));
        for (int v : values)
            list_append(list, &v);
        return list;
    }
};

TEST_F(ListTest, InsertAndRemoveKeepIndexesCurrent) {
    List* list = make({10, 20, 30});
    ListNode* a = list_first(list);
    int v = 15;
    // 15 lands between 10 and 20 and takes index 1, so 20 and 30 move up to indexes 2 and 3.
    ListNode* mid = list_insertAfter(list, a, &v);
    EXPECT_EQ(mid->index, 1);
    EXPECT_EQ(contents(list), (std::vector<int>{10, 15, 20, 30}));

    v = 40;
    // Inserting behind the last node has to move the list's tail as well.
    ListNode* tail = list_insertAfter(list, list_last(list), &v);
    EXPECT_EQ(list_last(list), tail);
    EXPECT_EQ(tail->index, list->count - 1);

    // removing the head renumbers everything behind it
    EXPECT_EQ(list_remove(list, a), 0);
    EXPECT_EQ(contents(list), (std::vector<int>{15, 20, 30, 40}));
    EXPECT_EQ(payload(list_first(list)), 15);
    // In 15, 20, 30, 40 index 2 is the 30. Once it is gone, 40 takes over that index and index 3
    // has no node.
    EXPECT_EQ(list_remove(list, list_nodeAt(list, 2)), 0);
    EXPECT_EQ(contents(list), (std::vector<int>{15, 20, 40}));
    EXPECT_EQ(payload(list_nodeAt(list, 2)), 40);
    EXPECT_EQ(list_nodeAt(list, 3), nullptr);

    // Taking the head away until nothing is left must clear both ends, not only head.
    while (list_first(list))
        list_remove(list, list_first(list));
    EXPECT_EQ(list->head, nullptr);
    EXPECT_EQ(list->tail, nullptr);
    EXPECT_EQ(list_query(list, LIST_Q_COUNT), 0);
}

TEST_F(ListTest, SizedPayloadsAreCopiedWholeOrZeroed) {
    // The list's element size of 4 does not bind list_appendSized: the nodes below hold 32 and 16
    // bytes, and the element size still reads 4 afterwards.
    List* list = list_create(4);
    char big[32];
    for (int i = 0; i < 32; ++i)
        big[i] = char(i + 1);
    ListNode* n = list_appendSized(list, big, sizeof big);
    EXPECT_EQ(std::memcmp(list_payload(n), big, sizeof big), 0);
    big[0] = 99;  // the node has its own copy
    EXPECT_EQ(static_cast<char*>(list_payload(n))[0], 1);

    ListNode* z = list_appendSized(list, nullptr, 16);
    const char zeros[16] = {};
    EXPECT_EQ(std::memcmp(list_payload(z), zeros, 16), 0);
    EXPECT_EQ(list_query(list, LIST_Q_ELEMENT_SIZE), 4);
    EXPECT_EQ(list_query(list, 3), 0);
}

TEST_F(ListTest, FindIfOnEmptyListCallsNothing) {
    List* list = list_create(sizeof(int));
    // A static needs no capture, so the lambda can still convert to a plain function pointer like
    // compareInt.
    static int calls = 0;
    auto predicate = [](const void*, const void*) {
        ++calls;
        return 0;
    };
    int key = 1;
    EXPECT_EQ(list_findIf(list, predicate, &key), nullptr);
    EXPECT_EQ(calls, 0);

    List* full = make({5, 6, 7});
    key = 6;
    // For 5 the comparison gives -1 and the search goes on. For 6 it gives 0, which ends it at
    // index 1.
    EXPECT_EQ(list_findIf(full, compareInt, &key), list_nodeAt(full, 1));
}

TEST_F(ListTest, SortRelinksNodes) {
    List* two = make({2, 1});
    ListNode* b = list_first(two);
    ListNode* a = list_last(two);
    list_setCompare(two, compareInt);
    EXPECT_EQ(list_sort(two), 0);
    // The former tail is now the head: the nodes themselves changed places, not the ints in them.
    EXPECT_EQ(list_first(two), a);
    EXPECT_EQ(list_last(two), b);
    EXPECT_EQ(contents(two), (std::vector<int>{1, 2}));

    // many nodes in random order, with duplicates; node handles keep their payloads
    std::vector<int> values(200);
    std::iota(values.begin(), values.end(), 0);
    // 200 values modulo 37 give 0 to 14 six times each and 15 to 36 five times each, so the sort
    // meets many equal keys.
    for (int& v : values)
        v %= 37;
    std::shuffle(values.begin(), values.end(), std::mt19937(7));
    List* list = list_create(sizeof(int));
    std::vector<ListNode*> nodes;
    for (int v : values)
        nodes.push_back(list_append(list, &v));
    list_setCompare(list, compareInt);
    EXPECT_EQ(list_sort(list), 0);
    std::vector<int> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(contents(list), sorted);
    // Pointers kept from before the sort must still lead to the value each node was appended with.
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_EQ(payload(nodes[i]), values[i]);
}

TEST_F(ListTest, ShortListsAreNotSorted) {
    List* one = make({1});
    EXPECT_EQ(list_sort(one), 0);  // no compare needed
    EXPECT_EQ(list_setCompare(nullptr, compareInt), LIST_ERR_ARG);
}

TEST_F(ListTest, DestroyFreesNodesAndUnregisters) {
    ListRegistry* reg = list_getRegistry();
    List* a = make({1, 2, 3});
    List* b = make({4});
    List* c = make({});
    EXPECT_EQ(reg->listCount, 3);
    // b stands between a and c in the registry, so destroying it must join those two in both
    // directions.
    EXPECT_EQ(list_destroy(b), 0);
    EXPECT_EQ(reg->first, a);
    EXPECT_EQ(reg->last, c);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->prev, a);
    EXPECT_EQ(list_destroy(c), 0);
    EXPECT_EQ(reg->last, a);
    EXPECT_EQ(reg->listCount, 1);
    EXPECT_EQ(list_destroy(nullptr), LIST_ERR_ARG);
    // `a` with its nodes is left for the module's end (the leak checker watches)
}

TEST(ListModule, StartsAreCounted) {
    EXPECT_EQ(list_cleanupModule(), MODULE_ERR_RECORD);
    // Without a started module there is no registry for a list to join, so creating one gives
    // null.
    EXPECT_EQ(list_create(4), nullptr);
    ASSERT_EQ(list_initModule(), 0);
    ASSERT_EQ(list_initModule(), 0);
    ListRegistry* reg = list_getRegistry();
    EXPECT_EQ(reg->refCount, 2);
    List* list = list_create(sizeof(int));
    int v = 5;
    list_append(list, &v);
    // The first of the two ends only lowers the count from 2 to 1.
    EXPECT_EQ(list_cleanupModule(), 0);
    // still started: the list is alive and usable
    EXPECT_EQ(list_getRegistry(), reg);
    EXPECT_NE(list_append(list, &v), nullptr);
    EXPECT_EQ(list_cleanupModule(), 0);
    EXPECT_EQ(list_getRegistry(), nullptr);
}

TEST(ListModule, PluginCopyAttachesToTheHostRegistry) {
    EXPECT_EQ(list_attachModule(nullptr), MODULE_ERR_RECORD);
    ASSERT_EQ(list_initModule(), 0);
    ListRegistry* host = list_getRegistry();
    ListRegistry other{};
    // An empty record that is not the running registry is refused, just like null.
    EXPECT_EQ(list_attachModule(&other), MODULE_ERR_RECORD);
    // Attaching to the running registry counts as a start, so two ends are needed below before it
    // goes away.
    EXPECT_EQ(list_attachModule(host), 0);
    EXPECT_EQ(host->refCount, 2);
    List* list = list_create(8);
    EXPECT_EQ(host->last, list);
    EXPECT_EQ(list_cleanupModule(), 0);
    EXPECT_EQ(host->refCount, 1);
    EXPECT_EQ(list_cleanupModule(), 0);
    EXPECT_EQ(list_getRegistry(), nullptr);
}

}  // namespace
