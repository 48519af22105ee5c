// The contour files of objects: a symbol object's library in the logo directory, a point-data
// object's part files in the temp directory. Reading their headers, converting a shape
// operation's point stream into an object's file, and carrying object files into and out of the
// clipboard side file and the undo file.
//
// Names from documents and files are only ever joined to a directory as plain file names, and
// nothing here writes into the logo directory: a symbol object's new or restored outline goes to
// a temp part file of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/contour_file.h"
#include "document/doc_object.h"

// Reads the header of a contour file of any form: the path given (a plain name in the directory
// of the object's kind, or a full path), else a symbol object's library (its name in the logo
// directory of its dirName), else the object's first part file. The kind's extension is added to a
// name without a dot. Each output may be null; the point count also goes to the object's
// statPoints. 1 when the file was read; 0 when it cannot be found, opened or is damaged (the
// width and height outputs are then 0).
int contour_readFileInfo(DocObject* obj, const char* path, double* originX, double* originY,
                         double* width, double* height, int32_t* pointCount, int32_t* dataOffset,
                         ContourFileHeader* header);
// The file that contour_readFileInfo reads for that object and path; none when it cannot be
// resolved.
std::optional<std::string> contour_filePath(const DocObject* obj, const char* path);
// The path contour_filePath(obj, nullptr) gives when the object's first part file is there under
// its own name, made without looking at the disk; none for a symbol object or an empty slot.
std::optional<std::string> contour_exactPartFilePath(const DocObject* obj);

// The object (point data or symbol) takes a compact header's reference size as its size and
// reference size, and its box as its extent box; width factor 1.0. Nothing for other kinds.
void cfile_takeHeader(DocObject* obj, const ContourFileHeader& header);

// Converts a raw point stream (a plain name in the temp directory) into the object's compact
// file, its points relative to the object's position; the object (point data or symbol) gets the
// new file in its first part-file slot and takes its size, reference size and box over. The file
// is written aside and replaces the old one only when complete. 1 done; 0 failed, the object and
// its file unchanged.
int cfile_fromPointStream(DocObject* obj, const char* streamName);

// Copies the object's contour file (a symbol object's library, else the part file of that index)
// into the open destination at its current position (cfile_copyStream). 0, CFILE_E_OPEN when the
// file cannot be opened (nothing copied), or the copy's error.
int cfile_appendObjectContour(DocObject* obj, int dest, int32_t partIndex);

// Copies a compact file from the open source's current position over the object's part file of
// that index, from its offset 0. The copy is written aside and replaces the part file, under its
// name, only when complete. 0, CFILE_E_OPEN when the object has no such file (nothing copied), or
// the copy's error (the part file as it was). sourceShift as for cfile_copyStream.
int cfile_restoreObjectContour(DocObject* obj, int source, int32_t partIndex,
                               int64_t sourceShift = 0);
