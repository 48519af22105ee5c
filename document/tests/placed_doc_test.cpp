/*
 * Exercises placed documents: drawing, visiting, dissolving and exporting a document that places
 * another, which in turn places a copy of the first. The fixture builds that ring from the base
 * fixture's document and two hidden ones, and the tests check that each walk stops at the inner
 * copy. The export tests reuse the ring, write an info file to a scratch directory and read it
 * back as records. Services are replaced by taking a snapshot, changing entries and installing it,
 * so the base set-up has to run first.
 */
#include "document/placed_doc.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "document/info_export.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "platform/text.h"
#include "scratch_temp.h"

namespace {

// Starts from a zeroed spec, so the fields not set here are zero. Both parts are cut to their
// buffers by text_copy.
FileSpec specOf(const char* dir, const char* name) {
    FileSpec s{};
    text_copy(s.dir.path, sizeof s.dir.path, dir);
    text_copy(s.name, sizeof s.name, name);
    return s;
}

// The lines of a file ended by CR LF.
std::vector<std::string> crlfLines(const std::string& path) {
    // Binary mode keeps CR LF as written, since the separator search needs both bytes.
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    std::vector<std::string> lines;
    size_t at = 0;
    // After each hit `at` stands just past the separator. When the last record is ended properly,
    // `at` equals the text size, and the check below relies on that. An empty or unreadable file
    // gives no lines and passes the check, so callers have to look at the lines themselves.
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    EXPECT_EQ(at, text.size()) << "a record without CR LF at the end";
    return lines;
}

// The document of the fixture is A.KAL and places B.KAL, a hidden document that places A.KAL in
// its turn (a hidden copy of A): the inner A must come out empty wherever it is walked.
class PlacedDocuments : public DocTest {
  protected:
    // Builds the ring A, B, A: placesB stands in the base document and points to b, placesA stands
    // in b and points to innerA. A frame in b and one in innerA act as markers, so a test can tell
    // from the frames how deep a walk went.
    void SetUp() override {
        DocTest::SetUp();
        // The other services stay as the base fixture installed them; only the draw entry for
        // placed documents is set to the real function.
        DocServicesSnapshot s = doc_servicesSnapshot();
        s.kinds[OBJ_KIND_PLACED_DOC].draw = obj_drawPlacedDocument;
        ASSERT_EQ(doc_installSnapshot(&s), 0);
        doc->file = specOf("/schilder", "A.KAL");
        for (Document* d : {&b, &innerA}) {
            // Initialising clears the record, so the page size and the file spec have to be set
            // after it.
            doc_initRecord(d, DOC_F_HIDDEN | DOC_F_PLACED);
            d->pageWidth = 100;
            d->pageHeight = 50;
        }
        // The trailing slash is deliberate: the first test compares this spec with one without it
        // and expects the same file.
        b.file = specOf("/schilder/", "B.KAL");
        innerA.file = specOf("/schilder", "A.KAL");
        frameA = obj_new(&innerA, OBJ_KIND_FRAME);
        frameB = obj_new(&b, OBJ_KIND_FRAME);
        placesA = obj_new(&b, OBJ_KIND_PLACED_DOC);
        placesA->kindData.placed.placedDocument = &innerA;
        // The object has the size of B's page, 100 x 50, so the placement shifts B by (10, 10)
        // without scaling it.
        placesB = add(OBJ_KIND_PLACED_DOC, 10, 10, 100, 50);
        placesB->kindData.placed.placedDocument = &b;
        placesB->kindData.placed.placedWidth = 100;
        placesB->kindData.placed.placedHeight = 50;
    }
    // b and innerA are members of this fixture, so their objects are deleted here, before the base
    // is taken down. The loop ends because each obj_delete takes the head off the list. A delete
    // that left firstObject in place would make it run forever.
    void TearDown() override {
        for (Document* d : {&b, &innerA})
            while (d->firstObject)
                obj_delete(d, d->firstObject, 0, 0);
        DocTest::TearDown();
    }

