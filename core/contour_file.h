// Contour files: the stored form of outlines that outlive one drawing pass (symbol libraries,
// contour objects, clipboard and undo copies, point streams and loop files).
//
// Compact form (version 1024): a 128-byte header, 10-byte single-precision points and a table of
// 40-byte loop records. Raw form (version 512): a 90-byte header and 20-byte double-precision
// points. Versions 768 and 256 and a headerless form (6-byte integer points in 1/40 mm) are only
// read. All numbers are little-endian; records are read and written field by field.
//
// Every count and offset read from a file is checked against the file's size before anything is
// read through it: a short or damaged file gives CFILE_E_DAMAGED. The routines keep no state
// between calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "codecs/contour_codec.h"
#include "core/contour.h"
#include "platform/bytes.h"

struct Path;
struct ProgressBox;

// Results: 0 (or a documented positive value) for success.
enum : int {
    CFILE_E_OPEN = -1,     // null argument, or a file that cannot be opened
    CFILE_E_CREATE = -2,   // a symbol library that cannot be created
    CFILE_E_MEMORY = -3,   // allocation failed
    CFILE_E_WRITE = -4,    // a write failed (disk full, I/O error)
    CFILE_E_DAMAGED = -5,  // no such form, or counts and offsets that do not fit the file
    CFILE_E_LIMIT = -6,    // more points or loops than the form's fields can count
    CFILE_E_PATH = -10,    // a library path that cannot be resolved
};

// What a reader learns from a contour file of any form.
struct ContourFileInfo {
    double originX, originY;
    double width, height;
    int32_t pointCount;
    int32_t dataOffset;        // file offset of the first point as the form lays them out
    ContourFileHeader header;  // the compact header, or one built from an older form's fields
};

// Zeroes the header and sets magic, version 1024 and pointOffset 128. 0.
int contour_initHeader(ContourFileHeader* header);

// Builds the loop table of a compact file open for reading and writing from its points (header
// pointCount and pointOffset): one record per loop start, written contiguously at
// pointOffset + 10 * pointCount, then the header (with loopCount, loopTableOffset and the box of
// all loops) at offset 0; the caller's header gets the same values. Flag 1: the reference size
// becomes (maxX, maxY). 0; CFILE_E_DAMAGED when the points do not fit the file, CFILE_E_LIMIT for
// more than 65535 loops, CFILE_E_WRITE when the table or the header cannot be written. Flag 2:
// each record's offset names its loop's first point instead of the one after it (the tables the
// font converter writes for older logo formats).
enum : uint32_t { CFILE_TABLE_REF_FROM_BOX = 0x1, CFILE_TABLE_START_OFFSETS = 0x2 };
int contour_writeLoopTable(int fd, ContourFileHeader* header, uint32_t flags);
// The loop table of compact points given in file order, each with the file position after it:
// a record opens at each loop start; points before the first start belong to no loop. add
// answers CFILE_E_LIMIT for the 65536th loop. finish puts the box of all loops and the loop count
// into the header (and with CFILE_TABLE_REF_FROM_BOX the reference size).
struct CfileLoopTable {
    std::vector<ContourLoopRecord> records;
    int add(const CompactPoint& p, int64_t positionAfter);
    void finish(ContourFileHeader* h, uint32_t flags) const;
};

// Reads the header of a contour file of any form from an open descriptor (at offset 0) and checks
// its points (and the compact form's loop table) against the file's size. 0 or CFILE_E_DAMAGED.
int contour_readInfoFd(int fd, ContourFileInfo* out);
// The same for a file path. CFILE_E_OPEN when it cannot be opened.
int contour_readInfo(const char* path, ContourFileInfo* out);

// Copies one compact file from the source's current position to the destination's current
// position. The copy's pointOffset, loopTableOffset and every loop record's offset are moved to
// their places in the destination; the preview fields are copied unchanged (the preview itself is
// not). Afterwards the destination stands behind the copy, the source behind its loop table.
// 0; CFILE_E_DAMAGED for a source that is not a compact file that fits its file, CFILE_E_LIMIT
// when the offsets would not fit their fields, CFILE_E_WRITE. sourceShift: the source's data
// stand that many bytes before the places its offsets name (a copy inside a file whose front was
// cut off since); the copy's offsets are right for the destination all the same.
int cfile_copyStream(int source, int dest, int64_t sourceShift = 0);

// Converts a raw point stream (from its offset 0) into a compact file written over dest (from
// offset 0; the caller opens it truncated). Points are moved by -origin and rounded to single
// precision; a loop start that follows a point other than a line gives that point code 2 (a start
// directly behind a start joins the loop before); runs of spline points are broken by a code-3
// point every 180 points; a point at the previous point's place is dropped, or replaces a spline
// point before it. The reference size is refWidth x refHeight, or the box's maximum when
// refHeight is 0. The written header goes to *out. 0; CFILE_E_DAMAGED, CFILE_E_WRITE,
// CFILE_E_LIMIT.
int cfile_convertPointStream(int stream, int dest, double originX, double originY, double refWidth,
                             double refHeight, ContourFileHeader* out);

// Destinations and flags of contour_writeFromPath.
enum : int32_t {
    CFILE_DEST_LIBRARY = 1,  // a symbol library in the logo directory
    CFILE_DEST_TEMP = 2,     // a file in the temp directory
};
enum : uint32_t { CFILE_KEEP_REF_SIZE = 0x1 };  // the reference size of the header given stays

// Writes the path's loops (the path is consumed, in every case) as a compact file, each loop
// flattened on its way: three-point arcs become spline points (code 5) at 24 steps per turn,
// circles closed spline runs (code 4) of 16 steps, spline knots stay; coordinates as they are.
// Destination: CFILE_DEST_TEMP with a name, that temp file; with an empty name a new temp file,
// whose name is written into name. CFILE_DEST_LIBRARY: the library of that symbol name (".LGO"
// added to a name without extension) in the logo directory of dirName. A named file is written
// aside and takes the place of the old one only when complete. The reference size is the box's
// maximum unless flags keep the one of the header given. The header as written goes to *header.
// A progress box (null for none) is stepped once per loop through core's progressStep service;
// cancelling there leaves the named file as it was and returns 1. 0 done; CFILE_E_OPEN for a named
// temp file that cannot be opened, CFILE_E_PATH for a library name that cannot be resolved,
// CFILE_E_CREATE when the library cannot be created, CFILE_E_WRITE, CFILE_E_MEMORY,
// CFILE_E_LIMIT. On failure *header is left alone.
int contour_writeFromPath(Path* path, char* name, size_t nameSize, const char* dirName,
                          int32_t kind, ContourFileHeader* header, ProgressBox* progress,
                          uint32_t flags);

// The path of a symbol library from its name and the display name of its directory, through
// core's resolveLibraryPath service (the font manager's logo list). A name that is not a plain
// file name is refused before the service sees it. 0, or CFILE_E_PATH.
int cfile_resolveLibraryPath(const char* name, const char* dirName, std::string* pathOut);
