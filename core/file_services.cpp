/*
 * Creates, copies and deletes files, and converts the number formats and characters of older
 * files. Temp files come from sys_createTempFile() and are removed through file_deleteTemp(),
 * which keeps the program's count in step, so failure paths here call it rather than unlink().
 * Copies to a named destination are written to a .part~ file beside it and committed only after
 * the whole source has been read. The conversions at the end keep no state and touch no files.
 */
#include "core/file_services.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "core/debug_trace.h"
#include "core/system.h"
#include "core/user_reports.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

// 0 = the byte ends the text; the rows start at byte 128.
const uint8_t kLegacyTable[128] = {
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146,
    147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 164, 165,
    228, 229, 168, 198, 199, 171, 172, 173, 248, 225, 176, 0,   0,   0,   0,   0,   0,   0,   142,
    143, 128, 144, 165, 153, 154, 160, 133, 131, 132, 169, 134, 135, 130, 138, 136, 137, 161, 141,
    140, 139, 164, 162, 149, 147, 148, 166, 163, 151, 150, 129, 63,  164, 63,  156, 127, 63,  63,
    225, 172, 176, 171, 63,  63,  63,  146, 157, 63,  63,  174, 175, 63,  63,  63,  63,  63,  63,
    63,  63,  63,  63,  145, 155, 168, 173, 63,  63,  63,  63,  63,  63,
};

// Changes ASCII letters only, so the result does not depend on the locale.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// Copies len bytes in chunks. 0 done, FILE_ERR_MEMORY, FILE_ERR_WRITE, or FILE_ERR_SOURCE for a
// short read.
int copyData(int in, int out, off_t len, size_t chunk) {
    std::unique_ptr<char[]> buf(new (std::nothrow) char[chunk]);
    if (!buf) return FILE_ERR_MEMORY;
    while (len > 0) {
        // A length of 2500 with chunks of 1024 is copied as 1024, 1024 and 452 bytes.
        size_t want = size_t(len) < chunk ? size_t(len) : chunk;
        ssize_t r = ::read(in, buf.get(), want);
        if (r < 0 && errno == EINTR) continue;
        // A source that became shorter after its size was taken ends here as an error instead of
        // giving a short copy.
        if (r != ssize_t(want)) return FILE_ERR_SOURCE;
        if (!fd_writeAll(out, buf.get(), want)) return FILE_ERR_WRITE;
        len -= off_t(want);
    }
    return 0;
}

}  // namespace

namespace {

// A temp file that will not go away is worth a box, but only to someone who is tracing.
void reportDeleteFailure(const char* name) {
    if (!dbg_switches().traceOn) return;
    // Read once, so the trace line and the kept report show the same number.
    const int32_t count = sys_module().tempFileCount;
    dbg_trace("ERR del tf (%d) %s", int(count), name);
    core_reports().keep(CORE_REPORT_TEMP_NOT_DELETED, count, name);
}

}  // namespace

void file_deleteTemp(const char* name) {
    if (!name || !*name) return;
    // Only a plain name is joined to the directory, which keeps the deletion inside it; other
    // names are reported and nothing is removed.
    if (!path_isPlainName(name)) {
        reportDeleteFailure(name);
        return;
    }
    std::string full = path_join(sys_kindDirectory(FILE_KIND_TEMP), name);
    // The name is handed over only after the deletion has succeeded, so a file still on disk stays
    // in the count.
    if (::unlink(full.c_str()) == 0) {
        sys_handOverTempFile(name);
    } else {
        reportDeleteFailure(name);
    }
}

bool file_openTempAside(AtomicFile* aside, const std::string& finalPath) {
    if (!aside || aside->isOpen()) return false;
    char name[64];
    UniqueFd fd(sys_createTempFile(name, sizeof name));
    if (!fd.valid()) return false;
    try {
        // The callback can run after this function has returned, so it captures a string of its
        // own and not the local array.
        std::string written = name;
        return aside->adopt(std::move(fd), finalPath,
                            path_join(sys_kindDirectory(FILE_KIND_TEMP), written),
                            [written] { file_deleteTemp(written.c_str()); });
    } catch (const std::bad_alloc&) {
        // The new file must not outlive a failed start.
        fd.reset();
        file_deleteTemp(name);
        return false;
    }
}

bool WriteTarget::openFresh(char* name, size_t nameSize) {
    fresh.reset(sys_createTempFile(freshName, sizeof freshName));
    if (!fresh.valid()) return false;
    // The name must reach the caller whole; if it does not fit, the new file is closed and deleted
    // again.
    if (!name || !text_copyWhole(name, nameSize, freshName)) {
        discard();
        return false;
    }
    return true;
}

void WriteTarget::discard() {
    aside.discard();
    // The descriptor also tells whether there is a new file to delete, so a second call deletes
    // nothing more.
    if (fresh.valid()) {
        fresh.reset();
        file_deleteTemp(freshName);
    }
}

int file_exists(const char* path) {
    if (!path || !*path) return 0;
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return 0;
    struct stat st;
    // A directory can be opened for reading too, so it has to be ruled out separately.
    return ::fstat(fd.get(), &st) == 0 && !S_ISDIR(st.st_mode) ? 1 : 0;
}

