/*
 * Drives the selection functions on a small document built by the fixture and checks the selection
 * list, its head, the count and the marks or updates logged on the way. Tests add objects with
 * DocTest's helpers, select by click, by Tab or directly, then read the result through selected(),
 * which lists the head first. Objects held by others and group members carry flags that keep them
 * out of direct selection, and several tests set those flags by hand. Logged marks add up within a
 * test, so the log is cleared before a step whose marks are counted alone.
 */
#include "document/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "doc_fixture.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "platform/text.h"

namespace {

class Selection : public DocTest {
  protected:
    // A click at the world point (one pixel per millimetre, y 400 at the window's top).
    int clickAt(double x, double y, bool shift) {
        // The click is given twice, in world units and in window pixels, and both must name the
        // same spot. Point16 takes the vertical value first, and the window counts downwards: a
        // click at (110, 20) becomes {380, 110}.
        doc->cursorX = x;
        doc->cursorY = y;
        doc->cursorPoint = Point16{int16_t(400 - y), int16_t(x)};
        doc->shiftDown = shift;
        return sel_selectAtCursor(doc.get());
    }
    void colour(DocObject* obj, const char* name) {
        text_copy(obj->colourEntry.name, sizeof obj->colourEntry.name, name);
    }
};

TEST_F(Selection, ShiftClickSelectsThenDeselects) {
    DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    DocObject* b = add(OBJ_KIND_FRAME, 100, 10, 40, 20);
    EXPECT_EQ(clickAt(20, 20, false), 1);
    EXPECT_EQ(clickAt(110, 20, true), 1);
    // The object clicked last becomes the head, so b stands before a, and prevSelection keeps the
    // head it replaced.
    EXPECT_EQ(selected(), (std::vector<DocObject*>{b, a}));
    EXPECT_EQ(doc->prevSelection, a);
    // Selecting a and b has logged marks already; without this the eight marks below could not be
    // put down to the deselection.
    log.handleMarks.clear();
    EXPECT_EQ(clickAt(110, 20, true), 0);
    EXPECT_EQ(selected(), std::vector<DocObject*>{a});
    EXPECT_EQ(doc->selectionCount, 1);
    EXPECT_EQ(log.handleMarks.size(), 8u);  // its handles erased
    // Empty space: with Shift the selection stays, without it goes.
    EXPECT_EQ(clickAt(300, 300, true), 0);
    EXPECT_EQ(selected(), std::vector<DocObject*>{a});
    EXPECT_EQ(clickAt(300, 300, false), 0);
    EXPECT_TRUE(selected().empty());
    EXPECT_EQ(doc->prevSelection, nullptr);
}

TEST_F(Selection, TheClickTakesTheObjectWithTheNearestEdge) {
    DocObject* big = add(OBJ_KIND_FRAME, 0, 0, 100, 100);
    // Every edge of the two frames lies equally far from any click, so only the stacking order can
    // decide, and the later object is in front.
    DocObject* same = add(OBJ_KIND_FRAME, 0, 0, 100, 100);
    clickAt(50, 50, false);
    EXPECT_EQ(doc->selection, same);  // the front one of two alike
    obj_delete(doc.get(), same, 0, 0);

    DocObject* small = add(OBJ_KIND_FRAME, 40, 40, 20, 20);
    sel_add(doc.get(), small, 1);
    obj_sendToBack(doc.get(), small, 0);  // now behind the big one
    // Distances decide before stacking: the left edge of the small frame at x 40 is 5 away, while
    // the nearest edge of the big one, at x 0, is 45 away.
    clickAt(45, 50, false);
    EXPECT_EQ(doc->selection, small);  // its left edge is nearer than any of the big one's
    // Here the big frame's left edge is 5 away, and the point lies outside the small frame, which
    // starts at x 40.
    clickAt(5, 50, false);
    EXPECT_EQ(doc->selection, big);
}

TEST_F(Selection, TabWrapsAroundAndSkipsWhatCannotBeSelected) {
    DocObject* a = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* held = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    held->flags |= OBJ_F_INTERNAL | OBJ_F_PATH_TEXT;
    DocObject* b = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* member = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    member->flags |= OBJ_F_GROUP_MEMBER;
    // Forward from an empty selection gives a, then b past the held text, then a again past the
    // member and round the end. Backwards from a wraps to b, then returns to a. Each step replaces
    // the selection instead of adding to it.
    const struct {
        int16_t forward;
        DocObject* want;
    } steps[] = {{1, a}, {1, b}, {1, a}, {0, b}, {0, a}};
    for (const auto& s : steps) {
        EXPECT_EQ(sel_selectNext(doc.get(), s.forward), 1);
        EXPECT_EQ(selected(), std::vector<DocObject*>{s.want});
    }
    EXPECT_EQ(log.statusUpdates, 5);
    EXPECT_EQ(log.menuUpdates, 5);
    // The member flag was set by hand with no group behind it, so it is taken off before the
    // fixture tears the document down.
    member->flags &= ~OBJ_F_GROUP_MEMBER;
}

TEST_F(Selection, SameColourMatchesTheNameOnly) {
    DocObject* head = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* sameName = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* sameValues = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* refused = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    colour(head, "Rot");
    // The numeric colour is a decoy: sameValues shares it with the head under another name and
    // must stay out, while sameName differs in it and must come in.
    head->colour = 0xFF0000;
    colour(sameName, "Rot");
    sameName->colour = 0x00FF00;
    colour(sameValues, "Signalrot");
    sameValues->colour = 0xFF0000;
    colour(refused, "Rot");
    refused->restrictions |= OBJ_NO_COLOUR;
    // With nothing selected there is no head to take a colour name from, so the selection stays
    // empty.
    sel_selectSameColour(doc.get());
    EXPECT_TRUE(selected().empty());

    sel_add(doc.get(), head, 1);
    sel_selectSameColour(doc.get());
    EXPECT_EQ(selected(), (std::vector<DocObject*>{sameName, head}));
    // A head that refuses colour changes starts nothing.
    sel_clear(doc.get());
    sel_add(doc.get(), refused, 1);
    sel_selectSameColour(doc.get());
    EXPECT_EQ(selected(), std::vector<DocObject*>{refused});
}

TEST_F(Selection, SelectAllAndInvertLeaveHeldTextsAndMembersOut) {
    DocObject* path = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    DocObject* text = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    text->flags |= OBJ_F_INTERNAL | OBJ_F_PATH_TEXT;
    DocObject* frame = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    sel_selectAll(doc.get());
    EXPECT_EQ(selected(), (std::vector<DocObject*>{frame, path}));
    EXPECT_FALSE(sel_isSelected(doc.get(), text));
    // Eight marks each for the path and the frame; a mark for the held text would raise the sum.
    EXPECT_EQ(log.handleMarks.size(), 16u);

    sel_remove(doc.get(), frame);
    // Inverting {path} gives {frame} and inverting again gives {path}. The held text appears in
    // neither, so an inversion does not simply flip every object.
    sel_invert(doc.get());
    EXPECT_EQ(selected(), std::vector<DocObject*>{frame});
    sel_invert(doc.get());
    EXPECT_EQ(selected(), std::vector<DocObject*>{path});
    EXPECT_EQ(doc->selectionCount, 1);
}

TEST_F(Selection, CountsWithAndWithoutMembers) {
    // A group of a text, a shape holding a text and a group of three.
    DocObject* t = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    DocObject* shape = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    // No text object is made for the shape; the flag alone makes the member count one higher.
    shape->flags |= OBJ_F_HOLDS_SHAPE_TEXT;
    DocObject* inner = obj_new(doc.get(), OBJ_KIND_GROUP);
    for (int i = 0; i < 3; ++i) {
        DocObject* m = add(OBJ_KIND_FRAME, 0, 0, 5, 5);
        m->groupId = inner->id;
        m->flags |= OBJ_F_GROUP_MEMBER;
    }
    // Members need their group id and flag before the relink, and the inner group is complete
    // before it becomes a member itself.
    grp_relinkMembers(doc.get(), inner);
    DocObject* group = obj_new(doc.get(), OBJ_KIND_GROUP);
    for (DocObject* m : {t, shape, inner}) {
        m->groupId = group->id;
        m->flags |= OBJ_F_GROUP_MEMBER;
    }
    grp_relinkMembers(doc.get(), group);
    // The text, the shape and its held text make 3, the inner group and its three frames 4,
    // together 7.
    EXPECT_EQ(grp_countMembers(doc.get(), group), 7);

    DocObject* single = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    sel_add(doc.get(), group, 0);
    sel_add(doc.get(), single, 0);
    EXPECT_EQ(sel_count(doc.get(), 0), 2);
    // Without members the group and the single frame count 2. With them it is the group itself,
    // its 7 members and the single frame: 1 + 7 + 1 = 9.
    EXPECT_EQ(sel_count(doc.get(), 1), 9);
    EXPECT_TRUE(sel_hasSeveral(doc.get()));
    EXPECT_TRUE(sel_hasKind(doc.get(), nullptr, OBJ_KIND_GROUP));
    // The group contains a text, but only the selected objects themselves are looked at, not their
    // members.
    EXPECT_FALSE(sel_hasKind(doc.get(), nullptr, OBJ_KIND_TEXT));
    // Groups refuse shadows; the check finds it on any selected object.
    EXPECT_TRUE(sel_hasRestriction(doc.get(), nullptr, OBJ_NO_SHADOW));
    // Given an object, the check covers that one alone; the group selected beside it no longer
    // counts. Null stands for the whole selection.
    EXPECT_FALSE(sel_hasRestriction(doc.get(), single, OBJ_NO_SHADOW));
    shape->flags &= ~OBJ_F_HOLDS_SHAPE_TEXT;
}

TEST_F(Selection, BoxesOfTheSelectionAndOfEverything) {
    DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    DocObject* b = add(OBJ_KIND_FRAME, 60, 0, 10, 10);
    Box box{};
    EXPECT_EQ(sel_getBox(doc.get(), &box), 0);
    // Nothing selected: the page.
    sel_getBounds(&box, doc.get(), 0);
    EXPECT_EQ(box.top, 100);
    EXPECT_EQ(box.right, 200);
    sel_add(doc.get(), a, 0);
    ASSERT_EQ(sel_getBox(doc.get(), &box), 1);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.top, 30);
    // The last argument 1 takes all objects though only a is selected: b supplies the bottom 0 and
    // the right side 60 + 10 = 70, a the left side 10.
    sel_getBounds(&box, doc.get(), 1);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 0);
    EXPECT_EQ(box.right, 70);
    const Rect16 r = sel_getWindowRect(doc.get(), 1);
    EXPECT_EQ(r.left, a->windowRect.left);
    EXPECT_EQ(r.right, b->windowRect.right);
    // Window coordinates grow downwards, so b, the lower object in the world, gives the larger
    // bottom value.
    EXPECT_EQ(r.bottom, b->windowRect.bottom);
}

