/*
 * Checks that object changes recorded between undo_beginObjectStep and undo_endObjectStep, as well
 * as deletions and duplicates, come back from the undo file and go forward again on redo. A
 * typical test builds a few objects, opens a step, changes them, closes it and compares the
 * document after undo_undo and undo_redo. Where a step takes objects away or makes them, the test
 * keeps their ids and looks them up afresh with byId. The later tests cover a table of object
 * kinds, a compacted undo file and a document whose undo is switched off.
 */
#include "document/undo_records.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/system.h"
#include "document/contour_object.h"
#include "document/groups.h"
#include "document/object_copy.h"
#include "document/object_order.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/text_records.h"
#include "kal_test.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "point_files.h"
#include "test_plug_data.h"
#include "trace_capture.h"
#include "undo_fixture.h"

namespace {

// Answers 1, which the stack takes as success, without reading its data; an answer of 0 would make
// undo_undo fail and keep the step on the stack.
int16_t nothingToRestore(Document*, UndoEntry*, int32_t) {
    return 1;
}

class UndoRecords : public UndoTest {
  protected:
    std::vector<int32_t> selectedIds() const {
        std::vector<int32_t> ids;
        for (DocObject* o = doc->selection; o; o = o->chainNext)
            ids.push_back(o->id);
        return ids;
    }
    void select(std::initializer_list<DocObject*> objects) {
        // Clears first, so that the selection chain holds just these objects, in the order given.
        sel_clear(doc.get());
        for (DocObject* o : objects)
            sel_add(doc.get(), o, 0);
    }
    // A group of the objects, in front of everything.
    DocObject* group(std::initializer_list<DocObject*> members) {
        DocObject* g = add(OBJ_KIND_GROUP, 0, 0, 50, 50);
        for (DocObject* m : members) {
            m->groupId = g->id;
            m->flags |= OBJ_F_GROUP_MEMBER;
        }
        // The loop only sets ids and flags; the chain that memberIds walks is made from them here,
        // so the relink has to come last.
        grp_relinkMembers(doc.get(), g);
        return g;
    }
    std::vector<int32_t> memberIds(const DocObject* g) const {
        std::vector<int32_t> ids;
        for (DocObject* m = g->kindData.group.firstMember; m; m = m->chainNext)
            ids.push_back(m->id);
        return ids;
    }
    DocObject* byId(int32_t id) { return obj_findById(doc.get(), id); }
    // A step whose data are filler bytes, restored by doing nothing.
    void fillerStep(size_t bytes) {
        ASSERT_EQ(undo_push(doc.get(), UNDO_IMPORT, nothingToRestore), 1);
        std::vector<uint8_t> data(bytes, 0x5A);
        ASSERT_TRUE(undo_write(doc.get(), data.data(), data.size()));
    }
};

TEST_F(UndoRecords, AMoveOfThreeSelectedObjectsUndoesAndRedoes) {
    DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 20, 20);
    DocObject* b = add(OBJ_KIND_POINTDATA, 40, 10, 20, 20);
    DocObject* c = add(OBJ_KIND_GROUP, 70, 10, 20, 20);
    select({a, b, c});
    // With a null object the step records the selection, and UNDO_M_ALL makes the mask count for
    // each selected object. The next test leaves that bit out and gets only the first object back.
    undo_beginObjectStep(doc.get(), nullptr, UNDO_M_ALL | UNDO_M_GEOMETRY, UNDO_DRAG);
    for (DocObject* o : {a, b, c}) {
        o->posX += 100;
        o->posY += 5;
        place(o);
    }
    undo_endObjectStep(doc.get(), nullptr);

    undo_undo(doc.get());
    EXPECT_EQ(a->posX, 10);
    EXPECT_EQ(b->posX, 40);
    EXPECT_EQ(c->posX, 70);
    for (DocObject* o : {a, b, c}) {
        // The bottom edge has to equal posY again although the test calls no place() after the
        // undo; 15 here would mean bounds left over from the move.
        EXPECT_EQ(o->posY, 10);
        EXPECT_EQ(o->bounds.bottom, 10);  // rebuilt and placed again
    }
    EXPECT_EQ(a->bounds.left, 10);
    EXPECT_EQ(selected(), (std::vector<DocObject*>{a, b, c}));

    undo_redo(doc.get());
    EXPECT_EQ(a->posX, 110);
    EXPECT_EQ(b->posX, 140);
    EXPECT_EQ(c->posX, 170);
    EXPECT_EQ(c->bounds.left, 170);
}

