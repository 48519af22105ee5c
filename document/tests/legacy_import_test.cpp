/*
 * Checks how signs in the old format are recognised and turned into a document. The sign is built
 * as bytes in memory and handed to the import, and the tests then look at the result code, the
 * page, the objects in list order and the contour file written for point data. The import reports
 * through its result code alone, so the tests also expect that no message was shown. Cancelled and
 * cut input must leave a usable document with the objects read up to that point.
 */
#include "document/legacy_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "core/core_services.h"
#include "doc_fixture.h"
#include "document/contour_object.h"
#include "document/doc_file.h"
#include "older_documents.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "scratch_temp.h"

namespace {

using kaltest::Bytes;
using kaltest::legacySign;
using kaltest::sample;

// The scratch directory is a member, so it exists before SetUp runs and outlasts TearDown.
class LegacyImportTest : public DocTest {
  protected:
    ScratchTemp scratch;
    // Counts from 0 in list order and gives null when the list is shorter.
    DocObject* at(int i) {
        DocObject* o = doc->firstObject;
        while (o && i--)
            o = o->next;
        return o;
    }
};

// Records are 128 bytes long, so the second one's type stands at offset 128. The last case has
// both bytes right but ends at 200, short of the 256 that two full records take.
TEST_F(LegacyImportTest, TheProbeWantsAHeaderAndAPageRecord) {
    struct Case {
        int first, second;
        size_t size;
        bool legacy;
    };
    for (const Case& c : {Case{5, 3, 256, true}, Case{5, 4, 256, false}, Case{4, 3, 256, false},
                          Case{5, 3, 200, false}}) {
        Bytes b(c.size);
        b[0] = uint8_t(c.first);
        if (c.size > 128) b[128] = uint8_t(c.second);
        const std::string path = path_join(scratch.base, "sign.sch");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(bytes::writeAll(f, b.data(), b.size()));
        // Closed before the probe opens the file by name, so that the buffered bytes are on disk.
        std::fclose(f);
        EXPECT_EQ(docfile_probeLegacy(path), c.legacy) << c.first << c.second << c.size;
        DocProbeResult r{};
        // The general probe has to agree with the legacy one for each of these files.
        EXPECT_EQ(docfile_probe(path, &r), c.legacy);
    }
    EXPECT_FALSE(docfile_probeLegacy(path_join(scratch.base, "none.sch")));
}

TEST_F(LegacyImportTest, ASignBecomesAnUntitledModifiedDocument) {
    const Bytes sign = legacySign(0, "  ");
    // Remembered before the import, as the test wants it unchanged rather than at a certain value.
    const int32_t unit = doc->unit;
    // The two records that cannot be converted are named once by the result; nothing is shown.
    const int rc = docfile_importLegacy(sign.data(), sign.size(), doc.get(), "/signs");
    ASSERT_EQ(rc, DOCFILE_OK_NOT_CONVERTED);
    EXPECT_EQ(docfile_resultNote(rc), RES_STR_NOT_CONVERTED);
    EXPECT_EQ(docfile_resultMessage(rc), 0);
    EXPECT_TRUE(log.messages.empty());
    EXPECT_TRUE(doc->flags & DOC_F_UNTITLED);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);

    EXPECT_STREQ(doc->date, "18.12.26");
    EXPECT_STREQ(doc->editor, "Meier");
    EXPECT_EQ(doc->infoTexts[0], "Kunde");
    EXPECT_EQ(doc->infoTexts[1], "");
    EXPECT_EQ(doc->infoTexts[2], "Auftrag 7");
    EXPECT_EQ(doc->infoTexts[7], "Text acht");
    // A scale of 0 counts as 1 and leaves the unit alone.
    EXPECT_EQ(doc->pageWidth, 210.0);
    EXPECT_EQ(doc->pageHeight, 297.0);
    EXPECT_EQ(doc->unit, unit);
    // The sign's frame hangs on the document itself and is not in the object list, so the five
    // objects counted below do not include it.
    ASSERT_NE(doc->signFrame, nullptr);
    EXPECT_EQ(doc->signFrame->kindData.frame.frameSpacings[0], 2.5);
    EXPECT_EQ(doc->signFrame->widthFactor, 1.0);
    // Stops the test here if objects are missing, as at(0) to at(4) are dereferenced below without
    // a null check.
    ASSERT_EQ(doc->objectCount, 5);

