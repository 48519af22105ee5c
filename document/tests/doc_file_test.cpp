#include "document/doc_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/contour_file.h"
#include "core/system.h"
#include "doc_fixture.h"
#include "document/contour_object.h"
#include "document/text_records.h"
#include "kal_test.h"
#include "platform/bytes.h"
#include "platform/paths.h"
#include "resources/res_set.h"
#include "scratch_temp.h"
#include "text_sample.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The text the command shows for a result.
std::string messageOf(int result) {
    char text[260] = "";
    res_getString(docfile_resultMessage(result), text, sizeof text);
    return text;
}

class DocFileTest : public DocTest {
  protected:
    ScratchTemp scratch;

    Bytes encode(Document* d, uint32_t flags, int32_t mode) {
        Bytes out;
        EXPECT_EQ(docfile_encode(d, flags, mode, out), DOCFILE_OK);
        return out;
    }
    std::string text(Document* d, uint32_t flags = 0) {
        const Bytes b = encode(d, flags, DOCFILE_TEXT);
        return std::string(b.begin(), b.end());
    }
    // A fresh document to read into, emptied again by clear().
    std::unique_ptr<Document> fresh() {
        auto d = std::make_unique<Document>();
        doc_initRecord(d.get(), DOC_F_NEW);
        return d;
    }
    static void clear(Document* d) { obj_deleteAll(d); }

    // The text without the lines of an object's measures, which its drawing computes.
    static std::string withoutMeasures(const std::string& t) {
        std::string out;
        for (size_t at = 0; at < t.size();) {
            size_t end = t.find('\n', at);
            end = end == std::string::npos ? t.size() : end + 1;
            const std::string line = t.substr(at, end - at);
            if (line.rfind("d238 ", 0) && line.rfind("d237 ", 0) && line.rfind("d239 ", 0))
                out += line;
            at = end;
        }
        return out;
    }

    // The text's own fields and its runs and lines, compared in their stored forms.
    static void expectSameText(const DocObject* a, const DocObject* b) {
        ASSERT_EQ(b->kind, OBJ_KIND_TEXT);
        const TextPart &x = a->kindData.text, &y = b->kindData.text;
        EXPECT_STREQ(y.text ? y.text : "", x.text ? x.text : "");
        EXPECT_STREQ(b->name, a->name);
        EXPECT_EQ(y.spacingMode, x.spacingMode);
        EXPECT_EQ(y.charSpacing, x.charSpacing);
        EXPECT_EQ(y.italicAngle, x.italicAngle);
        EXPECT_EQ(y.lineSpacing, x.lineSpacing);
        EXPECT_EQ(y.arcRadius, x.arcRadius);
        EXPECT_EQ(y.arcAngle, x.arcAngle);
        EXPECT_EQ(y.ascent, x.ascent);
        EXPECT_EQ(y.descent, x.descent);
        ASSERT_EQ(y.runs != nullptr, x.runs != nullptr);
        if (!x.runs) return;
        ASSERT_EQ(y.runCount, x.runCount);
        for (int32_t i = 0; i < x.runCount; ++i) {
            uint8_t p[TEXT_RUN_SIZE], q[TEXT_RUN_SIZE];
            textrec_encodeRun(x.runs[i], p);
            textrec_encodeRun(y.runs[i], q);
            EXPECT_EQ(Bytes(q, q + sizeof q), Bytes(p, p + sizeof p)) << "run " << i;
        }
        // A line carries only the fields the file stores; the rest comes from the layout.
        ASSERT_EQ(y.lineCount, x.lineCount);
        ASSERT_EQ(y.lineRecords != nullptr, x.lineRecords != nullptr);
        for (int32_t i = 0; x.lineRecords && i < x.lineCount; ++i) {
            const TextLine &l = x.lineRecords[i], &m = y.lineRecords[i];
            EXPECT_EQ(m.width, l.width);
            EXPECT_EQ(m.spacing, l.spacing);
            EXPECT_EQ(m.inkLeft, l.inkLeft);
            EXPECT_EQ(m.charCount, l.charCount);
        }
    }

    // A contour file of one square loop, as a part file of the object.
    void giveContour(DocObject* obj) {
        ContourFileHeader h{};
        contour_initHeader(&h);
        const float xs[5] = {0, 10, 10, 0, 0}, ys[5] = {0, 0, 5, 5, 0};
        Bytes pts(5 * CFILE_COMPACT_POINT_SIZE);
        for (int i = 0; i < 5; ++i)
            cfile_encodeCompactPoint(CompactPoint{int16_t(i == 0 ? 1 : 2), xs[i], ys[i]},
                                     pts.data() + i * CFILE_COMPACT_POINT_SIZE);
        h.pointCount = 5;
        h.loopCount = 1;
        h.loopTableOffset = 128 + 50;
        h.maxX = 10;
        h.maxY = 5;
        h.refWidth = 10;
        h.refHeight = 5;
        ContourLoopRecord r{5, 138, 0, 0, 10, 5};
        uint8_t head[CFILE_HEADER_SIZE], loop[CFILE_LOOP_RECORD_SIZE];
        cfile_encodeHeader(h, head);
        cfile_encodeLoopRecord(r, loop);
        Bytes file(head, head + sizeof head);
        file.insert(file.end(), pts.begin(), pts.end());
        file.insert(file.end(), loop, loop + sizeof loop);
        const std::string name = scratch.tempFile(file);
        ASSERT_FALSE(name.empty());
        std::snprintf(obj->partFiles[0].name, sizeof obj->partFiles[0].name, "%s", name.c_str());
        obj->flags |= 0x80;
    }

