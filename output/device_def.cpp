/*
 * Reads device descriptions from a text file in two steps that share the state held by
 * dev_module(). dev_loadPlotterList scans the head and the NAME and ID lines, sorts the devices by
 * name and keeps for each the file offset behind its ID line. dev_loadDeviceRecord, which needs
 * that list, opens the file again, seeks to the offset and fills the single device record. In
 * both, a DefStream delivers bytes, dev_readTagLine finds the next line with a known tag and
 * convert turns its text into a Value; storeTag then puts it into the record, whose strings are
 * pointers into the record's own pool.
 */
#include "output/device_def.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "core/debug_trace.h"
#include "core/system.h"
#include "output/output_report.h"
#include "platform/bytes.h"
#include "platform/numtext.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

using FieldOf = void* (*)(DeviceRecord& d);

// Turns a pointer to member into a plain function, so that one constexpr table can reach fields of
// different types through the same void* signature.
template <auto Member>
void* member(DeviceRecord& d) {
    return &(d.*Member);
}
// Elements of the rint array need their own accessor, because a pointer to member cannot name a
// single array element.
template <int I>
void* rint(DeviceRecord& d) {
    return &d.rint[I];
}

// A tag's name, its value type and the field it fills; no field: the reader handles the tag
// itself (the head's tags, the counts and the arrays).
struct TagDef {
    const char* name;
    int type;
    FieldOf field;
};

