// A new user's first cut, through the program as it runs: the sign with its lettering opened,
// a frame and an outer contour added, the weed frame and registration marks switched on in the
// plot window, two copies cut on a plotter at the far end of a line, the same job written into
// spool files in two other languages and printed into a PDF file. What each device received,
// read back, traces the document's outlines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "clip_scene.h"
#include "core/contour.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/path.h"
#include "doc_window_fixture.h"
#include "document/contour_object.h"
#include "document/doc_file.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document/spline_draw.h"
#include "document/ui/documents.h"
#include "ghostscript.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/output_services.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/print.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_window.h"
#include "output/ui/plotter_setup.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "plot_readers.h"
#include "program_services.h"
#include "pty_peer.h"
#include "resources/res_set.h"
#include "scratch_temp.h"
#include "shapes/ui/frame_dialog.h"
#include "shapes/ui/outer_contour_dialog.h"
#include "shell/ui/app.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menu_dispatch.h"
#include "shell/ui/tools.h"
#include "shell/ui/view.h"
#include "text_objects.h"

namespace {

using kaltest::CutLine;
using kaltest::CutPoint;

// One plotter in three languages: HP-GL and DM/PL at 40 units to the millimetre, G-code in
// millimetres (the pen texts of DM/PL are the device's).
const char kDevices[] =
    "PLOTTERMAX=10\nPOOLLEN=1024\n"
    "\nNAME=\"HP-GL\"\nID=1\nRESOLUTION=40\nWIDTH=1000\nHEIGHT=600\nXOFFSET=0\nYOFFSET=0\n"
    "FLAGS=0\nOPTIONS=0\nPENCOUNT=1\nSTRINIT=\"IN;\"\nSTREND=\"SP0;\"\nCMDLANGUAGE=23\n"
    "\nNAME=\"DM/PL\"\nID=2\nRESOLUTION=40\nWIDTH=1000\nHEIGHT=600\nXOFFSET=0\nYOFFSET=0\n"
    "FLAGS=0\nOPTIONS=0\nPENCOUNT=1\nSTRINIT=\"IN;\"\nSTREND=\"SP0;\"\nCMDLANGUAGE=13\n"
    "STRPENUP=\"U\"\nSTRPENDOWN=\"D\"\n"
    "\nNAME=\"G-Code\"\nID=3\nRESOLUTION=1\nWIDTH=1000\nHEIGHT=600\nXOFFSET=0\nYOFFSET=0\n"
    "FLAGS=0\nOPTIONS=0\nPENCOUNT=1\nSTRINIT=\"IN;\"\nSTREND=\"SP0;\"\nCMDLANGUAGE=33\n"
    // A large and a small cutter in HP-GL.
    "\nNAME=\"Gross\"\nID=4\nRESOLUTION=40\nWIDTH=600\nHEIGHT=1000\nXOFFSET=0\nYOFFSET=0\n"
    "FLAGS=0\nOPTIONS=0\nPENCOUNT=1\nSTRINIT=\"IN;\"\nSTREND=\"SP0;\"\nCMDLANGUAGE=23\n"
    "\nNAME=\"Klein\"\nID=5\nRESOLUTION=40\nWIDTH=70\nHEIGHT=60\nXOFFSET=0\nYOFFSET=0\n"
    "FLAGS=0\nOPTIONS=0\nPENCOUNT=1\nSTRINIT=\"IN;\"\nSTREND=\"SP0;\"\nCMDLANGUAGE=23\n";

// Where the circle of the tiled job lies (mm): its top runs flat through the tolerance band of
// a segment's edge.
constexpr double CIRCLE_X = 80, CIRCLE_Y = 130.1;

kaltest::PtyPeer* gPeer = nullptr;
void (*gProgramEvents)() = nullptr;

class FirstCut : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(peer.ok());
        work = temp_.base + "/work";
        std::filesystem::create_directories(work);
        std::ofstream(work + "/plotter.def", std::ios::binary) << kDevices;
        sign = work + "/kalvio.kal";
        makeSign(sign);

