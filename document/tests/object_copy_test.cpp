/*
 * Tests how document objects are copied: by duplicate, by the multiple-copy dialog and by direct
 * calls of obj_clone. Tests build sources through the fixture, run a copy command and compare the
 * copies with their sources. The grid test finds its copies by walking the object list onward from
 * the object that was last before the command. Beside positions, the tests follow what a copy
 * needs for itself: ids, group members, the link to a path's text, text blocks and part files.
 */
#include "document/object_copy.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/system.h"
#include "doc_fixture.h"
#include "document/contour_object.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/selection.h"
#include "kal_test.h"
#include "platform/text.h"
#include "scratch_temp.h"

namespace {

using Offsets = std::set<std::pair<double, double>>;

// Copies are matched to sources by name, so a test that uses copiesAfter must give its sources
// distinct names before the command runs.
class ObjectCopy : public DocTest {
  protected:
    // Where the objects behind lastBefore lie relative to their source, which has the same name.
    std::map<const DocObject*, Offsets> copiesAfter(DocObject* lastBefore,
                                                    const std::vector<DocObject*>& sources) {
        // A set folds two copies of one source at the same offset into one entry, so a caller has
        // to check the object count as well.
        std::map<const DocObject*, Offsets> out;
        for (DocObject* o = lastBefore->next; o; o = o->next)
            for (DocObject* s : sources)
                if (!std::strcmp(o->name, s->name))
                    out[s].insert({o->posX - s->posX, o->posY - s->posY});
        return out;
    }
};

// The step is a quarter of each side: 40 / 4 = 10 takes x from 100 to 110, and 20 / 4 = 5 takes y
// from 50 to 55.
TEST_F(ObjectCopy, DuplicateMovesByAQuarterOfTheSize) {
    DocObject* obj = add(OBJ_KIND_FRAME, 100, 50, 40, 20);
    sel_add(doc.get(), obj, 1);
    ASSERT_EQ(obj_duplicate(doc.get()), 1);
    ASSERT_EQ(doc->objectCount, 2);
    DocObject* copy = doc->lastObject;
    EXPECT_EQ(copy->posX, 110);
    EXPECT_EQ(copy->posY, 55);
    EXPECT_NE(copy->id, obj->id);
    // The copy alone is selected, rebuilt and placed.
    EXPECT_EQ(selected(), std::vector<DocObject*>{copy});
    // Handle 4 is the lower right corner: 110 + 40 = 150. Handles carried over from the source
    // would still say 140.
    EXPECT_EQ(copy->handles[4].x, 150);
    EXPECT_EQ(obj->posX, 100);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);

    sel_clear(doc.get());
    EXPECT_EQ(obj_duplicate(doc.get()), 0);
}

TEST_F(ObjectCopy, MultipleCopyMakesTheGridAndShiftDuplicateRepeatsItsStep) {
    // Two objects side by side: the selection's box is 40 x 20.
    DocObject* left = add(OBJ_KIND_FRAME, 0, 0, 20, 20);
    DocObject* right = add(OBJ_KIND_POINTDATA, 20, 0, 20, 10);
    text_copy(left->name, sizeof left->name, "L");
    text_copy(right->name, sizeof right->name, "R");
    // Extent and natural size are both 20 x 10, so a height of 20 scales y by 2. place() must
    // follow these changes, since the command measures the placed box.
    right->kindData.pointData.extentBox[2] = right->kindData.pointData.naturalWidth = 20;
    right->kindData.pointData.extentBox[3] = right->kindData.pointData.naturalHeight = 10;
    right->height = 20;  // the box reaches y 20 through the scale
    place(right);
    sel_add(doc.get(), left, 0);
    sel_add(doc.get(), right, 0);

    // Three columns, two rows and gaps of 10. The pitch is box plus gap: 40 + 10 = 50 across and
    // 20 + 10 = 30 up. The cell at (0, 0) is the original, which leaves 3 * 2 - 1 = 5 copies of
    // each object.
    log.dialogValues = MultipleCopyValues{3, 2, 10.0, 10.0};
    ASSERT_EQ(obj_multipleCopy(doc.get()), 1);
    EXPECT_EQ(log.dialogs, 1);
    const Offsets grid = {{50, 0}, {100, 0}, {0, 30}, {50, 30}, {100, 30}};
    auto copies = copiesAfter(right, {left, right});
    EXPECT_EQ(copies[left], grid);
    EXPECT_EQ(copies[right], grid);
    // Two originals and 2 * 5 copies; the selection now holds the 10 copies instead of the
    // originals.
    EXPECT_EQ(doc->objectCount, 12);
    EXPECT_EQ(sel_count(doc.get(), 0), 10);
    EXPECT_EQ(left->posX, 0);
    EXPECT_EQ(right->posX, 20);

    // Shift-duplicate: every selected copy once more at the grid's step.
    std::map<DocObject*, std::pair<double, double>> before;
    // Saved up front, because duplicating moves the selection on to the new copies.
    for (DocObject* o : selected())
        before[o] = {o->posX, o->posY};
    DocObject* last = doc->lastObject;
    doc->shiftDown = 1;
    ASSERT_EQ(obj_duplicate(doc.get()), 1);
    int made = 0;
    for (DocObject* o = last->next; o; o = o->next, ++made) {
        bool matched = false;
        // The order of the new copies does not matter: one passes if some source with the same
        // letter lies exactly one step of (50, 30) before it.
        for (const auto& [source, pos] : before)
            matched |= o->name[0] == source->name[0] && o->posX == pos.first + 50 &&
                       o->posY == pos.second + 30;
        EXPECT_TRUE(matched) << o->posX << " " << o->posY;
    }
    EXPECT_EQ(made, 10);
}

