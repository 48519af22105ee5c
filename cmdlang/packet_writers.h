// The nine-byte packet language (CMDL_PACKET9): every command, and every text of the device's
// definition, leaves as a packet of a command letter, seven data bytes and a checksum. Any byte
// the device answers makes the packet go again from its first byte; the answer 0xCA first
// repeats the previous packet twice. Curves go to the device as knots with their tangents.
#pragma once

#include <cstdint>

struct Document;
struct PortSettings;

constexpr int32_t PKT_SIZE = 9;
// Times one packet is sent again before the user is asked whether to stop.
constexpr int32_t PKT_RESENDS_MAX = 10;
// The answer that asks for the previous packet again.
constexpr uint8_t PKT_ANSWER_REPEAT = 0xCA;

// The last packet sent completely, kept from job to job.
struct PktModule {
    uint8_t previous[PKT_SIZE] = {};
};
PktModule& pkt_module();
void pkt_resetModule();

// The checksum of the first eight bytes: their sum; with the user's RINT5 set, a sum above 127
// goes as the two's complement of its low byte.
uint8_t pkt_checksum(const uint8_t bytes[8]);
// v as m x 2^e with |m| in 16383 .. 32767 (0 as m = 0, e = -127).
void pkt_scaledValue(double v, int16_t* mantissa, int8_t* exponent);
// Packet data of an integer pair: letter, first value (four bytes), the low three bytes of the
// second, least significant first; values truncated toward zero.
void pkt_integerPair(char letter, double first, double second, uint8_t out[8]);
// Packet data of a scaled pair: letter, m1 (two bytes), e1, 0, m2 (two bytes), e2.
void pkt_scaledPair(char letter, double first, double second, uint8_t out[8]);

int16_t pkt_begin(Document* doc);
int16_t pkt_end(Document* doc);
void pkt_moveTo(Document* doc, const double point[2]);
void pkt_drawTo(Document* doc, const double point[2]);
int32_t pkt_segmentStart(Document* doc, int32_t column, int32_t row, double feed);
// A solved spline run in device units: its first tangent, each inner knot with its tangent, the
// last knot and the tangent at the run's end.
void pkt_curveNative(Document* doc, int32_t first, int32_t last, int16_t closed);
// The port writer: the first eight bytes of data (length bytes, or a text up to its end; padded
// with zero bytes) with their checksum, byte by byte, reading the device's answers after each.
// 1 when the packet went through; 0 for empty data, a job already stopped, or when the user
// stopped after the device refused the packet too often (the job ends as a port failure).
int32_t pkt_portWrite(PortSettings* port, const void* data, int32_t length);
