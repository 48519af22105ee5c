// What the writer tests start from: test device T (the output tests' fixture) with lines of the
// test's own, made current with its values, the plot module, and the plotter port as a named
// port on a file, so that the bytes the writers send are the bytes the device would receive.
// Moves and draws that writers hand on are recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cmdlang/binder.h"
#include "cmdlang/dmpl_writers.h"
#include "kal_test.h"
#include "output/device.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/plug_output.h"
#include "output/port.h"
#include "platform/text.h"

namespace kaltest {

struct Stroke {
    char kind;  // 'M' move, 'D' draw
    double across, along;
};
inline std::vector<Stroke> gStrokes;

// The expected streams, written by hand: "name<TAB>bytes" lines of writer_streams.txt, where
// \r, \n, \\ and \xHH stand for their bytes.
inline std::string expectedStream(const std::string& name) {
    std::ifstream in(KAL_TEST_DATA_DIR "/writer_streams.txt", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + "\t", 0) != 0) continue;
        std::string out;
        for (size_t i = name.size() + 1; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 >= line.size()) {
                out += line[i];
                continue;
            }
            const char c = line[++i];
            if (c == 'r') {
                out += '\r';
            } else if (c == 'n') {
                out += '\n';
            } else if (c == 'x' && i + 2 < line.size()) {
                out += char(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                out += c;
            }
        }
        return out;
    }
    ADD_FAILURE() << "no golden stream " << name;
    return {};
}

// Moves ('M') and draws ('D') go into gStrokes instead of to the device.
inline void recordMovesAndDraws() {
    output_writers().moveTo = [](Document*, const double p[2]) {
        gStrokes.push_back({'M', p[0], p[1]});
    };
    output_writers().drawTo = [](Document*, const double p[2]) {
        gStrokes.push_back({'D', p[0], p[1]});
    };
}

class WriterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeScratchDir("kal-writers");
        ASSERT_FALSE(dir_.empty());
        ASSERT_EQ(plot_initModule(), 1);
        ASSERT_EQ(port_initModule(), PORT_OK);
        output_resetModule();
        gStrokes.clear();
    }
    void TearDown() override {
        port_resetModule();
        plot_cleanupModule();
        dev_resetModule();
        cmdl_resetModule();
        dmpl_resetModule();
        plugout_resetModule();
        output_resetModule();
        std::filesystem::remove_all(dir_);
    }

    // Device T with the lines in extra (later lines of a key win), current with its values.
    void loadDevice(const std::string& extra) {
        std::string text =
            readFile(KAL_TEST_DATA_DIR "/../../../output/tests/data/plotter.def") + extra;
        std::string path = dir_ + "/plotter.def";
        std::ofstream(path, std::ios::binary) << text;
        dev_module().definitionFile = path;
        ASSERT_EQ(dev_loadPlotterList(), DEV_OK);
        ASSERT_GE(dev_loadDeviceRecord(1, 0), 0);
        ASSERT_EQ(dev_selectDevice(1, 1, 1), 1);
    }
    PlotterSettings& settings() { return dev_module().plotterSettings; }
    DeviceRecord& device() { return *dev_module().deviceRecord; }
    PlotModule& plot() { return plot_module(); }

    // Opens the plotter port on a file and gives the writers the port slots and the recorders.
    void openPort() {
        PortSettings& port = settings().port;
        port.kind = PORT_KIND_NAMED;
        out_ = dir_ + "/device";
        std::ofstream(out_).close();
        text_copy(port.portName, sizeof port.portName, out_.c_str());
        output_writers().portWrite = port_write;
        recordMovesAndDraws();
        ASSERT_EQ(port_open(&port, 20, 20), PORT_OK);
    }
    // What the device received: the port is closed first.
    std::string received() {
        port_close(&settings().port);
        return readFile(out_);
    }

    std::string dir_, out_;
};

}  // namespace kaltest
