/*
 * Holds the one device module state that the other functions here read and change: the device
 * list, the current device's definition record and the user's settings. Selecting a device looks
 * up its id in the list, then copies defaults from whatever definition the record holds at that
 * moment, so the record has to describe that device beforehand. The free double values are reached
 * through one bounds check, and an init file is streamed through the bound port writer.
 */
#include "output/device.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <string>

#include "output/output_report.h"
#include "output/output_writers.h"
#include "platform/fsys.h"
#include "platform/unique_fd.h"

namespace {

DeviceModule gModule;

}  // namespace

int dev_findDevice(int id) {
    if (!gModule.plotterList) return -1;
    for (int i = 0; i < gModule.plotterCount; ++i)
        if (gModule.plotterList[i].id == id) return i;
    return -1;
}

int dev_resultMessage(int result) {
    return result == DEV_ERR_NO_FILE ? RES_STR_NO_DEFINITION_FILE : 0;
}

DeviceModule& dev_module() {
    return gModule;
}

void dev_resetModule() {
    gModule = DeviceModule{};
}

void dev_resetDeviceRecord(DeviceRecord* record) {
    if (!record) return;
    // The buffer is set aside with its length because the assignment below puts every field back
    // to its default; the configured pool size thus outlives the reset.
    std::vector<char> pool = std::move(record->pool);
    int32_t poolLen = record->poolLen;
    *record = DeviceRecord{};
    record->poolLen = poolLen;
    pool.assign(size_t(poolLen > 3 ? poolLen : 3), 0);
    // The block is 3 bytes long: two for the size and one NUL, so the empty text starts at index 2
    // and poolUsed starts at 3.
    pool[0] = 3;  // block size of the shared empty string, low byte first
    record->pool = std::move(pool);
    // Taken only after the pool is back in the record, since assign may have moved the buffer.
    const char* empty = &record->pool[2];
    record->strInit = record->strInitCut = record->strInitDraw = empty;
    record->strEnd = record->strAbort = record->strPenUp = record->strPenDown = empty;
    record->strSpoolExt = empty;
    // The user copy of the double values lived in the pool.
    gModule.plotterSettings.userDoubles = nullptr;
}

int dev_selectDevice(int id, short copyPort, short copyPlot) {
    DeviceModule& m = gModule;
    int index = id == -1 ? (m.plotterList && m.plotterCount > 0 ? 0 : -1) : dev_findDevice(id);
    if (index < 0) return 0;
    m.currentDeviceId = m.plotterSettings.id = m.plotterList[index].id;
    m.currentDeviceIndex = index;
    const DeviceRecord* d = m.deviceRecord;
    // Without a record the device still becomes current, but port and plot settings keep their old
    // values.
    if (!d) return 1;
    PlotterSettings& s = m.plotterSettings;
    if (copyPort) {
        PortSettings& p = s.port;
        p.kind = d->portType;
        p.flags = d->comFlags;
        p.baudIndex = d->baudRate;
        p.dataBitsIndex = d->dataBits;
        p.stopBitsIndex = d->stopBits;
        p.parityIndex = d->parity;
        // Either flag turns the handshake on; with only DEV_F_CTS_HANDSHAKE (0x4) set, both
        // hardwareHandshake and ctsHandshake become 1.
        p.hardwareHandshake = (d->flags & (DEV_F_HW_HANDSHAKE | DEV_F_CTS_HANDSHAKE)) ? 1 : 0;
        p.comIndex = d->port;
        p.ctsHandshake = (d->flags & DEV_F_CTS_HANDSHAKE) ? 1 : 0;
        p.xonChar = static_cast<signed char>(d->xonChar);
        p.xoffChar = static_cast<signed char>(d->xoffChar);
    }
    if (copyPlot) {
        s.xOffset = d->xOffset;
        s.yOffset = d->yOffset;
        s.width = d->width;
        s.height = d->height;
        s.cut = (d->flags & DEV_F_CAN_CUT) ? 1 : 0;
        s.options = d->optionsDefault;
        s.usePlotterWindow = (d->flags & DEV_F_QUERY_WINDOW) ? 1 : 0;
        s.yStripeDist = (d->options & DEV_OPT_AUTO_TRANSPORT) ? 20.0 : 0.0;
        s.speed = d->defSpeed;
        s.accel = d->defAccel;
        for (int i = 0; i < 6; ++i)
            s.rint[i] = d->rint[i];
        s.flags = d->flags;
        // Resetting the record nulls userDoubles, so the defaults are copied only once a new block
        // has been assigned.
        if (d->dblCount > 0 && d->dblValues && s.userDoubles)
            for (int i = 0; i < d->dblCount; ++i)
                s.userDoubles[i] = d->dblValues[i];
    }
    return 1;
}

int dev_sendInitFile(PortSettings* port, const FileSpec& file) {
    char path[PATH_MAX];
    auto portWrite = output_writers().portWrite;
    if (portWrite && fsys_joinPath(&file, path, sizeof path) == 0) {
        UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
        char chunk[512];
        // Starts as failure, so a file that does not open ends at the message; only a read of 0,
        // the end of the file, counts as success.
        ssize_t got = -1;
        while (fd.valid()) {
            got = ::read(fd.get(), chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            for (ssize_t i = 0; i < got; ++i)
                portWrite(port, &chunk[i], 1);
        }
        if (got == 0) return 1;
    }
    outrep_keep(RES_STR_INIT_FILE_FAILED);
    return 0;
}

namespace {

double* userDouble(int n) {
    const DeviceRecord* d = gModule.deviceRecord;
    double* values = gModule.plotterSettings.userDoubles;
    // With dblCount 3, n may be 0 to 2.
    if (!d || !values || n < 0 || n >= d->dblCount) return nullptr;
    return values + n;
}

}  // namespace

double dev_getDblValue(int n) {
    const double* v = userDouble(n);
    return v ? *v : 0.0;
}

int dev_setDblValue(int n, double v) {
    double* slot = userDouble(n);
    if (!slot) return -1;
    *slot = v;
    return 0;
}
