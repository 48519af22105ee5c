// The stored forms of contour files, without any file access: the points, the headers and the
// loop records of the compact form (version 1024, "ssZZ": a 128-byte header, 10-byte
// single-precision points and 40-byte loop records), of the raw form (version 512: a 90-byte
// header and 20-byte double-precision points) and of the older forms (6-byte integer points in
// 1/40 mm). All numbers are little-endian, written and read field by field. The symbol and logo
// files and the font converter use the same forms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bytes.h"

// One point. Stored (raw point and loop files) as 20 bytes: code, x, y; in memory the doubles
// keep their natural alignment, so references to x and y are safe.
struct ContourPoint {
    int32_t code;
    double x;
    double y;  // y up
};

// The point of the compact contour form (single precision); 10 bytes when stored.
struct CompactPoint {
    int16_t code;
    float x;
    float y;
};

constexpr int16_t CFILE_VERSION_COMPACT = 1024;
constexpr int16_t CFILE_VERSION_RAW = 512;
constexpr int16_t CFILE_VERSION_768 = 768;
constexpr int16_t CFILE_VERSION_256 = 256;

constexpr size_t CFILE_HEADER_SIZE = 128;
constexpr size_t CFILE_LOOP_RECORD_SIZE = 40;
constexpr size_t CFILE_COMPACT_POINT_SIZE = 10;
constexpr size_t CFILE_STREAM_HEADER_SIZE = 90;
constexpr size_t CFILE_RAW_POINT_SIZE = 20;
constexpr size_t CFILE_LEGACY_POINT_SIZE = 6;
constexpr int32_t CFILE_LEGACY768_DATA = 46;
constexpr int32_t CFILE_LEGACY256_DATA = 18;

// Header of the compact form (128 bytes at the start of the file).
struct ContourFileHeader {
    char magic[4];  // "ssZZ"
    int16_t version;
    int32_t pointCount;
    int32_t pointOffset;  // file offset of the first point; 128 in every file written
    uint16_t loopCount;
    int32_t loopTableOffset;  // = pointOffset + 10 * pointCount
    int32_t previewSize;      // embedded BMP image of a symbol library; 0 when none
    int32_t previewOffset;
    float minX, minY, maxX, maxY;
    float refWidth, refHeight;  // the frame in which the points are laid out
};

// One record of the compact form's loop table (40 bytes).
struct ContourLoopRecord {
    int32_t pointCount;  // points of the loop, its start included
    int32_t offset;      // file position of the loop's second point
    float minX, minY, maxX, maxY;
};

// Header of the raw form (90 bytes at the start of the file).
struct PointStreamHeader {
    char magic[4];
    int16_t version;  // 512
    int32_t pointCount;
    double minX, minY, maxX, maxY;                      // extent of the points
    double frameMinX, frameMaxX, frameMinY, frameMaxY;  // frame: left, right, bottom, top
};

// One point of the older forms, in 1/40 mm.
struct LegacyPoint {
    int16_t code;
    int16_t x;
    int16_t y;
};

// Stored forms of the records.
void cfile_encodeHeader(const ContourFileHeader& h, uint8_t out[CFILE_HEADER_SIZE]);
ContourFileHeader cfile_decodeHeader(const uint8_t in[CFILE_HEADER_SIZE]);
void cfile_encodeLoopRecord(const ContourLoopRecord& r, uint8_t out[CFILE_LOOP_RECORD_SIZE]);
ContourLoopRecord cfile_decodeLoopRecord(const uint8_t in[CFILE_LOOP_RECORD_SIZE]);
void cfile_encodeStreamHeader(const PointStreamHeader& h, uint8_t out[CFILE_STREAM_HEADER_SIZE]);
PointStreamHeader cfile_decodeStreamHeader(const uint8_t in[CFILE_STREAM_HEADER_SIZE]);
void cfile_encodeCompactPoint(const CompactPoint& p, uint8_t out[CFILE_COMPACT_POINT_SIZE]);
void cfile_encodeRawPoint(const ContourPoint& p, uint8_t out[CFILE_RAW_POINT_SIZE]);
// The point decoders are inline: the outline pass decodes every point it draws.
inline CompactPoint cfile_decodeCompactPoint(const uint8_t in[CFILE_COMPACT_POINT_SIZE]) {
    return CompactPoint{int16_t(bytes::getU16le(in)), bytes::getF32le(in + 2),
                        bytes::getF32le(in + 6)};
}
inline ContourPoint cfile_decodeRawPoint(const uint8_t in[CFILE_RAW_POINT_SIZE]) {
    return ContourPoint{int32_t(bytes::getU32le(in)), bytes::getF64le(in + 4),
                        bytes::getF64le(in + 12)};
}
inline LegacyPoint cfile_decodeLegacyPoint(const uint8_t in[CFILE_LEGACY_POINT_SIZE]) {
    return LegacyPoint{int16_t(bytes::getU16le(in)), int16_t(bytes::getU16le(in + 2)),
                       int16_t(bytes::getU16le(in + 4))};
}

// A point stream header whose extent (and frame) is the given box: magic, version 512, count.
PointStreamHeader cfile_makeStreamHeader(int32_t pointCount, double minX, double minY, double maxX,
                                         double maxY);