TEST_F(UndoRecords, AChangeOfTheFirstSelectedObjectRestoresItAlone) {
    DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 20, 20);
    DocObject* b = add(OBJ_KIND_FRAME, 40, 10, 20, 20);
    select({a, b});
    undo_beginObjectStep(doc.get(), nullptr, UNDO_M_GEOMETRY, UNDO_ROTATE);
    // Both objects get the same new angle, so that a value of 0 or 30 after the undo tells which
    // of them the step restored.
    a->rotation = b->rotation = 30;
    undo_endObjectStep(doc.get(), nullptr);
    undo_undo(doc.get());
    EXPECT_EQ(a->rotation, 0);
    EXPECT_EQ(b->rotation, 30);  // recorded by its header alone
    EXPECT_EQ(selected(), (std::vector<DocObject*>{a, b}));
}

TEST_F(UndoRecords, ADeletionComesBackWithItsIdsPlacesGroupsAndPartners) {
    DocObject* m1 = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* a = add(OBJ_KIND_FRAME, 20, 0, 10, 10);
    DocObject* x = add(OBJ_KIND_FRAME, 40, 0, 10, 10);
    DocObject* m2 = add(OBJ_KIND_SYMBOL, 60, 0, 10, 10);
    DocObject* g = group({m1, m2});
    DocObject* t = add(OBJ_KIND_TEXT, 80, 0, 10, 10);
    DocObject* s = add(OBJ_KIND_POINTDATA, 80, 0, 30, 30);
    setIntoShape(s, t);
    a->kindData.frame.frameShape = 3;
    text_copy(m2->name, sizeof m2->name, "LOGO1");
    // The tests below use these positions: 0 and 5 are the group's members m1 and m2, 1 is the
    // frame a, 2 the group, 3 the text and 4 the shape that holds it. The unselected x is missing
    // because it outlives the deletion.
    const int32_t ids[] = {m1->id, a->id, g->id, t->id, s->id, m2->id};
    const std::vector<int32_t> before = listIds();
    select({a, g, s});

    // The null object again stands for the selection. Deleting a, g and s takes the members m1 and
    // m2 and the text t along, so of seven objects only x is left.
    obj_deleteWithUndo(doc.get(), nullptr, UNDO_DELETE);
    EXPECT_EQ(listIds(), std::vector<int32_t>{x->id});

    // The second round deletes and restores objects that an undo has made, not the ones built
    // above, so it also shows that a step can be used more than once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // Drops the entry left by setIntoShape, or by the round before, so that the count of 1
        // below belongs to this undo alone.
        ulog.attached.clear();
        undo_undo(doc.get());
        // Every object at its old place in the list, however the records were ordered.
        EXPECT_EQ(listIds(), before);
        EXPECT_EQ(doc->objectCount, 7);
        // Objects are fetched by id from here on; the pointers taken before the deletion no longer
        // stand for anything in the list.
        DocObject* G = byId(ids[2]);
        DocObject* T = byId(ids[3]);
        DocObject* S = byId(ids[4]);
        ASSERT_TRUE(G && T && S);
        EXPECT_EQ(memberIds(G), (std::vector<int32_t>{ids[0], ids[5]}));
        EXPECT_EQ(G->kindData.group.memberCount, 2);
        EXPECT_TRUE(byId(ids[0])->flags & OBJ_F_GROUP_MEMBER);
        EXPECT_EQ(byId(ids[0])->groupId, ids[2]);
        EXPECT_STREQ(byId(ids[5])->name, "LOGO1");
        EXPECT_EQ(byId(ids[1])->kindData.frame.frameShape, 3);
        // The text is set into its shape again, once.
        EXPECT_EQ(S->attached, T);
        EXPECT_EQ(T->attached, S);
        EXPECT_TRUE(T->flags & OBJ_F_INTERNAL);
        EXPECT_EQ(ulog.attached.size(), 1u);
        // What was deleted is selected again; members and the held text never are.
        EXPECT_EQ(selectedIds(), (std::vector<int32_t>{ids[1], ids[2], ids[4]}));
        EXPECT_EQ(doc->selectionCount, 3);

        undo_redo(doc.get());
        EXPECT_EQ(listIds(), std::vector<int32_t>{x->id});
        EXPECT_EQ(doc->objectCount, 1);
        EXPECT_EQ(doc->selection, nullptr);
    }
}

