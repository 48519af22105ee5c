// The colour RIP plug-in: its four operations, the job context every part of it reads and its
// settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rip/drivers/driver.h"
#include "rip/rip_job.h"
#include "rip/rip_settings_files.h"
#include "shell/plugin_abi.h"

constexpr int32_t PLUGIN_ID_COLOUR_RIP = 0x1100000D;
constexpr int32_t RIP_VERSION = 1025;
// The plug-in's name, its settings section and the caption of its message boxes.
constexpr const char* RIP_NAME = "Tintorel  ";
constexpr double RIP_DEFAULT_RESOLUTION = 300.0 / 25.4;

// Result codes of the plug-in.
enum : int32_t {
    RIP_OK = 0,
    RIP_E_NO_DRIVER = -10,  // no row of that index in the driver table
};

// Job flags.
enum : uint32_t {
    JOB_FLAG_JOB_INFO = 0x1,
    JOB_FLAG_PRINT_FILE = 0x2,
    JOB_FLAG_SPOOLING = 0x4,
    JOB_FLAG_PORT_OPEN = 0x8,
    JOB_FLAG_MARKERS = 0x10,
    JOB_FLAG_RIP_MESSAGES = 0x20,
    JOB_FLAG_CUT_JOB = 0x40,
};

constexpr int RIP_QUEUE_ROOM = 15;
constexpr size_t RIP_PATH_ROOM = 256;
// Room of the caption: the name text, " - " and the longest driver name whole.
constexpr size_t RIP_CAPTION_ROOM = 64;
constexpr size_t RIP_JOBINFO_ROOM = 80;

struct Contour;
struct ContourPoint;
struct ItemBar;

// One document item bar that carries the plug-in's button.
struct BarButtonEntry {
    const ItemBar* bar;
    int32_t item;
};

// One option-bar item of the plot window: its picture, id and text.
struct RipBarItem {
    intptr_t bitmap;
    int32_t id;
    char text[32];
};

// The RIP's job state, made at start in host memory and freed at stop.
struct JobContext {
    uint32_t flags;
    uint32_t lastYield;
    Document* document;
    WINDOW documentWindow;
    intptr_t instance;
    int32_t queueTimer;
    WINDOW queueWindow;
    int32_t queueFile;
    int32_t bufferSent, bufferFill;
    int32_t percentDone;
    int32_t fileLength, fileLeft;
    int16_t queuePaused;
    int16_t queueShowing;
    int16_t portOpen;
    int32_t queueCount;
    char queueFiles[RIP_QUEUE_ROOM][128];
    int32_t queueCopies[RIP_QUEUE_ROOM];
    void* queueBuffer;
    char currentFile[128];
    int32_t currentCopies;
    uint32_t version;
    int16_t menuIds[9];
    intptr_t buttonBitmap;
    char caption[RIP_CAPTION_ROOM];
    RipBarItem testPageItem;
    RipBarItem jobInfoItem;
    RipBarItem markersItem;
    RipBarItem sendFileItem;
    int32_t extraOptionItem;
    int32_t plotItem;
    RipBarItem printFileItem;
    const ItemBar* optionBar;
    const ItemBar* optionBar2;
    void* progress;
    int16_t active;
    int16_t plotWindowOpen;
    int16_t outputAborted;
    int16_t ripAborted;
    int32_t lastError;
    char logPath[RIP_PATH_ROOM];
    int32_t maxLog;
    char ripPath[RIP_PATH_ROOM];
    char profilePath[RIP_PATH_ROOM];
    char atmFontPath[RIP_PATH_ROOM];
    char ttFontPath[RIP_PATH_ROOM];
    int32_t memory;
    int32_t totalSize;
    uint32_t ripStart, ripEnd, composeStart, composeEnd;
    double markerX, markerY;
    int32_t markerType;
    double cutPageHeight, cutPageWidth;
    double cutOffsetX, cutOffsetY;
    double savedClipWindow[4];
    double savedOutputWindow[4];
    double savedSecondOffset[2];
    int32_t copyColumns, copyRows;
    double copyStepX, copyStepY;
    int32_t copyFile;
    char copyFileName[RIP_PATH_ROOM];
    double resolutionX, resolutionY;
    double pageWidth, pageHeight;
    int32_t pageCounter;
    double markerSize;
    int32_t driverIndex;
    int32_t driverCount;
    DriverRecord* driverRecord;
    int32_t densitometerCount;
    int32_t densitometerIndex;
    void* densitometerRecord;
    int32_t rasterMethodCount;
    RasterMethod rasterMethod;  // the current raster settings' method
    int32_t spotColourCount;
    int32_t separationMode;
    int32_t qualityIndex;
    int32_t jobInfoFlags;
    char jobInfoText[RIP_JOBINFO_ROOM];
    CalibrationRecord calibration;
    ColourCorrectionRecord colourCorrection;
    RasterSettingsRecord raster;
    SpotFunctionRow spotFunctions[RIP_SPOT_ROWS];
    int32_t spotFunctionCount;
    char calibrationFile[128];
    char colourCorrectionFile[128];
    char rasterFile[128];
    JobOperations ops;
};