    // One object of every kind: a group of two, a path holding a text with runs, point data with
    // its contour file, and values away from their defaults.
    void fillAllKinds() {
        doc->pageWidth = 210;
        doc->pageHeight = 297;
        doc->margins[2] = 5;
        std::strcpy(doc->editor, "Ed \"Q\"");
        doc->remarks = "line1\nline2\\";
        doc->infoTexts[3] = "Info vier";
        DocObject* frame = add(OBJ_KIND_FRAME, 1, 2, 30, 20);
        frame->kindData.frame.frameShape = 3;
        frame->kindData.frame.frameSpacings[1] = 2.5;
        frame->mirrorX = -1;
        frame->distortionOn = 1;
        frame->cornerOffsets[2] = WorldPoint{1.5, -2.25};
        std::strcpy(frame->colourEntry.name, "Rot");
        frame->colourEntry.magenta = 100;
        frame->colour = 0xFF0000;
        DocObject* path = add(OBJ_KIND_POINTDATA, 10, 10, 40, 20);
        giveContour(path);
        path->flags |= OBJ_F_HOLDS_PATH_TEXT;
        path->kindData.pointData.pathTextFlags = 2;
        path->kindData.pointData.pathTextOffset = 1.25;
        path->kindData.pointData.naturalWidth = 10;
        path->kindData.pointData.naturalHeight = 5;
        DocObject* text = add(OBJ_KIND_TEXT, 10, 30, 50, 10);
        text->flags |= OBJ_F_PATH_TEXT;
        std::strcpy(text->name, "ARIAL");
        text->kindData.text.text = strdup("Hallo \"Welt\"");
        text->kindData.text.lineSpacing = 1.2;
        TextPart& t = text->kindData.text;
        t.runs = static_cast<TextRun*>(std::calloc(2, sizeof(TextRun)));
        t.runCount = 2;
        t.runCapacity = 2;
        t.runs[1] = textSample_run();
        t.lineRecords = static_cast<TextLine*>(std::calloc(1, sizeof(TextLine)));
        t.lineCount = 1;
        t.lineRecords[0] = textSample_line();
        t.ascent = 0.75;
        t.descent = -0.25;
        path->attachedId = text->id;
        text->attachedId = path->id;
        DocObject* sym = add(OBJ_KIND_SYMBOL, 0, 0, 5, 5);
        std::strcpy(sym->kindData.symbol.symbolFile, "LIB.LGO");
        sym->kindData.symbol.extentBox[2] = 4;
        DocObject* bmp = add(OBJ_KIND_BITMAP, 0, 0, 5, 5);
        std::strcpy(bmp->name, "bild.bmp");
        bmp->kindData.bitmap.imageParams[1] = 7;
        DocObject* placed = add(OBJ_KIND_PLACED_DOC, 0, 0, 5, 5);
        std::strcpy(placed->name, "other.kal");
        placed->kindData.placed.placedWidth = 99;
        DocObject* plug = add(OBJ_KIND_PLUGIN, 0, 0, 5, 5);
        plug->kindData.plugin.plugId = 0x4711;
        plug->kindData.plugin.plugValue2 = -3;
        DocObject* group = add(OBJ_KIND_GROUP, 0, 0, 40, 40);
        group->kindData.group.groupWidth = 40;
        for (int i = 0; i < 2; ++i) {
            DocObject* m = add(OBJ_KIND_FRAME, 5.0 * i, 0, 4, 4);
            m->groupId = group->id;
            m->flags |= OBJ_F_GROUP_MEMBER;
        }
    }
};

TEST_F(DocFileTest, AnEmptyDocumentHasTheHeaderOneEntryAndTheDocumentBlock) {
    doc->pageWidth = 210;
    const Bytes b = encode(doc.get(), 0, DOCFILE_BINARY);
    const Bytes head = {'X',  'W', 'Z', 'Z', 0x01, 0x01, 0, 0, 0x01, 0,    0,    0,
                        0x10, 0,   0,   0,   0xFE, 0xF0, 0, 0, 0x01, 0xE2, 0,    0,
                        0x01, 0,   0,   0,   0,    0,    0, 0, 0,    0x40, 0x6A, 0x40};
    ASSERT_GE(b.size(), head.size());
    EXPECT_EQ(Bytes(b.begin(), b.begin() + long(head.size())), head);
    // The block ends with its end mark.
    EXPECT_EQ(Bytes(b.end() - 4, b.end()), (Bytes{0xFF, 0xF0, 0, 0}));
}

TEST_F(DocFileTest, StringCountsAreEvenAndIncludeTheTerminatingZero) {
    struct Case {
        const char* text;
        Bytes field;  // tag E414, count, data
    } cases[] = {
        {"", {0x14, 0xE4, 0, 0, 2, 0, 0, 0, 0, 0}},
        {"abc", {0x14, 0xE4, 0, 0, 4, 0, 0, 0, 'a', 'b', 'c', 0}},
        {"ab", {0x14, 0xE4, 0, 0, 4, 0, 0, 0, 'a', 'b', 0, 0}},
    };
    for (const Case& c : cases) {
        std::strcpy(doc->editor, c.text);
        const Bytes b = encode(doc.get(), 0, DOCFILE_BINARY);
        auto at = std::search(b.begin(), b.end(), c.field.begin(), c.field.end());
        ASSERT_NE(at, b.end()) << c.text;
        // The date field follows directly.
        EXPECT_EQ(*(at + long(c.field.size())), 0x15) << c.text;
    }
}

TEST_F(DocFileTest, TextFormLinesAndNumbers) {
    doc->pageWidth = 210;
    doc->pageHeight = 1e21;
    add(OBJ_KIND_FRAME, 0, 0, 1, 1)->mirrorX = -1;
    const std::string t = text(doc.get());
    EXPECT_EQ(t.rfind("; Kalvio-Exchange-File\r\n; Version-1.0\r\n", 0), 0u);
    for (const char* line :
         {"\r\ne201 1 210.000 \r\n", "\r\ne202 1 0.000 \r\n", "\r\nd30b 1 0xffffffff \r\n",
          "\r\nf0fe 0 \r\n", "\r\n; start of object-tags\r\n"})
        EXPECT_NE(t.find(line), std::string::npos) << line;
    // Zero lines left out, but the kind line of a frame stays.
    const std::string omitted = text(doc.get(), DOCFILE_W_OMIT_ZERO);
    EXPECT_NE(omitted.find("\r\nd101 1 0 \r\n"), std::string::npos);
    EXPECT_EQ(omitted.find("\r\nd30c "), std::string::npos);
}

TEST_F(DocFileTest, LongStringsContinueOnLinesStartingWithAQuote) {
    DocObject* o = add(OBJ_KIND_TEXT, 0, 0, 1, 1);
    std::string name(69, 'x');
    std::strcpy(o->name, name.c_str());
    EXPECT_NE(text(doc.get()).find("\r\nd402 69 \"" + name + "\"\r\n"), std::string::npos);
    std::strcpy(o->name, (name + "y").c_str());
    EXPECT_NE(text(doc.get()).find("\r\nd402 70 \"" + name + "\"\\\r\n\"y\"\r\n"),
              std::string::npos);
}

