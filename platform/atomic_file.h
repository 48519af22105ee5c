// Files that appear only complete: written under a temporary name beside the final one, synced,
// and renamed over the final name at the end. A crash, a full disk or a failed copy leaves the
// old file as it was and no temporary file behind.
#pragma once

#include <cstddef>
#include <string>

// Writes all n bytes to a descriptor (retrying interrupted and partial writes); false otherwise.
bool fd_writeAll(int fd, const void* data, size_t n);

class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. A file already at finalPath lends it its permission bits; a new
    // one gets the usual 0666 less the umask. A symbolic link at tempPath is refused unless
    // followLinks is set.
    bool open(const std::string& finalPath, const std::string& tempPath, bool followLinks = false);
    int fd() const { return fd_; }
    // Syncs and renames the temporary file over the final one (and syncs the directory). On
    // failure the temporary file is removed and the final one is untouched.
    bool commit();

  private:
    std::string finalPath_, tempPath_;
    int fd_ = -1;
};
