#include "document/ui/placed_docs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "document/doc_file.h"
#include "document/info_export.h"
#include "document/object_dialogs.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/placed_doc.h"
#include "document/ui/doc_recent.h"
#include "document/ui/doc_registry.h"
#include "document/ui/doc_reports.h"
#include "document/ui/documents.h"
#include "platform/text.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

namespace {

std::vector<const DocObject*> gDrawnFrames;
std::vector<std::string> gMessages;
std::vector<std::string> gChoices;  // the files the open dialog picks in turn, "" cancels
std::vector<int> gAnswers;          // of the object dialog's handler

// Documents in files of a scratch directory, opened with the program's services; frames record
// that they were drawn.
class PlacedDocs : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        scratch = std::make_unique<ScratchTemp>();
        dir = scratch->base + "/docs";
        std::filesystem::create_directories(dir);
        services = std::make_unique<kaltest::ProgramServices>();
        // This is a copy of the service table: the entries not replaced below keep their program
        // versions, and the changes take effect only with doc_installSnapshot.
        DocServicesSnapshot s = doc_servicesSnapshot();
        s.kinds[OBJ_KIND_FRAME].draw = [](Document*, DocObject* o, int16_t) {
            gDrawnFrames.push_back(o);
        };
        s.dialog.openFileDialog = [](FileSpec* spec, int, int, int32_t*, int32_t*,
                                     void* (*)(const char*, long)) {
            // An exhausted list answers like a scripted "", with a cancel, so a dialog a test did
            // not expect cannot hang it. A scripted "" is still removed from the list, and the
            // loop in the object dialog below depends on that.
            const std::string name = gChoices.empty() ? "" : gChoices.front();
            if (!gChoices.empty()) gChoices.erase(gChoices.begin());
            if (name.empty()) return int(FL_CANCEL);
            text_copy(spec->name, sizeof spec->name, name);
            return int(FL_OK);
        };
        // The dialog: the file button once per choice, a position, then OK; it tells what the
        // handler refused, as the program's dialog does.
        s.dialog.objectGeometryDialog = [](Document*, ObjectGeometryValues* v) {
            // Each answer of the handler is recorded before it is passed on, so gAnswers holds one
            // entry per event in the order sent: the opening, each file choice, then OK.
            auto event = [v](int32_t e) {
                gAnswers.push_back(v->handler(v, e));
                doc_tellDialogAnswer(*v, gAnswers.back());
            };
            event(OBJDLG_EV_OPEN);
            // The loop ends only because each file event makes the handler open the file dialog,
            // which takes one entry off gChoices. With no choices scripted it is skipped, and OK
            // follows the opening event directly.
            while (!gChoices.empty())
                event(OBJDLG_EV_CHOOSE_FILE);
            v->posX = 20;
            event(OBJDLG_EV_OK);
            // Only the answer to OK decides the result; a refusal of an earlier file choice does
            // not cancel the dialog.
            return gAnswers.back() < 0 ? 0 : 1;
        };
        ASSERT_EQ(doc_installSnapshot(&s), 0);
        CoreServices core = core_services();
        core.showMessage = [](const char* text) { gMessages.emplace_back(text); };
        ASSERT_EQ(core_installServices(&core), 0);
        gMessages.clear();
        gChoices.clear();
        gAnswers.clear();
        gDrawnFrames.clear();
        doc_resetModule();
        ASSERT_EQ(doc_initWindowList(1280), 0);
    }
    void TearDown() override {
        UiTest::TearDown();  // destroying the windows frees their documents, the placed ones too
        // A placed document has no window that would free it, so one whose reference count was not
        // brought back to zero would still be in the list here. This makes every test of the
        // fixture a check for leftover references.
        EXPECT_EQ(doc_module().documentList, nullptr);
        doc_cleanupWindowList();
        doc_resetModule();
        services.reset();
        scratch.reset();
    }

    FileSpec spec(const std::string& name) const {
        FileSpec s{};
        text_copy(s.dir.path, sizeof s.dir.path, dir);
        text_copy(s.name, sizeof s.name, name);
        return s;
    }
    // A document of a page 100 x 50 with a frame and one placement of each file named.
    void writeDocument(const std::string& name, const std::vector<std::string>& placed) {
        Document d{};
        doc_initRecord(&d, DOC_F_HIDDEN);
        d.pageWidth = 100;
        d.pageHeight = 50;
        DocObject* frame = obj_new(&d, OBJ_KIND_FRAME);
        frame->width = 20;
        frame->height = 10;
        // A placement is written with just its directory and name, and no document is attached to
        // it. The named file need not exist yet, which lets two documents name each other and lets
        // a test name a file that is missing.
        for (const std::string& p : placed) {
            DocObject* o = obj_new(&d, OBJ_KIND_PLACED_DOC);
            text_copy(o->kindData.placed.placedDir.path, sizeof(DirRecord::path), dir);
            text_copy(o->name, sizeof o->name, p);
            o->posX = 10;
            o->posY = 5;
        }
        EXPECT_EQ(docfile_save(&d, dir + "/" + name, 0, DOCFILE_BINARY), DOCFILE_OK);
        // The record lives on the stack and is not closed like an opened document, so its objects
        // are deleted here one by one until the list is empty.
        while (d.firstObject)
            obj_delete(&d, d.firstObject, 0, 0);
    }
    Document* open(const std::string& name) {
        const FileSpec s = spec(name);
        return doc_create(&s, DOC_CREATE_OPEN);
    }
    static std::vector<Document*> placedDocuments() {
        std::vector<Document*> out;
        // The module's list holds the opened main document as well; the flag picks out those that
        // are there because another document places them.
        for (Document* d = doc_module().documentList; d; d = d->nextDoc)
            if (d->flags & DOC_F_PLACED) out.push_back(d);
        return out;
    }
    static std::vector<DocObject*> placements(Document* d) {
        std::vector<DocObject*> out;
        for (DocObject* o = d->firstObject; o; o = o->next)
            if (o->kind == OBJ_KIND_PLACED_DOC) out.push_back(o);
        return out;
    }

    std::unique_ptr<ScratchTemp> scratch;
    std::unique_ptr<kaltest::ProgramServices> services;
    std::string dir;
};