TEST_F(DocFileTest, EveryKindRoundTripsInBothForms) {
    fillAllKinds();
    const Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    const std::string plain = text(doc.get());

    auto back = fresh();
    ASSERT_EQ(docfile_read(binary.data(), binary.size(), back.get(), 0), DOCFILE_OK);
    EXPECT_EQ(encode(back.get(), 0, DOCFILE_BINARY), binary);
    EXPECT_EQ(back->objectCount, doc->objectCount);
    // Partners and group chains are joined again.
    DocObject* path = back->firstObject->next;
    ASSERT_NE(path->attached, nullptr);
    EXPECT_EQ(path->attached->attached, path);
    DocObject* group = back->lastObject->prev->prev;
    EXPECT_EQ(group->kindData.group.memberCount, 2);
    expectSameText(doc->firstObject->next->next, back->firstObject->next->next);
    clear(back.get());

    auto fromText = fresh();
    ASSERT_EQ(docfile_read(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                           fromText.get(), 0),
              DOCFILE_OK);
    EXPECT_EQ(withoutMeasures(text(fromText.get())), withoutMeasures(plain));
    EXPECT_EQ(encode(fromText.get(), 0, DOCFILE_BINARY), binary);
    expectSameText(doc->firstObject->next->next, fromText->firstObject->next->next);
    clear(fromText.get());
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(DocFileTest, ZeroLinesLeftOutReadBackAsDefaults) {
    add(OBJ_KIND_FRAME, 0, 0, 1, 1)->keepOriginal = 0;
    const std::string t = text(doc.get(), DOCFILE_W_OMIT_ZERO);
    auto back = fresh();
    ASSERT_EQ(docfile_read(reinterpret_cast<const uint8_t*>(t.data()), t.size(), back.get(), 0),
              DOCFILE_OK);
    ASSERT_NE(back->firstObject, nullptr);
    EXPECT_EQ(back->firstObject->kind, OBJ_KIND_FRAME);
    EXPECT_EQ(back->firstObject->keepOriginal, 1);
    clear(back.get());
}

TEST_F(DocFileTest, AFailedSaveKeepsTheOldFileAndTheDocumentModified) {
    const std::string target = path_join(scratch.base, "sign.kal");
    add(OBJ_KIND_FRAME, 0, 0, 1, 1);
    // A new document file is made as any new file is: 0666 less the umask.
    const mode_t mask = ::umask(022);
    ASSERT_EQ(docfile_save(doc.get(), target, 0, DOCFILE_BINARY), DOCFILE_OK);
    ::umask(mask);
    EXPECT_FALSE(doc->flags & DOC_F_MODIFIED);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    const std::string before = kaltest::readFile(target);
    add(OBJ_KIND_FRAME, 5, 5, 1, 1);
    doc_setModified(doc.get(), 1);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    EXPECT_EQ(docfile_saveTo(doc.get(), full, target, path_join(scratch.base, "never-made"), 0,
                             DOCFILE_BINARY),
              DOCFILE_E_CANNOT_SAVE);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
    EXPECT_EQ(kaltest::readFile(target), before);
    EXPECT_NE(messageOf(DOCFILE_E_CANNOT_SAVE).find("nicht gesichert"), std::string::npos);
    // Nowhere to write beside the target.
    EXPECT_EQ(docfile_save(doc.get(), path_join(scratch.base, "none/sign.kal"), 0, DOCFILE_TEXT),
              DOCFILE_E_CANNOT_SAVE);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
    EXPECT_TRUE(log.messages.empty());  // the command tells the user
}

TEST_F(DocFileTest, ACutOrDamagedFileStopsWithTheObjectsReadSoFar) {
    fillAllKinds();
    const Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    for (size_t cut = 97; cut < binary.size(); cut += 97) {
        // A copy of exactly the cut length, so the sanitizers see any read past it.
        const Bytes part(binary.begin(), binary.begin() + long(cut));
        auto back = fresh();
        log.messages.clear();
        const int rc = docfile_read(part.data(), part.size(), back.get(), 0);
        EXPECT_EQ(rc, DOCFILE_E_CANNOT_READ) << cut;
        EXPECT_NE(messageOf(rc).find("nicht gelesen"), std::string::npos);
        EXPECT_LE(back->objectCount, doc->objectCount);
        clear(back.get());
    }
    // Crafted counts: an entry count and a string count far beyond the file.
    Bytes bigCount = binary;
    bytes::putU32le(bigCount.data() + 8, 0x7FFFFFFF);
    Bytes bigString = binary;
    const Bytes editorTag = {0x14, 0xE4, 0, 0};
    auto at = std::search(bigString.begin(), bigString.end(), editorTag.begin(), editorTag.end());
    ASSERT_NE(at, bigString.end());
    bytes::putU32le(&*(at + 4), 0x7FFFFFF0);
    for (const Bytes* b : {&bigCount, &bigString}) {
        auto back = fresh();
        EXPECT_EQ(docfile_read(b->data(), b->size(), back.get(), 0), DOCFILE_E_CANNOT_READ);
        clear(back.get());
    }
}

// The text form has no counts up front: a saved file cut between two blocks reads as a shorter
// document, never as more than was written; cut anywhere else (inside a block, or before the
// document block ends) it is refused as damaged, with the objects read so far.
TEST_F(DocFileTest, ATextFileCutShortIsRefusedUnlessCutBetweenBlocks) {
    fillAllKinds();
    const std::string path = path_join(scratch.base, "sign.klx");
    ASSERT_EQ(docfile_save(doc.get(), path, DOCFILE_W_OMIT_ZERO, DOCFILE_TEXT), DOCFILE_OK);
    const std::string saved = kaltest::readFile(path);
    const Bytes full(saved.begin(), saved.end());
    // Between blocks: the last field line, neither empty nor a comment, is a block's end mark.
    auto betweenBlocks = [&](size_t cut) {
        std::string last;
        for (size_t at = 0; at < cut;) {
            size_t end = saved.find_first_of("\r\n", at);
            end = std::min(end == std::string::npos ? cut : end, cut);
            const std::string line = saved.substr(at, end - at);
            if (!line.empty() && line[0] != ';') last = line;
            at = end + 1;
        }
        return last.rfind("f0ff 0", 0) == 0;
    };
    log.twoAnswer = 0;  // a cut second line asks whether to open an older file: yes
    int32_t shorter = 0, refused = 0, before = 0;
    for (size_t cut = 0; cut < full.size(); cut += 3) {
        // A copy of exactly the cut length, so the sanitizers see any read past it.
        const Bytes part(full.begin(), full.begin() + long(cut));
        auto back = fresh();
        log.messages.clear();
        const int rc = docfile_read(part.data(), part.size(), back.get(), 0);
        EXPECT_LE(back->objectCount, doc->objectCount) << cut;
        EXPECT_GE(back->objectCount, before) << cut;  // a longer part never loses objects
        before = back->objectCount;
        if (betweenBlocks(cut)) {
            EXPECT_EQ(rc, DOCFILE_OK) << cut;
            shorter += back->objectCount < doc->objectCount;
        } else {
            // shorter than 22, it lacks even the first line: not a document
            EXPECT_EQ(rc, cut >= 22 ? DOCFILE_E_CANNOT_READ : DOCFILE_E_NOT_A_DOCUMENT) << cut;
            ++refused;
        }
        clear(back.get());
    }
    EXPECT_GT(shorter, 0);
    EXPECT_GT(refused, int32_t(full.size() / 4));
}

TEST_F(DocFileTest, AFieldThatCannotBeSkippedIsTheUsersToPassOverOrStopAt) {
    fillAllKinds();
    const Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    const size_t blocks = 12 + 4 * size_t(bytes::getU32le(binary.data() + 8));
    struct Case {
        Bytes field;  // put before the document block's first field
        const char* question;
    };
    const Case cases[] = {
        {{0xAB, 0xE0, 0, 0}, "Weiter|Abbrechen|tag not read e0ab 1"},              // no values
        {{0xAB, 0xE3, 0, 0, 0, 0, 0, 0}, "Weiter|Abbrechen|tag not read e3ab 1"},  // count 0
        {{0x55, 0xEA, 0, 0, 0, 0, 0, 0}, "Weiter|Abbrechen|tag not read ea55 1"},  // no width
    };
    for (const Case& c : cases) {
        Bytes file = binary;
        file.insert(file.begin() + long(blocks), c.field.begin(), c.field.end());
        for (int answer : {0, 1}) {
            log.questions.clear();
            log.messages.clear();
            log.twoAnswer = answer;
            auto back = fresh();
            const int rc = docfile_read(file.data(), file.size(), back.get(), 0);
            ASSERT_EQ(log.questions.size(), 1u) << c.question;
            EXPECT_EQ(log.questions[0], c.question);
            if (answer == 0) {  // "Weiter": the rest of the file reads as before
                EXPECT_EQ(rc, DOCFILE_OK);
                EXPECT_EQ(back->objectCount, doc->objectCount);
                EXPECT_TRUE(log.messages.empty());
            } else {
                EXPECT_EQ(rc, DOCFILE_E_CANNOT_READ);
            }
            clear(back.get());
        }
    }
}

TEST_F(DocFileTest, GroupIdsThatDoNotMakeATreeAreDroppedOnReading) {
    // Two groups inside each other, a member of itself and a member of a missing group; a
    // top-level object naming a group; one sound member.
    DocObject* a = add(OBJ_KIND_GROUP, 0, 0, 10, 10);
    DocObject* b = add(OBJ_KIND_GROUP, 0, 0, 10, 10);
    DocObject* self = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    DocObject* lost = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    DocObject* named = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    DocObject* sound = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    auto member = [](DocObject* o, int32_t group) {
        o->flags |= OBJ_F_GROUP_MEMBER;
        o->groupId = group;
    };
    member(a, b->id);
    member(b, a->id);
    member(self, self->id);
    member(lost, 999999);
    named->groupId = a->id;
    member(sound, a->id);
    const Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    for (DocObject* o : {a, b, self, lost, named, sound}) {  // so that the fixture can free them
        o->flags &= ~OBJ_F_GROUP_MEMBER;
        o->groupId = 0;
    }
    auto back = fresh();
    ASSERT_EQ(docfile_read(binary.data(), binary.size(), back.get(), 0), DOCFILE_OK);
    int topLevel = 0;
    for (DocObject* o = back->firstObject; o; o = o->next) {
        const bool isMember = o->flags & OBJ_F_GROUP_MEMBER;
        topLevel += !isMember;
        EXPECT_EQ(o->groupId != 0, isMember) << o->id;
    }
    EXPECT_EQ(topLevel, 4);  // all but the sound member and the group left inside the opened ring
    clear(back.get());
    EXPECT_EQ(back->objectCount, 0);
}

TEST_F(DocFileTest, AHeldTextIsLinkedToOneHolderAndOnlyWhenMarkedAsHeld) {
    // Two holders naming the same text, and a holder naming a text not marked as held; the texts
    // stand first, so that clearing deletes them before their holders.
    DocObject* held = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    DocObject* unmarked = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    held->flags |= OBJ_F_PATH_TEXT;
    DocObject* first = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    DocObject* second = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    DocObject* third = add(OBJ_KIND_POINTDATA, 0, 0, 10, 10);
    for (auto [holder, text] : {std::pair{first, held}, {second, held}, {third, unmarked}}) {
        holder->flags |= OBJ_F_HOLDS_PATH_TEXT;
        holder->attachedId = text->id;
    }
    for (int32_t mode : {DOCFILE_BINARY, DOCFILE_TEXT}) {
        const Bytes file = encode(doc.get(), 0, mode);
        auto back = fresh();
        ASSERT_EQ(docfile_read(file.data(), file.size(), back.get(), 0), DOCFILE_OK);
        std::vector<DocObject*> o;
        for (DocObject* x = back->firstObject; x; x = x->next)
            o.push_back(x);
        ASSERT_EQ(o.size(), 5u);
        EXPECT_EQ(o[0]->attached, o[2]);
        EXPECT_EQ(o[2]->attached, o[0]);
        EXPECT_EQ(o[3]->attached, nullptr);
        EXPECT_EQ(o[4]->attached, nullptr);
        EXPECT_EQ(o[1]->attached, nullptr);
        clear(back.get());  // under the sanitizers: no partner is left pointing at a freed one
    }
}

TEST_F(DocFileTest, ObjectsWithoutAUsableIdAreNumberedAfresh) {
    // Written by hand: comments and empty lines anywhere, two objects claiming id 5, one with id 0
    // and one with none; a field line with an unknown tag and a continued string is passed over.
    const std::string file =
        "; Kalvio-Exchange-File\r\n; Version-1.0\r\n\r\n"
        "f0fe 0 \r\ne201 1 210.000 \r\nf0ff 0 \r\n"
        "f0fe 0 \r\nd101 1 0 \r\nd12c 1 5 \r\nf0ff 0 \r\n"
        "; comment\r\n"
        "f0fe 0 \r\nd101 1 6 \r\nd12c 1 5 \r\n"
        "e4ff 3 \"ab\"\\\r\n\"c\"\r\nf0ff 0 \r\n"
        "f0fe 0 \r\nd101 1 0 \r\nd12c 1 0 \r\nf0ff 0 \r\n"
        "f0fe 0 \r\nd101 1 0 \r\nf0ff 0 \r\n";
    auto back = fresh();
    ASSERT_EQ(
        docfile_read(reinterpret_cast<const uint8_t*>(file.data()), file.size(), back.get(), 0),
        DOCFILE_OK);
    EXPECT_EQ(back->pageWidth, 210.0);
    std::vector<int32_t> ids;
    for (DocObject* o = back->firstObject; o; o = o->next)
        ids.push_back(o->id);
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids[0], 5);
    EXPECT_EQ(back->firstObject->next->kind, OBJ_KIND_GROUP);
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_GT(ids[i], 0);
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(ids[i], ids[j]);
    }
    clear(back.get());
}