using D = DeviceRecord;
// A row's place is its tag's position, so the order must match the DEV_TAG_ and T_ constants. The
// type must also fit the C++ type of the member, since storeTag casts the void* by it: double for
// DOUBLE, char for CHAR, const char* for STRING and int32_t for the rest.
constexpr TagDef kTags[] = {
    {"PLOTTERMAX", DEV_TAG_INT, nullptr},
    {"POOLLEN", DEV_TAG_INT, nullptr},
    {"NAME", DEV_TAG_STRING, nullptr},
    {"MAGIC", DEV_TAG_LONG, nullptr},
    {"ID", DEV_TAG_INT, nullptr},
    {"FLAGS", DEV_TAG_FLAGS, member<&D::flags>},
    {"WIDTH", DEV_TAG_DOUBLE, member<&D::width>},
    {"HEIGHT", DEV_TAG_DOUBLE, member<&D::height>},
    {"RESOLUTION", DEV_TAG_DOUBLE, member<&D::resolution>},
    {"QUALFAKT", DEV_TAG_DOUBLE, member<&D::qualFakt>},
    {"DEFSPEED", DEV_TAG_INT, member<&D::defSpeed>},
    {"DEFACCEL", DEV_TAG_INT, member<&D::defAccel>},
    {"PENCOUNT", DEV_TAG_INT, nullptr},
    {"CMDLANGUAGE", DEV_TAG_INT, member<&D::cmdLanguage>},
    {"BAUDRATE", DEV_TAG_INT, member<&D::baudRate>},
    {"DATABITS", DEV_TAG_INT, member<&D::dataBits>},
    {"STOPBITS", DEV_TAG_INT, member<&D::stopBits>},
    {"PARITY", DEV_TAG_INT, member<&D::parity>},
    {"PORT", DEV_TAG_INT, member<&D::port>},
    {"XONCHAR", DEV_TAG_CHAR, member<&D::xonChar>},
    {"XOFFCHAR", DEV_TAG_CHAR, member<&D::xoffChar>},
    {"OPTIONS", DEV_TAG_OPTIONS, member<&D::options>},
    {"OPTIONSDEFAULT", DEV_TAG_OPTIONS, member<&D::optionsDefault>},
    {"RINT1", DEV_TAG_INT, rint<0>},
    {"RINT2", DEV_TAG_INT, rint<1>},
    {"RINT3", DEV_TAG_INT, rint<2>},
    {"RINT4", DEV_TAG_INT, rint<3>},
    {"RINT5", DEV_TAG_INT, rint<4>},
    {"RINT6", DEV_TAG_INT, rint<5>},
    {"STRINIT", DEV_TAG_STRING, member<&D::strInit>},
    {"STRINITCUT", DEV_TAG_STRING, member<&D::strInitCut>},
    {"STRINITDRAW", DEV_TAG_STRING, member<&D::strInitDraw>},
    {"STREND", DEV_TAG_STRING, member<&D::strEnd>},
    {"STRABORT", DEV_TAG_STRING, member<&D::strAbort>},
    {"STRPENUP", DEV_TAG_STRING, member<&D::strPenUp>},
    {"STRPENDOWN", DEV_TAG_STRING, member<&D::strPenDown>},
    {"STRSETPEN", DEV_TAG_STRING, nullptr},
    {"STRSPEED1", DEV_TAG_STRING, nullptr},
    {"STRSPEED2", DEV_TAG_STRING, nullptr},
    {"STRSPEED3", DEV_TAG_STRING, nullptr},
    {"STRACCEL1", DEV_TAG_STRING, nullptr},
    {"STRACCEL2", DEV_TAG_STRING, nullptr},
    {"STRACCEL3", DEV_TAG_STRING, nullptr},
    {"XOFFSET", DEV_TAG_DOUBLE, member<&D::xOffset>},
    {"YOFFSET", DEV_TAG_DOUBLE, member<&D::yOffset>},
    {"STRSPOOLEXT", DEV_TAG_STRING, member<&D::strSpoolExt>},
    {"STRSPEED1DRAW", DEV_TAG_STRING, nullptr},
    {"STRSPEED2DRAW", DEV_TAG_STRING, nullptr},
    {"STRSPEED3DRAW", DEV_TAG_STRING, nullptr},
    {"STRSPEED1CUT", DEV_TAG_STRING, nullptr},
    {"STRSPEED2CUT", DEV_TAG_STRING, nullptr},
    {"STRSPEED3CUT", DEV_TAG_STRING, nullptr},
    {"TIMEOUT", DEV_TAG_LONG, member<&D::timeout>},
    {"STRPENNAME", DEV_TAG_STRING, nullptr},
    {"STRSPECIAL", DEV_TAG_STRING, nullptr},
    {"CNTSPECIAL", DEV_TAG_INT, nullptr},
    {"DEFTOOL", DEV_TAG_INT, member<&D::defTool>},
    {"DBLCNT", DEV_TAG_INT, nullptr},
    {"DBLVAL", DEV_TAG_DOUBLE, nullptr},
    {"MAXRAD_ARC", DEV_TAG_DOUBLE, member<&D::maxRadArc>},
    {"MINRAD_ARC", DEV_TAG_DOUBLE, member<&D::minRadArc>},
    {"PORTTYPE", DEV_TAG_INT, member<&D::portType>},
    {"COMFLAGS", DEV_TAG_INT, member<&D::comFlags>},
    {"PLOTOFFSETX", DEV_TAG_DOUBLE, member<&D::plotOffsetX>},
    {"PLOTOFFSETY", DEV_TAG_DOUBLE, member<&D::plotOffsetY>},
    {"PLOTOFFSETZ", DEV_TAG_DOUBLE, member<&D::plotOffsetZ>},
};
static_assert(std::size(kTags) == DEV_TAG_LAST + 1);

// Positions of the tags that the reader handles itself.
enum : int {
    T_PENCOUNT = 12,
    T_STRSETPEN = 36,
    T_STRSPEED1 = 37,
    T_STRACCEL1 = 40,
    T_STRSPEED1DRAW = 46,
    T_STRSPEED1CUT = 49,
    T_STRPENNAME = 53,
    T_STRSPECIAL = 54,
    T_CNTSPECIAL = 55,
    T_DBLCNT = 57,
    T_DBLVAL = 58,
};
// The string_view makes this a comparison of the characters, not of two pointers, and lets it run
// at compile time.
constexpr bool named(int position, std::string_view name) {
    return kTags[position].name == name;
}
// The position constants are written by hand. A row inserted or moved in the table stops the build
// here instead of sending values to the wrong field.
static_assert(named(DEV_TAG_PLOTTERMAX, "PLOTTERMAX") && named(DEV_TAG_POOLLEN, "POOLLEN") &&
              named(DEV_TAG_NAME, "NAME") && named(DEV_TAG_MAGIC, "MAGIC") &&
              named(DEV_TAG_ID, "ID") && named(DEV_TAG_LAST, "PLOTOFFSETZ"));
