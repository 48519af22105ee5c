// Output through a plug-in and the plot window's services for plug-ins, with the plot-driver test
// plug-in (tests/plugin/) loaded by the real plug-in host, on test device T and a second device U.
#include "output/plug_output.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "alloc_failure.h"
#include "core/app_identity.h"
#include "core/message_bus.h"
#include "core/program_settings.h"
#include "core/system.h"
#include "document/document.h"
#include "document/ui/doc_registry.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/device_settings.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/segment_tiling.h"
#include "output/ui/plot_bars.h"
#include "output/ui/plot_services.h"
#include "output/ui/plot_window.h"
#include "platform/text.h"
#include "plot_fixture.h"
#include "plugin/plot_driver.h"
#include "program_services.h"
#include "shell/plug_host.h"
#include "shell/ui/item_bar.h"
#include "ui_fixture.h"

namespace {

// Device U: another language's strings, its own size and flags.
constexpr const char* kDeviceU = R"(
NAME="U"
ID=2
RESOLUTION=40
WIDTH=500
HEIGHT=400
XOFFSET=5
YOFFSET=5
FLAGS=64
OPTIONS=0
PENCOUNT=1
STRINIT="IN;U;"
STREND="SP0;"
CMDLANGUAGE=1
)";

// The port slots the host keeps, counted.
int gOpens = 0, gCloses = 0;
int32_t (*gPortOpen)(PortSettings*, int32_t, int32_t) = nullptr;
void (*gPortClose)(PortSettings*) = nullptr;

class PlugOutput : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        dir_ = kaltest::makeScratchDir("kal-plugout");
        ASSERT_FALSE(dir_.empty());
        setenv("KALVIO_CONFIG_DIR", dir_.c_str(), 1);
        ASSERT_EQ(cfg_initIdentity(), 0);
        sys_initProgramDir();
        services.emplace();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(doc_initWindowList(0), 0);
        plottest::startPlotModules(dir_, kDeviceU);
        ASSERT_EQ(dev_bindSettings(), 0);

        const std::string modules = dir_ + "/modules";
        std::filesystem::create_directories(modules);
        std::filesystem::copy_file(KAL_PLOT_DRIVER_PLUGIN, modules + "/plotdriver.so");
        std::ofstream(dir_ + "/KAL32.INI", std::ios::binary)
            << "[Kalvio/Windows]\r\nMODULEDIR=" << modules << "\r\n";
        ASSERT_EQ(cfg_openSettings(), 0);
        ASSERT_EQ(plugModule_init(), 0);
        ASSERT_TRUE(plug_isLoaded(PD_ID));
        ASSERT_EQ(message_sendTo(plug_findListener(PD_ID), PD_MSG_SCRIPT, arg(&script)), 1);

        // The port is a file: what the host writes itself lands there.
        port_ = dir_ + "/port.out";
        std::ofstream(port_).flush();
        PortSettings& port = dev_module().plotterSettings.port;
        port.kind = PORT_KIND_NAMED;
        text_copy(port.portName, sizeof port.portName, port_.c_str());
        countPortSlots();

        doc_initRecord(&doc, DOC_F_NEW);
        doc.pageWidth = 100;
        doc.pageHeight = 100;
        text_copy(doc.file.name, sizeof doc.file.name, "Schild");
    }
    void TearDown() override {
        plottest::endPlotModules();
        plot_closePlugOutput();
        plugout_resetModule();
        plugModule_cleanup();
        doc_cleanupWindowList();
        message_cleanupModule();
        dev_unbindSettings();
        cfg_closeSettings();
        cfg_freeIdentity();
        services.reset();
        unsetenv("KALVIO_CONFIG_DIR");
        std::filesystem::remove_all(dir_);
        UiTest::TearDown();
    }

    template <typename T>
    static intptr_t arg(T* p) {
        return reinterpret_cast<intptr_t>(p);
    }
    // Wraps the port's open and close slots after every binding, so that the test sees them.
    void countPortSlots() {
        gOpens = gCloses = 0;
        OutputServices o = output_services();
        static void (*realBind)(Document*) = nullptr;
        realBind = o.bindWriters;
        o.bindWriters = [](Document* doc) {
            realBind(doc);
            gPortOpen = output_writers().portOpen;
            gPortClose = output_writers().portClose;
            output_writers().portOpen = [](PortSettings* p, int32_t first, int32_t timeout) {
                ++gOpens;
                return gPortOpen(p, first, timeout);
            };
            output_writers().portClose = [](PortSettings* p) {
                ++gCloses;
                gPortClose(p);
            };
        };
        ASSERT_EQ(output_installServices(&o), 0);
    }
    // A service of group 16 (or any other) called by the plug-in.
    int32_t call(int32_t code, intptr_t p1 = 0, intptr_t p2 = 0) {
        PdCall c{code, p1, p2, 0};
        EXPECT_EQ(message_sendTo(plug_findListener(PD_ID), PD_MSG_CALL, arg(&c)), 1);
        return c.result;
    }
    // The plug-in claims the device with a drawing area of 300 x 200 mm and takes the writes.
    void claimWrites() {
        script.claim = 1;
        script.takeover = PLUGOUT_WRITE;
        script.width = 300;
        script.height = 200;
    }
    WINDOW open() {
        plotwin_module().haveSavedRect = true;
        plotwin_module().savedRect = RCT{20, 20, 720, 1020};
        EXPECT_EQ(plotpara_start(&doc), 1);
        return static_cast<WINDOW>(plot_module().plotWindowData.window);
    }
    Document* copy() { return plot_module().plotWindowData.plotDocument; }
    std::string written() const {
        return std::string(script.written, size_t(script.writtenLength));
    }

    std::optional<kaltest::ProgramServices> services;
    std::string dir_, port_;
    Document doc{};
    PdScript script{};
};

