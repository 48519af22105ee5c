// Ports: the settings of the serial, parallel and named ports through which device command
// streams leave the program, and the port block with the send-file and tablet ports.
#pragma once

#include <cstdint>

enum : int32_t {
    PORT_KIND_SERIAL = 0,
    PORT_KIND_PARALLEL = 1,
    PORT_KIND_NAMED = 3,
};

// Port flags.
enum : int32_t {
    PORT_F_NO_TIMEOUT_QUESTION = 0x10,  // on a time-out keep waiting without asking
    PORT_F_SLOW_FIRST_LINE = 0x100,     // the first line read after opening may take 45 s
};

struct PortSettings {
    int32_t kind = PORT_KIND_SERIAL;
    int32_t flags = 0;
    int handle = -1;            // -1 while closed
    int32_t normalTimeout = 0;  // tenths of a second, in force after the first write or line
    int32_t timeout = 0;        // milliseconds, in force now
    int32_t comIndex = 0;       // serial port number - 1
    int32_t baudIndex = 0;      // indexes into the serial line tables
    int32_t dataBitsIndex = 0;
    int32_t stopBitsIndex = 0;
    int32_t parityIndex = 0;
    int16_t hardwareHandshake = 0;  // 1 hardware flow control, 0 XON/XOFF
    int32_t ctsHandshake = 0;       // 1 output flow by CTS, 0 by DSR
    int32_t xonChar = 0;
    int32_t xoffChar = 0;
    int32_t lptIndex = 0;     // parallel port number - 1
    char portName[128] = "";  // the name opened for a named port
};

struct PortBlock {
    PortSettings sendFilePort;  // filled from the plotter port before each send
    PortSettings tabletPort;
};

// The port block; null outside port_initModule .. port_cleanupModule.
PortBlock* port_block();

// Result of port_initModule: the port block cannot be allocated.
enum : int { PORT_ERR_NO_BLOCK = -10 };

// Allocates the port block; both block ports and the plotter port start closed. 0, or
// PORT_ERR_NO_BLOCK.
int port_initModule();
// Frees the block. 0.
int port_cleanupModule();
