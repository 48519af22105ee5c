// The plug-in's answers when the host hands printing or plotting over to it.
#include <string>

#include "core/messages.h"
#include "platform/text.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_ps_setup.h"

namespace {

// Print steps taken over: device, document and page begin and end, and raw output.
constexpr int32_t kPrintHooks = 0xBF;
// The host's seven port functions become no-ops; writes and the extra function come to us.
constexpr int32_t kPlotPorts = 0x1FF;
constexpr int32_t kPrintSetupBase = 0x69C;
constexpr int32_t kPlotSetupBase = 0x1C;
constexpr int32_t kPlotSetupMarkers = 0x20;
constexpr int32_t STR_NAME = 25;

// Host bits of the set-up answers for the driver's flags.
struct FlagBit {
    uint32_t driver;
    int32_t host;
};
constexpr FlagBit kPrintBits[] = {
    {DRV_FLAG_ENDLESS_LENGTH, 0x1},   {DRV_FLAG_AUTO_FEED, 0x2},
    {DRV_FLAG_OFFER_CUT_OFF, 0x20},   {DRV_FLAG_OFFER_AUTO_FEED, 0x100},
    {DRV_FLAG_OFFER_END_FEED, 0x800},
};

DriverRecord* currentDriver() {
    JobContext* job = rip_job();
    job->driverRecord = drv_handOut(job->driverIndex);
    return job->driverRecord;
}

}  // namespace

std::string rip_deviceName(const DriverRecord* driver) {
    char name[PF_STRING_ROOM] = {};
    pf_loadString(STR_NAME, name);
    std::string text = name;
    if (driver && driver->name) text += std::string(" - ") + driver->name;
    return text;
}

int32_t rip_answerPrintHooks(BusPrintHooksRecord* record) {
    if (record) record->steps = kPrintHooks;
    return 0;
}

int32_t rip_answerPlotPorts(BusPlotPortsRecord* record) {
    if (record) record->functions = kPlotPorts;
    return 0;
}

int32_t rip_answerPrintSetup(BusPrintSetupRecord* record) {
    JobContext* job = rip_job();
    const DriverRecord* d = currentDriver();
    if (!record || !d) return 0;
    record->paperWidth = d->widthMm;
    record->paperHeight = d->heightMm;
    record->xScale = job->resolutionX;
    record->yScale = job->resolutionY;
    int32_t flags = kPrintSetupBase;
    for (const FlagBit& b : kPrintBits)
        if (d->flags & b.driver) flags |= b.host;
    if (d->modeListText) flags |= 0x40;
    record->flags = flags;
    const std::string name = rip_deviceName(d);
    text_copy(record->deviceName, sizeof record->deviceName, name);
    text_copy(job->caption, sizeof job->caption, name);
    return 0;
}

int32_t rip_answerPlotSetup(BusPlotSetupRecord* record) {
    JobContext* job = rip_job();
    const DriverRecord* d = currentDriver();
    if (!record || !d) return 0;
    record->deviceId = d->cutterId;
    record->width = d->widthMm;
    // Without automatic feed the job's labels take their height from the sheet.
    record->height = d->heightMm - ((d->flags & DRV_FLAG_AUTO_FEED) ? 0.0 : rip_labelHeight());
    int32_t flags = kPlotSetupBase;
    if (job->flags & JOB_FLAG_MARKERS) flags |= kPlotSetupMarkers;
    if (d->flags & DRV_FLAG_ENDLESS_LENGTH) flags |= 0x1;
    if (d->flags & DRV_FLAG_AUTO_FEED) flags |= 0x2;
    record->flags = flags;
    return 0;
}
