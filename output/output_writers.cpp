#include "output/output_writers.h"

namespace {

OutputModule gModule = {};

}  // namespace

OutputModule& output_module() {
    return gModule;
}

void output_resetModule() {
    gModule = OutputModule{};
}

OutputWriters& output_writers() {
    return gModule.writers;
}

WriterState& output_writerState() {
    return gModule.state;
}