static_assert(named(T_PENCOUNT, "PENCOUNT") && named(T_STRSETPEN, "STRSETPEN") &&
              named(T_STRSPEED1, "STRSPEED1") && named(T_STRACCEL1, "STRACCEL1") &&
              named(T_STRSPEED1DRAW, "STRSPEED1DRAW") && named(T_STRSPEED1CUT, "STRSPEED1CUT") &&
              named(T_STRPENNAME, "STRPENNAME") && named(T_STRSPECIAL, "STRSPECIAL") &&
              named(T_CNTSPECIAL, "CNTSPECIAL") && named(T_DBLCNT, "DBLCNT") &&
              named(T_DBLVAL, "DBLVAL"));

constexpr int kKeyChars = 31;     // a key is read from at most this many characters
constexpr int kNumberChars = 19;  // a number from at most this many

// Takes a long long so that callers can do arithmetic beyond 32 bits first and narrow afterwards.
int32_t clampTo(long long v, int32_t lo, int32_t hi) {
    return int32_t(std::clamp<long long>(v, lo, hi));
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Changes ASCII letters alone and does not depend on the locale, so keys match the upper-case
// table the same way everywhere.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The tag code of a line, its value and index; -1 for a line that names no tag of 0..lastTag.
int parseLine(std::string& line, int lastTag, std::string* value, int* index) {
    bool quoted = false;
    // Cuts the line at the first semicolon outside double quotes. STRINIT="a;b" ; note keeps "a;b"
    // whole and loses the note, because the quote state is on at the first semicolon and off at
    // the second.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ';' && !quoted) {
            line.resize(i);
            break;
        }
    }
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return -1;
    size_t eq = line.find('=', start);
    if (eq == std::string::npos) return -1;
    // The limit counts from the first character that is not a space and includes any [n]. The
    // value starts after the '=' and is not shortened by it.
    std::string key = line.substr(start, std::min<size_t>(eq - start, kKeyChars));
    int idx = 0;
    if (size_t open = key.find('['); open != std::string::npos) {
        if (key.find(']', open + 1) != std::string::npos) {
            // As atoi reads it: [0] and a non-number give -1.
            long n = num_strtol(key.c_str() + open + 1, nullptr, 10);
            // The file counts from 1 and the arrays from 0: STRSPEED2[3] gives the key STRSPEED2
            // and index 2. The result -1 is kept as a value of its own, which stringSlot uses for
            // the default row.
            idx = clampTo(static_cast<long long>(n) - 1, INT_MIN, INT_MAX);
        }
        // The key is cut at the bracket even when the closing one is missing; the index then stays
        // 0.
        key.resize(open);
    }
    for (char& c : key)
        c = upper(c);
    while (!key.empty() && isBlank(key.back()))
        key.pop_back();
    // A lower lastTag hides the later tags: dev_loadPlotterList passes DEV_TAG_ID and so never
    // sees the body of a section.
    for (int t = 0; t <= lastTag && t <= DEV_TAG_LAST; ++t) {
        if (key == kTags[t].name) {
            value->assign(line, eq + 1);
            *index = idx;
            // Type and position share one int, the position in the low byte. WIDTH, type 2 at
            // position 6, gives 2 * 256 + 6 = 518; code >> 8 returns the 2 and code & 0xFF the 6.
            // Positions must therefore stay below 256.
            return kTags[t].type * 256 + t;
        }
    }
    return -1;
}

// The first characters of a value as a C text for the number conversions.
struct NumberText {
    // The value is given by pointer and length, while the number conversions stop at a NUL, hence
    // the bounded copy.
    char text[kNumberChars + 1];
    NumberText(const char* value, int len) {
        text_copy(text, sizeof text, std::string_view(value, size_t(std::max(len, 0))));
    }
};

// "%i" and "%li": decimal, 0x hexadecimal, leading-0 octal; a value beyond 32 bits is clamped.
bool parseInt(const char* value, int len, int32_t* out) {
    NumberText n(value, len);
    char* end = nullptr;
    long v = num_strtol(n.text, &end, 0);
    // No digits at all is the failure case. Text behind the number is ignored, so "9600 baud"
    // reads as 9600.
    if (end == n.text) return false;
    *out = clampTo(v, INT32_MIN, INT32_MAX);
    return true;
}

