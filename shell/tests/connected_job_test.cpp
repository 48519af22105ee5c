// What the output libraries provide to the document model and the plot window while a job runs,
// through the services the program installs at start: group members in plot order through the
// segment's box test, the progress gauge, the legend's margins, plug-in objects placed as the
// writers place points, and the printer's state while it prints.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "core/messages.h"
#include "doc_window_fixture.h"
#include "document/groups.h"
#include "document/plugin_object.h"
#include "document/selection.h"
#include "kal_test.h"
#include "output/plot_legend.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"

namespace {

// One small HP-GL cutter at 40 units to the millimetre: a page takes many segments.
const char kDevices[] =
    "PLOTTERMAX=10\nPOOLLEN=1024\n"
    "\nNAME=\"Klein\"\nID=1\nRESOLUTION=40\nWIDTH=70\nHEIGHT=60\nXOFFSET=0\nYOFFSET=0\n"
    "FLAGS=0\nOPTIONS=0\nPENCOUNT=1\nSTRINIT=\"IN;\"\nSTREND=\"SP0;\"\nCMDLANGUAGE=23\n";

// What the bus showed during a job.
struct Seen {
    std::map<int32_t, int> drawnById;  // MSG_DRAW_OBJECT_BEGIN per object id
    int segments = 0;
    std::vector<int32_t> gauge;  // the gauge at each segment's end, -1 while hidden
    std::vector<BusPlugObjDrawRecord> plugDraws;
    std::vector<double> expectedBox;  // where the writers put the plug-in object's corners
    std::vector<int32_t> printDevices;
    int printDraws = 0, unclippedAtEnd = 0;
};
Seen* gSeen = nullptr;

int32_t watchJob(uint32_t code, intptr_t data, void*) {
    if (!gSeen) return 0;
    // A group measures its members before it draws them; only the drawing counts here.
    const auto* header = reinterpret_cast<const BusRecordHeader*>(data);
    if ((code & MSG_CLASS_DRAW) && header->document && header->document->screenCacheMode == 98)
        return 0;
    if (code == MSG_DRAW_OBJECT_BEGIN) {
        const auto* rec = reinterpret_cast<const BusDrawRecord*>(data);
        if (rec->header.object) ++gSeen->drawnById[rec->header.object->id];
    } else if (code == MSG_DRAW_PRINT_OBJECT_BEGIN) {
        auto* rec = reinterpret_cast<BusDrawRecord*>(data);
        ++gSeen->printDraws;
        gSeen->printDevices.push_back(rec->outputMode);
        // A listener that prints the object itself wants no clipping paths meanwhile.
        rec->outputMode |= 0x4;
    } else if (code == MSG_DRAW_PRINT_OBJECT_END) {
        const PrintRecord* r = prn_record();
        gSeen->unclippedAtEnd += r && (r->psFlags & PRN_PS_NO_CLIP) ? 1 : 0;
    } else if (code == MSG_JOB_SEGMENT_BEGIN) {
        ++gSeen->segments;
    } else if (code == MSG_JOB_SEGMENT_END) {
        const BarItem* it = bar_item(plot_jobBar(), PLOT_JOB_GAUGE);
        gSeen->gauge.push_back(!it || (it->flags & BAR_ITEM_HIDDEN) ? -1 : it->value.i);
    }
    return 0;
}

// The owner of the plug-in objects: it draws them itself.
int32_t plugOwner(uint32_t code, intptr_t data, void*) {
    if (code != MSG_PLUGOBJ_DRAW || !gSeen) return 0;
    const auto* rec = reinterpret_cast<const BusPlugObjDrawRecord*>(data);
    gSeen->plugDraws.push_back(*rec);
    if (!(rec->flags & PLUGOBJ_DRAW_F_OUTPUT)) return 1;
    // The object's corners (100, 150) and (130, 160) as the move slot sends points.
    const PlotModule& m = plot_module();
    const double across = m.copyOffsetAcross - m.segRect.bottom + m.segOffsetAcross;
    const double along = m.copyOffsetAlong - m.segRect.left + m.segOffsetAlong;
    gSeen->expectedBox = {160 + across, 100 + along, 150 + across, 130 + along};
    return 1;
}

class ConnectedJob : public DocWindowTest {
  protected:
    std::string devices() override {
        const std::string path = temp_.base + "/plotter.def";
        std::ofstream(path, std::ios::binary) << kDevices;
        return path;
    }
    void SetUp() override {
        DocWindowTest::SetUp();
        gSeen = &seen;
        listener = message_register(watchJob, MSG_CLASS_DRAW | MSG_CLASS_JOB, 0, nullptr);
    }
    void TearDown() override {
        message_unregister(listener);
        gSeen = nullptr;
        plot_closeWindow();
        DocWindowTest::TearDown();
        prn_resetModule();
    }
    WINDOW plotWindow() { return plotJobWindow(); }
    void clickBarItem(ItemBar* bar, int32_t id) { clickPlotBarItem(bar, id); }
    void openPlotWindow() {
        xvt_scr_set_focus_vobj(win);
        ASSERT_TRUE(xvt_test_choose_menu(PLOT_CMD_PLOT));
        ASSERT_NE(plotWindow(), nullptr);
    }
    // The job into spool files named after the one chosen in the file dialog.
    void spoolJob() {
        clickBarItem(plot_optionBar(), PLOT_OPT_SPOOL_FILE);
        ASSERT_EQ(plot_module().optSpoolFile, 1);
        const std::string path = temp_.base + "/JOB.SPO";
        xvt_test_on_next_modal(
            [path](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, path.c_str())); });
        clickBarItem(plot_jobBar(), PLOT_JOB_START);
        EXPECT_EQ(plot_module().jobRunning, 0);
    }

    // A plug-in object of the owner from (100, 150) to (130, 160).
    DocObject* plugInObject(ListNode* owner) {
        DocObject* o = obj_new(doc, OBJ_KIND_PLUGIN);
        o->kindData.plugin.owner = message_listener(owner);
        o->posX = 100, o->posY = 150, o->width = 30, o->height = 10, o->widthFactor = 1;
        obj_rebuild(o);
        obj_computeHandles(doc, o, &o->rawBounds, o->handles);
        obj_updateBounds(doc, o);
        return o;
    }

    Seen seen;
    ListNode* listener = nullptr;
};

