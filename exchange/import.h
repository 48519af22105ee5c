// Vector import: the request that detection and conversion fill, the import types, the creator
// table of EPS files, type detection, and the import settings kept for the program's run.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/user_reports.h"
#include "platform/fsys.h"

struct Document;
struct ProgressBox;
class ImportReader;

enum : int32_t {
    IMP_TYPE_EPS = 2,
    IMP_TYPE_DXF = 3,
    IMP_TYPE_HPGL = 4,
    IMP_TYPE_SALI = 6,
    IMP_TYPE_SCANVEC = 7,
};

// Results of detection and conversion (one table; some values mean one thing for each).
enum : int {
    IMP_OK = 0,
    IMP_ERR_NO_MATCH = -1,      // imp_detectType and the tests: the file is not of that type
    IMP_RESULT_CANCELLED = -1,  // convert_it: the user cancelled in the progress window
    IMP_ERR_NO_CREATOR = -2,    // check_eps: no creator, or its begin marker missing
    IMP_ERR_SOURCE = -2,        // convert_it: the source cannot be opened or positioned
    IMP_ERR_SOURCE_DIR = -3,    // imp_detectType: the source directory is not there
    IMP_ERR_OUTPUT = -3,        // convert_it: the output file or the point stream cannot be made
    IMP_ERR_SOURCE_OPEN = -4,   // imp_detectType: the source file cannot be opened
    IMP_ERR_MEMORY = -5,        // a ring, stack or record cannot be had (IMP_REPORT_NO_MEMORY)
};

// What the import keeps to tell the user (the command layer shows it).
enum : int32_t {
    IMP_REPORT_NO_MEMORY = 1,  // text: the message naming the function
    IMP_REPORT_MESSAGE = 2,    // text: a message of the import front end
};

struct ImportRequest {
    int32_t type;         // in: 1; out: the import type
    FileSpec outputFile;  // a new temp file the conversion leaves empty
    const char* creatorName;
    // Called with the caller's progress box after its percent was set; 0 when the user cancels.
    int (*progress)(ProgressBox* box);
    int32_t creatorId;  // row of the EPS creator table, -1 when none
    int16_t oneObject;  // all colours into one object
    Document* document;
    FileSpec sourceFile;
    char objectText[256];
};

// The token ring that the line tests and the conversion read into: 101 slots of 100 characters
// and the end mark.
constexpr int32_t IMP_RING_SLOTS = 101;
constexpr int32_t IMP_SLOT_SIZE = 101;
struct TokenRing {
    char slot[IMP_RING_SLOTS][IMP_SLOT_SIZE];
};

// One row of the EPS creator table (the row's index is the creator id). The text cells keep their
// numbers: cell[0] is unused (the pattern count stands before them), cells 1-6 the upper-case
// header patterns, 7-12 the creator names shown for them, 13-36 markers and operator names (empty
// where the creator has none). m holds the import matrix m0 (x from x), m1 (y from x), m2 (x from
// y), m3 (y from y).
struct EpsCreatorRow {
    int32_t patternCount;
    const char* cell[37];
    double m[4];
};
enum : int32_t {
    EPS_CELL_BEGIN = 13,
    EPS_CELL_ALT_BEGIN = 14,
    EPS_CELL_END = 15,
    EPS_CELL_CMYK = 16,
    EPS_CELL_CUSTOM_COLOUR = 17,
    EPS_CELL_MOVETO = 18,
    EPS_CELL_LINETO = 19,
    EPS_CELL_CURVETO = 20,
    EPS_CELL_RECTANGLE = 21,
    EPS_CELL_ELLIPSE = 22,
    EPS_CELL_CLOSEPATH = 23,
    EPS_CELL_CONCAT = 24,
    EPS_CELL_CONCAT2 = 25,
    EPS_CELL_GSAVE = 26,
    EPS_CELL_GRESTORE = 27,
    EPS_CELL_CURVETO_V = 28,
    EPS_CELL_CURVETO_Y = 29,
    EPS_CELL_NESTED = 30,
    EPS_CELL_TRANSLATE = 32,
    EPS_CELL_MARKER = 35,
};
constexpr int32_t EPS_CREATOR_ROWS = 11;
constexpr int32_t EPS_CREATOR_GENERIC = 5;  // plain PostScript reads as this row
// The row of a creator id; null outside 0 .. 10.
const EpsCreatorRow* imp_creatorRow(int32_t id);

// The import module: its settings, what detection leaves for the conversion, and its reports.
struct ImportSettings {
    int32_t importAs;     // 0 symbol, 1 point data (IMPTYPE)
    DirRecord directory;  // IMPDIR
    double hpglUnitX;     // millimetres per HP-GL unit (IMPORT_UNIT_HPGL_X, _Y)
    double hpglUnitY;
};
struct ImportModule {
    ImportSettings settings;
    // Detection state, valid until the next detection; the conversion starts from it.
    int32_t creatorId;      // -1 none
    int64_t startPosition;  // where the conversion begins reading
    int64_t psLength;       // PostScript bytes from the start position; 0: to the end of the file
    int16_t separator;      // hpgl_splitTokens: the text ended with ',' or ';'
    UserReports reports;
};
ImportModule& imp_module();
// The import module's settings, one for the program's run.
ImportSettings& imp_settings();

// Binds IMPTYPE, IMPDIR and the HP-GL units. 0.
int imp_bindSettings();
void imp_unbindSettings();

// The direction from point 1 to point 2 in degrees, in (-180, 180]; 90 or -90 (by the sign of
// the y distance) when the x distance is below 0.001.
double imp_segmentAngle(double x1, double y1, double x2, double y2);

// What the file named by the request's source is: IMP_OK with the type, the creator id (-1 for
// all but EPS), the creator name and the detection state set; IMP_ERR_SOURCE_DIR when its
// directory is not there, IMP_ERR_SOURCE_OPEN when it cannot be opened (no test runs then),
// IMP_ERR_NO_MATCH when no test matched (the type stays), IMP_ERR_MEMORY (kept for the user) when
// a test could not get its ring.
int imp_detectType(ImportRequest* req);
// The tests in their order, each on an open source: IMP_OK for a match, else negative.
int check_eps(ImportRequest* req, ImportReader& file);
int check_hpgl(ImportRequest* req, ImportReader& file);
int check_dxf(ImportRequest* req, ImportReader& file);
int check_sali(ImportRequest* req, ImportReader& file);
int imp_checkScanvec(ImportRequest* req, ImportReader& file);
int imp_checkGenericEps(ImportRequest* req, ImportReader& file);

// Reads one line of at most n - 1 characters into buf: up to the end of the file, n - 1
// characters, or a line end, which stays in the line as '\n' (CR LF, a lone CR and a lone LF each
// end one line). buf, or null when nothing was read.
char* imp_readLine(char* buf, int32_t n, ImportReader& file);
// Upper-cases the ASCII letters of the text in place.
void imp_upperCase(char* text);
// Splits an HP-GL text into numeric runs (digits, '-', '+', '.') and letter runs, ended by a change
// of kind or by any other character, into ring slots 1, 2, ... (at most 100, each cut to 100
// characters); sets the module's separator flag when the text ends with ',' or ';'. The number of
// tokens.
int32_t hpgl_splitTokens(const char* text, TokenRing* ring);
// The same split into views of the text, of any number and length; the separator flag (the
// module's is left alone).
bool hpgl_splitText(std::string_view text, std::vector<std::string_view>& tokens);
