/*
 * Tests copying the selection into a block of records with a side file, and pasting such a block
 * back. Most tests build objects in the fixture's document, select them, take the block with
 * copy() and then either read its fields at fixed offsets or change bytes before pasting. Copied
 * contours and plug-in data lie in the side file at places the block refers to, so a block is only
 * good together with the side file of its own copy. The remaining tests cover plain text, the
 * point block and the undo step of a paste.
 */
#include "document/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "clip_scene.h"
#include "document/contour_object.h"
#include "document/groups.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "point_files.h"
#include "test_plug_data.h"
#include "undo_fixture.h"

namespace {

using Block = std::vector<uint8_t>;

// Reads a 32-bit little-endian field. Within a record the tests use the length at 0, the pad at 4,
// the group depth at 8, the kind at 12 and the object's id at 316.
int32_t field(const Block& b, size_t at) {
    return int32_t(bytes::getU32le(b.data() + at));
}

class Clipboard : public UndoTest {
  protected:
    void SetUp() override {
        UndoTest::SetUp();
        // The clipboard module keeps state outside the document, so it is reset for every test on
        // top of the base fixture's own set-up.
        clip_resetModule();
    }

    // Adds at the tail, so the chain has the order of the vector; adding at the head would reverse
    // it and with it the expected order of the records.
    void select(const std::vector<DocObject*>& objects) {
        sel_clear(doc.get());
        for (DocObject* o : objects)
            sel_add(doc.get(), o, 0);
    }

    // The selection's block, as the copy command makes it.
    Block copy() {
        // Measuring comes first because the writer fills a buffer of the caller's. The write must
        // then succeed with exactly the measured size.
        Block b(clip_measureSelection(doc.get()));
        EXPECT_EQ(clip_writeSelection(doc.get(), b.data(), b.size()), 1);
        return b;
    }

    // The start of every record of a block, following lengths and pads.
    static std::vector<size_t> records(const Block& b) {
        std::vector<size_t> at;
        for (size_t p = 0; p + 12 <= b.size();) {
            at.push_back(p);
            // The next record starts after this one's length and pad. The walk trusts both
            // numbers, so it is meant for blocks as copy() returns them: a length and pad of 0
            // would never advance.
            p += size_t(field(b, p)) + size_t(field(b, p + 4));
        }
        return at;
    }

    // A point-data object whose part file holds a little square.
    DocObject* pointData(double x, double y) {
        DocObject* p = add(OBJ_KIND_POINTDATA, x, y, 10, 10);
        std::vector<uint8_t> f = kaltest::compactFile({{1, 0, 0}, {2, 10, 0}, {2, 10, 10}}, 10, 10);
        // Offset 18 of the header holds the place of the loop table. Setting it to the file's size
        // puts an empty table directly behind the points.
        bytes::putU32le(f.data() + 18, uint32_t(f.size()));  // the empty loop table behind
        const std::string name = scratch.tempFile(f);
        EXPECT_FALSE(name.empty());
        text_copy(p->partFiles[0].name, sizeof p->partFiles[0].name, name.c_str());
        return p;
    }