TEST_F(ConnectedJob, GroupMembersGoToTheJobInPlotOrderOnlyWhereTheSegmentMeetsThem) {
    DocObject* a = frame(10, 10, 20, 20);
    DocObject* b = frame(100, 150, 20, 20);
    DocObject* hidden = frame(40, 40, 10, 10);
    hidden->restrictions |= OBJ_NO_PLOT;
    sel_clear(doc);
    for (DocObject* o : {a, b, hidden})
        sel_add(doc, o, 0);
    ASSERT_EQ(grp_groupSelection(doc, 0, -1), GRP_OK);
    openPlotWindow();
    const PlotState& s = plot_module().plotState;
    const int segments = s.columns * s.rows;
    ASSERT_GT(segments, 4);
    spoolJob();
    ASSERT_EQ(seen.segments, segments);

    // Each member is drawn in the segments its box meets, the one kept from plotters never.
    EXPECT_GE(seen.drawnById[a->id], 1);
    EXPECT_LE(seen.drawnById[a->id], 4);
    EXPECT_GE(seen.drawnById[b->id], 1);
    EXPECT_LE(seen.drawnById[b->id], 4);
    EXPECT_EQ(seen.drawnById.count(hidden->id), 0u);

    // The gauge shows while the job runs and fills up.
    ASSERT_EQ(seen.gauge.size(), size_t(segments));
    for (size_t i = 0; i < seen.gauge.size(); ++i) {
        EXPECT_GE(seen.gauge[i], 0) << i;
        if (i) {
            EXPECT_GE(seen.gauge[i], seen.gauge[i - 1]) << i;
        }
    }
    EXPECT_EQ(seen.gauge.back(), 100);
}

TEST_F(ConnectedJob, ALegendLevelWidensTheJobByTheLegendsMargins) {
    frame(10, 10, 20, 20);
    frame(100, 150, 20, 20);
    openPlotWindow();
    PlotModule& m = plot_module();
    const PlotState& s = m.plotState;
    const double length = m.jobTotalLength, width = m.jobTotalWidth;
    ASSERT_EQ(s.marginAlongEnd, 0);

    plot_jobBar_cb(plot_jobBar(), PLOT_JOB_LEGEND_LEVEL, BAR_EV_COMBO, 2, 0);
    ASSERT_EQ(s.legendLevel, 2);
    double want[4];
    legend_margins(want, s.sourceDocument, 2);
    EXPECT_GT(want[3], 0);
    EXPECT_EQ(s.marginAcrossEnd, want[0]);
    EXPECT_EQ(s.marginAlongStart, want[1]);
    EXPECT_EQ(s.marginAcrossStart, want[2]);
    EXPECT_EQ(s.marginAlongEnd, want[3]);
    EXPECT_DOUBLE_EQ(m.jobTotalLength, length + want[1] + want[3]);
    EXPECT_DOUBLE_EQ(m.jobTotalWidth, width + want[0] + want[2]);

    plot_jobBar_cb(plot_jobBar(), PLOT_JOB_LEGEND_LEVEL, BAR_EV_COMBO, 0, 0);
    EXPECT_DOUBLE_EQ(m.jobTotalLength, length);
}

