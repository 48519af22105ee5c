/*
 * These tests check a store that keeps loops of points in a fixed set of memory slots and moves
 * them to and from a swap file. A loop is inserted or locked to get a slot and a buffer, edited
 * there, and unlocked with or without the changed flag; that flag makes the store recount the loop
 * and save it before its slot is reused. The tests read the slot table and the loop table
 * directly, since the rules on slot choice, extents and renumbering show up there. The lock depth
 * and the pending reports live outside the store, so the tests have to leave them in a known
 * state.
 */
#include "core/node_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/system.h"
#include "core/user_reports.h"
#include "platform/paths.h"
#include "platform/unique_fd.h"
#include "scratch_temp.h"

namespace {

// The notes the store kept for the user, oldest first.
std::vector<std::string> notes() {
    std::vector<std::string> out;
    for (const UserReport& r : core_reports().pending)
        if (r.code == CORE_REPORT_LOCK_NOTE) out.push_back(r.text);
    return out;
}

// Tag and index can both be read back from x, because no loop here reaches 100000 points: tag 3,
// index 7 gives 300007. The largest tag, 6000, still fits into 32 bits.
NodePoint pointOf(int32_t tag, int32_t i) {
    return NodePoint{i == 0 ? 1 : 2, tag * 100000 + i, -i};
}

class NodeStoreTest : public ::testing::Test {
  protected:
    ScratchTemp scratch;
    NodeStore store{};
    NodeTotals totals{};

    void SetUp() override {
        // notes() reads a list shared beyond this store, so reports left from earlier work are
        // taken out first.
        core_reports().take();
        // The totals are attached before dc_init, and the store adds to them whenever a loop is
        // recounted.
        store.totals = &totals;
        ASSERT_EQ(dc_init(&store), 1);
    }
    void TearDown() override {
        dc_destroy(&store);
        core_reports().take();
    }

    // Appends a loop of n points told apart by tag and unlocks it as changed.
    int32_t addLoop(int32_t n, int32_t tag) {
        NodePoint* buf = nullptr;
        // Position -1 appends. The call returns a slot, not a loop number, and the slot is locked
        // until dc_unlockLoop.
        int32_t slot = dc_insertLoop(&store, n, -1, &buf);
        EXPECT_GE(slot, 0);
        if (slot < 0) return -1;
        for (int32_t i = 0; i < n; ++i)
            buf[i] = pointOf(tag, i);
        int32_t loop = store.nodeSlots[slot].loop;
        // The point count has to be set before the unlock, because the recount of a changed loop
        // runs over that many points.
        store.nodeLoops[loop].pointSlots = n;
        dc_unlockLoop(&store, slot, DC_SLOT_CHANGED);
        return loop;
    }
    // Every loop back in the swap file and out of its slot, as if other loops had taken them.
    void evictAll() {
        // Writing comes first: clearing the flags also clears DC_SLOT_CHANGED, and edits not yet
        // in the swap file would be lost. Locked slots keep their flags because their buffers are
        // still in use.
        ASSERT_EQ(dc_writeBack(&store, -1), 0);
        for (int32_t i = 0; i < store.nodeSlotCount; ++i)
            if (!(store.nodeSlots[i].flags & DC_SLOT_LOCKED)) store.nodeSlots[i].flags = 0;
    }
    // The slot holding the loop, or -1.
    int32_t slotOf(int32_t loop) const {
        for (int32_t i = 0; i < store.nodeSlotCount; ++i)
            if ((store.nodeSlots[i].flags & DC_SLOT_USED) && store.nodeSlots[i].loop == loop)
                return i;
        return -1;
    }
    void expectLoopHolds(const NodePoint* buf, int32_t n, int32_t tag) {
        for (int32_t i = 0; i < n; ++i) {
            NodePoint want = pointOf(tag, i);
            ASSERT_EQ(buf[i].code, want.code) << i;
            ASSERT_EQ(buf[i].x, want.x) << i;
            ASSERT_EQ(buf[i].y, want.y) << i;
        }
    }
    // Loop entries from nodeLoopCount up to nodeLoopEntries describe free extents of the swap
    // file. The offset is in bytes and the size in points, at 12 bytes a point.
    std::vector<std::pair<int32_t, int32_t>> freeEntries() const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = store.nodeLoopCount; i < store.nodeLoopEntries; ++i)
            out.emplace_back(store.nodeLoops[i].extentOffset, store.nodeLoops[i].extentSize);
        return out;
    }
};