    std::string partFile(const DocObject* p) {
        return kaltest::readFile(path_join(scratch.tempDir(), p->partFiles[0].name));
    }
};

// An object, a path holding a text and a group of two.
TEST_F(Clipboard, ObjectsPathTextAndGroupTravelAsRecordsAndComeBackLinked) {
    // Three top-level objects give six records: the path's text comes before the path, and the
    // group's two members follow the group one level deeper.
    const kaltest::ClipScene scene = kaltest::buildClipScene(doc.get());
    DocObject *frame = scene.frame, *path = scene.path, *text = scene.text;
    DocObject *group = scene.group, *m1 = scene.member1, *m2 = scene.member2;
    const Block b = copy();
    const std::vector<size_t> at = records(b);
    ASSERT_EQ(at.size(), 6u);
    const std::vector<const DocObject*> order = {frame, text, path, group, m1, m2};
    const int32_t depths[] = {0, 0, 0, 0, 1, 1};
    for (size_t i = 0; i < at.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(field(b, at[i] + 8), depths[i]);
        EXPECT_EQ(field(b, at[i] + 12), order[i]->kind);
        EXPECT_EQ(field(b, at[i] + 316), order[i]->id);
        // The text record is longer by its characters: "Schild" and its zero take 7 bytes.
        EXPECT_EQ(field(b, at[i]), order[i] == text ? 970 + 7 : 970);
    }
    // The text's characters follow its fixed fields; the path's file went to the side file.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + at[1] + 761)), "Schild");
    // Behind three plug-in data lists, empty ones of the doubles' format (4 bytes each).
    EXPECT_EQ(field(b, at[2] + 689), 12);

    const size_t before = list().size();
    // The answer counts what ends up selected, not the records: the frame, the path and the group.
    // The text held by the path and the two members are made as well but not counted.
    ASSERT_EQ(clip_pasteBlock(doc.get(), b.data(), b.size()), 3);
    const std::vector<DocObject*> all = list();
    ASSERT_EQ(all.size(), before + 6);
    // Pasted objects are appended to the document's list in record order, so everything behind the
    // old size is new and can be compared with the order above index by index.
    std::vector<DocObject*> made(all.begin() + long(before), all.end());
    std::set<int32_t> ids;
    for (const DocObject* o : all)
        ids.insert(o->id);
    EXPECT_EQ(ids.size(), all.size());  // new ids, none taken twice
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i]->kind, order[i]->kind);
    DocObject *newFrame = made[0], *newText = made[1], *newPath = made[2], *newGroup = made[3];
    EXPECT_EQ(selected(), (std::vector<DocObject*>{newFrame, newPath, newGroup}));
    EXPECT_EQ(newPath->attached, newText);
    EXPECT_EQ(newText->attached, newPath);
    EXPECT_STREQ(newText->kindData.text.text, "Schild");
    EXPECT_EQ(newGroup->kindData.group.memberCount, 2);
    EXPECT_EQ(newGroup->kindData.group.firstMember, made[4]);
    EXPECT_EQ(newGroup->kindData.group.lastMember, made[5]);
    EXPECT_EQ(made[4]->groupId, newGroup->id);
    // The first lands at 0, 0 and the others keep their distance from it.
    EXPECT_DOUBLE_EQ(newFrame->posX, 0);
    EXPECT_DOUBLE_EQ(newFrame->posY, 0);
    EXPECT_DOUBLE_EQ(newPath->posX, 20);
    EXPECT_DOUBLE_EQ(newPath->posY, 30);
    // The pasted path has a file of its own with the same points.
    EXPECT_STRNE(newPath->partFiles[0].name, path->partFiles[0].name);
    EXPECT_EQ(kaltest::compactPoints(partFile(newPath)), kaltest::compactPoints(partFile(path)));
}

TEST_F(Clipboard, AMembersTextStaysOutOfItsGroupAndAnOrphanTextBecomesOrdinary) {
    DocObject* path = pointData(0, 0);
    DocObject* text = add(OBJ_KIND_TEXT, 0, 0, 20, 8);
    text->kindData.text.text = strdup("x");
    doc_textServices().attachToPath(doc.get(), path, text, 0);
    DocObject* frame = add(OBJ_KIND_FRAME, 10, 0, 5, 5);
    select({path, frame});
    ASSERT_EQ(grp_groupSelection(doc.get(), 0, -1), GRP_OK);
    const Block b = copy();
    ASSERT_EQ(records(b).size(), 4u);  // group, text, path, frame
    // The first record is a plain one of 970 bytes, so the second starts at 970 and has its depth
    // at 970 + 8.
    EXPECT_EQ(field(b, 970 + 8), 1);   // the text one level down, beside its path

    const size_t before = list().size();
    ASSERT_EQ(clip_pasteBlock(doc.get(), b.data(), b.size()), 1);
    const std::vector<DocObject*> all = list();
    const std::vector<DocObject*> made(all.begin() + long(before), all.end());
    ASSERT_EQ(made.size(), 4u);
    DocObject *group = made[0], *newText = made[1], *newPath = made[2];
    // Three records lie at the depth of the group's members, yet only the path and the frame
    // count. The held text is reached through its holder and keeps group id 0.
    EXPECT_EQ(group->kindData.group.memberCount, 2);
    EXPECT_EQ(group->kindData.group.firstMember, newPath);
    EXPECT_EQ(newPath->attached, newText);
    EXPECT_EQ(newText->groupId, 0);
    EXPECT_FALSE(newText->flags & OBJ_F_GROUP_MEMBER);

    // Without its holder the text stands alone and is selected.
    Block orphan = b;
    // Gives the path's record an unknown kind, which ends the paste there. The group and the text
    // are already made by then, hence the answer of 2, and the text loses the flags that tied it
    // to a holder.
    bytes::putU32le(orphan.data() + records(b)[2] + 12, 9);
    ASSERT_EQ(clip_pasteBlock(doc.get(), orphan.data(), orphan.size()), 2);
    DocObject* alone = doc->lastObject;
    EXPECT_EQ(alone->kind, OBJ_KIND_TEXT);
    EXPECT_EQ(alone->flags & (OBJ_F_PATH_TEXT | OBJ_F_INTERNAL), 0u);
    EXPECT_EQ(sel_isSelected(doc.get(), alone), 1);
}

