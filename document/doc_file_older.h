// Older forms of the document file. "WWZZ" carries the current fields with 16-bit tags, counts
// and type-1 integers; "ZZMM" is the same big-endian, with 12-byte extended numbers and texts in
// the legacy character set. Both are rewritten field by field into the current binary form and
// read from there, so that what is read is held and saved in the current form. The scrambled
// text container "KLXB" cannot be read (its mask byte is unknown) and is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "document/document.h"

// Message texts.
enum : int {
    RES_STR_OLDER_VERSION = 2020,  // "... mit einer älteren Programm-version erstellt!..."
    RES_STR_OPEN = 2101,           // "Öffnen"
};

// Formats below this version were written by an older program: the user is asked first.
constexpr int32_t DOCFILE_OLDER_VERSION = 0x101;

// Question 2020 with "Öffnen" and "Abbrechen", asked before a file written by an older program
// version is read: true to open it.
bool docfile_askOpenOlder();

// true when the bytes begin with the magic of "WWZZ", "ZZMM" or "KLXB".
bool docfile_isOlderForm(const uint8_t* data, size_t size);

// The current binary form of a "WWZZ" or "ZZMM" file, appended to out, as far as its fields can
// be read: a file cut short or damaged gives a form cut short at the same field, which the reader
// refuses. The stored version goes to version. false when the bytes are of neither form.
bool docfile_convertOlderForm(const uint8_t* data, size_t size, std::vector<uint8_t>& out,
                              int32_t* version);

// Reads a file of an older form into doc as docfile_read does. A version below 0x101 asks
// question 2020 first (not when probing); "Abbrechen" reads nothing and shows no message. A
// "KLXB" file gives DOCFILE_E_CANNOT_READ. DOCFILE_OK or a failure of docfile_read.
int docfile_readOlderForm(const uint8_t* data, size_t size, Document* doc, uint32_t flags);