// Plug-in data lists of the test's own: items of id, flags and bytes; plug-in 0x4242 is not loaded.
struct FakeItems {
    struct Item {
        int32_t id, flags;
        std::string bytes;
    };
    std::vector<Item> items;
};

PlugDataList* fakeList(std::vector<FakeItems::Item> items) {
    return reinterpret_cast<PlugDataList*>(new FakeItems{std::move(items)});
}

std::vector<FakeItems::Item>& fakeItems(PlugDataList* list) {
    static std::vector<FakeItems::Item> none;
    return list ? reinterpret_cast<FakeItems*>(list)->items : none;
}

TEST_F(DocFileTest, PlugInDataGoesIntoTheBinaryFormOnly) {
    DocServicesSnapshot s = doc_servicesSnapshot();
    s.plugData.freePlugData = [](PlugDataList** list) {
        delete reinterpret_cast<FakeItems*>(*list);
        *list = nullptr;
    };
    s.plugData.plugDataItem = [](const PlugDataList* list, int32_t index, int32_t* id,
                                 int32_t* flags, const void** data, int32_t* size) -> int32_t {
        const auto& items = reinterpret_cast<const FakeItems*>(list)->items;
        if (index < 0 || size_t(index) >= items.size()) return -1;
        *id = items[size_t(index)].id;
        *flags = items[size_t(index)].flags;
        *data = items[size_t(index)].bytes.data();
        *size = int32_t(items[size_t(index)].bytes.size());
        return 0;
    };
    s.plugData.storePlugData = [](PlugDataList** list, int32_t id, int32_t size, const void* data,
                                  int32_t count) -> int32_t {
        if (id == 0x4242) return -1;
        if (!*list) *list = fakeList({});
        std::string bytes(size_t(size), '\0');
        std::memcpy(bytes.data(), data, size_t(std::min(size, count)));
        fakeItems(*list).push_back({id, 0, bytes});
        return 0;
    };
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    doc->plugData = fakeList({{7, 0, "doc"}, {8, 1, "transient"}, {0x4242, 0, "absent"}});
    add(OBJ_KIND_FRAME, 0, 0, 1, 1)->plugData = fakeList({{9, 0, std::string("o\0bj", 4)}});

    const Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    auto back = fresh();
    ASSERT_EQ(docfile_read(binary.data(), binary.size(), back.get(), 0), DOCFILE_OK);
    const auto& docItems = fakeItems(back->plugData);
    ASSERT_EQ(docItems.size(), 1u);
    EXPECT_EQ(docItems[0].id, 7);
    EXPECT_EQ(docItems[0].bytes, "doc");
    const auto& objItems = fakeItems(back->firstObject->plugData);
    ASSERT_EQ(objItems.size(), 1u);
    EXPECT_EQ(objItems[0].bytes, std::string("o\0bj", 4));
    // The item of the plug-in that is not loaded was written; the reader passed over it.
    EXPECT_NE(
        std::search(binary.begin(), binary.end(), std::begin("absent"), std::end("absent") - 1),
        binary.end());

    const std::string t = text(doc.get());
    EXPECT_EQ(t.find("\r\ne61f "), std::string::npos);
    EXPECT_EQ(t.find("\r\nd634 "), std::string::npos);
    // A template carries none.
    const Bytes templ = encode(doc.get(), DOCFILE_W_TEMPLATE, DOCFILE_BINARY);
    const Bytes idTag = {0x1F, 0xE6, 0, 0};
    EXPECT_EQ(std::search(templ.begin(), templ.end(), idTag.begin(), idTag.end()), templ.end());
    EXPECT_EQ(bytes::getU32le(templ.data() + 8), 1u);

    s.plugData.freePlugData(&back->plugData);
    clear(back.get());
    s.plugData.freePlugData(&doc->plugData);
}

