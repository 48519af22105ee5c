// Loop-file reading and writing and the reports shared by the Boolean operation and the passes
// built on it.
#pragma once

#include <cstdint>
#include <vector>

#include "shapes/overlap_engine.h"

// Header (its count checked against the file's size) and all points of a loop file.
int ovl_readHeader(int fd, PointStreamHeader* out);
int ovl_readPoints(int fd, std::vector<ContourPoint>& pts, PointStreamHeader* header);
// The points and a copy of the caller's loop table, checked against the points.
int ovl_readSet(int fd, const LoopInfo* loops, int32_t count, LoopSet& set);
int ovl_writePoints(int fd, int64_t index, const ContourPoint* pts, size_t n);
int ovl_writeHeader(int fd, const PointStreamHeader& h);
// A header of count 0 with the start extent; the frame from base.
PointStreamHeader ovl_freshHeader(const PointStreamHeader* base);
// Writes what an output buffers and its header.
int ovl_flush(PassOutput& out);

// Keeps an internal error (OVL_ERR_*, 1 for the merge's) for the command layer to show in the
// fatal-error box, and traces it.
void ovl_reportFatal(int32_t code, int32_t value);
// Keeps report (OVL_MSG_*) for the command layer to show, and traces it.
void ovl_report(int32_t report);
// Steps the progress box of the running shape command, if any, when show is set.
void ovl_step(int show, int32_t percent);

// Writes the points of an output kept in memory as the new file that takes name's place.
int ovl_replaceWith(const char* name, const PointStreamHeader& header,
                    const std::vector<ContourPoint>& pts);
// The header of an output's points, the frame from frameFrom.
PointStreamHeader ovl_headerFor(const PassOutput& o, const PointStreamHeader& frameFrom);
// The loop table (tolerance 1.5; a failure reported as internal error 1012) and points of an open
// loop file, expected loops (0: no table).
int ovl_tableOf(int fd, int32_t expected, LoopSet& set);
// A loop file (a plain name in the temp directory) prepared for the passes: spline runs flattened,
// its start marks set afresh, its table, oriented (outer loops clockwise, or the other way with
// invert) and read; its header to frame when given. OVL_OK or an error.
int ovl_prepareFile(const char* name, int16_t invert, LoopSet& set, PointStreamHeader* frame);
