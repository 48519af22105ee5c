#include "core/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "core/debug_trace.h"
#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

constexpr int kLineBuffer = INI_LINE_CHARS + 1;

// Buffered byte reader over the file being parsed, or over a text in memory (no fd): a change is
// checked by reading back the text it would write.
struct IniReader {
    UniqueFd fd;
    char buffer[1024];
    int bufferSize = sizeof buffer;
    int readPos = 0;
    int filled = 0;
    bool failed = false;  // a read error: the file was not read to its end
    const char* text = nullptr;
    size_t textLeft = 0;
};

IniReader* ini_openReader(const char* path) {
    // Read-only: a settings file the user may not change is still the user's settings.
    UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd.valid()) return nullptr;
    IniReader* reader = new (std::nothrow) IniReader;
    if (reader) reader->fd = std::move(fd);
    return reader;
}

void ini_closeReader(IniReader* reader) {
    delete reader;
}

// One byte of the file: 1, or 0 at the end of the file or on a read error.
int ini_readChar(IniReader* reader, char* out) {
    if (!reader->fd.valid()) {
        if (reader->textLeft == 0) return 0;
        --reader->textLeft;
        *out = *reader->text++;
        return 1;
    }
    if (reader->readPos >= reader->filled) {
        ssize_t n;
        do {
            n = ::read(reader->fd.get(), reader->buffer, size_t(reader->bufferSize));
        } while (n < 0 && errno == EINTR);
        if (n < 0) reader->failed = true;
        if (n <= 0) return 0;
        reader->filled = int(n);
        reader->readPos = 0;
    }
    *out = reader->buffer[reader->readPos++];
    return 1;
}

// Reads the next line that is not empty after its comment and leading blanks are removed. A
// section line gives its name and kind -1; a key line has its first '=' replaced by the end mark
// and kind is the offset of the value (the line's length when there is no '='). 1, or 0 when the
// line was ended by the end of the file; -1 at the end of the file or for bad arguments.
int ini_readLine(IniReader* reader, char* buf, int size, int* length, int* kind) {
    if (!reader || !buf || size < 2 || !length || !kind) return -1;
    for (;;) {
        int n = 0;
        bool atEnd = false;
        for (;;) {
            if (n >= size - 1) break;
            char c;
            if (!ini_readChar(reader, &c)) {
                atEnd = true;
                break;
            }
            if (c == '\r' || c == '\n') {
                if (n > 0) break;
                continue;
            }
            buf[n++] = c;
        }
        if (atEnd && n == 0) return -1;

        int firstNonBlank = -1;
        bool quoted = false;
        for (int i = 0; i < n; ++i) {
            char c = buf[i];
            if (c == '"') quoted = !quoted;
            if (c == ';' && !quoted) {
                n = i;
                break;
            }
            if (firstNonBlank < 0 && c != ' ') firstNonBlank = i;
        }
        if (firstNonBlank < 0) {
            if (atEnd) return -1;
            continue;
        }
        if (firstNonBlank > 0) {
            std::memmove(buf, buf + firstNonBlank, size_t(n - firstNonBlank));
            n -= firstNonBlank;
        }
        buf[n] = 0;

        if (buf[0] == '[') {
            std::memmove(buf, buf + 1, size_t(n));
            --n;
            if (char* close = static_cast<char*>(std::memchr(buf, ']', size_t(n)))) {
                *close = 0;
                n = int(close - buf);
            }
            *kind = -1;
        } else if (char* eq = static_cast<char*>(std::memchr(buf, '=', size_t(n)))) {
            *eq = 0;
            *kind = int(eq - buf) + 1;
        } else {
            *kind = n;
        }
        *length = n;
        return atEnd ? 0 : 1;
    }
}

// The lines a value is written as: split at every CR (a LF right after it belongs to it).
template <typename F>
void forEachValueLine(const std::string& value, F&& line) {
    size_t start = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\r') continue;
        line(value.substr(start, i - start));
        if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
        start = i + 1;
    }
    line(value.substr(start));
}

// One written line of a key. A key read from a full line without '=' is written without it, as
// the '=' would push the line over the limit.
std::string keyLine(const std::string& name, bool continuation, const std::string& piece) {
    std::string line = name;
    if (continuation) line += '_';
    if (!piece.empty() || line.size() < size_t(INI_LINE_CHARS)) line += '=';
    line += piece;
    return line;
}

// The same for a section line read without its ']'.
std::string sectionLine(const std::string& name) {
    std::string line = "[" + name;
    if (line.size() < size_t(INI_LINE_CHARS)) line += ']';
    return line;
}