TEST_F(ObjectCopy, MultipleCopyCancelledOrWithoutSelectionMakesNothing) {
    DocObject* obj = add(OBJ_KIND_FRAME, 0, 0, 40, 20);
    // An empty selection ends the command before the dialog opens, hence the dialog count of 0.
    EXPECT_EQ(obj_multipleCopy(doc.get()), 0);
    EXPECT_EQ(log.dialogs, 0);
    sel_add(doc.get(), obj, 1);
    log.dialogAnswer = 0;
    EXPECT_EQ(obj_multipleCopy(doc.get()), 0);
    EXPECT_EQ(doc->objectCount, 1);
}

TEST_F(ObjectCopy, ACopiedGroupGetsNewIdsAndItsOwnMembers) {
    DocObject* m1 = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* m2 = add(OBJ_KIND_FRAME, 20, 0, 10, 10);
    DocObject* group = obj_new(doc.get(), OBJ_KIND_GROUP);
    for (DocObject* m : {m1, m2}) {
        // A member names its group by id and flag. The group's own chain is relinked afterwards,
        // so that it agrees with them before the clone walks it.
        m->groupId = group->id;
        m->flags |= OBJ_F_GROUP_MEMBER;
    }
    grp_relinkMembers(doc.get(), group);
    group->width = group->kindData.group.groupWidth = 30;
    group->height = group->kindData.group.groupHeight = 10;

    DocObject* copy = nullptr;
    // The result counts the group and its two members.
    EXPECT_EQ(obj_clone(doc.get(), group, nullptr, &copy, 5, 0, 0, OBJ_CLONE_OFFSET), 3);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->posX, group->posX + 5);
    const GroupPart& g = copy->kindData.group;
    ASSERT_EQ(g.memberCount, 2);
    // Seeded with the four known ids, so insert() fails for a member id that repeats a source's,
    // the copied group's or the other member's.
    std::set<int32_t> ids = {group->id, m1->id, m2->id, copy->id};
    for (DocObject* m = g.firstMember; m; m = m->chainNext) {
        EXPECT_EQ(m->groupId, copy->id);
        EXPECT_TRUE(ids.insert(m->id).second);
        // Members keep their place inside the group.
        EXPECT_TRUE(m->posX == 0 || m->posX == 20);
    }
    EXPECT_EQ(group->kindData.group.firstMember, m1);
    EXPECT_EQ(grp_countMembers(doc.get(), copy), 2);
}

TEST_F(ObjectCopy, APathIsCopiedWithItsTextAndTheTwoAreLinked) {
    DocObject* path = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    DocObject* text = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    path->flags |= OBJ_F_HOLDS_PATH_TEXT;
    text->flags |= OBJ_F_PATH_TEXT | OBJ_F_INTERNAL;
    path->attached = text;
    text->attached = path;

    DocObject* copy = nullptr;
    // Two objects are made from one request, the path and its text, and both pointers and ids must
    // link the copies to each other.
    EXPECT_EQ(obj_clone(doc.get(), path, nullptr, &copy, 0, 0, 0, 0), 2);
    ASSERT_NE(copy->attached, nullptr);
    DocObject* textCopy = copy->attached;
    EXPECT_NE(textCopy, text);
    EXPECT_EQ(textCopy->attached, copy);
    EXPECT_EQ(copy->attachedId, textCopy->id);
    EXPECT_EQ(textCopy->attachedId, copy->id);
    // The text lies behind its path, as the original does.
    EXPECT_EQ(textCopy->next, copy);
    EXPECT_EQ(path->attached, text);

    // Without the partner the copy points at no text of the original.
    DocObject* alone = nullptr;
    EXPECT_EQ(obj_clone(doc.get(), path, nullptr, &alone, 0, 0, 0, OBJ_CLONE_NO_PARTNER), 1);
    EXPECT_EQ(alone->attached, nullptr);
}

