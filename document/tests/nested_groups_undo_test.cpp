// Groups inside groups through the commands that record whole objects for undo (delete, cut,
// duplicate, grouping and dissolving, order and moves): every undo gives back the saved file of
// the state before the command and every redo the one after it, with the member chains and the
// selection linked as the document reader links them.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "document/clipboard.h"
#include "document/groups.h"
#include "document/object_copy.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo_records.h"
#include "platform/paths.h"
#include "saved_files.h"
#include "undo_fixture.h"

namespace {

class NestedGroupsUndo : public UndoTest {
  protected:
    // The document as the writer saves it, through a file of its own.
    std::string saved() {
        const std::string path =
            path_join(scratch.base, "state" + std::to_string(++saves_) + ".KAL");
        return kaltest::savedFile(doc.get(), path);
    }
    void select(const std::vector<DocObject*>& objects) {
        sel_clear(doc.get());
        for (DocObject* o : objects)
            sel_add(doc.get(), o, 0);
    }
    // Groups the objects with undo; the new group.
    DocObject* group(const std::vector<DocObject*>& objects) {
        select(objects);
        EXPECT_EQ(grp_groupSelection(doc.get(), GRP_F_UNDO, -1), GRP_OK);
        return doc->selection;
    }
    // The frames for groups of that depth.
    std::vector<DocObject*> frames(int depth) {
        std::vector<DocObject*> out{add(OBJ_KIND_FRAME, 10, 10, 20, 10),
                                    add(OBJ_KIND_FRAME, 40, 0, 10, 5)};
        for (int level = 2; level <= depth; ++level)
            out.push_back(add(OBJ_KIND_FRAME, 20.0 * level, 40, 10, 10));
        return out;
    }
    // (a b) c for three frames, ((a b) c) d for four; each grouping one undo step. The outermost
    // group.
    DocObject* nest(const std::vector<DocObject*>& f) {
        DocObject* g = group({f[0], f[1]});
        for (size_t i = 2; i < f.size(); ++i)
            g = group({g, f[i]});
        return g;
    }
    // Cut as its command does: the clipboard block, then the deletion under its own name.
    void cut() {
        std::vector<uint8_t> block(clip_measureSelection(doc.get()));
        ASSERT_EQ(clip_writeSelection(doc.get(), block.data(), block.size()), 1);
        obj_deleteWithUndo(doc.get(), nullptr, UNDO_CUT);
    }

    // Each group's chain holds exactly the objects that name it, in list order, and ends there;
    // the selection holds only top-level objects. Every group is drawn (a chain that runs into
    // itself would never end).
    void expectLinked() {
        size_t objects = 0;
        for (DocObject* o = doc->firstObject; o; o = o->next)
            ++objects;
        for (DocObject* g = doc->firstObject; g; g = g->next) {
            if (g->kind != OBJ_KIND_GROUP) continue;
            std::vector<DocObject*> named, chain;
            for (DocObject* o = doc->firstObject; o; o = o->next)
                if (o != g && o->groupId == g->id) named.push_back(o);
            DocObject* prev = nullptr;
            for (DocObject* m = g->kindData.group.firstMember; m && chain.size() <= objects;
                 m = m->chainNext) {
                EXPECT_EQ(m->chainPrev, prev) << "member " << m->id << " of " << g->id;
                EXPECT_TRUE(m->flags & OBJ_F_GROUP_MEMBER);
                chain.push_back(m);
                prev = m;
            }
            EXPECT_EQ(chain, named) << "group " << g->id;
            EXPECT_EQ(g->kindData.group.lastMember, chain.empty() ? nullptr : chain.back());
            EXPECT_EQ(g->kindData.group.memberCount, int32_t(chain.size()));
        }
        size_t selectedCount = 0;
        for (DocObject* o = doc->selection; o && selectedCount <= objects; o = o->chainNext) {
            EXPECT_FALSE(o->flags & OBJ_F_GROUP_MEMBER) << "selected member " << o->id;
            ++selectedCount;
        }
        EXPECT_EQ(int32_t(selectedCount), doc->selectionCount);
        if (HasFailure()) return;
        for (DocObject* o = doc->firstObject; o; o = o->next)
            if (!(o->flags & OBJ_F_GROUP_MEMBER)) obj_draw(doc.get(), o, 1);
    }

    int saves_ = 0;
};

TEST_F(NestedGroupsUndo, DeleteAndCutOfNestedGroupsUndoRedoAndDissolve) {
    for (int depth : {2, 3})
        for (bool cutting : {false, true}) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << (cutting ? " cut" : " delete"));
            obj_deleteAll(doc.get());
            undo_reset(doc.get());
            const std::vector<DocObject*> f = frames(depth);
            const std::string loose = saved();
            DocObject* outer = nest(f);
            const int32_t outerId = outer->id;
            const std::string grouped = saved();
            add(OBJ_KIND_FRAME, 150, 50, 5, 5);  // a bystander behind the group
            const std::string withBystander = saved();
            select({outer});
            if (cutting)
                cut();
            else
                obj_deleteWithUndo(doc.get(), nullptr, UNDO_DELETE);
            const std::string gone = saved();
            EXPECT_EQ(doc->objectCount, 1);