TEST_F(NodeStoreTest, TheStoreHasItsSlotsInClassOrderAndASwapFileThatGoesWithIt) {
    // The indexes below are where the size classes begin: 3 slots of 6500 points, 4 of 3250, 8 of
    // 1600 and 32 of 400 make 47.
    ASSERT_EQ(store.nodeSlotCount, 47);
    EXPECT_EQ(store.nodeSlots[0].capacity, 6500);
    EXPECT_EQ(store.nodeSlots[3].capacity, 3250);
    EXPECT_EQ(store.nodeSlots[7].capacity, 1600);
    EXPECT_EQ(store.nodeSlots[15].capacity, 400);
    EXPECT_EQ(store.nodeSlots[46].capacity, 400);
    std::string swap = path_join(scratch.tempDir(), store.nodeSwapName);
    EXPECT_TRUE(std::filesystem::exists(swap));
    int before = sys_module().tempFileCount;
    EXPECT_EQ(dc_destroy(&store), 1);
    EXPECT_FALSE(std::filesystem::exists(swap));
    EXPECT_EQ(sys_module().tempFileCount, before - 1);
}

// A loop read from the swap file takes the smallest class that holds its points and 50 more.
TEST_F(NodeStoreTest, ALockedLoopTakesTheSmallestSlotThatHoldsItWithRoomToGrow) {
    // The pairs sit on the class limits: 350 + 50 just fits 400, while 351 + 50 = 401 needs 1600;
    // likewise 1551 + 50 = 1601 needs 3250 and 3201 + 50 = 3251 needs 6500.
    const struct {
        int32_t points;
        int32_t capacity;
    } cases[] = {{6000, 6500}, {100, 400}, {350, 400}, {351, 1600}, {1551, 3250}, {3201, 6500}};
    for (const auto& c : cases) {
        int32_t loop = addLoop(c.points, c.points);
        // Without this the loop would still be cached and the lock would return the slot it was
        // inserted into, not one chosen for its size.
        evictAll();
        NodePoint* buf = nullptr;
        int32_t slot = dc_lockLoop(&store, loop, &buf);
        ASSERT_GE(slot, 0) << c.points;
        EXPECT_EQ(store.nodeSlots[slot].capacity, c.capacity) << c.points;
        EXPECT_EQ(store.nodeSlots[slot].flags, DC_SLOT_USED | DC_SLOT_LOCKED);
        expectLoopHolds(buf, c.points, c.points);
        dc_unlockLoop(&store, slot, 0);
    }
    EXPECT_TRUE(notes().empty());
}

