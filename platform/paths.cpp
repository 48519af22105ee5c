/*
 * Builds, checks and looks up path texts, creates chains of directories and judges from the mount
 * table what kind of medium a path lies on. The conversion, join and split functions work on the
 * characters alone and never ask the file system. path_isRemovableOrNetwork first narrows the
 * table down to one mount, then looks at its file system type and, if that does not settle it, at
 * its block device.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <vector>

std::string path_fromWindows(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == '\\') c = '/';
    // "C:\a\b" becomes "/a/b", while "C:a" becomes the relative "a".
    if (s.size() >= 2 && s[1] == ':' &&
        ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')))
        s.erase(0, 2);
    return s;
}

bool path_isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // Without the cast, bytes of UTF-8 letters would be negative where char is signed and
        // would be refused as control characters.
        if (c == '/' || c == '\\' || c == ':' || uint8_t(c) < 32) return false;
    }
    return true;
}

std::string path_join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/') out += '/';
    // Leading slashes of the name go only behind a non-empty directory: "a/" and "/b" give "a/b",
    // but an empty directory leaves "/b" as it is.
    while (!name.empty() && name.front() == '/' && !out.empty())
        name.remove_prefix(1);
    out += name;
    return out;
}

std::string path_dirName(std::string_view path) {
    size_t p = path.rfind('/');
    if (p == std::string_view::npos) return {};
    // The slash of the root is kept, since an empty result means that the path has no directory
    // part.
    if (p == 0) return "/";
    return std::string(path.substr(0, p));
}

std::string path_baseName(std::string_view path) {
    size_t p = path.rfind('/');
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::optional<std::string> path_findInDirectory(std::string_view dir, std::string_view name) {
    if (!path_isPlainName(name)) return std::nullopt;
    std::string exact = path_join(dir, name);
    struct stat st;
    if (::stat(exact.c_str(), &st) == 0) return exact;
    DIR* d = ::opendir(std::string(dir).c_str());
    if (!d) return std::nullopt;
    std::string wanted(name);
    std::optional<std::string> found;
    // readdir promises no order, so among several spellings the first one met is taken.
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, wanted.c_str()) == 0) {
            found = path_join(dir, e->d_name);
            break;
        }
    }
    ::closedir(d);
    return found;
}

bool path_makeDirectories(const std::string& path, unsigned mode, int* error) {
    auto fail = [error](int code) {
        if (error) *error = code;
        return false;
    };
    if (path.empty()) return fail(ENOENT);
    size_t i = 0;
    // Each round makes a longer prefix: "/a/b" gives "", "/a" and "/a/b", and the empty one is
    // skipped.
    while (i <= path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        std::string cur = path.substr(0, next);
        if (!cur.empty() && ::mkdir(cur.c_str(), mode) != 0 && errno != EEXIST) return fail(errno);
        i = next + 1;
    }
    struct stat st;
    // EEXIST only says that something has this name, so the end of the path must still prove to be
    // a directory. stat follows links, so a link to a directory counts.
    if (::stat(path.c_str(), &st) != 0) return fail(errno);
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
    if (error) *error = 0;
    return true;
}

namespace {

// Undoes the octal escapes of mountinfo fields ("\040" for a space).
std::string unescapeMount(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space. A backslash without three octal digits
        // after it is copied unchanged.
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (int k = 1; k <= 3; ++k) {
                char c = s[i + k];
                if (c < '0' || c > '7') ok = false;
                v = v * 8 + (c - '0');
            }
            if (ok) {
                out += char(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool isNetworkFs(const std::string& fs) {
    static const char* const kNet[] = {"nfs",       "nfs4",  "cifs",       "smb3",       "smbfs",
                                       "ncpfs",     "afs",   "9p",         "fuse.sshfs", "ceph",
                                       "glusterfs", "davfs", "fuse.davfs2"};
    for (const char* n : kNet)
        if (fs == n) return true;
    return false;
}

bool isDiscFs(const std::string& fs) {
    return fs == "iso9660" || fs == "udf";
}

bool blockDeviceRemovable(unsigned major, unsigned minor) {
    // /sys/dev/block/M:m is the device or its partition; the removable flag sits on the disk.
    std::string base = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    // The entry is a link, and ".." is resolved from its target, so the second try leads from a
    // partition to its disk. When neither file can be read, the device counts as not removable.
    for (const char* rel : {"/removable", "/../removable"}) {
        std::ifstream f(base + rel);
        int v = 0;
        if (f >> v) return v != 0;
    }
    return false;
}

}  // namespace

// The path is compared as text: it should be absolute, and symbolic links in it are not resolved.
bool path_isRemovableOrNetwork(const std::string& path, const std::string* mountInfo) {
    std::string text;
    if (mountInfo) {
        text = *mountInfo;
    } else {
        std::ifstream f("/proc/self/mountinfo");
        std::stringstream ss;
        ss << f.rdbuf();
        text = ss.str();
    }
    // The mount point that is the longest prefix of the path decides.
    std::istringstream lines(text);
    std::string line, bestPoint, bestFs, bestDev;
    bool found = false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        std::string w;
        while (fields >> w)
            f.push_back(w);
        // id parent major:minor root mountpoint options [optional...] - fstype source superopts
        size_t dash = 0;
        // The number of optional fields varies, so the file system type can only be found by way
        // of the "-" that ends them.
        for (size_t k = 6; k < f.size(); ++k)
            if (f[k] == "-") {
                dash = k;
                break;
            }
        if (f.size() < 7 || dash == 0 || dash + 1 >= f.size()) continue;
        std::string point = unescapeMount(f[4]);
        // The slash test stops partial names from matching: "/mnt/usb" covers "/mnt/usb/a" but not
        // "/mnt/usb2".
        bool prefix = path == point || point == "/" ||
                      (path.size() > point.size() && path.compare(0, point.size(), point) == 0 &&
                       path[point.size()] == '/');
        // With equal mount points the later line wins, because a later mount hides the earlier one
        // at the same place.
        if (prefix && (!found || point.size() >= bestPoint.size())) {
            found = true;
            bestPoint = point;
            bestFs = f[dash + 1];
            bestDev = f[2];
        }
    }
    if (!found) return false;
    if (isNetworkFs(bestFs) || isDiscFs(bestFs)) return true;
    unsigned major = 0, minor = 0;
    // Major number 0 marks file systems without a block device of their own, such as tmpfs, so
    // there is no flag to look up.
    if (std::sscanf(bestDev.c_str(), "%u:%u", &major, &minor) == 2 && major != 0)
        return blockDeviceRemovable(major, minor);
    return false;
}
