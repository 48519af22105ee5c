// The import result and the front end: objects per colour, moved to the origin, and outlines made
// into placed objects by the import flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/core_services.h"
#include "core/message_bus.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "exchange/import_objects.h"
#include "import_support.h"
#include "platform/text.h"
#include "resources/res_set.h"

namespace {

using imptest::Recs;

// Factor from the drawings' units to those of the placed loops. The two-colour drawing runs from x
// 10 to 60, so with its left edge at 0 its right edge is expected at 50 * S, about 17.64.
constexpr double S = 0.3527778;

// Gives each test an empty document on top of the base fixture's array and path modules. TearDown
// goes backwards: objects before the document that lists them, and the modules started here before
// the base ones.
class ImportObjects : public imptest::ImportTest {
  protected:
    std::unique_ptr<Document> doc;
    CoreServices saved{};
    void SetUp() override {
        ImportTest::SetUp();
        res_useBuiltinSet();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(contour_initModule(), 0);
        obj_resetModule();
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        saved = core_services();
        // Symbol libraries below the scratch directory.
        CoreServices s = saved;
        // Library SIGNS and name X become $TMPDIR/SIGNS-X, one flat file name, so no library
        // directory has to exist. NOWHERE cannot be resolved, which lets a test make the writing
        // of a symbol fail.
        s.resolveLibraryPath = [](const char* name, const char* dirName, std::string* out) {
            if (std::string(dirName) == "NOWHERE") return -1;
            *out = std::string(std::getenv("TMPDIR")) + "/" + dirName + "-" + name;
            return 0;
        };
        core_installServices(&s);
    }
    void TearDown() override {
        core_installServices(&saved);
        if (doc->undo) undo_destroy(doc.get());
        // Takes the head anew each time, because the next pointer of a deleted object can no
        // longer be read.
        while (DocObject* o = doc->firstObject)
            obj_delete(doc.get(), o, 0, 1);
        doc.reset();
        obj_resetModule();
        contour_cleanupModule();
        message_cleanupModule();
        ImportTest::TearDown();
    }
    // Pointers in list order, which the tests rely on when they index. The document still owns the
    // objects, so a result is stale once one of them is deleted.
    std::vector<DocObject*> objects() const {
        std::vector<DocObject*> out;
        for (DocObject* o = doc->firstObject; o; o = o->next)
            out.push_back(o);
        return out;
    }
    // The path read from the object belongs to the caller, so it is destroyed once its points are
    // copied. A null path gives no records.
    Recs loopsOf(DocObject* obj) {
        Path* path = contour_readObjectLoops(doc.get(), obj);
        Recs out = imptest::pathRecs(path);
        if (path) path_destroy(path);
        return out;
    }
    // Takes a drawing through the whole front end, with imp_placeResult as the step that turns the
    // result into objects of doc. Detection fills in the same request that is then converted, so
    // it has to come first.
    int convert(const std::string& drawing, int16_t oneObject = 0, const char* text = "") {
        ImportRequest req = request(write("drawing", drawing), scratch.base + "/out.tmp");
        EXPECT_EQ(imp_detectType(&req), 0);
        req.document = doc.get();
        req.oneObject = oneObject;
        text_copy(req.objectText, sizeof req.objectText, text);
        return convert_it(&req, nullptr, imp_placeResult);
    }
};

const char* kTwoColours =
    "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator\n%%EndSetup\n"
    "0 0 0 1 k 10 10 m 20 10 l 20 20 l 10 10 l\n"
    "0 1 1 0 k 30 30 m 40 30 l 40 40 l 30 30 l 50 50 m 60 60 l\n";

TEST_F(ImportObjects, EachColourBecomesAnObjectMovedToTheOrigin) {
    ASSERT_EQ(convert(kTwoColours), 0);
    const std::vector<DocObject*> made = objects();
    ASSERT_EQ(made.size(), 3u);
    for (DocObject* o : made) {
        EXPECT_EQ(o->kind, OBJ_KIND_POINTDATA);
        EXPECT_TRUE(sel_isSelected(doc.get(), o));
    }
    EXPECT_EQ(made[0]->colourEntry.black, 100);
    EXPECT_EQ(made[0]->colour & 0xFFFFFF, 0u);
    EXPECT_EQ(made[1]->colourEntry.magenta, 100);
    // Full magenta and yellow leave only red, which sits in the highest of the three colour bytes;
    // the mask drops the byte above them.
    EXPECT_EQ(made[1]->colour & 0xFFFFFF, 0xFF0000u);
    // The open outline of a colour among several is an object of its own, marked.
    EXPECT_EQ(made[1]->flags & 0x4, 0u);
    EXPECT_EQ(made[2]->flags & 0x4, 0x4u);
    EXPECT_EQ(made[2]->colourEntry.magenta, 100);
    // Measured over all three objects together: a common shift keeps their distances, so the right
    // edge lands at 50 * S. Moving each object to the origin by itself would leave it at 10 * S.
    double minX = 1e9, minY = 1e9, maxX = -1e9;
    for (DocObject* o : made)
        for (const imptest::Rec& r : loopsOf(o)) {
            minX = std::min(minX, r.x);
            minY = std::min(minY, r.y);
            maxX = std::max(maxX, r.x);
        }
    EXPECT_NEAR(minX, 0, 1e-6);
    EXPECT_NEAR(minY, 0, 1e-6);
    EXPECT_NEAR(maxX, 50 * S, 1e-6);

    // With one colour the open outline stays in the colour's object.
    while (DocObject* o = doc->firstObject)
        obj_delete(doc.get(), o, 0, 1);
    ASSERT_EQ(convert("%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator\n%%EndSetup\n"
                      "0 0 0 1 k 10 10 m 20 10 l 20 20 l 10 10 l 50 50 m 60 60 l\n"),
              0);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0]->flags & 0x4, 0u);
    // Four points of the triangle and two of the open line.
    EXPECT_EQ(loopsOf(objects()[0]).size(), 6u);
}