        startProgram(temp_.base, work + "/plotter.def");
        // The frame nearly as large as a desktop of 1024 x 768; the greeting goes with a key.
        const RCT frame{0, 0, 740, 1024};
        xvt_vobj_move(TASK_WIN, &frame);
        if (app_state().aboutBox) xvt_test_key(app_state().aboutBox, ' ');
        // While the port waits for the line, the device reads what reached it.
        OutputServices o = output_services();
        gProgramEvents = o.processEvents;
        o.processEvents = [] {
            if (gProgramEvents) gProgramEvents();
            if (gPeer) gPeer->pump(0);
        };
        ASSERT_EQ(output_installServices(&o), 0);
        gPeer = &peer;
    }
    void TearDown() override {
        plot_closeWindow();
        endProgram();
        gPeer = nullptr;
        prn_resetModule();
    }

    // The sign of a first lettering: "Kalvio" in DejaVu Sans, 50 mm high, on an A4 landscape page.
    static void makeSign(const std::string& path) {
        Document* doc = kaltest::newDocument();
        doc->pageWidth = 297;
        doc->pageHeight = 210;
        doc->unit = UNIT_MM;
        ASSERT_NE(kaltest::addTrueTypeText(doc, "DejaVu Sans", 50, 60, 80, "Kalvio"), nullptr);
        ASSERT_EQ(docfile_save(doc, path, 0, DOC_FORMAT_BINARY), DOCFILE_OK);
        kaltest::freeDocument(doc);
    }

    static void clickBarItem(WINDOW win, ItemBar* bar, int32_t id) {
        const BarItem* it = bar_item(bar, id);
        ASSERT_NE(it, nullptr);
        const PNT at{short((it->top + it->bottom) / 2), short((it->left + it->right) / 2)};
        xvt_test_mouse(win, E_MOUSE_DOWN, at);
        xvt_test_mouse(win, E_MOUSE_UP, at);
    }
    // The device of that name chosen in the plotter set-up, from the plot window's menu.
    static void chooseDevice(const std::string& name) {
        xvt_test_on_next_modal([name](WINDOW dlg) {
            for (int i = 0; i < dev_module().plotterCount; ++i) {
                ASSERT_TRUE(xvt_test_select(dlg, SETUP_CTL_LIST, i, false));
                if (xvt_test_ctl_text(dlg, SETUP_CTL_NAME) == name) break;
            }
            EXPECT_EQ(xvt_test_ctl_text(dlg, SETUP_CTL_NAME), name);
            xvt_test_press(dlg, 1);
        });
        ASSERT_TRUE(xvt_test_choose_menu(PLOT_CMD_SETUP));
    }
    WINDOW plotWindow() { return static_cast<WINDOW>(plot_module().plotWindowData.window); }
    void start() { clickBarItem(plotWindow(), plot_jobBar(), PLOT_JOB_START); }

    // Every object's outline as the document draws it for a device (curves in the job's steps),
    // in millimetres.
    static std::vector<CutLine> documentOutlines(Document* doc, DocObject* only = nullptr) {
        static std::vector<CutLine>* collected;
        std::vector<CutLine> out;
        collected = &out;
        Document priv = *doc;
        priv.mode = DOC_MODE_OUTPUT_COPY;
        priv.viewFlags = (doc->viewFlags | VIEW_F_SMOOTH_CURVES) & ~VIEW_F_SCREEN;
        priv.screenCacheMode = 0;
        priv.undo = nullptr;
        priv.drawSlots = DocDrawSlots{};
        priv.drawSlots.moveTo = [](Document*, const ContourPoint* p) {
            collected->push_back({{p->x, p->y}});
        };
        priv.drawSlots.lineTo = [](Document*, const ContourPoint* p) {
            if (collected->empty()) collected->emplace_back();
            collected->back().push_back({p->x, p->y});
        };
        priv.drawSlots.curveTo = spline_emitToDevice;
        for (DocObject* o = doc->firstObject; o; o = o->next)
            if (!only || o == only) obj_draw(&priv, o, 1);
        return out;
    }

    // The lines in millimetres of the copy at pitch along, as the device units of the job.
    static std::vector<CutLine> onCopy(const std::vector<CutLine>& mm, const PlotState& s,
                                       double along) {
        std::vector<CutLine> out;
        for (const CutLine& l : mm) {
            out.emplace_back();
            for (CutPoint p : l)
                out.back().push_back({(p.x - s.jobOriginX + s.marginAlongStart + along) * 40,
                                      (p.y - s.jobOriginY + s.marginAcrossStart) * 40});
        }
        return out;
    }

    // The centres of the registration marks, 7 mm out from the job's corners, in millimetres of
    // the document.
    static std::vector<CutPoint> markCentres(const PlotState& s) {
        const double x0 = s.jobOriginX, y0 = s.jobOriginY, L = s.jobLength, W = s.jobWidth, k = 7;
        const CutPoint at[8] = {{k, -k},        {-k, k},        {-k, W - k}, {k, W + k},
                                {L - k, W + k}, {L + k, W - k}, {L + k, k},  {L - k, -k}};
        std::vector<CutPoint> out;
        for (CutPoint c : at)
            out.push_back({x0 + c.x, y0 + c.y});
        return out;
    }

    // What the job cuts in millimetres of the document: the outlines, the weed frame at d and
    // the registration marks (a cross of 7 mm and a circle of 2.5 mm each).
    static std::vector<CutLine> jobLines(const std::vector<CutLine>& outlines, const PlotState& s,
                                         double d) {
        std::vector<CutLine> out = outlines;
        const double x0 = s.jobOriginX, y0 = s.jobOriginY, L = s.jobLength, W = s.jobWidth;
        out.push_back({{x0 - d, y0 - d},
                       {x0 - d, y0 + W + d},
                       {x0 + L + d, y0 + W + d},
                       {x0 + L + d, y0 - d},
                       {x0 - d, y0 - d}});
        for (CutPoint c : markCentres(s)) {
            out.push_back({{c.x - 3.5, c.y}, {c.x + 3.5, c.y}});
            out.push_back({{c.x, c.y - 3.5}, {c.x, c.y + 3.5}});
            out.emplace_back();
            for (int i = 0; i <= 720; ++i)
                out.back().push_back(
                    {c.x + 2.5 * std::cos(i * M_PI / 360), c.y + 2.5 * std::sin(i * M_PI / 360)});
        }
        return out;
    }

    // The device's lines trace the expected ones within a device unit along each axis (steps
    // are cut to whole units), both ways.
    static void expectTraced(const std::vector<CutLine>& got,
                             const std::vector<CutLine>& expected) {
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_LE(kaltest::farthestFrom(got, expected), M_SQRT2);
        EXPECT_LE(kaltest::farthestFrom(expected, got), M_SQRT2);
    }
    static std::vector<CutLine> scaled(std::vector<CutLine> lines, double factor) {
        for (CutLine& l : lines)
            for (CutPoint& p : l)
                p = {p.x * factor, p.y * factor};
        return lines;
    }

    // A point-data object of one closed loop (points in mm from its corner) at (x, y).
    static DocObject* addLoop(Document* doc, double x, double y, const std::vector<CutPoint>& at) {
        if (contour_newObject(doc) != 1) return nullptr;
        DocObject* obj = doc->selection;
        Path* path = path_create(1);
        Contour* loop = contour_create(int32_t(at.size()));
        for (size_t i = 0; i < at.size(); ++i) {
            const ContourPoint p{i ? PT_LINE : PT_START, at[i].x, at[i].y};
            contour_addPoint(loop, &p);
        }
        path_addLoop(path, loop);
        if (contour_loadObjectExtent(doc, obj, path, 0, nullptr) != 0) return nullptr;
        obj->posX = x;
        obj->posY = y;
        obj_rebuild(obj);
        obj_computeHandles(doc, obj, &obj->rawBounds, obj->handles);
        obj_updateBounds(doc, obj);
        return obj;
    }
    // Every line with points added at most a device unit apart, so that a line between two
    // points of the outlines that is no outline itself shows.
    static std::vector<CutLine> dense(const std::vector<CutLine>& lines) {
        std::vector<CutLine> out;
        for (const CutLine& l : lines) {
            out.emplace_back();
            for (size_t i = 0; i < l.size(); ++i) {
                if (i > 0) {
                    const CutPoint a = l[i - 1], b = l[i];
                    const int n = int(std::ceil(std::hypot(b.x - a.x, b.y - a.y)));
                    for (int k = 1; k < n; ++k)
                        out.back().push_back(
                            {a.x + (b.x - a.x) * k / n, a.y + (b.y - a.y) * k / n});
                }
                out.back().push_back(l[i]);
            }
        }
        return out;
    }

    // The job run into a spool file of that name, chosen in the file dialog.
    std::string spoolJob(const std::string& name) {
        const std::string path = work + "/" + name;
        xvt_test_on_next_modal(
            [path](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, path.c_str())); });
        start();
        EXPECT_EQ(plot_module().jobRunning, 0);
        return kaltest::readFile(path);
    }

    ScratchTemp temp_;
    kaltest::ProgramServices services_;
    kaltest::PtyPeer peer{[] { return uint64_t(0); }};
    std::string work, sign;
};

