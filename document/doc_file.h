// Document files: the binary form ("XWZZ", extension KAL) and the text exchange form (KLX). Both
// carry the same tagged fields: a document block, then one block per object in list order. The
// writer encodes the whole file in memory and the save writes it beside the target, renaming it
// over the target only when every byte is written; the reader works on the file's bytes and never
// looks past their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"

// Message texts.
enum : int {
    RES_STR_CANNOT_SAVE = 2004,  // "... '%s' kann nicht gesichert werden !"
    RES_STR_NOT_A_DOCUMENT = 2018,
    RES_STR_CANNOT_READ = 2019,
    RES_STR_STOP_READING = 2106,  // "Abbrechen"
    RES_STR_READ_ON = 2122,       // "Weiter"
};

// Forms (the writer's mode).
enum : int32_t { DOCFILE_BINARY = 0, DOCFILE_TEXT = 1 };

// Writer flags.
enum : uint32_t {
    DOCFILE_W_OMIT_ZERO = 0x02,      // text form: lines whose values are all zero are left out
    DOCFILE_W_NO_PART_FILES = 0x04,  // point-data objects without their embedded contour files
    DOCFILE_W_TEMPLATE = 0x20,       // the document block alone
};

// Reader flags.
enum : uint32_t {
    DOCFILE_R_PROBE = 0x01,    // the document block's page values only; no passes after reading
    DOCFILE_R_PREVIEW = 0x08,  // the stored preview picture is read into offscreenDC
};

// Result codes. The library shows nothing: docfile_resultMessage names the message that tells
// the user of a failure, and the command shows it.
enum : int {
    DOCFILE_OK = 1,
    DOCFILE_ERR_MODE = 0,           // docfile_encode: a mode other than binary or text
    DOCFILE_ERR_FAILED = 0,         // not read or not saved, with nothing to tell (declined)
    DOCFILE_E_NOT_A_DOCUMENT = -1,  // message 2018
    DOCFILE_E_CANNOT_READ = -2,     // message 2019: damaged or cut short, or not readable
    DOCFILE_E_CANNOT_SAVE = -3,     // message 2004 (its "%s" a blank)
    // The import of the older program's signs: read, with objects that cannot be converted left
    // out (message 2040); and cut short or damaged as well (message 2040, then 2019).
    DOCFILE_OK_NOT_CONVERTED = 2,
    DOCFILE_E_CANNOT_READ_NOT_CONVERTED = -4,
};
// The string resource that tells the user of result, 0 for none.
int docfile_resultMessage(int result);
// The string resource told before it, 0 for none.
int docfile_resultNote(int result);

// The document's file in the form, appended to out. DOCFILE_OK, DOCFILE_ERR_MODE.
int docfile_encode(Document* doc, uint32_t flags, int32_t mode, std::vector<uint8_t>& out);

// Writes the document to path, beside it first and renamed over it when complete. On success the
// document is marked unmodified; on failure the document stays modified and a file that stood at
// path is left as it was. DOCFILE_OK, DOCFILE_E_CANNOT_SAVE, or DOCFILE_ERR_FAILED when the
// document could not be encoded.
int docfile_save(Document* doc, const std::string& path, uint32_t flags, int32_t mode);
// The same onto a descriptor the caller opened aside (the rename happens on success only).
int docfile_saveTo(Document* doc, int fd, const std::string& path, const std::string& asidePath,
                   uint32_t flags, int32_t mode);

// Reads a document file's bytes into doc, creating its objects. DOCFILE_OK when the file was read
// to its end (the document is then unmodified); otherwise DOCFILE_E_NOT_A_DOCUMENT or
// DOCFILE_E_CANNOT_READ (damaged or cut short), the objects read so far kept. A file of an older
// program version asks question 2020 first (not when probing): "Abbrechen" reads nothing and
// answers DOCFILE_ERR_FAILED.
int docfile_read(const uint8_t* data, size_t size, Document* doc, uint32_t flags);
int docfile_readFile(const std::string& path, Document* doc, uint32_t flags);

// What the open dialog and the placing of documents learn of a file without opening it.
struct DocProbeResult {
    uint32_t wantPreview;  // in: bit 0 asks for the stored preview image
    double pageWidth;
    double pageHeight;
    void* preview;  // out: the stored preview image when asked for (the caller's), else null
    int result;     // out: the reader's result (DOCFILE_*)
};
// Reads the document block of the file at path. true with the page size (not set for a sign of
// the older program, docfile_probeLegacy); false when the file cannot be read as a document.
bool docfile_probe(const std::string& path, DocProbeResult* result);