TEST_F(Clipboard, RecordsDoNotCrossA64KBoundary) {
    // 67 records fill 64 990 bytes; the 68th would cross 65 536 and starts there.
    std::vector<DocObject*> frames;
    for (int i = 0; i < 68; ++i)
        frames.push_back(add(OBJ_KIND_FRAME, i, 0, 1, 1));
    select(frames);
    const Block b = copy();
    // The block is 65 536 bytes up to the boundary plus one record of 970 behind it.
    ASSERT_EQ(b.size(), 65536u + 970);
    const std::vector<size_t> at = records(b);
    ASSERT_EQ(at.size(), 68u);
    EXPECT_EQ(at[66], 66u * 970);
    // The gap is carried as the pad of the last record before the boundary: 65 536 - 64 990 = 546.
    // Records that are followed directly have a pad of 0.
    EXPECT_EQ(field(b, at[66] + 4), 65536 - 67 * 970);
    EXPECT_EQ(at[67], 65536u);
    EXPECT_EQ(field(b, at[65] + 4), 0);

    EXPECT_EQ(clip_pasteBlock(doc.get(), b.data(), b.size()), 68);
    // The frames stand at x = 0 to 67 and the first one lands at 0, so the last keeps 67, which
    // also shows that the reader steps over the pad.
    EXPECT_DOUBLE_EQ(list().back()->posX, 67);
}

TEST_F(Clipboard, PlugInDataTravelsThroughTheSideFile) {
    DocObject* a = add(OBJ_KIND_FRAME, 0, 0, 5, 5);
    DocObject* b = add(OBJ_KIND_FRAME, 0, 0, 5, 5);
    a->plugData = kaltest::makePlugData("erster");
    b->plugData = kaltest::makePlugData("zweiter");
    select({a, b});
    const Block block = copy();
    clip_pasteBlock(doc.get(), block.data(), block.size());
    const std::vector<DocObject*> made = selected();
    ASSERT_EQ(made.size(), 2u);
    // Two different texts show that each object gets its own data back and not the first entry of
    // the side file twice.
    EXPECT_EQ(kaltest::plugDataText(made[0]->plugData), "erster");
    EXPECT_EQ(kaltest::plugDataText(made[1]->plugData), "zweiter");
}