TEST_F(PlugOutput, TheClaimingPlugInGetsEveryCommandAndTheHostKeepsThePort) {
    claimWrites();
    ASSERT_NE(open(), nullptr);
    ASSERT_NE(plugout_module().record, nullptr);
    EXPECT_EQ(plugout_module().record->owner, plug_findListener(PD_ID));
    EXPECT_EQ(plugout_module().record->takeoverMask, PLUGOUT_WRITE);
    EXPECT_EQ(script.queries, 1);
    EXPECT_EQ(script.setups, 1);
    EXPECT_EQ(script.portQueries, 1);
    // The device window is the plug-in's drawing area.
    EXPECT_EQ(plot_module().deviceWindow[0], 200);
    EXPECT_EQ(plot_module().deviceWindow[3], 300);

    ASSERT_EQ(calc_segments(copy(), 1), PLOT_SEG_DONE);
    EXPECT_EQ(plot_runJob(copy()), PLOT_JOB_DONE);
    const std::string got = written();
    // The whole job, from the device's init string to its end string, with their counts.
    ASSERT_GT(got.size(), 8u);
    EXPECT_EQ(got.substr(0, 3), "IN;");
    EXPECT_EQ(got.substr(got.size() - 4), "SP0;");
    EXPECT_EQ(script.extras, 0);
    // The host opened and closed its port; nothing went through it.
    EXPECT_EQ(gOpens, 1);
    EXPECT_EQ(gCloses, 1);
    EXPECT_EQ(dev_module().plotterSettings.port.handle, -1);
    EXPECT_EQ(kaltest::readFile(port_), "");

    EXPECT_TRUE(plot_closeWindow());
    EXPECT_EQ(script.releases, 1);
    EXPECT_EQ(plugout_module().record, nullptr);
}

// Without a claim, or with the port message refused, the port slots stay the host's.
TEST_F(PlugOutput, NoClaimOrARefusedPortMessageTakesNoSlot) {
    const struct {
        int32_t claim, portsAnswer;
        bool owned;
    } cases[] = {{0, 0, false}, {1, 1, true}};
    for (const auto& c : cases) {
        script = PdScript{};
        script.claim = c.claim;
        script.portsAnswer = c.portsAnswer;
        script.takeover = PLUGOUT_WRITE | PLUGOUT_OPEN;
        script.width = 300;
        script.height = 200;
        ASSERT_NE(open(), nullptr);
        ASSERT_NE(plugout_module().record, nullptr);
        EXPECT_EQ(plugout_module().record->owner != nullptr, c.owned) << c.claim;
        EXPECT_EQ(plugout_module().record->takeoverMask, 0) << c.claim;
        EXPECT_NE(output_writers().portWrite, plugport_write) << c.claim;
        EXPECT_EQ(script.setups, c.claim) << c.claim;
        EXPECT_TRUE(plot_closeWindow());
    }
}