TEST_F(UndoRecords, ADuplicateIsTakenBackAndMadeAgainWithTheSameIds) {
    DocObject* m1 = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* m2 = add(OBJ_KIND_FRAME, 20, 0, 10, 10);
    DocObject* g = group({m1, m2});
    DocObject* t = add(OBJ_KIND_TEXT, 80, 0, 10, 10);
    DocObject* s = add(OBJ_KIND_POINTDATA, 80, 0, 30, 30);
    setIntoShape(s, t);
    select({g, s});
    const std::vector<int32_t> before = listIds();
    // obj_duplicate records its own step, which is why none is opened here. Five objects were
    // listed, and the copies bring them to ten.
    ASSERT_EQ(obj_duplicate(doc.get()), 1);
    const std::vector<int32_t> after = listIds();
    ASSERT_EQ(after.size(), 10u);

    undo_undo(doc.get());
    EXPECT_EQ(listIds(), before);
    undo_redo(doc.get());
    EXPECT_EQ(listIds(), after);
    // The copies follow the five originals in the same order: 5 and 6 are the members, 7 the
    // group, 8 the text and 9 the shape. So after[7] must chain 5 and 6, and after[9] must hold
    // after[8].
    DocObject* gCopy = byId(after[7]);
    DocObject* sCopy = byId(after[9]);
    ASSERT_TRUE(gCopy && sCopy);
    EXPECT_EQ(gCopy->kind, OBJ_KIND_GROUP);
    EXPECT_EQ(memberIds(gCopy), (std::vector<int32_t>{after[5], after[6]}));
    EXPECT_EQ(sCopy->attached, byId(after[8]));
    EXPECT_EQ(byId(after[8])->attached, sCopy);
}

TEST_F(UndoRecords, ARecordOfAnObjectRemovedSinceIsSkipped) {
    DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 20, 20);
    DocObject* b = add(OBJ_KIND_FRAME, 40, 10, 20, 20);
    DocObject* c = add(OBJ_KIND_FRAME, 70, 10, 20, 20);
    select({a, b, c});
    undo_beginObjectStep(doc.get(), nullptr, UNDO_M_ALL | UNDO_M_GEOMETRY, UNDO_DRAG);
    for (DocObject* o : {a, b, c})
        o->posX += 100;
    undo_endObjectStep(doc.get(), nullptr);
    // This deletion records no step, so the undo below still meets the drag. Since b was selected
    // between a and c, whichever way the records are read one of the two lies behind the skipped
    // one, and both must come back.
    obj_delete(doc.get(), b, 0, 0);
    undo_undo(doc.get());
    EXPECT_EQ(a->posX, 10);
    EXPECT_EQ(c->posX, 70);
    EXPECT_EQ(doc->objectCount, 2);
}

TEST_F(UndoRecords, AChangeOfAHolderLinksItsTextAgain) {
    DocObject* t = add(OBJ_KIND_TEXT, 10, 10, 10, 10);
    DocObject* s = add(OBJ_KIND_POINTDATA, 10, 10, 30, 30);
    setIntoShape(s, t);
    // Names the shape itself instead of passing null, so nothing has to be selected for the step.
    undo_beginObjectStep(doc.get(), s, UNDO_M_GEOMETRY, UNDO_SCALE);
    s->width = 60;
    undo_endObjectStep(doc.get(), nullptr);
    // setIntoShape logged its own link; without the clear the list would hold two entries and the
    // link made by the undo could not be told apart.
    ulog.attached.clear();
    undo_undo(doc.get());
    EXPECT_EQ(s->width, 30);
    ASSERT_EQ(ulog.attached.size(), 1u);
    EXPECT_EQ(ulog.attached[0].first, s);
    EXPECT_EQ(ulog.attached[0].second, t);
    // Still two objects: the undo links the existing text again and does not make a second one.
    EXPECT_EQ(doc->objectCount, 2);
}