// Two placements of one file must lead to one document with a count of 2, not to two copies.
// Deleting the first placement lowers the count to 1 and leaves the document in place; deleting
// the second removes it.
TEST_F(PlacedDocs, PlacementsOfOneFileShareOneHiddenDocument) {
    writeDocument("teil.KAL", {});
    writeDocument("haupt.KAL", {"teil.KAL", "teil.KAL"});
    Document* main = open("haupt.KAL");
    ASSERT_NE(main, nullptr);
    const std::vector<Document*> shared = placedDocuments();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0]->refCount, 2);
    EXPECT_EQ(shared[0]->window, nullptr);
    const std::vector<DocObject*> objs = placements(main);
    ASSERT_EQ(objs.size(), 2u);
    for (DocObject* o : objs) {
        EXPECT_EQ(o->kindData.placed.placedDocument, shared[0]);
        EXPECT_EQ(o->kindData.placed.placedWidth, 100.0);
        EXPECT_EQ(o->kindData.placed.placedHeight, 50.0);
    }
    obj_delete(main, objs[0], 0, 0);
    ASSERT_EQ(placedDocuments(), shared);
    EXPECT_EQ(shared[0]->refCount, 1);
    obj_delete(main, objs[1], 0, 0);
    EXPECT_TRUE(placedDocuments().empty());
}

