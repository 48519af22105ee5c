// The job runner: one output job of the plot window from start to end, segment by segment and
// copy by copy through the object pass into the command language's writers; and the two short
// port jobs of the job bar, the cutting test and the move to the reference point.
#pragma once

#include <cstdint>

struct BusPlugObjDrawRecord;
struct Document;
struct DocObject;
struct WorldPoint;

// Messages and questions of the job runner (string resources).
enum : int {
    PLOT_STR_SPOOL_ERROR = 2036,
    PLOT_STR_CUT_AFTER_END = 2157,
};

// Results of plot_runJob.
enum : int32_t {
    PLOT_JOB_DONE = 0,
    PLOT_JOB_NO_GRID = -1,     // the segment grid was not computed
    PLOT_JOB_CANCELLED = -2,   // the job hook, the output or begin refused
    PLOT_JOB_PORT_ERROR = -3,  // the port or the spool file failed on a write
};

// The cutting test advances its place along by this much (mm) each time.
constexpr double PLOT_TEST_CUT_STEP = 25.0;

// Runs the job of doc (the plot window's private copy of the document) on the computed grid. What
// the job and its device have to tell the user waits beside the result in the output report
// (outrep_take, output/output_report.h), in the order it happened.
int32_t plot_runJob(Document* doc);
// Output units of one object, or of all objects the job outputs when obj is null.
int32_t plot_countUnits(Document* doc, DocObject* obj);
void plot_startProgress(Document* doc);
void plot_progressStep();
void plot_progressObject(DocObject* obj);
// enabledSegments and plotAllSegments from the enable matrix.
void plot_countEnabledSegments();
void plot_openCutList();
void plot_freeCutList();
// The cutting test: a 20 mm square with both diagonals at the test place.
void TestPlot(Document* doc);
// One move to the reference point (the job origin with useOrigin, else the window's corner).
void plot_moveToReference(Document* doc, int16_t useOrigin);

// The device-window positions (mm) that the job's points can reach over the segments it plots:
// along and across, each lowest and highest. False when it plots none.
bool plot_jobReach(double along[2], double across[2]);

// The segment and object pass.
void plot_plotSegment(Document* doc, int32_t column, int32_t row);
void plot_plotObjects(Document* doc);
void plot_plotPlacedObjects(Document* job, Document* placed);
void plot_plotObject(Document* doc, DocObject* obj, int16_t boxTest);
// The next object in plot order: flags 0x1 along a group's member chain, 0x4 from the group's
// first member, else the object list from the back. Null at the end.
DocObject* plot_nextObject(Document* doc, DocObject* obj, int32_t flags);
// A group member of the running job's document sent to the job (clipped unless the plot settings
// switch the box test off): 1 when a plotting job took it, 0 while none runs and while printing.
int plot_plotGroupMember(Document* doc, DocObject* member);
// The box of a plug-in object drawn for the job from its corners a and b (world mm, mirroring
// applied): in output, flags, the box where the writers would put it (mm of the device window),
// and the printer's sink while printing; in the plot preview the corners mirrored and turned
// as the job places them.
void plot_plugObjectBox(Document* doc, BusPlugObjDrawRecord* rec, WorldPoint* a, WorldPoint* b);
// 1 unless the object's restrictions keep it from the device.
int16_t plot_isOutputObject(DocObject* obj);
