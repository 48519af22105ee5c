// The plot module: the state of the plot window and of the running output job, the plot window's
// options, and the job values kept in the settings, all in one record of the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/contour.h"
#include "output/output_report.h"
#include "platform/fsys.h"
#include "platform/unique_fd.h"

struct Document;
struct SegmentPageBuffer;
struct BandFillState;
struct PathCacheState;
struct ComboItem;
struct ColourEntry;

// PlotState flags.
enum : uint32_t {
    PLOT_F_NO_BOX_TEST = 0x1,
    PLOT_F_PATH_CACHE = 0x2,
    PLOT_F_PATH_CACHE_STATE = 0x8,
    PLOT_F_DOCUMENT_COORDS = 0x10,
    PLOT_F_LEGEND = 0x20,
    PLOT_F_PLUGIN_Y_DOWN = 0x40,
    PLOT_F_REGISTRATION_MARKS = 0x80,
    PLOT_F_CUT_MARKS = 0x100,
    PLOT_F_PLUGIN_200 = 0x200,
    PLOT_F_PLUGIN_400 = 0x400,
};

struct PlotState {
    uint32_t flags;
    Document* sourceDocument;
    Document* jobDocument;
    int16_t legendOn;
    FileSpec legendFile;
    int16_t initFileOn;
    FileSpec initFile;
    int16_t initFileExtra;
    int32_t legendLevel;  // 0..4, 0 = no plot legend (settings key MEASURE)
    uint8_t writerState[2];
    int32_t deviceInts[6];
    int16_t curveRunActive;
    int16_t curveRunLastStep;
    int32_t replayLoopState;
    int16_t drawEndsClipped;
    double marginAcrossEnd;
    double marginAlongStart;
    double marginAcrossStart;
    double marginAlongEnd;
    double boxTolerance;
    double lastColumnTolerance;
    double arcMinAngle;
    double fillDistance;
    double weedFrameDistance;
    int16_t objectsAtOrigin;
    int16_t segmentBetweenElements;
    int16_t showObjects;
    int32_t returnPos;
    double jobOriginX;
    double jobOriginY;
    double naturalLength;
    double naturalWidth;
    double jobLength;
    double jobWidth;
    double pieceLength;
    double pieceWidth;
    double usableLength;
    double usableWidth;
    int32_t columns;
    int32_t rows;
    int32_t enabledSegments;
    int32_t currentColumn;
    int32_t currentRow;
    int32_t segmentsPlotted;
    int16_t plotAllSegments;
    void* segmentRects;
    int32_t progressDone;
    int32_t progressUnits;
    int32_t progressTotal;
    double cutBase;
    int32_t cutCount;
    int32_t* cutList;
    int16_t portError;
    double scale;
    double testCutOffset;
    PathCacheState* pathCache;  // the running job's path capture and cache, null between jobs
    SegmentPageBuffer* segmentPages;
    void* dialectData;
    // Set: the job's extent is the output window alone, without the default margin of that axis.
    int16_t keepMarginX;
    int16_t keepMarginY;
};

struct PlotWindowData {
    void* window;  // the plot window, null while closed
    Document* plotDocument;
    void* optionBar;
    void* jobBar;
    int16_t previewTop, previewLeft, previewBottom, previewRight;
    int16_t dragging;
    int16_t pressV, pressH;
    int16_t lastV, lastH;
    int32_t dragMode;  // 0 undecided or a click, 10 move drag, 11 size drag
    double weedFrameDistanceSetting;
    int32_t objectSetChoice;
    int32_t toolChoice;
    // The tool table.
    FileSpec toolListFile;  // an empty name means none
    int32_t firstColour;
    int32_t documentColoursEnd;
    int32_t colourCount;
    ComboItem* colourEntries;
    ColourEntry* colourRecords;
    int32_t* colourTools;
    int32_t toolCount;
    ComboItem* toolEntries;
    int32_t currentTool;  // default tool, 0-based
};

// The plot module's record, one for the program's run.
struct PlotModule {
    PlotState plotState;

    // Bytes of the spool or output file not yet written, and the file they belong to: the writers
    // send a few bytes per command, so the file gets them in large pieces.
    std::vector<char> spoolBuffer;
    int spoolBufferFd = -1;
    // The output file open now when it is a plain file (a partial one is removed), and the
    // system's error number of the first write to it that failed (0 none).
    std::string spoolPath;
    int spoolErrno = 0;
    // The output file's descriptor, which the plotter port's handle names while it is open.
    UniqueFd spoolOutput;
    PlotWindowData plotWindowData;

