/*
 * Reads documents in earlier file forms into the current document model and checks what arrives.
 * Byte images from older_documents.h go through docfile_read into a Document; the tests then
 * inspect its fields, the contour part files left in the scratch directory, and the questions and
 * messages the fixture logs. The last two tests cover input that has to be refused: one whole
 * container form and files cut short.
 */
#include "document/doc_file_older.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "core/system.h"
#include "doc_fixture.h"
#include "document/contour_object.h"
#include "document/doc_file.h"
#include "older_documents.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "scratch_temp.h"

namespace {

using kaltest::Bytes;
using kaltest::olderPointsFile;
using kaltest::wwzzFile;
using kaltest::zzmmFile;

class OlderFormTest : public DocTest {
  protected:
    ScratchTemp scratch;

    // Flags of 0 make this a real open, not a DOCFILE_R_PROBE look, so the question about an older
    // version can come up.
    int read(const Bytes& b) { return docfile_read(b.data(), b.size(), doc.get(), 0); }
    // The part file of the object: its header, and its points and loop records.
    ContourFileHeader partFile(const DocObject* o, Bytes* out) {
        // The ASSERT macros of gtest return void and cannot stand in a function with a result,
        // hence EXPECT and explicit returns.
        EXPECT_NE(o->partFiles, nullptr);
        if (!o->partFiles) return {};
        EXPECT_TRUE(bytes::readFile(path_join(scratch.tempDir(), o->partFiles[0].name), *out));
        EXPECT_GE(out->size(), CFILE_HEADER_SIZE);
        // A short file gives an empty header, whose zero counts fail the callers' checks, instead
        // of a decode past the buffer.
        if (out->size() < CFILE_HEADER_SIZE) return {};
        return cfile_decodeHeader(out->data());
    }
};

TEST_F(OlderFormTest, Wwzz16BitValuesReadSignedAndSaveAsCurrentForm) {
    ASSERT_EQ(read(wwzzFile()), DOCFILE_OK) << (log.messages.empty() ? "" : log.messages[0]);
    EXPECT_EQ(doc->screenCacheMode, -1);
    EXPECT_EQ(doc->pageWidth, 210.0);
    EXPECT_STREQ(doc->editor, "Meier");
    ASSERT_NE(doc->signFrame, nullptr);
    EXPECT_EQ(doc->signFrame->kindData.frame.frameShape, 3);
    ASSERT_EQ(doc->objectCount, 1);
    DocObject* frame = doc->firstObject;
    EXPECT_EQ(frame->id, 77);
    EXPECT_EQ(frame->kindData.frame.frameShape, 3);
    EXPECT_EQ(frame->widthFactor, 1.0);
    EXPECT_TRUE(log.questions.empty());

    Bytes saved;
    ASSERT_EQ(docfile_encode(doc.get(), 0, DOCFILE_BINARY, saved), DOCFILE_OK);
    ASSERT_EQ(Bytes(saved.begin(), saved.begin() + 4), Bytes({'X', 'W', 'Z', 'Z'}));
    // Tag, count and value are little-endian 32-bit words. Tag E10B holds the screenCacheMode of
    // -1 as FF FF FF FF, so the 16-bit value was sign-extended and did not become 65535; tag D12C
    // holds the id 77.
    for (const Bytes& field : {Bytes{0x0B, 0xE1, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF},
                               Bytes{0x2C, 0xD1, 0, 0, 1, 0, 0, 0, 77, 0, 0, 0}})
        EXPECT_NE(std::search(saved.begin(), saved.end(), field.begin(), field.end()), saved.end());
}

TEST_F(OlderFormTest, AnOlderVersionIsOpenedOnlyWhenTheUserSaysSo) {
    log.twoAnswer = 1;  // "Abbrechen"
    EXPECT_EQ(read(wwzzFile(0x100)), DOCFILE_ERR_FAILED);
    ASSERT_EQ(log.questions.size(), 1u);
    // The literal is split after \xD6 because a hex escape swallows every hex digit that follows,
    // and the f of "ffnen" is one.
    EXPECT_EQ(log.questions[0].rfind("\xD6"
                                     "ffnen|Abbrechen|Die angw\xE4hlte Datei",
                                     0),
              0u);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(doc->objectCount, 0);
    // The same document can be read into again because the refused read left it empty.
    log.twoAnswer = 0;
    EXPECT_EQ(read(wwzzFile(0x100)), DOCFILE_OK);
    EXPECT_EQ(doc->objectCount, 1);
}

TEST_F(OlderFormTest, ZzmmIsBigEndianWithExtendedNumbersAndLegacyCharacters) {
    ASSERT_EQ(read(zzmmFile()), DOCFILE_OK) << (log.messages.empty() ? "" : log.messages[0]);
    EXPECT_EQ(doc->pageWidth, 210.5);
    EXPECT_EQ(doc->pageHeight, -297.25);
    EXPECT_EQ(doc->screenCacheMode, 1);  // 0x0100 shifted right by 8
    ASSERT_EQ(doc->objectCount, 1);
    DocObject* o = doc->firstObject;
    EXPECT_EQ(o->kind, OBJ_KIND_POINTDATA);
    EXPECT_EQ(o->id, 300);
    EXPECT_EQ(o->colour, 0x123456u);
    EXPECT_EQ(o->posY, 12.5);
    EXPECT_EQ(o->posX, -3.0);
    EXPECT_EQ(std::string(o->name), "M\xE4ller");  // 166 through the legacy table
    EXPECT_EQ(o->kindData.pointData.naturalWidth, 10.0);

    Bytes file;
    const ContourFileHeader h = partFile(o, &file);
    EXPECT_EQ(h.pointCount, 5);
    ASSERT_EQ(h.loopCount, 1);
    ASSERT_EQ(file.size(),
              CFILE_HEADER_SIZE + 5 * CFILE_COMPACT_POINT_SIZE + CFILE_LOOP_RECORD_SIZE);
    // A compact point takes 10 bytes, so 20 bytes past the header lies the third of the five
    // points.
    const CompactPoint p = cfile_decodeCompactPoint(file.data() + CFILE_HEADER_SIZE + 20);
    EXPECT_EQ(p.code, 2);
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 5.0f);
    const ContourLoopRecord r = cfile_decodeLoopRecord(file.data() + h.loopTableOffset);
    EXPECT_EQ(r.pointCount, 5);
    // The 128 header bytes plus one 10-byte point: the offset leads to the loop's second point,
    // not its first.
    EXPECT_EQ(r.offset, 138);
    EXPECT_EQ(r.maxX, 10.0f);
    EXPECT_EQ(r.maxY, 5.0f);
}