// A value converted by its tag's type.
struct Value {
    int32_t number = 0;
    double real = 0;
    char byte = 0;
    std::string text;  // string values: the unquoted bytes
};

// Converts a line's value; a failure is shown with the tag's name and the line is skipped.
bool convert(int code, const std::string& text, Value* v) {
    int type = code >> 8;
    int len = int(std::min<size_t>(text.size(), INT_MAX - 1));
    // Picks the member that matches what dev_convertTag writes for this type; int, long, options
    // and flags all use the int32_t.
    void* field = &v->number;
    if (type == DEV_TAG_DOUBLE) field = &v->real;
    if (type == DEV_TAG_CHAR) field = &v->byte;
    if (type == DEV_TAG_STRING) {
        // Unquoting never makes a text longer, so the input's length plus one byte for the NUL is
        // enough. The resize after the conversion cuts the buffer to the real count, which also
        // keeps zero bytes that came from \x00.
        v->text.assign(size_t(len) + 1, '\0');
        field = v->text.data();
    }
    if (dev_convertTag(code, text.data(), &len, field) != DEV_OK) {
        outrep_keepText(std::string("error converting tag '") + dev_tagName(code & 0xFF) + "'");
        return false;
    }
    if (type == DEV_TAG_STRING) v->text.resize(size_t(len));
    return true;
}

std::string definitionPath() {
    const DeviceModule& m = dev_module();
    if (!m.definitionFile.empty()) return m.definitionFile;
    // If the lookup finds nothing, the joined path is still returned, and a missing file then
    // shows up as DEV_ERR_NO_FILE when it is opened.
    return path_findInDirectory(sys_programDir(), "plotter.def")
        .value_or(path_join(sys_programDir(), "plotter.def"));
}

// Takes the next block of the record's pool: a 2-byte little-endian size, the data and a NUL. With
// a null text the data is zeroed. Returns null, with the pool unchanged, for a negative length or
// a lack of room. The record keeps raw pointers to the data, so the pool's storage must not move
// while they are in use.
char* poolAlloc(DeviceRecord& d, const char* text, int len) {
    if (len < 0 || d.pool.size() < 3) return nullptr;
    if (text && len == 0) len = int(std::strlen(text));
    // Empty strings share the byte at offset 2 and use up no room. The result is not null, so
    // callers can tell an empty string from a failed allocation.
    if (len == 0) return &d.pool[2];
    // Zero-filled blocks hold doubles: their bytes start on an 8-byte boundary.
    int64_t pad = text ? 0 : (8 - (d.poolUsed + 2) % 8) % 8;
    // The size counts its own two bytes and the NUL and must fit into 16 bits, so a block holds at
    // most 65532 data bytes.
    int64_t size = 2 + int64_t(len) + 1;
    // Both the configured length and the real storage limit the pool; the smaller one counts, so a
    // mismatch cannot lead to a write past the end.
    int64_t room = std::min<int64_t>(d.poolLen, int64_t(d.pool.size()));
    if (size > 0xFFFF || d.poolUsed + pad + size > room) return nullptr;
    // With poolUsed 3 and no text, pad is (8 - 5) % 8 = 3: the size goes to offset 6 and the
    // doubles start at offset 8.
    char* block = &d.pool[size_t(d.poolUsed + pad)];
    bytes::putU16le(reinterpret_cast<uint8_t*>(block), uint16_t(size));
    char* data = block + 2;
    if (text)
        std::memcpy(data, text, size_t(len));
    else
        std::memset(data, 0, size_t(len));
    data[len] = '\0';
    d.poolUsed = int32_t(d.poolUsed + pad + size);
    return data;
}

// The returned pointer leads into the vector and lasts until the next assign, so storeTag uses it
// at once.
const char** entry(std::vector<const char*>& v, int64_t i) {
    return i >= 0 && i < int64_t(v.size()) ? &v[size_t(i)] : nullptr;
}

