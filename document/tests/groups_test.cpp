/*
 * Checks that grouping, dissolving, undo and the size dialog leave each frame where it was seen. A
 * drawer installed for frames records their transformed corners by object id, and the tests
 * compare such a record from before a step with one from after it. While grouped, a member's
 * position is relative to the group's origin; dissolving turns it back into a place in the
 * document. Groups are looked up by id after undo or redo, because the object itself is deleted
 * and made anew.
 */
#include "document/groups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "document/object_geometry.h"
#include "document/object_transform.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "undo_fixture.h"

namespace {

// The angle factors carry 12 digits.
constexpr double kTol = 1e-6;

// Where each frame was drawn: the corners of its box, through every transform around it.
std::map<int32_t, std::vector<WorldPoint>> gDrawn;
// What the yes/no question answers, and below it how often it was asked; SetUp resets both.
int gAnswer = 1;
int gQuestions = 0;

// Three corners are enough: the transforms are affine, so the fourth corner follows from the
// others. Their order counts, as the dialog test reads index 1 as the bottom right corner.
void drawCorners(Document* doc, DocObject* obj, int16_t) {
    const Box& b = obj->rawBounds;
    std::vector<WorldPoint> corners;
    for (auto [x, y] : {std::pair{b.left, b.bottom}, {b.right, b.bottom}, {b.right, b.top}}) {
        // rawBounds includes the object's position while the transform expects offsets from it, so
        // the position is taken off first.
        double px = x - obj->posX, py = y - obj->posY;
        geo_transformPoint(doc, obj, &px, &py, 0);
        // WorldPoint is initialised with y before x; swapping the two would still pass the before
        // and after comparisons but break the check against x 90.
        corners.push_back(WorldPoint{py, px});
    }
    gDrawn[obj->id] = corners;
}

class Groups : public UndoTest {
  protected:
    void SetUp() override {
        UndoTest::SetUp();
        gDrawn.clear();
        gAnswer = 1;
        gQuestions = 0;
        DocServicesSnapshot s = doc_servicesSnapshot();
        s.kinds[OBJ_KIND_FRAME].draw = drawCorners;
        s.question.askYesNo = [](int defaultYes, const char*) {
            EXPECT_EQ(defaultYes, 1);
            ++gQuestions;
            return gAnswer;
        };
        ASSERT_EQ(doc_installSnapshot(&s), 0);
    }
    // Adds in the order given, which is the order the tests later expect from selected().
    void select(std::initializer_list<DocObject*> objects) {
        sel_clear(doc.get());
        for (DocObject* o : objects)
            sel_add(doc.get(), o, 0);
    }
    // Boxes from x 10 to 30, y 10 to 20 and from x 40 to 50, y 0 to 5, grouped.
    DocObject* groupOfTwo(DocObject** a, DocObject** b, uint32_t flags = 0) {
        // Only what the caller left null is created, so a test can pass frames it has already
        // drawn.
        if (!*a) *a = add(OBJ_KIND_FRAME, 10, 10, 20, 10);
        if (!*b) *b = add(OBJ_KIND_FRAME, 40, 0, 10, 5);
        select({*a, *b});
        EXPECT_EQ(grp_groupSelection(doc.get(), flags, -1), GRP_OK);
        // Grouping leaves the new group as the only selected object, so the head of the selection
        // is the group.
        return doc->selection;
    }
    // Draws only objects outside any group, as members are drawn through their group. The result
    // is a copy, so a record taken earlier survives the next call.
    std::map<int32_t, std::vector<WorldPoint>> drawnNow() {
        gDrawn.clear();
        for (DocObject* o = doc->firstObject; o; o = o->next)
            if (!(o->flags & OBJ_F_GROUP_MEMBER)) obj_draw(doc.get(), o, 1);
        return gDrawn;
    }
    // Equal sizes together with every wanted id being found mean both maps hold the same ids. A
    // failed ASSERT leaves only this helper, not the test that called it.
    static void expectSamePlaces(const std::map<int32_t, std::vector<WorldPoint>>& want,
                                 const std::map<int32_t, std::vector<WorldPoint>>& got) {
        ASSERT_EQ(want.size(), got.size());
        for (const auto& [id, corners] : want) {
            ASSERT_EQ(got.count(id), 1u) << id;
            for (size_t i = 0; i < corners.size(); ++i) {
                EXPECT_NEAR(got.at(id)[i].x, corners[i].x, 1e-6) << id << " corner " << i;
                EXPECT_NEAR(got.at(id)[i].y, corners[i].y, 1e-6) << id << " corner " << i;
            }
        }
    }
};

// The members' common box runs from x 10 to 50 and y 0 to 20, which gives the group its position
// (10, 0) and size 40 x 20. Taking that origin off moves A from (10, 10) to (0, 10) and B from
// (40, 0) to (30, 0).
TEST_F(Groups, GroupingPlacesTheGroupOnTheMembersBoxAndDrawsThemWhereTheyWere) {
    DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 20, 10);
    DocObject* b = add(OBJ_KIND_FRAME, 40, 0, 10, 5);
    const auto before = drawnNow();
    DocObject* g = groupOfTwo(&a, &b, GRP_F_UNDO);
    ASSERT_EQ(g->kind, OBJ_KIND_GROUP);
    EXPECT_EQ(selected(), std::vector<DocObject*>{g});
    EXPECT_EQ(doc->lastObject, g);  // in front of its members
    EXPECT_DOUBLE_EQ(g->posX, 10);
    EXPECT_DOUBLE_EQ(g->posY, 0);
    EXPECT_DOUBLE_EQ(g->width, 40);
    EXPECT_DOUBLE_EQ(g->height, 20);
    // The size at the time of grouping is kept apart from width and height; the quotient of the
    // two is the group's scale, here 40 / 40 = 1.
    EXPECT_DOUBLE_EQ(g->kindData.group.groupWidth, 40);
    EXPECT_DOUBLE_EQ(g->kindData.group.groupHeight, 20);
    EXPECT_EQ(g->kindData.group.memberCount, 2);
    for (auto [m, x, y] : {std::tuple{a, 0.0, 10.0}, {b, 30.0, 0.0}}) {
        EXPECT_TRUE(m->flags & OBJ_F_GROUP_MEMBER);
        EXPECT_EQ(m->groupId, g->id);
        EXPECT_DOUBLE_EQ(m->posX, x);
        EXPECT_DOUBLE_EQ(m->posY, y);
    }
    EXPECT_EQ(ulog.titles[UNDO_MENU_UNDO].find("Gruppieren") != std::string::npos, true);
    expectSamePlaces(before, drawnNow());
}