// Whether a written line reads back as it stands: no line break inside, within the line limit,
// and no ';' outside quotes.
bool lineReadsBack(const std::string& line) {
    if (line.size() > size_t(INI_LINE_CHARS)) return false;
    bool quoted = false;
    for (char c : line) {
        if (c == '\r' || c == '\n') return false;
        if (c == '"') quoted = !quoted;
        if (c == ';' && !quoted) return false;
    }
    return true;
}

// Whether a key line continues the key read before it: its name ends with '_' and, without it,
// is that key's name or a beginning of it. A continuation that renames the key must still write
// back as it was read: the shorter name may not change how the earlier lines read (a '"' in the
// cut part that kept a ';' from being a comment), nor end with '_' (its first line could then
// continue the key before it). Such a line is an ordinary key.
bool continues(const IniKey& previous, const std::string& name, const std::string& value) {
    if (name.size() < 2 || name.back() != '_') return false;
    std::string stem = name.substr(0, name.size() - 1);
    if (previous.name.compare(0, stem.size(), stem) != 0) return false;
    if (stem == previous.name) return true;
    if (stem.back() == '_') return false;
    bool ok = true;
    bool first = true;
    forEachValueLine(previous.value + "\r\n" + value, [&](const std::string& piece) {
        if (!lineReadsBack(keyLine(stem, !first, piece))) ok = false;
        first = false;
    });
    return ok;
}

// Reads the lines of a reader into sections.
void ini_parseLines(IniReader* reader, std::list<IniSection>& sections) {
    char line[kLineBuffer];
    IniSection* section = nullptr;
    IniKey* previous = nullptr;
    int length = 0, kind = 0;
    while (ini_readLine(reader, line, kLineBuffer, &length, &kind) >= 0) {
        if (kind < 0) {
            sections.push_back(IniSection{std::string(line, size_t(length)), {}});
            section = &sections.back();
            previous = nullptr;
            continue;
        }
        if (!section) continue;  // key lines before the first section
        // The name ends at the end mark that replaced the '=' (or at the end of the line).
        size_t nameLen = kind < length ? size_t(kind - 1) : strnlen(line, size_t(length));
        std::string name(line, nameLen);
        std::string value = kind < length ? std::string(line + kind, size_t(length - kind)) : "";
        if (previous && continues(*previous, name, value)) {
            previous->name = name.substr(0, name.size() - 1);
            previous->value += "\r\n";
            previous->value += value;
            continue;
        }
        section->keys.push_back(IniKey{std::move(name), std::move(value)});
        previous = &section->keys.back();
    }
}

int ini_parseFile(IniFile* file) {
    IniReader* reader = ini_openReader(file->path.c_str());
    if (!reader) {
        file->unread = errno != ENOENT;
        return 0;
    }
    ini_parseLines(reader, file->sections);
    file->unread = reader->failed;
    ini_closeReader(reader);
    return 0;
}

void ini_writeKey(std::string& out, const IniKey& key) {
    bool first = true;
    forEachValueLine(key.value, [&](const std::string& piece) {
        out += keyLine(key.name, !first, piece);
        out += "\r\n";
        first = false;
    });
}

void ini_writeSection(std::string& out, const IniSection& section) {
    out += "\r\n\r\n";
    out += sectionLine(section.name);
    out += "\r\n";
    for (const IniKey& k : section.keys)
        ini_writeKey(out, k);
}

// A value as it reads back: its lines joined by CR LF, where a lone CR may have stood.
std::string valueReadBack(const std::string& value) {
    std::string out;
    bool first = true;
    forEachValueLine(value, [&](const std::string& piece) {
        if (!first) out += "\r\n";
        out += piece;
        first = false;
    });
    return out;
}

// Whether the section, written out, reads back as it is. A key's lines are only told apart by
// their names, so a change can also merge its neighbours: "A_" set after "A", or a key moved away
// from between "B" and "B_".
bool readsBack(const IniSection& section) {
    std::string text;
    ini_writeSection(text, section);
    IniReader reader;
    reader.text = text.data();
    reader.textLeft = text.size();
    std::list<IniSection> back;
    ini_parseLines(&reader, back);
    if (back.size() != 1 || back.front().name != section.name) return false;
    const std::list<IniKey>& keys = back.front().keys;
    return std::equal(keys.begin(), keys.end(), section.keys.begin(), section.keys.end(),
                      [](const IniKey& a, const IniKey& b) {
                          return a.name == b.name && a.value == valueReadBack(b.value);
                      });
}

