// What the port tests start from: the program's services with the GUI layer offscreen (the stop
// question is answered by script), a settings file of their own for the port-name map, the plot
// module for the job's abort flags, and the port module.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "core/program_settings.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "port_doubles.h"
#include "program_services.h"
#include "pty_peer.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

class PortTest : public UiTest {
  protected:
    // The buttons of the stop question.
    static constexpr int CONTINUE = 1;  // "Weitermachen"
    static constexpr int STOP = 2;      // "Unterbrechen"

    void SetUp() override {
        UiTest::SetUp();
        scratch_ = std::make_unique<ScratchTemp>();
        const char* config = std::getenv("KALVIO_CONFIG_DIR");
        oldConfig_ = config ? config : "";
        setenv("KALVIO_CONFIG_DIR", scratch_->base.c_str(), 1);
        std::ofstream(scratch_->base + "/KAL32.INI") << "";
        ASSERT_EQ(cfg_openSettings(), 0);
        ASSERT_EQ(plot_initModule(), 1);
        ASSERT_EQ(port_initModule(), PORT_OK);
    }
    void TearDown() override {
        port_resetModule();
        plot_cleanupModule();
        cfg_closeSettings();
        setenv("KALVIO_CONFIG_DIR", oldConfig_.c_str(), 1);
        scratch_.reset();
        UiTest::TearDown();
    }

    // A wait that a fault keeps from ending is stopped after an hour of the clock's time, so that
    // the test fails rather than hangs.
    template <typename Clock>
    void stopAfterAnHour(Clock& clock) {
        clock.at(3600000, [] { plot_module().abortRequested = 1; });
    }

    // The next stop question is answered with the button; *askedAt gets the clock's time then.
    template <typename Clock>
    void answerStop(int button, Clock& clock, uint64_t* askedAt = nullptr) {
        xvt_test_on_next_modal([&clock, button, askedAt](WINDOW dlg) {
            if (askedAt) *askedAt = clock.now;
            xvt_test_press(dlg, button);
        });
    }

    PlotModule& plot() { return plot_module(); }
    std::string dir() const { return scratch_->base; }

    kaltest::ProgramServices services_;

  private:
    std::unique_ptr<ScratchTemp> scratch_;
    std::string oldConfig_;
};

// A serial port whose far end is a pty peer, on the test clock; port_ is set up for COM2 at 9600
// baud, 8 data bits, with the usual XON and XOFF characters.
class PtyPortTest : public PortTest {
  protected:
    void SetUp() override {
        PortTest::SetUp();
        stopAfterAnHour(system_.clock);
        ASSERT_TRUE(peer_.ok());
        port_module().system = &system_.system;
        ASSERT_EQ(port_setDevicePath(PORT_KIND_SERIAL, 1, peer_.path().c_str()), 0);
        port_.comIndex = 1;
        port_.baudIndex = 8;
        port_.dataBitsIndex = 3;
        port_.xonChar = 0x11;
        port_.xoffChar = 0x13;
    }
    uint64_t now() const { return system_.clock.now; }

    kaltest::PtyPeer peer_{[this] { return system_.clock.now; }};
    kaltest::ClockedSystem system_{&peer_};
    PortSettings port_;
};