    // Options of the plot window.
    int16_t optMirror = 0, optRotate = 0, optFill = 0, optWeedFrame = 0, optSpoolFile = 0;
    int32_t plotQuality = 5;
    int32_t copiesAlong = 1, copiesAcross = 1;
    double copyGapAlong = 0, copyGapAcross = 0, originX = 0, originY = 0;
    double plotOverlapAlong = 0, plotOverlapAcross = 0;
    double mediaLength = 0, mediaWidth = 0;
    // The extent of all copies with their margins and gaps (mm), kept by plot_updateJobTotals.
    double jobTotalLength = 0, jobTotalWidth = 0;
    int16_t jobRunning = 0, abortRequested = 0, moveToOriginOnly = 0, sendActive = 0;
    int16_t printMode = 0;  // 1: the output goes to the desktop's printer, not to the device
    int16_t plotPartOnly = 0;
    int16_t cutSegmentBordersAlong = 0, cutSegmentBordersAcross = 0;
    int32_t pageCount = 0;

    // Job values kept in the settings: the spool file record (its directory is SPOOLDIR), the
    // point limit of PostScript printing, the segment-mark option and the marker size.
    FileSpec spoolFile = {};
    int32_t psLimit = 1000;
    int32_t segmentMarkOnZero = 0;
    // The size of the registration marks that marker-reading cutters look for (mm).
    double markerSize = 1.5;

    // The running job's plotting step (mm): the device's QUALFAKT / plotQuality, set by the job
    // runner and the quality setting; curves and circles of marks are flattened with it.
    double plotStep = 0;

    // Where the current segment and copy lie (mm), kept by the segment pass: the segment
    // rectangle of the grid, the device-window position of its lower left corner (along,
    // across), and the origin of the copy being plotted in job coordinates. A job point (along,
    // across) reaches the device window at (along - segRect.left + segOffsetAlong,
    // across - segRect.bottom + segOffsetAcross).
    Box segRect = {};
    double segOffsetAlong = 0, segOffsetAcross = 0;
    double copyOffsetAlong = 0, copyOffsetAcross = 0;

    // The segment grid's enable matrix (columns x rows, entry column + row x columns; non-zero:
    // the user chose the segment, all zero: every segment is plotted) and the grid size of the
    // last allocation, which keeps the user's choice while the grid stays or changes.
    int16_t* segmentEnable = nullptr;
    int32_t gridColumns = 0, gridRows = 0;

    // The output geometry: the rectangle lines are clipped against (the copy window, the segment
    // or the device window; none: nothing is clipped), its tolerance, the last transformed point
    // given to the move or line slot (across, along) with its outcode, and the countdown to the
    // next event pump.
    const Box* clipRect = nullptr;
    // The clip window a plug-in set through the host's services; clipRect points here then.
    Box serviceClip = {};
    double clipTolerance = 0.05;
    double lastOutPoint[2] = {};
    int32_t lastOutcode = 0;
    int32_t pumpCountdown = 0;

    // The band fill of the running job (null without the fill option).
    BandFillState* bandFill = nullptr;
    // Objects the path cache has captured since the module started.
    int64_t capturedObjects = 0;

    // The device window the plot window keeps (mm): top, left, bottom, right.
    double deviceWindow[4] = {};
    // Output goes into output files rather than to the port.
    int16_t outputToFile = 0;

    // What the output side has to tell the user, until the command layer takes it, each report as
    // often as it happened; what was kept before the module's start stays.
    UserReports report{{}, true};

    // Between plot_initModule and plot_cleanupModule.
    bool started = false;
};

// The module's record; it always exists, with its start values outside plot_initModule ..
// plot_cleanupModule.
PlotModule& plot_module();
// Strings of the stop question.
enum : int { RES_STR_PLOT_STOP = 2116, RES_STR_PLOT_INTERRUPT = 2117, RES_STR_PLOT_GO_ON = 2118 };
// Before the program ends or the plot window closes: while a job or a file sending runs, asks
// whether to stop it, and asks the job to stop on "Unterbrechen". 1 when nothing runs or it was
// asked to stop, 0 when the user lets it go on.
int16_t plot_askStopJob(Document* doc);
// The module's plot state; null while the module is not started.
PlotState* plot_state();

// Starts the module: the plot state and the plot window data zeroed, the plot state's start
// values, every other field at its start value but the report. 1; a started module stays as it
// is.
int16_t plot_initModule();
// Frees what the module holds, ends the settings bindings into it and puts every field back to
// its start value. 1.
int plot_cleanupModule();
