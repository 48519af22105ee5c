// Ports: the serial, parallel and named ports through which device command streams leave the
// program, and the port block with the send-file and tablet ports. A port opens, writes with
// handshake and time-outs, reads bytes and lines from serial devices, and closes after its output
// drained. Waits let the window events run; the user answers a time-out with the stop question.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ports/port_settings.h"

struct Document;
struct PortSystem;

// Port flags.
enum : int32_t {
    PORT_F_NO_TIMEOUT_QUESTION = 0x10,  // on a time-out keep waiting without asking
    PORT_F_SLOW_FIRST_LINE = 0x100,     // the first line read after opening may take 45 s
};

struct PortBlock {
    PortSettings sendFilePort;  // filled from the plotter port before each send
    PortSettings tabletPort;
};

// Results of the port module.
enum PortResult : int {
    PORT_OK = 0,
    PORT_ERR_SERIAL = -1,     // the serial port cannot be opened or set up
    PORT_ERR_FILE = -2,       // the parallel or named port cannot be opened
    PORT_ERR_NO_BLOCK = -10,  // the port block cannot be allocated
    PORT_ERR_STOPPED = -20,   // the line failed and the user stopped
};
// The stop question's text, kept in the output report when a print queue refused a finished job.
enum : int { PORT_STR_TRANSFER_FAILED = 2026 };

// Answers of the reads.
enum : int16_t {
    PORT_READ_NONE = 0,  // stopped, timed out, closed or not serial
    PORT_READ_LINE = 1,
    PORT_READ_CUT = 2,  // a line came that did not fit: its start is kept, the rest was read
};

// One open port as the module keeps it.
struct PortOpen {
    PortSettings* port;
    int handle;
    uint32_t overruns;  // the driver's overrun count when last looked at
    bool busy;          // a wait on this port is running
    bool closeAsked;    // a close came during that wait
    std::string queue;  // a print queue: the job spools to the temp file spoolName
    std::string spoolName;
};

// The port module's record.
struct PortModule {
    PortBlock* block = nullptr;
    // The operating-system side; null: port_linuxSystem().
    const PortSystem* system = nullptr;
    // Set by every open: the first write and the first line read switch to the normal time-out.
    bool firstWrite = false;
    bool firstLineRead = false;
    std::vector<PortOpen> open;
};
PortModule& port_module();
// Back to the start: ports still open are closed at once (no draining, no print job), the block
// is freed and the system set is forgotten.
void port_resetModule();

// The port block; null outside port_initModule .. port_cleanupModule.
PortBlock* port_block();

// Allocates the port block; both block ports and the plotter port start closed. PORT_OK, or
// PORT_ERR_NO_BLOCK.
int port_initModule();
// Closes the block's ports at once when they are still open and frees the block. PORT_OK.
int port_cleanupModule();

// The device of serial port COM<index + 1> or parallel port LPT<index + 1>: the main-section
// setting PORT_COM<n> or PORT_LPT<n> when it holds an absolute path, else /dev/ttyS<index> or
// /dev/lp<index>. 0, or -1 for another kind, a negative index or a path that does not fit.
int port_devicePath(int32_t kind, int32_t index, char* out, size_t size);
// Stores the device of that port in the settings; an empty or null path goes back to the
// default. 0, or -1 for another kind, a negative index or a path that is not absolute.
int port_setDevicePath(int32_t kind, int32_t index, const char* path);

// Opens the port with the time-outs (tenths of a second): firstTimeout until the first write or
// line read, normalTimeout after it. A handle still open is closed first. PORT_OK,
// PORT_ERR_SERIAL or PORT_ERR_FILE (also for a port that a wait holds); the handle stays -1 on
// failure.
int32_t port_open(PortSettings* port, int32_t firstTimeout, int32_t normalTimeout);
// The time-out in force, in tenths of a second.
void port_setTimeouts(PortSettings* port, int32_t tenths);
// Writes len bytes (0: the NUL-terminated length). Serial: port_writeSerial's count when it is
// positive, else 0; others go in pieces of 128 bytes (1024 on a named port). The bytes written,
// 0 when closed, stopped or aborted.
int32_t port_write(PortSettings* port, const void* data, int32_t len);
// A serial write: hands the data to the driver in pieces of at most 1024 bytes, each when the
// driver's queue and the piece stay within 1024 bytes and no handshake line holds. The bytes
// written, 1 for empty data, 0 when closed or when the user stopped on a time-out (the port is
// closed then), PORT_ERR_STOPPED when the user stopped after the line failed.
int32_t port_writeSerial(PortSettings* port, const char* data, int32_t len);
int32_t port_writeByte(PortSettings* port, char c);
// Reads a serial line up to and with its CR into line (size bytes with the NUL). PORT_READ_LINE;
// PORT_READ_CUT when the line did not fit; PORT_READ_NONE when stopped, closed or not serial.
int16_t port_readLine(PortSettings* port, char* line, int32_t size);
// Reads one byte of a serial port. 1 when it came; 0 on a time-out (no question), a receive
// overrun, or a port that is closed or not serial.
int16_t port_readByte(PortSettings* port, uint8_t* out);
// Discards received bytes of an open port that is not file-like.
void port_purgeInput(PortSettings* port);
// Lets serial and parallel output drain, then closes; a print queue gets the job spooled (a
// refusal is kept in the output report). A close asked for during a wait on the port ends that
// wait and happens after it.
void port_close(PortSettings* port);
// When the port is open: the abort writer with the document, then port_close.
void port_abortAndClose(PortSettings* port, Document* doc);
// Lets n x 10 ms pass on the ports' clock while the window events run: the pauses a device needs
// between commands. 1 when the time passed; 0 as soon as the job is aborted.
int port_busyWait(int32_t n);
bool port_isSerial(const PortSettings* port);
// Whether len bytes can go to the open port now without waiting: a serial driver's queue with
// them stays within 1024 bytes and no handshake line holds the output; other kinds always.
bool port_hasRoom(PortSettings* port, int32_t len);
// Milliseconds on the ports' clock: the time of the device exchanges that writers run themselves.
uint64_t port_tickCount();
// Kinds 2 and 3, which are never purged.
bool port_isFileLike(const PortSettings* port);