TEST_F(UndoRecords, ATextComesBackWithItsRunsAndLinesAfterTheyWereFreed) {
    DocObject* t = add(OBJ_KIND_TEXT, 10, 10, 40, 10);
    TextPart& p = t->kindData.text;
    // The text and the arrays come from strdup and calloc because they are released with free,
    // below by the test itself. The two carriage returns make three lines, which matches the three
    // line records.
    p.text = strdup("Hallo\r2. Zeile\r3");
    p.runs = static_cast<TextRun*>(std::calloc(2, sizeof(TextRun)));
    p.runCount = p.runCapacity = 2;
    for (int i = 0; i < 2; ++i) {
        TextRun& r = p.runs[i];
        text_copy(r.fontName, sizeof r.fontName, i ? "KALTEST" : "Sans");
        text_copy(r.fontDir, sizeof r.fontDir, "Werkstatt");
        r.sizeFactor = 1.0 + i;
        r.widthFactor = 0.75;
        r.spacingMode = i;
        r.shiftY = -0.25 * i;
        r.colour = 0x7000000u + uint32_t(i);
        text_copy(r.colourRecord.name, sizeof r.colourRecord.name, "Signalrot");
        // The second run starts at character 6, the first one of the second line, since "Hallo"
        // and its carriage return take up 0 to 5.
        r.firstChar = i * 6;
    }
    p.lineRecords = static_cast<TextLine*>(std::calloc(3, sizeof(TextLine)));
    p.lineRecordCount = p.lineCount = 3;
    for (int i = 0; i < 3; ++i)
        p.lineRecords[i] = TextLine{12.5 + i, 1.5, -3000 * i, 250, 11750, -2500, 9000, 5 + i, 0};
    p.charSpacing = 1.5;
    p.ascent = 0.8;
    p.descent = -0.2;
    // Compared in their stored forms, which hold every field and no padding.
    auto stored = [&p] {
        // The part is captured by reference, so each call writes out the runs and lines the text
        // has at that moment. That is how the same function gives both the expected bytes and the
        // restored ones.
        bytes::Writer w;
        textrec_writeRuns(w, std::span<const TextRun>(p.runs, size_t(p.runCount)));
        textrec_writeLines(w, std::span<const TextLine>(p.lineRecords, size_t(p.lineCount)));
        return w.data();
    };
    const std::vector<uint8_t> records = stored();

    undo_beginObjectStep(doc.get(), t, undoKindMask[OBJ_KIND_TEXT], UNDO_CHANGE_TEXT);
    // The old text, runs and lines are freed while the step is open, so the undo can only get them
    // from what undo_beginObjectStep wrote, not through pointers it kept.
    std::free(p.text);
    p.text = strdup("X");
    // One line but no line records: the two counts differ on purpose, and the redo has to bring
    // back 1 and 0, not one number for both.
    p.lineCount = 1;
    std::free(p.runs);
    std::free(p.lineRecords);
    p.runs = nullptr;
    p.lineRecords = nullptr;
    p.runCount = p.runCapacity = p.lineRecordCount = 0;
    p.charSpacing = 0;
    p.ascent = p.descent = 0;
    undo_endObjectStep(doc.get(), nullptr);

    // The second undo starts from the null arrays the redo left, so runs and lines have to be
    // allocated anew in both rounds.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        undo_undo(doc.get());
        EXPECT_STREQ(p.text, "Hallo\r2. Zeile\r3");
        ASSERT_EQ(p.runCount, 2);
        // Only the used count must match exactly; the restored array may have room to spare.
        EXPECT_GE(p.runCapacity, 2);
        ASSERT_EQ(p.lineCount, 3);
        ASSERT_GE(p.lineRecordCount, 3);
        EXPECT_EQ(stored(), records);
        EXPECT_EQ(p.charSpacing, 1.5);
        EXPECT_EQ(p.ascent, 0.8);
        EXPECT_EQ(p.descent, -0.2);

        undo_redo(doc.get());
        EXPECT_STREQ(p.text, "X");
        EXPECT_EQ(p.runs, nullptr);
        EXPECT_EQ(p.lineRecords, nullptr);
        EXPECT_EQ(p.runCount, 0);
        EXPECT_EQ(p.lineRecordCount, 0);
        EXPECT_EQ(p.lineCount, 1);
    }
}

// ---- every kind's own fields ----

MessageListener* fakeOwner(int32_t plugId) {
    // Makes up a different address for each id, for example 0x10010001 for the id 0x10000001.
    // Nothing lives there: the pointer may be compared but not followed.
    return reinterpret_cast<MessageListener*>(uintptr_t(0x10000) + uintptr_t(plugId));
}

