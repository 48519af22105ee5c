// Signs of the older program generation (2.x, *.SCH): files of 128-byte records whose numbers
// are in the four-byte Microsoft binary format. The import makes a new document of one: its date
// and editor, information texts, page size, sign frame and objects (frames, texts, symbols, point
// data, placed documents); point data become compact contour files. Every record and point block
// is checked against the file's size: a file cut short or damaged gives message 2019 with the
// objects read so far kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "document/document.h"

// Message texts.
enum : int {
    RES_STR_NOT_CONVERTED = 2040,   // "... Objekte, die nicht konvertiert werden können !"
    RES_STR_LEGACY_TITLE = 2197,    // "Schild aus Kalvio 2.x öffnen:"
    RES_STR_LEGACY_SUBTEXT = 2198,  // "Es wird ein unbenanntes Fenster geöffnet !"
};

// Results of legacy_readObject.
enum : int {
    LEGACY_OK = 0,          // made, or nothing to make (an empty record, a text without characters)
    LEGACY_ERR_SHORT = -1,  // a record reaches past the end of the file
    LEGACY_ERR_TYPE = -10,  // a record type that cannot be converted
    LEGACY_ERR_VARIANT = -12,  // a record variant (byte 1) above 2
};

constexpr size_t LEGACY_RECORD_SIZE = 128;
constexpr int LEGACY_VALUES = 25;  // the four-byte numbers at offsets 8 to 107

// One record; values holds the converted numbers (f[k] at offset 8 + 4k) of a converted record.
struct LegacyRecord {
    uint8_t bytes[LEGACY_RECORD_SIZE];
    float values[LEGACY_VALUES];
};

// The file being imported: its bytes, the next record's position, the page's scale, the
// directory of placed documents, and whether a point block lay outside the file.
struct LegacyFile {
    const uint8_t* data;
    size_t size;
    size_t position;
    double scale;
    std::string directory;
    bool damaged;
};

// true when the file opens, record 0 has type 5 and record 1 type 3.
bool docfile_probeLegacy(const std::string& path);
bool docfile_isLegacy(const uint8_t* data, size_t size);

// Imports the whole file into doc (a new document), which starts untitled and modified; placed
// documents refer to directory. A cancellable progress window runs meanwhile; objects that cannot
// be converted are skipped. DOCFILE_OK, or DOCFILE_OK_NOT_CONVERTED when some were skipped;
// DOCFILE_E_CANNOT_READ (or DOCFILE_E_CANNOT_READ_NOT_CONVERTED) when the file is cut short or
// damaged (the objects read so far stay).
int docfile_importLegacy(const uint8_t* data, size_t size, Document* doc,
                         const std::string& directory);
// The same for the file at path; placed documents refer to its directory. DOCFILE_E_CANNOT_READ
// when it cannot be read.
int docfile_importLegacyFile(const std::string& path, Document* doc);

// The next record, with convert its 25 numbers converted. false when it reaches past the end.
bool legacy_readRecord(LegacyFile& file, LegacyRecord* record, bool convert);
// One object from the record given (else the next record of the file), into obj (else a new
// object of the record's kind). A LEGACY_ result.
int legacy_readObject(Document* doc, DocObject* obj, LegacyFile& file, const LegacyRecord* record);
// The point block of a point-data record as the object's compact contour file (part file 0).
// false when the block lies outside the file or no file can be made.
bool legacy_readPointData(LegacyFile& file, DocObject* obj, const LegacyRecord& record);