int file_copyKindFile(int32_t kind, char* source, size_t sourceSize, char* dest, size_t destSize) {
    if (!source || !path_isPlainName(source)) return FILE_ERR_SOURCE;
    std::string dir = sys_kindDirectory(kind);
    std::string ext = std::string(".") + sys_kindExtension(kind);
    std::string src = source;
    // The extension counts as present anywhere in the name and in either case: for .ext, both
    // A.EXT and a.ext2 stay unchanged.
    if (upper(src).find(upper(ext)) == std::string::npos) {
        src += ext;
        // The caller's name is changed before the file is opened, so it keeps the extension even
        // when the copy then fails.
        if (!text_copyWhole(source, sourceSize, src)) return FILE_ERR_SOURCE;
    }
    UniqueFd in(::open(path_join(dir, src).c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return FILE_ERR_SOURCE;
    struct stat st;
    // Only a regular file has a size that can serve as the length to copy.
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return FILE_ERR_SOURCE;

    // The top byte of the kind is ignored in this comparison.
    if ((kind & 0xFFFFFF) == FILE_KIND_TEMP) {
        char tempName[64];
        UniqueFd out(sys_createTempFile(tempName, sizeof tempName));
        if (out.get() < 0) return FILE_ERR_DEST;
        if (!text_copyWhole(dest, destSize, tempName)) {
            out.reset();
            file_deleteTemp(tempName);
            return FILE_ERR_DEST;
        }
        int rc = copyData(in.get(), out.get(), st.st_size, 1024);
        if (rc != 0) {
            // a half-written copy is of no use to anyone
            out.reset();
            file_deleteTemp(tempName);
            // The caller must not be left with the name of a deleted file.
            dest[0] = 0;
            return rc;
        }
        return 0;
    }

    if (!dest || !path_isPlainName(dest)) return FILE_ERR_DEST;
    std::string dst = dest;
    if (upper(dst).find(upper(ext)) == std::string::npos) {
        dst += ext;
        if (!text_copyWhole(dest, destSize, dst)) return FILE_ERR_DEST;
    }
    // The copy appears only complete.
    std::string target = path_join(dir, dst);
    AtomicFile out;
    if (!out.open(target, target + ".part~")) return FILE_ERR_DEST;
    int rc = copyData(in.get(), out.fd(), st.st_size, 1024);
    // Returning before commit() leaves an existing target as it was.
    if (rc != 0) return rc;
    return out.commit() ? 0 : FILE_ERR_WRITE;
}

long file_copy(const char* source, const char* dest) {
    if (!source || !dest) return -1;
    UniqueFd in(::open(source, O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) return -1;
    struct stat st;
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    AtomicFile out;
    if (!out.open(dest, std::string(dest) + ".part~")) return -1;
    if (copyData(in.get(), out.fd(), st.st_size, 32767) != 0) return -1;
    // An empty source gives 0, which is a success; only -1 means failure.
    return out.commit() ? long(st.st_size) : -1;
}

float file_mbfToFloat(const uint8_t b[4]) {
    // A zero exponent byte means zero, whatever the sign and the other bytes hold.
    if (b[3] == 0) return 0.0f;
    double m = double(b[0]) + 256.0 * b[1] + 65536.0 * (b[2] & 0x7F);
    // The leading mantissa bit is not stored, its place holds the sign, and 0.5 puts it back. The
    // bytes 00 00 20 84 give 0.5 + 0.125 = 0.625, times 2 to the power 4, which is 10.
    double v = std::ldexp(0.5 + m / 16777216.0, int(b[3]) - 128);
    return float((b[2] & 0x80) ? -v : v);
}

// Sign and exponent are in bytes 0 and 1, the 64-bit mantissa with its explicit leading bit in
// bytes 4 to 11; bytes 2 and 3 are not read.
void file_extendedToDouble(const uint8_t in[12], double* out) {
    bool negative = (in[0] & 0x80) != 0;
    int exponent = ((in[0] & 0x7F) << 8) | in[1];
    uint64_t mantissa = 0;
    for (int i = 4; i < 12; ++i)
        mantissa = (mantissa << 8) | in[i];
    double v;
    if (exponent == 0x7FFF) {
        // The shift drops the explicit leading bit, so infinity is recognised with or without it.
        v = (mantissa << 1) == 0 ? HUGE_VAL : std::nan("");
    } else if (mantissa == 0) {
        // Zero is handled apart because counting the leading zeros of 0 is undefined.
        v = 0.0;
    } else {
        // Keep the 53 leading bits as they are (no rounding), so that values the direct bit
        // move handled come out identical; ldexp rebiases and handles tiny and huge exponents.
        int lead = __builtin_clzll(mantissa);
        uint64_t kept = mantissa;
        // With the top bit set, lead is 0 and the low 64 - 53 = 11 bits are cleared.
        if (64 - lead > 53) kept &= ~((uint64_t(1) << (64 - lead - 53)) - 1);
        // 16383 is the exponent bias, and 63 accounts for the mantissa being taken as a whole
        // number. Exponent 16383 with only the top bit set gives 2 to the power 63 times 2 to the
        // power -63, which is 1.
        v = std::ldexp(double(kept), exponent - 16383 - 63);
    }
    *out = negative ? -v : v;
}

uint8_t file_legacyChar(uint8_t c) {
    return c >= 128 ? kLegacyTable[c - 128] : c;
}

void sys_convertLegacyText(char* text) {
    if (!text) return;
    size_t len = std::strlen(text);
    for (size_t i = 0; i < len; ++i) {
        uint8_t c = uint8_t(text[i]);
        // These two bytes stay as they are, so this test must come before the table lookup.
        if (c == 248 || c == 225) continue;
        if (c >= 128) {
            c = file_legacyChar(c);
            text[i] = char(c);
            // The zero just stored ends the text; what follows it is left unconverted.
            if (c == 0) return;
        } else if (c == 26) {
            // The new byte lies in the table's range, so a second call on the same text would
            // change it again. Convert a text only once.
            text[i] = char(175);
        } else if (c == 27) {
            text[i] = char(174);
        }
    }
}