// The second frame exists but is not selected, so it must not be drawn into a group. Even with
// GRP_F_UNDO the refusal records no undo step.
TEST_F(Groups, GroupingOneObjectChangesNothing) {
    DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 20, 10);
    add(OBJ_KIND_FRAME, 40, 0, 10, 5);
    select({a});
    EXPECT_EQ(grp_groupSelection(doc.get(), GRP_F_UNDO, -1), GRP_ERR_NOT_DONE);
    EXPECT_EQ(doc->objectCount, 2);
    EXPECT_EQ(selected(), std::vector<DocObject*>{a});
    EXPECT_EQ(a->flags & OBJ_F_GROUP_MEMBER, 0u);
    EXPECT_EQ(state()->top, 0);
}

// Turning by 90 degrees takes a member's (x, y) to (-y, x) around the group's origin at (10, 0):
// A's (0, 10) becomes (0, 0) and B's (30, 0) becomes (10, 30). Doubling the height takes A's y
// from 10 to 20, its height from 10 to 20 and its contour distance from 1.5 to 3.
TEST_F(Groups, DissolvingComposesTheGroupsPlacementIntoEachMember) {
    struct Member {
        double x, y, rotation, width, height, distance;
    };
    struct Case {
        const char* name;
        double rotation, heightScale;
        Member a, b;
    };
    // Members: A at (0, 10) 20 x 10, B at (30, 0) 10 x 5 in a group at (10, 0) of 40 x 20; A has
    // additional contours 1.5 mm out.
    const Case cases[] = {
        {"unchanged", 0, 1, {10, 10, 0, 20, 10, 1.5}, {40, 0, 0, 10, 5, 0}},
        {"turned by 90", 90, 1, {0, 0, 90, 20, 10, 1.5}, {10, 30, 90, 10, 5, 0}},
        {"twice as high", 0, 2, {10, 20, 0, 20, 20, 3.0}, {40, 0, 0, 10, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DocObject *a = nullptr, *b = nullptr;
        DocObject* g = groupOfTwo(&a, &b);
        // Set after grouping, so the distance is in the group's units and has to be scaled when
        // the group is dissolved.
        a->extraContours = 1;
        a->contourDistances[0] = 1.5;
        g->rotation = c.rotation;
        g->height *= c.heightScale;
        // The group's own boxes come first, then the members are brought up to date, and only then
        // is the reference drawing taken.
        place(g);
        grp_updateMembers(doc.get(), g);
        const auto drawn = drawnNow();

        // Kept because g no longer exists once the group is dissolved.
        const int32_t id = g->id;
        ASSERT_EQ(grp_ungroup(doc.get(), g, 1), GRP_OK);
        EXPECT_EQ(obj_findById(doc.get(), id), nullptr);
        EXPECT_EQ(selected(), (std::vector<DocObject*>{a, b}));
        for (auto [m, want] : {std::pair{a, c.a}, {b, c.b}}) {
            EXPECT_EQ(m->flags & OBJ_F_GROUP_MEMBER, 0u);
            EXPECT_EQ(m->groupId, 0);
            EXPECT_NEAR(m->posX, want.x, kTol);
            EXPECT_NEAR(m->posY, want.y, kTol);
            EXPECT_NEAR(m->rotation, want.rotation, kTol);
            EXPECT_NEAR(m->slant, 0, kTol);
            // The visible width is the product; checking it leaves open how the group's scale is
            // split between width and factor.
            EXPECT_NEAR(m->width * m->widthFactor, want.width, kTol);
            EXPECT_NEAR(m->height, want.height, kTol);
            EXPECT_NEAR(m->contourDistances[0], want.distance, kTol);
        }
        expectSamePlaces(drawn, drawnNow());
        // With a null object the selection is deleted. Dissolving left both frames selected, so
        // the next case starts with an empty document.
        obj_delete(doc.get(), nullptr, 0, 1);
    }
}

// A width of 0 gives no ratio to derive a width factor from: dividing new by old width would be 0
// / 0. The member must still be released, turned and keep a finite factor.
TEST_F(Groups, AMemberWithoutWidthIsReleasedWithTheOthers) {
    DocObject* box = add(OBJ_KIND_FRAME, 10, 10, 20, 10);
    DocObject* line = add(OBJ_KIND_FRAME, 60, 0, 0, 10);  // vertical line
    select({box, line});
    ASSERT_EQ(grp_groupSelection(doc.get(), 0, -1), GRP_OK);
    DocObject* g = doc->selection;
    g->rotation = 90;
    place(g);

    ASSERT_EQ(grp_ungroup(doc.get(), g, 1), GRP_OK);
    EXPECT_EQ(selected(), (std::vector<DocObject*>{box, line}));
    EXPECT_EQ(line->flags & OBJ_F_GROUP_MEMBER, 0u);
    EXPECT_EQ(line->groupId, 0);
    // It stood at (50, 0) in the group at (10, 0): turned by 90 degrees around the group's origin.
    EXPECT_NEAR(line->posX, 10, kTol);
    EXPECT_NEAR(line->posY, 50, kTol);
    EXPECT_NEAR(line->rotation, 90, kTol);
    EXPECT_NEAR(line->width, 0, kTol);
    EXPECT_NEAR(line->height, 10, kTol);
    EXPECT_TRUE(std::isfinite(line->widthFactor));
    // Turned by 90 degrees, the line of height 10 runs from (10, 50) to the left and ends at (0,
    // 50).
    EXPECT_NEAR(line->bounds.left, 0, kTol);
    EXPECT_NEAR(line->bounds.top, 50, kTol);
}

// A symbol whose library is missing was never drawn: its box is an empty point, its size is
// still its own.
TEST_F(Groups, ASymbolNeverDrawnKeepsItsWidthWhenItsGroupIsDissolved) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        DocObject* symbol = add(OBJ_KIND_SYMBOL, 10, 10, 20, 10);
        // Makes sure the case is the intended one: the box has no extent, so the width can only
        // come from the object's own size.
        ASSERT_EQ(symbol->rawBounds.left, symbol->rawBounds.right);
        DocObject* box = add(OBJ_KIND_FRAME, 40, 0, 10, 5);
        select({symbol, box});
        ASSERT_EQ(grp_groupSelection(doc.get(), 0, -1), GRP_OK);
        DocObject* g = doc->selection;
        // Only the width is scaled, so 20 becomes 40 in the second round while height and y stay
        // as they were.
        g->width *= scale;
        place(g);

        ASSERT_EQ(grp_ungroup(doc.get(), g, 1), GRP_OK);
        EXPECT_EQ(symbol->flags & OBJ_F_GROUP_MEMBER, 0u);
        EXPECT_NEAR(symbol->width * symbol->widthFactor, 20 * scale, kTol);
        EXPECT_NEAR(symbol->height, 10, kTol);
        EXPECT_NEAR(symbol->posX, 10, kTol);  // the group's origin is the symbol's
        EXPECT_NEAR(symbol->posY, 10, kTol);
        EXPECT_NEAR(symbol->rotation, 0, kTol);
        obj_deleteAll(doc.get());
    }
}