    const DocObject* text = at(0);
    ASSERT_EQ(text->kind, OBJ_KIND_TEXT);
    // Only the first character differs from the sample; the other 149 must arrive unchanged and in
    // order across the pieces the text is stored in.
    const std::string expected = std::string(1, char(228)) + sample(150).substr(1);
    ASSERT_NE(text->kindData.text.text, nullptr);
    EXPECT_EQ(std::string(text->kindData.text.text), expected);  // 10 + 128 + 12
    EXPECT_EQ(text->posX, 5.0);
    EXPECT_EQ(text->posY, 6.0);
    EXPECT_EQ(text->kindData.text.spacingMode, 1);
    EXPECT_EQ(text->kindData.text.charSpacing, 25.0);
    // The angle is kept in radians, so this is 45 degrees.
    EXPECT_NEAR(text->kindData.text.arcAngle, M_PI / 4, 1e-9);
    EXPECT_EQ(text->textRefV, 0);
    EXPECT_EQ(text->flags & (OBJ_F_TEXT_OPTION | OBJ_F_DISTORTED_ARC),
              OBJ_F_TEXT_OPTION | OBJ_F_DISTORTED_ARC);

    struct Frame {
        int32_t shape, number;
        double param1, widthFactor;
    };
    // Expected values of the two frames that follow the text, at list positions 1 and 2.
    const Frame frames[2] = {{3, 12, 0, 1.0}, {2, 7, 4, 2.0}};
    for (int i = 0; i < 2; ++i) {
        const DocObject* o = at(1 + i);
        ASSERT_EQ(o->kind, OBJ_KIND_FRAME);
        EXPECT_EQ(o->kindData.frame.frameShape, frames[i].shape) << i;
        EXPECT_EQ(o->kindData.frame.frameStyle, frames[i].number) << i;
        EXPECT_EQ(o->kindData.frame.frameParam1, frames[i].param1) << i;
        EXPECT_EQ(o->widthFactor, frames[i].widthFactor) << i;
        EXPECT_EQ(o->extraContours, 0);
        EXPECT_EQ(o->contourDistances[0], 0.0);
    }
    EXPECT_EQ(at(1)->kindData.frame.frameSpacings[1], 2.5);

    // An extension is no reason to leave ".KAL" off; a gap after a contour keeps the outline.
    const DocObject* placed = at(3);
    EXPECT_STREQ(placed->name, "PLAN.SCH.KAL");
    EXPECT_EQ(placed->contourDistances[0], 2.0);
    EXPECT_EQ(placed->extraContours, 1);
    EXPECT_EQ(placed->keepOriginal, 1);
    char dir[64];
    // The directory is the one passed to the import as its last argument.
    ASSERT_TRUE(xvtk_fsys_convert_dir_to_str(&placed->kindData.placed.placedDir, dir, sizeof dir));
    EXPECT_STREQ(dir, "/signs");

    const DocObject* shape = at(4);
    ASSERT_EQ(shape->kind, OBJ_KIND_POINTDATA);
    EXPECT_STREQ(shape->name, "KREIS.LGO");
    EXPECT_TRUE(shape->flags & OBJ_F_DIALOG_EDITED);
    const PointDataPart& p = shape->kindData.pointData;
    EXPECT_EQ(p.naturalWidth, 300.0);  // the block head's, unscaled
    EXPECT_EQ(p.naturalHeight, 200.0);
    EXPECT_FLOAT_EQ(float(p.extentBox[0]), 1.0f);
    EXPECT_FLOAT_EQ(float(p.extentBox[3]), 7.0f);
    ASSERT_NE(shape->partFiles, nullptr);
    Bytes file;
    // The points are not held in the object but in a part file, which the object names relative to
    // the temporary directory.
    ASSERT_TRUE(bytes::readFile(path_join(scratch.tempDir(), shape->partFiles[0].name), file));
    // Guards the decoding below, which reads at fixed offsets from the buffer.
    ASSERT_GE(file.size(), CFILE_HEADER_SIZE + 3 * CFILE_COMPACT_POINT_SIZE);
    const ContourFileHeader h = cfile_decodeHeader(file.data());
    EXPECT_EQ(h.pointCount, 3);
    EXPECT_EQ(h.loopCount, 1);
    // The second point begins one compact point, 10 bytes, behind the header.
    const CompactPoint second = cfile_decodeCompactPoint(file.data() + CFILE_HEADER_SIZE + 10);
    EXPECT_EQ(second.code, 2);
    EXPECT_FLOAT_EQ(second.x, 11.0f);
    EXPECT_FLOAT_EQ(second.y, 2.0f);
}

