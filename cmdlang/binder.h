// The binder: fills the output writer slots and the plot document's drawing slots with the
// writers of the current device's command language. Every language is one writer set of the
// language table; a set names the slots it installs and may leave a writer out while its
// language has none yet, in which case the slot keeps its default (or none).
#pragma once

#include <cstdint>

#include "output/output_writers.h"

struct Document;
struct DocObject;

// Slots a writer set installs.
enum : uint32_t {
    CMDL_SLOT_BEGIN = 0x1,
    CMDL_SLOT_END = 0x2,
    CMDL_SLOT_ABORT = 0x4,
    CMDL_SLOT_MOVE_DRAW = 0x8,  // moveTo and drawTo
    CMDL_SLOT_ARC = 0x10,
    CMDL_SLOT_SEGMENT = 0x20,
    CMDL_SLOT_QUERY = 0x40,
    CMDL_SLOT_TOOL = 0x80,
    CMDL_SLOT_HOOK = 0x100,
    CMDL_SLOT_PEN_SPEED = 0x200,
    CMDL_SLOT_CURVE_NATIVE = 0x400,
    CMDL_SLOT_PORT_WRITE = 0x800,
    CMDL_SLOT_DOC_PEN = 0x1000,
    CMDL_SLOT_DOC_CURVE = 0x2000,
    CMDL_SLOT_DOC_OBJECT_BEGIN = 0x4000,
    CMDL_SLOT_DOC_OBJECT_END = 0x8000,
};

// Rules of a writer set.
enum : uint32_t {
    CMDL_RULE_QUERY = 0x1,          // the device may be asked for its window
    CMDL_RULE_QUERY_BY_FLAG = 0x2,  // ... when FLAGS 0x10000000 is set
    CMDL_RULE_NO_PRINT_MARK = 0x8,  // clears the document's printer-output mark
};

// Device FLAGS bits of the binder.
enum : int32_t {
    CMDL_F_NO_ARCS = 0x40000,
    CMDL_F_QUERY_WINDOW = 0x10000000,
};

// The document's printer-output mark.
constexpr uint32_t CMDL_DOC_PRINT_MARK = 0x40;

using CmdlDocPenSelect = void (*)(Document*, DocObject*, int32_t);
using CmdlDocCurve = void (*)(Document*, int32_t, int32_t, int32_t, int32_t);
using CmdlDocObject = void (*)(Document*, DocObject*);

struct CmdlWriterSet {
    const char* name = {};   // CMDL_*
    uint32_t slots = {};     // CMDL_SLOT_*
    uint32_t rules = {};     // CMDL_RULE_*
    double deviceUnit = {};  // 0: the default 1.0
    int16_t (*begin)(Document*) = {};
    int16_t (*end)(Document*) = {};
    int16_t (*abort)(Document*) = {};
    void (*moveTo)(Document*, const double[2]) = {};
    void (*drawTo)(Document*, const double[2]) = {};
    void (*arcTo)(Document*, const Arc*) = {};
    int32_t (*segmentStart)(Document*, int32_t, int32_t, double) = {};
    int16_t (*queryWindow)(double[4]) = {};
    void (*toolUpDown)(int16_t) = {};
    int16_t (*jobHook)(Document*, int32_t) = {};
    void (*penSpeed)(int32_t, int32_t) = {};
    void (*curveNative)(Document*, int32_t, int32_t, int16_t) = {};
    int32_t (*portWrite)(PortSettings*, const void*, int32_t) = {};
    CmdlDocPenSelect penSelect = {};
    CmdlDocCurve curveTo = {};
    CmdlDocObject objectBegin = {};
    CmdlDocObject objectEnd = {};
    void (*bindMore)(Document*) = {};  // the printer's own binding
};

constexpr int32_t CMDL_LANGUAGE_COUNT = 50;

// The language table: entry k - 1 is CMDLANGUAGE k.
extern const CmdlWriterSet cmdl_languages[CMDL_LANGUAGE_COUNT];

struct CmdlModule {
    const CmdlWriterSet* languages = cmdl_languages;  // CMDL_LANGUAGE_COUNT entries
    int16_t queryAllowed = 0;                         // of the last binding
};
CmdlModule& cmdl_module();
void cmdl_resetModule();

// Binds the writers of the current device's CMDLANGUAGE to the output module's writer slots and the
// document's drawing slots; outside 1..50 the defaults stay.
void cmdl_bindWriters(Document* doc);