TEST_F(NodeStoreTest, AThirdBufferLockedAtOnceShowsANoteAndIsStillHandedOut) {
    // addLoop unlocks what it inserts, so the depth is 0 here and the first two locks pass without
    // a note.
    int32_t loops[3] = {addLoop(10, 1), addLoop(10, 2), addLoop(10, 3)};
    NodePoint* buf = nullptr;
    int32_t a = dc_lockLoop(&store, loops[0], &buf);
    int32_t b = dc_lockLoop(&store, loops[1], &buf);
    EXPECT_TRUE(notes().empty());
    int32_t c = dc_lockLoop(&store, loops[2], &buf);
    EXPECT_GE(c, 0);
    EXPECT_EQ(notes(), std::vector<std::string>{"dc_lockLoop: multi-locked 3"});
    EXPECT_EQ(dc_module().lockDepth, 3);
    // Temporary buffers count towards the same depth as loops, hence 4.
    int32_t t = dc_lockTemp(&store, 10, &buf);
    EXPECT_GE(t, 0);
    EXPECT_EQ(notes().back(), "dc_lockTemp: multi-locked 4");
    dc_unlockTemp(&store, t);
    for (int32_t s : {a, b, c})
        dc_unlockLoop(&store, s, 0);
    EXPECT_EQ(dc_module().lockDepth, 0);

    EXPECT_EQ(dc_lockLoop(&store, -1, &buf), DC_E_NO_LOOP);
    // The three loops are numbered 0 to 2, so 3 is the first number past the end. Failed locks do
    // not raise the depth.
    EXPECT_EQ(dc_lockLoop(&store, 3, &buf), DC_E_NO_LOOP);
    // Slot 47 is one past the last; the unlock is refused with a note and the depth stays at 0
    // instead of falling below it.
    EXPECT_EQ(dc_unlockLoop(&store, 47, 0), 0);
    EXPECT_EQ(notes().back(), "dc_uL");
    EXPECT_EQ(notes().at(notes().size() - 2), "dc_lockLoop: no loop!");
    EXPECT_EQ(dc_module().lockDepth, 0);
}

// Loops are split below the largest slot; should every fitting slot still be locked, the lock
// fails and the store goes on.
TEST_F(NodeStoreTest, WithEveryFittingSlotLockedALockAnswersFailureAndTheStoreGoesOn) {
    int32_t loops[4];
    // A loop of 6000 points fits only the 6500 class, which has three slots, so the fourth insert
    // already pushes one of the others out to the swap file.
    for (int32_t i = 0; i < 4; ++i)
        loops[i] = addLoop(6000, i);
    evictAll();
    NodePoint* buf = nullptr;
    int32_t held[3];
    for (int32_t i = 0; i < 3; ++i)
        held[i] = dc_lockLoop(&store, loops[i], &buf);
    NodePoint sentinel{};
    // The sentinel shows that a failed lock leaves the caller's buffer pointer alone.
    buf = &sentinel;
    EXPECT_EQ(dc_lockLoop(&store, loops[3], &buf), DC_E_NO_SLOT);
    EXPECT_EQ(buf, &sentinel);
    EXPECT_EQ(dc_lockTemp(&store, 6001, &buf), DC_E_NO_SLOT);
    EXPECT_EQ(dc_lockTemp(&store, 6501, &buf), DC_E_NO_SLOT);  // larger than any slot
    // An insert that gets no slot leaves the table and the cached loops as they were.
    EXPECT_EQ(dc_insertLoop(&store, 6001, 0, &buf), DC_E_NO_SLOT);
    EXPECT_EQ(store.nodeLoopCount, 4);
    EXPECT_EQ(store.nodeSlots[held[0]].loop, loops[0]);
    EXPECT_EQ(store.nodeLoops[0].pointSlots, 6000);
    EXPECT_EQ(dc_module().lockDepth, 3);

    // This is now the only unlocked slot of the class, so the next lock has to land in it.
    dc_unlockLoop(&store, held[1], 0);
    int32_t slot = dc_lockLoop(&store, loops[3], &buf);
    ASSERT_EQ(slot, held[1]);
    expectLoopHolds(buf, 6000, 3);
}

