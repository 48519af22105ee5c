#include "document/object_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "doc_fixture.h"
#include "document/selection.h"
#include "trace_capture.h"

namespace {

constexpr double kTol = 1e-9;
constexpr double kDeg = 0.017453292519;

void expectPoint(WorldPoint p, double x, double y, double tol, const std::string& what) {
    EXPECT_NEAR(p.x, x, tol) << what;
    EXPECT_NEAR(p.y, y, tol) << what;
}

using ObjectGeometry = DocTest;

TEST_F(ObjectGeometry, HandlesFollowTheRotationAboutTheOrigin) {
    DocObject* obj = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    obj->rotation = 90;
    place(obj);
    // x, y of handles 0..7 of the box turned about its lower-left corner.
    const double want[8][2] = {{-10, 10}, {-10, 30}, {-10, 50}, {0, 50},
                               {10, 50},  {10, 30},  {10, 10},  {0, 10}};
    for (int i = 0; i < 8; ++i)
        expectPoint(obj->handles[i], want[i][0], want[i][1], 1e-6, "handle " + std::to_string(i));
}

TEST_F(ObjectGeometry, ASingleMirrorTurnsTheSlantOver) {
    struct Case {
        int16_t mirrorX, mirrorY;
        double topLeftX;  // where handle 0 goes; the bottom edge stays
    } cases[] = {
        {0, 0, 10 - 20 * std::tan(20 * kDeg)},
        {1, 0, 10 + 20 * std::tan(20 * kDeg)},
        {0, 1, 10 + 20 * std::tan(20 * kDeg)},
        {1, 1, 10 - 20 * std::tan(20 * kDeg)},
    };
    for (const Case& c : cases) {
        DocObject* obj = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
        obj->slant = 20;
        obj->mirrorX = c.mirrorX;
        obj->mirrorY = c.mirrorY;
        place(obj);
        const std::string what = "mirrors " + std::to_string(c.mirrorX) + std::to_string(c.mirrorY);
        expectPoint(obj->handles[0], c.topLeftX, 30, 1e-6, what);
        expectPoint(obj->handles[6], 10, 10, kTol, what);
        // The distortion starts from this shape: its top-left corner relative to the origin.
        EXPECT_NEAR(obj->cornerOffsets[0].x, c.topLeftX - 10, 1e-6) << what;
    }
}

TEST_F(ObjectGeometry, AnItalicTextWidensItsBoxByTheOverhang) {
    DocObject* text = add(OBJ_KIND_TEXT, 0, 0, 50, 20);
    text->rotation = 30;
    text->kindData.text.italicAngle = 15;
    place(text);
    Box handles{-1e300, 1e300, 1e300, -1e300};
    for (const WorldPoint& p : text->handles)
        coord_unionBox(&handles, handles, Box{p.y, p.x, p.y, p.x});
    const double u = std::tan(15 * kDeg) * 20;
    EXPECT_NEAR(handles.left - text->bounds.left, std::cos(30 * kDeg) * u, 1e-9);
    EXPECT_NEAR(text->bounds.right - handles.right, std::cos(30 * kDeg) * u, 1e-9);
    EXPECT_NEAR(text->bounds.top - handles.top, std::sin(30 * kDeg) * u, 1e-9);
    EXPECT_NEAR(handles.bottom - text->bounds.bottom, std::sin(30 * kDeg) * u, 1e-9);

    // A frame has no glyphs to overhang.
    DocObject* frame = add(OBJ_KIND_FRAME, 0, 0, 50, 20);
    frame->kindData.text.italicAngle = 15;
    place(frame);
    EXPECT_EQ(frame->bounds.right, 50);
}

TEST_F(ObjectGeometry, ExtraContoursGrowTheBoxByTheLastOfTheLeadingRun) {
    struct Case {
        int16_t on;
        double distances[5];
        double grow;
    } cases[] = {
        {1, {2, 3, 0, 4, 0}, 4.5},
        {1, {2, -3, 0, 0, 0}, 0},  // an inward last contour stays inside
        {1, {0.0005, 4, 0, 0, 0}, 0},
        {0, {2, 3, 0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        DocObject* obj = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
        obj->extraContours = c.on;
        for (int i = 0; i < 5; ++i)
            obj->contourDistances[i] = c.distances[i];
        place(obj);
        EXPECT_NEAR(obj->bounds.left, 10 - c.grow, kTol) << c.distances[1];
        EXPECT_NEAR(obj->bounds.top, 30 + c.grow, kTol) << c.distances[1];
        EXPECT_NEAR(obj->bounds.right, 50 + c.grow, kTol) << c.distances[1];
        EXPECT_NEAR(obj->bounds.bottom, 10 - c.grow, kTol) << c.distances[1];
    }
}

TEST_F(ObjectGeometry, TheWindowRectangleCoversTheHandlesAndStaysInRange) {
    // Handles of half size 2: the rectangle grows by 3 pixels on each side.
    DocObject* obj = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    EXPECT_EQ(obj->windowRect.left, 7);
    EXPECT_EQ(obj->windowRect.right, 53);
    EXPECT_EQ(obj->windowRect.top, 400 - 30 - 3);
    EXPECT_EQ(obj->windowRect.bottom, 400 - 10 + 3);
    // Far outside the window the sides at the 16-bit limits stay there.
    DocObject* far = add(OBJ_KIND_FRAME, -1e6, -1e6, 2e6, 2e6);
    EXPECT_EQ(far->windowRect.left, -32768);
    EXPECT_EQ(far->windowRect.right, 32767);
    EXPECT_EQ(far->windowRect.top, -32768);
    EXPECT_EQ(far->windowRect.bottom, 32767);
}

TEST_F(ObjectGeometry, AnArcTextLiesOnItsTwoArcs) {
    // Width 50 on an arc of 0.5 rad: radius 50, text 10 high outward from it.
    DocObject* text = add(OBJ_KIND_TEXT, 0, 0, 50, 10);
    text->kindData.text.arcAngle = 0.5;
    place(text);
    const TextPart& t = text->kindData.text;
    EXPECT_NEAR(t.arcRadius, 50, kTol);
    const double e = 50 * std::sin(0.5), f = -50 * std::cos(0.5);
    EXPECT_NEAR(t.arcCentreX, e, 1e-6);
    EXPECT_NEAR(t.arcCentreY, f, 1e-6);
    // The base arc starts at the origin; the top middle lies 60 above the centre.
    expectPoint(text->handles[6], 0, 0, 1e-6, "handle 6");
    expectPoint(text->handles[1], e, f + 60, 1e-6, "handle 1");
    expectPoint(text->handles[0], e - 60 * std::sin(0.5), f + 60 * std::cos(0.5), 1e-6, "0");
    EXPECT_NEAR(text->bounds.top, f + 60, 1e-3);
    EXPECT_NEAR(text->bounds.bottom, 0, 1e-6);
    EXPECT_NEAR(text->bounds.left, e - 60 * std::sin(0.5), 1e-6);
    EXPECT_NEAR(text->bounds.right, e + 60 * std::sin(0.5), 1e-6);
}

TEST_F(ObjectGeometry, BoxesByKind) {
    struct Case {
        int32_t kind;
        double naturalWidth, naturalHeight;
        double widthFactor;
        Box want;
    } cases[] = {
        // The symbol's extent (0, 0) to (10, 5) scaled to 40 x 20, doubled in x.
        {OBJ_KIND_SYMBOL, 10, 5, 2, {30, 90, 10, 170}},
        // Without a natural size the extent is taken as it stands.
        {OBJ_KIND_POINTDATA, 0, 0, 1, {15, 10, 10, 20}},
        {OBJ_KIND_GROUP, 0, 0, 1.5, {30, 10, 10, 70}},
        {OBJ_KIND_FRAME, 0, 0, 2, {30, 10, 10, 50}},
    };
    for (const Case& c : cases) {
        DocObject* obj = add(c.kind, 10, 10, 40, 20);
        obj->widthFactor = c.widthFactor;
        double* extent = c.kind == OBJ_KIND_SYMBOL ? obj->kindData.symbol.extentBox
                                                   : obj->kindData.pointData.extentBox;
        if (c.kind == OBJ_KIND_SYMBOL) {
            obj->kindData.symbol.naturalWidth = c.naturalWidth;
            obj->kindData.symbol.naturalHeight = c.naturalHeight;
            obj->posX = 10 + 20 * 4;  // the extent starts 0 from here
        }
        if (c.kind == OBJ_KIND_SYMBOL || c.kind == OBJ_KIND_POINTDATA) {
            extent[2] = 10;
            extent[3] = 5;
        }
        obj_rebuild(obj);
        EXPECT_EQ(obj->rawBounds.top, c.want.top) << c.kind;
        EXPECT_EQ(obj->rawBounds.left, c.want.left) << c.kind;
        EXPECT_EQ(obj->rawBounds.bottom, c.want.bottom) << c.kind;
        EXPECT_EQ(obj->rawBounds.right, c.want.right) << c.kind;
    }
}

TEST_F(ObjectGeometry, PointInHandles) {
    DocObject* obj = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    obj->rotation = 45;
    place(obj);
    struct Case {
        double x, y;
        int inside;
    } cases[] = {
        {10, 12, 1},   // just above the origin, inside the turned box
        {20, 10, 0},   // right of the origin: outside after the turn
        {10, 30, 1},   // up from the origin
        {0, 30, 0},    // above the turned top edge
        {-20, 10, 0},  // left of everything
        {10, 60, 0},   // above
    };
    for (const Case& c : cases)
        EXPECT_EQ(obj_pointInHandles(c.y, c.x, obj->handles), c.inside) << c.x << "," << c.y;
}

TEST_F(ObjectGeometry, TheHandleUnderTheCursorOfTheObjectNearestTheHead) {
    DocObject* back = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    DocObject* front = add(OBJ_KIND_FRAME, 10, 10, 60, 30);
    sel_add(doc.get(), back, 0);
    sel_add(doc.get(), front, 0);
    struct Case {
        int16_t h, v;  // window point; the window shows y 400 at its top
        int32_t hit;
        int32_t cursor;
    } cases[] = {
        {10, 390, 6, 152},  // both origins: the head's handle
        {51, 370, 2, 152},  // top-right of the back object (within its handle's rectangle)
        {70, 375, 3, 153},  // right middle of the front object
        {30, 385, 8, 0},    // inside
        {200, 100, -1, 0},  // nowhere
    };
    for (const Case& c : cases) {
        doc->cursorPoint = Point16{c.v, c.h};
        doc->cursorX = c.h;
        doc->cursorY = 400 - c.v;
        EXPECT_EQ(sel_hitHandle(doc.get(), 0), c.hit) << c.h << "," << c.v;
        EXPECT_EQ(log.cursor, c.cursor) << c.h << "," << c.v;
    }
    doc->cursorPoint = Point16{375, 70};
    EXPECT_EQ(sel_hitHandle(doc.get(), 1), 3);
    EXPECT_EQ(doc->selection, front);
    doc->cursorPoint = Point16{370, 51};
    EXPECT_EQ(sel_hitHandle(doc.get(), 1), 2);
    EXPECT_EQ(doc->selection, back);
    sel_clear(doc.get());
    EXPECT_EQ(sel_hitHandle(doc.get(), 0), -1);
}

TEST_F(ObjectGeometry, DrawingTakesTheKindsDrawerOrTheOutline) {
    DocObject* obj = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    obj_draw(doc.get(), obj, 0);
    EXPECT_EQ(log.drawn, std::vector<const DocObject*>{obj});
    EXPECT_TRUE(log.outline.empty());

    // An internal object is drawn by its holder only.
    obj->flags |= OBJ_F_INTERNAL;
    obj_draw(doc.get(), obj, 1);
    EXPECT_EQ(log.drawn.size(), 1u);
    obj->flags &= ~OBJ_F_INTERNAL;

    // A hidden object shows its box with both diagonals.
    obj->flags |= OBJ_F_HIDDEN;
    obj_draw(doc.get(), obj, 0);
    EXPECT_EQ(log.drawn.size(), 1u);
    const std::vector<std::string> outline = {
        "M 10.000 30.000", "L 50.000 30.000", "L 50.000 10.000",
        "L 10.000 10.000", "L 10.000 30.000", "M 10.000 30.000",
        "L 50.000 10.000", "M 50.000 30.000", "L 10.000 10.000",
    };
    EXPECT_EQ(log.outline, outline);
}

TEST_F(ObjectGeometry, OutputAnnouncesEachObjectAndAListenerMayDrawIt) {
    DocObject* obj = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    obj->flags |= OBJ_F_HIDDEN;  // output decides for itself
    doc->mode |= DOC_MODE_OUTPUT_COPY;
    ASSERT_EQ(message_initModule(), 0);
    struct Listener {
        std::vector<uint32_t> codes;
        int32_t answer = 0;
    } l;
    ListNode* node = message_register(
        [](uint32_t code, intptr_t data, void* user) -> int32_t {
            auto* rec = reinterpret_cast<BusDrawRecord*>(data);
            EXPECT_EQ(rec->header.tag, BUSREC_DRAW);
            EXPECT_EQ(rec->header.size, int32_t(sizeof(BusDrawRecord)));
            auto* self = static_cast<Listener*>(user);
            self->codes.push_back(code);
            return self->answer;
        },
        MSG_CLASS_DRAW, 0, &l);
    obj_draw(doc.get(), obj, 0);
    EXPECT_EQ(l.codes, (std::vector<uint32_t>{MSG_DRAW_OBJECT_BEGIN, MSG_DRAW_OBJECT_END}));
    EXPECT_EQ(log.drawn.size(), 1u);
    // A listener that answers with bit 0 drew the object itself.
    l.answer = 1;
    obj_draw(doc.get(), obj, 0);
    EXPECT_EQ(l.codes.size(), 4u);
    EXPECT_EQ(log.drawn.size(), 1u);
    message_unregister(node);
    message_cleanupModule();
}

// The screen draws an object from its cached picture; an output copy of the document, which
// shares the objects and their pictures, draws it anew for the device.
TEST_F(ObjectGeometry, OutputNeverTakesTheScreensPicture) {
    DocObject* obj = add(OBJ_KIND_FRAME, 10, 10, 40, 20);
    const DocServicesSnapshot saved = doc_servicesSnapshot();
    DocServicesSnapshot s = saved;
    s.cache.beginDocumentDraw = [](Document*) { return 0; };
    s.cache.endDocumentDraw = [](Document*) {};
    s.cache.drawCachedObject = [](Document*, DocObject*) { return 0; };
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    doc->viewFlags |= VIEW_F_SCREEN;
    obj_draw(doc.get(), obj, 1);
    EXPECT_TRUE(log.drawn.empty());
    doc->mode |= DOC_MODE_OUTPUT_COPY;
    obj_draw(doc.get(), obj, 1);
    EXPECT_EQ(log.drawn, std::vector<const DocObject*>{obj});
    doc_installSnapshot(&saved);
}

TEST_F(ObjectGeometry, TheObjectListGoesToTheTrace) {
    DocObject* obj = add(OBJ_KIND_TEXT, 0, 0, 10, 10);
    obj->flags = 0x8002;
    const std::string trace = kaltest::traceOf([&] { obj_dumpList(doc.get()); });
    EXPECT_NE(trace.find("**** DBG_DUMP_OBJECTLIST ****"), std::string::npos);
    EXPECT_NE(trace.find("id\t type\t flags\t g_id"), std::string::npos);
    EXPECT_NE(trace.find(std::to_string(obj->id) + "\t 1\t 8002\t 0"), std::string::npos);
}

}  // namespace
