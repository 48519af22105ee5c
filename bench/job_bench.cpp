// A cutting job of 2 000 contour objects of 500 points, 3 copies along, from the plot document
// through the outline pass, the output geometry and the HP-GL writers into a spool file on a
// device with the HP-GL core language. Bytes per second are the spool file's bytes.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "cmdlang/binder.h"
#include "document/contour_object.h"
#include "document/document.h"
#include "document/object_geometry.h"
#include "document/objects.h"
#include "document_bench_support.h"
#include "output/device.h"
#include "output/job_runner.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_document.h"
#include "output/plot_state.h"
#include "output/port.h"
#include "output/segment_tiling.h"
#include "platform/fsys.h"

namespace {

// Times a complete job, from calc_segments over a copy of the document to the finished spool file.
// Before the loop a device definition is written, loaded and selected, a service table is
// installed whose file dialog answers with the spool path, and the document is filled with stars.
// The job's size, copies and device window are then set in the plot module, which plot_runJob
// works from. After the loop the objects, the services and the modules are released.
constexpr int kObjects = 2000;
constexpr int kPoints = 500;
constexpr int kColumns = 50;
// The stars have an outer radius of 2 and so are up to 4 across, which leaves gaps of about 2
// along and 0.5 across.
constexpr double kPitchAlong = 6.0, kPitchAcross = 4.5;

constexpr const char* kDevice =
    "PLOTTERMAX=10\nPOOLLEN=1024\nNAME=\"T\"\nID=1\nRESOLUTION=40\nWIDTH=1000\nHEIGHT=600\n"
    "XOFFSET=0\nYOFFSET=0\nFLAGS=0\nOPTIONS=1\nPENCOUNT=1\nSTRINIT=\"IN;\"\nSTREND=\"SP0;\"\n"
    "CMDLANGUAGE=23\n";

// At namespace scope because the dialog lambda captures nothing and still has to reach the path.
std::string gSpool;

void BM_JobIntoAnHpglSpoolFile(benchmark::State& state) {
    kalbench::DocumentScratch scratch("job-bench");
    if (scratch.dir.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string& dir = scratch.dir;
    plot_initModule();
    port_initModule();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before dev_loadPlotterList needs it.
    std::ofstream(dir + "/plotter.def", std::ios::binary) << kDevice;
    dev_module().definitionFile = dir + "/plotter.def";
    gSpool = dir + "/JOB.SPO";
    OutputServices services{};
    services.version = OUTPUT_SERVICES_VERSION;
    services.size = sizeof services;
    services.bindWriters = cmdl_bindWriters;
    // Stands in for the dialog without opening one: it fills in the spool path and returns 2, or 1
    // if the path cannot be split.
    services.saveFileDialog = [](FileSpec* file, int, int, const char*) {
        return fsys_splitPath(gSpool.c_str(), file) == 0 ? 2 : 1;
    };
    output_installServices(&services);
    // The order matters: the list first, then the record, then the selection. A failing step keeps
    // the later ones from running.
    if (dev_loadPlotterList() != DEV_OK || dev_loadDeviceRecord(1, 0) < 0 ||
        dev_selectDevice(1, 1, 1) != 1) {
        state.SkipWithError("device T not loaded");
        return;
    }

    auto doc = std::make_unique<Document>();
    doc_initRecord(doc.get(), DOC_F_NEW);
    doc->viewFlags &= ~VIEW_F_SCREEN;
    for (int k = 0; k < kObjects; ++k) {
        contour_newObject(doc.get());
        // contour_newObject returns the new object through the document's selection.
        DocObject* obj = doc->selection;
        contour_loadObjectExtent(doc.get(), obj, kalbench::starPath(kPoints, 1.0, 2.0, 2.0), 0,
                                 nullptr);
        obj->posX = (k % kColumns) * kPitchAlong;
        obj->posY = (k / kColumns) * kPitchAcross;
        obj_rebuild(obj);
    }

    PlotModule& m = plot_module();
    const DeviceRecord& device = *dev_module().deviceRecord;
    PlotState& s = m.plotState;
    // 50 columns x 6 give a length of 300, and 2000 / 50 = 40 rows x 4.5 give a width of 180.
    s.jobLength = s.naturalLength = kColumns * kPitchAlong;
    s.jobWidth = s.naturalWidth = (kObjects / kColumns) * kPitchAcross;
    s.scale = 1;
    m.copiesAlong = 3;
    m.copyGapAlong = 5;
    m.deviceWindow[0] = device.height;
    m.deviceWindow[3] = device.width;
    m.optSpoolFile = 1;
    dev_module().plotterSettings.options = device.options;

    int64_t bytes = 0;
    for (auto _ : state) {
        // The job runs on a copy, so the source document serves every iteration. The copy is freed
        // after a failed job too.
        calc_segments(doc.get(), 1);
        Document* job = plot_copyDocument(doc.get());
        if (plot_runJob(job) != PLOT_JOB_DONE) state.SkipWithError("the job failed");
        plot_freeDocument(job);
        bytes += int64_t(std::filesystem::file_size(gSpool));
    }
    state.SetBytesProcessed(bytes);
    state.counters["spool_bytes"] = double(bytes) / double(state.iterations());

    // Deletes from the head and reads firstObject again each time, so no pointer to a deleted
    // object is followed.
    while (doc->firstObject)
        obj_delete(doc.get(), doc->firstObject, 0, 1);
    // The table is a local of this function and is uninstalled before it goes out of scope.
    output_installServices(nullptr);
    port_resetModule();
    plot_cleanupModule();
    dev_resetModule();
    cmdl_resetModule();
}
BENCHMARK(BM_JobIntoAnHpglSpoolFile)->Unit(benchmark::kMillisecond);

}  // namespace