TEST_F(DocFileTest, TheProbeReadsThePageSizeAloneAndNumbersIgnoreTheLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
    fillAllKinds();
    doc->pageWidth = 210.5;
    const std::string t = text(doc.get());
    EXPECT_NE(t.find("\r\ne201 1 210.500 \r\n"), std::string::npos);
    for (int32_t mode : {DOCFILE_BINARY, DOCFILE_TEXT}) {
        const std::string path = path_join(scratch.base, "probe" + std::to_string(mode));
        ASSERT_EQ(docfile_save(doc.get(), path, DOCFILE_W_OMIT_ZERO, mode), DOCFILE_OK);
        const int32_t tempFiles = sys_module().tempFileCount;
        DocProbeResult r{};
        ASSERT_TRUE(docfile_probe(path, &r)) << mode;
        EXPECT_EQ(r.pageWidth, 210.5);
        EXPECT_EQ(r.pageHeight, 297.0);
        EXPECT_EQ(sys_module().tempFileCount, tempFiles);  // no object was read
    }
    std::setlocale(LC_ALL, "C");
    DocProbeResult r{};
    EXPECT_FALSE(docfile_probe(path_join(scratch.base, "none"), &r));
}

TEST_F(DocFileTest, ForeignBytesAreNotADocument) {
    const std::string junk = "hello";
    EXPECT_EQ(
        docfile_read(reinterpret_cast<const uint8_t*>(junk.data()), junk.size(), doc.get(), 0),
        DOCFILE_E_NOT_A_DOCUMENT);
    EXPECT_NE(messageOf(DOCFILE_E_NOT_A_DOCUMENT).find("nicht mit diesem Programm"),
              std::string::npos);
    EXPECT_TRUE(log.messages.empty());
}

}  // namespace