// Sets the fields shared by all kinds to values derived from n, so that a fill with 1 and a fill
// with 2 differ and a field that was not restored shows up in the text of showCommon. A field
// added here has to be added there too.
void fillCommon(DocObject* o, int n) {
    o->rotation = 3.0 * n;
    o->slant = 1.0 * n;
    o->widthFactor = 1.0 + n;
    o->mirrorX = int16_t(n);
    o->textRefH = n;
    o->distortionOn = 1;  // else the handles make the corners anew
    o->cornerOffsets[2] = WorldPoint{0.5 * n, -0.5 * n};
    o->perspA = 0.01 * n;
    o->sphere = OBJ_SPHERE_ON | n;
    o->colour = uint32_t(0x10101 * n);
    text_copy(o->colourEntry.name, sizeof o->colourEntry.name,
              ("Farbe " + std::to_string(n)).c_str());
    o->colourEntry.extra2 = 7 * n;
    o->contourDistances[4] = 2.5 * n;
    o->cornerAngle = 30 + n;
    text_copy(o->name, sizeof o->name, ("Name" + std::to_string(n)).c_str());
    text_copy(o->dirName, sizeof o->dirName, ("Dir" + std::to_string(n)).c_str());
    // The object owns its plug-in data, so the block from an earlier fill is freed before the
    // pointer is overwritten.
    if (o->plugData) doc_plugDataServices().freePlugData(&o->plugData);
    o->plugData = kaltest::makePlugData("plug " + std::to_string(n));
}

std::string showCommon(const DocObject* o, int32_t mask) {
    std::ostringstream s;
    s << o->rotation << ' ' << o->slant << ' ' << o->widthFactor << ' ' << o->mirrorX << ' '
      << o->textRefH << ' ' << o->cornerOffsets[2].y << ' ' << o->cornerOffsets[2].x << ' '
      << o->perspA << ' ' << o->sphere << ' ' << o->colour << ' ' << o->colourEntry.name << ' '
      << o->colourEntry.extra2 << ' ' << o->contourDistances[4] << ' ' << o->cornerAngle << ' '
      << kaltest::plugDataText(o->plugData);
    // Names are compared only when the mask records them. Without that bit the undo would leave
    // the second name standing and the comparison would fail for no reason.
    if (mask & UNDO_M_NAMES) s << ' ' << o->name << ' ' << o->dirName;
    return s.str();
}

// One row of the table: fill writes values made from n into the fields of its kind, and show
// prints the same fields, so the two must be kept in step. The mask goes both to
// undo_beginObjectStep and to showCommon.
struct KindCase {
    int32_t kind;
    int32_t mask;
    void (*fill)(DocObject* o, int n);
    std::string (*show)(const DocObject* o);
};