TEST_F(NodeStoreTest, ALoopThatOutgrowsItsExtentMovesToALargerFreeExtentOrToTheEnd) {
    int32_t a = addLoop(100, 1);
    int32_t b = addLoop(400, 2);
    int32_t c = addLoop(10, 3);
    // Writing the loops one at a time fixes their order in the file: a gets 100 + 50 points at
    // offset 0, b follows at 150 * 12 = 1800 bytes with 400 + 50.
    for (int32_t loop : {a, b, c})
        ASSERT_EQ(dc_writeBack(&store, slotOf(loop)), 0);
    EXPECT_EQ(store.nodeLoops[a].extentOffset, 0);
    EXPECT_EQ(store.nodeLoops[a].extentSize, 150);
    int32_t bOffset = store.nodeLoops[b].extentOffset;
    EXPECT_EQ(bOffset, 150 * 12);
    EXPECT_EQ(store.nodeLoops[b].extentSize, 450);
    ASSERT_EQ(dc_deleteLoop(&store, b), 1);
    EXPECT_EQ(freeEntries(), (std::vector<std::pair<int32_t, int32_t>>{{bOffset, 450}}));
    int64_t fileSize = fio_size(store.nodeSwapFile);

    // Grown to 300 points: the freed extent of 450 takes it, its own extent of 150 is free.
    auto grow = [&](int32_t points) {
        NodePoint* buf = nullptr;
        int32_t slot = dc_lockLoop(&store, a, &buf);
        // The resize may move the loop, so from here on only the returned slot and the refreshed
        // buffer count.
        slot = dc_resizeLoop(&store, slot, points, &buf);
        ASSERT_GE(slot, 0);
        for (int32_t i = 0; i < points; ++i)
            buf[i] = pointOf(7, i);
        store.nodeLoops[a].pointSlots = points;
        dc_unlockLoop(&store, slot, DC_SLOT_CHANGED);
        ASSERT_EQ(dc_writeBack(&store, -1), 0);
    };
    // 300 + 50 = 350 points no longer fit the extent of 150. The free one of 450 is taken whole,
    // without splitting off the rest, so the file does not grow.
    grow(300);
    EXPECT_EQ(store.nodeLoops[a].extentOffset, bOffset);
    EXPECT_EQ(store.nodeLoops[a].extentSize, 450);
    EXPECT_EQ(freeEntries(), (std::vector<std::pair<int32_t, int32_t>>{{0, 150}}));
    EXPECT_EQ(fio_size(store.nodeSwapFile), fileSize);

    // Grown past every free extent: a new one at the end, reserved in full.
    grow(600);
    EXPECT_EQ(store.nodeLoops[a].extentOffset, fileSize);
    EXPECT_EQ(store.nodeLoops[a].extentSize, 650);
    EXPECT_EQ(fio_size(store.nodeSwapFile), fileSize + 650 * 12);
    EXPECT_EQ(freeEntries(), (std::vector<std::pair<int32_t, int32_t>>{{0, 150}, {bOffset, 450}}));

    evictAll();
    NodePoint* buf = nullptr;
    ASSERT_GE(dc_lockLoop(&store, a, &buf), 0);
    expectLoopHolds(buf, 600, 7);
}

