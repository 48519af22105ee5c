#include "nodeedit/tablet.h"

#include "core/program_settings.h"
#include "output/port.h"

TabletType tabletType = TABLET_NONE;
int16_t tabletConfigured = 0;
double tabletWidth = 300.0;
double tabletHeight = 300.0;
double tabletResolution = 0.0;
double tabletUnit = 0.0;
int16_t tabletFiveButton = 0;
TabletSample tabletSample = {};
int32_t* tabletButton = nullptr;
int32_t* tabletX = nullptr;
int32_t* tabletY = nullptr;

int digi_bindSettings() {
    cfg_bindInt("TAB_ID", &tabletType);
    cfg_bindCompanion("TAB_ID", &tabletConfigured);
    cfg_bindDouble("TAB_WIDTH", &tabletWidth);
    cfg_bindDouble("TAB_HEIGHT", &tabletHeight);
    cfg_bindDouble("TAB_RES", &tabletResolution);
    if (!portBlock) return -1;
    PortSettings& port = portBlock->tabletPort;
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
    cfg_unbindRange(&tabletType, sizeof tabletType);
    cfg_unbindRange(&tabletConfigured, sizeof tabletConfigured);
    cfg_unbindRange(&tabletWidth, sizeof tabletWidth);
    cfg_unbindRange(&tabletHeight, sizeof tabletHeight);
    cfg_unbindRange(&tabletResolution, sizeof tabletResolution);
    if (portBlock) cfg_unbindRange(&portBlock->tabletPort, sizeof portBlock->tabletPort);
}