TEST_F(PlugOutput, SetUpFlagsSwitchTheDeviceAndPlotStateFlags) {
    const struct {
        int32_t setup;
        int32_t deviceOn, deviceOff;
        uint32_t stateOn, stateOff;
    } cases[] = {
        // Flag 0x10 clear switches the window query on, though device T lacks it.
        {0, DEV_F_QUERY_WINDOW, DEV_F_ENDLESS_LENGTH | DEV_F_ENDLESS_WIDTH, 0,
         PLOT_F_PLUGIN_Y_DOWN | PLOT_F_PLUGIN_200 | PLOT_F_PLUGIN_400},
        {PLOT_SETUP_NO_WINDOW_QUERY | PLOT_SETUP_ENDLESS_LENGTH | PLOT_SETUP_Y_DOWN,
         DEV_F_ENDLESS_LENGTH, DEV_F_QUERY_WINDOW | DEV_F_ENDLESS_WIDTH, PLOT_F_PLUGIN_Y_DOWN,
         PLOT_F_PLUGIN_200 | PLOT_F_PLUGIN_400},
        {PLOT_SETUP_ENDLESS_WIDTH | PLOT_SETUP_STATE_200 | PLOT_SETUP_STATE_400,
         DEV_F_ENDLESS_WIDTH | DEV_F_QUERY_WINDOW, DEV_F_ENDLESS_LENGTH,
         PLOT_F_PLUGIN_200 | PLOT_F_PLUGIN_400, PLOT_F_PLUGIN_Y_DOWN},
    };
    script.claim = 1;
    for (const auto& c : cases) {
        script.setupFlags = c.setup;
        plot_openPlugOutput();
        const int32_t device = dev_module().deviceRecord->flags;
        const uint32_t state = plot_state()->flags;
        EXPECT_EQ(device & c.deviceOn, c.deviceOn) << c.setup;
        EXPECT_EQ(device & c.deviceOff, 0) << c.setup;
        EXPECT_EQ(state & c.stateOn, c.stateOn) << c.setup;
        EXPECT_EQ(state & c.stateOff, 0u) << c.setup;
        // The area is the plug-in's, 0 x 0 included: nothing of the old one is kept.
        EXPECT_EQ(dev_module().plotterSettings.width, 0);
        EXPECT_EQ(dev_module().plotterSettings.height, 0);
        plot_closePlugOutput();
        EXPECT_EQ(dev_module().deviceRecord->flags, 0) << c.setup;
        EXPECT_EQ(plot_state()->flags & (PLOT_F_PLUGIN_Y_DOWN | PLOT_F_PLUGIN_200), 0u);
    }
}

// Each allocation of the claim refused in turn, with the plug-in switching to device U: each
// refusal answers PLUGOUT_ERR_NO_MEMORY with device T, its settings and the port slots the
// program's own and every set-up released, until the claim goes through.
TEST_F(PlugOutput, AClaimWithoutMemoryLeavesTheDeviceTheProgramsOwn) {
    claimWrites();
    script.deviceId = 2;
    PlotModule& m = plot_module();
    m.originX = 12;
    const PlotterSettings before = dev_module().plotterSettings;
    const int32_t flagsBefore = dev_module().deviceRecord->flags;
    PlugOutputResult result = PLUGOUT_ERR_NO_MEMORY;
    int refusals = 0;
    for (int64_t n = 0; n < 400 && result == PLUGOUT_ERR_NO_MEMORY; ++n) {
        kaltest::failAllocationAfter(n);
        result = plot_openPlugOutput();
        kaltest::allowAllocations();
        if (result != PLUGOUT_ERR_NO_MEMORY) break;
        ++refusals;
        EXPECT_EQ(plugout_module().record, nullptr);
        EXPECT_EQ(script.setups, script.releases);
        EXPECT_EQ(dev_module().currentDeviceId, 1);
        EXPECT_EQ(dev_module().plotterSettings.width, before.width);
        EXPECT_EQ(dev_module().deviceRecord->flags, flagsBefore);
        EXPECT_EQ(m.originX, 12);
        EXPECT_NE(output_writers().portWrite, plugport_write);
    }
    EXPECT_GE(refusals, 3);  // the record, the query and the saved values
    ASSERT_EQ(result, PLUGOUT_DONE);
    EXPECT_EQ(dev_module().currentDeviceId, 2);
    EXPECT_EQ(output_writers().portWrite, plugport_write);
    plot_closePlugOutput();
    EXPECT_EQ(script.setups, script.releases);
    EXPECT_EQ(dev_module().currentDeviceId, 1);
}