TEST_F(NodeStoreTest, DeletingALoopRenumbersTheCachedLoopsBehindIt) {
    for (int32_t i = 0; i < 5; ++i)
        addLoop(10 + i, i);
    evictAll();
    NodePoint* buf = nullptr;
    // Locking and unlocking brings just these three loops back into slots, which gives the
    // deletion cached loops to renumber.
    for (int32_t loop : {2, 3, 4})
        dc_unlockLoop(&store, dc_lockLoop(&store, loop, &buf), 0);
    int32_t s2 = slotOf(2), s3 = slotOf(3), s4 = slotOf(4);
    EXPECT_EQ(totals.pointTotal, 10 + 11 + 12 + 13 + 14);
    // The offset is read now because after the deletion entry 2 describes the loop that was number
    // 3.
    int32_t extent = store.nodeLoops[2].extentOffset;

    ASSERT_EQ(dc_deleteLoop(&store, 2), 1);
    EXPECT_EQ(store.nodeLoopCount, 4);
    EXPECT_EQ(store.nodeSlots[s2].flags, 0u);
    EXPECT_EQ(store.nodeSlots[s3].loop, 2);
    EXPECT_EQ(store.nodeSlots[s4].loop, 3);
    EXPECT_EQ(store.nodeLoops[2].pointSlots, 13);
    EXPECT_EQ(store.nodeLoops[3].pointSlots, 14);
    // The freed extent has the 12 points of the deleted loop plus 50 to grow. The total falls by
    // the same 12, from 60 to 48.
    EXPECT_EQ(freeEntries(), (std::vector<std::pair<int32_t, int32_t>>{{extent, 62}}));
    EXPECT_EQ(totals.pointTotal, 10 + 11 + 13 + 14);
    expectLoopHolds(store.nodeSlots[s3].buffer, 13, 3);
    EXPECT_EQ(dc_deleteLoop(&store, 4), DC_E_NO_LOOP);

    // Inserted in front, every cached loop moves up by one.
    int32_t slot = dc_insertLoop(&store, 5, 0, &buf);
    ASSERT_GE(slot, 0);
    EXPECT_EQ(store.nodeSlots[slot].loop, 0);
    EXPECT_EQ(store.nodeSlots[s3].loop, 3);
    EXPECT_EQ(store.nodeSlots[s4].loop, 4);
    // An inserted loop has no place in the swap file until it is first written; -1 stands for
    // that.
    EXPECT_EQ(store.nodeLoops[0].extentOffset, -1);
    EXPECT_EQ(store.nodeLoops[3].pointSlots, 13);
    // The free extent behind the used entries survives the shift made by the insert.
    EXPECT_EQ(freeEntries().size(), 1u);
    dc_unlockLoop(&store, slot, 0);
}

TEST_F(NodeStoreTest, AChangedLoopIsRecountedWithItsFillersAndSelectedRuns) {
    NodePoint* buf = nullptr;
    int32_t slot = dc_insertLoop(&store, 20, -1, &buf);
    const int32_t S = NODE_POINT_SELECTED;
    // Without the code 15 fillers the points read 1, 4, 2, 2, 5, 2, which makes 6 real ones.
    // Selected are 1 and 4, then the second 2 and 5: four points in two runs, parted by the plain
    // 2.
    const int32_t codes[] = {1 | S, 15, 15, 15, 4 | S, 2, 2 | S, 15, 15, 15, 5 | S, 2};
    for (int32_t i = 0; i < 12; ++i)
        buf[i] = NodePoint{codes[i], i, i};
    store.nodeLoops[0].pointSlots = 12;
    // These start values play the part of other loops, so the recount must add to them and not
    // overwrite them.
    totals = {100, 10};
    dc_unlockLoop(&store, slot, DC_SLOT_CHANGED);
    const NodeLoop& e = store.nodeLoops[0];
    EXPECT_EQ(e.realPoints, 6);
    EXPECT_EQ(e.selectedPoints, 4);
    EXPECT_EQ(e.selectedRuns, 2);  // fillers do not break a run
    EXPECT_EQ(totals.pointTotal, 106);
    EXPECT_EQ(totals.selectedTotal, 14);
    EXPECT_EQ(store.nodeSlots[slot].flags, DC_SLOT_USED | DC_SLOT_CHANGED);

    // Recounting replaces the loop's share of the totals; an unchanged unlock counts nothing.
    slot = dc_lockLoop(&store, 0, &buf);
    for (int32_t i = 0; i < 12; ++i)
        buf[i].code &= ~S;
    // The selection is already gone from the buffer, but without the changed flag the counts keep
    // their old values.
    dc_unlockLoop(&store, slot, 0);
    EXPECT_EQ(totals.selectedTotal, 14);
    slot = dc_lockLoop(&store, 0, &buf);
    // Now the recount sees the cleared bits: the loop's old 4 selected points leave the total, 14
    // - 4 + 0 = 10, while 6 real points replace 6.
    dc_unlockLoop(&store, slot, DC_SLOT_CHANGED);
    EXPECT_EQ(totals.pointTotal, 106);
    EXPECT_EQ(totals.selectedTotal, 10);
    EXPECT_EQ(store.nodeLoops[0].selectedRuns, 0);
}

