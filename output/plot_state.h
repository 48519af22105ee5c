// The program-wide state of the plot window and of the running output job, the plot window's
// options, and the job values kept in the settings.
#pragma once

#include <cstdint>

#include "core/contour.h"
#include "platform/fsys.h"

struct Document;
struct SegmentPageBuffer;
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
    void* pathCache;
    SegmentPageBuffer* segmentPages;
    void* dialectData;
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

// Null outside plot_initModule .. plot_cleanupModule.
extern PlotState* plotState;
extern PlotWindowData* plotWindowData;

// Options of the plot window.
extern int16_t optMirror, optRotate, optFill, optWeedFrame, optSpoolFile;
extern int32_t plotQuality;
extern int32_t copiesAlong, copiesAcross;
extern double copyGapAlong, copyGapAcross, originX, originY, plotOverlapAlong, plotOverlapAcross;
extern double mediaLength, mediaWidth;
extern int16_t jobRunning, abortRequested, moveToOriginOnly, sendActive, plotPartOnly;
extern int16_t cutSegmentBordersAlong, cutSegmentBordersAcross;
extern int32_t pageCount;

// Job values kept in the settings: the spool file record (its directory is SPOOLDIR), the point
// limit of PostScript printing and the segment-mark option.
extern FileSpec spoolFile;
extern int32_t psLimit;
extern int32_t segmentMarkOnZero;

// The running job's plotting step (mm): the device's QUALFAKT / plotQuality, set by the job runner
// and the quality setting; curves and circles of marks are flattened with it.
extern double plotStep;

// Where the current segment and copy lie (mm), kept by the segment pass: the segment rectangle of
// the grid, the device-window position of its lower left corner (along, across), and the origin
// of the copy being plotted in job coordinates. A job point (along, across) reaches the device
// window at (along - segRect.left + segOffsetAlong, across - segRect.bottom + segOffsetAcross).
extern Box segRect;
extern double segOffsetAlong, segOffsetAcross;
extern double copyOffsetAlong, copyOffsetAcross;

// Allocates both records zeroed with the start values of the plot state. 1, or 0 when memory
// runs out (nothing stays allocated).
int16_t plot_initModule();
// Frees both records. 1.
int plot_cleanupModule();
