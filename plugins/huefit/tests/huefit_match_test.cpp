// The colour match's work against the program's own host services.
#include "plugins/huefit/huefit_match.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/list.h"
#include "core/message_bus.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "plugins/framework/plugin_framework.h"
#include "program_services.h"
#include "shell/host_services.h"
#include "shell/ui/host_services.h"
#include "ui_fixture.h"

// The work runs here as inside the plug-in, without its handlers.
const PfPlugin pf_plugin{};

namespace {

// The program's own handlers of the groups the work calls, as the host's service function
// reaches them.
int32_t hostService(int32_t code, intptr_t p1, intptr_t p2) {
    // The part of the code above its low byte is the service group: 0x0702 >> 8 is 7 and goes to
    // the document services. A group without a case is answered as unserved, so work that begins
    // to call another group needs a case here.
    switch (code >> 8) {
        case 6:
            return svc_sys_dispatch(code, p1, p2);
        case 7:
            return svc_doc_dispatch(code, p1, p2);
        case 8:
            return svc_obj_dispatch(code, p1, p2);
        case 11:
            return svc_undo_dispatch(code, p1, p2);
        case 12:
            return svc_docQuery_dispatch(code, p1, p2);
        case 13:
            return svc_attr_dispatch(code, p1, p2);
        default:
            return SVC_UNSERVED;
    }
}

ColourEntry cmyk(const char* name, int32_t c, int32_t m, int32_t y, int32_t k) {
    // Inks and fields not given stay zero; a long name is cut to its field.
    ColourEntry e{};
    std::snprintf(e.name, sizeof e.name, "%s", name);
    e.cyan = c;
    e.magenta = m;
    e.yellow = y;
    e.black = k;
    return e;
}

class HueFit : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        // The order matters on the way down too: TearDown releases arrays, objects and undo while
        // the services and modules they were made with are still up.
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(arr_initModule(), 0);
        services = std::make_unique<kaltest::ProgramServices>();
        // From here on the work's service calls end in hostService, without a loaded plug-in or a
        // loader between.
        pf_module().host = hostService;
        doc_initRecord(&doc, DOC_F_NEW);
        ASSERT_EQ(undo_create(&doc), UNDO_OK);
    }
    void TearDown() override {
        // These are the arrays from table() and keep(); they have to go before the array module is
        // closed.
        for (DynArray* a : made)
            arr_destroy(a);
        // Relies on obj_delete taking the object off the front of the document's list, which is
        // what ends the loop.
        while (doc.firstObject)
            obj_delete(&doc, doc.firstObject, 0, 1);
        undo_destroy(&doc);
        pf_module().host = nullptr;
        services.reset();
        arr_cleanupModule();
        message_cleanupModule();
        UiTest::TearDown();
    }
    DocObject* object(const ColourEntry& colour, bool selected = false,
                      int32_t kind = OBJ_KIND_FRAME) {
        DocObject* o = obj_new(&doc, kind);
        o->colourEntry = colour;
        // A display value that fits none of the inks used here, so a test can tell whether a
        // result was worked out from the inks or copied from this field.
        o->colour = 0x123456;
        if (selected) sel_add(&doc, o, 0);
        return o;
    }
    DynArray* table(const std::vector<ColourEntry>& entries) {
        // One more than the entries, so an empty table still asks for room for one.
        DynArray* t = arr_create(int32_t(entries.size()) + 1, int32_t(sizeof(ColourEntry)));
        for (const ColourEntry& e : entries)
            arr_append(t, &e);
        made.push_back(t);
        return t;
    }
    DynArray* keep(DynArray* a) {
        // A null result is passed on but not recorded, so the test can check it and TearDown does
        // not meet it.
        if (a) made.push_back(a);
        return a;
    }
    static DocColourRecord* at(DynArray* records, int32_t i) {
        // Points into the array's own storage: a write through it changes the record itself, and i
        // is not checked against the count.
        return static_cast<DocColourRecord*>(arr_getData(records)) + i;
    }
    static std::vector<int32_t> indices(DynArray* found) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < arr_query(found, ARR_Q_COUNT); ++i) {
            MatchCandidate c{};
            arr_get(found, i, &c);
            // The candidate's index counts from 0, while a record's assigned counts from 1.
            out.push_back(c.index);
        }
        return out;
    }

    std::unique_ptr<kaltest::ProgramServices> services;
    Document doc{};
    std::vector<DynArray*> made;
};

TEST_F(HueFit, DistinctColoursAreListedByInksAndExactNameWithoutObjectsThatTakeNone) {
    const ColourEntry red = cmyk("Rot", 0, 100, 100, 0), blue = cmyk("Blau", 100, 0, 0, 0);
    object(red);
    object(blue, true);
    object(red, true);  // listed already: the first object's mark stays
    object(blue);
    object(red);
    object(cmyk("rot", 0, 100, 100, 0));  // the same inks under another name
    object(cmyk("Bild", 0, 0, 0, 50))->restrictions |= OBJ_NO_COLOUR;
    DynArray* records = keep(hf_collectDocColours(&doc));
    // Stops the test here, since at() below would read through a null array.
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(arr_query(records, ARR_Q_COUNT), 3);
    EXPECT_STREQ(at(records, 0)->colour.name, "Rot");
    EXPECT_EQ(at(records, 0)->flags, 0);
    // Pure red from the inks 0/100/100/0, not the 0x123456 that object() put into the objects.
    EXPECT_EQ(at(records, 0)->value, 0xFF0000u);
    EXPECT_STREQ(at(records, 1)->colour.name, "Blau");
    EXPECT_EQ(at(records, 1)->flags, HF_F_SELECTED);
    EXPECT_STREQ(at(records, 2)->colour.name, "rot");

    Document empty{};
    doc_initRecord(&empty, DOC_F_NEW);
    // Without a colour to list the answer is null, not an empty array, so callers have to test for
    // it.
    EXPECT_EQ(hf_collectDocColours(&empty), nullptr);
}

