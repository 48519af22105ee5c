// The PostScript interpreter binding: the interpreter group of the job's operation table, the
// callbacks through which the interpreter reports its text, its ticks and its raster, and the
// interface of the interpreter behind it (a Ghostscript child process, or a test's fake).
#pragma once

#include <cstddef>
#include <cstdint>

struct Document;

// The byte with its eight bits in reverse order (bit 0 becomes bit 7).
constexpr uint8_t interp_reversed(uint8_t v) {
    uint8_t r = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (v & (1 << bit)) r = uint8_t(r | (0x80 >> bit));
    return r;
}

// Results of the interpreter group.
enum : int32_t {
    INTERP_E_LOAD = -1,  // the interpreter cannot be had; a failing input or end of page
    INTERP_E_NO_STARTUP = -2,
    INTERP_E_NO_FINISH = -3,
    INTERP_E_NO_CALLBACKS = -4,
    INTERP_E_NO_INPUT = -5,
    INTERP_E_NO_EOF = -6,
    INTERP_E_NO_INTERRUPT = -7,
    INTERP_E_CALLBACKS = -9,  // the callbacks were refused
    INTERP_E_STARTUP = -10,   // the interpreter did not start
    RIP_ERR_CANCEL = -4,      // the user cancelled; the interpreter was interrupted
    RIP_ERR_ABORTED = -11,    // cancelled before: no more PostScript or raster is taken
};

constexpr int32_t INTERP_MAX_SEPARATIONS = 20;
constexpr size_t INTERP_TEXT_ROOM = 16000;

// The callbacks the interpreter calls while it is inside one of its entry points.
using InterpTextCallback = int32_t (*)(const char* text, int32_t length);
using InterpTickCallback = int32_t (*)();
using InterpHeaderCallback = int32_t (*)(int32_t width, int32_t height, int32_t bits,
                                         int32_t planeId);
using InterpBitsCallback = int32_t (*)(int32_t firstRow, int32_t endRow, const uint8_t* data);

// The interpreter behind the binding. Every entry answers 0 for success; a null entry is one the
// interpreter lacks. load and unload bracket a job; setRaster takes the options of the device
// line (may be null: the line is then fed as it is).
struct InterpreterBackend {
    int32_t (*load)();
    void (*unload)();
    int32_t (*startup)(const char* memory, const char* unused, const char* resources);
    int32_t (*finish)();
    int32_t (*callbacks)(InterpTextCallback output, InterpTextCallback error,
                         InterpTickCallback codeTick, InterpTickCallback renderTick,
                         InterpHeaderCallback rasterHeader, InterpBitsCallback rasterBits);
    int32_t (*input)(const char* data, int32_t length);
    int32_t (*eof)();
    int32_t (*interrupt)(int32_t how);
    int32_t (*setRaster)(const char* options);
};

// The binding's record, from plug-in start to stop.
struct InterpreterBinding {
    const InterpreterBackend* loaded;  // the interpreter of the running job; null between jobs
    InterpTextCallback output, error;
    InterpHeaderCallback rasterHeader;
    InterpBitsCallback rasterBits;
    InterpTickCallback codeTick, renderTick;
    int32_t debugFile;  // the DBGPS copy, -1 when none
    char text[INTERP_TEXT_ROOM];
    uint8_t reverse[256];  // entry i is i with its bits in reverse order
    int16_t pageRasterStarted;
    int32_t rowsDone, rowsTotal;
    char progressText[56];
    int32_t width;
    int32_t separationCount;
    int32_t planeId;
    int32_t bitsPerPixel;
    int32_t rowBytes;
    int32_t separationsReceived;
    int32_t blockSizes[INTERP_MAX_SEPARATIONS];
    uint8_t* blocks[INTERP_MAX_SEPARATIONS];
    uint8_t* planes[INTERP_MAX_SEPARATIONS];  // the blocks handed on, else null
    uint8_t* replicationRows[INTERP_MAX_SEPARATIONS];
    int32_t replicationSizes[INTERP_MAX_SEPARATIONS];
};

// The binding's module record; the tick counters run on across jobs.
struct InterpreterModule {
    InterpreterBinding* binding = nullptr;
    const InterpreterBackend* backend = nullptr;  // null: Ghostscript
    int32_t codeTicks = 10;
    int32_t renderTicks = 10;
};
InterpreterModule& interp_module();
InterpreterBinding* interp_binding();

int32_t interp_create();
int32_t interp_free();

// The operations of the interpreter group.
int32_t interp_start(Document* document);
int32_t interp_finish(Document* document);
int32_t interp_pageBegin(Document* document);
int32_t interp_pageEnd(Document* document);
// length 0: a zero-ended line, sent with CR LF.
int32_t interp_write(const void* data, int32_t length);
// The resource text of the start: the four folders below the RIP path and the temporary folder,
// every backslash made a slash.
void interp_resourceText(const char* ripPath, const char* tempDir, char* out, size_t size);
// The options of a whole device line "<</OutputDevice (...)>>setpagedevice", or false.
bool interp_deviceOptions(const char* line, char* out, size_t size);

// The callbacks the interpreter calls.
int32_t jaws_ps_output(const char* text, int32_t length);
int32_t jaws_ps_stderr(const char* text, int32_t length);
int32_t jaws_ps_codetick();
int32_t jaws_ps_rendertick();
int32_t jaws_ps_rasterheader(int32_t width, int32_t height, int32_t bits, int32_t planeId);
int32_t jaws_ps_rasterbits(int32_t firstRow, int32_t endRow, const uint8_t* data);
