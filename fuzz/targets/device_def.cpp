// The device definition file: its device list and every device's record.
#include "output/device_def.h"
#include "fuzz/fuzz_support.h"
#include "output/device.h"
#include "output/output_report.h"

void fuzz_deviceDef(const uint8_t* data, size_t size) {
    std::string path = fuzz_writeFile("plotter.def", data, size);
    dev_module().definitionFile = path;
    if (dev_loadPlotterList() == DEV_OK) {
        const DeviceModule& m = dev_module();
        FUZZ_CHECK(m.plotterCount >= 0 && m.plotterList);
        for (int i = 0; i < m.plotterCount && i < 64; ++i) {
            FUZZ_CHECK(m.plotterList[i].sectionOffset >= 0);
            FUZZ_CHECK(size_t(m.plotterList[i].sectionOffset) <= size);
            dev_loadDeviceRecord(m.plotterList[i].id, 0);
        }
        dev_freePlotterList();
    }
    dev_resetModule();
    // What the faulty values would tell the user goes with the run, which no one reads.
    outrep_take();
}
