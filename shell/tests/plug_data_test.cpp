#include "shell/plug_data.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"

namespace {

// An anonymous file holding the bytes, positioned at its start.
UniqueFd fileWith(const std::string& bytes) {
    UniqueFd fd(memfd_create("plugdata", 0));
    EXPECT_TRUE(fd.valid());
    EXPECT_EQ(write(fd.get(), bytes.data(), bytes.size()), ssize_t(bytes.size()));
    lseek(fd.get(), 0, SEEK_SET);
    return fd;
}

std::string contents(int fd) {
    std::string out(size_t(lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fd, out.data(), out.size(), 0), ssize_t(out.size()));
    return out;
}

// A stored record: id, flags, size and the pointer word.
std::string record(int32_t id, int32_t flags, int32_t size) {
    bytes::Writer w;
    w.i32le(id);
    w.i32le(flags);
    w.i32le(size);
    w.u32le(0xDEADBEEF);  // a pointer of the writer: means nothing
    return std::string(w.data().begin(), w.data().end());
}

void setBlock(PlugDataItem* slot, const std::string& data) {
    ASSERT_EQ(plug_allocDataBlock(slot, int32_t(data.size())), 0);
    std::memcpy(slot->data, data.data(), data.size());
}

std::string blockOf(const PlugDataItem& slot) {
    return std::string(static_cast<const char*>(slot.data), size_t(slot.size));
}

TEST(PlugData, SlotsAreTakenReusedAndGrownByTwo) {
    PlugDataList* list = nullptr;
    EXPECT_EQ(allocDataListItem(&list, 0x10000001), 0);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(allocDataListItem(&list, 0x10000002), 1);
    EXPECT_EQ(list->capacity, 2);
    EXPECT_EQ(allocDataListItem(&list, 0x10000003), 2);
    EXPECT_EQ(list->capacity, 4);
    setBlock(&list->items[0], "abc");
    EXPECT_EQ(freeDataListItem(list, 0), 0);
    EXPECT_EQ(findDataListItem(list, 0x10000001), PLUG_DATA_NOT_FOUND);
    PlugDataItem cleared{};
    EXPECT_EQ(std::memcmp(&list->items[0], &cleared, sizeof cleared), 0);
    EXPECT_EQ(allocDataListItem(&list, 0x10000004), 0);
    EXPECT_EQ(list->count, 3);
    EXPECT_EQ(findDataListItem(list, 0x10000003), 2);
    EXPECT_EQ(findDataListItem(nullptr, 0x10000003), PLUG_DATA_NOT_FOUND);
    // A slot outside the list is refused and nothing is touched.
    for (int32_t index : {-1, 3, 4})
        EXPECT_EQ(freeDataListItem(list, index), PLUG_DATA_E_ARGUMENT) << index;
    EXPECT_EQ(list->count, 3);
    plug_freeDataList(&list);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(plug_freeDataList(&list), 0);
}

TEST(PlugData, BlocksAreZeroFilledAndReplaced) {
    PlugDataItem slot{0x10000001, 0, 0, nullptr};
    setBlock(&slot, "old");
    ASSERT_EQ(plug_allocDataBlock(&slot, 5), 0);  // the old block goes
    EXPECT_EQ(blockOf(slot), std::string(5, '\0'));
    EXPECT_EQ(plug_allocDataBlock(&slot, -1), PLUG_DATA_E_ARGUMENT);
    EXPECT_EQ(slot.size, 5);
    EXPECT_EQ(plug_freeDataBlock(&slot), 0);
    EXPECT_EQ(slot.data, nullptr);
    EXPECT_EQ(slot.size, 0);
}

TEST(PlugData, CopyKeepsTheUsedSlotsInOrder) {
    EXPECT_EQ(plug_copyDataList(nullptr), nullptr);
    PlugDataList* list = nullptr;
    allocDataListItem(&list, 0x10000001);
    allocDataListItem(&list, 0x10000002);
    allocDataListItem(&list, 0x10000003);
    list->items[0].flags = PLUG_DATA_F_TRANSIENT;
    setBlock(&list->items[0], "zero");
    setBlock(&list->items[2], "two");
    freeDataListItem(list, 1);

    PlugDataList* copy = plug_copyDataList(list);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->count, 2);
    EXPECT_EQ(copy->items[0].id, 0x10000001);
    EXPECT_EQ(copy->items[0].flags, PLUG_DATA_F_TRANSIENT);
    EXPECT_EQ(blockOf(copy->items[0]), "zero");
    EXPECT_EQ(copy->items[1].id, 0x10000003);
    EXPECT_EQ(blockOf(copy->items[1]), "two");
    EXPECT_NE(copy->items[1].data, list->items[2].data);
    plug_freeDataList(&list);
    plug_freeDataList(&copy);
}