// The readers' arcs: a quarter circle of radius 100 about the origin from (100, 0) to (0, 100),
// as HP-GL AA and as G-code G3 with R (and the long way round with G2 and a negative R).
TEST(CutReaders, ArcsStayOnTheirCircleAndEndWhereTheySay) {
    struct Case {
        std::vector<CutLine> lines;
        double sweep;  // degrees
    } cases[] = {
        {kaltest::readHpgl("IN;PU;PA100,0;PD;AA0,0,90;PU;"), 90},
        {kaltest::readGcode("G0X100Y0\nG3X0Y100R100\n"), 90},
        {kaltest::readGcode("G0X100Y0\nG2X0Y100R-100\n"), -270},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sweep);
        ASSERT_EQ(c.lines.size(), 1u);
        const CutLine& l = c.lines[0];
        for (CutPoint p : l)
            EXPECT_NEAR(std::hypot(p.x, p.y), 100, 1e-9);
        EXPECT_NEAR(l.back().x, 0, 1e-9);
        EXPECT_NEAR(l.back().y, 100, 1e-9);
        // Halfway along, the arc passes the middle of its sweep.
        const CutPoint mid = l[l.size() / 2];
        EXPECT_NEAR(std::atan2(mid.y, mid.x) * 180 / M_PI, std::remainder(c.sweep / 2, 360), 2);
    }
}

