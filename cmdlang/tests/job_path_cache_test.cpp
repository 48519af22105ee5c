// The path capture of a job on test device T: every loop of the outline pass is captured in output
// units, shown to the listeners and replayed; with the cache on, later copies replay the kept
// loops. Moves, draws, arcs and tool lifts that reach the writers are recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "core/path.h"
#include "document/doc_services.h"
#include "document/groups.h"
#include "document/selection.h"
#include "job_fixture.h"
#include "output/job_runner.h"
#include "output/path_cache.h"

namespace {

using kaltest::gStrokes;
using kaltest::Stroke;

bool sameStrokes(const std::vector<Stroke>& a, const std::vector<Stroke>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Stroke& s, const Stroke& t) {
        return s.kind == t.kind && std::fabs(s.across - t.across) < 1e-9 &&
               std::fabs(s.along - t.along) < 1e-9;
    });
}

// The language's writers with moves ('M'), draws ('D'), arcs ('A', at their end) and tool lifts
// ('U') recorded in their place.
void bindRecording(Document* d) {
    cmdl_bindWriters(d);
    kaltest::recordMovesAndDraws();
    output_writers().toolUpDown = [](int16_t up) {
        if (up) gStrokes.push_back({'U', 0, 0});
    };
    if (output_writers().arcTo)
        output_writers().arcTo = [](Document*, const Arc* a) {
            gStrokes.push_back({'A', a->endY, a->endX});
        };
}

int32_t wantCache(uint32_t code, intptr_t data, void*) {
    if (code == MSG_JOB_WANT_CACHE) reinterpret_cast<PlotJobRecord*>(data)->answer = 1;
    return 0;
}

const std::vector<kaltest::CompactRec> kSquare = {
    {1, 0, 0}, {2, 10, 0}, {2, 10, 10}, {2, 0, 10}, {2, 0, 0}};

class PathCacheTest : public kaltest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        bindWritersWith(bindRecording);
    }
    void TearDown() override {
        message_unregister(wants);
        JobTest::TearDown();
    }
    // The job's strokes: with the cache asked for or not, copies along with a gap of 5.
    std::vector<Stroke> run(bool cached, int32_t copies, const std::string& device = "") {
        gStrokes.clear();
        message_unregister(wants);
        wants = cached ? message_register(wantCache, 0x80000000u, 0, nullptr) : nullptr;
        plot().copiesAlong = copies;
        plot().copyGapAlong = 5;
        prepare("CMDLANGUAGE=23\n" + device);
        EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
        EXPECT_EQ(plot_state()->pathCache, nullptr);
        return gStrokes;
    }
    // A job's replay on segment (0, 0, 100, 100) without the job around it.
    void openReplay() {
        prepare("CMDLANGUAGE=23\n");
        bindRecording(doc.get());
        plot_state()->jobDocument = doc.get();
        plot().segRect = Box{100, 0, 0, 100};
        ASSERT_EQ(plot_openPathCache(), PLOT_CACHE_OK);
    }
    static int64_t count(const std::vector<Stroke>& strokes, char kind) {
        return std::count_if(strokes.begin(), strokes.end(),
                             [kind](const Stroke& s) { return s.kind == kind; });
    }

    ListNode* wants = nullptr;
};

TEST_F(PathCacheTest, ALoopOutsideTheSegmentSendsNothingNotEvenALift) {
    openReplay();
    struct Case {
        double along;
        int32_t result;
        std::vector<char> kinds;
    } cases[] = {
        {200, PLOT_CACHE_OUTSIDE, {}},
        {95, PLOT_CACHE_OK, {'M', 'D', 'D', 'D', 'D', 'U'}},  // touching the segment is enough
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.along);
        gStrokes.clear();
        Contour* loop = contour_create(5);
        for (const kaltest::CompactRec& p : kSquare) {
            const ContourPoint q{p.code, c.along + p.x, 10 + p.y};
            contour_addPoint(loop, &q);
        }
        EXPECT_EQ(plot_replayLoop(loop), c.result);
        contour_destroy(loop);
        std::vector<char> kinds;
        for (const Stroke& s : gStrokes)
            kinds.push_back(s.kind);
        EXPECT_EQ(kinds, c.kinds);
    }
    plot_closePathCache();
}