const KindCase kKindCases[] = {
    {OBJ_KIND_FRAME, 0x208,
     [](DocObject* o, int n) {
         FramePart& f = o->kindData.frame;
         f.frameShape = n;
         f.frameStyle = 10 + n;
         f.frameSpacings[1] = 0.25 * n;
         f.frameParam2 = 4.0 * n;
     },
     [](const DocObject* o) {
         const FramePart& f = o->kindData.frame;
         std::ostringstream s;
         s << f.frameShape << ' ' << f.frameStyle << ' ' << f.frameSpacings[1] << ' '
           << f.frameParam2;
         return s.str();
     }},
    {OBJ_KIND_TEXT, 0x78,
     [](DocObject* o, int n) {
         TextPart& t = o->kindData.text;
         t.arcAngle = 0.0001 * n;  // too small for an arc: the handles keep the centre
         t.arcRadius = 20.0 * n;
         t.arcCentreY = 1.0 * n;
         t.lineSpacing = 1.2 * n;
         t.spacingMode = n;
         t.italicAngle = 10.0 * n;
         o->textAlign = n;
     },
     [](const DocObject* o) {
         const TextPart& t = o->kindData.text;
         std::ostringstream s;
         s << t.arcAngle << ' ' << t.arcRadius << ' ' << t.arcCentreY << ' ' << t.lineSpacing << ' '
           << t.spacingMode << ' ' << t.italicAngle << ' ' << o->textAlign;
         return s.str();
     }},
    {OBJ_KIND_SYMBOL, 0x128,
     [](DocObject* o, int n) {
         SymbolPart& p = o->kindData.symbol;
         text_copy(p.symbolFile, sizeof p.symbolFile, ("LIB" + std::to_string(n)).c_str());
         p.naturalWidth = 100.0 * n;
         p.extentBox[3] = 50.0 * n;
     },
     [](const DocObject* o) {
         const SymbolPart& p = o->kindData.symbol;
         std::ostringstream s;
         s << p.symbolFile << ' ' << p.naturalWidth << ' ' << p.extentBox[3];
         return s.str();
     }},
    {OBJ_KIND_POINTDATA, 0x108,
     [](DocObject* o, int n) {
         PointDataPart& p = o->kindData.pointData;
         p.naturalHeight = 30.0 * n;
         p.extentBox[0] = -1.0 * n;
         p.pathTextFlags = 0x1000 | n;
         p.pathTextOffset = 0.75 * n;
     },
     [](const DocObject* o) {
         const PointDataPart& p = o->kindData.pointData;
         std::ostringstream s;
         s << p.naturalHeight << ' ' << p.extentBox[0] << ' ' << p.pathTextFlags << ' '
           << p.pathTextOffset;
         return s.str();
     }},
    {OBJ_KIND_BITMAP, 0x428,
     [](DocObject* o, int n) {
         BitmapPart& b = o->kindData.bitmap;
         text_copy(b.imageDir.path, sizeof b.imageDir.path,
                   ("/bilder/" + std::to_string(n)).c_str());
         b.imageParams[2] = n;
     },
     [](const DocObject* o) {
         const BitmapPart& b = o->kindData.bitmap;
         return std::string(b.imageDir.path) + ' ' + std::to_string(b.imageParams[2]);
     }},
    {OBJ_KIND_PLACED_DOC, 0x2028,
     [](DocObject* o, int n) {
         PlacedDocPart& p = o->kindData.placed;
         text_copy(p.placedDir.path, sizeof p.placedDir.path,
                   ("/schilder/" + std::to_string(n)).c_str());
         p.placedWidth = 11.0 * n;
         p.placedHeight = 12.0 * n;
     },
     [](const DocObject* o) {
         const PlacedDocPart& p = o->kindData.placed;
         std::ostringstream s;
         s << p.placedDir.path << ' ' << p.placedWidth << ' ' << p.placedHeight;
         return s.str();
     }},
    {OBJ_KIND_GROUP, 0x1008,
     [](DocObject* o, int n) {
         o->kindData.group.groupWidth = 5.0 * n;
         o->kindData.group.groupHeight = 6.0 * n;
     },
     [](const DocObject* o) {
         const GroupPart& g = o->kindData.group;
         std::ostringstream s;
         // The fill does not touch the member count or the first member, but they are shown, so
         // that an undo that spoils the group's links is noticed. An empty chain prints 0.
         s << g.groupWidth << ' ' << g.groupHeight << ' ' << g.memberCount << ' '
           << (g.firstMember ? g.firstMember->id : 0);
         return s.str();
     }},
    {OBJ_KIND_PLUGIN, 0x4028,
     [](DocObject* o, int n) {
         PluginPart& p = o->kindData.plugin;
         p.plugId = 0x10000000 + n;
         // The owner is set to fit the id, so that the comparison in show holds before the step
         // begins.
         p.owner = fakeOwner(p.plugId);
         p.plugValue1 = 0.5 * n;
         p.plugValue2 = 1.5 * n;
     },
     [](const DocObject* o) {
         const PluginPart& p = o->kindData.plugin;
         std::ostringstream s;
         // Prints whether the owner fits the id rather than the address. After the undo the id is
         // 0x10000001 again; an owner still belonging to 0x10000002 would print 0 where 1 is
         // expected.
         s << p.plugId << ' ' << (p.owner == fakeOwner(p.plugId)) << ' ' << p.plugValue1 << ' '
           << p.plugValue2;
         return s.str();
     }},
};