TEST_F(OlderFormTest, OlderPointsBecomeCompactFilesWithTheirOwnLoopTables) {
    ASSERT_EQ(read(olderPointsFile()), DOCFILE_OK) << (log.messages.empty() ? "" : log.messages[0]);
    ASSERT_EQ(doc->objectCount, 2);
    struct Expected {
        double width, height;
        std::vector<int32_t> loopPoints;
    };
    // In document order, as the loop below steps through the object list alongside this array.
    const Expected expected[2] = {{10, 8, {3, 2}}, {1, 1, {2}}};
    DocObject* o = doc->firstObject;
    for (const Expected& e : expected) {
        ASSERT_NE(o, nullptr);
        SCOPED_TRACE(e.width);
        const PointDataPart& p = o->kindData.pointData;
        EXPECT_TRUE(o->flags & 0x80);
        EXPECT_FLOAT_EQ(float(p.naturalWidth), float(e.width));
        EXPECT_FLOAT_EQ(float(p.naturalHeight), float(e.height));
        EXPECT_EQ(p.extentBox[0], 0.0);
        EXPECT_EQ(p.extentBox[1], 0.0);
        EXPECT_FLOAT_EQ(float(p.extentBox[2]), float(e.width));
        Bytes file;
        const ContourFileHeader h = partFile(o, &file);
        // A mismatch has to end the test here: the loop below decodes one record per expected
        // entry and could run past the file's bytes.
        ASSERT_EQ(h.loopCount, e.loopPoints.size());
        EXPECT_EQ(o->statLoops, int32_t(e.loopPoints.size()));
        for (size_t i = 0; i < e.loopPoints.size(); ++i)
            EXPECT_EQ(
                cfile_decodeLoopRecord(file.data() + h.loopTableOffset + i * CFILE_LOOP_RECORD_SIZE)
                    .pointCount,
                e.loopPoints[i]);
        // The points start at the extent's lower left.
        const CompactPoint first = cfile_decodeCompactPoint(file.data() + CFILE_HEADER_SIZE);
        EXPECT_EQ(first.x, 0.0f);
        EXPECT_EQ(first.y, 0.0f);
        o = o->next;
    }
}

TEST_F(OlderFormTest, TheScrambledContainerIsRefused) {
    Bytes klxb = {'K', 'L', 'X', 'B', '0', '1', '.', '0', '0', ' ', '1', '2', '3', '4', 0, 0};
    bytes::Writer w;
    w.i32le(4);
    w.bytes("\x11\x22\x33\x44", 4);
    klxb.insert(klxb.end(), w.data().begin(), w.data().end());
    // The refusal shows only in the result code; its text is looked up separately, so the message
    // log stays empty.
    EXPECT_EQ(read(klxb), DOCFILE_E_CANNOT_READ);
    EXPECT_EQ(docfile_resultMessage(DOCFILE_E_CANNOT_READ), RES_STR_CANNOT_READ);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_EQ(doc->objectCount, 0);
}

TEST_F(OlderFormTest, CutFilesStopWithoutReadingPastTheirEnd) {
    for (const Bytes& whole : {wwzzFile(), zzmmFile(), olderPointsFile()}) {
        // The odd step shifts the alignment of the cut: 31, 62, 93 and 124 leave 3, 2, 1 and 0
        // modulo 4. The full length is left out because it would read without error.
        for (size_t cut = 31; cut < whole.size(); cut += 31) {
            // A copy of exactly the cut length, so the sanitizers see any read past it.
            const Bytes part(whole.begin(), whole.begin() + long(cut));
            // Each cut needs its own document, since a failed read can leave behind the objects
            // read so far.
            auto back = std::make_unique<Document>();
            doc_initRecord(back.get(), DOC_F_NEW);
            EXPECT_EQ(docfile_read(part.data(), part.size(), back.get(), 0), DOCFILE_E_CANNOT_READ)
                << cut;
            while (back->firstObject)
                obj_delete(back.get(), back->firstObject, 0, 1);
            // The sign frame is held apart from the object list, so the loop above does not free
            // it.
            if (back->signFrame) obj_delete(back.get(), back->signFrame, 0, 0);
        }
    }
    EXPECT_TRUE(log.questions.empty());
}

}  // namespace
