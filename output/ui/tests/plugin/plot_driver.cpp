/*
 * Lets a test steer a plug-in and see what the host sent it. plugin_entry stores the host's
 * service pointer at init and passes messages to onMessage, which takes the script's address, then
 * answers plot-driver messages from that script and counts them there. Port bytes go on to
 * onWrite. Both pointers are shared file state, so init has to come before PD_MSG_CALL, and
 * PD_MSG_SCRIPT before the plot-driver messages.
 */
#include "plot_driver.h"

#include <cstring>

namespace {

PlugHostService gHost = nullptr;
PdScript* gScript = nullptr;

// Returns the full n even when the buffer takes less, so the caller sees a complete write: with
// 8190 bytes stored, a record of 5 adds 2 and returns 5.
int32_t onWrite(const BusBytesRecord* r) {
    const int32_t n = r->length ? r->length : int32_t(std::strlen(r->bytes));
    gScript->writes += 1;
    gScript->zeroCounts += r->length == 0;
    const int32_t room = int32_t(sizeof gScript->written) - gScript->writtenLength;
    const int32_t take = n < room ? n : room;
    std::memcpy(gScript->written + gScript->writtenLength, r->bytes, size_t(take));
    gScript->writtenLength += take;
    return n;
}

int32_t onMessage(uint32_t code, intptr_t data) {
    if (code == PD_MSG_SCRIPT) {
        gScript = reinterpret_cast<PdScript*>(data);
        return 1;
    }
    if (code == PD_MSG_CALL) {
        auto* call = reinterpret_cast<PdCall*>(data);
        call->result = gHost(call->code, call->p1, call->p2);
        return 1;
    }
    // Until a script is handed over, or after a null one, plot-driver messages are answered 0 and
    // touch nothing.
    if (!gScript) return 0;
    switch (code) {
        case MSG_PLOT_DRIVER_QUERY:
            gScript->queries += 1;
            if (!gScript->claim) return 0;
            *reinterpret_cast<int32_t*>(data) = PD_ID;
            return 1;
        case MSG_PLOT_DRIVER_SETUP: {
            gScript->setups += 1;
            auto* r = reinterpret_cast<BusPlotSetupRecord*>(data);
            r->flags = gScript->setupFlags;
            r->deviceId = gScript->deviceId;
            r->width = gScript->width;
            r->height = gScript->height;
            return 1;
        }
        case MSG_PLOT_DRIVER_PORTS:
            gScript->portQueries += 1;
            reinterpret_cast<BusPlotPortsRecord*>(data)->functions = gScript->takeover;
            return gScript->portsAnswer;
        case MSG_PLOT_DRIVER_RELEASE:
            gScript->releases += 1;
            return 0;
        case MSG_PLOT_PORT_WRITE:
            return onWrite(reinterpret_cast<const BusBytesRecord*>(data));
        case MSG_PLOT_PORT_EXTRA:
            gScript->extras += 1;
            return 1;
        default:
            return 0;
    }
}

}  // namespace

extern "C" int32_t plugin_entry(int32_t op, intptr_t a, intptr_t b) {
    switch (op) {
        case PLUG_OP_INIT: {
            gHost = reinterpret_cast<PlugHostService>(a);
            auto* record = reinterpret_cast<PlugInitRecord*>(b);
            record->id = PD_ID;
            // Eleven bytes: ten letters and the closing NUL.
            std::memcpy(record->name, "PlotDriver", 11);
            record->version = 0x100;
            record->mask = int32_t(PD_MASK);
            record->priority = 10;
            return 1;
        }
        case PLUG_OP_MESSAGE:
            return onMessage(uint32_t(a), b);
        default:
            return 0;
    }
}
