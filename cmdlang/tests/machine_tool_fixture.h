// What the tests of the machine-tool languages add to the writer tests: the languages' own record
// reset, the ports on a clock of the test (the languages pause between commands), a scripted text
// prompt, and golden streams with escapes for the line ends the languages send.
#pragma once

#include <cmath>
#include <deque>
#include <string>

#include "cmdlang/machine_tool.h"
#include "output/output_services.h"
#include "platform/fsys.h"
#include "port_doubles.h"
#include "writer_fixture.h"

namespace kaltest {

// A golden stream of machine_streams.txt (or of another file of the tests' data): "name<TAB>text"
// with \r, \n, \\ and \xHH written as escapes.
inline std::string machineStream(const std::string& name,
                                 const std::string& file = "machine_streams.txt") {
    std::ifstream in(KAL_TEST_DATA_DIR "/" + file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + "\t", 0) != 0) continue;
        std::string out;
        for (size_t i = name.size() + 1; i < line.size(); ++i) {
            if (line[i] != '\\' || i + 1 == line.size()) {
                out += line[i];
                continue;
            }
            const char c = line[++i];
            if (c == 'x' && i + 2 < line.size()) {
                out += char(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
                continue;
            }
            out += c == 'r' ? '\r' : c == 'n' ? '\n' : c;
        }
        return out;
    }
    ADD_FAILURE() << "no golden stream " << name;
    return {};
}

// The answers the text prompt gives, in order; an empty optional cancels.
struct PromptScript {
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> shown;  // what each prompt started with
};
inline PromptScript gPrompt;

class MachineToolTest : public WriterTest {
  protected:
    void SetUp() override {
        WriterTest::SetUp();
        port_module().system = &system_.system;
        gPrompt = PromptScript{};
        OutputServices s{};
        s.version = OUTPUT_SERVICES_VERSION;
        s.size = sizeof s;
        s.processEvents = [] { ++gPumps; };
        s.askText = [](int textId, char* text, int size) {
            EXPECT_EQ(textId, CMDL_STR_SPEED);
            gPrompt.shown.push_back(text);
            if (gPrompt.answers.empty()) {
                ADD_FAILURE() << "an unexpected prompt";
                return 0;
            }
            std::optional<std::string> answer = gPrompt.answers.front();
            gPrompt.answers.pop_front();
            if (!answer) return 0;
            text_copy(text, size_t(size), *answer);
            return 1;
        };
        ASSERT_EQ(output_installServices(&s), 0);
        gPumps = 0;
    }
    void TearDown() override {
        mtool_resetModule();
        output_installServices(nullptr);
        WriterTest::TearDown();
    }

    // The device, its language bound to the writers, the port open on a file.
    void bindDevice(const std::string& lines) {
        loadDevice(lines);
        rebind();
    }
    void rebind() {
        openPort();
        cmdl_bindWriters(nullptr);
    }
    // The plot window's init file: a file of the test data folder.
    void chooseInitFile(const char* name) {
        PlotState& s = plot().plotState;
        s.initFileOn = 1;
        const std::string path = std::string(KAL_TEST_DATA_DIR) + "/" + name;
        ASSERT_EQ(fsys_splitPath(path.c_str(), &s.initFile), 0);
    }

    // The move and draw writers to (across, along) mm.
    void move(double across, double along) {
        const double p[2] = {across, along};
        output_writers().moveTo(nullptr, p);
    }
    void draw(double across, double along) {
        const double p[2] = {across, along};
        output_writers().drawTo(nullptr, p);
    }
    // A counter-clockwise (or clockwise) arc round (across, along) from angle a to angle b
    // (degrees).
    static Arc arc(double across, double along, double radius, double a, double b, int16_t cw) {
        const double ra = a * M_PI / 180, rb = b * M_PI / 180;
        return Arc{across + radius * std::sin(ra),
                   along + radius * std::cos(ra),
                   across,
                   along,
                   across + radius * std::sin(rb),
                   along + radius * std::cos(rb),
                   radius,
                   ra,
                   rb,
                   cw};
    }

    static inline int gPumps = 0;
    ClockedSystem system_;
};

}  // namespace kaltest
