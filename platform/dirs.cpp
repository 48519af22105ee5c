#include "platform/dirs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/paths.h"
#include "platform/unique_fd.h"

namespace {

UniqueFd gLock;

// The program's own variable, else the XDG one with "kalvio", else that place below the home
// directory; created with mode 0700. Empty when none is set or the directory cannot be made.
std::string userDirectory(const char* own, const char* xdg, const char* underHome) {
    std::string dir;
    if (const char* c = std::getenv(own); c && *c) {
        dir = c;
    } else if (const char* x = std::getenv(xdg); x && *x) {
        dir = path_join(x, "kalvio");
    } else if (const char* h = std::getenv("HOME"); h && *h) {
        dir = path_join(h, underHome);
    } else {
        return {};
    }
    return path_makeDirectories(dir, 0700) ? dir : std::string();
}

}  // namespace

std::string dir_config() {
    return userDirectory("KALVIO_CONFIG_DIR", "XDG_CONFIG_HOME", ".config/kalvio");
}

std::string dir_userData() {
    return userDirectory("KALVIO_DATA_DIR", "XDG_DATA_HOME", ".local/share/kalvio");
}

std::string dir_program() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return path_dirName(buf);
}

std::string dir_temp() {
    const char* t = std::getenv("TMPDIR");
    std::string base = (t && *t) ? t : "/tmp";
    std::string dir = path_join(base, "kalvio-" + std::to_string(::getuid()));
    if (!path_makeDirectories(dir, 0700)) return {};
    struct stat st;
    if (::lstat(dir.c_str(), &st) != 0) return {};
    // Someone else's directory, a symbolic link or a directory open to others is not ours to use.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) return {};
    return dir;
}

int dir_lockTemp(const std::function<void()>& sweep) {
    std::string dir = dir_temp();
    if (dir.empty()) return DIR_ERR_LOCK;
    if (!gLock.valid()) {
        std::string lock = path_join(dir, "instance.lock");
        gLock.reset(::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!gLock.valid()) return DIR_ERR_LOCK;
    }
    if (::flock(gLock.get(), LOCK_EX | LOCK_NB) == 0) {
        if (sweep) sweep();
        ::flock(gLock.get(), LOCK_SH);
        return DIR_LOCK_SWEPT;
    }
    return ::flock(gLock.get(), LOCK_SH) == 0 ? DIR_LOCK_SHARED : DIR_ERR_LOCK;
}

void dir_unlockTemp() {
    gLock.reset();
}
