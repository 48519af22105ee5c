// URW's IK outline fonts (with their DK kerning files) into outline font files, and URW logos
// (streams of relative drawing records) into compact contour files. Both pass their outlines
// through the clean-up. Counts and offsets of these files are not trusted: a character whose
// record does not lie inside the file is written without outline, a kerning block outside the DK
// file reads as no kerning, and a logo is read no further than its records reach.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct ConvJob;
struct OutlineSet;

constexpr size_t URW_TABLE_OFFSET = 288;  // the IK character table; the DK block table
constexpr int URW_TABLE_ENTRIES = 256;
constexpr size_t URW_ENTRY_SIZE = 10;
constexpr size_t URW_BLOCK = 32;
constexpr size_t URW_RECORD_HEADER = 14;
constexpr uint16_t URW_UNUSED = 65535;        // a character table entry not in use
constexpr uint16_t URW_NO_CHARACTER = 65520;  // a slot no URW character is mapped to
constexpr int URW_DK_BLOCKS = 44;
constexpr size_t URW_LOGO_DATA = 156;  // the first logo record
constexpr size_t URW_LOGO_RECORD = 6;

// The slot table: URW character number and printable code (32 .. 126) of each slot.
uint16_t conv_urwSlotNumber(int slot);
int conv_urwSlotPrintable(int slot);

// The font file of the IK bytes given, with the DK bytes (null: no DK file).
std::vector<uint8_t> conv_urwFontBuild(const uint8_t* ik, size_t ikSize, const uint8_t* dk,
                                       size_t dkSize, ConvJob* job = nullptr);

// Reads the logo's records (at most as many as its length gives, and no further than they reach)
// into loops of points in hundredths of the logo unit; each loop is handed to `loop` as read,
// before its clean-up. The number of records read.
int64_t conv_urwLogoReadLoops(const uint8_t* data, size_t size,
                              const std::function<void(OutlineSet&)>& loop, ConvJob* job = nullptr);
// The logo's loops cleaned up and staged in the point stream (a file open for reading and
// writing, from offset 0), then written as a compact contour file (open for reading and writing,
// empty) with its loop table. CONV_OK or a CONV_ERR_ result.
int conv_urwLogoBuild(const uint8_t* data, size_t size, int streamFd, int destFd,
                      ConvJob* job = nullptr);

int16_t conv_urwFontDetect(const char* path);
int conv_urwFontConvert(ConvJob* job);
int16_t conv_urwLogoDetect(const char* path);
int conv_urwLogoConvert(ConvJob* job);
