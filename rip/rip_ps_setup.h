// The PostScript that frames every page the interpreter renders: the page device set-up, the
// page's closing lines, the halftone dictionaries, the job-information labels and registration
// marks, the test page and the sending and checking of ready PostScript files. Every line goes out
// through the psWrite operation of the job context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Document;

// Set-up flags of the job set-up and the page end (PSSETUP_DOCUMENT in rip_job.h).
enum : int32_t {
    PSSETUP_NO_PAGE_SIZE = 0x08,
    PSSETUP_NO_DEVICE_SCALE = 0x10,
    PSSETUP_LOCK_SCREENS = 0x80,
};

// Points per mm, and user units of 1/300 inch per mm (the label unit and the copy steps).
constexpr double RPS_POINTS_PER_MM = 2.83464566928;
constexpr double RPS_UNITS_PER_MM = 11.811023622;

// Result codes of the file transfers.
enum : int32_t {
    RPS_E_OPEN = -2,         // rip_psSendFile: the file cannot be opened
    RPS_E_MEMORY = -3,       // rip_psSendFile: no transfer buffer
    RPS_E_ABORTED = -11,     // rip_psPageEnd: the RIP was stopped before the page end
    RPS_E_CHECK_OPEN = -10,  // rip_checkPsFile: the file cannot be opened
    RPS_E_CHECK_MEMORY = -20,
    RPS_E_NOT_POSTSCRIPT = -30,
};

// The two job steps. The document argument is not read.
int32_t rip_psJobSetup(Document* document, int32_t flags);
int32_t rip_psPageEnd(Document* document, int32_t flags);
// The test-page definitions, then the file (null: the shipped test page). 0 or the transfer's
// negative result.
int32_t rip_psTestPage(const char* path, int32_t flags);
// One ink's dictionary inside a type-5 halftone. 0.
int32_t rip_psHalftoneDict(const char* inkName, int32_t ink);
// Lines of a text: CR, or CR LF, ends a line; an empty text has one.
int32_t rip_countTextLines(const char* text);
// Height in mm of the job-information label block, 0 when it prints nothing.
double rip_labelHeight();
int32_t rip_psLabels();
int32_t rip_psMarks();
// The file's bytes in blocks to the interpreter: 0, RPS_E_OPEN, RPS_E_MEMORY or the first
// failing write's answer.
int32_t rip_psSendFile(const char* path);
// 0 for a PostScript file (binary EPS header, or "%!PS-Adobe" on the first line), else
// RPS_E_CHECK_OPEN, RPS_E_CHECK_MEMORY or RPS_E_NOT_POSTSCRIPT (also for a first line of 1024
// bytes without a line end).
int32_t rip_checkPsFile(const char* path);

// Puts the steps above into the job pipeline's composition record.
void rip_psInstall();

// One zero-ended line to the interpreter (CR LF appended); nothing while there is no writer.
int32_t rip_psLine(std::string_view line);
// The text as the inside of a PostScript string literal: "\", "(" and ")" escaped, bytes outside
// 32..126 as octal escapes.
std::string rip_psEscape(std::string_view text);
// A name operand: "/name" when every byte is a regular name character, else "(...) cvn".
std::string rip_psName(std::string_view name);
