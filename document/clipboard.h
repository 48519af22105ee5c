// The clipboard's content for objects and points, without the clipboard itself: the "KAL1" block
// of object records with its side file, the "KAL2" block of copied points, the text object made
// from plain text, and the undo step of a placement of pasted objects. The commands that reach the
// desktop's clipboard are in document/ui/clip_commands.h.
//
// "KAL1": one record per object, back to back from offset 0. A record holds the object's common
// fields and its kind's part in 970 bytes (a text adds its runs, lines and characters); a record
// that would cross a multiple of 64 KB starts at that multiple, and the previous record's pad
// holds the gap. For every selected top-level object in list order: the text it holds, then the
// object, then a group's members one level deeper, each the same way.
//
// Side file (the identity's clipboard file in the temp directory): per record the object's
// plug-in data list in its copy format; after it, for a point-data object, its part files as
// compact contour files. A point-data record names the side-file place of slot 0 at offset 689,
// the end of its side data at 753, its slot count at 757 and the places of slots 1.. from 761.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/doc_object.h"
#include "document/document.h"

constexpr int32_t CLIP_RECORD_SIZE = 970;
constexpr size_t CLIP_BLOCK_BOUNDARY = 65536;
constexpr size_t CLIP_NODE_BLOCK_SIZE = 56;
constexpr int32_t CLIP_TEXT_LIMIT = 10204;  // characters taken from plain text
// Part-file slots whose side-file places a point-data record has room for.
constexpr int32_t CLIP_SIDE_SLOTS = 53;
inline constexpr char CLIP_FORMAT_OBJECTS[] = "KAL1";
inline constexpr char CLIP_FORMAT_POINTS[] = "KAL2";
inline constexpr char CLIP_NODE_TAG[] = "DIGI_CLIPBOARD";

// Message texts.
enum : int {
    RES_STR_CLIPBOARD_ACCESS = 2008,  // "Zugriff auf das Clipboard nicht möglich !"
};

// The clipboard module's record.
struct ClipModule {
    // The undo step code under which the next placement of new objects is recorded.
    int32_t pendingStepCode;
};
ClipModule& clip_module();
void clip_resetModule();

// Writing a block: the side file (-1 none), the block, the bytes used, the records written and
// the offset of the last one (for its pad; -1 before the first).
struct ClipBlockWriter {
    int sideFd;
    uint8_t* block;
    size_t size;
    size_t used;
    int32_t records;
    int64_t lastRecord;
};

// Reading a block: the side file (-1 when it could not be opened), the block, the bytes read, the
// block's size, and the origin the first top-level object sets.
struct ClipBlockReader {
    int sideFd;
    const uint8_t* block;
    size_t read;
    size_t size;
    int16_t firstObject;
    double originY, originX;
};

// The length of the object's record (970, a text more).
int32_t clip_recordLength(const DocObject* obj);
// Adds the object's records (held text, object, members) with their padding to the running size.
void clip_measureObject(Document* doc, DocObject* obj, size_t* size);
// Writes the object's records at the depth into the block and their outside data into the side
// file. 1; 0 when the block is too small or the side file cannot be written.
int clip_writeObject(Document* doc, DocObject* obj, ClipBlockWriter* writer, int32_t depth);
// Makes objects from the block's records until it ends or a record does not hold together (a
// length short of a record or past the block, an unknown kind, a depth no group opened, counts
// that do not fit, a side-file place past the file's end): reading stops before that record. Each
// object is appended to the list with a new id; groups and held texts are linked again. The
// number of objects made.
int32_t clip_readObjects(Document* doc, ClipBlockReader* reader);

// The side file's full name; empty without a temp directory or file name.
std::string clip_sideFilePath();
// The size of the selection's block.
size_t clip_measureSelection(Document* doc);
// Writes the selection's records into the block (of the measured size, zero-filled) and the side
// file, which is deleted again when it stays empty. 1; 0 when nothing is selected, the side file
// cannot be made or written, or the block is short.
int clip_writeSelection(Document* doc, uint8_t* block, size_t size);
// Pastes a block: the objects are made as clip_readObjects makes them (none when the first record
// has an unknown kind), with the side file when it can be opened, and the new top-level objects
// that are not held texts become the selection, which is emptied first. The number selected.
int32_t clip_pasteBlock(Document* doc, const uint8_t* block, size_t size);

// A new text object at the head of the selection holding at most CLIP_TEXT_LIMIT characters of the
// plain (Windows-1252) text, in the document's character set, its lines counted; null when it
// cannot be made.
DocObject* clip_newTextObject(Document* doc, const char* ansi, size_t size);
// Plain (Windows-1252) text made ready for insertion into a text: the document's character set,
// CR LF as CR, trailing line ends cut.
std::string clip_editTextFromPlain(const char* ansi, size_t size);

// The "KAL2" block with the scale of the copied points; a block's scale when it starts with the
// tag and its zero (false otherwise).
void clip_encodeNodeBlock(uint8_t out[CLIP_NODE_BLOCK_SIZE], double scale);
bool clip_decodeNodeBlock(const uint8_t* block, size_t size, double* scale);

// The end of a placement of pasted or new objects: one compound step of the selected objects with
// their members and held texts, named by pendingStepCode. 1.
int clip_recordPlacement(Document* doc);