TEST_F(ImportObjects, TheSquareJobsSpoolFileBecomesTheSquareAtTheOrigin) {
    ASSERT_EQ(convert(kaltest::readFile(std::string(KAL_SOURCE_DIR) +
                                        "/cmdlang/tests/data/square-23.spo")),
              0);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_EQ(objects()[0]->kind, OBJ_KIND_POINTDATA);
    imptest::expectRecs(loopsOf(objects()[0]),
                        {{1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}}, "square");
    // expectRecs accepts extra records after the wanted ones, so the exact count is checked here.
    EXPECT_EQ(loopsOf(objects()[0]).size(), 5u);
}

TEST_F(ImportObjects, OneObjectModeMakesOneSymbolInTheFirstColour) {
    ASSERT_EQ(convert(kTwoColours, 1, "SIGNS,ARROW"), 0);
    ASSERT_EQ(objects().size(), 1u);
    DocObject* o = objects()[0];
    EXPECT_EQ(o->kind, OBJ_KIND_SYMBOL);
    EXPECT_STREQ(o->name, "ARROW");
    EXPECT_STREQ(o->dirName, "SIGNS");
    EXPECT_EQ(o->colourEntry.black, 100);
    EXPECT_TRUE(std::filesystem::exists(std::string(std::getenv("TMPDIR")) + "/SIGNS-ARROW.LGO"));
    // Placed by the mouse from the origin.
    EXPECT_EQ(doc->mouseCaptured, 1);
    EXPECT_EQ(o->posX, 0);
}

TEST_F(ImportObjects, NoPointsMakeNoObject) {
    // A lone moveto draws nothing; that is a successful import without an object, not an error.
    EXPECT_EQ(convert("%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator\n%%EndSetup\n10 10 m\n"), 0);
    EXPECT_TRUE(objects().empty());
}