TEST_F(FirstCut, TheSignIsCutPlottedIntoFilesAndPrinted) {
    // Open the sign.
    xvt_test_on_next_modal(
        [&](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, sign.c_str())); });
    ASSERT_TRUE(xvt_test_choose_menu(CMD_OPEN));
    Document* doc = doc_module().currentDocument;
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(doc->firstObject, nullptr);
    DocObject* text = doc->firstObject;
    ASSERT_EQ(text->kind, OBJ_KIND_TEXT);

    // A frame of two lines 2 mm apart, drawn with the frame tool's band about 10 mm around the
    // text, then the outer contour at 3 mm around both.
    const Box t = text->bounds;
    WINDOW docWindow = static_cast<WINDOW>(doc->window);
    const PNT tool = toolButtonPoint(doc, TOOL_FRAME);
    xvt_test_pointer(docWindow, E_MOUSE_DOWN, tool);
    xvt_test_pointer(docWindow, E_MOUSE_UP, tool);
    ASSERT_EQ(doc->tool, TOOL_FRAME);
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_press(dlg, FRAME_LINES_RADIO + 1));
        EXPECT_TRUE(xvt_test_type(dlg, FRAME_SPACING_1, "2"));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    dragPointer(docWindow, pagePoint(doc, t.left - 10, t.top + 10),
                pagePoint(doc, t.right + 10, t.bottom - 10));
    ASSERT_NE(text->next, nullptr);
    ASSERT_EQ(text->next->kind, OBJ_KIND_FRAME);
    ASSERT_TRUE(xvt_test_choose_menu(CMD_SELECT_ALL));
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_type(dlg, OUTER_DISTANCE, "3"));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    ASSERT_TRUE(xvt_test_choose_menu(772));
    DocObject* outer = doc->firstObject;
    ASSERT_EQ(outer->kind, OBJ_KIND_POINTDATA);
    ASSERT_EQ(outer->next, text);
    ASSERT_NE(text->next, nullptr);
    const Box& frame = text->next->bounds;
    EXPECT_NEAR(outer->bounds.left, frame.left - 3, 1e-3);
    EXPECT_NEAR(outer->bounds.bottom, frame.bottom - 3, 1e-3);
    EXPECT_NEAR(outer->bounds.right, frame.right + 3, 1e-3);
    EXPECT_NEAR(outer->bounds.top, frame.top + 3, 1e-3);

    // The plot window: weed frame and registration marks, two copies along.
    ASSERT_TRUE(xvt_test_choose_menu(PLOT_CMD_PLOT));
    ASSERT_NE(plotWindow(), nullptr);
    PlotModule& m = plot_module();
    chooseDevice("HP-GL");
    PortSettings& port = dev_module().plotterSettings.port;
    port.kind = PORT_KIND_NAMED;
    text_copy(port.portName, sizeof port.portName, peer.path().c_str());
    clickBarItem(plotWindow(), plot_optionBar(), PLOT_OPT_WEED_FRAME);
    clickBarItem(plotWindow(), plot_optionBar(), PLOT_OPT_REG_MARKS);
    EXPECT_EQ(m.optWeedFrame, 1);
    EXPECT_TRUE(m.plotState.flags & PLOT_F_REGISTRATION_MARKS);
    clickBarItem(plotWindow(), plot_jobBar(), PLOT_JOB_COPIES_ALONG);
    xvt_test_key(plotWindow(), K_BACKSPACE);
    xvt_test_key(plotWindow(), '2');
    xvt_test_key(plotWindow(), K_TAB);
    EXPECT_EQ(m.copiesAlong, 2);

    start();
    EXPECT_EQ(m.jobRunning, 0);
    const std::string hpgl = peer.collect(1u << 30, 500);
    ASSERT_EQ(hpgl.rfind("IN;", 0), 0u);

    const PlotState& s = m.plotState;
    const std::vector<CutLine> job = jobLines(documentOutlines(doc), s, 10);
    std::vector<CutLine> twoCopies = onCopy(job, s, 0);
    for (const CutLine& l : onCopy(job, s, s.pieceLength + m.copyGapAlong))
        twoCopies.push_back(l);
    expectTraced(kaltest::readHpgl(hpgl), twoCopies);

    // The same job into spool files, in DM/PL and in G-code (millimetres).
    chooseDevice("DM/PL");
    clickBarItem(plotWindow(), plot_optionBar(), PLOT_OPT_SPOOL_FILE);
    ASSERT_EQ(m.optSpoolFile, 1);
    const std::string dmpl = spoolJob("KALVIO.DMP");
    expectTraced(kaltest::readDmpl(dmpl), twoCopies);
    chooseDevice("G-Code");
    EXPECT_EQ(m.optSpoolFile, 1);
    const std::string gcode = spoolJob("KALVIO.NC");
    expectTraced(scaled(kaltest::readGcode(gcode), 40), twoCopies);

    // Printed into a PDF file from the document's print command, on A3 landscape, one copy.
    clickBarItem(plotWindow(), plot_jobBar(), PLOT_JOB_CANCEL);
    ASSERT_EQ(plotWindow(), nullptr);
    xvt_test_on_next_modal([](WINDOW dlg) {
        EXPECT_TRUE(xvt_test_select(dlg, 11, 6, false));
        EXPECT_TRUE(xvt_test_press(dlg, 15));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    ASSERT_TRUE(xvt_test_choose_menu(CMD_PAGE_SETUP));
    const std::string pdf = work + "/kalvio.pdf";
    prn_module().targetKind = PRN_TARGET_PDF_FILE;
    prn_module().targetPath = pdf;
    ASSERT_TRUE(xvt_test_choose_menu(CMD_PRINT));
    ASSERT_NE(plotWindow(), nullptr);
    clickBarItem(plotWindow(), plot_jobBar(), PLOT_JOB_RESET_COPIES);
    EXPECT_EQ(m.copiesAlong, 1);
    start();
    EXPECT_EQ(m.jobRunning, 0);

    // The page at 72 dpi: ink along every outline (black along the text and the frame, the
    // outer contour's colour along its edge) and none beyond the job but the registration marks.
    const kaltest::GreyImage page = kaltest::renderGrey(pdf, 72, work);
    ASSERT_GT(page.width, 0);
    const double px = 72 / 25.4;
    auto toPage = [&](CutPoint mm) {
        return CutPoint{(mm.x - s.jobOriginX + s.marginAlongStart) * px,
                        page.height - (mm.y - s.jobOriginY + s.marginAcrossStart) * px};
    };
    auto inkNear = [&](CutPoint p, int below) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = int(p.x) + dx, y = int(p.y) + dy;
                if (x >= 0 && y >= 0 && x < page.width && y < page.height &&
                    page.pixels[size_t(y) * size_t(page.width) + size_t(x)] < below)
                    return true;
            }
        return false;
    };
    int bare = 0;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        for (const CutLine& l : documentOutlines(doc, o))
            for (CutPoint p : l)
                bare += !inkNear(toPage(p), o == outer ? 240 : 128);
    EXPECT_EQ(bare, 0);
    const Box& b = outer->bounds;
    const CutPoint lowLeft = toPage({b.left, b.bottom}), upRight = toPage({b.right, b.top});
    std::vector<CutPoint> marks;
    for (CutPoint c : markCentres(s))
        marks.push_back(toPage(c));
    int64_t stray = 0;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x) {
            if (page.pixels[size_t(y) * size_t(page.width) + size_t(x)] >= 240) continue;
            if (x >= lowLeft.x - 2 && x <= upRight.x + 2 && y >= upRight.y - 2 &&
                y <= lowLeft.y + 2)
                continue;
            bool mark = false;
            for (CutPoint c : marks)
                mark = mark || std::hypot(x - c.x, y - c.y) < 4 * px;
            stray += !mark;
        }
    EXPECT_EQ(stray, 0);
}