// The spline work arrays hold 1008 knots of a run from index 2 on.
TEST_F(PathCacheTest, ACurveRunLongerThanTheSplineArraysGoesOutInPartsWithoutAGap) {
    openReplay();
    BusRecordHeader job{BUSREC_OBJECT, int32_t(sizeof job), doc.get(), nullptr};
    message_send(MSG_JOB_RUN_BEGIN, reinterpret_cast<intptr_t>(&job), 0);
    doc->mode |= DOC_MODE_OUTPUT_COPY;
    // 1500 knots 0.05 mm apart along, on a wave of 2 mm.
    constexpr int32_t knots = 1500;
    Contour* loop = contour_create(knots + 1);
    for (int32_t i = 0; i <= knots; ++i) {
        const int32_t code = i == 0 ? PT_START : i == knots ? PT_LINE : PT_SPLINE;
        const ContourPoint p{code, 10 + 0.05 * i, 50 + 2 * std::sin(0.01 * i)};
        contour_addPoint(loop, &p);
    }
    EXPECT_EQ(plot_replayLoop(loop), PLOT_CACHE_OK);
    contour_destroy(loop);
    message_send(MSG_JOB_RUN_END, reinterpret_cast<intptr_t>(&job), 0);
    plot_closePathCache();

    ASSERT_GT(gStrokes.size(), size_t(3));
    EXPECT_EQ(count(gStrokes, 'M'), 1);
    EXPECT_EQ(gStrokes.back().kind, 'U');
    const Stroke& end = gStrokes[gStrokes.size() - 2];
    EXPECT_NEAR(end.along, 10 + 0.05 * knots, 1e-9);
    EXPECT_NEAR(end.across, 50 + 2 * std::sin(0.01 * knots), 1e-9);
    for (size_t i = 1; i + 1 < gStrokes.size(); ++i) {
        ASSERT_EQ(gStrokes[i].kind, 'D');
        EXPECT_LT(std::hypot(gStrokes[i].along - gStrokes[i - 1].along,
                             gStrokes[i].across - gStrokes[i - 1].across),
                  0.1);
    }
}

TEST_F(PathCacheTest, ObjectsAreCachedByDocumentAndId) {
    // A placed document drawn by its holder, object by object.
    DocServicesSnapshot services = doc_servicesSnapshot();
    services.kinds[OBJ_KIND_PLACED_DOC].draw = [](Document* d, DocObject* obj, int16_t) {
        for (DocObject* o = obj->kindData.placed.placedDocument->firstObject; o; o = o->next)
            obj_draw(d, o, 1);
    };
    ASSERT_EQ(doc_installSnapshot(&services), 0);
    auto placed = std::make_unique<Document>();
    doc_initRecord(placed.get(), DOC_F_PLACED);

    DocObject* host = square(10, 10, 10);
    // The placed document's square has the host square's id.
    DocObject* inner = outline(placed.get(), 40, 10, 10, 10, kSquare, 10);
    inner->id = host->id;
    DocObject* holder = obj_new(doc.get(), OBJ_KIND_PLACED_DOC);
    holder->kindData.placed.placedDocument = placed.get();
    holder->rawBounds = Box{20, 40, 10, 50};
    obj_computeHandles(doc.get(), holder, &holder->rawBounds, holder->handles);
    obj_updateBounds(doc.get(), holder);
    const std::vector<Stroke> drawn = run(false, 2);
    EXPECT_EQ(count(drawn, 'D'), 4 * 4);  // both squares in both copies
    EXPECT_TRUE(sameStrokes(run(true, 2), drawn));

    // In one document an id names one path: the second square is played as the first.
    holder->kindData.placed.placedDocument = nullptr;
    obj_delete(doc.get(), holder, 0, 1);
    obj_delete(placed.get(), inner, 0, 1);
    DocObject* twin = square(10, 10, 10);
    const std::vector<Stroke> twice = run(false, 1);
    twin->posX = 60;
    obj_updateBounds(doc.get(), twin);
    twin->id = host->id;
    EXPECT_TRUE(sameStrokes(run(true, 1), twice));
    doc_installSnapshot(nullptr);
}

TEST_F(PathCacheTest, GroupMembersComeFromTheCacheInLaterCopies) {
    for (DocObject* o : {square(10, 10, 10), square(40, 30, 20)})
        sel_add(doc.get(), o, 0);
    ASSERT_EQ(grp_groupSelection(doc.get(), 0, -1), GRP_OK);
    const std::vector<Stroke> drawn = run(false, 3);
    EXPECT_EQ(count(drawn, 'D'), 3 * 2 * 4);
    const int64_t before = plot_capturedObjects();
    const std::vector<Stroke> cached = run(true, 3);
    EXPECT_TRUE(sameStrokes(cached, drawn));
    EXPECT_EQ(plot_capturedObjects() - before, 2);
    obj_delete(doc.get(), doc->selection, 0, 1);
}