// A refusal must leave the mirror, the membership and the undo stack alone; consent dissolves the
// group in a single undo step and drops the mirror.
TEST_F(Groups, DissolvingAMirroredGroupAsksFirst) {
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        DocObject *a = nullptr, *b = nullptr;
        DocObject* g = groupOfTwo(&a, &b);
        g->mirrorX = 1;
        gAnswer = answer;
        // Both rounds run under one SetUp, so the count is reset here.
        gQuestions = 0;
        // Compared as a difference, so steps left by the first round do not matter.
        const int32_t steps = state()->top;
        EXPECT_EQ(grp_ungroup(doc.get(), g, 1), answer ? GRP_OK : GRP_ERR_NOT_DONE);
        EXPECT_EQ(gQuestions, 1);
        if (!answer) {
            EXPECT_EQ(g->mirrorX, 1);
            EXPECT_EQ(a->groupId, g->id);
            EXPECT_EQ(state()->top, steps);
        } else {
            EXPECT_EQ(a->groupId, 0);
            // Without the mirror the members come back as they were.
            EXPECT_NEAR(a->posX, 10, kTol);
            EXPECT_NEAR(b->posX, 40, kTol);
            EXPECT_EQ(state()->top, steps + 1);
        }
        // After a refusal the group still stands, after consent two loose frames do; selecting
        // everything clears up either outcome.
        sel_selectAll(doc.get());
        obj_delete(doc.get(), nullptr, 0, 1);
    }
}

