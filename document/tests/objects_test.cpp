/*
 * Tests the life of document objects: ids and lookup, defaults at creation, failed allocation,
 * visiting, deletion, editing, missing fonts, source files and the sign frame. The tests build
 * small lists, with groups and path texts linked by hand, then check the list, the pointers the
 * document holds and what the fixture logged. Deletion is tested from several sides, since objects
 * own files and memory and are pointed at from groups, paths and the selection. Visits and bus
 * listeners report back through a user pointer, the edit dialog through the log.
 */
#include "document/objects.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "alloc_failure.h"
#include "core/message_bus.h"
#include "core/system.h"
#include "doc_fixture.h"
#include "document/contour_object.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/object_order.h"
#include "document/selection.h"
#include "platform/text.h"
#include "scratch_temp.h"

namespace {

// How often the check told that resources are missing (the command shows the message).
int gToldMissing = 0;
// The check takes a callback without arguments, so the count is kept in a global, and a test that
// reads it sets it to 0 first.
void tellMissing() {
    ++gToldMissing;
}

// Puts the members (top-level objects of the list) into a new group, as grouping does.
DocObject* groupOf(Document* doc, std::initializer_list<DocObject*> members) {
    // Created after its members, the group comes after them in the list. The ids and flags set
    // below mark the members; relinking then builds the chain from firstMember to lastMember, so
    // it must follow the loop.
    DocObject* group = obj_new(doc, OBJ_KIND_GROUP);
    for (DocObject* m : members) {
        m->groupId = group->id;
        m->flags |= OBJ_F_GROUP_MEMBER;
    }
    grp_relinkMembers(doc, group);
    group->width = group->kindData.group.groupWidth = 100;
    group->height = group->kindData.group.groupHeight = 100;
    return group;
}

// A path (point data) holding a text set along it.
DocObject* pathWithText(Document* doc, DocObject** textOut) {
    DocObject* path = obj_new(doc, OBJ_KIND_POINTDATA);
    DocObject* text = obj_new(doc, OBJ_KIND_TEXT);
    // The pair is linked both ways, by pointer and by id, and each side has its flag; deleting
    // either one has to take the other side of the link into account.
    path->flags |= OBJ_F_HOLDS_PATH_TEXT;
    text->flags |= OBJ_F_PATH_TEXT | OBJ_F_INTERNAL;
    path->attached = text;
    path->attachedId = text->id;
    text->attached = path;
    text->attachedId = path->id;
    if (textOut) *textOut = text;
    return path;
}

using ObjectsTest = DocTest;

TEST_F(ObjectsTest, IdsArePositiveAndUniqueAmongTheDocumentsObjects) {
    DocObject* a = obj_new(doc.get(), OBJ_KIND_FRAME);
    DocObject* b = obj_new(doc.get(), OBJ_KIND_FRAME);
    EXPECT_GT(a->id, 0);
    EXPECT_GT(b->id, 0);
    EXPECT_NE(a->id, b->id);

    // The ids that would come next are all taken: the new one goes past them.
    std::set<int32_t> taken;
    for (int i = 1; i <= 200; ++i) {
        DocObject* o = obj_new(doc.get(), OBJ_KIND_FRAME);
        o->id = b->id + i;
        taken.insert(o->id);
    }
    const int32_t id = obj_newId(doc.get());
    EXPECT_GT(id, 0);
    EXPECT_EQ(taken.count(id), 0u);
    EXPECT_EQ(obj_findById(doc.get(), b->id + 7)->id, b->id + 7);
    EXPECT_EQ(obj_findById(doc.get(), -5), nullptr);
}

TEST_F(ObjectsTest, TheIdIndexAnswersLikeTheListAndLapsesWhenTheListChanges) {
    DocObject* a = add(OBJ_KIND_FRAME, 0, 0, 1, 1);
    DocObject* b = add(OBJ_KIND_FRAME, 0, 0, 1, 1);
    b->id = a->id;  // the first of an id is the one found
    DocObject* c = add(OBJ_KIND_FRAME, 0, 0, 1, 1);
    obj_indexIds(doc.get());
    EXPECT_EQ(obj_findById(doc.get(), a->id), a);
    EXPECT_EQ(obj_findById(doc.get(), c->id), c);
    DocObject* d = add(OBJ_KIND_FRAME, 0, 0, 1, 1);
    // d was added after the index was made; an index still in use would miss it.
    EXPECT_EQ(obj_findById(doc.get(), d->id), d);
    obj_indexIds(doc.get());
    const int32_t gone = c->id;
    obj_delete(doc.get(), c, 0, 0);
    EXPECT_EQ(obj_findById(doc.get(), gone), nullptr);
    obj_indexIds(doc.get());
    // Writing an id directly does not pass through the functions that change the list, so the
    // index is dropped by hand first; otherwise it could still file b under its old id.
    obj_dropIdIndex();
    b->id = 77777;
    EXPECT_EQ(obj_findById(doc.get(), 77777), b);
}

TEST_F(ObjectsTest, NewObjectsStartWithTheDefaultsOfTheirKind) {
    // The band is dragged from (10,50) to (70,20), down and to the right, so the position is the
    // smaller value on each axis, (10,20), and the size is 70 - 10 = 60 by 50 - 20 = 30.
    doc->pressX = 10;
    doc->pressY = 50;
    doc->bandX = 70;
    doc->bandY = 20;
    text_copy(doc->textDefaults.name, sizeof doc->textDefaults.name, "ARIAL");
    doc->textDefaults.height = 12;
    doc->textDefaults.width = 80;
    doc->textDefaults.computedValue = 1;

    DocObject* frame = obj_new(doc.get(), OBJ_KIND_FRAME);
    DocObject* text = obj_new(doc.get(), OBJ_KIND_TEXT);
    DocObject* data = obj_new(doc.get(), OBJ_KIND_POINTDATA);
    // The frame spans the last rubber band.
    EXPECT_EQ(frame->posX, 10);
    EXPECT_EQ(frame->posY, 20);
    EXPECT_EQ(frame->width, 60);
    EXPECT_EQ(frame->height, 30);
    EXPECT_EQ(frame->handles[2].x, 70);
    EXPECT_EQ(frame->handles[2].y, 50);
    EXPECT_EQ(frame->colour, 0x7000000u);
    // The text takes the document's text defaults; the computed value starts cleared.
    EXPECT_STREQ(text->name, "ARIAL");
    EXPECT_EQ(text->height, 12);
    EXPECT_EQ(text->width, 0);
    EXPECT_EQ(text->textRefV, 1);
    // Point data gets a quarter of the page and one empty part-file slot.
    EXPECT_EQ(data->width, 50);
    EXPECT_EQ(data->height, 25);
    ASSERT_NE(data->partFiles, nullptr);
    EXPECT_EQ(data->kindData.pointData.currentPartSlot, data->partFiles);
    EXPECT_EQ(doc->objectCount, 3);
    EXPECT_EQ(doc->lastObject, data);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
}

// Records the objects visited and answers from a table.
// Memory that runs short makes no object: the caller gets null, the report is kept for the user,
// and the document stays as it was.
TEST_F(ObjectsTest, NoMemoryMakesNoObjectAndSaysSo) {
    DocObject* a = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    // Gives the second case a sign frame to replace.
    doc_createSignFrame(doc.get(), 200, 100);
    struct Case {
        const char* what;
        DocObject* (*make)(Document*);
    };
    const Case cases[] = {
        {"obj_alloc", [](Document* d) { return obj_alloc(d); }},
        {"doc_createSignFrame", [](Document* d) { return doc_createSignFrame(d, 300, 200); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serviceLog().messages.clear();
        const int32_t count = doc->objectCount;
        const uint32_t flags = doc->flags;
        // Refuses the very next allocation. Allocations are let through again before the checks,
        // which need memory themselves to build strings and vectors.
        kaltest::failAllocationAfter(0);
        DocObject* made = c.make(doc.get());
        kaltest::allowAllocations();
        EXPECT_TRUE(kaltest::allocationRefused());
        EXPECT_EQ(made, nullptr);
        EXPECT_TRUE(serviceLog().messages.empty());
        // The report waits in the queue and no message is shown; taking it also empties the queue
        // for the next case.
        EXPECT_EQ(obj_module().reports.take(),
                  (std::vector<UserReport>{{DOC_REPORT_NO_MEMORY, 0, ""}}));
        EXPECT_EQ(doc->objectCount, count);
        EXPECT_EQ(doc->firstObject, a);
        EXPECT_EQ(doc->lastObject, a);
        EXPECT_EQ(doc->flags, flags);
    }
    // The sign frame went before its successor could be made.
    EXPECT_EQ(doc->signFrame, nullptr);
}

// Handed to the visit as the user pointer. The callback answers 0 except at answerAt, so a test
// can choose where and with what value the walk is stopped.
struct VisitLog {
    std::vector<DocObject*> seen;
    DocObject* answerAt = nullptr;
    int32_t answer = 0;
    Document* doc = nullptr;
    std::vector<WorldPoint> originSeen;  // where the chain puts (0, 0) during each visit
};

int32_t recordVisit(Document* doc, DocObject* obj, uint32_t, void* user) {
    auto* v = static_cast<VisitLog*>(user);
    v->seen.push_back(obj);
    double x = 0, y = 0;
    // Mapping the origin shows which transforms are on the chain at this moment: (0,0) without a
    // group, the group's position inside one.
    geo_mapThroughChain(&doc->currentTransform, &x, &y, 0);
    v->originSeen.push_back(WorldPoint{y, x});
    return obj == v->answerAt ? v->answer : 0;
}

TEST_F(ObjectsTest, VisitStopsAtTheFirstAnswerAndPassesOnlyErrors) {
    DocObject* a = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* b = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    // A positive answer ends the walk and is turned into 0, a negative one ends it and is passed
    // on, and 0 lets it run: two, two and three objects are seen.
    struct Case {
        int32_t answer;
        int32_t result;
    } cases[] = {{5, 0}, {-3, -3}, {0, 0}};
    for (const Case& c : cases) {
        VisitLog v;
        v.answerAt = b;
        v.answer = c.answer;
        EXPECT_EQ(obj_visit(doc.get(), nullptr, 0, recordVisit, &v), c.result);
        EXPECT_EQ(v.seen.size(), c.answer ? 2u : 3u) << "answer " << c.answer;
    }
    VisitLog one;
    EXPECT_EQ(obj_visit(doc.get(), a, 0, recordVisit, &one), 0);
    EXPECT_EQ(one.seen, std::vector<DocObject*>{a});
}

TEST_F(ObjectsTest, VisitWalksGroupsUnderTheirTransformAndTheSignFrameLast) {
    DocObject* a = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* m1 = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* m2 = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* group = groupOf(doc.get(), {m1, m2});
    group->posX = 30;
    group->posY = 40;
    doc_createSignFrame(doc.get(), 200, 100);
    doc->signFrameOn = 1;
    const Transform before = doc->currentTransform;

    VisitLog v;
    const uint32_t flags = OBJ_VISIT_GROUP_FIRST | OBJ_VISIT_GROUP_AFTER | OBJ_VISIT_SIGN_FRAME;
    EXPECT_EQ(obj_visit(doc.get(), nullptr, flags, recordVisit, &v), 0);
    // The group comes before and after its members because both flags are given. m1 and m2 stand
    // before the group in the list but are visited only through it.
    const std::vector<DocObject*> order = {a, group, m1, m2, group, doc->signFrame};
    EXPECT_EQ(v.seen, order);
    // The members are visited with the group's place pushed onto the chain.
    EXPECT_EQ(v.originSeen[2].x, 30);
    EXPECT_EQ(v.originSeen[3].y, 40);
    // The group itself is visited before its transform is pushed.
    EXPECT_EQ(v.originSeen[1].x, 0);
    EXPECT_EQ(doc->currentTransform.translateX, before.translateX);
    EXPECT_EQ(doc->currentTransform.flags, before.flags);

    // A member given as the start visits nothing; the sign frame still comes when asked for.
    VisitLog member;
    EXPECT_EQ(obj_visit(doc.get(), m1, 0, recordVisit, &member), 0);
    EXPECT_TRUE(member.seen.empty());
    VisitLog single;
    obj_visit(doc.get(), a, OBJ_VISIT_SIGN_FRAME, recordVisit, &single);
    EXPECT_EQ(single.seen, (std::vector<DocObject*>{a, doc->signFrame}));
}

// Makes a counted temp file and names it in the field.
void ownTempFile(char* field, size_t size) {
    char name[256];
    int fd = sys_createTempFile(name, sizeof name);
    ASSERT_GE(fd, 0);
    // Only the name is of use here, so the descriptor is closed and the file stays on disk for the
    // object to remove when it is deleted.
    close(fd);
    text_copy(field, size, name);
}

TEST_F(ObjectsTest, DeletingObjectsOneByOneFreesEverythingTheyOwned) {
    ScratchTemp scratch;
    const int32_t filesBefore = sys_module().tempFileCount;
    for (int i = 0; i < 1000; ++i) {
        // Odd rounds make point data with two temp files, even rounds a text with one: 500 * 2 +
        // 500 = 1500 files.
        DocObject* o = obj_new(doc.get(), i % 2 ? OBJ_KIND_POINTDATA : OBJ_KIND_TEXT);
        ownTempFile(o->tempFile, sizeof o->tempFile);
        if (o->kind == OBJ_KIND_POINTDATA)
            ownTempFile(o->partFiles[0].name, sizeof o->partFiles[0].name);
        else
            o->kindData.text.text = strdup("Schild");
        o->legacyRecords = std::calloc(2, 302);
        o->legacyRecordCount = 2;
    }
    EXPECT_EQ(sys_module().tempFileCount, filesBefore + 1500);
    while (DocObject* o = doc->lastObject)
        obj_delete(doc.get(), o, 1, 0);
    EXPECT_EQ(doc->objectCount, 0);
    EXPECT_EQ(doc->firstObject, nullptr);
    EXPECT_EQ(sys_module().tempFileCount, filesBefore);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.tempDir()));
}

TEST_F(ObjectsTest, DeletingTheSelectionTakesMembersAndHeldTexts) {
    DocObject* keep = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    // The outer group holds a frame, this inner group and a path whose text is not a member
    // itself. Only outer and other are selected, so the rest must be found by following members
    // and attached texts.
    DocObject* inner = groupOf(doc.get(), {add(OBJ_KIND_FRAME, 0, 0, 5, 5)});
    DocObject* path = pathWithText(doc.get(), nullptr);
    DocObject* outer = groupOf(doc.get(), {add(OBJ_KIND_FRAME, 0, 0, 5, 5), inner, path});
    DocObject* other = add(OBJ_KIND_SYMBOL, 0, 0, 10, 10);
    sel_add(doc.get(), outer, 0);
    sel_add(doc.get(), other, 0);
    doc->prevSelection = other;
    obj_deleteWithUndo(doc.get(), nullptr, 22);
    EXPECT_EQ(list(), std::vector<DocObject*>{keep});
    EXPECT_EQ(doc->objectCount, 1);
    EXPECT_EQ(doc->selection, nullptr);
    EXPECT_EQ(doc->selectionCount, 0);
    EXPECT_EQ(doc->prevSelection, nullptr);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
}

TEST_F(ObjectsTest, ATextDeletedAloneLeavesItsPathWithoutIt) {
    DocObject* text = nullptr;
    DocObject* path = pathWithText(doc.get(), &text);
    obj_delete(doc.get(), text, 0, 0);
    EXPECT_EQ(path->attached, nullptr);
    EXPECT_FALSE(path->flags & OBJ_F_HOLDS_PATH_TEXT);
    // The path goes later without touching the freed text (the sanitizers watch), and the
    // document keeps no pointer to it.
    doc->prevSelection = path;
    obj_delete(doc.get(), path, 0, 0);
    EXPECT_EQ(doc->objectCount, 0);
    EXPECT_EQ(doc->prevSelection, nullptr);
}

TEST_F(ObjectsTest, AMemberDeletedAloneLeavesItsGroupsChain) {
    DocObject* m1 = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* m2 = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* m3 = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* group = groupOf(doc.get(), {m1, m2, m3});
    // Deleting the head of the chain is the case where firstMember has to move on, to m2, and m2
    // must lose its link back to the freed object.
    obj_delete(doc.get(), m1, 0, 0);
    const GroupPart& g = group->kindData.group;
    EXPECT_EQ(g.firstMember, m2);
    EXPECT_EQ(g.lastMember, m3);
    EXPECT_EQ(g.memberCount, 2);
    EXPECT_EQ(m2->chainPrev, nullptr);
    EXPECT_EQ(list(), (std::vector<DocObject*>{m2, m3, group}));
}

// Claims whatever message arrives and notes its object. The 1 it returns tells the sender that the
// edit has been dealt with, so no dialog opens.
int32_t takeTheEdit(uint32_t, intptr_t data, void* user) {
    auto* rec = reinterpret_cast<BusRecordHeader*>(data);
    *static_cast<DocObject**>(user) = rec->object;
    return 1;
}

TEST_F(ObjectsTest, EditingGoesToAListenerFirstAndKeepsTheSelectionHead) {
    DocObject* head = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* other = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    sel_add(doc.get(), head, 1);
    // Runs while the dialog is open: the edited object heads the selection for that time, and the
    // earlier head is back in its place afterwards.
    log.onEdit = [](Document* d, DocObject* obj) { EXPECT_EQ(d->selection, obj); };
    EXPECT_EQ(obj_editProperties(doc.get(), other), 1);
    EXPECT_EQ(log.dialogs, 1);
    EXPECT_EQ(doc->selection, head);

    ASSERT_EQ(message_initModule(), 0);
    DocObject* took = nullptr;
    ListNode* listener = message_register(takeTheEdit, MSG_CLASS_DRAW, 0, &took);
    EXPECT_EQ(obj_editProperties(doc.get(), other), 1);
    EXPECT_EQ(took, other);
    EXPECT_EQ(log.dialogs, 1);
    message_unregister(listener);
    message_cleanupModule();
    EXPECT_EQ(obj_editProperties(doc.get(), nullptr), 1);
}

TEST_F(ObjectsTest, AMissingFontIsReplacedOnceForEveryTextThatNeedsIt) {
    gToldMissing = 0;
    log.missingFonts = {"GONE"};
    // Stands in for the user picking another font. HERE is not among the missing names, so a text
    // that gets it passes the check.
    log.onEdit = [](Document*, DocObject* obj) { text_copy(obj->name, sizeof obj->name, "HERE"); };
    std::vector<DocObject*> texts;
    for (int i = 0; i < 3; ++i) {
        DocObject* t = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
        text_copy(t->name, sizeof t->name, "GONE");
        text_copy(t->dirName, sizeof t->dirName, "Fonts");
        texts.push_back(t);
    }
    doc_checkResources(doc.get(), nullptr, tellMissing);
    // Three texts share the missing name, and the choice made for the first is carried to the
    // other two without asking again.
    EXPECT_EQ(log.dialogs, 1);
    for (DocObject* t : texts)
        EXPECT_STREQ(t->name, "HERE");
    EXPECT_EQ(gToldMissing, 1);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(doc->placementPending, 0);
}

TEST_F(ObjectsTest, ACancelledReplacementDeletesTheObjectAndTheCheckGoesOn) {
    gToldMissing = 0;
    log.missingFonts = {"GONE", "LOST"};
    // An answer of 0 is a cancelled dialog. The two texts lack different fonts, so GONE and LOST
    // each open one, while the callback about missing resources runs once for the whole check.
    log.editAnswer = 0;
    DocObject* a = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    DocObject* b = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    DocObject* c = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    text_copy(a->name, sizeof a->name, "GONE");
    text_copy(c->name, sizeof c->name, "LOST");
    doc_checkResources(doc.get(), nullptr, tellMissing);
    EXPECT_EQ(list(), std::vector<DocObject*>{b});
    EXPECT_EQ(log.dialogs, 2);
    EXPECT_EQ(gToldMissing, 1);
}

TEST_F(ObjectsTest, SourceFilesByKind) {
    // Kept as a string of its own because the directory is a setting shared beyond this document;
    // it is put back at the end for other tests.
    const std::string fontDir = sys_kindDirectory(FILE_KIND_FONT);
    sys_setKindDirectory(FILE_KIND_FONT, "/fonts");
    DocObject* text = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    text_copy(text->name, sizeof text->name, "ARIAL.FNT");
    DocObject* bitmap = add(OBJ_KIND_BITMAP, 0, 0, 10, 10);
    text_copy(bitmap->name, sizeof bitmap->name, "logo.bmp");
    text_copy(bitmap->kindData.bitmap.imageDir.path, sizeof(DirRecord::path), "/images");
    DocObject* frame = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    FileSpec spec{};
    ASSERT_EQ(obj_getSourceFile(text, &spec), 0);
    EXPECT_STREQ(spec.dir.path, "/fonts");
    EXPECT_STREQ(spec.name, "ARIAL.FNT");
    ASSERT_EQ(obj_getSourceFile(bitmap, &spec), 0);
    EXPECT_STREQ(spec.dir.path, "/images");
    EXPECT_STREQ(spec.name, "logo.bmp");
    // A frame has no source file; this counts as success and leaves the record as it was.
    FileSpec untouched{};
    EXPECT_EQ(obj_getSourceFile(frame, &untouched), 0);
    EXPECT_STREQ(untouched.name, "");
    EXPECT_EQ(obj_getSourceFile(nullptr, &spec), -1);
    EXPECT_EQ(obj_getSourceFile(frame, nullptr), -2);
    sys_setKindDirectory(FILE_KIND_FONT, fontDir.c_str());
}

TEST_F(ObjectsTest, TheSignFrameStandsOutsideTheList) {
    add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    DocObject* frame = doc_createSignFrame(doc.get(), 300, 200);
    ASSERT_EQ(doc->signFrame, frame);
    EXPECT_EQ(frame->id, 0);
    EXPECT_EQ(frame->reservedWord, 6);
    EXPECT_EQ(frame->rawBounds.right, 300);
    EXPECT_EQ(frame->rawBounds.top, 200);
    EXPECT_EQ(obj_indexOf(doc.get(), frame), -1);
    EXPECT_EQ(doc->objectCount, 1);
    // A second one takes the place of the first.
    doc_createSignFrame(doc.get(), 100, 100);
    EXPECT_EQ(doc->signFrame->width, 100);
    EXPECT_EQ(doc->objectCount, 1);
}

}  // namespace