// The output service that sets the drawing area takes no 0 x 0 area.
TEST_F(PlugOutput, TheDrawingAreaServiceRefusesZeroByZero) {
    double origin[2] = {1, 2};
    double empty[4] = {50, 30, 50, 30};
    double area[4] = {200, 0, 0, 300};
    double got[4] = {}, gotOrigin[2] = {};
    EXPECT_EQ(call(SVC_OUT_SET_WINDOW, arg(empty), arg(origin)), -1);
    EXPECT_EQ(call(SVC_OUT_SET_WINDOW, arg(area), arg(origin)), 0);
    EXPECT_EQ(call(SVC_OUT_GET_WINDOW, arg(got), arg(gotOrigin)), 0);
    EXPECT_EQ(got[0], 200);
    EXPECT_EQ(got[3], 300);
    EXPECT_EQ(gotOrigin[1], 2);
}

// The plug-in switches to device U and changes its flags; closing the plot window brings device
// T back with its settings, the plot state's flags and the plot options as they were.
TEST_F(PlugOutput, ClosingTheWindowRestoresDeviceSettingsAndOptions) {
    for (int32_t deviceId : {0, 2}) {
        PlotModule& m = plot_module();
        PlotterSettings& s = dev_module().plotterSettings;
        s.speed = 2;
        s.cut = 1;
        s.width = 900;
        s.height = 550;
        s.options = 0x14;
        s.rint[3] = 7;
        m.optRotate = 1;
        m.optMirror = 0;
        m.optFill = 1;
        m.optWeedFrame = 1;
        m.optSpoolFile = 0;
        m.plotState.flags = PLOT_F_LEGEND;
        const PlotterSettings before = s;
        const DeviceRecord& d = *dev_module().deviceRecord;
        const int32_t flagsBefore = d.flags, languageBefore = d.cmdLanguage;
        const double widthBefore = d.width;
        const std::string initBefore = d.strInit;

        script = PdScript{};
        script.claim = 1;
        script.deviceId = deviceId;
        script.setupFlags = PLOT_SETUP_ENDLESS_LENGTH | PLOT_SETUP_Y_DOWN;
        script.width = 400;
        script.height = 300;
        script.takeover = PLUGOUT_WRITE;
        ASSERT_NE(open(), nullptr);
        if (deviceId) {
            EXPECT_EQ(dev_module().currentDeviceId, 2);
            EXPECT_STREQ(dev_module().deviceRecord->strInit, "IN;U;");
        }
        EXPECT_EQ(s.width, 400);
        m.optRotate = 0;
        m.optFill = 0;
        EXPECT_TRUE(plot_closeWindow());

        const PlotterSettings& after = dev_module().plotterSettings;
        EXPECT_EQ(std::memcmp(&after.port, &before.port, sizeof before.port), 0) << deviceId;
        EXPECT_EQ(after.id, 1);
        EXPECT_EQ(after.speed, before.speed);
        EXPECT_EQ(after.cut, before.cut);
        EXPECT_EQ(after.width, before.width);
        EXPECT_EQ(after.height, before.height);
        EXPECT_EQ(after.options, before.options);
        EXPECT_EQ(after.flags, before.flags);
        EXPECT_EQ(after.usePlotterWindow, before.usePlotterWindow);
        EXPECT_EQ(after.rint[3], 7);
        EXPECT_EQ(dev_module().currentDeviceId, 1);
        EXPECT_EQ(dev_module().currentDeviceIndex, dev_findDevice(1));
        const DeviceRecord& back = *dev_module().deviceRecord;
        EXPECT_EQ(back.flags, flagsBefore) << deviceId;
        EXPECT_EQ(back.cmdLanguage, languageBefore);
        EXPECT_EQ(back.width, widthBefore);
        EXPECT_EQ(std::string(back.strInit), initBefore);
        EXPECT_EQ(m.plotState.flags, PLOT_F_LEGEND) << deviceId;
        EXPECT_EQ(m.optRotate, 1);
        EXPECT_EQ(m.optFill, 1);
        EXPECT_EQ(m.optWeedFrame, 1);
        EXPECT_EQ(script.releases, 1);
    }
}

