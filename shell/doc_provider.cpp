/*
 * Fills a table of function pointers with the plug-in data list functions and hands it to the
 * document model, which can then copy, store, read and write that data through the table.
 */
#include "shell/doc_provider.h"

#include "core/message_bus.h"
#include "document/doc_plug_data_services.h"
#include "shell/plug_data.h"
#include "shell/plug_host.h"

void plug_installDocServices() {
    DocPlugDataServices plug{};
    plug.copyPlugData = plug_copyDataList;
    plug.freePlugData = [](PlugDataList** list) { plug_freeDataList(list); };
    plug.writePlugData = plug_writeDataList;
    plug.readPlugData = plug_readDataList;
    plug.plugDataItem = plug_dataListItem;
    plug.storePlugData = plug_storeData;
    // An id without a listener gives null, which the caller must expect.
    plug.findPluginOwner = [](int32_t plugId) -> MessageListener* {
        ListNode* node = plug_findListener(plugId);
        return node ? message_listener(node) : nullptr;
    };
    doc_installPlugDataServices(&plug);
}
