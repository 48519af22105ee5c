// The object-information file: a plain-text description of a document and all its objects that a
// plug-in asks for and then reads. A flat sequence of records, one value each ("%05d" id, "%05d"
// length, the value, CR LF), in record sets for the document, each object and each character
// format of a text, with framing records around each document.
#pragma once

#include <cstdint>
#include <string>

#include "document/doc_object.h"
#include "document/document.h"

// Results of the exporter.
enum : int {
    INFO_E_NO_STATE = -5,
    INFO_E_NO_BUFFER = -10,
    INFO_E_NO_STATE_CLEANUP = -10,
    INFO_E_CREATE = -20,
    INFO_E_MEMORY = -22,
    INFO_E_WRITE = -23,  // the file could not be written whole; one that stood there is kept
};

// Record keys: value type x 256 + id. Types: 1 int32 "%d", 2 double "%.3f", 3 text, 4 int32.
enum : int32_t {
    INFO_DOC_NAME = 0x302,
    INFO_SET_NUMBER = 0x103,
    INFO_KIND = 0x104,
    INFO_NAME = 0x305,
    INFO_TEXT = 0x306,
    INFO_COUNT = 0x407,
    INFO_CHARACTERS = 0x108,
    INFO_CHAR_HEIGHT = 0x209,
    INFO_WIDTH_FACTOR = 0x20A,
    INFO_SPACING = 0x20B,
    INFO_SPACING_MODE = 0x10C,
    INFO_HEIGHT = 0x20D,
    INFO_WIDTH = 0x20E,
    INFO_LOOPS = 0x10F,
    INFO_PATH_LENGTH = 0x210,
    INFO_EFFECTS = 0x311,
    INFO_COLOUR = 0x312,
    INFO_DATE = 0x313,
    INFO_DIRECTORY = 0x314,
    INFO_EDITOR = 0x315,
    INFO_REMARKS = 0x316,
    INFO_POINTS = 0x417,
    INFO_FONT_DIRECTORY = 0x318,
    INFO_TEXT1 = 0x319,  // .. INFO_TEXT1 + 7
    INFO_DOC_BEGIN = 0x3FB,
    INFO_SET_BEGIN = 0x3FC,
    INFO_SET_END = 0x3FD,
    INFO_DOC_END = 0x3FE,
    INFO_FILE_END = 0x3FF,
};

// The exporter's record: the descriptor and text buffer of the export running, and the sets
// begun in it.
struct InfoExportState {
    char* textBuffer;  // 1024 bytes during an export
    int fd;            // -1 when none
    int32_t setCounter;
    int32_t writeFailed;  // a write of this export failed: it is given up at the end
};

// Start-up: creates the state. 0.
int obj_initInfoExport();
// Shutdown: frees the state. 0; INFO_E_NO_STATE_CLEANUP without a state.
int obj_cleanupInfoExport();
// The state, null outside init and cleanup.
InfoExportState* obj_infoExportState();

// Writes the file at path for the document, beside it first and renamed over it when whole.
// 0; INFO_E_NO_STATE, INFO_E_NO_BUFFER, INFO_E_CREATE (nothing made: no place beside it, or
// something other than a file at path), INFO_E_WRITE, or a failure of a set; on any failure a
// file that stood at path is left as it was.
int obj_exportInfo(Document* doc, const char* path);
// One document's sequence, from its begin record to its end record.
int obj_exportDocumentInfo(Document* doc);
// The sets of one object (a group's members first); null: the document's own set.
int obj_exportObjectInfo(Document* doc, DocObject* obj);
// One set per character format of the text.
int obj_exportTextRuns(Document* doc, DocObject* text);
int obj_exportTextRun(Document* doc, DocObject* text, int32_t run, int32_t first, int32_t last);
// Writes one record: the value pointed at, formatted by the key's type.
void obj_writeInfoRecord(int32_t key, const void* value);
// Blanks, CR and LF become blanks in place; the lines (1 + each CR with a byte after it) and the
// other characters are counted.
void obj_flattenInfoText(char* text, int32_t length, int32_t* lines, int32_t* characters);
// The name in capital letters, cut at its first '.'.
std::string obj_infoBaseName(const char* name);