// Where a string tag goes; null when its index lies outside its array or the array is absent.
const char** stringSlot(DeviceRecord& d, int pos, int index) {
    switch (pos) {
        case T_STRSETPEN:
            return entry(d.strSetPen, index);
        case T_STRPENNAME:
            return entry(d.strPenName, index);
        case T_STRSPECIAL:
            return entry(d.strSpecial, index);
        // These tags ignore the index. The three DRAW strings fill entries 0 to 2 and the three
        // CUT strings entries 3 to 5, the same places as rows 0 and 1 of the STRSPEED tags, so the
        // later line wins. With a pen count of 0 the CUT entries do not exist and the result is
        // null.
        case T_STRSPEED1DRAW:
        case T_STRSPEED1DRAW + 1:
        case T_STRSPEED1DRAW + 2:
            return entry(d.speedStrings, pos - T_STRSPEED1DRAW);
        case T_STRSPEED1CUT:
        case T_STRSPEED1CUT + 1:
        case T_STRSPEED1CUT + 2:
            return entry(d.speedStrings, 3 + pos - T_STRSPEED1CUT);
        default:
            break;
    }
    bool speed = pos >= T_STRSPEED1 && pos < T_STRSPEED1 + 3;
    bool accel = pos >= T_STRACCEL1 && pos < T_STRACCEL1 + 3;
    if (speed || accel) {
        // Row r holds tool r + 1's three strings; [0] names the device's default row.
        int64_t row = index == -1 ? d.penCount : index;
        int k = pos - (speed ? T_STRSPEED1 : T_STRACCEL1);
        // STRSPEED2[3] has row 2 and k 1 and goes to entry 7. With 8 pens, STRSPEED1[0] has row 8
        // and goes to entry 24, the first of the extra row.
        return entry(speed ? d.speedStrings : d.accelStrings, row < 0 ? -1 : row * 3 + k);
    }
    FieldOf field = kTags[pos].field;
    return field ? static_cast<const char**>(field(d)) : nullptr;
}

// Takes a converted value to its place. The counts create the arrays, so in a section they have to
// come before the lines that fill them.
void storeTag(DeviceRecord& d, int code, int index, const Value& v) {
    int pos = code & 0xFF;
    int type = code >> 8;
    switch (pos) {
        case T_PENCOUNT:
            d.penCount = std::clamp(v.number, 0, DEV_COUNT_MAX);
            // Every entry becomes null again, so a repeated PENCOUNT drops the strings stored
            // before it. The speed and acceleration arrays get one row more than there are pens,
            // for the defaults.
            d.strSetPen.assign(size_t(d.penCount), nullptr);
            d.strPenName.assign(size_t(d.penCount), nullptr);
            d.speedStrings.assign(size_t(d.penCount + 1) * 3, nullptr);
            d.accelStrings.assign(size_t(d.penCount + 1) * 3, nullptr);
            return;
        case T_CNTSPECIAL:
            d.cntSpecial = std::clamp(v.number, 0, DEV_COUNT_MAX);
            d.strSpecial.assign(size_t(d.cntSpecial), nullptr);
            return;
        case T_DBLCNT: {
            d.dblCount = std::clamp(v.number, 0, DEV_COUNT_MAX);
            int bytes = d.dblCount * int(sizeof(double));
            // The device's values and the user's copy are separate zeroed blocks of equal size, so
            // a count of n takes room for 2n doubles. If the first does not fit, dblValues is null
            // and the DBLVAL lines are skipped.
            d.dblValues = reinterpret_cast<double*>(poolAlloc(d, nullptr, bytes));
            dev_module().plotterSettings.userDoubles =
                reinterpret_cast<double*>(poolAlloc(d, nullptr, bytes));
            return;
        }
        case T_DBLVAL:
            if (d.dblValues && index >= 0 && index < d.dblCount) d.dblValues[index] = v.real;
            return;
        default:
            break;
    }
    if (type == DEV_TAG_STRING) {
        // Null is stored when the pool is full. A repeated tag replaces the pointer, but the
        // earlier text goes on taking up its room in the pool.
        if (const char** slot = stringSlot(d, pos, index))
            *slot = poolAlloc(d, v.text.data(), int(v.text.size()));
        return;
    }
    FieldOf field = kTags[pos].field;
    if (!field) return;
    if (type == DEV_TAG_DOUBLE)
        *static_cast<double*>(field(d)) = v.real;
    else if (type == DEV_TAG_CHAR)
        *static_cast<char*>(field(d)) = v.byte;
    else
        *static_cast<int32_t*>(field(d)) = v.number;
}

