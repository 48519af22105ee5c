// What the document model asks of the running output job (the output library fills it).
#pragma once

#include "document/doc_service_types.h"

constexpr int32_t DOC_JOB_SERVICES_VERSION = 2;

struct DocJobServices {
    int32_t version = DOC_JOB_SERVICES_VERSION;
    int32_t size = int32_t(sizeof(DocJobServices));

    // Around a spline run drawn for output: the running job's plot state learns that a curve run
    // is active and when its last step comes, and the current writers' job hook gets phase 6 (run
    // begins) and 7 (run ends). Without: the job hears nothing of the run.
    void (*setCurveRun)(int16_t active, int16_t lastStep);
    void (*jobHook)(Document* doc, int32_t phase);

    // Output: the next object in output order (the running job's choice); flags 4 the first
    // member of the given group, 1 the next along its chain. Without: list and chain order.
    DocObject* (*nextOutputObject)(Document* doc, DocObject* obj, int32_t flags);

    // Non-zero while a print job draws, with its drawing context, its value and its device
    // (1 GDI, 2 PostScript); markPrintedObject sets or clears the print state's bit 0x4. Without:
    // nothing is printing.
    int (*printState)(void** context, int32_t* value, int32_t* device);
    void (*markPrintedObject)(int16_t on);

    // The running output job: the address of its program-wide aborted flag, read at every point;
    // whether it draws its legend now; whether it segments between elements. Without: never
    // aborted, no legend, no segmenting.
    const int16_t* (*plotAbortFlag)();
    int (*plotDrawsLegend)();
    int (*plotSegmentsElements)();

    // While the job segments between elements: non-zero when the object (a text: its line
    // textLine) is not drawn in the current segment. Without: every object is drawn.
    int32_t (*skipObjectInSegment)(Document* doc, DocObject* obj, int32_t textLine,
                                   int32_t textLineCount);

    // The measured extent (top, left, bottom, right) of the object or text line for segmented
    // output, and one unit of job progress. Without: nothing is recorded or counted.
    void (*recordObjectExtent)(Document* doc, DocObject* obj, const float extent[4],
                               int32_t textLine, int32_t textLineCount);
    void (*plotProgressStep)();

    // A group member sent to the running output job (clipped unless the plot settings switch it
    // off): non-zero when a job took it. Without: no job runs and the member is drawn.
    int (*plotGroupMember)(Document* doc, DocObject* member);

    // A plug-in object drawn during output or in the plot preview: the running job turns the two
    // corners (world millimetres, mirroring applied) into the record's flags, box, printer
    // context and rotation; in the preview it mirrors and turns the corners as the job does.
    // Without: output boxes carry the millimetres as they are, and the preview is drawn as the
    // screen is.
    void (*plugObjectJobBox)(Document* doc, BusPlugObjDrawRecord* rec, WorldPoint* a,
                             WorldPoint* b);

    // The name of the current printer (printer set) or plotter into out. Without: none (empty).
    void (*deviceName)(int16_t printer, char* out, int32_t size);

    // While a running job plots: non-zero when its settings leave the sign frame out. Without: 0.
    int (*plotLeavesOutSignFrame)();

    // An image on the print device in its rectangle (four doubles, millimetres). Without: -1.
    int (*printBitmap)(BitmapHandle* image, const double placement[4]);
};

// Installs a copy of the record; null takes every entry away. 0; SERVICES_ERR_LAYOUT for a record
// of another version or size, which changes nothing.
int doc_installJobServices(const DocJobServices* services);
// The installed record; every entry is null before the first install.
const DocJobServices& doc_jobServices();
inline const DocJobServices& docsvc_record(const DocJobServices*) {
    return doc_jobServices();
}
