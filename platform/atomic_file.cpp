#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "platform/paths.h"

bool fd_writeAll(int fd, const void* data, size_t n) {
    auto* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

namespace {

// Only a file is replaced: a device, a pipe or a directory at the final name stays where it is.
bool replaceable(const std::string& finalPath) {
    struct stat st;
    return ::stat(finalPath.c_str(), &st) != 0 ? errno == ENOENT : S_ISREG(st.st_mode);
}

// The replaced file keeps its permissions.
void takePermissions(int fd, const std::string& finalPath) {
    struct stat old, st;
    if (::stat(finalPath.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fstat(fd, &st) == 0 &&
        S_ISREG(st.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
}

// A new file beside the final one under a name no other writer has. Created with 0666 so that
// the umask (and a default ACL of the directory) give it the mode any new file there would get.
UniqueFd createUnique(std::string& path) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t at = path.size() - 6;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char r[6];
        if (::getrandom(r, sizeof r, 0) != ssize_t(sizeof r)) return UniqueFd();
        for (size_t i = 0; i < sizeof r; ++i)
            path[at + i] = kLetters[r[i] % (sizeof kLetters - 1)];
        UniqueFd fd(::open(path.c_str(),
                           O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0666));
        if (fd.valid() || errno != EEXIST) return fd;
    }
    return UniqueFd();
}

}  // namespace

bool AtomicFile::open(const std::string& finalPath, const std::string& tempPath, bool followLinks) {
    if (fd_.valid()) return false;
    // What stands at the final path must be a file that could be opened for writing: a directory
    // or a write-protected file there is refused before anything is written, not at the rename.
    UniqueFd probe(::open(finalPath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!probe.valid() && errno != ENOENT) return false;
    if (!replaceable(finalPath)) return false;
    int flags = O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    UniqueFd fd(::open(tempPath.c_str(), flags, 0666));
    if (!fd.valid() || !adopt(std::move(fd), finalPath, tempPath)) return false;
    takePermissions(fd_.get(), finalPath);
    return true;
}

bool AtomicFile::openUnique(const std::string& finalPath) {
    if (fd_.valid() || !replaceable(finalPath)) return false;
    std::string temp =
        path_join(path_dirName(finalPath), "." + path_baseName(finalPath) + ".XXXXXX");
    UniqueFd fd = createUnique(temp);
    if (!fd.valid() || !adopt(std::move(fd), finalPath, temp)) return false;
    takePermissions(fd_.get(), finalPath);
    return true;
}

bool AtomicFile::adopt(UniqueFd fd, const std::string& finalPath, const std::string& tempPath,
                       Discard discard) {
    if (fd_.valid() || !fd.valid()) return false;
    fd_ = std::move(fd);
    finalPath_ = finalPath;
    tempPath_ = tempPath;
    discard_ = std::move(discard);
    writeFailed_ = false;
    return true;
}

void AtomicFile::removeTemp() {
    if (discard_)
        discard_();
    else
        ::unlink(tempPath_.c_str());
    discard_ = nullptr;
}

void AtomicFile::discard() {
    if (!fd_.valid()) return;
    fd_.reset();
    removeTemp();
}

bool AtomicFile::commitScratch() {
    if (!fd_.valid()) return false;
    writeFailed_ = fd_.close() != 0;
    if (writeFailed_ || (::unlink(finalPath_.c_str()) != 0 && errno != ENOENT) ||
        ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        removeTemp();
        return false;
    }
    discard_ = nullptr;
    return true;
}

bool AtomicFile::commit(bool durable) {
    if (!fd_.valid()) return false;
    bool ok = !durable || ::fsync(fd_.get()) == 0;
    if (fd_.close() != 0) ok = false;
    writeFailed_ = !ok;
    if (!ok || ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        removeTemp();
        return false;
    }
    discard_ = nullptr;
    if (durable) {
        std::string dir = path_dirName(finalPath_);
        UniqueFd dfd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dfd.valid()) ::fsync(dfd.get());
    }
    return true;
}