    Document b{}, innerA{};
    DocObject *frameA = nullptr, *frameB = nullptr, *placesA = nullptr, *placesB = nullptr;
};

// placesB points to B and so does not place itself directly; the repetition shows only one level
// further down. frameA missing from the log proves that the walk stopped there. Both placingObject
// pointers have to be null after the draw, or a later draw of B alone could still be taken for one
// inside A.
TEST_F(PlacedDocuments, APlacementOfTheDocumentInsideItselfDrawsEmpty) {
    EXPECT_TRUE(obj_sameFile(b.file, specOf("/schilder", "B.KAL")));
    EXPECT_FALSE(obj_placesItself(placesB));
    obj_draw(doc.get(), placesB, 1);
    EXPECT_EQ(log.drawn, std::vector<const DocObject*>{frameB});
    EXPECT_EQ(b.placingObject, nullptr);
    EXPECT_EQ(innerA.placingObject, nullptr);
    // Drawn on its own, B shows the A it places.
    log.drawn.clear();
    obj_draw(&b, placesA, 1);
    EXPECT_EQ(log.drawn, std::vector<const DocObject*>{frameA});
}

// The expected order is the placing object, then B's objects in list order. placesA is visited
// itself, but frameA behind it is not. The callback has no captures, so the vector travels through
// the user pointer, and its return value 0 lets the walk go on.
TEST_F(PlacedDocuments, VisitsDoNotDescendIntoTheInnerCopy) {
    std::vector<DocObject*> seen;
    obj_visit(
        doc.get(), nullptr, OBJ_VISIT_INTO_PLACED | OBJ_VISIT_PLACED_FIRST,
        [](Document*, DocObject* o, uint32_t, void* user) -> int32_t {
            static_cast<std::vector<DocObject*>*>(user)->push_back(o);
            return 0;
        },
        &seen);
    EXPECT_EQ(seen, (std::vector<DocObject*>{placesB, frameB, placesA}));
}

TEST_F(PlacedDocuments, DissolvingPutsTheObjectsInPlaceAndAsksFirstWhenMirrored) {
    // Static because the question callback is a plain function pointer and cannot capture a local.
    static int answer;
    DocServicesSnapshot s = doc_servicesSnapshot();
    s.question.askYesNo = [](int, const char*) { return answer; };
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    // An offset inside B, so the position after dissolving shows the sum: 5 in B plus 10 of the
    // placement gives 15.
    frameB->posX = 5;
    placesB->mirrorY = 1;
    answer = 0;
    // A refusal has to come before any change: the list still holds just placesB and its mirroring
    // is still set.
    EXPECT_EQ(obj_dissolvePlacedDocument(doc.get(), placesB), PLACED_E_REFUSED);
    EXPECT_EQ(list(), std::vector<DocObject*>{placesB});
    EXPECT_EQ(placesB->mirrorY, 1);

    answer = 1;
    EXPECT_EQ(obj_dissolvePlacedDocument(doc.get(), placesB), 0);
    // The two objects of B now stand in the list in B's order, the frame before the placed
    // document, and both are selected. They are copies, as frameB keeps its 5.
    const std::vector<DocObject*> now = list();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0]->kind, OBJ_KIND_FRAME);
    EXPECT_EQ(now[1]->kind, OBJ_KIND_PLACED_DOC);
    EXPECT_NEAR(now[0]->posX, 15.0, 1e-9);  // moved by the placement at (10, 10)
    EXPECT_EQ(selected(), now);
    // B itself is untouched.
    EXPECT_EQ(frameB->posX, 5.0);
}