// Undo deletes the group, but the members stay the same objects, so a and b remain usable while g
// does not. Redo must bring the old id back, as the members' groupId refers to it.
TEST_F(Groups, UndoAndRedoOfGroupingKeepTheGroupsId) {
    DocObject *a = nullptr, *b = nullptr;
    DocObject* g = groupOfTwo(&a, &b, GRP_F_UNDO);
    const int32_t id = g->id;

    undo_undo(doc.get());
    EXPECT_EQ(obj_findById(doc.get(), id), nullptr);
    EXPECT_EQ(doc->objectCount, 2);
    EXPECT_EQ(selected(), (std::vector<DocObject*>{a, b}));
    EXPECT_NEAR(a->posX, 10, kTol);
    EXPECT_NEAR(a->posY, 10, kTol);

    undo_redo(doc.get());
    DocObject* again = obj_findById(doc.get(), id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->kind, OBJ_KIND_GROUP);
    EXPECT_EQ(selected(), std::vector<DocObject*>{again});
    EXPECT_EQ(a->groupId, id);
    EXPECT_EQ(b->groupId, id);
    // Relative to the group's origin at x 10 again.
    EXPECT_NEAR(a->posX, 0, kTol);
    EXPECT_NEAR(b->posX, 30, kTol);
}

// The group is turned and stretched to twice its natural height of 20 before it is dissolved. Undo
// must return both to the group and give the members their plain values back, not apply the
// placement twice.
TEST_F(Groups, UndoOfDissolvingMakesTheGroupAgainAroundItsMembers) {
    DocObject *a = nullptr, *b = nullptr;
    DocObject* g = groupOfTwo(&a, &b);
    g->rotation = 90;
    g->height = 40;
    place(g);
    grp_updateMembers(doc.get(), g);
    const int32_t id = g->id;
    // Serves as reference for both directions, since neither undo nor redo may move anything on
    // the drawing.
    const auto drawn = drawnNow();

    ASSERT_EQ(grp_ungroup(doc.get(), g, 1), GRP_OK);
    undo_undo(doc.get());
    DocObject* again = obj_findById(doc.get(), id);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(selected(), std::vector<DocObject*>{again});
    EXPECT_NEAR(again->rotation, 90, kTol);
    EXPECT_NEAR(again->height, 40, kTol);
    EXPECT_EQ(again->kindData.group.memberCount, 2);
    EXPECT_TRUE(a->flags & OBJ_F_GROUP_MEMBER);
    EXPECT_NEAR(a->posX, 0, kTol);
    EXPECT_NEAR(a->posY, 10, kTol);
    EXPECT_NEAR(a->rotation, 0, kTol);
    expectSamePlaces(drawn, drawnNow());

    undo_redo(doc.get());
    EXPECT_EQ(obj_findById(doc.get(), id), nullptr);
    EXPECT_NEAR(a->rotation, 90, kTol);
    expectSamePlaces(drawn, drawnNow());
}