// With every slot holding a loop, the one used longest ago in the smallest fitting class or the
// next larger one gives way; its changes reach the swap file first.
TEST_F(NodeStoreTest, EvictionTakesTheOldestSlotOfTheFittingClassesAndSavesItFirst) {
    // Small loops spill into the larger classes once the 400 slots are taken, so 47 of them fill
    // every slot.
    for (int32_t i = 0; i < 47; ++i)
        addLoop(20, i);
    for (int32_t i = 0; i < 47; ++i)
        ASSERT_EQ(store.nodeSlots[i].flags, DC_SLOT_USED | DC_SLOT_CHANGED) << i;
    // Use times are set by hand to make the age order certain; a lower value means used longer
    // ago.
    for (int32_t i = 0; i < 47; ++i)
        store.nodeSlots[i].lastUse = -1000 + i;
    store.nodeSlots[0].lastUse = -9000;  // the oldest, but of a class two steps too large
    store.nodeSlots[9].lastUse = -5000;  // a 1600 slot
    // Loops were appended in tag order, so this number also serves as the tag when the contents
    // are checked below.
    int32_t evicted = store.nodeSlots[9].loop;
    int32_t extra = addLoop(20, 99);
    EXPECT_EQ(slotOf(extra), 9);
    EXPECT_EQ(slotOf(evicted), -1);
    EXPECT_NE(slotOf(store.nodeSlots[0].loop), -1);

    // A slot of the smallest class is now the oldest candidate. Reading the evicted loop back
    // intact proves that its changes were written before slot 9 was reused.
    store.nodeSlots[20].lastUse = -6000;
    NodePoint* buf = nullptr;
    int32_t slot = dc_lockLoop(&store, evicted, &buf);
    EXPECT_EQ(slot, 20);
    expectLoopHolds(buf, 20, evicted);
}

TEST_F(NodeStoreTest, ALoopWhoseChangesCannotBeSavedKeepsItsSlot) {
    int32_t loops[4];
    for (int32_t i = 0; i < 3; ++i)
        loops[i] = addLoop(6000, i);
    // An old use time makes the first loop the one that yields its 6500 slot to the fourth.
    store.nodeSlots[slotOf(loops[0])].lastUse = -100;
    loops[3] = addLoop(6000, 3);  // pushes the first out
    ASSERT_EQ(slotOf(loops[0]), -1);
    // The duplicate keeps the real swap file open while the store's own descriptor number is
    // pointed elsewhere.
    UniqueFd savedFile(::dup(store.nodeSwapFile));
    const int saved = savedFile.get();
    UniqueFd fullFile(::open("/dev/full", O_RDWR));
    const int full = fullFile.get();
    ASSERT_GE(full, 0);
    // Writes to /dev/full fail with a full-disk error. The store goes on using the same descriptor
    // number and so meets that failure at its next save.
    ASSERT_GE(::dup2(full, store.nodeSwapFile), 0);
    fullFile.reset();

    NodePoint* buf = nullptr;
    // Loading this loop needs a 6500 slot, and all three hold changed loops that cannot be
    // written, so giving one up would lose its only copy.
    EXPECT_EQ(dc_lockLoop(&store, loops[0], &buf), DC_E_SWAP);
    EXPECT_EQ(dc_writeBack(&store, -1), DC_E_SWAP);
    for (int32_t i = 1; i < 4; ++i) {
        int32_t s = slotOf(loops[i]);
        ASSERT_GE(s, 0);
        EXPECT_EQ(store.nodeSlots[s].flags, DC_SLOT_USED | DC_SLOT_CHANGED);
    }
    EXPECT_EQ(dc_module().lockDepth, 0);

    // With the real file back, the changes still marked in the slots can be saved and the same
    // lock succeeds.
    ASSERT_GE(::dup2(saved, store.nodeSwapFile), 0);
    savedFile.reset();
    int32_t slot = dc_lockLoop(&store, loops[0], &buf);
    ASSERT_GE(slot, 0);
    expectLoopHolds(buf, 6000, 0);
    dc_unlockLoop(&store, slot, 0);
    evictAll();
    for (int32_t i = 1; i < 4; ++i) {
        slot = dc_lockLoop(&store, loops[i], &buf);
        expectLoopHolds(buf, 6000, i);
        dc_unlockLoop(&store, slot, 0);
    }
}