// The text form's text-only counts, the line count after the text and the realigning of centred
// and right-aligned texts go through the lettering's services.
TEST_F(DocFileTest, TheTextFormCountsAndRealignsTextsThroughTheLettering) {
    DocServicesSnapshot s = doc_servicesSnapshot();
    // As the lettering's count: trailing line ends are cut from the text it is given.
    s.text.countTextLines = [](DocObject* o, int32_t* nonBlank, int32_t* lines) {
        std::string t = o->kindData.text.text;
        while (t.size() >= 2 && t.compare(t.size() - 2, 2, "\r\n") == 0)
            t.resize(t.size() - 2);
        o->kindData.text.text[t.size()] = 0;
        *nonBlank = int32_t(std::count_if(t.begin(), t.end(), [](char c) { return c > ' '; }));
        *lines = int32_t(std::count(t.begin(), t.end(), '\n')) + 1;
        return 0;
    };
    s.text.updateTextLineCount = [](DocObject* o) {
        o->kindData.text.lineCount = 42;
        return 0;
    };
    s.text.computeTextWidth = [](DocObject* o) { o->width = 14; };
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    const struct {
        int32_t align;
        double rotation, dx, dy;
    } cases[] = {{0, 0, 0, 0}, {1, 0, -2, 0}, {2, 90, 0, -4}, {2, 180, 4, 0}};
    for (const auto& c : cases) {
        DocObject* t = add(OBJ_KIND_TEXT, 10, 20, 10, 5);
        t->kindData.text.text = strdup("Ab c\r\nd\r\n\r\n");
        t->textAlign = c.align;
        t->rotation = c.rotation;
    }
    const std::string plain = text(doc.get());
    EXPECT_STREQ(doc->firstObject->kindData.text.text, "Ab c\r\nd\r\n\r\n");
    EXPECT_NE(plain.find("\r\nc122 1 4 \r\nc121 1 2 \r\n"), std::string::npos);

    const Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    auto fromText = fresh();
    auto fromBinary = fresh();
    ASSERT_EQ(docfile_read(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                           fromText.get(), 0),
              DOCFILE_OK);
    ASSERT_EQ(docfile_read(binary.data(), binary.size(), fromBinary.get(), 0), DOCFILE_OK);
    DocObject *t = fromText->firstObject, *b = fromBinary->firstObject;
    for (const auto& c : cases) {
        ASSERT_TRUE(t && b);
        SCOPED_TRACE(c.align * 1000 + c.rotation);
        EXPECT_EQ(t->kindData.text.lineCount, 42);
        EXPECT_EQ(b->kindData.text.lineCount, 42);
        // Only the text form moves the text by what its width changed.
        EXPECT_NEAR(t->posX, 10 + c.dx, 1e-9);
        EXPECT_NEAR(t->posY, 20 + c.dy, 1e-9);
        EXPECT_EQ(b->posX, 10);
        EXPECT_EQ(b->posY, 20);
        t = t->next;
        b = b->next;
    }
    clear(fromText.get());
    clear(fromBinary.get());
}

// A text on a path, one in a shape and one on an arc, with their runs and lines, come back from
// both forms with every field, their partners joined again.
TEST_F(DocFileTest, TextsOnAPathInAShapeAndOnAnArcRoundTripInBothForms) {
    // In place of the lettering's layout, which gives the handles an arc text's width.
    DocServicesSnapshot s = doc_servicesSnapshot();
    s.kinds[OBJ_KIND_TEXT].rebuild = [](DocObject* o) {
        o->rawBounds = Box{o->posY + o->height, o->posX, o->posY, o->posX + o->width};
        return 1;
    };
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    auto addText = [&](const char* words, double x) {
        DocObject* t = add(OBJ_KIND_TEXT, x, 10, 30, 8);
        std::strcpy(t->name, "KALTEST");
        std::strcpy(t->dirName, "Werkstatt");
        TextPart& p = t->kindData.text;
        p.text = strdup(words);
        p.spacingMode = 1;
        p.charSpacing = 110;
        p.italicAngle = 8;
        p.lineSpacing = 1.25;
        p.ascent = 0.75;
        p.descent = -0.25;
        p.runs = static_cast<TextRun*>(std::calloc(2, sizeof(TextRun)));
        p.runCount = 2;
        p.runCapacity = 2;
        p.runs[0] = textSample_run();
        p.runs[0].firstChar = 0;
        p.runs[1] = textSample_run();
        p.runs[1].shiftY = 0.5;
        p.lineRecords = static_cast<TextLine*>(std::calloc(2, sizeof(TextLine)));
        p.lineCount = 2;
        p.lineRecordCount = 2;
        p.lineRecords[0] = textSample_line();
        p.lineRecords[1] = textSample_line();
        p.lineRecords[1].charCount = 3;
        return t;
    };
    auto link = [](DocObject* holder, DocObject* text, uint32_t holds, uint32_t held) {
        holder->flags |= holds;
        text->flags |= held | OBJ_F_INTERNAL;
        holder->attachedId = text->id;
        text->attachedId = holder->id;
    };
    DocObject* path = add(OBJ_KIND_POINTDATA, 0, 0, 40, 20);
    giveContour(path);
    path->kindData.pointData.pathTextFlags = 0x1002;
    path->kindData.pointData.pathTextOffset = -1.5;
    link(path, addText("Pfad\r\nzwei", 0), OBJ_F_HOLDS_PATH_TEXT, OBJ_F_PATH_TEXT);
    DocObject* shape = add(OBJ_KIND_FRAME, 50, 0, 40, 40);
    shape->shapeFitValue = 0x5A;
    link(shape, addText("Form\r\ntext", 50), OBJ_F_HOLDS_SHAPE_TEXT,
         OBJ_F_SHAPE_TEXT | OBJ_F_RECORD_OUTLINE);
    DocObject* arc = addText("Bogen\r\nunten", 100);
    // The handles give an arc text its radius from its width and angle.
    arc->kindData.text.arcAngle = -1.25;
    arc->textAlign = 1;
    place(arc);
    ASSERT_NE(arc->kindData.text.arcRadius, 0);

    const Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    const std::string plain = text(doc.get());
    for (int form = 0; form < 2; ++form) {
        SCOPED_TRACE(form ? "text form" : "binary form");
        auto back = fresh();
        ASSERT_EQ(form ? docfile_read(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(),
                                      back.get(), 0)
                       : docfile_read(binary.data(), binary.size(), back.get(), 0),
                  DOCFILE_OK);
        // Neither form carries plug-in data or a preview here, so both give the same records.
        EXPECT_EQ(encode(back.get(), 0, DOCFILE_BINARY), binary);
        ASSERT_EQ(back->objectCount, doc->objectCount);
        for (DocObject *a = doc->firstObject, *b = back->firstObject; a && b;
             a = a->next, b = b->next) {
            EXPECT_EQ(b->kind, a->kind);
            EXPECT_EQ(b->flags, a->flags);
            EXPECT_EQ(b->textAlign, a->textAlign);
            EXPECT_EQ(b->shapeFitValue, a->shapeFitValue);
            if (a->kind == OBJ_KIND_TEXT) expectSameText(a, b);
            if (a->attachedId) {
                ASSERT_NE(b->attached, nullptr);
                EXPECT_EQ(b->attached->attached, b);
                EXPECT_EQ(b->attached->id, a->attachedId);
            }
        }
        const PointDataPart& p = back->firstObject->kindData.pointData;
        EXPECT_EQ(p.pathTextFlags, 0x1002);
        EXPECT_EQ(p.pathTextOffset, -1.5);
        clear(back.get());
    }
    EXPECT_TRUE(log.messages.empty());
}

