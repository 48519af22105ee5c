/*
 * Keeps the one tablet record of the program and connects its values, and the serial values of the
 * tablet port, to the settings keys. Binding hands over addresses inside the static record and the
 * port block, and unbinding names the same memory.
 */
#include "nodeedit/tablet.h"

#include "core/program_settings.h"
#include "output/port.h"

namespace {

TabletModule gModule;

}  // namespace

TabletModule& digi_module() {
    return gModule;
}

int digi_bindSettings() {
    TabletModule& m = gModule;
    cfg_bindInt("TAB_ID", &m.tabletType);
    cfg_bindCompanion("TAB_ID", &m.tabletConfigured);
    cfg_bindDouble("TAB_WIDTH", &m.tabletWidth);
    cfg_bindDouble("TAB_HEIGHT", &m.tabletHeight);
    cfg_bindDouble("TAB_RES", &m.tabletResolution);
    // The tablet's own values are bound above this point, so a missing port block costs only the
    // serial keys.
    PortBlock* block = port_block();
    if (!block) return DIGI_ERR_NO_PORT_BLOCK;
    PortSettings& port = block->tabletPort;
    cfg_bindInt("TAB_BAUDRATE", &port.baudIndex);
    cfg_bindInt("TAB_DATABITS", &port.dataBitsIndex);
    cfg_bindInt("TAB_STOPBITS", &port.stopBitsIndex);
    cfg_bindInt("TAB_PARITY", &port.parityIndex);
    cfg_bindShort("TAB_HARDPROT", &port.hardwareHandshake);
    cfg_bindCompanion("TAB_HARDPROT", &port.ctsHandshake);
    cfg_bindInt("TAB_PORT", &port.comIndex);
    return 0;
}

void digi_unbindSettings() {
    cfg_unbindRange(&gModule, sizeof gModule);
    if (PortBlock* block = port_block())
        cfg_unbindRange(&block->tabletPort, sizeof block->tabletPort);
}

void digi_setDefaultSerialSettings() {
    PortBlock* block = port_block();
    if (!block) return;
    // The common values come first, so each type below names only its differences: type 5 keeps
    // baud index 8 and data bits index 3 but ends with stop bits 0 and parity 2. The type must be
    // set before the call.
    PortSettings& p = block->tabletPort;
    p.baudIndex = 8;
    p.dataBitsIndex = 3;
    p.stopBitsIndex = 2;
    p.parityIndex = 0;
    p.hardwareHandshake = 1;
    p.ctsHandshake = 0;
    switch (gModule.tabletType) {
        case 1:  // GTCO
            p.baudIndex = 9;
            break;
        case 4:  // Summagraphics
            p.dataBitsIndex = 2;
            p.parityIndex = 1;
            break;
        case 5:  // SummaSketch
            p.stopBitsIndex = 0;
            p.parityIndex = 2;
            break;
        case 7:  // Aristo 5-button: XON/XOFF
            p.stopBitsIndex = 0;
            p.hardwareHandshake = 0;
            break;
        case 8:
            p.parityIndex = 2;
            break;
        default:
            break;
    }
}
