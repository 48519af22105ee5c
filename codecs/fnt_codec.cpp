/*
 * Converts the font file's records between their in-memory form and packed little-endian bytes,
 * and maps character codes to slots and back. Fields go one at a time to fixed offsets, so struct
 * padding never reaches the stored bytes. An encoder and its decoder rely on the same offsets and
 * have to change together. Magic, version and table offsets are passed through unchecked.
 */
#include "codecs/fnt_codec.h"

#include <cstring>

#include "platform/bytes.h"

using namespace bytes;

namespace {

// The fill with FNT_NO_SLOT has to come first, as it would wipe any slot set before it. Codes 32
// to 173 then take slots 0 to 141 in order.
constexpr std::array<uint8_t, 256> makeCharMap() {
    std::array<uint8_t, 256> map{};
    for (auto& slot : map)
        slot = FNT_NO_SLOT;
    for (int code = 32; code <= 173; ++code)
        map[size_t(code)] = uint8_t(code - 32);
    // These codes lie outside 32 to 173, so they overwrite nothing. Some share a slot with the
    // run: 196 goes to slot 110, which code 142 already has (142 - 32).
    const struct {
        uint8_t code, slot;
    } others[] = {{177, 142}, {178, 143}, {176, 144}, {21, 95},   {245, 95},
                  {196, 110}, {214, 121}, {220, 122}, {223, 143}, {225, 143},
                  {228, 100}, {246, 116}, {248, 142}, {252, 97}};
    for (const auto& o : others)
        map[o.code] = o.slot;
    return map;
}

}  // namespace

const std::array<uint8_t, 256> FntCharMap = makeCharMap();

// --- Stored forms ---------------------------------------------------------------------------

void fnt_encodeHeader(const FntHeader& h, uint8_t out[FNT_HEADER_SIZE]) {
    // The fields leave gaps at bytes 52 to 53 and 82 to 108; clearing first gives them a fixed
    // value.
    std::memset(out, 0, FNT_HEADER_SIZE);
    std::memcpy(out, h.magic, 4);
    putU16le(out + 4, h.version);
    putU16le(out + 6, h.slotCount);
    putU32le(out + 8, h.charTableOffset);
    putU32le(out + 12, h.kerningOffset);
    putU32le(out + 16, h.pointOffset);
    putU32le(out + 20, h.pointEnd);
    std::memcpy(out + 24, h.sourceText, FNT_NAME_SIZE);
    std::memcpy(out + 54, h.name, FNT_NAME_SIZE);
}

FntHeader fnt_decodeHeader(const uint8_t in[FNT_HEADER_SIZE]) {
    FntHeader h{};
    std::memcpy(h.magic, in, 4);
    h.version = getU16le(in + 4);
    h.slotCount = getU16le(in + 6);
    h.charTableOffset = getU32le(in + 8);
    h.kerningOffset = getU32le(in + 12);
    h.pointOffset = getU32le(in + 16);
    h.pointEnd = getU32le(in + 20);
    // Both texts are plain 28-byte fields: one that fills its field has no terminating zero.
    std::memcpy(h.sourceText, in + 24, FNT_NAME_SIZE);
    std::memcpy(h.name, in + 54, FNT_NAME_SIZE);
    return h;
}

void fnt_encodeCharTable(const FntCharTable& table, uint8_t out[FNT_CHAR_TABLE_SIZE]) {
    for (const FntCharRecord& r : table) {
        out[0] = r.slot;
        // Signed values are stored as their two's complement bits: -5 becomes 0xFFFB, and the
        // decoder's cast to int16_t gives -5 again.
        putU16le(out + 1, uint16_t(r.leftSpacing));
        putU16le(out + 3, uint16_t(r.rightSpacing));
        putU16le(out + 5, uint16_t(r.advance));
        putU16le(out + 7, uint16_t(r.firstPoint));
        putF32le(out + 9, r.scale);
        putU16le(out + 13, uint16_t(r.xMin));
        putU16le(out + 15, uint16_t(r.yMin));
        putU16le(out + 17, uint16_t(r.xMax));
        putU16le(out + 19, uint16_t(r.yMax));
        putU16le(out + 21, uint16_t(r.pointCount));
        std::memcpy(out + 23, r.reserved, sizeof r.reserved);
        out += FNT_CHAR_RECORD_SIZE;
    }
}

void fnt_decodeCharTable(const uint8_t in[FNT_CHAR_TABLE_SIZE], FntCharTable* table) {
    for (FntCharRecord& r : *table) {
        r.slot = in[0];
        r.leftSpacing = int16_t(getU16le(in + 1));
        r.rightSpacing = int16_t(getU16le(in + 3));
        r.advance = int16_t(getU16le(in + 5));
        r.firstPoint = int16_t(getU16le(in + 7));
        r.scale = getF32le(in + 9);
        r.xMin = int16_t(getU16le(in + 13));
        r.yMin = int16_t(getU16le(in + 15));
        r.xMax = int16_t(getU16le(in + 17));
        r.yMax = int16_t(getU16le(in + 19));
        r.pointCount = int16_t(getU16le(in + 21));
        // Bytes 23 to 29 complete the 30-byte record and survive decoding and encoding unchanged.
        std::memcpy(r.reserved, in + 23, sizeof r.reserved);
        in += FNT_CHAR_RECORD_SIZE;
    }
}

void fnt_encodePoint(const FntPoint& p, uint8_t out[FNT_POINT_SIZE]) {
    putU16le(out, uint16_t(p.state));
    putU16le(out + 2, uint16_t(p.x));
    putU16le(out + 4, uint16_t(p.y));
}

FntPoint fnt_decodePoint(const uint8_t in[FNT_POINT_SIZE]) {
    return FntPoint{int16_t(getU16le(in)), int16_t(getU16le(in + 2)), int16_t(getU16le(in + 4))};
}

uint8_t fnt_slotCode(int32_t slot) {
    if (slot < 0 || slot >= FNT_SLOT_COUNT) return 0;
    if (slot <= 141) return uint8_t(32 + slot);
    constexpr uint8_t kLast[] = {177, 178, 176};
    // Slots 142, 143 and 144 index entries 0, 1 and 2; the range check above keeps the index
    // inside the array.
    return kLast[slot - 142];
}
