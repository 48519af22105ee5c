// The line-and-arc text language with acknowledged blocks (CMDL_PCR_FILE): absolute "L" lines and
// "A" arcs, each object between "M" and "N", and every text a block that the device acknowledges.
// Its port write stands in the portWrite slot, so that the default writers' strings are
// acknowledged too; a job starts with an ENQ exchange. The device position is kept floored to
// 0.01 device units.
#pragma once

#include <cstdint>

#include "core/geometry.h"

struct Document;
struct DocObject;
struct PortSettings;

// Bytes of the exchange.
enum : uint8_t {
    PCR_ENQ = 5,
    PCR_ACK = 6,
    PCR_NAK = 21,
};

// Messages (string resources) and the error number message 2029 shows for a refused block.
enum : int {
    PCR_STR_TRANSFER_ABORTED = 2029,
    PCR_ERROR_REFUSED = 21,
};

// How long the device has to answer a block, in milliseconds, before the user is asked.
constexpr uint64_t PCR_ANSWER_MS = 10000;

struct PcrModule {
    int16_t firstWrite = 0;  // the next write starts with the ENQ exchange
    int16_t objectOpen = 0;  // "M" went out and "N" not yet
};
PcrModule& pcr_module();
void pcr_resetModule();

// The job name from a document's file name: at most its first 20 characters, cut at the first
// ".", and ".PCR"; out holds size bytes with the NUL.
void pcr_jobName(const char* fileName, char* out, int32_t size);

int16_t pcr_begin(Document* doc);
void pcr_moveTo(Document* doc, const double point[2]);
void pcr_drawTo(Document* doc, const double point[2]);
void pcr_arcTo(Document* doc, const Arc* arc);
int16_t pcr_abort(Document* doc);
void pcr_objectBegin(Document* doc, DocObject* obj);
void pcr_objectEnd(Document* doc, DocObject* obj);
// The acknowledged write. Always length: a refused block aborts the job, a block the device does
// not take or acknowledge ends it as a port failure, and later blocks of that job are skipped.
int32_t pcr_portWrite(PortSettings* port, const void* data, int32_t length);