TEST_F(PlugOutput, JobBarServicesReadAndSetTheChoices) {
    ASSERT_NE(open(), nullptr);
    PlotModule& m = plot_module();
    PlotterSettings& s = dev_module().plotterSettings;

    s.speed = 1;
    int32_t value = -5;
    EXPECT_EQ(call(SVC_PLOT_GET_SPEED, arg(&value)), 0);
    EXPECT_EQ(value, 2);
    value = 0;
    EXPECT_EQ(call(SVC_PLOT_SET_SPEED, arg(&value)), 0);
    EXPECT_EQ(s.speed, 3);

    dev_module().deviceRecord->qualFakt = 1.2;
    value = 3;
    EXPECT_EQ(call(SVC_PLOT_SET_QUALITY, arg(&value)), 0);
    EXPECT_EQ(m.plotQuality, 6);
    EXPECT_DOUBLE_EQ(m.plotStep, 1.2 / 6);
    EXPECT_EQ(call(SVC_PLOT_GET_QUALITY, arg(&value)), 0);
    EXPECT_EQ(value, 3);

    // The speed combo's texts, each with its zero byte, and an empty text after them.
    char texts[256];
    int32_t size = sizeof texts;
    ASSERT_EQ(call(SVC_PLOT_GET_SPEED_ITEMS, arg(texts), arg(&size)), 4);
    char expected[64];
    EXPECT_STREQ(texts, res_getString(PLOT_STR_SPEED, expected, sizeof expected));
    const char* p = texts;
    for (int i = 0; i < 4; ++i)
        p += std::strlen(p) + 1;
    EXPECT_EQ(*p, '\0');
    // Too small by one byte: the texts and two more bytes must stay below the size.
    size = int32_t(p - texts) + 1;
    EXPECT_EQ(call(SVC_PLOT_GET_SPEED_ITEMS, arg(texts), arg(&size)), -1);
    size = int32_t(p - texts) + 2;
    EXPECT_EQ(call(SVC_PLOT_GET_SPEED_ITEMS, arg(texts), arg(&size)), 4);

    // The plug-in's texts replace the tool entries; its own text stays whole.
    const char* tools = "Messer|Stift";
    EXPECT_GE(call(SVC_PLOT_SET_DEVICE_ITEMS, arg(tools), '|'), 0);
    EXPECT_STREQ(tools, "Messer|Stift");
    size = sizeof texts;
    ASSERT_EQ(call(SVC_PLOT_GET_DEVICE_ITEMS, arg(texts), arg(&size)), 2);
    EXPECT_EQ(std::string(texts, 14), std::string("Messer\0Stift\0\0", 14));
    size = 10;
    EXPECT_EQ(call(SVC_PLOT_GET_DEVICE_ITEMS, arg(texts), arg(&size)), -1);

    EXPECT_EQ(call(0x1018, arg(&value)), -1);
    EXPECT_EQ(call(0x1000, arg(&value)), -1);
}

// The job at once: it reaches the plug-in, and rotate and mirror come from the option bar.
TEST_F(PlugOutput, RunJobAtOncePutsRotateAndMirrorBackFromTheBar) {
    claimWrites();
    ASSERT_NE(open(), nullptr);
    PlotModule& m = plot_module();
    bar_setPressed(plot_optionBar(), PLOT_OPT_ROTATE, 1);
    bar_setPressed(plot_optionBar(), PLOT_OPT_MIRROR, 0);
    m.optRotate = 0;
    m.optMirror = 1;
    script.writtenLength = 0;

    EXPECT_EQ(call(SVC_PLOT_RUN_JOB, arg(copy())), 0);
    EXPECT_EQ(m.optRotate, 1);
    EXPECT_EQ(m.optMirror, 0);
    EXPECT_EQ(m.jobRunning, 0);
    const std::string got = written();
    ASSERT_GT(got.size(), 8u);
    EXPECT_EQ(got.substr(0, 3), "IN;");
    EXPECT_EQ(got.substr(got.size() - 4), "SP0;");
    // The job asked again: the window's claim was let go before it, the job's own after it.
    EXPECT_EQ(script.releases, 2);
    EXPECT_EQ(plugout_module().record, nullptr);
    EXPECT_EQ(kaltest::readFile(port_), "");
    EXPECT_EQ(call(SVC_PLOT_RUN_JOB, 0), -1);
}

}  // namespace
