/*
 * Checks cmdl_bindWriters by binding a document to one language after another and comparing the
 * function addresses that the output and drawing slots then hold. Half of the tests swap the
 * language table for kOwn, whose writers are template instances numbered by language, so an
 * address tells whose writer a slot got; kRows says which slots to expect. The others keep the
 * real table. Slots carry over from one binding to the next within a test, and several checks
 * depend on that. Settings, port and plug-in record must be set before bind(), because the binding
 * chooses by them.
 */
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "cmdlang/binder.h"
#include "cmdlang/default_writers.h"
#include "cmdlang/generic_writers.h"
#include "document/document.h"
#include "document/spline_draw.h"
#include "output/output_geometry.h"
#include "output/print.h"
#include "output/spline_output.h"
#include "writer_fixture.h"

namespace {

// The slots each language installs besides the defaults, with its device unit: written from the
// language table of the binder's description, not from the code.
struct Expected {
    // Slot names separated by blanks, in the spelling that ownSlots() passes to check(). Their
    // order is free, as both sides are compared as sets. "md" stands for moveTo and drawTo
    // together.
    const char* slots;
    // Compared with deviceUnit after the binding: 0.01 for rows 2, 8, 40 and 48, 0.001 for row 22,
    // otherwise 1.
    double unit;
};
// clang-format off
const std::map<int, Expected> kRows = {
    {1, {"md begin query", 1}},
    {2, {"md seg end arc", 0.01}},
    {3, {"md begin seg query", 1}},
    {4, {"md begin seg query", 1}},
    {5, {"", 1}},
    {6, {"md seg query", 1}},
    {7, {"md begin seg", 1}},
    {8, {"md seg query speed", 0.01}},
    {9, {"md begin end query seg hook", 1}},  // the hook refuses jobs beyond the records
    {10, {"md begin end seg write curve native", 1}},
    {11, {"md begin seg pen query hook", 1}},
    {12, {"md seg", 1}},
    {13, {"md query seg", 1}},
    {14, {"md begin abort objbegin objend write arc", 1}},
    {15, {"md begin end query seg hook", 1}},
    {16, {"md begin seg hook arc", 1}},
    {17, {"md begin query seg", 1}},
    {18, {"md seg", 1}},
    {19, {"md begin query seg", 1}},
    {20, {"md begin seg hook curve objbegin objend", 1}},
    {21, {"md seg arc", 1}},
    {22, {"md begin", 0.001}},
    {23, {"md query", 1}},
    {24, {"md seg", 1}},
    {25, {"md hook begin end abort curve native tool", 1}},
    {26, {"md begin end abort curve native objbegin objend", 1}},
    {27, {"md begin end hook tool arc", 1}},
    {28, {"md begin end abort seg tool", 1}},
    {29, {"md begin end hook tool arc", 1}},
    {30, {"md", 1}},
    {31, {"md begin end hook tool objend arc", 1}},
    {32, {"md begin end hook tool arc", 1}},
    {33, {"md arc", 1}},
    {34, {"md begin hook curve", 1}},
    {35, {"md begin objbegin objend seg hook curve", 1}},
    {36, {"md begin end hook tool arc", 1}},
    {37, {"md query seg", 1}},
    {38, {"md begin end abort query hook", 1}},
    {39, {"md", 1}},
    {40, {"md seg query speed arc", 0.01}},
    {41, {"md begin end hook tool arc", 1}},
    {42, {"md begin hook", 1}},
    {43, {"md begin hook query seg", 1}},
    {44, {"md begin end hook tool arc", 1}},
    {45, {"md begin seg query hook", 1}},
    {46, {"md begin seg query", 1}},
    {47, {"md seg query", 1}},
    {48, {"md begin end abort hook tool arc", 0.01}},
    {49, {"md begin seg query", 1}},
    {50, {"md", 1}},
};
// clang-format on

std::set<std::string> words(const char* text) {
    std::set<std::string> out;
    std::istringstream in(text);
    // Extraction skips runs of blanks and fails at the end of the text, which ends the loop.
    for (std::string w; in >> w;)
        out.insert(w);
    return out;
}

// Writers of their own for every language, so that a slot shows which language's writer it
// holds.
template <int R>
int16_t fBegin(Document*) {
    // The tests compare the address of fBegin<R>, not this result. The same goes for the stubs
    // below.
    return R;
}
template <int R>
int16_t fEnd(Document*) {
    return R;
}
template <int R>
int16_t fAbort(Document*) {
    return R;
}
template <int R>
void fMove(Document*, const double*) {}
template <int R>
void fDraw(Document*, const double*) {}
template <int R>
void fArc(Document*, const Arc*) {}
template <int R>
int32_t fSeg(Document*, int32_t, int32_t, double) {
    return R;
}
template <int R>
int16_t fQuery(double*) {
    return R;
}
template <int R>
void fTool(int16_t) {}
template <int R>
int16_t fHook(Document*, int32_t) {
    return R;
}
template <int R>
void fSpeed(int32_t, int32_t) {}
template <int R>
void fNative(Document*, int32_t, int32_t, int16_t) {}
template <int R>
int32_t fWrite(PortSettings*, const void*, int32_t) {
    return R;
}
template <int R>
void fPen(Document*, DocObject*, int32_t) {}
template <int R>
void fCurve(Document*, int32_t, int32_t, int32_t, int32_t) {}
template <int R>
void fObjBegin(Document*, DocObject*) {}
template <int R>
void fObjEnd(Document*, DocObject*) {}

// The language table with every writer replaced by one of the language's own.
template <size_t... I>
std::array<CmdlWriterSet, CMDL_LANGUAGE_COUNT> ownWriters(std::index_sequence<I...>) {
    std::array<CmdlWriterSet, CMDL_LANGUAGE_COUNT> t{};
    ((t[I] = cmdl_languages[I], t[I].begin = fBegin<I + 1>, t[I].end = fEnd<I + 1>,
      t[I].abort = fAbort<I + 1>, t[I].moveTo = fMove<I + 1>, t[I].drawTo = fDraw<I + 1>,
      t[I].arcTo = fArc<I + 1>, t[I].segmentStart = fSeg<I + 1>, t[I].queryWindow = fQuery<I + 1>,
      t[I].toolUpDown = fTool<I + 1>, t[I].jobHook = fHook<I + 1>, t[I].penSpeed = fSpeed<I + 1>,
      t[I].curveNative = fNative<I + 1>, t[I].portWrite = fWrite<I + 1>,
      t[I].penSelect = fPen<I + 1>, t[I].curveTo = fCurve<I + 1>,
      t[I].objectBegin = fObjBegin<I + 1>, t[I].objectEnd = fObjEnd<I + 1>),
     ...);
    return t;
}
// At namespace scope, so the pointer that a test puts into the module stays valid after the test
// ends.
const auto kOwn = ownWriters(std::make_index_sequence<CMDL_LANGUAGE_COUNT>());

// Fixture with a fresh document for each test, the binding call and the comparison of all slots
// with one language's stubs.
class Binder : public kaltest::WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        doc = std::make_unique<Document>();
        // A fatal failure in SetUp keeps the test body from running, so no test binds a document
        // without its record.
        ASSERT_EQ(doc_initRecord(doc.get(), 0), 0);
        loadDevice("");
        // Without this option the binder installs dev_segmentStartManual for every language, which
        // is neither a stub nor the default that ownSlots() accepts.
        settings().options = DEV_OPT_AUTO_TRANSPORT;
        // Together with the serial port this lets rows such as 13 install their window query; the
        // expected sets in kRows count on both.
        settings().usePlotterWindow = 1;
        settings().port.kind = PORT_KIND_SERIAL;
    }
    // Sets language and flags in the device record before the binder runs. Nothing is reset here,
    // so a second call shows what survives a rebinding; flags fall back to 0 unless given.
    void bind(int language, int32_t flags = 0) {
        device().cmdLanguage = language;
        device().flags = flags;
        cmdl_bindWriters(doc.get());
    }
    // The slots that hold language R's own writers; every other slot must hold its default.
    template <int R>
    std::set<std::string> ownSlots() {
        const OutputWriters& w = output_writers();
        const DocDrawSlots& d = doc->drawSlots;
        std::set<std::string> own;
        // A slot left over from another language, say fBegin<3> while R is 4, is neither own nor
        // default and fails here by name. Only own slots enter the returned set.
        auto check = [&](const char* name, bool isOwn, bool isDefault) {
            if (isOwn)
                own.insert(name);
            else
                EXPECT_TRUE(isDefault) << "language " << R << " slot " << name;
        };
        // Row 5 is the printer's own binding: the job writes no begin or end, and every point
        // goes into the path buffer until its object ends.
        const bool printer = R == 5;
        check("begin", w.begin == fBegin<R>, w.begin == (printer ? nullptr : dev_beginPlot));
        check("end", w.end == fEnd<R>, w.end == (printer ? nullptr : cmdl_endDefault));
        check("abort", w.abort == fAbort<R>,
              w.abort == (printer ? prn_abortPrint : cmdl_abortDefault));
        // Move and draw must change hands together, since "md" reports just moveTo. Without this
        // line a binder that installed only one of the two could go unnoticed.
        EXPECT_EQ(w.moveTo == fMove<R>, w.drawTo == fDraw<R>);
        // Outside the printer row null is the only default accepted, so a language without its own
        // move writer must leave the slot empty.
        check("md", w.moveTo == fMove<R>, w.moveTo == (printer ? cmdl_pathBufferMove : nullptr));
        check("arc", w.arcTo == fArc<R>, w.arcTo == nullptr);
        check("seg", w.segmentStart == fSeg<R>, w.segmentStart == cmdl_segmentStartDefault);
        check("query", w.queryWindow == fQuery<R>, w.queryWindow == dev_queryWindowDefault);
        check("tool", w.toolUpDown == fTool<R>, w.toolUpDown == cmdl_toolUpDownDefault);
        check("hook", w.jobHook == fHook<R>, w.jobHook == nullptr);
        check("speed", w.penSpeed == fSpeed<R>, w.penSpeed == nullptr);
        // Passing true accepts whatever is there: languages run in ascending order, so at language
        // 11 the slot may still hold fNative<10>. A language that should install its own is still
        // caught, because its name would be missing from the set.
        check("native", w.curveNative == fNative<R>, true);  // kept from earlier bindings
        check("write", w.portWrite == fWrite<R>, w.portWrite == port_write);
        // From here on some slots belong to the document's drawSlots rather than to the global
        // output writers.
        check("pen", d.penSelect == fPen<R>, d.penSelect == cmdl_selectPenDefault);
        check("curve", d.curveTo == fCurve<R>, d.curveTo == spline_emitToDevice);
        // Every language draws through the output geometry.
        EXPECT_EQ(d.moveTo, plot_outMoveTo) << "language " << R;
        EXPECT_EQ(d.lineTo, plot_outLineTo) << "language " << R;
        EXPECT_EQ(d.arcTo, plot_outArc) << "language " << R;
        check("objbegin", d.objectBegin == fObjBegin<R>,
              d.objectBegin == (printer ? prn_objectBegin : nullptr));
        check("objend", d.objectEnd == fObjEnd<R>,
              d.objectEnd == (printer ? prn_objectEnd : nullptr));
        return own;
    }
    template <size_t... I>
    void checkEveryLanguage(int32_t flags, std::index_sequence<I...>) {
        (checkLanguage<I + 1>(flags), ...);
    }
    template <int R>
    void checkLanguage(int32_t flags) {
        bind(R, flags);
        // at() throws for a language that has no row in kRows, so a table that grows without a new
        // expectation fails the test.
        std::set<std::string> expected = words(kRows.at(R).slots);
        // With the flag, row 2 shrinks from "md seg end arc" to md, seg and end, and check() then
        // requires a null arcTo. Erasing does nothing for rows without an arc writer.
        if (flags & CMDL_F_NO_ARCS) expected.erase("arc");
        EXPECT_EQ(ownSlots<R>(), expected) << "language " << R;
        EXPECT_DOUBLE_EQ(output_writers().deviceUnit, kRows.at(R).unit) << "language " << R;
        EXPECT_EQ(output_writers().isPrinting, R == 5 ? 1 : 0);
        EXPECT_EQ(output_writers().portOpen, port_open);
        EXPECT_EQ(output_writers().portExtra, nullptr);
    }

    std::unique_ptr<Document> doc;
};