TEST_F(Selection, HandlesAreDrawnInsideTheViewOriginFilled) {
    DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    DocObject* b = add(OBJ_KIND_FRAME, 590, 10, 40, 20);  // its right side lies outside
    sel_add(doc.get(), a, 0);
    sel_add(doc.get(), b, 0);
    sel_drawHandles(doc.get(), nullptr, nullptr);
    // All eight handles of a are visible, but only the three on b's left side at x 590; those at
    // its middle and right side fall outside the view. One mark per object is filled, hence two.
    ASSERT_EQ(log.handleMarks.size(), 8u + 3u);
    EXPECT_EQ(std::count(log.filledMarks.begin(), log.filledMarks.end(), true), 2);
    // Handle 6 of a: two pixels each way, one more to the right.
    const Rect16 origin = log.handleMarks[6];
    // The corner (10, 10) lies at 10 across and 400 - 10 = 390 down, so the mark spans 8 to 13 and
    // 387 to 392.
    EXPECT_EQ(origin.left, 8);
    EXPECT_EQ(origin.right, 13);
    EXPECT_EQ(origin.top, 387);
    EXPECT_EQ(origin.bottom, 392);
    // The head being placed draws itself.
    log.handleMarks.clear();
    // Adding b with 0 left a as the head, so a's eight marks drop out and b's three remain.
    doc->placementPending = 1;
    sel_drawHandles(doc.get(), nullptr, nullptr);
    EXPECT_EQ(log.handleMarks.size(), 3u);
}

}  // namespace