TEST_F(HueFit, TheNearestTenStandNearestFirstAndTheNearestIsAssigned) {
    // Pure red against (0, 90, 100, 0): red 254 against 254, green 0 against 25: 625 / 4.
    DocColourRecord red{};
    red.colour = cmyk("Rot", 0, 100, 100, 0);
    // The search does two things: it returns the candidates and writes the nearest into the record
    // as its assignment.
    DynArray* one = keep(hf_findNearest(table({cmyk("Fast", 0, 90, 100, 0)}), &red));
    MatchCandidate c{};
    ASSERT_EQ(arr_get(one, 0, &c), 0);
    EXPECT_EQ(c.distance, 156u);
    EXPECT_EQ(red.assigned, 1);
    EXPECT_TRUE(red.flags & HF_F_ASSIGNED);
    EXPECT_STREQ(red.assignedColour.name, "Fast");

    // Equal distances stand as the exchange sort leaves them: A 5, B 5, C 3 give C, B, A.
    DocColourRecord white{};
    const ColourEntry a = cmyk("A", 0, 0, 0, 2), b = cmyk("B", 0, 0, 0, 2),
                      c3 = cmyk("C", 0, 0, 2, 0);
    DynArray* three = keep(hf_findNearest(table({a, b, c3}), &white));
    EXPECT_EQ(indices(three), (std::vector<int32_t>{2, 1, 0}));

    // Thirty entries: the ten nearest; one at the farthest held distance later does not replace it.
    std::vector<ColourEntry> many;
    // Counting down puts the nearest last: entry K1 stands at index 29 and K10 at index 20, so the
    // expected order runs against the table's.
    for (int32_t k = 30; k >= 1; --k)
        many.push_back(cmyk(("K" + std::to_string(k)).c_str(), 0, 0, 0, k));
    // Index 30 has the same inks as K10, which already holds the tenth place and keeps it.
    many.push_back(cmyk("spät", 0, 0, 0, 10));
    DocColourRecord black{};
    black.colour = cmyk("Weiß", 0, 0, 0, 0);
    DynArray* ten = keep(hf_findNearest(table(many), &black));
    ASSERT_EQ(arr_query(ten, ARR_Q_COUNT), 10);
    EXPECT_EQ(indices(ten), (std::vector<int32_t>{29, 28, 27, 26, 25, 24, 23, 22, 21, 20}));
    // Index 29 counted from 1.
    EXPECT_EQ(black.assigned, 30);
}

TEST_F(HueFit, AssignedColoursGoToTheirObjectsInOneUndoStep) {
    const ColourEntry red = cmyk("Rot", 0, 100, 100, 0), blue = cmyk("Blau", 100, 0, 0, 0);
    DocObject* objs[3] = {object(red, true), object(blue), object(red)};
    DynArray* records = keep(hf_collectDocColours(&doc));
    ASSERT_EQ(arr_query(records, ARR_Q_COUNT), 2);
    DocColourRecord* r = at(records, 0);
    // The assignment is filled in by hand, as a search would leave it, so this test does not
    // depend on the matching.
    r->flags |= HF_F_ASSIGNED;
    r->assigned = 1;
    r->assignedColour = cmyk("Karminrot", 0, 90, 80, 5);

    // Only the selected ones.
    ASSERT_EQ(hf_applyColours(&doc, records, 1, "ColorMatch"), 0);
    EXPECT_STREQ(objs[0]->colourEntry.name, "Karminrot");
    EXPECT_STREQ(objs[2]->colourEntry.name, "Rot");
    // Brings back the colours the records were collected from, so the same records fit the next
    // round.
    ASSERT_EQ(undo_undo(&doc), UNDO_OK);
    EXPECT_STREQ(objs[0]->colourEntry.name, "Rot");

    // Cleared so that the mark checked below comes from this call.
    doc_setModified(&doc, 0);
    ASSERT_EQ(hf_applyColours(&doc, records, 0, "ColorMatch"), 0);
    EXPECT_STREQ(objs[0]->colourEntry.name, "Karminrot");
    EXPECT_STREQ(objs[1]->colourEntry.name, "Blau");
    EXPECT_STREQ(objs[2]->colourEntry.name, "Karminrot");
    EXPECT_TRUE(doc.flags & DOC_F_MODIFIED);
    ASSERT_EQ(undo_undo(&doc), UNDO_OK);
    EXPECT_STREQ(objs[2]->colourEntry.name, "Rot");

    // No assignment: an empty step, and the document counts as modified.
    r->flags &= ~HF_F_ASSIGNED;
    doc_setModified(&doc, 0);
    ASSERT_EQ(hf_applyColours(&doc, records, 0, "ColorMatch"), 0);
    EXPECT_STREQ(objs[0]->colourEntry.name, "Rot");
    EXPECT_TRUE(doc.flags & DOC_F_MODIFIED);
}

}  // namespace
