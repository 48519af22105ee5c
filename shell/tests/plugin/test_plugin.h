// The test plug-in of the host's tests: one source built in several variants (shell/tests/plugin/
// CMakeLists.txt) that differ in their identity. Each variant appends what the host asks of it to
// the file named by KAL_TEST_PLUGIN_LOG, one line per call: "<name> <op> <value in hex>" with op
// init (value: the language set), exit, message (value: the code) or info. The variant whose name
// KAL_TEST_PLUGIN_DECLINE holds declines to be loaded.
#pragma once

#include <cstdint>

#include "shell/plugin_abi.h"

// Messages of the menu class that the variants hearing that class answer.
enum : uint32_t {
    // Answered with the data word itself.
    TP_MSG_ANSWER = 0x200000F1u,
    // data: the address of a PlugDataList pointer. The plug-in takes a slot there through the host
    // services, with an 8-byte block holding the first 8 bytes of its name; answers the slot index.
    TP_MSG_KEEP_DATA = 0x200000F2u,
    // data: a TpServiceProbe. The "Services" variant calls one service of each group the host
    // serves and records what came back; answers 1.
    TP_MSG_CALL_SERVICES = 0x200000F3u,
    // data: a TpRelay. The "Services" variant makes the call it names; answers 1.
    TP_MSG_RELAY = 0x200000F4u,
};

// One host service call made by the plug-in, with the host's answer.
struct TpRelay {
    int32_t code;
    intptr_t p1;
    intptr_t p2;
    int32_t answer;  // out
};

struct TpServiceProbe {
    // In.
    Document* document;
    ItemBar* bar;
    int32_t barItem;
    // Out, one per group.
    int32_t findSlot;     // 0: a slot of a null list
    int16_t yesNo;        // 1: the answer to a question whose default is yes
    double offset[2];     // 2: the output offsets read back after setting 1.5 and 2.5
    int16_t menuId;       // 3: the command id of an item added to the File popup
    int16_t pressed;      // 4: the pressed bit read back after pressing the item
    char resource[254];   // 5: string resource 2339
    char setting[128];    // 6: [Probe] Key read back after storing "Wert"
    int32_t modified;     // 7: the answer of marking the document modified
    int32_t blockZero;    // 9: the first bytes of a new block of 16, then freed
    int32_t objectCount;  // 12: the document's object count
};