// Replaces the file at path by data through a temporary file and a rename.
int replaceFile(const std::string& path, const std::string& data) {
    AtomicFile out;
    if (!out.open(path, ini_tempPath(path), true)) return INI_ERR_NOT_WRITTEN;
    if (!fd_writeAll(out.fd(), data.data(), data.size()) || !out.commit())
        return INI_ERR_NOT_WRITTEN;
    return 0;
}

}  // namespace

std::string ini_tempPath(const std::string& path) {
    return path + "." + std::to_string(::getpid()) + ".tmp";
}

IniFile* ini_load(const char* path) {
    if (!path) return nullptr;
    try {
        IniFile* file = new IniFile;
        file->path = path;
        ini_parseFile(file);
        return file;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int ini_free(IniFile* file) {
    if (!file) return INI_ERR_NO_FILE;
    ini_save(file);
    delete file;
    return 0;
}

int ini_compareName(const char* a, const char* b) {
    return std::strcmp(a ? a : "", b ? b : "");
}

IniKey* ini_findKey(IniFile* file, const char* section, const char* key, IniSection** sectionOut,
                    IniKey** keyOut) {
    IniSection* foundSection = nullptr;
    IniKey* foundKey = nullptr;
    if (file && section && key) {
        for (IniSection& s : file->sections) {
            if (ini_compareName(s.name.c_str(), section) != 0) continue;
            foundSection = &s;
            for (IniKey& k : s.keys) {
                if (ini_compareName(k.name.c_str(), key) == 0) {
                    foundKey = &k;
                    break;
                }
            }
            break;
        }
    }
    if (sectionOut) *sectionOut = foundSection;
    if (keyOut) *keyOut = foundKey;
    return foundKey;
}

int ini_getValue(IniFile* file, const char* section, const char* key, const char* dflt, char* buf,
                 int size) {
    IniKey* found = ini_findKey(file, section, key, nullptr, nullptr);
    const char* text = found ? found->value.c_str() : (dflt ? dflt : "");
    size_t length = found ? found->value.size() : std::strlen(text);
    int copied = size > 0 ? int(text_copy(buf, size_t(size), std::string_view(text, length))) : 0;
    return found ? copied : INI_ERR_KEY_MISSING;
}

int ini_setValue(IniFile* file, const char* section, const char* key, const char* value) {
    if (!file) return INI_ERR_NO_FILE;
    if (!section || !*section) return INI_ERR_NO_SECTION;
    if (!key || !*key) return INI_ERR_NO_KEY;
    bool setting = value && *value;
    IniSection* target = nullptr;
    IniKey* old = nullptr;
    ini_findKey(file, section, key, &target, &old);
    if (!old && !setting) return 0;
    // The section as the change leaves it must read back from the file as it is in memory.
    try {
        IniSection changed{section, {}};
        if (target) {
            for (const IniKey& k : target->keys)
                if (&k != old) changed.keys.push_back(k);
        }
        if (setting) changed.keys.push_back(IniKey{key, value});
        if (!readsBack(changed)) {
            dbg_trace("ini_setValue : [%s] %s : value cannot be stored", section, key);
            return INI_ERR_NOT_STORABLE;
        }
    } catch (const std::bad_alloc&) {
        return INI_ERR_KEY_RECORD;
    }
    if (old) {
        for (auto it = target->keys.begin(); it != target->keys.end(); ++it) {
            if (&*it == old) {
                target->keys.erase(it);
                break;
            }
        }
    }
    if (!setting) return 0;
    try {
        if (!target) {
            file->sections.push_back(IniSection{section, {}});
            target = &file->sections.back();
        }
    } catch (const std::bad_alloc&) {
        return INI_ERR_SECTION_RECORD;
    }
    try {
        target->keys.push_back(IniKey{key, value});
    } catch (const std::bad_alloc&) {
        return INI_ERR_KEY_RECORD;
    }
    return 0;
}

int ini_save(IniFile* file) {
    if (!file) return INI_ERR_NO_FILE;
    if (file->unread) {
        dbg_trace("ini_save : %s was not read, it is not written over", file->path.c_str());
        return INI_ERR_NOT_WRITTEN;
    }
    std::string out;
    try {
        for (const IniSection& s : file->sections)
            ini_writeSection(out, s);
    } catch (const std::bad_alloc&) {
        return INI_ERR_NOT_WRITTEN;
    }
    if (replaceFile(file->path, out) != 0) {
        dbg_trace("ini_save : %s cannot be written", file->path.c_str());
        return INI_ERR_NOT_WRITTEN;
    }
    return 0;
}