class InfoExport : public PlacedDocuments {
  protected:
    // The export module is started after the documents exist and is cleaned up in the reverse
    // order.
    void SetUp() override {
        PlacedDocuments::SetUp();
        ASSERT_EQ(obj_initInfoExport(), 0);
        path = scratch.base + "/info.txt";
    }
    void TearDown() override {
        EXPECT_EQ(obj_cleanupInfoExport(), 0);
        PlacedDocuments::TearDown();
    }
    // Each call writes to the same path, so a second export in one test also replaces the first
    // file.
    std::vector<std::string> exportOf(Document* d) {
        EXPECT_EQ(obj_exportInfo(d, path.c_str()), 0);
        return crlfLines(path);
    }
    ScratchTemp scratch;
    std::string path;
};

TEST_F(InfoExport, AnEmptyDocumentIsFramedBySetAndDocumentRecords) {
    Document empty{};
    doc_initRecord(&empty, DOC_F_NEW);
    empty.file = specOf("/schilder", "leer.kal");
    empty.pageWidth = 300;
    empty.pageHeight = 200;
    const std::vector<std::string> lines = exportOf(&empty);
    // Each record is a five-digit tag, a five-digit length and a value of that length. In
    // 0000200004LEER the tag is 00002, the length 4 and the value LEER, which is leer.kal in
    // capitals without its extension. The page height 200 comes before the width 300, both with
    // three decimals.
    const std::vector<std::string> expected = {
        "0025100000",     "0025200000",          "00003000010",       "0000400002-1",
        "0000200004LEER", "0002000009/schilder", "0001300007200.000", "0001400007300.000",
        "0002100000",     "0001900000",          "0025300000",        "0025400000",
        "0025500000"};
    EXPECT_EQ(lines, expected);
}

TEST_F(InfoExport, AFrameNamesItsShapeAndStyle) {
    Document one{};
    doc_initRecord(&one, DOC_F_NEW);
    DocObject* frame = obj_new(&one, OBJ_KIND_FRAME);
    frame->kindData.frame.frameShape = 2;
    frame->kindData.frame.frameStyle = 1;
    frame->slant = 10;
    frame->rotation = 5;
    const std::vector<std::string> lines = exportOf(&one);
    // Tag 00005 with a value of length 2. The search covers the whole file, so the position of the
    // record is not fixed by this test.
    const auto at = std::find(lines.begin(), lines.end(), "000050000220");
    ASSERT_NE(at, lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "0001700004KUDR"), lines.end());
    obj_delete(&one, frame, 0, 0);
}

TEST_F(InfoExport, TextRunsAndTheirFlattenedText) {
    DocObject* text = add(OBJ_KIND_TEXT, 0, 0, 40, 10);
    TextPart& t = text->kindData.text;
    // The text is 6 bytes long. CR and LF each become one blank in the export, which keeps the
    // length at 6 and gives 0000600006AB  CD.
    t.text = strdup("AB\r\nCD");
    t.lineCount = 2;
    text_copy(text->name, sizeof text->name, "arial.fnt");
    text->dirName[0] = '\0';  // the first font directory
    DocServicesSnapshot s = doc_servicesSnapshot();
    s.fontFiles.defaultDirName = [](int32_t list, char* out) {
        text_copy(out, 32, list == 0 ? "Standard" : "Logos");
    };
    // Resolves just list 0 with the directory Standard. The object carries no directory name, so
    // the path record can appear only if the exporter first fetched the default name and passed it
    // on.
    s.fontFiles.resolveFontPath = [](int32_t list, const char* name, const char* dirName, char* out,
                                     int32_t size) {
        if (list != 0 || std::string(dirName) != "Standard") return 0;
        text_copy(out, size_t(size), std::string("/fonts/std/") + name);
        return 1;
    };
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    // A single format: the object's text as it stands, its font found in the first directory.
    placesB->kindData.placed.placedDocument = nullptr;
    // With no document behind placesB, the export holds no records of B that could mix with those
    // of the text.
    std::vector<std::string> lines = exportOf(doc.get());
    for (const char* line : {"0000600006AB  CD", "00008000014", "00007000012", "0000500005ARIAL",
                             "0002000010/fonts/std", "0002400008Standard"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    // Two formats: one set each of kind 33, the first with the path length, height and width.
    t.runs = static_cast<TextRun*>(std::calloc(2, sizeof(TextRun)));
    t.runCount = 2;
    // calloc leaves the factors at 0, so both are set to 1 by hand. The first run keeps firstChar
    // 0.
    t.runs[0].sizeFactor = t.runs[1].sizeFactor = 1;
    // Offset 4 counts CR and LF: the first run covers AB and the two line-end bytes and is written
    // as four characters with blanks, the second holds CD.
    t.runs[1].firstChar = 4;
    lines = exportOf(doc.get());
    std::vector<std::string> texts, kinds;
    int pathLengths = 0;
    for (const std::string& l : lines) {
        // rfind with start 0 can match only at the beginning, so this tests for a prefix without
        // searching the line.
        if (l.rfind("00006", 0) == 0) texts.push_back(l);
        if (l.rfind("00004", 0) == 0) kinds.push_back(l);
        if (l.rfind("00016", 0) == 0) ++pathLengths;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"0000600004AB  ", "0000600002CD"}));
    // The order is that of the file: the document's own record with -1, the placed object, then
    // one set for each of the two runs.
    EXPECT_EQ(kinds, (std::vector<std::string>{"0000400002-1",
                                               "0000400001"
                                               "5",
                                               "000040000233", "000040000233"}));
    EXPECT_EQ(pathLengths, 2);  // the placed object's and the first run's
}

