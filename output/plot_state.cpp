#include "output/plot_state.h"

#include <new>

#include "core/program_settings.h"

PlotState* plotState = nullptr;
PlotWindowData* plotWindowData = nullptr;

int16_t optMirror = 0, optRotate = 0, optFill = 0, optWeedFrame = 0, optSpoolFile = 0;
int32_t plotQuality = 5;
int32_t copiesAlong = 1, copiesAcross = 1;
double copyGapAlong = 0, copyGapAcross = 0, originX = 0, originY = 0, plotOverlapAlong = 0,
       plotOverlapAcross = 0;
double mediaLength = 0, mediaWidth = 0;
int16_t jobRunning = 0, abortRequested = 0, moveToOriginOnly = 0, sendActive = 0, plotPartOnly = 0;
int16_t cutSegmentBordersAlong = 0, cutSegmentBordersAcross = 0;
int32_t pageCount = 0;

FileSpec spoolFile = {};
int32_t psLimit = 1000;
int32_t segmentMarkOnZero = 0;

double plotStep = 0;
Box segRect = {};
double segOffsetAlong = 0, segOffsetAcross = 0;
double copyOffsetAlong = 0, copyOffsetAcross = 0;

int16_t plot_initModule() {
    if (plotState) return 1;
    plotState = new (std::nothrow) PlotState{};
    plotWindowData = new (std::nothrow) PlotWindowData{};
    if (!plotState || !plotWindowData) {
        delete plotState;
        delete plotWindowData;
        plotState = nullptr;
        plotWindowData = nullptr;
        return 0;
    }
    plotState->scale = 1.0;
    plotState->fillDistance = 0.25;
    plotState->arcMinAngle = 0.1;
    plotState->objectsAtOrigin = 0;
    plotState->segmentBetweenElements = 0;
    return 1;
}

int plot_cleanupModule() {
    if (plotState) cfg_unbindRange(plotState, sizeof *plotState);
    if (plotWindowData) cfg_unbindRange(plotWindowData, sizeof *plotWindowData);
    delete plotState;
    delete plotWindowData;
    plotState = nullptr;
    plotWindowData = nullptr;
    return 1;
}