// Where each segment of a job lies: its rectangle in the job and the device-window offsets, as
// the segment begins.
std::vector<std::pair<Box, CutPoint>> gSegments;
int32_t recordSegment(uint32_t code, intptr_t, void*) {
    const PlotModule& m = plot_module();
    if (code == MSG_JOB_SEGMENT_BEGIN)
        gSegments.push_back({m.segRect, {m.segOffsetAlong, m.segOffsetAcross}});
    return 0;
}

// A small cutter chosen over a large one while the plot window is open: the job is tiled into
// segment files, and every cut they hold, read back, lies on the document's outlines, all of
// which are cut.
TEST_F(FirstCut, AJobTiledForASmallDeviceCutsOnlyItsOutlines) {
    xvt_test_on_next_modal(
        [&](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, sign.c_str())); });
    ASSERT_TRUE(xvt_test_choose_menu(CMD_OPEN));
    Document* doc = doc_module().currentDocument;
    ASSERT_NE(doc, nullptr);
    // A 40 mm square and a circle of 50 mm beside the lettering.
    ASSERT_NE(addLoop(doc, 10, 10, {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}}), nullptr);
    std::vector<CutPoint> circle;
    for (int i = 0; i <= 360; ++i)
        circle.push_back({25 + 25 * std::cos(i * M_PI / 180), 25 + 25 * std::sin(i * M_PI / 180)});
    ASSERT_NE(addLoop(doc, CIRCLE_X, CIRCLE_Y, circle), nullptr);

    chooseDevice("Gross");
    ASSERT_TRUE(xvt_test_choose_menu(PLOT_CMD_PLOT));
    ASSERT_NE(plotWindow(), nullptr);
    PlotModule& m = plot_module();
    const PlotState& s = m.plotState;
    EXPECT_EQ(s.columns * s.rows, 1);
    chooseDevice("Klein");
    EXPECT_EQ(m.deviceWindow[3] - m.deviceWindow[1], 70);
    EXPECT_EQ(m.deviceWindow[0] - m.deviceWindow[2], 60);
    ASSERT_EQ(s.columns * s.rows, 20);

    clickBarItem(plotWindow(), plot_optionBar(), PLOT_OPT_SPOOL_FILE);
    ASSERT_EQ(m.optSpoolFile, 1);
    gSegments.clear();
    ListNode* listener = message_register(recordSegment, 0x80000000u, 0, nullptr);
    spoolJob("TILED.SPO");
    message_unregister(listener);
    ASSERT_EQ(gSegments.size(), 20u);

    // Each file's cuts in millimetres of the document, from the device window of its segment.
    std::vector<CutLine> cut;
    for (size_t k = 0; k < gSegments.size(); ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/TILED%02zu.SPO", k + 1);
        const std::string hpgl = kaltest::readFile(work + name);
        ASSERT_EQ(hpgl.rfind("IN;", 0), 0u) << name;
        const auto& [rect, offset] = gSegments[k];
        for (const CutLine& l : kaltest::readHpgl(hpgl)) {
            cut.emplace_back();
            for (CutPoint p : l)
                cut.back().push_back(
                    {p.x / 40 - offset.x + rect.left - s.marginAlongStart + s.jobOriginX,
                     p.y / 40 - offset.y + rect.bottom - s.marginAcrossStart + s.jobOriginY});
        }
    }
    const std::vector<CutLine> outlines = documentOutlines(doc);
    EXPECT_LE(kaltest::farthestFrom(dense(scaled(cut, 40)), scaled(outlines, 40)), M_SQRT2);
    EXPECT_LE(kaltest::farthestFrom(scaled(outlines, 40), scaled(cut, 40)), M_SQRT2);
}

}  // namespace
