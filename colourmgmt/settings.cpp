/*
 * Turns numbers and texts into the little-endian bytes of a SettingsStream and back. A load reads
 * the header from the start of the stream and then the fields in stored order, each left alone
 * when its bytes are not all there. A save through beginSave clears writeFailed_ and writes the
 * header; the helpers after it carry on past a refused write and only set the flag, so endSave
 * gives one answer for the whole save.
 */
#include "colourmgmt/settings.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/bytes.h"

int CSettings::ReadData(SettingsStream& file, void* buffer, size_t length) {
    if (buffer) return int(file.read(buffer, length));
    // A stream that cannot go back to its start leaves the header fields alone, and the answer is
    // the version the object already had.
    if (!file.seek(0)) return version;
    // The three fields are taken one by one: a stream of 6 bytes sets version and leaves dataSize
    // and flags as they were.
    readI32(file, version);
    readI32(file, dataSize);
    readI32(file, flags);
    return version;
}

int CSettings::ReadString(SettingsStream& file, std::string& text) {
    int32_t n = 0;
    if (!readI32(file, n)) return 0;
    // The length is outside input: the text grows by what the stream really gives, never by
    // what the length or the stream's own size promise.
    uint32_t left = uint32_t(n);
    // As an unsigned number a negative length becomes huge, -1 turning into 4294967295, so this
    // one test catches it too. The stream is ended because the place of the next field can no
    // longer be known.
    if (left > file.remaining()) {
        file.end();
        return n;
    }
    std::string read;
    char chunk[4096];
    try {
        // A text of 10000 bytes comes in pieces of 4096, 4096 and 1808.
        while (left > 0) {
            size_t want = std::min<size_t>(left, sizeof chunk);
            size_t got = file.read(chunk, want);
            read.append(chunk, got);
            if (got < want) {
                file.end();
                return n;
            }
            left -= uint32_t(got);
        }
    } catch (const std::bad_alloc&) {
        file.end();
        return n;
    }
    size_t zero = read.find('\0');
    if (zero != std::string::npos) read.resize(zero);
    // Assigned last, so the failures above keep the old text. A stored length of 0 skips the loop
    // and does empty it.
    text = std::move(read);
    return n;
}

int CSettings::WriteData(SettingsStream& file, const void* buffer, size_t length) {
    if (buffer) {
        if (!file.write(buffer, length)) writeFailed_ = true;
        return 0;
    }
    if (!file.seek(0)) writeFailed_ = true;
    writeI32(file, version);
    writeI32(file, dataSize);
    writeI32(file, flags);
    return version;
}

int CSettings::WriteString(SettingsStream& file, const std::string& text) {
    writeI32(file, int32_t(text.size()));
    if (!file.write(text.data(), text.size())) writeFailed_ = true;
    return int(text.size());
}

void CSettings::LoadValues(SettingsStream& file) {
    ReadData(file, nullptr, 0);
}

bool CSettings::SaveValues(SettingsStream& file) {
    writeFailed_ = false;
    WriteData(file, nullptr, 0);
    return endSave();
}

// With CSettings as the template argument the cast in cm_sameClass succeeds for any settings
// object, so the className texts decide.
int CSettings::CompareValues(const CSettings& other) {
    return cm_sameClass(*this, other) ? 0 : 1;
}

int CSettings::CompareAll(const CSettings& other) {
    return cm_sameClass(*this, other) ? 0 : 1;
}

bool CSettings::readI32(SettingsStream& file, int32_t& field) {
    uint8_t b[4];
    if (file.read(b, 4) != 4) return false;
    field = int32_t(bytes::getU32le(b));
    return true;
}

bool CSettings::readI16(SettingsStream& file, int16_t& field) {
    uint8_t b[2];
    if (file.read(b, 2) != 2) return false;
    field = int16_t(bytes::getU16le(b));
    return true;
}

bool CSettings::readF64(SettingsStream& file, double& field) {
    uint8_t b[8];
    if (file.read(b, 8) != 8) return false;
    field = bytes::getF64le(b);
    return true;
}

void CSettings::writeI32(SettingsStream& file, int32_t value) {
    uint8_t b[4];
    bytes::putU32le(b, uint32_t(value));
    if (!file.write(b, 4)) writeFailed_ = true;
}

void CSettings::writeF64(SettingsStream& file, double value) {
    uint8_t b[8];
    bytes::putF64le(b, value);
    if (!file.write(b, 8)) writeFailed_ = true;
}

void CSettings::writeText(SettingsStream& file, const std::string& text) {
    WriteString(file, text);
}

void CSettings::beginSave(SettingsStream& file, int32_t currentVersion,
                          const int32_t* currentSize) {
    writeFailed_ = false;
    // Set before the header is written, since WriteData stores the members. An object loaded from
    // an older version therefore keeps the current one after a save; without currentSize the
    // loaded dataSize is written back.
    version = currentVersion;
    if (currentSize) dataSize = *currentSize;
    WriteData(file, nullptr, 0);
}
