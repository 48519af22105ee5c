// The laser cutting machine's numbered G-code program (CMDL_GCODE_3DEC_PROG). Its start, end and
// beam texts come from a machine type file (*.TYP) that the operator picks as the plot window's
// init file; the cutting values come from the variables file (*.VAR) and the material table
// (*.MAT) beside it and from the laser dialog. The texts hold placeholders R#nn that the values
// replace.
#pragma once

#include <cstdint>
#include <memory>

#include "core/geometry.h"

struct Document;
struct FileSpec;

// The language's row of the language table.
enum : int32_t { LASER_ROW = 32 };
// The laser dialog's resource.
enum : int32_t { LASER_DIALOG = 195 };

constexpr int32_t LASER_TEXT_SIZE = 256;
constexpr int32_t LASER_VALUE_COUNT = 9;
constexpr int32_t LASER_FOCAL_COUNT = 3;  // the lenses "2,5", "5" and "7,5"

// Line numbers of the program: the first of every job, and the wrap above the last.
constexpr int32_t LASER_LINE_FIRST = 12;
constexpr int32_t LASER_LINE_WRAP = 10;
constexpr int32_t LASER_LINE_LAST = 9000;

// Values of the job: 0 material thickness, 1 travel height, 2 working height, 3 plunge feed,
// 4 working feed, 5 spindle speed, 6 laser power, 7 feed / 10 from the material table, 8 the
// third variable of the variables file.
struct LaserJobRecord {
    int32_t lineCounter;
    double values[LASER_VALUE_COUNT];
    int32_t focalChoice;
    char startText[LASER_TEXT_SIZE];    // section $S of the type file
    char endText[LASER_TEXT_SIZE];      // section $E
    char beamOffText[LASER_TEXT_SIZE];  // section $L M10, sent when the tool lifts
    char beamOnText[LASER_TEXT_SIZE];   // section $L M11, sent when the tool lowers
};

struct LaserModule {
    std::unique_ptr<LaserJobRecord> record;  // also the plot state's per-row data while it lives
};
LaserModule& laser_module();
void laser_resetModule();
// The record of the running job; null while none lives.
LaserJobRecord* laser_record();

// Parts of laser_loadJobFiles.
enum : int32_t {
    LASER_PART_MATERIAL = 2,  // the variables file and the material table
    LASER_PART_TYPE = 4,      // the type file's texts
};

// Answers of laser_checkTypeFile and laser_loadJobFiles.
enum LaserResult : int {
    LASER_OK = 1,
    LASER_ERR_PATH = -1,     // the init file's directory cannot be named
    LASER_ERR_NOT_TYP = -2,  // the name has no ".TYP" (loading: no "." at all)
    LASER_ERR_NO_TYPE = -3,  // the type file does not open (loading: a file does not open)
    LASER_ERR_NO_MATERIAL = -4,
    LASER_ERR_NO_VARIABLES = -5,
};

// LASER_OK when the upper-cased name of the file contains ".TYP" and the type file, the material
// table and the variables file (the name with ".MAT" and ".VAR" there) all open.
int laser_checkTypeFile(const FileSpec* file);
// Reads the parts (LASER_PART_*) of the plot window's init file and its siblings into the record.
// LASER_OK when nothing failed; what was read before a failure stays.
int laser_loadJobFiles(Document* doc, int32_t parts);
// Replaces the placeholders R#00 (removed) and R#51..R#56, R#64, R#66 (the values 1 to 8 as whole
// numbers) in a text of LASER_TEXT_SIZE bytes; others stay as they stand.
void laser_replacePlaceholders(char* text);
// Sends the text's lines (split at CR, a LF after it skipped) as numbered program lines.
void laser_writeLines(const char* text);

int16_t laser_begin(Document* doc);
int16_t laser_end(Document* doc);
void laser_toolUpDown(int16_t up);
int16_t laser_jobHook(Document* doc, int32_t phase);
void laser_moveTo(Document* doc, const double point[2]);
void laser_drawTo(Document* doc, const double point[2]);
void laser_arcTo(Document* doc, const Arc* arc);
