/*
 * Reads a settings block file into a caller's buffer and translates the bodies of three kinds of
 * block between bytes and records. The reader checks the magic and version words and copies the
 * body uninterpreted; the blk_ functions work on bodies alone, without those eight bytes. Bodies
 * have no field tags, so the order of the reads is the format, and each encoder has to write in
 * the order its decoder reads.
 */
#include "colourmgmt/blockfile/block_file.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/bytes.h"

namespace {

void readBytes(bytes::Reader& r, std::array<uint8_t, 2 * CALIBRATION_TEXT>& out) {
    r.read(out.data(), out.size());
}

}  // namespace

int cm_readRawSettingsFile(const char* path, uint32_t magic, uint32_t version, void* buffer,
                           size_t size) {
    // A null path ends as BLOCK_ERR_OPEN like a failed open. The unique_ptr closes the file on
    // every return and does not call fclose for a null handle.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(path ? std::fopen(path, "rb") : nullptr,
                                                      std::fclose);
    if (!f) return BLOCK_ERR_OPEN;
    uint8_t word[4];
    if (!bytes::readExact(f.get(), word, 4)) return BLOCK_ERR_MAGIC_SHORT;
    if (bytes::getU32le(word) != magic) return BLOCK_ERR_MAGIC;
    if (!bytes::readExact(f.get(), word, 4)) return BLOCK_ERR_VERSION_SHORT;
    // The version must match exactly, so a caller that accepts several versions has to call once
    // for each, with the matching size.
    if (bytes::getU32le(word) != version) return BLOCK_ERR_VERSION;
    // The caller's buffer changes only once the whole body is there.
    std::vector<uint8_t> body(size);
    if (!bytes::readExact(f.get(), body.data(), size)) return BLOCK_ERR_BODY_SHORT;
    // With size 0 the vector's data pointer may be null, and memcpy must not be given a null
    // pointer even for zero bytes.
    if (size) std::memcpy(buffer, body.data(), size);
    return 0;
}

// The body's length alone decides how much is taken: 92 bytes are the flags and 44 densities (4 +
// 44 * 2), 348 add one 256-byte text, and 3932 add fourteen more 256-byte places. A length in
// between counts as the smaller form, so 100 bytes give flags and densities; below 92 the record
// is untouched.
void blk_decodeCalibration(std::span<const uint8_t> body, CalibrationRecord& rec) {
    bytes::Reader r(body);
    if (body.size() < CALIBRATION_BODY_V1) return;
    rec.flags = r.u32le();
    for (auto& ink : rec.density)
        for (int16_t& v : ink)
            v = r.i16le();
    if (body.size() < CALIBRATION_BODY_V2) return;
    rec.outputProfile = r.text(CALIBRATION_TEXT);
    if (body.size() < CALIBRATION_BODY_V3) return;
    // The reserved blocks are kept rather than skipped, so that a record read and written again
    // carries them along.
    readBytes(r, rec.reserved1);
    rec.rgbIccVector = r.text(CALIBRATION_TEXT);
    rec.rgbIccBitmap = r.text(CALIBRATION_TEXT);
    readBytes(r, rec.reserved2);
    rec.cmykIccVector = r.text(CALIBRATION_TEXT);
    rec.cmykIccBitmap = r.text(CALIBRATION_TEXT);
    rec.rgbLinVector = r.text(CALIBRATION_TEXT);
    rec.rgbLinBitmap = r.text(CALIBRATION_TEXT);
    readBytes(r, rec.reserved3);
    rec.cmykLinVector = r.text(CALIBRATION_TEXT);
    rec.cmykLinBitmap = r.text(CALIBRATION_TEXT);
}

std::vector<uint8_t> blk_encodeCalibration(const CalibrationRecord& rec) {
    bytes::Writer w;
    w.u32le(rec.flags);
    for (const auto& ink : rec.density)
        for (int16_t v : ink)
            w.i16le(v);
    w.text(rec.outputProfile, CALIBRATION_TEXT);
    w.bytes(rec.reserved1.data(), rec.reserved1.size());
    w.text(rec.rgbIccVector, CALIBRATION_TEXT);
    w.text(rec.rgbIccBitmap, CALIBRATION_TEXT);
    w.bytes(rec.reserved2.data(), rec.reserved2.size());
    w.text(rec.cmykIccVector, CALIBRATION_TEXT);
    w.text(rec.cmykIccBitmap, CALIBRATION_TEXT);
    w.text(rec.rgbLinVector, CALIBRATION_TEXT);
    w.text(rec.rgbLinBitmap, CALIBRATION_TEXT);
    w.bytes(rec.reserved3.data(), rec.reserved3.size());
    w.text(rec.cmykLinVector, CALIBRATION_TEXT);
    w.text(rec.cmykLinBitmap, CALIBRATION_TEXT);
    return std::move(w.data());
}

bool blk_decodeColourCorrection(std::span<const uint8_t> body, ColourCorrectionRecord& rec) {
    // The 40 bytes are 4 of flags, 8 of brightness, 8 of contrast, 16 of gamma and two 2-byte
    // values. Checking first leaves the record unchanged on failure.
    if (body.size() < COLOUR_CORRECTION_BODY) return false;
    bytes::Reader r(body);
    rec.flags = r.u32le();
    for (int16_t& v : rec.brightness)
        v = r.i16le();
    for (int16_t& v : rec.contrast)
        v = r.i16le();
    for (float& v : rec.gamma)
        v = r.f32le();
    rec.underColourRemoval = r.i16le();
    rec.blackGeneration = r.i16le();
    return true;
}

std::vector<uint8_t> blk_encodeColourCorrection(const ColourCorrectionRecord& rec) {
    bytes::Writer w;
    w.u32le(rec.flags);
    for (int16_t v : rec.brightness)
        w.i16le(v);
    for (int16_t v : rec.contrast)
        w.i16le(v);
    for (float v : rec.gamma)
        w.f32le(v);
    w.i16le(rec.underColourRemoval);
    w.i16le(rec.blackGeneration);
    return std::move(w.data());
}

bool blk_decodeRasterSettings(std::span<const uint8_t> body, RasterSettingsRecord& rec) {
    if (body.size() < RASTER_SETTINGS_BODY_V1) return false;
    bytes::Reader r(body);
    rec.flags = r.u32le();
    rec.methodIndex = r.i16le();
    rec.spotIndex = r.i16le();
    rec.spotName = r.text(RASTER_SPOT_NAME);
    for (float& v : rec.frequency)
        v = r.f32le();
    for (float& v : rec.angle)
        v = r.f32le();
    // Version 1 ends after the angles: 4 + 2 + 2 + 12 + 16 + 16 = 52 bytes. A 53-byte body is
    // still read as version 1.
    rec.resolutionReduction = body.size() >= RASTER_SETTINGS_BODY_V2 ? r.i16le() : int16_t(0);
    return true;
}

std::vector<uint8_t> blk_encodeRasterSettings(const RasterSettingsRecord& rec) {
    bytes::Writer w;
    w.u32le(rec.flags);
    w.i16le(rec.methodIndex);
    w.i16le(rec.spotIndex);
    w.text(rec.spotName, RASTER_SPOT_NAME);
    for (float v : rec.frequency)
        w.f32le(v);
    for (float v : rec.angle)
        w.f32le(v);
    // Written even when 0, so the result has the longer version 2 layout whichever version the
    // record came from.
    w.i16le(rec.resolutionReduction);
    return std::move(w.data());
}