TEST_F(Binder, EveryLanguageInstallsTheSlotsOfItsRow) {
    // Must come before the first bind, as the binder takes its rows through this pointer.
    cmdl_module().languages = kOwn.data();
    // device window queries allowed: serial port, no output file, USEPLOTTERWINDOW
    checkEveryLanguage(0, std::make_index_sequence<CMDL_LANGUAGE_COUNT>());
    // no native arcs: no language gets its arc writer
    checkEveryLanguage(CMDL_F_NO_ARCS, std::make_index_sequence<CMDL_LANGUAGE_COUNT>());
}

TEST_F(Binder, LanguagesOutsideTheTableKeepTheDefaults) {
    cmdl_module().languages = kOwn.data();
    // 0 and 51 lie just outside the table's 1 to 50; -3 covers negative numbers.
    for (int language : {0, 51, -3}) {
        bind(12);
        ASSERT_EQ(output_writers().segmentStart, fSeg<12>);
        // Row 22 brings its own begin writer and a unit of 0.001, so the checks below can tell
        // that both are put back while its move writer stays.
        bind(22);
        bind(language);
        EXPECT_EQ(output_writers().begin, dev_beginPlot);
        EXPECT_EQ(output_writers().deviceUnit, 1.0);
        // the feed writer of an earlier language is never kept
        EXPECT_EQ(output_writers().segmentStart, cmdl_segmentStartDefault);
        // moves and draws stay as they were
        EXPECT_EQ(output_writers().moveTo, fMove<22>);
    }
}