TEST_F(NodeStoreTest, ResizingMovesALoopToASlotOfTheNeededSizeWithItsPoints) {
    const struct {
        int32_t points;
        int32_t size;
        int32_t capacity;
    } cases[] = {
        {300, 1000, 1600},  // grows into a larger class
        {300, 320, 400},    // still fits: the slot stays
        {3000, 200, 400},   // a smaller class fits: the points move there
    };
    for (const auto& c : cases) {
        int32_t loop = addLoop(c.points, c.size);
        evictAll();
        NodePoint* buf = nullptr;
        int32_t slot = dc_lockLoop(&store, loop, &buf);
        // For 3000 points resized to 200 the loop is first cut to the 200 that can be kept; when
        // growing from 300 to 1000 it stays at 300.
        store.nodeLoops[loop].pointSlots = std::min(c.points, c.size);
        int32_t moved = dc_resizeLoop(&store, slot, c.size, &buf);
        ASSERT_GE(moved, 0);
        EXPECT_EQ(store.nodeSlots[moved].capacity, c.capacity) << c.size;
        // The loop changes its slot exactly when the needed capacity differs from that of the slot
        // it was in.
        EXPECT_EQ(moved == slot, c.capacity == store.nodeSlots[slot].capacity) << c.size;
        EXPECT_EQ(store.nodeSlots[moved].loop, loop);
        EXPECT_EQ(store.nodeSlots[moved].flags, DC_SLOT_USED | DC_SLOT_LOCKED);
        EXPECT_EQ(buf, store.nodeSlots[moved].buffer);
        expectLoopHolds(buf, std::min(c.points, c.size), c.size);
        // The lock moves along with the loop and is not counted again, so the one unlock must name
        // the new slot.
        EXPECT_EQ(dc_module().lockDepth, 1);
        dc_unlockLoop(&store, moved, 0);
        EXPECT_EQ(slotOf(loop), moved);
    }
}

TEST_F(NodeStoreTest, RenumberingFollowsLoopsMovedInTheTable) {
    for (int32_t i = 0; i < 4; ++i)
        addLoop(10, i);
    int32_t s[4];
    for (int32_t i = 0; i < 4; ++i)
        s[i] = slotOf(i);
    // Loop 2 goes to the front, so 0 and 1 move up by one while 3, behind the old position, keeps
    // its number.
    EXPECT_EQ(dc_renumberForFront(&store, 2), 47);
    EXPECT_EQ(store.nodeSlots[s[2]].loop, 0);
    EXPECT_EQ(store.nodeSlots[s[0]].loop, 1);
    EXPECT_EQ(store.nodeSlots[s[1]].loop, 2);
    EXPECT_EQ(store.nodeSlots[s[3]].loop, 3);

    // A swap of 0 and 1 in two phases: no slot moves twice.
    dc_remapLoopIndex(&store, 0, -1);
    dc_remapLoopIndex(&store, 0, 1);
    dc_remapLoopIndex(&store, 1, 0);
    EXPECT_EQ(store.nodeSlots[s[2]].loop, 1);
    EXPECT_EQ(store.nodeSlots[s[0]].loop, 0);
    // The marks remain on the two slots that neither remap touched, loops 2 and 3.
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(store.nodeSlots[s[i]].flags & DC_SLOT_RENUMBER, i == 1 || i == 3 ? 0x1000u : 0u);
}

}  // namespace
