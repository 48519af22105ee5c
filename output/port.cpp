#include "output/port.h"

#include <new>

#include "core/program_settings.h"
#include "output/device.h"

PortBlock* portBlock = nullptr;

int port_initModule() {
    if (!portBlock) {
        portBlock = new (std::nothrow) PortBlock;
        if (!portBlock) return -10;
    }
    plotterSettings.port.handle = -1;
    return 0;
}

int port_cleanupModule() {
    if (portBlock) {
        cfg_unbindRange(portBlock, sizeof *portBlock);
        delete portBlock;
        portBlock = nullptr;
    }
    return 0;
}
