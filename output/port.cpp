#include "output/port.h"

#include <new>

#include "core/program_settings.h"
#include "output/device.h"

namespace {

PortBlock* gBlock = nullptr;

}  // namespace

PortBlock* port_block() {
    return gBlock;
}

int port_initModule() {
    if (!gBlock) {
        gBlock = new (std::nothrow) PortBlock;
        if (!gBlock) return PORT_ERR_NO_BLOCK;
    }
    dev_module().plotterSettings.port.handle = -1;
    return 0;
}

int port_cleanupModule() {
    if (gBlock) {
        cfg_unbindRange(gBlock, sizeof *gBlock);
        delete gBlock;
        gBlock = nullptr;
    }
    return 0;
}