TEST_F(PathCacheTest, WithoutAnArcWriterACachedCircleGoesOutAsLineSteps) {
    // A circle of radius 10 around (30, 30) as two three-point arcs; plotting step 1 / 5 mm.
    outline(doc.get(), 20, 20, 20, 20,
            {{1, 20, 10}, {7, 10, 20}, {3, 0, 10}, {7, 10, 0}, {3, 20, 10}}, 20);
    struct Case {
        const char* flags;
        int64_t arcs;  // per copy
    } cases[] = {{"CMDLANGUAGE=21\nFLAGS=0x40000\n", 0}, {"CMDLANGUAGE=21\n", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        const std::vector<Stroke> out = run(true, 2, std::string("QUALFAKT=1\n") + c.flags);
        EXPECT_EQ(count(out, 'A'), 2 * c.arcs);
        if (c.arcs) continue;
        // Steps of at most 2 pi / 99 of the circle, the arc step of the plotting step at radius
        // 10, all ending on the circle; one move per copy and the return move.
        const double chord = 2 * 10 * std::sin(std::numbers::pi / 99);
        EXPECT_GE(count(out, 'D'), 2 * 99);
        EXPECT_EQ(count(out, 'M'), 3);
        double last[2] = {};
        for (const Stroke& s : out) {
            if (s.kind == 'D') {
                EXPECT_LE(std::hypot(s.along - last[1], s.across - last[0]), chord + 1e-9);
                const double along = s.along > 100 ? s.along - 105 : s.along;  // the second copy
                EXPECT_NEAR(std::hypot(along - 30, s.across - 30), 10, 1e-9);
            }
            if (s.kind == 'M' || s.kind == 'D') last[0] = s.across, last[1] = s.along;
        }
    }
}

TEST_F(PathCacheTest, ACurveRunGoesOutOnceInEachCopy) {
    ASSERT_TRUE(doc->viewFlags & VIEW_F_SMOOTH_CURVES);
    outline(doc.get(), 10, 10, 20, 20, {{1, 0, 0}, {5, 5, 8}, {5, 10, 0}, {5, 15, 8}, {2, 20, 0}},
            20);
    const std::vector<Stroke> drawn = run(false, 2);
    EXPECT_TRUE(sameStrokes(run(true, 2), drawn));
    EXPECT_TRUE(doc->viewFlags & VIEW_F_SMOOTH_CURVES);
    // Each copy: one move to the run's start, the curve's steps (more than its four knots), a
    // lift; the second copy 105 mm further along. Then the return move.
    std::vector<Stroke> copies[2];
    int copy = 0;
    for (const Stroke& s : std::vector<Stroke>(drawn.begin(), drawn.end() - 1)) {
        if (s.kind != 'U') copy = s.along > 100 ? 1 : 0;
        copies[copy].push_back(s);
    }
    for (Stroke& s : copies[1])
        if (s.kind != 'U') s.along -= 105;
    EXPECT_TRUE(sameStrokes(copies[1], copies[0]));
    EXPECT_EQ(count(copies[0], 'M'), 1);
    EXPECT_GT(count(copies[0], 'D'), 4);
    EXPECT_EQ(copies[0].back().kind, 'U');
}

// Moves every replayed loop 30 mm along, or empties the path.
int32_t replaceLoops(uint32_t code, intptr_t data, void* empty) {
    if (code != MSG_JOB_REPLAY_BEGIN) return 0;
    auto* rec = reinterpret_cast<PlotJobRecord*>(data);
    Path* moved = nullptr;
    if (!empty) {
        moved = path_create(1);
        path_appendLoopsOffset(moved, static_cast<Path*>(rec->path), 0, 30, 0);
    }
    path_destroy(static_cast<Path*>(rec->path));
    rec->path = moved;
    return 0;
}

TEST_F(PathCacheTest, AListenerReplacingTheLoopChangesWhatIsOutputAndCached) {
    DocObject* there = square(40, 10, 10);
    const std::vector<Stroke> moved = run(false, 2);
    obj_delete(doc.get(), there, 0, 1);
    square(10, 10, 10);
    static int emptyTag = 0;
    for (void* empty : {static_cast<void*>(nullptr), static_cast<void*>(&emptyTag)}) {
        SCOPED_TRACE(empty != nullptr);
        ListNode* replacer = message_register(replaceLoops, 0x80000000u, 1, empty);
        const std::vector<Stroke> out = run(true, 2);
        message_unregister(replacer);
        if (empty)
            EXPECT_EQ(count(out, 'D') + count(out, 'M'), 1);  // the return move
        else
            EXPECT_TRUE(sameStrokes(out, moved));
    }
}

}  // namespace

namespace {

using kaltest::JobTest;

TEST_F(JobTest, AJobAtScaleTwoOutputsTheSquareAtHalfItsSize) {
    square(10, 10, 10);
    prepare("CMDLANGUAGE=23\n");
    PlotState& s = plot().plotState;
    s.scale = 2;
    s.jobLength = s.jobWidth = 50;
    EXPECT_EQ(plot_runJob(doc.get()), PLOT_JOB_DONE);
    EXPECT_EQ(spool(),
              kaltest::readFile(std::string(KAL_TEST_DATA_DIR) + "/square-23-scale-2.spo"));
}

}  // namespace
