#include "doc_fixture.h"

#include <algorithm>
#include <cstring>

#include "core/core_services.h"
#include "document/object_geometry.h"
#include "document/selection.h"
#include "resources/res_set.h"

namespace {

ServiceLog gLog;

// Fixed three decimals make the entries comparable as strings: 'M' with x 1 and y 2.5 gives "M
// 1.000 2.500".
std::string point(char what, WorldPoint p) {
    char text[64];
    std::snprintf(text, sizeof text, "%c %.3f %.3f", what, p.x, p.y);
    return text;
}

void showMessage(const char* text) {
    gLog.messages.emplace_back(text);
}

void drawKind(Document*, DocObject* obj, int16_t) {
    gLog.drawn.push_back(obj);
}

int editKind(Document* doc, DocObject* obj) {
    ++gLog.dialogs;
    if (gLog.onEdit) gLog.onEdit(doc, obj);
    return gLog.editAnswer;
}

// Compares by content and leaves the output buffer untouched; with no missing fonts listed, every
// name counts as found.
int locateName(int32_t, const char* name, char*, int16_t) {
    const auto& missing = gLog.missingFonts;
    return std::find(missing.begin(), missing.end(), name) == missing.end();
}

DocServicesSnapshot doubles() {
    DocServicesSnapshot s{};
    for (ObjectKindServices& k : s.kinds) {
        k.draw = drawKind;
        k.edit = editKind;
    }
    s.fontFiles.locateName = locateName;
    s.window.invalidateRect = [](Document*, const Rect16* r) { gLog.invalidated.push_back(*r); };
    s.window.isUpdateNeeded = [](Document*, const Rect16*) { return 1; };
    s.window.updateWindow = [](Document*) { ++gLog.windowUpdates; };
    s.window.drawHandleMark = [](Document*, const Rect16* r, int16_t filled) {
        gLog.handleMarks.push_back(*r);
        gLog.filledMarks.push_back(filled != 0);
    };
    s.window.handleHalfSize = [] { return int16_t(2); };
    s.cache.invalidateObjectCache = [](Document*, DocObject* obj) {
        gLog.staleCaches.push_back(obj);
    };
    s.outline.screenMoveTo = [](Document*, WorldPoint p) { gLog.outline.push_back(point('M', p)); };
    s.outline.screenLineTo = [](Document*, WorldPoint p) { gLog.outline.push_back(point('L', p)); };
    s.outline.setHandleCursor = [](Document*, int32_t id) { gLog.cursor = id; };
    s.outline.setToolCursor = [](Document*) { gLog.cursor = 0; };
    s.view.updateMenus = [](Document*) { ++gLog.menuUpdates; };
    s.view.updateStatusLine = [](Document*) { ++gLog.statusUpdates; };
    s.question.multipleCopyDialog = [](Document*, MultipleCopyValues* v) {
        ++gLog.dialogs;
        EXPECT_EQ(v->countX, 2);  // what the dialog starts with
        EXPECT_EQ(v->gapY, 10.0);
        *v = gLog.dialogValues;
        return gLog.dialogAnswer;
    };
    s.question.askTwo = [](const char* first, const char* second, const char* text) {
        gLog.questions.push_back(std::string(first) + "|" + second + "|" + text);
        return gLog.twoAnswer;
    };
    return s;
}

}  // namespace

ServiceLog& serviceLog() {
    return gLog;
}

void DocTest::SetUp() {
    // Assigned in place, so the fixture's log reference stays valid while answers set by an
    // earlier test are gone.
    gLog = ServiceLog{};
    res_useBuiltinSet();
    DocServicesSnapshot s = doubles();
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    CoreServices core{};
    core.version = CORE_SERVICES_VERSION;
    core.size = sizeof core;
    core.showMessage = showMessage;
    ASSERT_EQ(core_installServices(&core), 0);
    obj_resetModule();
    doc = std::make_unique<Document>();
    doc_initRecord(doc.get(), DOC_F_NEW);
    // One pixel per millimetre, world (0, 0) at the window's bottom-left corner.
    doc->viewRect = Rect16{0, 0, 400, 600};
    doc->pageWidth = 200;
    doc->pageHeight = 100;
    doc->window =
        reinterpret_cast<XvtWinHandle*>(doc.get());  // never drawn into: the double answers
}

void DocTest::TearDown() {
    obj_deleteAll(doc.get());
    EXPECT_EQ(doc->objectCount, 0);
    doc_installSnapshot(nullptr);
    core_installServices(nullptr);
    obj_resetModule();
}

DocObject* DocTest::add(int32_t kind, double x, double y, double width, double height) {
    DocObject* obj = obj_new(doc.get(), kind);
    EXPECT_NE(obj, nullptr);
    obj->posX = x;
    obj->posY = y;
    obj->width = width;
    obj->height = height;
    place(obj);
    return obj;
}

// To be called again after a test changes an object's position, size or rotation, since the
// derived boxes do not follow by themselves.
void DocTest::place(DocObject* obj) {
    if (obj->kind == OBJ_KIND_TEXT || obj->kind == OBJ_KIND_BITMAP)
        obj_updateBox(obj);  // their owners lay them out; a box of their size stands in
    else
        obj_rebuild(obj);
    // Reads rawBounds, so the box must have been computed by the branch above.
    obj_computeHandles(doc.get(), obj, &obj->rawBounds, obj->handles);
    obj_updateBounds(doc.get(), obj);
}

std::vector<DocObject*> DocTest::list() const {
    std::vector<DocObject*> out;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        out.push_back(o);
    return out;
}

// The selection is a chain of its own through chainNext, so a selected object stands in both lists
// at once.
std::vector<DocObject*> DocTest::selected() const {
    std::vector<DocObject*> out;
    for (DocObject* o = doc->selection; o; o = o->chainNext)
        out.push_back(o);
    return out;
}
