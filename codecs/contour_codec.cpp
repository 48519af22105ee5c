/*
 * Converts the contour file's headers, loop records and points between structs and their
 * little-endian byte forms. Fields are placed one by one at fixed offsets, so neither struct
 * padding nor the machine's byte order reaches the file. The file header and loop records keep
 * coordinates as 32-bit floats, the point stream as doubles. Each encoder must match its decoder
 * offset for offset where both exist.
 */
#include "codecs/contour_codec.h"

#include <cstring>

using namespace bytes;

namespace {

constexpr char kMagic[4] = {'s', 's', 'Z', 'Z'};

}  // namespace

// --- Stored forms ---------------------------------------------------------------------------

void cfile_encodeHeader(const ContourFileHeader& h, uint8_t out[CFILE_HEADER_SIZE]) {
    // Bytes 6-7 and 22-27 belong to no field; clearing the buffer first gives them a defined value
    // instead of whatever the caller's buffer held.
    std::memset(out, 0, CFILE_HEADER_SIZE);
    std::memcpy(out, h.magic, 4);
    putU16le(out + 4, uint16_t(h.version));
    putU32le(out + 8, uint32_t(h.pointCount));
    putU32le(out + 12, uint32_t(h.pointOffset));
    putU16le(out + 16, h.loopCount);
    // This 32-bit field starts at 18, straight after the 16-bit loop count, so it is not aligned
    // to four bytes and a plain struct copy would not fit the layout.
    putU32le(out + 18, uint32_t(h.loopTableOffset));
    putU32le(out + 28, uint32_t(h.previewSize));
    putU32le(out + 32, uint32_t(h.previewOffset));
    putF32le(out + 36, h.minX);
    putF32le(out + 40, h.minY);
    putF32le(out + 44, h.maxX);
    putF32le(out + 48, h.maxY);
    putF32le(out + 52, h.refWidth);
    putF32le(out + 56, h.refHeight);
}

// Returns the fields as stored; the magic, version, counts and offsets are not checked here. Bytes
// in the gaps are not read, so they come back as zero when the header is encoded again.
ContourFileHeader cfile_decodeHeader(const uint8_t in[CFILE_HEADER_SIZE]) {
    ContourFileHeader h{};
    std::memcpy(h.magic, in, 4);
    // Going through the signed type restores negative values: stored 0xFFFF reads as -1.
    h.version = int16_t(getU16le(in + 4));
    h.pointCount = int32_t(getU32le(in + 8));
    h.pointOffset = int32_t(getU32le(in + 12));
    h.loopCount = getU16le(in + 16);
    h.loopTableOffset = int32_t(getU32le(in + 18));
    h.previewSize = int32_t(getU32le(in + 28));
    h.previewOffset = int32_t(getU32le(in + 32));
    h.minX = getF32le(in + 36);
    h.minY = getF32le(in + 40);
    h.maxX = getF32le(in + 44);
    h.maxY = getF32le(in + 48);
    h.refWidth = getF32le(in + 52);
    h.refHeight = getF32le(in + 56);
    return h;
}

void cfile_encodeLoopRecord(const ContourLoopRecord& r, uint8_t out[CFILE_LOOP_RECORD_SIZE]) {
    // Bytes 0-7 and 16-19 have no field in the struct and are written as zero.
    std::memset(out, 0, CFILE_LOOP_RECORD_SIZE);
    putU32le(out + 8, uint32_t(r.pointCount));
    putU32le(out + 12, uint32_t(r.offset));
    putF32le(out + 20, r.minX);
    putF32le(out + 24, r.minY);
    putF32le(out + 28, r.maxX);
    putF32le(out + 32, r.maxY);
}

ContourLoopRecord cfile_decodeLoopRecord(const uint8_t in[CFILE_LOOP_RECORD_SIZE]) {
    ContourLoopRecord r{};
    r.pointCount = int32_t(getU32le(in + 8));
    r.offset = int32_t(getU32le(in + 12));
    r.minX = getF32le(in + 20);
    r.minY = getF32le(in + 24);
    r.maxX = getF32le(in + 28);
    r.maxY = getF32le(in + 32);
    return r;
}

// The fields are packed without gaps: 4 + 2 + 4 bytes, then eight doubles from offset 10 up to 74.
void cfile_encodeStreamHeader(const PointStreamHeader& h, uint8_t out[CFILE_STREAM_HEADER_SIZE]) {
    std::memset(out, 0, CFILE_STREAM_HEADER_SIZE);
    std::memcpy(out, h.magic, 4);
    putU16le(out + 4, uint16_t(h.version));
    putU32le(out + 6, uint32_t(h.pointCount));
    putF64le(out + 10, h.minX);
    putF64le(out + 18, h.minY);
    putF64le(out + 26, h.maxX);
    putF64le(out + 34, h.maxY);
    // The frame is stored as both X limits and then both Y limits, unlike the bounds above, which
    // go minimum corner first. Swapping two of these would still decode, but into a wrong frame.
    putF64le(out + 42, h.frameMinX);
    putF64le(out + 50, h.frameMaxX);
    putF64le(out + 58, h.frameMinY);
    putF64le(out + 66, h.frameMaxY);
}

PointStreamHeader cfile_decodeStreamHeader(const uint8_t in[CFILE_STREAM_HEADER_SIZE]) {
    PointStreamHeader h{};
    std::memcpy(h.magic, in, 4);
    h.version = int16_t(getU16le(in + 4));
    h.pointCount = int32_t(getU32le(in + 6));
    h.minX = getF64le(in + 10);
    h.minY = getF64le(in + 18);
    h.maxX = getF64le(in + 26);
    h.maxY = getF64le(in + 34);
    h.frameMinX = getF64le(in + 42);
    h.frameMaxX = getF64le(in + 50);
    h.frameMinY = getF64le(in + 58);
    h.frameMaxY = getF64le(in + 66);
    return h;
}

// Ten bytes: a 16-bit code and two floats, so coordinates lose any precision beyond a float. The
// raw form below takes 20, with a 32-bit code and two doubles.
void cfile_encodeCompactPoint(const CompactPoint& p, uint8_t out[CFILE_COMPACT_POINT_SIZE]) {
    putU16le(out, uint16_t(p.code));
    putF32le(out + 2, p.x);
    putF32le(out + 6, p.y);
}

void cfile_encodeRawPoint(const ContourPoint& p, uint8_t out[CFILE_RAW_POINT_SIZE]) {
    putU32le(out, uint32_t(p.code));
    putF64le(out + 4, p.x);
    putF64le(out + 12, p.y);
}

// Builds a header for the raw point version whose frame equals the bounds; a caller wanting a
// different frame has to set it afterwards.
PointStreamHeader cfile_makeStreamHeader(int32_t pointCount, double minX, double minY, double maxX,
                                         double maxY) {
    PointStreamHeader h{};
    // The magic is four characters with no terminating zero, so it is copied by length and cannot
    // be treated as a C string.
    std::memcpy(h.magic, kMagic, 4);
    h.version = CFILE_VERSION_RAW;
    h.pointCount = pointCount;
    h.minX = minX;
    h.minY = minY;
    h.maxX = maxX;
    h.maxY = maxY;
    h.frameMinX = minX;
    h.frameMaxX = maxX;
    h.frameMinY = minY;
    h.frameMaxY = maxY;
    return h;
}
