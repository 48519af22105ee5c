// The fake import filters of the host's tests (pf_filter1.so to pf_filter3.so): real plug-ins on
// the framework that claim files by their ending and deliver a scripted 8-bit image in bands, as
// a preview, or with a band too many. Messages in the menu class, sent to one of them directly.
#pragma once

#include <cstdint>

constexpr int32_t FF_BASE_ID = 0x10000F10;  // filter n has id FF_BASE_ID + n and priority 200 + n

enum : uint32_t {
    FF_MSG_SCRIPT = 0x200000F1u,  // data: an FfScript, taken over
    FF_MSG_RELAY = 0x200000F2u,   // data: an FfRelay, the host service called with it
};

struct FfScript {
    int32_t width, height;  // of the image; pixel (x, y from the top) = (7 x + 13 y) & 0xFF
    int32_t bandRows;       // the rows a band holds
    int32_t topDown;        // bands from the top (BMPREQ_TOP_DOWN), else from the bottom
    int32_t extraBands;     // bands sent beyond the image's last row before BMPREQ_LAST
    int32_t probeAnswer;    // the answer to a probe of a file it claims (> 0 claims it)
    char ending[16];        // the file ending it claims (".fk1")
    char filterText[1100];  // what it appends to the filter texts
};

struct FfRelay {
    int32_t code;
    intptr_t p1, p2;
    int32_t answer;
};

// The pixel value the fake filters deliver at column x of row y counted from the top.
inline uint8_t ff_pixel(int32_t x, int32_t y) {
    return uint8_t((7 * x + 13 * y) & 0xFF);
}
