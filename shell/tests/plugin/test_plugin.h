// The test plug-in of the host's tests: one source built in several variants (shell/tests/plugin/
// CMakeLists.txt) that differ in their identity. Each variant appends what the host asks of it to
// the file named by KAL_TEST_PLUGIN_LOG, one line per call: "<name> <op> <value in hex>" with op
// init (value: the language set), exit, message (value: the code) or info. The variant whose name
// KAL_TEST_PLUGIN_DECLINE holds declines to be loaded.
#pragma once

#include <cstdint>

// Messages of the menu class that the variants hearing that class answer.
enum : uint32_t {
    // Answered with the data word itself.
    TP_MSG_ANSWER = 0x200000F1u,
    // data: the address of a PlugDataList pointer. The plug-in takes a slot there through the host
    // services, with an 8-byte block holding the first 8 bytes of its name; answers the slot index.
    TP_MSG_KEEP_DATA = 0x200000F2u,
};