// The plug-in's module record.
struct RipModule {
    JobContext* job = nullptr;
    void* drivers[DRV_ROW_COUNT] = {};         // each driver's instance, null while not created
    std::vector<BarButtonEntry> documentBars;  // the document bars that carry the button
    bool modulesAttached = false;              // the host's list, array and contour modules
};
RipModule& rip_module();
// The job context, null outside start and stop.
JobContext* rip_job();

// The plug-in operations.
int32_t rip_start(PlugHostService host, PlugInitRecord* record);
int32_t rip_stop(intptr_t arg, intptr_t data);
int32_t rip_handleEvent(int32_t code, intptr_t data);
int32_t rip_configure(intptr_t arg, intptr_t data);

int32_t rip_loadSettings();
// CALIB_FILE, COLCOR_FILE, the spot function table and RASTER_FILE from the open section: a file
// that cannot be read leaves the defaults and an empty name.
void rip_loadSettingsFiles(ServiceSettingsBlock* section);
int32_t rip_saveSettings();
// The plug-in becomes the output device and asks the host to open the plot window for the
// document on the printer. 1.
int32_t rip_openOutputWindow(Document* document);
// Moves cut contours from the host's plot frame into the printer's page frame (the cut page size
// and offset of the job context).
void rip_orientCutPoints(ContourPoint* points, int32_t count, int16_t rotated, int16_t mirrored);
void rip_orientCutPath(Contour* contour, int16_t rotated, int16_t mirrored);

// The host's menus and the plot window the plug-in drives.
struct BusMenuRecord;
struct BusRecordHeader;
int32_t rip_menuBuild();
// The main item is enabled with a document while no plot window is open.
int32_t rip_menuUpdate(const BusMenuRecord* record);
int32_t rip_addPlotMenus(const BusRecordHeader* record);
int32_t rip_setupPlotWindow();
// The host's registration-mark settings (MARKER_F_* mode): taken over when the host answers
// nonzero. The host's answer.
int32_t rip_askMarkers(int32_t mode);
// The setup dialog over parent; after OK the plot window follows the choice. 0.
int32_t rip_setupCommand(WINDOW parent);
int32_t rip_readPlotChoices();

// The device answers to the host's hand-over questions; each fills the record and answers 0.
struct BusPrintHooksRecord;
struct BusPlotPortsRecord;
struct BusPrintSetupRecord;
struct BusPlotSetupRecord;
int32_t rip_answerPrintHooks(BusPrintHooksRecord* record);
int32_t rip_answerPlotPorts(BusPlotPortsRecord* record);
int32_t rip_answerPrintSetup(BusPrintSetupRecord* record);
int32_t rip_answerPlotSetup(BusPlotSetupRecord* record);
// Text 25 followed by " - " and the driver's name (the bare text without a driver name): the
// device name the host shows and the caption.
std::string rip_deviceName(const DriverRecord* driver);

// The registered name of the driver in row index into out: 0, or RIP_E_NO_DRIVER (out then "").
int32_t rip_driverNameByIndex(int32_t index, char* out, size_t size);
// The row that the stored device name selects: the row of that exact name, else the first row
// whose name the text holds, else 0.
int32_t rip_selectDriver(const char* stored);
// A file shipped with the RIP ("LIB/TESTPAGE.PS"): below RIP_PATH, else below TINTOREL in the
// program directory; the full path into out, 0, or -1 when neither holds it (out then "").
int32_t rip_findShippedFile(const char* relative, char* out, size_t size);