TEST_F(UndoRecords, EveryKindGetsBackItsOwnFields) {
    // Starts from the services the fixture has installed, so its doubles stay in force and only
    // the lookup of plug-in owners changes.
    DocServicesSnapshot s = doc_servicesSnapshot();
    s.plugData.findPluginOwner = fakeOwner;
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.kind);
        DocObject* o = add(c.kind, 5, 5, 10, 10);
        if (c.kind == OBJ_KIND_GROUP) {
            DocObject* member = add(OBJ_KIND_FRAME, 5, 5, 5, 5);
            // The member is added after its group and would lie in front of it; sending it to the
            // back gives the usual order, members behind their group, before the links are made.
            obj_sendToBack(doc.get(), member, 0);
            member->groupId = o->id;
            member->flags |= OBJ_F_GROUP_MEMBER;
            grp_relinkMembers(doc.get(), o);
        }
        auto show = [&] { return showCommon(o, c.mask) + " | " + c.show(o); };
        fillCommon(o, 1);
        c.fill(o, 1);
        const std::string first = show();
        undo_beginObjectStep(doc.get(), o, c.mask, UNDO_CHANGE_PARAMETERS);
        fillCommon(o, 2);
        c.fill(o, 2);
        const std::string second = show();
        // Guards the test itself: if both fills printed the same text, the checks below would pass
        // even when nothing was restored.
        ASSERT_NE(first, second);
        undo_endObjectStep(doc.get(), nullptr);
        undo_undo(doc.get());
        EXPECT_EQ(show(), first);
        undo_redo(doc.get());
        EXPECT_EQ(show(), second);
    }
}

TEST_F(UndoRecords, ASectionOfAnotherKindIsNeverCarried) {
    DocObject* first = add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    DocObject* g = group({first});
    // Asks for a frame section although g is a group. Frame data taken into the record and put
    // back would land in an object of the wrong kind.
    undo_beginObjectStep(doc.get(), g, UNDO_M_GEOMETRY | UNDO_M_FRAME | UNDO_M_GROUP,
                         UNDO_CHANGE_GROUP);
    g->kindData.group.groupWidth = 99;
    undo_endObjectStep(doc.get(), nullptr);
    // Meanwhile the group's member is replaced: its links name another object now.
    obj_delete(doc.get(), first, 0, 0);
    DocObject* second = add(OBJ_KIND_FRAME, 20, 0, 10, 10);
    second->groupId = g->id;
    second->flags |= OBJ_F_GROUP_MEMBER;
    grp_relinkMembers(doc.get(), g);

    undo_undo(doc.get());
    EXPECT_EQ(g->kindData.group.groupWidth, 0);
    // The step was recorded while first was the member. The undo must bring back the size and
    // still leave the links at the object that is the member now.
    EXPECT_EQ(g->kindData.group.firstMember, second);
    EXPECT_EQ(g->kindData.group.lastMember, second);
}

TEST_F(UndoRecords, AContourComesBackWholeAfterTheFileWasCompacted) {
    DocObject* p = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    // Files as a copy writes them: the (empty) loop table right behind the points.
    auto contourFile = [](const std::vector<kaltest::CompactRec>& points) {
        std::vector<uint8_t> f = kaltest::compactFile(points, 10, 10);
        // Writes the length of the data at byte 18, so that the table's position is the very end
        // of the file.
        bytes::putU32le(f.data() + 18, uint32_t(f.size()));
        return f;
    };
    const std::vector<uint8_t> before =
        contourFile({{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 0}});
    // Shorter than the first contour, so an undo that wrote only part of the file, or a redo that
    // did not shorten it, would not give equal bytes.
    const std::vector<uint8_t> after = contourFile({{1, 5, 5}, {2, 6, 6}});
    const std::string name = scratch.tempFile(before);
    ASSERT_FALSE(name.empty());
    text_copy(p->partFiles[0].name, sizeof p->partFiles[0].name, name.c_str());
    const std::string path = path_join(scratch.tempDir(), name);
    auto file = [&] {
        const std::string text = kaltest::readFile(path);
        return std::vector<uint8_t>(text.begin(), text.end());
    };

    // The large step is the one that gets dropped, and it alone brings the 500000 dead bytes. When
    // the last push compacts, the live data are 16 + 37 x 3000 = 111016 bytes and the contour
    // step's own.
    fillerStep(500000);
    fillerStep(16);
    // Third step on the stack, so after the first is dropped it is stack[1], with the 16-byte step
    // below it at position 0.
    undo_beginObjectStep(doc.get(), p, undoKindMask[OBJ_KIND_POINTDATA], UNDO_CHANGE_POINTS);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(after.data()), std::streamsize(after.size()));
    undo_endObjectStep(doc.get(), nullptr);
    // 38 steps more: the first goes and the 500000 bytes in front are cut off.
    for (int i = 0; i < 38; ++i)
        fillerStep(3000);
    ASSERT_EQ(state()->top, 40);
    ASSERT_EQ(state()->stack[0].fPtr[0], 0);
    // A large step behind the contour step writes over where its data stood before the cut.
    for (int i = 0; i < 38; ++i)
        undo_undo(doc.get());
    // With 38 steps undone, this one goes right behind the contour step's data and reaches past
    // byte 500016, where those data began before the cut. An undo still using the old position
    // would read filler.
    fillerStep(600000);

    for (int i = 0; i < 2; ++i)
        undo_undo(doc.get());
    EXPECT_EQ(file(), before);
    undo_redo(doc.get());
    EXPECT_EQ(file(), after);
}