TEST_F(ConnectedJob, APlugInObjectIsToldWhereTheWritersPutItsCorners) {
    ListNode* owner = message_register(plugOwner, MSG_CLASS_PLUGOBJ, 0, nullptr);
    DocObject* o = plugInObject(owner);

    // In the plot preview of a turned job (mirrored too, which a turn undoes) it is drawn turned.
    PlotModule& m = plot_module();
    m.optRotate = m.optMirror = 1;
    doc->mode |= 0x2;
    obj_drawPluginObject(doc, o);
    doc->mode &= ~0x2u;
    m.optRotate = m.optMirror = 0;
    ASSERT_EQ(seen.plugDraws.size(), 1u);
    EXPECT_EQ(seen.plugDraws[0].rotation, 90.0);
    const Box turned{130, 150, 100, 160};  // the corners' x and y exchanged
    const Rect16 r = coord_boxToWindow(coord_viewOf(), &turned);
    EXPECT_EQ(seen.plugDraws[0].box[0], r.top);
    EXPECT_EQ(seen.plugDraws[0].box[1], r.left);
    seen.plugDraws.clear();

    openPlotWindow();
    spoolJob();
    ASSERT_FALSE(seen.plugDraws.empty());
    const BusPlugObjDrawRecord& rec = seen.plugDraws.back();
    EXPECT_EQ(rec.flags, PLUGOBJ_DRAW_F_OUTPUT);
    EXPECT_EQ(rec.printContext, 0);
    ASSERT_EQ(seen.expectedBox.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(rec.box[i], seen.expectedBox[size_t(i)], 1e-9) << i;
    obj_delete(doc, o, 0, 1);
    message_unregister(owner);
}

TEST_F(ConnectedJob, WhilePrintingGroupMembersGoToThePrinterWithItsState) {
    DocObject* a = frame(10, 10, 20, 20);
    DocObject* b = frame(100, 150, 20, 20);
    sel_clear(doc);
    sel_add(doc, a, 0);
    sel_add(doc, b, 0);
    ASSERT_EQ(grp_groupSelection(doc, 0, -1), GRP_OK);
    // And a plug-in object, which its owner prints itself.
    ListNode* owner = message_register(plugOwner, MSG_CLASS_PLUGOBJ, 0, nullptr);
    DocObject* o = plugInObject(owner);
    prn_module().targetKind = PRN_TARGET_PS_FILE;
    prn_module().targetPath = temp_.base + "/job.ps";
    xvt_scr_set_focus_vobj(win);
    ASSERT_TRUE(xvt_test_choose_menu(CMD_PRINT));
    ASSERT_NE(plotWindow(), nullptr);
    clickBarItem(plot_jobBar(), PLOT_JOB_START);
    EXPECT_EQ(plot_module().jobRunning, 0);

    // Both members and the plug-in object on the PostScript printer, each told so, none of them
    // to the plotter.
    EXPECT_EQ(seen.printDraws, 3);
    EXPECT_EQ(seen.printDevices, (std::vector<int32_t>{2, 2, 2}));
    EXPECT_EQ(seen.unclippedAtEnd, 3);
    EXPECT_TRUE(seen.drawnById.empty());
    ASSERT_NE(prn_record(), nullptr);
    EXPECT_EQ(prn_record()->psFlags & PRN_PS_NO_CLIP, 0);
    obj_delete(doc, o, 0, 1);
    message_unregister(owner);
    std::vector<BusPlugObjDrawRecord> printed;
    for (const BusPlugObjDrawRecord& r : seen.plugDraws)
        if (r.flags & PLUGOBJ_DRAW_F_PRINTER) printed.push_back(r);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].flags,
              PLUGOBJ_DRAW_F_OUTPUT | PLUGOBJ_DRAW_F_PRINTER | PLUGOBJ_DRAW_F_POSTSCRIPT);
    EXPECT_NE(printed[0].printContext, 0);
}

}  // namespace
