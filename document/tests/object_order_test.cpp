/*
 * Tests how objects are reordered in a document's list and how attribute reset, hiding and
 * outline-only drawing act on them. Each test starts with three frames, calls a function on the
 * document and then reads the list in both directions, the objects' fields and the fixture's log
 * of repaints, stale caches and window updates. List order is stacking order, with the last object
 * in front. The log adds up over a test, so a check on it covers the earlier calls too unless it
 * was cleared.
 */
#include "document/object_order.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/message_bus.h"
#include "doc_fixture.h"
#include "document/selection.h"
#include "platform/text.h"

namespace {

bool sameRect(const Rect16& a, const Rect16& b) {
    return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

class ObjectOrder : public DocTest {
  protected:
    void SetUp() override {
        DocTest::SetUp();
        for (int i = 0; i < 3; ++i)
            o[i] = add(OBJ_KIND_FRAME, 10.0 * i, 0, 10, 10);
    }
    // The list is linked both ways and ends where the document says.
    void expectList(const std::vector<DocObject*>& want) {
        EXPECT_EQ(list(), want);
        std::vector<DocObject*> back;
        // Walking back from the tail and inserting at the front gives forward order again, so a
        // wrong prev link shows up even when the next links are right.
        for (DocObject* p = doc->lastObject; p; p = p->prev)
            back.insert(back.begin(), p);
        EXPECT_EQ(back, want);
        EXPECT_EQ(doc->firstObject->prev, nullptr);
        EXPECT_EQ(doc->lastObject->next, nullptr);
    }
    DocObject* o[3] = {};
};

TEST_F(ObjectOrder, SwappingTheFirstAndTheLastKeepsTheMiddleOneRelinked) {
    obj_swapOrder(doc.get(), o[0], o[2], 1);
    expectList({o[2], o[1], o[0]});
    EXPECT_EQ(o[1]->prev, o[2]);
    EXPECT_EQ(o[1]->next, o[0]);
    // Both places are repainted.
    ASSERT_EQ(log.invalidated.size(), 2u);
    EXPECT_TRUE(sameRect(log.invalidated[0], o[0]->windowRect));
    EXPECT_TRUE(sameRect(log.invalidated[1], o[2]->windowRect));
}

TEST_F(ObjectOrder, SwappingNeighboursInEitherOrderGivesTheSameList) {
    obj_swapOrder(doc.get(), o[1], o[2], 0);
    expectList({o[0], o[2], o[1]});
    // The list goes from 0,2,1 back to 0,1,2 and then to 0,2,1 again; in both calls the first
    // argument comes later in the list than the second. Between neighbours each one has a link to
    // the other, so a plain exchange of links would make an object point at itself.
    obj_swapOrder(doc.get(), o[1], o[2], 0);
    obj_swapOrder(doc.get(), o[2], o[1], 0);
    expectList({o[0], o[2], o[1]});
    // Without undo nothing is repainted; a swap with itself changes nothing.
    obj_swapOrder(doc.get(), o[0], o[0], 1);
    expectList({o[0], o[2], o[1]});
    EXPECT_TRUE(log.invalidated.empty());
}

TEST_F(ObjectOrder, MovesToTheEndsAndOnePlace) {
    // The steps share one list and each starts from the result of the one before, so their order
    // matters. The numbers in after are indexes into o, from back to front: moving 0 to the front
    // turns 0,1,2 into 1,2,0.
    struct Step {
        void (*move)(Document*, DocObject*, int16_t);
        int which;
        std::vector<int> after;
        bool changes;
    } steps[] = {
        {obj_bringToFront, 0, {1, 2, 0}, true},
        {obj_bringToFront, 0, {1, 2, 0}, false},  // already in front
        {obj_sendToBack, 0, {0, 1, 2}, true},
        {obj_sendToBack, 0, {0, 1, 2}, false},
        {obj_moveForward, 1, {0, 2, 1}, true},
        {obj_moveForward, 1, {0, 2, 1}, false},
        {obj_moveBackward, 2, {2, 0, 1}, true},
        {obj_moveBackward, 2, {2, 0, 1}, false},
    };
    for (const Step& s : steps) {
        log.invalidated.clear();
        s.move(doc.get(), o[s.which], 1);
        expectList({o[s.after[0]], o[s.after[1]], o[s.after[2]]});
        EXPECT_EQ(log.invalidated.size(), s.changes ? 1u : 0u);
    }
    obj_moveForward(doc.get(), nullptr, 1);
    expectList({o[2], o[0], o[1]});
}

TEST_F(ObjectOrder, OneBackOnTheSecondOfTwoExchangesTheEnds) {
    // With two objects left, the one moved is the tail and its neighbour the head, so both of the
    // document's end pointers have to change along with the links.
    obj_delete(doc.get(), o[2], 0, 0);
    obj_moveBackward(doc.get(), o[1], 0);
    EXPECT_EQ(doc->firstObject, o[1]);
    EXPECT_EQ(doc->lastObject, o[0]);
    expectList({o[1], o[0]});
}

TEST_F(ObjectOrder, PlacesInTheList) {
    EXPECT_EQ(obj_indexOf(doc.get(), o[0]), 0);
    EXPECT_EQ(obj_indexOf(doc.get(), o[2]), 2);
    DocObject* frame = doc_createSignFrame(doc.get(), 100, 100);
    EXPECT_EQ(obj_indexOf(doc.get(), frame), -1);
    // The sign frame is not in the list: moves leave the list alone.
    obj_bringToFront(doc.get(), frame, 0);
    obj_swapOrder(doc.get(), frame, o[0], 0);
    expectList({o[0], o[1], o[2]});
}

// Listener that collects the objects whose attributes were reset. The bus hands over the record's
// address as an integer and the vector through the user pointer; returning 0 leaves the message
// unclaimed.
int32_t countResets(uint32_t code, intptr_t data, void* user) {
    if (code == MSG_DRAW_ATTR_RESET)
        static_cast<std::vector<DocObject*>*>(user)->push_back(
            reinterpret_cast<BusRecordHeader*>(data)->object);
    return 0;
}

TEST_F(ObjectOrder, ResetMakesAnArcTextStraightAndKeepsFontAndSize) {
    DocObject* text = add(OBJ_KIND_TEXT, 20, 20, 60, 12);
    text_copy(text->name, sizeof text->name, "ARIAL");
    TextPart& t = text->kindData.text;
    t.arcAngle = 0.6;
    t.italicAngle = 12;
    t.charSpacing = 1.5;
    t.lineSpacing = 1.2;
    text->rotation = 30;
    text->slant = 10;
    text->mirrorX = 1;
    text->widthFactor = 0.8;
    text->perspectiveOn = 1;
    text->perspA = 0.2;
    text->extraContours = 1;
    text->keepOriginal = 0;
    text->flags |= OBJ_F_DISTORTED_ARC | OBJ_F_HIDDEN;
    place(text);
    // A copy taken before the reset, which rebuilds the object and so replaces windowRect.
    const Rect16 before = text->windowRect;
    sel_clear(doc.get());
    sel_add(doc.get(), text, 1);
    doc->flags &= ~DOC_F_MODIFIED;

    ASSERT_EQ(message_initModule(), 0);
    std::vector<DocObject*> announced;
    ListNode* listener = message_register(countResets, MSG_CLASS_DRAW, 0, &announced);
    obj_resetAttributesOfSelection(doc.get());
    message_unregister(listener);
    message_cleanupModule();

    EXPECT_EQ(announced, std::vector<DocObject*>{text});
    EXPECT_EQ(t.arcAngle, 0);
    EXPECT_EQ(t.italicAngle, 0);
    EXPECT_EQ(t.charSpacing, 0);
    EXPECT_EQ(text->rotation, 0);
    EXPECT_EQ(text->slant, 0);
    EXPECT_EQ(text->mirrorX, 0);
    EXPECT_EQ(text->widthFactor, 1.0);
    EXPECT_EQ(text->perspectiveOn, 0);
    EXPECT_EQ(text->perspA, 0);
    EXPECT_EQ(text->extraContours, 0);
    EXPECT_EQ(text->keepOriginal, 1);
    EXPECT_EQ(text->flags & (OBJ_F_DISTORTED_ARC | OBJ_F_HIDDEN), OBJ_F_HIDDEN);
    EXPECT_EQ(text->needsRebuild, 1);
    // Font, size, line spacing and place stay.
    EXPECT_STREQ(text->name, "ARIAL");
    EXPECT_EQ(text->height, 12);
    EXPECT_EQ(t.lineSpacing, 1.2);
    EXPECT_EQ(text->posX, 20);
    // Rebuilt straight, the old and the new area repainted, the cached image dropped.
    EXPECT_EQ(text->handles[2].x, 80);
    EXPECT_EQ(text->handles[2].y, 32);
    ASSERT_EQ(log.invalidated.size(), 2u);
    EXPECT_TRUE(sameRect(log.invalidated[0], before));
    EXPECT_TRUE(sameRect(log.invalidated[1], text->windowRect));
    EXPECT_EQ(log.staleCaches, std::vector<const DocObject*>{text});
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
}

TEST_F(ObjectOrder, HidingImageOnlyHidesOnlyABitmapsImage) {
    DocObject* bitmap = add(OBJ_KIND_BITMAP, 0, 0, 10, 10);
    DocObject* text = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    sel_add(doc.get(), bitmap, 0);
    sel_add(doc.get(), text, 0);
    // A null object means the whole selection. With the image-only argument set, the bitmap gets
    // the image bit while the text is hidden whole.
    EXPECT_EQ(obj_setHidden(doc.get(), nullptr, 1, 1), 0);
    EXPECT_EQ(bitmap->displayFlags & OBJ_D_IMAGE_HIDDEN, OBJ_D_IMAGE_HIDDEN);
    EXPECT_FALSE(bitmap->flags & OBJ_F_HIDDEN);
    EXPECT_TRUE(text->flags & OBJ_F_HIDDEN);
    EXPECT_FALSE(text->displayFlags & OBJ_D_IMAGE_HIDDEN);
    EXPECT_EQ(log.windowUpdates, 1);
    EXPECT_EQ(log.staleCaches.size(), 2u);

    // Hidden without imageOnly the bitmap is hidden whole; the two bits never go together.
    obj_setHidden(doc.get(), bitmap, 1, 0);
    EXPECT_TRUE(bitmap->flags & OBJ_F_HIDDEN);
    EXPECT_FALSE(bitmap->displayFlags & OBJ_D_IMAGE_HIDDEN);
    obj_setHidden(doc.get(), bitmap, 1, 1);
    EXPECT_FALSE(bitmap->flags & OBJ_F_HIDDEN);
    EXPECT_TRUE(bitmap->displayFlags & OBJ_D_IMAGE_HIDDEN);

    // Showing clears both; showing what is shown changes nothing and updates nothing.
    obj_setHidden(doc.get(), nullptr, 0, 0);
    EXPECT_FALSE(bitmap->displayFlags & OBJ_D_IMAGE_HIDDEN);
    EXPECT_FALSE(text->flags & OBJ_F_HIDDEN);
    const int updates = log.windowUpdates;
    obj_setHidden(doc.get(), nullptr, 0, 0);
    EXPECT_EQ(log.windowUpdates, updates);
    sel_clear(doc.get());
    // With no object given and nothing selected there is nothing to act on, which is answered with
    // 1.
    EXPECT_EQ(obj_setHidden(doc.get(), nullptr, 1, 0), 1);
}

TEST_F(ObjectOrder, OutlineOnlyRedrawsEveryTimeItIsSwitchedOnButOffOnlyOnce) {
    // Switching on updates the window even when the flag is already set, switching off only when
    // it was set: the calls 1, 1, 0, 0 bring the count to 1, 2, 3 and leave it at 3.
    const int on[] = {1, 1, 0, 0};
    const int updatesAfter[] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        obj_setOutlineOnly(doc.get(), o[0], int16_t(on[i]));
        EXPECT_EQ(log.windowUpdates, updatesAfter[i]) << i;
        EXPECT_EQ((o[0]->flags & OBJ_F_OUTLINE_ONLY) != 0, on[i] != 0);
    }
}

}  // namespace
