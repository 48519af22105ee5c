// The export of every plug-in. It is compiled into the plug-in itself, not taken from the
// framework's archive, whose symbols the plug-in's link keeps to itself.
#include "plugins/framework/plugin_framework.h"

extern "C" __attribute__((visibility("default"))) int32_t plugin_entry(int32_t op, intptr_t arg,
                                                                       intptr_t data) {
    PfModule& m = pf_module();
    switch (op) {
        case PLUG_OP_INIT: {
            auto* record = reinterpret_cast<PlugInitRecord*>(data);
            if (!record) return 0;
            // Before the handler, so that it loads its strings in the user's language.
            m.languageOffset = PF_LANGUAGE_BLOCK * record->languageSet;
            m.host = reinterpret_cast<PlugHostService>(arg);
            m.toolkit = nullptr;
            m.debug = pf_traceSwitch();
            int16_t status = pf_plugin.init ? pf_plugin.init(m.host, record) : 0;
            // Asked even when the handler failed; the exit that follows frees what it made.
            int16_t recent = pf_checkHostVersion(4, 0, 0);
            return status != 0 || !recent ? 0 : 1;
        }
        case PLUG_OP_EXIT:
            if (pf_plugin.exit) pf_plugin.exit(arg, data);
            return 1;
        case PLUG_OP_MESSAGE:
            return pf_plugin.message ? pf_plugin.message(int32_t(arg), data) : 0;
        case PLUG_OP_INFO:
            if (pf_plugin.info) pf_plugin.info(arg, data);
            return 1;
        default:
            return 1;
    }
}
