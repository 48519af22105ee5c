/*
 * Sets up a document in which lettering can be laid out, linked, drawn and undone, and records the
 * results for tests to compare. SetUp installs service tables that lead to the real text functions
 * or to small doubles, and TearDown puts the saved tables back. Tests build objects with addText
 * and addShape, then call draw, whose output passes through the document's slots into strokes.
 * Messages and dialog requests are kept in the same fixture object. The hooks are plain functions,
 * so they find that object through one global pointer, which allows one running fixture at a time.
 */
#include "text_fixture.h"

#include "core/contour_file.h"
#include "core/core_services.h"
#include "core/path.h"
#include "document/contour_object.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/outline_pass.h"
#include "document/selection.h"
#include "document/undo.h"
#include "fonts/font_driver.h"
#include "fonts/text_layout.h"
#include "fonts/text_object.h"
#include "platform/text.h"

namespace fonttest {

namespace {

LetteringTest* gTest = nullptr;

void record(char slot, const ContourPoint* p) {
    gTest->strokes.push_back(Stroke{slot, p->x, p->y});
}

}  // namespace

void LetteringTest::SetUp() {
    DriverFixture::SetUp();
    gTest = this;
    ASSERT_TRUE(makeFixtureFont("Werkstatt"));
    ASSERT_EQ(contour_initModule(), 0);
    ASSERT_EQ(path_initModule(), 0);

    CoreServices core{};
    core.version = CORE_SERVICES_VERSION;
    core.size = sizeof core;
    core.showMessage = [](const char* text) { gTest->messages.emplace_back(text); };
    core_installServices(&core);

    // Taken before anything is replaced, so that TearDown can restore it. The new document table
    // starts empty, whereas the font table further down starts as a copy and keeps the services it
    // does not override.
    savedDoc_ = doc_servicesSnapshot();
    DocServicesSnapshot d{};
    d.text.readGlyphPoints = font_readGlyphPoints;
    d.kinds[OBJ_KIND_TEXT].draw = [](Document* doc, DocObject* obj, int16_t) {
        text_buildOutline(doc, obj);
    };
    d.kinds[OBJ_KIND_TEXT].rebuild = [](DocObject* obj) {
        text_layoutText(obj);
        return 1;
    };
    d.text.attachToShape = text_attachToShape;
    d.text.attachToPath = text_attachToPath;
    d.text.mapPointIntoShape = text_mapPointIntoShape;
    d.text.mapPointOnArc = text_mapPointOnArc;
    d.text.loadShapeBoundary = text_loadShapeBoundary;
    d.window.isUpdateNeeded = [](Document*, const Rect16*) { return 1; };
    d.window.invalidateRect = [](Document*, const Rect16*) {};
    d.window.updateWindow = [](Document*) {};
    d.view.updateMenus = [](Document*) {};
    d.window.handleHalfSize = [] { return int16_t(2); };
    d.window.drawHandleMark = [](Document*, const Rect16*, int16_t) {};
    d.text.textRefV = [] { return int32_t(2); };
    doc_installSnapshot(&d);

    savedFonts_ = font_services();
    FontServices f = savedFonts_;
    f.version = FONT_SERVICES_VERSION;
    f.size = sizeof f;
    f.pathTextDialog = [](Document* doc, PathTextDialogRecord* r) {
        EXPECT_EQ(r->document, doc);
        ++gTest->dialogs;
        // Copied before the answer overwrites the record, so a test can check what the command
        // proposed. On a cancel (dialogAnswer 0) the record goes back unchanged.
        gTest->pathAsked = *r;
        if (gTest->dialogAnswer) {
            gTest->pathAnswer.document = doc;
            *r = gTest->pathAnswer;
        }
        return gTest->dialogAnswer;
    };
    f.shapeTextDialog = [](Document* doc, ShapeTextDialogRecord* r) {
        EXPECT_EQ(r->document, doc);
        ++gTest->dialogs;
        gTest->shapeAsked = *r;
        if (gTest->dialogAnswer) {
            gTest->shapeAnswer.document = doc;
            // The answer replaces the whole record, so the document and shape of the request are
            // carried over; tests need to fill in only the settings.
            gTest->shapeAnswer.shape = r->shape;
            *r = gTest->shapeAnswer;
        }
        return gTest->dialogAnswer;
    };
    font_installServices(&f);

    doc = std::make_unique<Document>();
    doc_initRecord(doc.get(), DOC_F_NEW);
    doc->viewFlags &= ~(VIEW_F_SCREEN | VIEW_F_SMOOTH_CURVES);
    doc->drawSlots.moveTo = [](Document*, const ContourPoint* p) { record('M', p); };
    doc->drawSlots.lineTo = [](Document*, const ContourPoint* p) { record('L', p); };
}

void LetteringTest::TearDown() {
    contour_freeCollect(doc.get(), nullptr, &collector_);
    if (doc) {
        undo_destroy(doc.get());
        // Takes the head of the list each time, so it ends only because obj_delete unlinks the
        // object.
        while (doc->firstObject)
            obj_delete(doc.get(), doc->firstObject, 0, 1);
        doc.reset();
    }
    doc_installSnapshot(&savedDoc_);
    font_installServices(savedFonts_.version ? &savedFonts_ : nullptr);
    undo_resetModule();
    contour_resetOutlineModule();
    text_resetModule();
    path_cleanupModule();
    contour_cleanupModule();
    // Cleared only after the former services are back, because the hooks use this pointer without
    // checking it.
    gTest = nullptr;
    DriverFixture::TearDown();
}

void LetteringTest::startUndo() {
    undo_resetModule();
    ASSERT_EQ(undo_create(doc.get()), UNDO_OK);
}

// With steps = 3 the states checked are 2, 1, 0 and then 1, 2, 3. The second round shows that
// redone steps can be undone again. Messages are not cleared first, so one from earlier in the
// test fails here too.
void LetteringTest::undoAndRedoAll(int steps, const std::function<void(int)>& expectState) {
    ASSERT_EQ(doc->undo->top, steps);
    for (int round = 0; round < 2; ++round) {
        for (int step = steps; step > 0; --step) {
            undo_undo(doc.get());
            expectState(step - 1);
        }
        EXPECT_EQ(doc->undo->top, 0);
        for (int step = 1; step <= steps; ++step) {
            undo_redo(doc.get());
            expectState(step);
        }
        EXPECT_EQ(doc->undo->top, steps);
    }
    EXPECT_TRUE(messages.empty());
}

DocObject* LetteringTest::addText(const std::string& text, double x, double y, double size) {
    DocObject* obj = obj_new(doc.get(), OBJ_KIND_TEXT);
    if (!obj) return nullptr;
    obj->id = obj_newId(doc.get());
    text_copy(obj->name, sizeof obj->name, FIXTURE_FONT);
    text_copy(obj->dirName, sizeof obj->dirName, "Werkstatt");
    obj->height = size;
    obj->widthFactor = 1.0;
    obj->textRefV = 2;
    obj->posX = x;
    obj->posY = y;
    TextPart& t = obj->kindData.text;
    // Size 10 gives 15, so with anchor 2 the second baseline lies 15 below the reference point.
    t.lineSpacing = 1.5 * size;
    t.text = strdup(text.c_str());
    relayout(obj);
    return obj;
}

// The order matters: the layout needs the line count, and the handles are computed from the box
// that the layout sets. Call it again after changing a text's fields, since addText has already
// laid it out with the defaults.
void LetteringTest::relayout(DocObject* text) {
    text_updateLineCount(text);
    obj_rebuild(text);
    obj_computeHandles(doc.get(), text, &text->rawBounds, text->handles);
    obj_updateBounds(doc.get(), text);
}

DocObject* LetteringTest::addShape(
    const std::vector<std::vector<std::pair<double, double>>>& loops) {
    if (!contour_newObject(doc.get())) return nullptr;
    DocObject* obj = doc->selection;
    obj->id = obj_newId(doc.get());
    Path* path = path_create(int32_t(loops.size()));
    for (const auto& loop : loops) {
        Contour* c = contour_create(int32_t(loop.size()));
        for (size_t k = 0; k < loop.size(); ++k) {
            // Loops are not closed here: three pairs give one start and two lines, so a closed
            // outline must repeat its first point.
            ContourPoint p{k == 0 ? PT_START : PT_LINE, loop[k].first, loop[k].second};
            contour_addPoint(c, &p);
        }
        path_addLoop(path, c);
    }
    if (contour_loadObjectExtent(doc.get(), obj, path, 0, nullptr) != 0) return nullptr;
    obj_rebuild(obj);
    obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc.get(), obj);
    return obj;
}

