#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(tempPath_.c_str());
    }
}

bool AtomicFile::open(const std::string& finalPath, const std::string& tempPath, bool followLinks) {
    if (fd_ >= 0) return false;
    finalPath_ = finalPath;
    tempPath_ = tempPath;
    int flags =
        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    fd_ = ::open(tempPath.c_str(), flags, 0666);
    if (fd_ < 0) return false;
    struct stat old, st;
    if (::stat(finalPath.c_str(), &old) == 0 && S_ISREG(old.st_mode) && ::fstat(fd_, &st) == 0 &&
        S_ISREG(st.st_mode))
        ::fchmod(fd_, old.st_mode & 07777);
    return true;
}

bool AtomicFile::commit() {
    if (fd_ < 0) return false;
    bool ok = ::fsync(fd_) == 0;
    if (::close(fd_) != 0) ok = false;
    fd_ = -1;
    if (!ok || ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        ::unlink(tempPath_.c_str());
        return false;
    }
    std::string dir = path_dirName(finalPath_);
    int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}