TEST_F(InfoExport, APlacedDocumentIsWrittenInsideItsObjectAndItsInnerCopyEmpty) {
    const std::vector<std::string> lines = exportOf(doc.get());
    // Inner A adds no opening record of its own, or the count would be 3.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "0025100000"), 2);  // A and B
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "0025400000"), 2);
    EXPECT_EQ(lines.back(), "0025500000");
    // B's sequence stands inside the set of the object that places it.
    const auto placed = std::find(lines.begin(), lines.end(),
                                  "0000400001"
                                  "5");
    ASSERT_NE(placed, lines.end());
    // Looks for whichever of 00251 and 00253 comes first after the placed object's kind record.
    // Finding 00253 first would mean that the object's set ended before B's sequence began.
    EXPECT_EQ(*std::find_if(placed, lines.end(),
                            [](const std::string& l) {
                                return l.rfind("00251", 0) == 0 || l.rfind("00253", 0) == 0;
                            }),
              "0025100000");
}

// The file is written whole or not at all: a write that fails (the file size limit of a child
// process stands in for a full disk) is reported and leaves the file that stood there as it was,
// and nothing but a file is replaced.
TEST_F(InfoExport, AFailedWriteIsReportedAndKeepsTheFileThatStood) {
    { std::ofstream(path, std::ios::binary) << "old"; }
    // The limit is set in a child because it holds for the whole process and a lowered hard limit
    // cannot be raised again without privilege. The child reports through its exit status and
    // leaves by _exit, so it does not run the test program's exit handlers.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes is less than even the records of an empty document need. With SIGXFSZ ignored,
        // crossing the limit makes the write fail instead of killing the child.
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(obj_exportInfo(doc.get(), path.c_str()) == INFO_E_WRITE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Tells a child ended by a signal from one that returned a wrong result.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(scratch.base))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(std::count(names.begin(), names.end(), "info.txt"), 1);
    // Neither the failed write nor its clean-up may leave a file whose name starts with .info.txt
    // next to the target.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind(".info.txt", 0) == 0; }),
              0);

    // On Linux /dev/full is a character device whose writes fail for lack of space. The export has
    // to turn it down on creation, before any write, and the device node must still be there
    // afterwards.
    EXPECT_EQ(obj_exportInfo(doc.get(), "/dev/full"), INFO_E_CREATE);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    // With room the same file is replaced whole.
    EXPECT_EQ(exportOf(doc.get()).back(), "0025500000");
}

}  // namespace