// A square path of side 10 at (x, y).
Path* square(double x, double y) {
    Path* p = path_create(1);
    Contour* c = contour_create(5);
    const double pts[5][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    for (int i = 0; i < 5; ++i) {
        // Code 1 starts the loop and code 2 continues it; the fifth point repeats the first and so
        // closes the square.
        const ContourPoint p{i ? 2 : 1, x + pts[i][0], y + pts[i][1]};
        contour_addPoint(c, &p);
    }
    // From here the contour belongs to the path, so callers destroy only the path.
    path_addLoop(p, c);
    path_recomputeBounds(p);
    return p;
}

TEST_F(ImportObjects, AnOutlineTakesTheSourcesPlaceAndColourInOneUndoStep) {
    ASSERT_EQ(undo_create(doc.get()), 0);
    DocObject* source = obj_new(doc.get(), OBJ_KIND_POINTDATA);
    ASSERT_NE(source, nullptr);
    // Place and size values all differ, so a swapped field shows in the checks below.
    source->posX = 30;
    source->posY = 40;
    source->width = 20;
    source->height = 25;
    source->widthFactor = 1.5;
    source->colourEntry.cyan = 100;
    Path* loops = square(0, 0);
    EXPECT_EQ(imp_importFile(doc.get(), loops, "", 0x2 | 0x4 | 0x8, 46, nullptr, 0, source),
              IMP_DONE);
    path_destroy(loops);
    ASSERT_EQ(objects().size(), 1u);
    DocObject* made = objects()[0];
    // The source has left the document's list, so its pointer is only compared here and must not
    // be followed.
    EXPECT_NE(made, source);
    EXPECT_EQ(made->posX, 30);
    EXPECT_EQ(made->posY, 40);
    EXPECT_EQ(made->width, 20);
    EXPECT_EQ(made->height, 25);
    EXPECT_EQ(made->widthFactor, 1.5);
    EXPECT_EQ(made->colourEntry.cyan, 100);
    EXPECT_EQ(made->colour & 0xFFFFFF, 0x00FFFFu);
    // One step records both.
    EXPECT_EQ(doc->undo->top, 1);
}

struct SymbolCalls {
    std::string registered, previewed;
    int asked = 0;
};
SymbolCalls gCalls;

TEST_F(ImportObjects, NamedSymbolsAreWrittenWithoutAQuestionAndPlainNamesOnly) {
    gCalls = {};
    ImportServices s{};
    s.version = IMP_SERVICES_VERSION;
    s.size = sizeof s;
    // Counts questions for a symbol name; none may come when the caller has given one.
    s.askSymbolName = [](char*, char*, const char*) { return ++gCalls.asked, 1; };
    s.registerSymbolFile = [](const char* name, const char* library) {
        gCalls.registered = std::string(library) + "," + name;
        return 0;
    };
    // Gives a bare file name, unlike the core resolver in SetUp, so the recorded preview path
    // shows which of the two was asked.
    s.resolveSymbolPath = [](const char* name, const char* library, char* out, size_t size) {
        std::snprintf(out, size, "%s-%s.LGO", library, name);
        return 1;
    };
    s.writeSymbolPreview = [](const char* path, int width, int height) {
        gCalls.previewed =
            std::string(path) + " " + std::to_string(width) + "x" + std::to_string(height);
        return 1;
    };
    imp_installServices(&s);
    Path* loops = square(5, 5);
    EXPECT_EQ(imp_importFile(doc.get(), loops, "SIGNS,ARROW", 0x40 | 0x1, 46, nullptr, 0, nullptr),
              IMP_DONE);
    ASSERT_EQ(objects().size(), 1u);
    EXPECT_STREQ(objects()[0]->name, "ARROW");
    EXPECT_EQ(doc->mouseCaptured, 1);
    const std::string dir = std::getenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::exists(dir + "/SIGNS-ARROW.LGO"));
    EXPECT_EQ(gCalls.asked, 0);
    EXPECT_EQ(gCalls.registered, "SIGNS,ARROW");
    EXPECT_EQ(gCalls.previewed, "SIGNS-ARROW.LGO 150x100");
    // A path separator in the name, a parent directory as library, and an empty name. Each must
    // leave the object count at 1 and a report of its own.
    for (const char* name : {"SIGNS,../ARROW", "..,ARROW", "SIGNS,"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(imp_importFile(doc.get(), loops, name, 0x41, 46, nullptr, 0, nullptr),
                  IMP_NAME_REFUSED);
        EXPECT_EQ(objects().size(), 1u);
        EXPECT_FALSE(imp_module().reports.take().empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir + "/..-ARROW.LGO"));
    // A symbol whose file cannot be written goes again.
    EXPECT_EQ(imp_importFile(doc.get(), loops, "NOWHERE,ARROW", 0x41, 46, nullptr, 0, nullptr),
              IMP_NOTHING);
    EXPECT_EQ(objects().size(), 1u);
    path_destroy(loops);
    // Neither loops nor a file.
    EXPECT_EQ(imp_importFile(doc.get(), nullptr, "", 0, 46, nullptr, 0, nullptr), IMP_NOTHING);
    imp_installServices(nullptr);
}

}  // namespace