// Returns a copy, which stays valid when the next draw clears strokes.
std::vector<Stroke> LetteringTest::draw(DocObject* obj) {
    strokes.clear();
    obj_draw(doc.get(), obj, 1);
    return strokes;
}

// Keeps the drawing order. "AV" gives three starts: the outside of "A", its counter, then "V".
std::vector<Stroke> LetteringTest::loopStarts(const std::vector<Stroke>& all) {
    std::vector<Stroke> starts;
    for (const Stroke& s : all)
        if (s.slot == 'M') starts.push_back(s);
    return starts;
}

// The collector is a member because placement reads the gathered points after this returns. An
// earlier collection is released first, so a test may gather repeatedly.
void LetteringTest::gather(DocObject* owner, const std::vector<std::pair<double, double>>& points,
                           int16_t close) {
    contour_freeCollect(doc.get(), nullptr, &collector_);
    collector_ = OutlinePass{};
    ASSERT_EQ(contour_beginCollect(doc.get(), owner, &collector_), OUTLINE_OK);
    for (const auto& [x, y] : points) {
        const ContourPoint p{PT_LINE, x, y};
        // Called through the slot, not through record, so the points go wherever
        // contour_beginCollect has directed the drawing.
        doc->drawSlots.lineTo(doc.get(), &p);
    }
    contour_endCollect(doc.get(), owner, &collector_, close);
}

void expectStrokes(const std::vector<Stroke>& got, const std::vector<Stroke>& want,
                   double tolerance) {
    // Stops before the loop could index past the shorter list. It leaves only this function; the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].slot, want[i].slot) << i;
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << i;
    }
}

}  // namespace fonttest
