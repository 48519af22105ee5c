/*
 * Answers the host's calls with an identity taken from the TP_ macros, which are set for each
 * build. Init has to come first, because it stores the host's service function that the message
 * handlers call back through. Messages then either return a plain answer or pass to the helpers,
 * which work on memory the test handed over. With TP_NO_ENTRY the library exports another function
 * instead, so the host finds no entry in it.
 */
#include "shell/tests/plugin/test_plugin.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/plugin_abi.h"

namespace {

// Null until init. Each loaded library has its own copy, so one variant's init does not serve
// another.
PlugHostService gHost = nullptr;

// The file is opened for appending and closed for every line, so the lines of several libraries
// mix in call order and are complete before a library is unloaded. Without the variable nothing is
// written.
void logCall(const char* op, unsigned long value) {
    const char* path = std::getenv("KAL_TEST_PLUGIN_LOG");
    if (!path) return;
    if (std::FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s %s %lx\n", TP_NAME, op, value);
        std::fclose(f);
    }
}

// A negative slot goes back unchanged as the message's answer, and by that ends the broadcast.
[[maybe_unused]] int32_t keepData(intptr_t listAddress) {
    int32_t slot = gHost(SVC_DATA_ALLOC_SLOT, listAddress, TP_ID);
    if (slot < 0) return slot;
    // Read only after the slot is taken, because the service may just have created the list and
    // stored its address there.
    PlugDataList* list = *reinterpret_cast<PlugDataList**>(listAddress);
    PlugDataItem* item = &list->items[slot];
    if (gHost(SVC_DATA_ALLOC_BLOCK, reinterpret_cast<intptr_t>(item), 8) != 0) return -1;
    // At most 8 bytes are copied and no end mark is added: "BarsAndMenus" leaves "BarsAndM".
    std::memcpy(item->data, TP_NAME, std::strlen(TP_NAME) < 8 ? std::strlen(TP_NAME) : 8);
    return slot;
}

[[maybe_unused]] int32_t callServices(TpServiceProbe* probe) {
    auto arg = [](auto* p) { return reinterpret_cast<intptr_t>(p); };
    probe->findSlot = gHost(SVC_DATA_FIND_SLOT, 0, TP_ID);

    // The word carries the default in and the answer out.
    probe->yesNo = 1;
    gHost(SVC_DLG_ASK_YES_NO, arg("Weiter?"), arg(&probe->yesNo));

    double x = 1.5, y = 2.5;
    gHost(SVC_OUT_SET_OFFSET, arg(&x), arg(&y));
    gHost(SVC_OUT_GET_OFFSET, arg(&probe->offset[0]), arg(&probe->offset[1]));

    MenuItemRequest item{{1, sizeof(MenuItemRequest)}, 1, "Sonde", 1, 0};
    gHost(SVC_MENU_ADD_ITEM, 0, arg(&item));
    // The host writes the new command id over the position given in the request.
    probe->menuId = item.where;

    SvcBarRecord bar{{1, sizeof(SvcBarRecord)}, probe->bar, probe->barItem, {}};
    bar.value.i16 = 1;
    gHost(SVC_BAR_SET_PRESSED, arg(&bar), 0);
    // Cleared so that a 1 afterwards must come from the host and not from the request just sent.
    bar.value.i16 = 0;
    gHost(SVC_BAR_GET_PRESSED, arg(&bar), 0);
    probe->pressed = bar.value.i16;

    gHost(SVC_WIN_RESOURCE_STRING, 2339, arg(probe->resource));

    ServiceSettingsBlock block{{1, sizeof(ServiceSettingsBlock)}, "Probe", "Key", {"Wert"}};
    gHost(SVC_SETTINGS_SET_STRING, arg(&block), 0);
    // Overwrites the stored text, so "Wert" can only reappear if the host reads it back.
    std::memset(block.value.text, 'x', sizeof block.value.text);
    gHost(SVC_SETTINGS_GET_STRING, arg(&block), 0);
    std::memcpy(probe->setting, block.value.text, sizeof probe->setting);

    SvcDocRecord doc{{1, sizeof(SvcDocRecord)}, probe->document, nullptr, 0};
    probe->modified = gHost(SVC_DOC_SET_MODIFIED, arg(&doc), 0);

    void* block16 = nullptr;
    gHost(SVC_MEM_ALLOC, arg(&block16), 16);
    // -1 marks a failed allocation, which keeps it apart from a block that starts with zeros. The
    // bytes are read before the block is freed.
    probe->blockZero = block16 ? *static_cast<int32_t*>(block16) : -1;
    gHost(SVC_MEM_FREE, arg(block16), 0);

    gHost(SVC_DOC_OBJECT_COUNT, arg(probe->document), arg(&probe->objectCount));
    return 1;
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
            // Comes after the log line and the filled record, so a variant that declines still
            // shows its init call.
            if (const char* d = std::getenv("KAL_TEST_PLUGIN_DECLINE");
                d && !std::strcmp(d, TP_NAME))
                return 0x10000;
            return TP_INIT_ANSWER;
        }
        case PLUG_OP_EXIT:
            logCall("exit", 0);
            return 0;
        case PLUG_OP_MESSAGE:
            // The code arrives in a pointer-sized word and is cut to 32 bits before it is logged
            // or compared.
            logCall("message", uint32_t(a));
            if (uint32_t(a) == TP_MSG_ANSWER) return int32_t(b);
            if (uint32_t(a) == TP_MSG_KEEP_DATA) return keepData(b);
#ifdef TP_SERVICES
            if (uint32_t(a) == TP_MSG_CALL_SERVICES)
                return callServices(reinterpret_cast<TpServiceProbe*>(b));
            if (uint32_t(a) == TP_MSG_RELAY) {
                auto* relay = reinterpret_cast<TpRelay*>(b);
                // The host's answer travels in the relay, as the return value only says that the
                // call was made.
                relay->answer = gHost(relay->code, relay->p1, relay->p2);
                return 1;
            }
#endif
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
