/*
 * Puts recording doubles in place of a test document's drawing slots and of several pass services,
 * so that a test can run a pass and then read what came out. The doubles are plain function
 * pointers without captures, so they share one file-wide log. SetUp empties the log, starts the
 * modules, registers the bus listener and installs the doubles in that order; TearDown undoes
 * this, with the document going before the modules.
 */
#include "outline_fixture.h"

#include "core/core_services.h"
#include "core/path.h"
#include "core/spline.h"
#include "document/outline_pass.h"

namespace {

OutlineLog gOut;

void record(char slot, const ContourPoint* p) {
    SlotCall c{};
    c.slot = slot;
    c.code = p->code;
    c.x = p->x;
    c.y = p->y;
    gOut.calls.push_back(c);
}

// Copies the knots during the call because they lie in work arrays of the spline module, not in
// the arguments. The range includes last, so first 2 and last 6 give five knots.
void curve(Document*, int32_t first, int32_t last, int32_t closedRun, int32_t endsLoop) {
    SlotCall c{};
    c.slot = 'C';
    c.first = first;
    c.last = last;
    c.closedRun = closedRun;
    c.endsLoop = endsLoop;
    const SplineWork& w = spline_module().splineWork;
    for (int32_t i = first; i <= last; ++i)
        c.knots.push_back(ContourPoint{PT_SPLINE, w.knotX[i], w.knotY[i]});
    gOut.calls.push_back(c);
}

SlotCall marker(char slot) {
    SlotCall c;
    c.slot = slot;
    return c;
}

// Checks each record as it arrives and keeps its tag and document by value, so the log doesn't
// depend on the record afterwards.
int32_t listen(uint32_t code, intptr_t data, void*) {
    auto* rec = reinterpret_cast<const BusRecordHeader*>(data);
    gOut.messages.push_back(code);
    gOut.messageTags.push_back(rec->tag);
    gOut.messageDocs.push_back(rec->document);
    EXPECT_EQ(rec->size, int32_t(sizeof(BusRecordHeader)));
    EXPECT_EQ(rec->object, nullptr);
    return 0;
}

}  // namespace

OutlineLog& outlineLog() {
    return gOut;
}

void OutlineTest::SetUp() {
    DocTest::SetUp();
    // Assigning a fresh log keeps the object itself, so references to it stay valid.
    gOut = OutlineLog{};
    ASSERT_EQ(message_initModule(), 0);
    ASSERT_EQ(contour_initModule(), 0);
    ASSERT_EQ(path_initModule(), 0);
    listener = message_register(listen, MSG_CLASS_OUTLINE, 0, nullptr);
    ASSERT_NE(listener, nullptr);

    // Curves as points unless a test asks for splines.
    doc->viewFlags &= ~VIEW_F_SMOOTH_CURVES;
    DocDrawSlots& slots = doc->drawSlots;
    slots.moveTo = [](Document*, const ContourPoint* p) { record('M', p); };
    slots.lineTo = [](Document*, const ContourPoint* p) { record('L', p); };
    slots.curveTo = curve;
    slots.objectBegin = [](Document*, DocObject*) { gOut.calls.push_back(marker('B')); };
    slots.objectEnd = [](Document*, DocObject*) { gOut.calls.push_back(marker('E')); };

    // Starts from the services now installed and overrides single entries, which leaves the others
    // working as before.
    DocServicesSnapshot s = doc_servicesSnapshot();
    s.job.recordObjectExtent = [](Document*, DocObject*, const float e[4], int32_t, int32_t) {
        gOut.extents.push_back({e[0], e[1], e[2], e[3]});
    };
    s.shapes.calcContour = [](DocObject*, ContourPoint* points, int32_t count, int32_t flags) {
        gOut.contourInputs.emplace_back(points, points + count);
        gOut.contourFlags.push_back(flags);
    };
    s.job.skipObjectInSegment = [](Document*, DocObject*, int32_t, int32_t) {
        return gOut.skipAnswer;
    };
    // Hands out the address of the log's field, so a test can raise the flag after the services
    // are installed.
    s.job.plotAbortFlag = []() -> const int16_t* { return &gOut.abortFlag; };
    s.job.plotProgressStep = [] { gOut.services.push_back("progress"); };
    // A sphere whose mapping leaves the points where they are: what reaches the slots is the
    // subdivision alone.
    s.transform.beginSphere = [](const DocObject*, Transform* t) { t->flags |= XF_SPHERE; };
    s.transform.endSphere = [](Transform* t) { t->flags &= ~XF_SPHERE; };
    s.text.loadShapeBoundary = [](Document*, DocObject*) {
        gOut.services.push_back("loadShapeBoundary");
        // Asks for the collector at the time of the call and copies its points, since they last
        // only until the collection is freed.
        if (OutlinePass* c = contour_currentCollector()) {
            gOut.boundary.assign(c->collected, c->collected + c->collectedCount);
            gOut.boundaryOwner = c->owner;
        }
    };
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    CoreServices core = core_services();
    core.sphereMap = [](double x, double y, double* ox, double* oy, const Transform*) {
        *ox = x;
        *oy = y;
    };
    ASSERT_EQ(core_installServices(&core), 0);
}

void OutlineTest::TearDown() {
    // The listener is removed while the bus still exists, and the modules are cleaned up only
    // after the document is gone.
    message_unregister(listener);
    DocTest::TearDown();
    contour_resetOutlineModule();
    path_cleanupModule();
    contour_cleanupModule();
    message_cleanupModule();
    EXPECT_EQ(spline_module().refCount, 0);  // every pass gave the spline work arrays back
}

std::vector<SlotCall> OutlineTest::points() const {
    std::vector<SlotCall> pts;
    for (const SlotCall& c : gOut.calls)
        if (c.slot == 'M' || c.slot == 'L' || c.slot == 'C') pts.push_back(c);
    return pts;
}

std::string OutlineTest::slotTrace() const {
    std::string s;
    for (const SlotCall& c : gOut.calls)
        s += c.slot;
    return s;
}