namespace {

// The lines of a text form from the first line that begins with `from` up to the one that begins
// with `to`.
std::string linesBetween(const std::string& t, const char* from, const char* to) {
    const size_t a = t.find(std::string("\r\n") + from);
    const size_t b = t.find(std::string("\r\n") + to, a);
    if (a == std::string::npos || b == std::string::npos) return {};
    return t.substr(a + 2, b - a);
}

}  // namespace

// An empty line's record is all zero; its first field is still written, since that field moves
// the reader on to the next record. Without it every later record would take its predecessor's
// place.
TEST_F(DocFileTest, TheRecordOfAnEmptyLineKeepsItsPlaceInBothForms) {
    const std::string fixture =
        kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/empty_line.klx");
    ASSERT_FALSE(fixture.empty());
    ASSERT_EQ(docfile_read(reinterpret_cast<const uint8_t*>(fixture.data()), fixture.size(),
                           doc.get(), 0),
              DOCFILE_OK);
    ASSERT_NE(doc->firstObject, nullptr);
    const TextPart& t = doc->firstObject->kindData.text;
    ASSERT_EQ(t.lineCount, 3);
    ASSERT_NE(t.lineRecords, nullptr);
    const struct {
        double width, spacing;
        int32_t inkLeft, charCount;
    } want[] = {{5, 0, 0, 4}, {0, 0, 0, 0}, {5, 1.2, -250, 5}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.lineRecords[i].width, want[i].width) << i;
        EXPECT_EQ(t.lineRecords[i].spacing, want[i].spacing) << i;
        EXPECT_EQ(t.lineRecords[i].inkLeft, want[i].inkLeft) << i;
        EXPECT_EQ(t.lineRecords[i].charCount, want[i].charCount) << i;
    }
    // Written again with the zero lines left out, the runs and lines are the fixture's own.
    const std::string again = text(doc.get(), DOCFILE_W_OMIT_ZERO);
    EXPECT_EQ(linesBetween(withoutMeasures(again), "c109 ", "f0ff "),
              linesBetween(fixture, "c109 ", "f0ff "));
    // And both forms bring every record back to its place.
    const Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    for (const Bytes& file : {binary, Bytes(again.begin(), again.end())}) {
        auto back = fresh();
        ASSERT_EQ(docfile_read(file.data(), file.size(), back.get(), 0), DOCFILE_OK);
        expectSameText(doc->firstObject, back->firstObject);
        EXPECT_EQ(encode(back.get(), 0, DOCFILE_BINARY), binary);
        clear(back.get());
    }
    // A file written before, without the zero record's line, still reads.
    std::string older = fixture;
    older.erase(older.find("c21b 1 0.000 \r\n"), 15);
    auto back = fresh();
    ASSERT_EQ(
        docfile_read(reinterpret_cast<const uint8_t*>(older.data()), older.size(), back.get(), 0),
        DOCFILE_OK);
    EXPECT_EQ(back->firstObject->kindData.text.lineCount, 3);
    clear(back.get());
}

// A text has its line count whether or not it has line records; each form brings back exactly
// the count and the records it was given, written again byte for byte.
TEST_F(DocFileTest, ATextKeepsItsLineCountWithAndWithoutLineRecords) {
    struct Case {
        const char* text;
        int32_t lineCount;
        int32_t records;  // -1: no record array
    } cases[] = {
        {"Oben\r\nUnten", 2, -1},
        {"Oben\r\n\r\nMitte\r\n\r\nUnten", 5, 5},
        {"\r\n\r\nUnten", 3, 3},
        {"Eins", 1, 1},
        {"", 0, -1},
    };
    for (const Case& c : cases) {
        DocObject* o = add(OBJ_KIND_TEXT, 10, 20, 30, 8);
        std::strcpy(o->name, "KALTEST");
        TextPart& p = o->kindData.text;
        p.text = strdup(c.text);
        p.lineCount = c.lineCount;
        p.runs = static_cast<TextRun*>(std::calloc(1, sizeof(TextRun)));
        p.runCount = p.runCapacity = 1;
        p.runs[0] = textSample_run();
        p.runs[0].firstChar = 0;
        if (c.records >= 0) {
            p.lineRecords =
                static_cast<TextLine*>(std::calloc(size_t(c.records) + 1, sizeof(TextLine)));
            p.lineRecordCount = c.records;
            // Empty lines have all-zero records; the others differ from line to line.
            for (int32_t i = 0; i < c.records; ++i) {
                const std::string_view all(c.text);
                if (all.find("\r\n\r\n") != std::string_view::npos && i % 2) continue;
                if (all.rfind("\r\n", 0) == 0 && i < 2) continue;
                p.lineRecords[i] = textSample_line();
                p.lineRecords[i].charCount = i + 1;
            }
        }
    }
    for (const uint32_t flags : {0u, uint32_t(DOCFILE_W_OMIT_ZERO)}) {
        for (const int32_t mode : {DOCFILE_BINARY, DOCFILE_TEXT}) {
            SCOPED_TRACE(mode * 10 + int(flags));
            const Bytes first = encode(doc.get(), flags, mode);
            auto back = fresh();
            ASSERT_EQ(docfile_read(first.data(), first.size(), back.get(), 0), DOCFILE_OK);
            const Case* c = cases;
            for (DocObject *a = doc->firstObject, *b = back->firstObject; a && b;
                 a = a->next, b = b->next, ++c) {
                SCOPED_TRACE(int(c - cases));
                expectSameText(a, b);
            }
            // The text form's measures come from the drawing, which has no fonts here.
            const Bytes second = encode(back.get(), flags, mode);
            if (mode == DOCFILE_BINARY)
                EXPECT_EQ(second, first);
            else
                EXPECT_EQ(withoutMeasures(std::string(second.begin(), second.end())),
                          withoutMeasures(std::string(first.begin(), first.end())));
            clear(back.get());
        }
    }
}