TEST(PlugData, CopyFormatOfTwoSlots) {
    PlugDataList* list = nullptr;
    allocDataListItem(&list, 0x10000000);
    allocDataListItem(&list, 0x10000002);
    list->items[0].flags = PLUG_DATA_F_TRANSIENT;
    setBlock(&list->items[0], "0123456789");
    UniqueFd fd = fileWith("");
    ASSERT_EQ(plug_writeDataList(fd.get(), list), 0);
    const std::string golden = kaltest::readFile(KAL_TEST_DATA_DIR "/plug_data_two_slots.bin");
    ASSERT_EQ(golden.size(), 58u);
    EXPECT_EQ(contents(fd.get()), golden);

    lseek(fd.get(), 0, SEEK_SET);
    PlugDataList* read = plug_readDataList(fd.get());
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->count, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(read->items[i].id, list->items[i].id);
        EXPECT_EQ(read->items[i].flags, list->items[i].flags);
        EXPECT_EQ(read->items[i].size, list->items[i].size);
    }
    EXPECT_EQ(blockOf(read->items[0]), "0123456789");
    EXPECT_EQ(read->items[1].data, nullptr);
    plug_freeDataList(&read);
    plug_freeDataList(&list);

    UniqueFd empty = fileWith("");
    ASSERT_EQ(plug_writeDataList(empty.get(), nullptr), 0);
    EXPECT_EQ(contents(empty.get()), std::string(16, '\0'));
}

TEST(PlugData, ReadingStopsAtTheEndOfTheListOrOfTheData) {
    const std::string end(16, '\0');
    const std::string slot = record(0x10000001, 0, 3) + "abc";
    struct Case {
        const char* what;
        std::string bytes;
        int32_t slots;
    } cases[] = {
        {"terminator only", end, 0},
        {"nothing", "", 0},
        {"a short record", slot.substr(0, 8), 0},
        {"no terminator", slot, 1},
        {"more data declared than follows", record(0x10000001, 0, 100) + "0123456789" + end, 0},
        {"a slot, then a huge declared size", slot + record(0x10000002, 0, 0x7FFFFFFF) + "xyz", 1},
        {"a negative size", record(0x10000001, 0, -16) + end, 0},
    };
    for (const Case& c : cases) {
        UniqueFd fd = fileWith(c.bytes);
        PlugDataList* list = plug_readDataList(fd.get());
        EXPECT_EQ(list ? list->count : 0, c.slots) << c.what;
        if (list) {
            EXPECT_EQ(blockOf(list->items[0]), "abc") << c.what;
        }
        plug_freeDataList(&list);
    }
}

TEST(PlugData, ReadingEndsRightBehindTheTerminator) {
    UniqueFd fd = fileWith(record(0x10000001, 0, 3) + "abc" + std::string(16, '\0') + "next");
    PlugDataList* list = plug_readDataList(fd.get());
    ASSERT_NE(list, nullptr);
    char rest[8] = {};
    EXPECT_EQ(read(fd.get(), rest, sizeof rest), 4);
    EXPECT_STREQ(rest, "next");
    plug_freeDataList(&list);
}

TEST(PlugData, WriteErrorsReachTheCaller) {
    PlugDataList* list = nullptr;
    allocDataListItem(&list, 0x10000001);
    setBlock(&list->items[0], "data");
    UniqueFd full(open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full.valid());
    EXPECT_EQ(plug_writeDataList(full.get(), list), PLUG_DATA_E_WRITE);
    EXPECT_EQ(plug_writeDataList(full.get(), nullptr), PLUG_DATA_E_WRITE);
    EXPECT_EQ(plug_writeDataList(-1, list), PLUG_DATA_E_WRITE);
    plug_freeDataList(&list);
}

TEST(PlugData, DataServices) {
    PlugDataList* list = nullptr;
    const auto at = [](auto* p) { return reinterpret_cast<intptr_t>(p); };
    EXPECT_EQ(svc_data_dispatch(SVC_DATA_ALLOC_SLOT, at(&list), 0x10000001), 0);
    EXPECT_EQ(svc_data_dispatch(SVC_DATA_ALLOC_SLOT, at(&list), 0x10000002), 1);
    EXPECT_EQ(svc_data_dispatch(SVC_DATA_FIND_SLOT, at(list), 0x10000002), 1);
    EXPECT_EQ(svc_data_dispatch(SVC_DATA_ALLOC_BLOCK, at(&list->items[1]), 12), 0);
    EXPECT_EQ(list->items[1].size, 12);
    EXPECT_EQ(svc_data_dispatch(SVC_DATA_FREE_BLOCK, at(&list->items[1]), 99), 0);
    EXPECT_EQ(list->items[1].size, 0);
    EXPECT_EQ(svc_data_dispatch(SVC_DATA_FREE_SLOT, at(list), 1), 0);
    EXPECT_EQ(svc_data_dispatch(SVC_DATA_FIND_SLOT, at(list), 0x10000002), -1);
    struct Case {
        int32_t code;
        intptr_t p1;
        intptr_t p2;
    } refused[] = {
        {SVC_DATA_FIND_SLOT, 0, 0x10000001},   // no list
        {SVC_DATA_ALLOC_SLOT, 0, 0x10000001},  // no address of a list
        {SVC_DATA_FREE_SLOT, at(list), 5},     // no such slot
        {SVC_DATA_ALLOC_BLOCK, 0, 4},          // no slot
        {SVC_DATA_ALLOC_BLOCK, at(&list->items[0]), -4},
        {SVC_DATA_ALLOC_BLOCK, at(&list->items[0]), intptr_t(1) << 40},
        {SVC_DATA_FREE_BLOCK, 0, 0},
        {0x006, at(list), 0},  // not a function of the group
        {0x000, at(list), 0},
    };
    for (const Case& c : refused)
        EXPECT_EQ(svc_data_dispatch(c.code, c.p1, c.p2), -1) << std::hex << c.code;
    EXPECT_EQ(list->items[0].size, 0);
    plug_freeDataList(&list);
}

}  // namespace