// Fills the record from the device's section: the lines after its ID line up to the next NAME.
bool readSection(const PlotterListEntry& e, DeviceRecord& d) {
    DefStream stream;
    if (defstream_open(&stream, definitionPath().c_str()) != DEV_OK) return false;
    // The record is reset after the open and the seek have succeeded, so a failure up to here
    // leaves its previous contents in place.
    if (defstream_seek(&stream, e.sectionOffset) != 0) return false;
    dev_resetDeviceRecord(&d);
    std::string text;
    int index = 0;
    for (int code; (code = dev_readTagLine(&stream, &text, DEV_TAG_LAST, &index)) >= 0;) {
        int pos = code & 0xFF;
        if (pos == DEV_TAG_NAME) break;
        // Head tags, MAGIC and ID are of no use inside a section, and they are skipped before
        // conversion so that a bad value in them causes no message.
        if (pos < DEV_TAG_NAME || pos == DEV_TAG_MAGIC || pos == DEV_TAG_ID) continue;
        Value v;
        // A value that fails to convert leaves its field as the reset set it, and reading goes on
        // with the next line.
        if (convert(code, text, &v)) storeTag(d, code, index, v);
    }
    return true;
}

}  // namespace

const char* dev_tagName(int position) {
    return position >= 0 && position <= DEV_TAG_LAST ? kTags[position].name : nullptr;
}

int defstream_open(DefStream* stream, const char* path) {
    // Closing first allows a stream to be opened again and makes its counters start at zero.
    defstream_close(stream);
    stream->fd.reset(::open(path, O_RDONLY | O_CLOEXEC));
    if (!stream->fd.valid()) return DEV_ERR_NO_FILE;
    // Tries 1024, 512, 256, 128, 64 and 32 bytes; nothrow new gives null instead of an exception,
    // and size ends as the length that was obtained.
    for (int32_t size = 1024; size >= 32 && !stream->buffer; size /= 2) {
        stream->buffer.reset(new (std::nothrow) char[size_t(size)]);
        stream->size = size;
    }
    if (!stream->buffer) {
        defstream_close(stream);
        return DEV_ERR_NO_BUFFER;
    }
    return DEV_OK;
}

int defstream_getc(DefStream* stream, char* out) {
    if (!stream->buffer) return 0;
    if (stream->next >= stream->filled) {
        // The old block's length moves into bufferOffset before the counters are cleared, or
        // defstream_tell would fall behind. After a full first block it goes from 0 to 1024 while
        // next returns to 0.
        stream->bufferOffset += stream->filled;
        stream->filled = stream->next = 0;
        ssize_t got;
        do {
            // A read interrupted by a signal is repeated; otherwise it would look like the end of
            // the file and cut the device list short.
            got = ::read(stream->fd.get(), stream->buffer.get(), size_t(stream->size));
        } while (got < 0 && errno == EINTR);
        if (got <= 0) return 0;
        stream->filled = int32_t(got);
    }
    *out = stream->buffer[size_t(stream->next++)];
    return 1;
}

// This is the reader's position, not the descriptor's, which is already ahead by the bytes still
// waiting in the buffer.
int64_t defstream_tell(const DefStream* stream) {
    return stream->bufferOffset + stream->next;
}

int defstream_seek(DefStream* stream, int64_t offset) {
    if (offset < 0 || ::lseek(stream->fd.get(), off_t(offset), SEEK_SET) != off_t(offset))
        return DEV_ERR_SEEK;
    stream->bufferOffset = offset;
    // The buffered bytes belong to the old position and are dropped, so the next defstream_getc
    // reads from the file.
    stream->filled = stream->next = 0;
    return 0;
}

void defstream_close(DefStream* stream) {
    stream->fd.reset();
    stream->buffer.reset();
    stream->size = stream->filled = stream->next = 0;
    stream->bufferOffset = 0;
}

int dev_readTagLine(DefStream* stream, std::string* value, int lastTag, int* index) {
    std::string line;
    for (;;) {
        line.clear();
        char c = 0;
        int more;
        // CR and LF each end a line. A CR LF pair thus yields an extra empty line, which parseLine
        // rejects, so both styles of line end work.
        while ((more = defstream_getc(stream, &c)) == 1 && c != '\r' && c != '\n')
            line += c;
        // A last line without a line end is still parsed; the call after it reports the end.
        if (!more && line.empty()) return DEV_END_OF_FILE;
        int code = parseLine(line, lastTag, value, index);
        if (code >= 0) return code;
    }
}