// A places B and B places A, so following the links without a stop would not end. The chain is cut
// at the inner A: B's placement keeps a null document, and drawing, visiting and exporting each
// have to cope with that null.
TEST_F(PlacedDocs, DocumentsThatPlaceEachOtherEndAndDrawTheInnerOneEmpty) {
    writeDocument("A.KAL", {"B.KAL"});
    writeDocument("B.KAL", {"A.KAL"});
    Document* a = open("A.KAL");
    ASSERT_NE(a, nullptr);
    const std::vector<Document*> hidden = placedDocuments();
    ASSERT_EQ(hidden.size(), 1u);  // B, and no copy of A inside it
    Document* b = hidden[0];
    EXPECT_EQ(std::string(b->file.name), "B.KAL");
    DocObject* placesB = placements(a).at(0);
    DocObject* placesA = placements(b).at(0);
    EXPECT_EQ(placesB->kindData.placed.placedDocument, b);
    EXPECT_EQ(placesA->kindData.placed.placedDocument, nullptr);

    // Drawing A's placement of B draws B's frame and nothing of the A inside B.
    obj_draw(a, placesB, 1);
    // The comparison relies on the frame being B's first object, as writeDocument creates it
    // before the placements.
    EXPECT_EQ(gDrawnFrames, std::vector<const DocObject*>{b->firstObject});

    int visited = 0;
    obj_visit(
        a, nullptr, OBJ_VISIT_INTO_PLACED | OBJ_VISIT_PLACED_FIRST,
        [](Document*, DocObject*, uint32_t, void* user) -> int32_t {
            ++*static_cast<int*>(user);
            return 0;
        },
        &visited);
    EXPECT_EQ(visited, 4);  // A's frame and placement, B's frame and placement

    ASSERT_EQ(obj_initInfoExport(), 0);
    const std::string path = scratch->base + "/info.txt";
    EXPECT_EQ(obj_exportInfo(a, path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    size_t begins = 0;
    // Stepping one character past each match is what moves the search on; without it find would
    // return the same place for ever.
    for (size_t at = 0; (at = all.find("0025100000\r\n", at)) != std::string::npos; ++at)
        ++begins;
    EXPECT_EQ(begins, 2u);
    EXPECT_TRUE(all.ends_with("0025500000\r\n"));
    EXPECT_EQ(obj_cleanupInfoExport(), 0);
}

TEST_F(PlacedDocs, PlacingADocumentRefusesItsOwnFileAndSharesTheChosenOne) {
    writeDocument("teil.KAL", {});
    writeDocument("haupt.KAL", {"teil.KAL"});
    Document* main = open("haupt.KAL");
    ASSERT_NE(main, nullptr);
    gChoices = {"haupt.KAL", "teil.KAL"};
    EXPECT_EQ(obj_placeDocument(main), 1);
    // The four answers are the opening event (0), haupt.KAL refused as the document's own file,
    // teil.KAL accepted (0) and OK (0). The one message belongs to the second answer.
    EXPECT_EQ(gAnswers, (std::vector<int>{0, OBJDLG_OWN_FILE, 0, 0}));
    EXPECT_EQ(gMessages, std::vector<std::string>{"Dokument kann nicht plaziert werden !"});
    DocObject* placed = main->selection;
    ASSERT_NE(placed, nullptr);
    EXPECT_STREQ(placed->name, "teil.KAL");
    EXPECT_EQ(placed->posX, 20.0);
    EXPECT_EQ(placed->width, 100.0);  // the page of the chosen file
    EXPECT_EQ(placed->kindData.placed.placedWidth, 100.0);
    EXPECT_EQ(main->placementPending, 0);
    const std::vector<Document*> shared = placedDocuments();
    ASSERT_EQ(shared.size(), 1u);
    // One reference comes from the placement read from the file and one from the new placement, so
    // choosing a file that is already loaded must not load it again.
    EXPECT_EQ(shared[0]->refCount, 2);
    EXPECT_EQ(placed->kindData.placed.placedDocument, shared[0]);

    // Without a file OK is refused, and the new object goes again.
    gAnswers.clear();
    gMessages.clear();
    EXPECT_EQ(obj_placeDocument(main), 0);
    EXPECT_EQ(gAnswers, (std::vector<int>{0, OBJDLG_REFUSED}));
    EXPECT_EQ(gMessages, std::vector<std::string>{"Kein Dokument ausgew\xE4hlt !"});
    // The two are the placement from the file and the one placed above; a third would mean that
    // the refused object stayed behind.
    EXPECT_EQ(placements(main).size(), 2u);
    EXPECT_EQ(main->placementPending, 0);
}

TEST_F(PlacedDocs, AMissingPlacedFileIsChosenAgainWhenTheDocumentOpens) {
    writeDocument("teil.KAL", {});
    writeDocument("haupt.KAL", {"fort.KAL"});
    gChoices = {"teil.KAL"};
    Document* main = open("haupt.KAL");
    ASSERT_NE(main, nullptr);
    ASSERT_EQ(gMessages.size(), 1u);  // the resources are missing: chosen one by one
    const std::vector<DocObject*> objs = placements(main);
    ASSERT_EQ(objs.size(), 1u);
    // The object itself takes over the chosen name, so the missing fort.KAL is no longer referred
    // to.
    EXPECT_STREQ(objs[0]->name, "teil.KAL");
    const std::vector<Document*> shared = placedDocuments();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0]->refCount, 1);  // attached once, not again after the check
    EXPECT_EQ(objs[0]->kindData.placed.placedDocument, shared[0]);
}

// The check looks at the disk by directory and name, and the two failures have codes of their own.
// In the last case both the directory and the file are missing, and the directory's code is the
// one reported.
TEST_F(PlacedDocs, AFileThatIsGoneFailsTheCheck) {
    writeDocument("teil.KAL", {});
    Document d{};
    doc_initRecord(&d, DOC_F_HIDDEN);
    DocObject* o = obj_new(&d, OBJ_KIND_PLACED_DOC);
    text_copy(o->kindData.placed.placedDir.path, sizeof(DirRecord::path), dir);
    text_copy(o->name, sizeof o->name, "teil.KAL");
    EXPECT_EQ(obj_checkPlacedDocument(&d, o), 0);
    text_copy(o->name, sizeof o->name, "fort.KAL");
    EXPECT_EQ(obj_checkPlacedDocument(&d, o), PLACED_E_FILE);
    text_copy(o->kindData.placed.placedDir.path, sizeof(DirRecord::path), dir + "/fort");
    EXPECT_EQ(obj_checkPlacedDocument(&d, o), PLACED_E_DIRECTORY);
    obj_delete(&d, o, 0, 0);
}

}  // namespace