TEST_F(Binder, EveryLanguageGetsACallableFeedWriter) {
    output_writerState().penIsDown = 1;
    for (int language = 1; language <= CMDL_LANGUAGE_COUNT; ++language) {
        settings().options = DEV_OPT_AUTO_TRANSPORT;
        bind(language);
        ASSERT_NE(output_writers().segmentStart, nullptr) << language;
        // The option is read at binding time, so the same language is bound again to see the
        // manual feed writer replace its own.
        settings().options = 0;
        bind(language);
        EXPECT_EQ(output_writers().segmentStart, dev_segmentStartManual) << language;
    }
    // a language whose table names no feed writer lifts the tool and plots
    settings().options = DEV_OPT_AUTO_TRANSPORT;
    bind(30);
    // Set to 1 so that the 0 found afterwards proves that the call lifted the tool.
    output_writerState().penIsDown = 1;
    EXPECT_EQ(output_writers().segmentStart(doc.get(), 1, 0, 100), 1);
    EXPECT_EQ(output_writerState().penIsDown, 0);
}

TEST_F(Binder, TheDeviceIsAskedForItsWindowOnlyOverASerialLine) {
    cmdl_module().languages = kOwn.data();
    // Rows 6 and 17 ask even with usePlotterWindow at 0, row 13 needs it, and row 1 can be made to
    // ask by its flag alone. The refusing cases of row 6 each spoil one condition: the port kind,
    // the output file or the plug-in.
    struct Case {
        const char* what;
        int language;
        int32_t usePlotterWindow, portKind, flags;
        int16_t outputToFile;
        bool plugin;
        bool asksDevice;
    } cases[] = {
        {"row 6 without USEPLOTTERWINDOW", 6, 0, PORT_KIND_SERIAL, 0, 0, false, true},
        {"row 17 without USEPLOTTERWINDOW", 17, 0, PORT_KIND_SERIAL, 0, 0, false, true},
        {"row 6 on a parallel port", 6, 1, PORT_KIND_PARALLEL, 0, 0, false, false},
        {"row 6 into an output file", 6, 1, PORT_KIND_SERIAL, 0, 1, false, false},
        {"row 6 through a plug-in", 6, 1, PORT_KIND_SERIAL, 0, 0, true, false},
        {"row 13 without USEPLOTTERWINDOW", 13, 0, PORT_KIND_SERIAL, 0, 0, false, false},
        {"row 13 with USEPLOTTERWINDOW", 13, 1, PORT_KIND_SERIAL, 0, 0, false, true},
        {"row 13 on a named port", 13, 1, PORT_KIND_NAMED, 0, 0, false, false},
        {"row 1 by FLAGS", 1, 0, PORT_KIND_SERIAL, CMDL_F_QUERY_WINDOW, 0, false, true},
        {"row 1 without the flag", 1, 0, PORT_KIND_SERIAL, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        settings().usePlotterWindow = c.usePlotterWindow;
        settings().port.kind = c.portKind;
        plot().outputToFile = c.outputToFile;
        // Clears the record of the round before; otherwise the plug-in case would also silence the
        // cases after it.
        plugout_resetModule();
        if (c.plugin) {
            plugout_module().record = std::make_unique<PlugOutputRecord>();
            // The address is no real ListNode. It serves only as a non-null mark that a plug-in
            // has claimed the device and must not be read through.
            plugout_module().record->owner = reinterpret_cast<ListNode*>(&plugout_module());
        }
        bind(c.language, c.flags);
        // With kOwn every row has a query writer, so anything but the default means that the
        // binder chose to ask.
        EXPECT_EQ(output_writers().queryWindow != dev_queryWindowDefault, c.asksDevice) << c.what;
    }
}

TEST_F(Binder, AClaimingPlugInTakesOverThePortSlotsOfItsMask) {
    plugout_module().record = std::make_unique<PlugOutputRecord>();
    // Two bits only, so the checks at the end can show that open and close stay with the port
    // while write and extra move to the plug-in.
    plugout_module().record->takeoverMask = PLUGOUT_WRITE | PLUGOUT_EXTRA;
    bind(23);
    // a record without owner: no plug-in claimed the device
    EXPECT_EQ(output_writers().portWrite, port_write);
    int owner = 0;
    plugout_module().record->owner = reinterpret_cast<ListNode*>(&owner);
    bind(23);
    EXPECT_EQ(output_writers().portWrite, plugport_write);
    EXPECT_EQ(output_writers().portExtra, plugport_extra);
    EXPECT_EQ(output_writers().portOpen, port_open);
    EXPECT_EQ(output_writers().portClose, port_close);
}

TEST_F(Binder, LanguageRulesOnTheDocument) {
    // Language 19 is bound first to show that a binding as such keeps the mark; language 20 then
    // clears it.
    doc->flags |= CMDL_DOC_PRINT_MARK;
    bind(19);
    EXPECT_TRUE(doc->flags & CMDL_DOC_PRINT_MARK);
    bind(20);
    EXPECT_FALSE(doc->flags & CMDL_DOC_PRINT_MARK);
    // curve slots of the real table
    const std::pair<int, CmdlDocCurve> curves[] = {{10, spline_emitDeviceUnits},
                                                   {26, spline_emitDeviceUnits},
                                                   {34, spline_emitToDeviceFwd},
                                                   {35, spline_emitToDeviceFwd},
                                                   {23, spline_emitToDevice}};
    // The real table is in place here, because the stubs couldn't show which spline function a row
    // names. Row 23 is the contrast: it has no curve writer and gets the default.
    for (auto [language, curve] : curves) {
        bind(language);
        EXPECT_EQ(doc->drawSlots.curveTo, curve) << language;
    }
    // the speed variant of the plot start
    for (int language : {1, 4, 17, 46, 49}) {
        // kRows only says that these rows replace the begin slot; this pins down the function they
        // put there.
        bind(language);
        EXPECT_EQ(output_writers().begin, dev_beginPlotSpeed) << language;
    }
}

}  // namespace