int dev_unquote(const char* text, int* len, char* out) {
    const char* end = text + *len;
    const char* p = static_cast<const char*>(std::memchr(text, '"', size_t(*len)));
    if (!p) return DEV_UNQUOTE_NO_OPEN;
    // A character that is not a hex digit counts as 0, so \xZ1 gives the byte 1.
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    int n = 0;
    for (++p; p < end && *p != '"';) {
        // The escape \x41 turns into the one byte 4 * 16 + 1 = 65. A backslash not followed by x
        // is copied as it is, so \" does not protect a quote: the string ends there. A quote
        // inside a string has to be written \x22.
        if (*p == '\\' && end - p >= 2 && p[1] == 'x') {
            // The two digits must come before the closing quote.
            if (end - p < 4 || p[2] == '"' || p[3] == '"') return DEV_UNQUOTE_CUT_ESCAPE;
            out[n++] = char(nibble(p[2]) << 4 | nibble(p[3]));
            p += 4;
        } else {
            out[n++] = *p++;
        }
    }
    // On this and the other failures len keeps its input value, though out may already hold some
    // bytes.
    if (p >= end) return DEV_UNQUOTE_NO_CLOSE;
    out[n] = '\0';
    *len = n;
    return DEV_OK;
}

int dev_convertTag(int code, const char* text, int* len, void* field) {
    int32_t number = 0;
    switch (code >> 8) {
        case DEV_TAG_INT:
        case DEV_TAG_OPTIONS:
            if (!parseInt(text, *len, &number)) return DEV_ERR_INT;
            *static_cast<int32_t*>(field) = number;
            return DEV_OK;
        // Long and flags are read just like int and options; they differ in the error code alone.
        case DEV_TAG_LONG:
        case DEV_TAG_FLAGS:
            if (!parseInt(text, *len, &number)) return DEV_ERR_LONG;
            *static_cast<int32_t*>(field) = number;
            return DEV_OK;
        case DEV_TAG_CHAR:
            // The character is written in the file as its number: 17 gives the byte 17. Larger
            // numbers keep their low eight bits, so 273 gives 17 too.
            if (!parseInt(text, *len, &number)) return DEV_ERR_CHAR;
            *static_cast<char*>(field) = char(uint8_t(number));
            return DEV_OK;
        case DEV_TAG_DOUBLE: {
            NumberText n(text, *len);
            char* end = nullptr;
            double v = num_strtod(n.text, &end);
            if (end == n.text) return DEV_ERR_DOUBLE;
            *static_cast<double*>(field) = v;
            return DEV_OK;
        }
        case DEV_TAG_STRING:
            return dev_unquote(text, len, static_cast<char*>(field)) == DEV_OK ? DEV_OK
                                                                               : DEV_ERR_STRING;
        default:
            return DEV_ERR_INT;
    }
}

int dev_compareEntries(const PlotterListEntry* a, const PlotterListEntry* b) {
    // The bound keeps the comparison inside the array even for a name that fills it. Upper-case
    // ASCII letters sort before lower-case ones.
    return std::strncmp(a->name, b->name, sizeof a->name);
}

// Allocates from the current record's pool, or returns null when there is no record. The block
// lives no longer than the record, so dev_freePlotterList ends it.
char* dev_poolAlloc(const char* text, int len) {
    DeviceRecord* d = dev_module().deviceRecord;
    return d ? poolAlloc(*d, text, len) : nullptr;
}