// A damaged file may mark any object as held or as holding a text: marks that no partner
// answers are dropped, so that closing the document frees every object once.
TEST_F(DocFileTest, HeldTextMarksWithoutAPartnerAreDroppedOnReading) {
    const std::string fixture =
        kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/held_group.klx");
    ASSERT_FALSE(fixture.empty());
    auto back = fresh();
    ASSERT_EQ(docfile_read(reinterpret_cast<const uint8_t*>(fixture.data()), fixture.size(),
                           back.get(), 0),
              DOCFILE_OK);
    ASSERT_EQ(back->objectCount, 3);
    DocObject* group = back->lastObject;
    EXPECT_EQ(group->flags & (OBJ_F_SHAPE_TEXT | OBJ_F_INTERNAL), 0u);
    EXPECT_EQ(group->kindData.group.memberCount, 2);
    clear(back.get());  // under the sanitizers: each object freed once
    EXPECT_EQ(back->objectCount, 0);

    // The same from one flipped byte in the binary form: the group's flags word.
    for (int i = 0; i < 2; ++i) {
        DocObject* m = add(OBJ_KIND_FRAME, 10.0 * i, 0, 10, 10);
        m->flags |= OBJ_F_GROUP_MEMBER;
        m->groupId = 77;
    }
    add(OBJ_KIND_GROUP, 0, 0, 20, 10)->id = 77;
    Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    for (DocObject* o = doc->firstObject; o; o = o->next)  // so that the fixture can free them
        o->flags &= ~OBJ_F_GROUP_MEMBER;
    const Bytes flagsTag = {0x2F, 0xD1, 0, 0, 1, 0, 0, 0};
    auto at = binary.begin();
    for (int i = 0; i < 3; ++i)
        at = std::search(at + (i ? 1 : 0), binary.end(), flagsTag.begin(), flagsTag.end());
    ASSERT_NE(at, binary.end());
    at[9] ^= 0x02;  // 0x200: a text held by a shape
    auto flipped = fresh();
    ASSERT_EQ(docfile_read(binary.data(), binary.size(), flipped.get(), 0), DOCFILE_OK);
    EXPECT_EQ(flipped->lastObject->flags & OBJ_F_SHAPE_TEXT, 0u);
    EXPECT_EQ(flipped->lastObject->kindData.group.memberCount, 2);
    clear(flipped.get());

    // A kind this system does not know is a damaged file; an older file's kind in the second
    // byte is read as that kind.
    const struct {
        const char* kindLine;
        int rc;
    } kinds[] = {{"d101 1 2304 ", DOCFILE_E_CANNOT_READ},
                 {"d101 1 -1 ", DOCFILE_E_CANNOT_READ},
                 {"d101 1 1536 ", DOCFILE_OK}};
    for (const auto& k : kinds) {
        std::string file = fixture;
        file.replace(file.find("d101 1 6 "), 9, k.kindLine);
        auto d = fresh();
        log.messages.clear();
        EXPECT_EQ(
            docfile_read(reinterpret_cast<const uint8_t*>(file.data()), file.size(), d.get(), 0),
            k.rc)
            << k.kindLine;
        EXPECT_TRUE(log.messages.empty()) << k.kindLine;
        for (DocObject* o = d->firstObject; o; o = o->next)
            EXPECT_TRUE(o->kind >= OBJ_KIND_FRAME && o->kind <= OBJ_KIND_PLUGIN);
        clear(d.get());
    }
}

// A file of an older program version (a binary version below 0x101, a text file whose second line
// is not "; Version-1.0") is read only when the user opens it; "Abbrechen" reads nothing.
TEST_F(DocFileTest, AnOlderVersionIsReadOnlyWhenTheUserOpensIt) {
    add(OBJ_KIND_FRAME, 0, 0, 10, 10);
    const Bytes binary = encode(doc.get(), 0, DOCFILE_BINARY);
    const std::string plain = text(doc.get());
    Bytes olderBinary = binary;
    bytes::putU32le(olderBinary.data() + 4, 0x100);
    std::string olderText = plain;
    olderText.replace(olderText.find("; Version-1.0"), 13, "; Version-0.9");
    const struct {
        Bytes file;
        bool older;
    } files[] = {{binary, false},
                 {olderBinary, true},
                 {Bytes(plain.begin(), plain.end()), false},
                 {Bytes(olderText.begin(), olderText.end()), true}};
    for (const auto& f : files) {
        for (int answer : {0, 1}) {
            SCOPED_TRACE(int(&f - files) * 10 + answer);
            log.questions.clear();
            log.messages.clear();
            log.twoAnswer = answer;
            auto back = fresh();
            const int rc = docfile_read(f.file.data(), f.file.size(), back.get(), 0);
            ASSERT_EQ(log.questions.size(), f.older ? 1u : 0u);
            if (f.older) {
                EXPECT_EQ(log.questions[0].rfind("\xD6"
                                                 "ffnen|Abbrechen|Die angw\xE4hlte Datei wurde mit "
                                                 "einer \xE4lteren Programm-version erstellt!",
                                                 0),
                          0u);
            }
            const bool read = !f.older || answer == 0;
            EXPECT_EQ(rc, read ? DOCFILE_OK : DOCFILE_ERR_FAILED);
            EXPECT_EQ(back->objectCount, read ? 1 : 0);
            EXPECT_TRUE(log.messages.empty());
            // Looking into a file for the open dialog asks nothing.
            log.questions.clear();
            auto probe = fresh();
            EXPECT_EQ(docfile_read(f.file.data(), f.file.size(), probe.get(), DOCFILE_R_PROBE),
                      DOCFILE_OK);
            EXPECT_TRUE(log.questions.empty());
            clear(back.get());
        }
    }
}
