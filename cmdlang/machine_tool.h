// What the milling, engraving, laser and punching languages share: the parameter file that
// replaces a device's fixed command texts, the reader of its keyword sections, the removal of
// all-zero decimal tails from G-code numbers, and the arc procedure that every arc writer of these
// languages runs before it formats its own arc command. Also the private record of the running
// language, which lives from the plot window's opening to its closing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>

#include "core/geometry.h"

struct Document;

// A device's command texts as the parameter file may replace them.
struct ParamRecord {
    int32_t feed;            // section F
    char beginText[256];     // section I
    char endText[256];       // section E
    char toolUpText[256];    // section U
    char toolDownText[256];  // section D
};

// Size of a text of the G-code language with integer coordinates (its five sections).
constexpr int32_t CMDL_LONG_TEXT_SIZE = 2048;
enum : int32_t { CMDL_TEXT_F, CMDL_TEXT_I, CMDL_TEXT_E, CMDL_TEXT_U, CMDL_TEXT_D, CMDL_TEXT_COUNT };

// The private record of the machine-tool language that allocated it.
struct MachineRowData {
    int32_t language;
    ParamRecord param;    // the G-code language with two decimals and the engraver
    int32_t lineCounter;  // the numbered G-code languages
    int32_t modalState;   // the Z language: -1 lifted, 0 G01 in force, direction + 1 of an arc
    int16_t numbering;    // the Z language: lines are numbered
    char texts[CMDL_TEXT_COUNT][CMDL_LONG_TEXT_SIZE];  // the G-code language with integers
};

// The module's record: the language's private record (also the plot state's per-row data
// pointer while it lives) and the job-wide flag of the first tool-down.
struct MachineToolModule {
    std::unique_ptr<MachineRowData> rowData;
    int16_t firstToolDown = 0;
};
MachineToolModule& mtool_module();
// Frees the private record and clears the job state.
void mtool_resetModule();

// A fresh zeroed private record for the language, replacing any other; null when memory runs out.
MachineRowData* mtool_allocRowData(int32_t language);
// The language's private record; null while none lives or another language's does.
MachineRowData* mtool_rowData(int32_t language);
void mtool_freeRowData();

// A language's own job record as the plot state's per-row data: made zeroed and attached, let go
// (detached and freed), and the record while it is the per-row data (else null).
void cmdl_attachRowData(void* record);
void cmdl_detachRowData(const void* record);
bool cmdl_isRowData(const void* record);
template <typename T>
void cmdl_freeRowRecord(std::unique_ptr<T>& owner) {
    cmdl_detachRowData(owner.get());
    owner.reset();
}
template <typename T>
T* cmdl_newRowRecord(std::unique_ptr<T>& owner) {
    cmdl_freeRowRecord(owner);
    owner.reset(new (std::nothrow) T{});
    if (owner) cmdl_attachRowData(owner.get());
    return owner.get();
}
template <typename T>
T* cmdl_liveRowRecord(const std::unique_ptr<T>& owner) {
    return cmdl_isRowData(owner.get()) ? owner.get() : nullptr;
}

// The plot window's init file opened for reading; null without one or when it does not open.
std::FILE* cmdl_openInitFile();

// Copies the lines of the section whose header begins with "$" keyword, each ended by CR LF, into
// dest (cut so that the text and its NUL fit in size). Reads from the file's start. 1 when the
// section was found, 0 when not.
int cmdl_readParamSection(std::FILE* file, const char* keyword, char* dest, int32_t size);
// Fills the running language's parameter record with the device's texts and RINT1, then with
// what the plot window's init file replaces. 1 when the file could not be opened (the defaults
// stay) or no record lives, 0 otherwise.
int cmdl_loadParamRecord(Document* doc);
// At the plot start of a language whose plot window did not make its record: the record, loaded.
void cmdl_startParamRecord(Document* doc, int32_t language);
// Removes every "." whose following digits are all zeros, and those zeros: G01X12.00Y3.50 becomes
// G01X12Y3.50.
void cmdl_stripZeroTails(char* text);

// One piece of an arc inside the segment, in device-window millimetres, as the arc procedure hands
// it to the language: the piece with its start and end placed, the arc's centre placed, the sweep
// in degrees (negative clockwise) and the direction.
struct CmdlArcPiece {
    Arc piece;
    double centre[2];  // across, along
    double sweepDegrees;
    int16_t clockwise;
};
using CmdlMoveWriter = void (*)(Document*, const double[2]);
using CmdlPieceWriter = void (*)(Document*, const CmdlArcPiece&);
// Maps the arc as the output geometry maps points, splits it at the segment's edges and, for every
// piece, moves to it when it does not continue from where the tool is, lowers the tool and hands
// the piece to the language (without toolCalls the tool is neither lifted nor lowered per piece).
// The arc's end becomes the last output point. Nothing goes out when the user stopped the job:
// false then.
bool cmdl_runArc(Document* doc, const Arc* arc, CmdlMoveWriter move, CmdlPieceWriter piece,
                 bool toolCalls = true);

// The speed prompt of the job starts (string 2303), pre-filled with *value.
enum : int { CMDL_STR_SPEED = 2303 };
enum : int {
    CMDL_ASK_CANCELLED = 0,
    CMDL_ASK_NUMBER = 1,     // *value holds the number the answer begins with
    CMDL_ASK_NO_NUMBER = 2,  // confirmed, but no number: *value is kept
};
int cmdl_askSpeed(int32_t* value);