// Replaces the module's list and record. The old ones are freed first and the new ones handed over
// when both exist, so after an error the module has neither of its own.
int dev_loadPlotterList() {
    dev_freePlotterList();
    DefStream stream;
    if (int rc = defstream_open(&stream, definitionPath().c_str()); rc != DEV_OK) return rc;
    int32_t plotterMax = DEV_PLOTTERMAX_MIN;
    int32_t poolLen = 1024;
    std::unique_ptr<PlotterListEntry[]> list;
    int32_t count = 0;
    std::string text;
    int index = 0;
    for (int code; (code = dev_readTagLine(&stream, &text, DEV_TAG_ID, &index)) >= 0;) {
        int pos = code & 0xFF;
        // The list's size and the pool's are fixed once the first device is named.
        if (pos == DEV_TAG_MAGIC || (list && pos < DEV_TAG_NAME)) continue;
        if (pos == DEV_TAG_NAME) {
            if (!list) {
                // One entry more than the limit is allocated and value-initialised, so at least
                // one unused entry follows the last device.
                list.reset(new (std::nothrow) PlotterListEntry[size_t(plotterMax) + 1]());
                if (!list) return DEV_ERR_NO_LIST;
            }
            // Devices beyond the limit are ignored, and the ones read so far are kept.
            if (count == plotterMax) break;
            // The place is taken before the name is converted. A section with an unreadable name
            // thus keeps its own entry, and its ID does not overwrite the previous device's.
            ++count;
        }
        // An ID ahead of the first NAME has no entry to go to; newest would be null.
        if (pos == DEV_TAG_ID && count == 0) continue;
        Value v;
        if (!convert(code, text, &v)) continue;
        PlotterListEntry* newest = count > 0 ? &list[size_t(count) - 1] : nullptr;
        switch (pos) {
            case DEV_TAG_PLOTTERMAX:
                plotterMax = std::clamp(v.number, DEV_PLOTTERMAX_MIN, DEV_PLOTTERMAX_MAX);
                break;
            case DEV_TAG_POOLLEN:
                poolLen = std::clamp(v.number, DEV_POOL_MIN, DEV_POOL_MAX);
                break;
            case DEV_TAG_NAME:
                text_copy(newest->name, sizeof newest->name, v.text);
                break;
            case DEV_TAG_ID:
                newest->id = v.number;
                // The ID line has just been read, so the position is the start of the section's
                // body, where readSection begins.
                newest->sectionOffset = int32_t(defstream_tell(&stream));
                break;
            default:
                break;
        }
    }
    if (count == 0) return DEV_ERR_NO_DEVICE;
    // Devices with equal names keep their order in the file. Each entry carries its own offset, so
    // sorting does not affect finding its section.
    std::stable_sort(&list[0], &list[size_t(count)],
                     [](const PlotterListEntry& a, const PlotterListEntry& b) {
                         return dev_compareEntries(&a, &b) < 0;
                     });
    std::unique_ptr<DeviceRecord> record(new (std::nothrow) DeviceRecord);
    if (!record) return DEV_ERR_NO_RECORD;
    record->poolLen = poolLen;
    DeviceModule& m = dev_module();
    m.ownedList = std::move(list);
    m.ownedRecord = std::move(record);
    m.plotterList = m.ownedList.get();
    m.plotterCount = count;
    m.deviceRecord = m.ownedRecord.get();
    dev_resetDeviceRecord(m.deviceRecord);
    return DEV_OK;
}

int dev_freePlotterList() {
    DeviceModule& m = dev_module();
    // The raw pointers are cleared when they refer to the module's own objects; a list or record
    // set from elsewhere stays in use.
    if (m.plotterList == m.ownedList.get()) {
        m.plotterList = nullptr;
        m.plotterCount = 0;
    }
    if (m.deviceRecord == m.ownedRecord.get()) m.deviceRecord = nullptr;
    m.ownedList.reset();
    m.ownedRecord.reset();
    // The user's doubles lie in the record's pool, so the pointer must not outlive it.
    m.plotterSettings.userDoubles = nullptr;
    return 0;
}

// Returns the list index of the device that was loaded, or -1. With bit 0 of flags set, an unknown
// id falls back to the first device in name order, so a caller that needs the exact device has to
// compare the id of the returned entry.
int dev_loadDeviceRecord(int id, int flags) {
    const DeviceModule& m = dev_module();
    int index = dev_findDevice(id);
    if (index < 0 && (flags & 1) && m.plotterList && m.plotterCount > 0) index = 0;
    if (index >= 0 && !(m.deviceRecord && readSection(m.plotterList[index], *m.deviceRecord)))
        index = -1;
    dbg_trace("load plotter-driver  id: %i (#%i): %s", id, index,
              index >= 0 ? m.plotterList[index].name : "error");
    return index;
}