// The scale of 2 applies to page and positions alike: the width of 210 becomes 420 and the text's
// x of 5 becomes 10.
TEST_F(LegacyImportTest, AScaledSignWithoutFrameChangesTheUnit) {
    const Bytes sign = legacySign(2, "R0");
    ASSERT_EQ(docfile_importLegacy(sign.data(), sign.size(), doc.get(), ""),
              DOCFILE_OK_NOT_CONVERTED);
    EXPECT_EQ(doc->signFrameOn, 0);
    EXPECT_EQ(doc->signFrame, nullptr);
    EXPECT_EQ(doc->pageWidth, 420.0);
    EXPECT_EQ(doc->unit, 1);
    EXPECT_EQ(doc->firstObject->posX, 10.0);
}

// Filled by callbacks that capture nothing, hence at file level.
std::vector<int32_t> gPercents;
int gClosed = 0;

TEST_F(LegacyImportTest, CancelInTheProgressWindowKeepsTheObjectsReadSoFar) {
    // Only its address is used, as a progress window that is not null; being static, it can be
    // named in a lambda without a capture.
    static int box;
    DocServicesSnapshot d = doc_servicesSnapshot();
    d.question.openProgress = [](const char*, const char*) {
        return reinterpret_cast<ProgressBox*>(&box);
    };
    d.question.closeProgress = [](ProgressBox*) { ++gClosed; };
    ASSERT_EQ(doc_installSnapshot(&d), 0);
    // A copy of the installed services with one entry replaced, so messages still reach the log.
    CoreServices c = core_services();
    c.progressStep = [](ProgressBox*, int32_t percent) {
        gPercents.push_back(percent);
        return 0;  // cancelled
    };
    ASSERT_EQ(core_installServices(&c), 0);
    const Bytes sign = legacySign(0, "  ");
    // Cancelling is no error. The result is also without the note on unconverted records, as the
    // import stopped before it met them.
    ASSERT_EQ(docfile_importLegacy(sign.data(), sign.size(), doc.get(), ""), DOCFILE_OK);
    // Integer division gives 11. A single entry shows that the import did not go on to a second
    // step after the cancel.
    EXPECT_EQ(gPercents, std::vector<int32_t>{100 / 9});
    // The window has to be closed on this early way out as well, and just once.
    EXPECT_EQ(gClosed, 1);
    EXPECT_EQ(doc->objectCount, 1);
    EXPECT_TRUE(log.messages.empty());
}

// Steps of 31 share no factor with the record length of 128, so the cuts wander through the
// records: 124 falls near the end of the first, 155 at byte 27 of the second.
TEST_F(LegacyImportTest, CutSignsStopWithTheObjectsReadSoFar) {
    const Bytes whole = legacySign(0, "  ");
    for (size_t cut = 31; cut < whole.size(); cut += 31) {
        // A copy of exactly the cut length, so the sanitizers see any read past it.
        const Bytes part(whole.begin(), whole.begin() + long(cut));
        // Cleared for each cut, so a message can be blamed on the length being tried.
        log.messages.clear();
        // A fresh document for each length, so objects of a shorter cut do not mix with the next.
        auto back = std::make_unique<Document>();
        doc_initRecord(back.get(), DOC_F_NEW);
        const int rc = docfile_importLegacy(part.data(), part.size(), back.get(), "");
        // Which of the two comes back depends on whether an unconvertible record lay before the
        // cut; both lead to the same message.
        EXPECT_TRUE(rc == DOCFILE_E_CANNOT_READ || rc == DOCFILE_E_CANNOT_READ_NOT_CONVERTED)
            << cut << ": " << rc;
        EXPECT_EQ(docfile_resultMessage(rc), RES_STR_CANNOT_READ) << cut;
        EXPECT_TRUE(log.messages.empty()) << cut;
        // TearDown only empties the fixture's document, so this one's objects are deleted here.
        while (back->firstObject)
            obj_delete(back.get(), back->firstObject, 0, 1);
        // Not part of the list emptied above, so it needs a deletion of its own; it is null when
        // the cut came before it.
        if (back->signFrame) obj_delete(back.get(), back->signFrame, 0, 0);
    }
}

}  // namespace
