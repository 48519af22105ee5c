// The device definition file: a text of key=value lines, the head (PLOTTERMAX, POOLLEN) followed
// by one section per device that starts with its NAME and ID lines. Here are the reader of its
// lines and the conversion of its values; the device module builds its list and record with them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "output/device.h"
#include "platform/unique_fd.h"

// Value types; a tag code is type * 256 + the tag's position in the tag table.
enum : int {
    DEV_TAG_INT = 1,
    DEV_TAG_DOUBLE = 2,
    DEV_TAG_STRING = 4,
    DEV_TAG_LONG = 6,
    DEV_TAG_CHAR = 10,
    DEV_TAG_OPTIONS = 11,
    DEV_TAG_FLAGS = 12,
};
// Positions in the tag table: the head's tags come first, the last one is PLOTOFFSETZ.
enum : int {
    DEV_TAG_PLOTTERMAX = 0,
    DEV_TAG_POOLLEN = 1,
    DEV_TAG_NAME = 2,
    DEV_TAG_MAGIC = 3,
    DEV_TAG_ID = 4,
    DEV_TAG_LAST = 65,
};

// The tag's name (upper case) at a position of the tag table; null outside it.
const char* dev_tagName(int position);

// A buffered byte reader that knows the file offset of the next unread byte.
struct DefStream {
    UniqueFd fd;
    std::unique_ptr<char[]> buffer;
    int32_t size = 0;  // of the buffer
    int32_t filled = 0;
    int32_t next = 0;
    int64_t bufferOffset = 0;  // file offset of buffer[0]
};
// Opens the file read-only with a buffer of 1024 bytes (halved down to 32 while memory is short).
// DEV_OK, DEV_ERR_NO_FILE or DEV_ERR_NO_BUFFER.
int defstream_open(DefStream* stream, const char* path);
// The next byte: 1, or 0 at the end of the file (or when it cannot be read further).
int defstream_getc(DefStream* stream, char* out);
int64_t defstream_tell(const DefStream* stream);
// Reading goes on at that offset. 0, or DEV_ERR_SEEK.
int defstream_seek(DefStream* stream, int64_t offset);
void defstream_close(DefStream* stream);

// The next line whose key is one of the tags 0..lastTag: its tag code, its value (the text after
// '=' without the comment) and the zero-based index of the key's [n] (0 without brackets, -1 for
// [0] or no number). DEV_END_OF_FILE at the end of the file. A line is read whole, however long.
int dev_readTagLine(DefStream* stream, std::string* value, int lastTag, int* index);
// Converts the value text (len bytes) by the type in the tag code into the field: an int32_t for
// int, options, long and flags, a double, a char, or, for a string, the unquoted bytes and a NUL
// (the field has room for len + 1 bytes) with their count in len. DEV_OK or DEV_ERR_*.
int dev_convertTag(int code, const char* text, int* len, void* field);
// The text between the value's first double quote and the next, each \x followed by two hex
// digits resolved into one byte, into out; len: in, the text's length; out, the result's. DEV_OK,
// DEV_UNQUOTE_NO_OPEN, DEV_UNQUOTE_NO_CLOSE or DEV_UNQUOTE_CUT_ESCAPE.
int dev_unquote(const char* text, int* len, char* out);
// Byte order of the names, for the sort of the device list.
int dev_compareEntries(const PlotterListEntry* a, const PlotterListEntry* b);