// A block that does not hold together ends the paste before the record at fault.
TEST_F(Clipboard, ABadRecordEndsThePasteBeforeIt) {
    add(OBJ_KIND_FRAME, 0, 0, 5, 5);
    pointData(10, 0);
    add(OBJ_KIND_FRAME, 20, 0, 5, 5);
    // The point-data object is the middle one of three, so it is the second record whichever end
    // the chain starts from. That record begins at 970.
    sel_selectAll(doc.get());
    const Block good = copy();
    const int64_t sideSize = int64_t(kaltest::readFile(clip_sideFilePath()).size());
    // Each a field of the second record, or of the first for its pad.
    struct Case {
        const char* what;
        size_t at;
        int32_t value;
        int32_t made;
    } cases[] = {
        {"length 0", 970, 0, 1},
        {"length past the block", 970, 4000, 1},
        {"side-file place past its end", 970 + 689, int32_t(sideSize + 10), 1},
        {"side-file end past its end", 970 + 753, int32_t(sideSize + 1), 1},
        {"unknown kind", 970 + 12, 8, 1},
        {"depth no group opened", 970 + 8, 1, 1},
        {"a pad past the block", 4, 1 << 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Block b = good;
        bytes::putU32le(b.data() + c.at, uint32_t(c.value));
        // Counted anew in each round, because what the earlier cases pasted stays in the document.
        const size_t before = list().size();
        clip_pasteBlock(doc.get(), b.data(), b.size());
        EXPECT_EQ(list().size() - before, size_t(c.made));
    }
    // A block cut inside its last record, and one whose first record is unknown.
    const size_t before = list().size();
    // One byte short makes the last record reach past the block, so only the first two are made.
    // The block with an unknown first record adds none, which leaves 2 in all.
    EXPECT_EQ(clip_pasteBlock(doc.get(), good.data(), good.size() - 1), 2);
    Block unknown = good;
    bytes::putU32le(unknown.data() + 12, 9);
    EXPECT_EQ(clip_pasteBlock(doc.get(), unknown.data(), unknown.size()), 0);
    EXPECT_EQ(list().size() - before, 2u);

    // A contour copy in the side file that cannot be read leaves the pasted path without a file.
    std::string side = kaltest::readFile(clip_sideFilePath());
    const size_t contourAt = size_t(field(good, 970 + 689));
    ASSERT_EQ(side.compare(contourAt, 4, "ssZZ"), 0);
    // Damages the signature of the contour copy only. The record itself still holds together, so
    // all three objects are made.
    side[contourAt] = 'x';
    // The stream is a temporary and closes at the end of the statement, so the changed file is on
    // disk before the paste reads it.
    std::ofstream(clip_sideFilePath(), std::ios::binary | std::ios::trunc) << side;
    ASSERT_EQ(clip_pasteBlock(doc.get(), good.data(), good.size()), 3);
    EXPECT_STREQ(selected()[1]->partFiles[0].name, "");
}

TEST_F(Clipboard, ATextRecordWhoseCountsOverrunItsLengthIsNotRead) {
    DocObject* t = add(OBJ_KIND_TEXT, 0, 0, 20, 8);
    t->kindData.text.text = strdup("abc");
    select({t});
    Block b = copy();
    ASSERT_EQ(field(b, 0), 974);
    for (int32_t runs : {1, -1}) {
        Block bad = b;
        // Offset 757 is a count in front of the characters at 761. A count of 1 claims more than
        // the record's length holds, and -1 must not pass as a small number.
        bytes::putU32le(bad.data() + 757, uint32_t(runs));
        EXPECT_EQ(clip_pasteBlock(doc.get(), bad.data(), bad.size()), 0);
    }
    // Characters without their zero are ended at the record's end.
    b[761 + 3] = 'd';
    ASSERT_EQ(clip_pasteBlock(doc.get(), b.data(), b.size()), 1);
    EXPECT_STREQ(doc->selection->kindData.text.text, "abcd");
}

TEST_F(Clipboard, PlainTextBecomesATextInTheDocumentsCharacterSet) {
    // The literal is split before "e" because a hex escape would otherwise take that letter as a
    // further digit. The size of 6 counts the closing zero. The two umlaut characters come out as
    // 0x81 and 0xE1.
    DocObject* t = clip_newTextObject(doc.get(),
                                      "Gr\xFC\xDF"
                                      "e",
                                      6);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(doc->selection, t);
    EXPECT_EQ(std::string(t->kindData.text.text), "\x47\x72\x81\xE1\x65");
    const std::string longText(CLIP_TEXT_LIMIT + 100, 'x');
    t = clip_newTextObject(doc.get(), longText.c_str(), longText.size() + 1);
    ASSERT_NE(t, nullptr);
    // A text of CLIP_TEXT_LIMIT + 100 characters is cut to the limit and not refused.
    EXPECT_EQ(std::strlen(t->kindData.text.text), size_t(CLIP_TEXT_LIMIT));
}

TEST_F(Clipboard, TextForTheEditorLosesItsTrailingLineEnds) {
    const struct {
        const char* plain;
        const char* inserted;
    } cases[] = {
        {"a\r\nb\r\n\r\n", "a\rb"},
        {"\r\n\r\n", ""},
        {"\xFC\r\nx", "\x81\rx"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clip_editTextFromPlain(c.plain, std::strlen(c.plain) + 1), c.inserted) << c.plain;
}

TEST_F(Clipboard, PointBlockCarriesItsTagAndScale) {
    uint8_t b[CLIP_NODE_BLOCK_SIZE];
    clip_encodeNodeBlock(b, 2.5);
    EXPECT_EQ(std::memcmp(b, "DIGI_CLIPBOARD\0", 15), 0);
    EXPECT_EQ(bytes::getF64le(b + 40), 2.5);
    double scale = 0;
    EXPECT_TRUE(clip_decodeNodeBlock(b, sizeof b, &scale));
    EXPECT_EQ(scale, 2.5);
    // The zero belongs to the tag: 14 letters and the zero at index 14 make the 15 bytes compared
    // above.
    b[14] = 'X';  // the tag's zero
    EXPECT_FALSE(clip_decodeNodeBlock(b, sizeof b, &scale));
    b[14] = 0;
    // The scale takes the 8 bytes from offset 40, so a block of 40 bytes ends just before it.
    EXPECT_FALSE(clip_decodeNodeBlock(b, 40, &scale));
}

TEST_F(Clipboard, ThePlacementOfPastedObjectsIsOneUndoStep) {
    const kaltest::ClipScene scene = kaltest::buildClipScene(doc.get());
    select({scene.path, scene.group});
    const Block b = copy();
    const std::vector<int32_t> kept = listIds();

    ASSERT_EQ(clip_pasteBlock(doc.get(), b.data(), b.size()), 2);
    clip_recordPlacement(doc.get());
    const std::vector<int32_t> pasted = listIds();
    undo_updateMenuTitles(doc.get());
    EXPECT_EQ(ulog.titles[UNDO_MENU_UNDO],
              "~R\xFC"
              "ckg\xE4"
              "ngig: Einsetzen\tStrg+Z");
    undo_undo(doc.get());
    EXPECT_EQ(listIds(), kept);
    undo_redo(doc.get());
    EXPECT_EQ(listIds().size(), pasted.size());
    // The last three objects pasted are the group and its two members, so the group is third from
    // the end. Finding it by the id from before the undo shows that redo brings the ids back.
    DocObject* group = obj_findById(doc.get(), pasted[pasted.size() - 3]);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->kindData.group.memberCount, 2);
}

}  // namespace
