// Output files: a job that goes into a spool file instead of the port chooses, numbers and opens
// the file here, and the writers' port write is routed into it.
#pragma once

#include <cstdint>

struct FileSpec;

// Messages and texts of the output files (string resources).
enum : int {
    PLOT_STR_SPOOL_TITLE = 2178,
    PLOT_STR_SPOOL_FILTER = 2219,
    PLOT_STR_NAME_TOO_LONG = 2046,
};

// A base name and its segment number together stay within this many characters.
constexpr int32_t PLOT_SEGMENT_NAME_MAX = 8;

// Opens output file |index| of count into *fd and makes the spool write the port write. index < 0
// lets the user choose the name first (kept in the plot module's spool file record). With count
// above 1 the number is inserted before the extension, zero-filled to count's digits: JOB.SPO,
// 3 of 12, gives JOB03.SPO. *fd is -1 when no name was chosen or the file cannot be created.
void plot_openOutputFile(int* fd, FileSpec* file, int32_t index, int32_t count);
// The file name of output file |index| of count for the chosen name; false when it does not fit.
bool plot_outputFileName(const char* chosen, int32_t index, int32_t count, int16_t cutExtension,
                         char* out, int32_t size);