TEST_F(Groups, TheDialogScalesTheGroupAndLeavesTheMembers) {
    DocObject *a = nullptr, *b = nullptr;
    DocObject* g = groupOfTwo(&a, &b);
    DocServicesSnapshot s = doc_servicesSnapshot();
    // Stands in for a user who doubles the width and confirms. The natural width offered is the
    // one stored at grouping, not the current one.
    s.dialog.objectGeometryDialog = [](Document*, ObjectGeometryValues* v) {
        EXPECT_EQ(v->labelId, RES_STR_GROUP_LABEL);
        EXPECT_STREQ(v->content, "2 Objekte");
        EXPECT_DOUBLE_EQ(v->naturalWidth, 40);
        v->width *= 2;
        return 1;
    };
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    EXPECT_EQ(grp_editGroup(doc.get(), g), 1);
    EXPECT_DOUBLE_EQ(g->width, 80);
    // Unchanged, so 80 / 40 = 2 becomes the scale that reaches the members when they are drawn.
    EXPECT_DOUBLE_EQ(g->kindData.group.groupWidth, 40);
    EXPECT_DOUBLE_EQ(a->width, 20);
    EXPECT_DOUBLE_EQ(b->posX, 30);
    // Called only to refill gDrawn.
    drawnNow();
    // B's right edge at 30 + 10 in the group's units now lies at 10 + 2 * 40.
    EXPECT_NEAR(gDrawn[b->id][1].x, 90, 1e-6);
    // The group was made without GRP_F_UNDO, so the one step is the dialog's.
    EXPECT_EQ(state()->top, 1);
}

}  // namespace
