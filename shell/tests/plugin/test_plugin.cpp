#include "shell/tests/plugin/test_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/plugin_abi.h"

namespace {

PlugHostService gHost = nullptr;

void logCall(const char* op, unsigned long value) {
    const char* path = std::getenv("KAL_TEST_PLUGIN_LOG");
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %s %lx\n", TP_NAME, op, value);
        std::fclose(f);
    }
}

[[maybe_unused]] int32_t keepData(intptr_t listAddress) {
    int32_t slot = gHost(SVC_DATA_ALLOC_SLOT, listAddress, TP_ID);
    if (slot < 0) return slot;
    PlugDataList* list = *reinterpret_cast<PlugDataList**>(listAddress);
    PlugDataItem* item = &list->items[slot];
    if (gHost(SVC_DATA_ALLOC_BLOCK, reinterpret_cast<intptr_t>(item), 8) != 0) return -1;
    std::memcpy(item->data, TP_NAME, std::strlen(TP_NAME) < 8 ? std::strlen(TP_NAME) : 8);
    return slot;
}

}  // namespace

#ifndef TP_NO_ENTRY
extern "C" int32_t plugin_entry(int32_t op, intptr_t a, intptr_t b) {
    switch (op) {
        case PLUG_OP_INIT: {
            gHost = reinterpret_cast<PlugHostService>(a);
            auto* record = reinterpret_cast<PlugInitRecord*>(b);
            record->id = TP_ID;
            record->flags = TP_FLAGS;
            // A name of 20 characters or more fills the field without an end mark.
            size_t n = std::strlen(TP_NAME);
            std::memcpy(record->name, TP_NAME, n < sizeof record->name ? n : sizeof record->name);
            record->version = TP_VERSION;
            record->mask = int32_t(TP_MASK);
            record->priority = TP_PRIORITY;
            logCall("init", unsigned(record->languageSet));
            if (const char* d = std::getenv("KAL_TEST_PLUGIN_DECLINE");
                d && !std::strcmp(d, TP_NAME))
                return 0x10000;
            return TP_INIT_ANSWER;
        }
        case PLUG_OP_EXIT:
            logCall("exit", 0);
            return 0;
        case PLUG_OP_MESSAGE:
            logCall("message", uint32_t(a));
            if (uint32_t(a) == TP_MSG_ANSWER) return int32_t(b);
            if (uint32_t(a) == TP_MSG_KEEP_DATA) return keepData(b);
            return 0;
        case PLUG_OP_INFO:
            logCall("info", 0);
            return 0;
        default:
            return 0;
    }
}
#else
// A library with exports, but not the plug-in entry.
extern "C" int32_t plugin_main(int32_t, intptr_t, intptr_t) {
    logCall("main", 0);
    return 1;
}
#endif
