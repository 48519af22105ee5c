// The job road with the plotter port on a serial line whose far end is a pty peer, on the test's
// clock: the stop question is answered by script and what the output report keeps for the user
// is read as it is kept.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job_fixture.h"
#include "output/output_report.h"
#include "output/output_services.h"
#include "output/port.h"
#include "output/port_system.h"
#include "port_doubles.h"
#include "pty_peer.h"
#include "resources/res_set.h"

namespace kaltest {

class PeerJobTest : public JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        ASSERT_TRUE(peer_.ok());
        current_ = this;
        PortSystem& s = system_.system;
        s.open = [](void*, const char*, int32_t kind) {
            return port_linuxSystem().open(nullptr, current_->peer_.path().c_str(), kind);
        };
        port_module().system = &s;
        // A wait that a fault keeps from ending stops after an hour of the clock.
        system_.clock.at(3600000, [] { plot_module().abortRequested = 1; });

        OutputServices o = output_services();
        o.askStop = [] {
            PeerJobTest& t = *current_;
            t.stopsAskedAt.push_back(t.system_.clock.now);
            const size_t n = t.stopsAskedAt.size();
            return n <= t.stopAnswers.size() ? t.stopAnswers[n - 1] : 1;
        };
        o.reportKept = [](const UserReport& report, int32_t severity) {
            if (severity == OUTREP_SOUND)
                ++current_->beeps;
            else
                current_->messages.push_back(outrep_text(report));
            return 0;
        };
        ASSERT_EQ(output_installServices(&o), 0);
        savedSet_ = res_currentSet();
        res_useBuiltinSet();
    }
    void TearDown() override {
        outrep_take();
        res_useSet(savedSet_);
        JobTest::TearDown();
        current_ = nullptr;
    }

    // Device T with the lines, its language bound, the plotter port on the serial line.
    void bindSerial(const std::string& lines) {
        loadDevice(lines);
        cmdl_bindWriters(doc.get());
        PortSettings& p = settings().port;
        p.kind = PORT_KIND_SERIAL;
        p.baudIndex = 8;
        p.dataBitsIndex = 3;
    }
    // What the peer received, once count bytes came (or a short real time passed).
    std::string fromPeer(size_t count) { return peer_.collect(count, 200); }

    PtyPeer peer_{[this] { return system_.clock.now; }};
    ClockedSystem system_{&peer_};
    std::vector<std::string> messages;
    std::vector<uint64_t> stopsAskedAt;
    std::vector<int> stopAnswers;  // to the stop question in turn: 1 stop, 0 go on; then stop
    int beeps = 0;

  private:
    static inline PeerJobTest* current_ = nullptr;
    const ResSet* savedSet_ = nullptr;
};

}  // namespace kaltest
