// Send file: a ready-made device file (a spool file written earlier) copied byte for byte to the
// current device's port, paced by a timer so that the program stays usable and a serial driver's
// queue never holds more than 1024 bytes. The send dialog is modeless; a transfer goes on when
// it is closed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/fsys.h"
#include "platform/unique_fd.h"
#include "platform/xvt/xvt.h"

// Strings, dialog and commands of the send file.
enum : int32_t {
    SEND_CMD_SEND_FILE = 265,
    SEND_RES_DIALOG = 160,
    SEND_STR_SPOOLER_ERROR = 2036,
    SEND_STR_PORT_BUSY = 2037,
    SEND_STR_START = 2172,
    SEND_STR_STOP = 2173,
    SEND_STR_SPOOL_FILTER = 2218,
    SEND_STR_OPEN_TITLE = 2101,
};

// Controls of dialog 160.
enum : int32_t {
    SEND_CTL_FILE = 1,
    SEND_CTL_SIZE = 3,
    SEND_CTL_PERCENT = 4,
    SEND_CTL_START = 5,
    SEND_CTL_CLOSE = 6,
    SEND_CTL_CHOOSE = 7,
    SEND_CTL_LOW = 8,     // priorities 0..2 as 8..10
    SEND_CTL_END = 1001,  // the transfer finished
};

// Results of starting a transfer.
enum SendResult : int32_t {
    SEND_OK = 0,
    SEND_ERR_MEMORY = -1,
    SEND_ERR_PORT = -3,
    SEND_ERR_FILE = -4,
    SEND_ERR_BUFFER = -5,
};

struct SendState {
    FileSpec file{};  // an empty name: none chosen
    UniqueFd input;   // the file being sent; none while closed
    char* buffer = nullptr;
    int32_t fileSize = 0;
    int32_t remaining = 0;   // bytes not yet written to the port
    int32_t bufferFill = 0;  // bytes held in the buffer (first the buffer's size)
    int32_t position = 0;    // bytes of the buffer already written
    int32_t percent = 0;
    int16_t running = 0;
    int32_t priority = 1;  // 0 low, 1 middle, 2 high
    int32_t paused = 0;    // the timer is suspended
};

// The send module's record.
struct SendModule {
    SendState* state = nullptr;
    int16_t finished = 0;
    int16_t progressOn = 0;
    WINDOW dialog = NULL_WIN;
    WINDOW radios[3] = {};
    long timer = -1;
    WINDOW timerWindow = NULL_WIN;  // carries the pacing timer
    // The transfer buffer's allocation (the C library's by default).
    void* (*allocate)(size_t size) = nullptr;
};
SendModule& send_module();
// Back to the start: a transfer is closed, the dialog and the timer's window destroyed.
void send_resetModule();

// The timer interval (ms) and the largest chunk per tick of a priority.
int32_t send_interval(int32_t priority);
int32_t send_chunkLimit(int32_t priority);

// Menu command 265: opens the send dialog (or raises it). SEND_OK, or SEND_ERR_MEMORY.
int32_t send_openDialog();
long send_dlg_cb(WINDOW win, EVENT* ep);
// Button 7: lets the user choose the file and measures it. 1 chosen, 0 not.
int32_t send_chooseFile();
// Starts sending the chosen file to the device's port; failures are shown. SEND_OK or a
// SEND_ERR_* code; after a failure nothing stays open.
int32_t send_start();
// The user stops: the device's abort string goes out, then everything is closed.
void send_stopNow();
// The normal end of a transfer.
void send_stop();
// Closes the port and the file and frees the buffer.
void send_close();
// Closes the file and frees the state.
void send_freeState();
// One pacing step.
void send_timerProc();
void send_refillBuffer();