            for (int round = 0; round < 2; ++round) {
                undo_undo(doc.get());
                expectLinked();
                EXPECT_TRUE(kaltest::sameFile(saved(), withBystander));
                ASSERT_NE(doc->selection, nullptr);
                EXPECT_EQ(doc->selection->id, outerId);
                undo_redo(doc.get());
                expectLinked();
                EXPECT_TRUE(kaltest::sameFile(saved(), gone));
            }
            undo_undo(doc.get());
            outer = obj_findById(doc.get(), outerId);
            ASSERT_NE(outer, nullptr);

            // Dissolved and back, then every grouping undone and redone.
            ASSERT_EQ(grp_ungroup(doc.get(), outer, 1), GRP_OK);
            expectLinked();
            const std::string dissolved = saved();
            undo_undo(doc.get());
            expectLinked();
            EXPECT_TRUE(kaltest::sameFile(saved(), withBystander));
            undo_redo(doc.get());
            expectLinked();
            EXPECT_TRUE(kaltest::sameFile(saved(), dissolved));
            undo_undo(doc.get());  // the dissolving; the deletion's step went with it
            for (int level = depth; level >= 1; --level) {
                undo_undo(doc.get());  // a grouping
                expectLinked();
            }
            obj_delete(doc.get(), doc->lastObject, 0, 1);  // the bystander goes, unrecorded
            EXPECT_TRUE(kaltest::sameFile(saved(), loose));
            for (int level = 1; level <= depth; ++level) {
                undo_redo(doc.get());
                expectLinked();
            }
            EXPECT_TRUE(kaltest::sameFile(saved(), grouped));
        }
}

// One undoable command on the document as it stands.
enum Command { kGroup, kUngroup, kDelete, kCut, kDuplicate, kToFront, kToBack, kMove, kCount };

TEST_F(NestedGroupsUndo, ARandomWalkUndoesToTheSavedFileBeforeEachCommand) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        obj_deleteAll(doc.get());
        undo_reset(doc.get());
        std::mt19937 random(seed);
        auto pick = [&random](size_t n) { return size_t(random() % n); };
        nest(frames(3));
        nest(frames(2));
        for (int i = 0; i < 4; ++i)
            add(OBJ_KIND_FRAME, 10.0 + 25 * i, 70, 8, 8);

        for (int step = 0; step < 60; ++step) {
            std::vector<DocObject*> top;
            for (DocObject* o = doc->firstObject; o; o = o->next)
                if (!(o->flags & OBJ_F_GROUP_MEMBER)) top.push_back(o);
            if (top.size() < 3) {
                add(OBJ_KIND_FRAME, 5.0 * step, 20, 6, 6);
                continue;
            }
            // One, two or three top-level objects selected.
            std::vector<DocObject*> chosen;
            std::shuffle(top.begin(), top.end(), random);
            chosen.assign(top.begin(), top.begin() + long(1 + pick(3)));
            select(chosen);
            const auto command = Command(pick(kCount));
            SCOPED_TRACE(testing::Message() << "step " << step << " command " << command);
            const std::string before = saved();
            switch (command) {
                case kGroup:
                    if (chosen.size() < 2) continue;
                    ASSERT_EQ(grp_groupSelection(doc.get(), GRP_F_UNDO, -1), GRP_OK);
                    break;
                case kUngroup:
                    if (chosen[0]->kind != OBJ_KIND_GROUP) continue;
                    ASSERT_EQ(grp_ungroup(doc.get(), chosen[0], 1), GRP_OK);
                    break;
                case kDelete:
                    obj_deleteWithUndo(doc.get(), nullptr, UNDO_DELETE);
                    break;
                case kCut:
                    cut();
                    break;
                case kDuplicate:
                    ASSERT_EQ(obj_duplicate(doc.get()), 1);
                    break;
                case kToFront:
                    obj_bringToFront(doc.get(), chosen[0], 1);
                    break;
                case kToBack:
                    obj_sendToBack(doc.get(), chosen[0], 1);
                    break;
                case kMove:
                    undo_beginObjectStep(doc.get(), nullptr, UNDO_M_ALL | UNDO_M_GEOMETRY,
                                         UNDO_DRAG);
                    for (DocObject* o : chosen) {
                        o->posX += 3;
                        o->posY -= 2;
                        place(o);
                        if (o->kind == OBJ_KIND_GROUP) grp_updateMembers(doc.get(), o);
                    }
                    undo_endObjectStep(doc.get(), nullptr);
                    break;
                default:
                    break;
            }
            expectLinked();
            const std::string after = saved();
            if (after == before) continue;  // already in front or at the back: no step
            undo_undo(doc.get());
            expectLinked();
            ASSERT_TRUE(kaltest::sameFile(saved(), before));
            undo_redo(doc.get());
            expectLinked();
            ASSERT_TRUE(kaltest::sameFile(saved(), after));
        }
    }
}

}  // namespace