TEST_F(UndoRecords, ObjectsAStepMadeGoOnUndoAndComeBackOnRedo) {
    DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 20, 20);
    select({a});
    undo_beginObjectStep(doc.get(), a, UNDO_M_GEOMETRY, UNDO_SHADOW);
    a->posX = 15;
    DocObject* shadow = add(OBJ_KIND_POINTDATA, 12, 8, 20, 20);
    const int32_t shadowId = shadow->id;
    // Passing the shadow tells the step which object it made. The undo then removes it, and the
    // redo makes it again under the id saved above.
    undo_endObjectStep(doc.get(), shadow);

    // Cleared so that the 1 checked below can only come from the undo.
    doc->repaintAll = 0;
    undo_undo(doc.get());
    EXPECT_EQ(a->posX, 10);
    EXPECT_EQ(listIds(), std::vector<int32_t>{a->id});
    EXPECT_EQ(selected(), std::vector<DocObject*>{a});
    EXPECT_EQ(doc->repaintAll, 1);

    undo_redo(doc.get());
    EXPECT_EQ(a->posX, 15);
    EXPECT_EQ(listIds(), (std::vector<int32_t>{a->id, shadowId}));
    EXPECT_EQ(byId(shadowId)->posX, 12);
    EXPECT_EQ(doc->selection, a);
}

TEST_F(UndoRecords, WithUndoOffTheDocumentStillWorks) {
    for (bool atStart : {true, false}) {
        SCOPED_TRACE(atStart);
        // Takes away the fixture's stack in the first round and the stack without a file in the
        // second, since each round creates its own.
        undo_destroy(doc.get());
        const std::string tempDir = scratch.tempDir();
        if (atStart) {
            // A file stands where the temp directory should be: no undo file can be made.
            const std::string blocker = scratch.base + "/blocker";
            std::ofstream(blocker) << "x";
            // No directory can be made below a plain file, so creating the undo file fails. The
            // real directory is set again right afterwards, which must not bring undo back.
            sys_setKindDirectory(FILE_KIND_TEMP, (blocker + "/tmp").c_str());
            EXPECT_EQ(undo_create(doc.get()), UNDO_ERR_FILE);
            sys_setKindDirectory(FILE_KIND_TEMP, tempDir.c_str());
        } else {
            // The disk fills up while a step is written.
            ASSERT_EQ(undo_create(doc.get()), UNDO_OK);
            const UniqueFd full(::open("/dev/full", O_RDWR | O_CLOEXEC));
            ASSERT_TRUE(full.valid());
            const int fd = state()->file.get();
            // Puts the full device under the descriptor number the undo state already holds: its
            // next writes fail, while the state knows nothing of the exchange. Closing full
            // afterwards leaves the duplicate open.
            ASSERT_EQ(::dup2(full.get(), fd), fd);
        }
        DocObject* a = add(OBJ_KIND_FRAME, 10, 10, 20, 20);
        DocObject* b = add(OBJ_KIND_TEXT, 40, 10, 20, 20);
        select({a, b});
        obj_deleteWithUndo(doc.get(), b, UNDO_DELETE);
        undo_beginObjectStep(doc.get(), nullptr, UNDO_M_ALL | UNDO_M_GEOMETRY, UNDO_DRAG);
        a->posX = 50;
        undo_endObjectStep(doc.get(), nullptr);
        // Holds in both rounds for different reasons: in the first no file was ever opened, in the
        // second the failed write closed it and emptied the stack.
        EXPECT_FALSE(state()->file.valid());
        EXPECT_EQ(state()->top, 0);

        undo_undo(doc.get());
        undo_redo(doc.get());
        EXPECT_EQ(a->posX, 50);
        // The deletion of b took effect although it could not be recorded, and the undo does not
        // bring b back.
        EXPECT_EQ(listIds(), std::vector<int32_t>{a->id});
        // Leaves the document empty for the next round, which expects to find its own object alone
        // in the list.
        obj_delete(doc.get(), a, 0, 0);
    }
}

}  // namespace
