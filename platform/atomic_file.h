// Files that appear only complete: written under a temporary name beside the final one, synced,
// and renamed over the final name at the end. A crash, a full disk or a failed copy leaves the
// old file as it was and no temporary file behind.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/unique_fd.h"

// Writes all n bytes to a descriptor (retrying interrupted and partial writes); false otherwise.
bool fd_writeAll(int fd, const void* data, size_t n);

class AtomicFile {
  public:
    // Removes a temporary file that is given up, in place of a plain unlink.
    using Discard = std::function<void()>;

    AtomicFile() = default;
    ~AtomicFile() { discard(); }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file, open for reading and writing. A file already at finalPath
    // lends it its permission bits; a new one gets the usual 0666 less the umask. Refused when
    // something stands at finalPath that is not a file or cannot be opened for writing (a
    // directory, a device, a write-protected file), and when a symbolic link stands at tempPath
    // unless followLinks is set.
    bool open(const std::string& finalPath, const std::string& tempPath, bool followLinks = false);
    // The same with a temporary file of a new, unique name beside the final one (refused as
    // above when something other than a file stands at finalPath).
    bool openUnique(const std::string& finalPath);
    // Takes over a temporary file the caller has created (open for reading and writing); its
    // permissions stay as they are. discard, when given, removes it when it is given up.
    bool adopt(UniqueFd fd, const std::string& finalPath, const std::string& tempPath,
               Discard discard = {});

    bool isOpen() const { return fd_.valid(); }
    int fd() const { return fd_.get(); }
    // Renames the temporary file over the final one. durable: the data is synced before, and
    // the directory after the rename; files that do not outlive the run need not wait for the
    // disk. On failure the temporary file is removed and the final one is untouched.
    bool commit(bool durable = true);
    // For scratch files of one run: the final file is removed first and the temporary one
    // renamed into its place, so the file system does not write the new data out at once as it
    // does when a rename replaces a file (ext4). The final file is gone when the rename fails.
    bool commitScratch();
    // After a failed commit: whether the data could not be written out (rather than renamed).
    bool writeFailed() const { return writeFailed_; }
    // Gives the temporary file up; the final one stays as it was.
    void discard();

  private:
    void removeTemp();

    std::string finalPath_, tempPath_;
    UniqueFd fd_;
    Discard discard_;
    bool writeFailed_ = false;
};
