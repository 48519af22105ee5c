// Grafitronic logos: loops of polyline, arc and curve segments with single-precision coordinates,
// taken over unscaled. Every segment becomes points with the system's point codes, staged in a
// temp file, and the staged points are then written as a compact contour file: a point on the
// place of the one before is merged, a loop of nothing but its start (and a loop that staged no
// point) disappears, and arcs get inner points at most 15 degrees apart.
//
// Counts are not trusted: negative loop, segment and item counts read as 0, and a logo whose
// counts reach beyond its bytes fails. An arc whose sweep is not finite or exceeds a full turn
// gets no inner points.
#pragma once

#include <cstddef>
#include <cstdint>

struct ConvJob;

constexpr size_t GT_HEADER_BYTES = 16;
constexpr size_t GT_LOOP_COUNT_AT = 96;
constexpr size_t GT_DATA = 128;
constexpr size_t GT_ARC_RECORD = 40;
constexpr size_t GT_ITEM = 8;
enum : int16_t { GT_POLYLINE = 4, GT_ARC = 5, GT_CURVE = 6 };

// Stages the logo's points into the stream (open for reading and writing, from offset 0), then
// writes the compact contour file into dest (open for reading and writing, empty). CONV_OK or a
// CONV_ERR_ result.
int conv_grafitronicBuild(const uint8_t* data, size_t size, int streamFd, int destFd,
                          ConvJob* job = nullptr);

int16_t conv_grafitronicLogoDetect(const char* path);
int conv_grafitronicLogoConvert(ConvJob* job);
