// The seekable byte streams that settings objects read and write: a stream of a compound file, a
// plain file or a buffer in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

class SettingsStream {
  public:
    virtual ~SettingsStream() = default;

    // Reads at most n bytes at the position; the number read. Nothing once the stream has ended.
    size_t read(void* buf, size_t n) { return ended_ ? 0 : doRead(buf, n); }
    // Writes n bytes at the position; false when not all of them went in.
    virtual bool write(const void* buf, size_t n) = 0;
    // Moves to an absolute position within the stream; false past its end.
    virtual bool seek(uint64_t pos) = 0;
    virtual uint64_t position() const = 0;
    virtual uint64_t length() const = 0;
    uint64_t remaining() const {
        return ended_ || position() >= length() ? 0 : length() - position();
    }

    // A stored text that promised more bytes than the stream holds ends it: whatever follows is
    // not read, so the fields behind keep their values.
    void end() { ended_ = true; }
    bool ended() const { return ended_; }

  protected:
    virtual size_t doRead(void* buf, size_t n) = 0;

  private:
    bool ended_ = false;
};

// A stream over a byte buffer that it owns; writing past the end makes it grow.
class MemorySettingsStream : public SettingsStream {
  public:
    MemorySettingsStream() = default;
    explicit MemorySettingsStream(std::vector<uint8_t> data) : data_(std::move(data)) {}
    MemorySettingsStream(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size) {}

    bool write(const void* buf, size_t n) override;
    bool seek(uint64_t pos) override;
    uint64_t position() const override { return pos_; }
    uint64_t length() const override { return data_.size(); }
    const std::vector<uint8_t>& data() const { return data_; }

  protected:
    size_t doRead(void* buf, size_t n) override;

  private:
    std::vector<uint8_t> data_;
    size_t pos_ = 0;
};

// A plain file opened for reading (a raw calibration file handed to CSettings::Load).
class FileSettingsStream : public SettingsStream {
  public:
    // False when the file cannot be opened or is not a regular file.
    bool open(const std::string& path);
    bool isOpen() const { return fd_.valid(); }

    bool write(const void*, size_t) override { return false; }
    bool seek(uint64_t pos) override;
    uint64_t position() const override { return pos_; }
    uint64_t length() const override { return size_; }

  protected:
    size_t doRead(void* buf, size_t n) override;

  private:
    UniqueFd fd_;
    uint64_t pos_ = 0;
    uint64_t size_ = 0;
};
