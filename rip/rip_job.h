// The job pipeline: the operation table through which every job step reaches the output
// channel, the raster method, the printer driver and the PostScript interpreter, the steps in
// their fixed order, the page report and the separation colour filter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rip/drivers/driver.h"
#include "rip/raster_methods.h"
#include "shell/plugin_abi.h"

struct BusPsColourRecord;

using RipDocStep = int32_t (*)(Document* document);
// length 0: the data is a zero-ended text.
using RipWrite = int32_t (*)(const void* data, int32_t length);
using RipPlain = int32_t (*)();

// A party without work for a step leaves its slot null; a null slot is skipped. 0 or a negative
// status, the write slots the number of bytes written.
struct JobOperations {
    RipDocStep psStart;
    RipDocStep psFinish;
    RipDocStep psPageBegin;
    RipDocStep psPageEnd;
    RipWrite psWrite;  // length 0: a zero-ended line, sent with CR LF
    RipDocStep outOpen;
    RipDocStep outClose;
    RipDocStep outPageBegin;
    RipDocStep outPageEnd;
    RipWrite outWrite;  // set by outOpen
    RipPlain spoolOpen;
    RipPlain spoolClose;
    RipPlain spoolPageBegin;
    RipPlain spoolPageEnd;
    RipWrite spoolWrite;  // set by spoolOpen
    int32_t (*drvBeginJob)(void* printData);
    int32_t (*drvEndJob)(void* printData);
    int32_t (*drvBeginPage)(void* printData);
    int32_t (*drvEndPage)();
    int32_t (*drvRasterHeader)(int32_t width, int32_t height, int32_t bits, int32_t planeId);
    int32_t (*drvWriteBand)(int32_t width, int32_t rowBytes, int32_t firstRow, int32_t endRow,
                            uint8_t** planes, int32_t planeCount, int32_t planeId);
    int32_t (*drvSaveSettings)();
    int32_t (*drvLoadSettings)();
    int32_t (*drvSetupDialog)(WINDOW parent, int32_t mode);
};


// Set-up flags passed through the steps.
enum : int32_t {
    PSSETUP_DOCUMENT = 0x40,
    PSSETUP_TEST_PAGE = 0x3A,
    PSSETUP_SEND_FILE = 0xB8,
};

// The PostScript composition that the steps call: the job set-up of a segment, the closing
// PostScript of a page, the test page or a ready file, and the check of such a file. A null hook
// is skipped (the check then takes every file).
struct RipComposition {
    int32_t (*psJobSetup)(Document* document, int32_t flags);
    int32_t (*psPageEnd)(Document* document, int32_t flags);
    int32_t (*psTestPage)(const char* path, int32_t flags);
    bool (*checkPsFile)(const char* path);
};

// The pipeline's module record.
struct RipJobModule {
    RipComposition composition{};
};
RipJobModule& rip_jobModule();

// Fills the operation table for the selected driver. 0.
int32_t rip_selectDevice(void* record);
int32_t rip_jobBegin(Document* document);
int32_t rip_pageBegin(Document* document);
int32_t rip_segmentBegin(Document* document, int32_t flags);
int32_t rip_docBegin(Document* document);
int32_t rip_docEnd(Document* document);
int32_t rip_pageEnd(Document* document, int32_t flags);
int32_t rip_jobEnd(Document* document);
// The test page and a ready PostScript file as jobs of their own. A failed step ends the chain,
// but the job end still runs, so that no interpreter stays loaded and no port open.
int32_t rip_printTestPage(int32_t flags);
int32_t rip_sendPsFile(int32_t flags);
// The answer to MSG_PS_OBJECT_COLOUR.
int32_t rip_filterColour(BusPsColourRecord* record);
// A file dialog's filter: the plug-in's text followed by the host's all-files entry.
std::string rip_fileFilter(int32_t textId);
// The row of the driver with exactly that registered name, -1 when none (or no name).
int32_t rip_driverIndexByName(const char* name);
// The job steps of the host's print messages and the writes it hands over; 0 for others.
int32_t rip_handleJobEvent(uint32_t code, intptr_t data);