TEST_F(ObjectCopy, CopiesOwnTheirBlocksAndFiles) {
    ScratchTemp scratch;
    DocObject* text = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    TextPart& t = text->kindData.text;
    t.text = strdup("Ladenschild");
    t.lineCount = 1;
    t.lineWidths = static_cast<double*>(std::calloc(1, sizeof(double)));
    t.lineWidths[0] = 42.5;
    t.runCapacity = 2;
    t.runs = static_cast<TextRun*>(std::calloc(2, sizeof(TextRun)));
    // Only the second run is filled, so a copy that took just the first would be noticed.
    std::strcpy(t.runs[1].fontName, "HELVETICA");
    t.runs[1].firstChar = 5;
    t.editState = reinterpret_cast<TextEditState*>(&t);  // any editor state
    text->legacyRecordCount = 1;
    // The mark sits in the last byte of the 302-byte record, where a copy cut short would lose it.
    text->legacyRecords = std::calloc(1, 302);
    static_cast<char*>(text->legacyRecords)[301] = 'x';

    DocObject* data = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    char name[256];
    int fd = sys_createTempFile(name, sizeof name);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "outline", 7), 7);
    close(fd);
    text_copy(data->partFiles[0].name, sizeof data->partFiles[0].name, name);

    DocObject* textCopy = nullptr;
    DocObject* dataCopy = nullptr;
    obj_clone(doc.get(), text, nullptr, &textCopy, 0, 0, 0, 0);
    obj_clone(doc.get(), data, nullptr, &dataCopy, 0, 0, 0, 0);
    const TextPart& c = textCopy->kindData.text;
    // Different pointers with equal contents: source and copy can each change or free their block
    // without touching the other.
    EXPECT_NE(c.text, t.text);
    EXPECT_STREQ(c.text, "Ladenschild");
    EXPECT_NE(c.lineWidths, t.lineWidths);
    EXPECT_EQ(c.lineWidths[0], 42.5);
    EXPECT_STREQ(c.runs[1].fontName, "HELVETICA");
    EXPECT_EQ(c.runs[1].firstChar, 5);
    EXPECT_EQ(c.editState, nullptr);
    ASSERT_NE(textCopy->legacyRecords, text->legacyRecords);
    EXPECT_EQ(static_cast<char*>(textCopy->legacyRecords)[301], 'x');

    const char* copiedName = dataCopy->partFiles[0].name;
    EXPECT_STRNE(copiedName, name);
    EXPECT_EQ(kaltest::readFile(scratch.tempDir() + "/" + copiedName), "outline");
    // The slot pointer must lead into the copy's own array; copied as a plain value it would still
    // point into the source.
    EXPECT_EQ(dataCopy->kindData.pointData.currentPartSlot, dataCopy->partFiles);

    DocObject* empty = nullptr;
    obj_clone(doc.get(), data, nullptr, &empty, 0, 0, 0, OBJ_CLONE_NO_PART_FILES);
    EXPECT_STREQ(empty->partFiles[0].name, "");
}

TEST_F(ObjectCopy, CopiesSnapToTheGridOrArePlaced) {
    DocObject* obj = add(OBJ_KIND_FRAME, 3, 4, 10, 10);
    doc->viewFlags |= VIEW_F_SNAP;
    DocObject* copy = nullptr;
    // The offset alone would give 3 + 14 = 17 and 4 + 2 = 6; snapping moves these to 20 and 10.
    obj_clone(doc.get(), obj, nullptr, &copy, 14, 2, 0, OBJ_CLONE_OFFSET);
    EXPECT_EQ(copy->posX, 20);
    EXPECT_EQ(copy->posY, 10);
    // When placing, 14, 2 and 30 are the final position and rotation, and they are not snapped
    // although the snap flag is still set.
    obj_clone(doc.get(), obj, nullptr, &copy, 14, 2, 30, OBJ_CLONE_PLACE);
    EXPECT_EQ(copy->posX, 14);
    EXPECT_EQ(copy->posY, 2);
    EXPECT_EQ(copy->rotation, 30);
}

}  // namespace
