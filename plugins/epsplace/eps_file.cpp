/*
 * Finds the sections and bounding box of an EPS file and turns them into host calls that show,
 * print or embed it. The drawing routines start with ep_readBoundingBox, which takes the sections
 * from a binary header or treats the whole file as PostScript, then scans the PostScript lines for
 * a box. The two previews go on only with a TIFF section and leave its decoding to the host's
 * image services. The PostScript writer scales the file's box into the target box and copies the
 * section's bytes. Nothing is kept between calls, so the file is read again for each drawing.
 */
#include "plugins/epsplace/eps_file.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/messages.h"
#include "exchange/bitmap_records.h"
#include "platform/bytes.h"
#include "platform/numtext.h"
#include "platform/text.h"
#include "plugins/framework/pf_services.h"
#include "plugins/framework/plugin_framework.h"
#include "shell/plugin_abi.h"

namespace {

// Counts the terminating 0, so ep_readLine stores at most 1023 characters of a line at a time.
constexpr int32_t kLineRoom = 1024;
constexpr int32_t kCopyRoom = 1024;
constexpr uint8_t kDosMagic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
constexpr const char kBoxKey[] = "%%BoundingBox:";
constexpr const char kPageBoxKey[] = "%%PageBoundingBox:";

// unique_ptr calls this only for a non-null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// A block of the host's heap, freed when it goes.
struct HostBlock {
    // The allocation can fail, so users test data before the first use.
    explicit HostBlock(size_t size) : data(static_cast<char*>(pf_alloc(size))) {}
    ~HostBlock() { pf_free(data); }
    HostBlock(const HostBlock&) = delete;
    HostBlock& operator=(const HostBlock&) = delete;
    char* data;
};

// Host services take their parameters as intptr_t. Only the address is passed, so the object must
// live until the call returns.
template <typename T>
intptr_t arg(T* p) {
    return reinterpret_cast<intptr_t>(p);
}

// A comment line of the key: it begins with the key in any case and holds it in exactly this case.
bool isKeyLine(const char* line, const char* key) {
    // "%%boundingbox: 1 2 3 4" passes the first test and fails the second. A page box line does
    // not begin with the plain box key, so the two keys cannot be confused.
    return strncasecmp(line, key, std::strlen(key)) == 0 && std::strstr(line, key);
}

// The four numbers after the line's colon, separated by blanks or tabs; false when the line does
// not hold four (a box "(atend)" among them).
bool fourNumbers(const char* line, double out[4]) {
    const char* p = std::strchr(line, ':');
    if (!p) return false;
    ++p;
    for (int i = 0; i < 4; ++i) {
        while (*p == ' ' || *p == '\t')
            ++p;
        char* end = nullptr;
        out[i] = num_strtod(p, &end);
        // Nothing was converted: "(atend)" ends here at the first number. Numbers already stored
        // in out stay there, so out counts only when the answer is true.
        if (end == p) return false;
        p = end;
        // The fourth number is exempt, because the line end or the terminating 0 follows it.
        if (i < 3 && *p != ' ' && *p != '\t') return false;
    }
    return true;
}

struct MmBox {
    double top, left, bottom, right;
};

// The file gives left, bottom, right, top in points, while MmBox starts with the top. "0 0 612
// 792" becomes top 279.4, left 0, bottom 0, right 215.9.
MmBox toMillimetres(const double v[4]) {
    return MmBox{v[3] * EP_MM_PER_POINT, v[0] * EP_MM_PER_POINT, v[1] * EP_MM_PER_POINT,
                 v[2] * EP_MM_PER_POINT};
}

// The section's offset and length within a file of that size.
void clampSection(int32_t* offset, int32_t* length, long fileSize) {
    // The offset is settled first because the room for the length depends on it. In a file of 100
    // bytes, offset 30 with length 90 keeps 70, and offset 150 becomes 100 with length 0.
    const long o = std::clamp<long>(*offset, 0, fileSize);
    const long l = std::clamp<long>(*length, 0, fileSize - o);
    *offset = int32_t(o);
    *length = int32_t(l);
}

// Fills only the section fields of info and uses line as scratch space of kLineRoom bytes. The
// file position afterwards differs by branch, so the caller has to seek before reading on.
int32_t readHeader(std::FILE* f, char* line, EpsFileInfo* info) {
    uint8_t head[30] = {};
    const size_t got = std::fread(head, 1, sizeof head, f);
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    // 28 bytes are enough: the magic takes 4 and the six fields 4 each.
    if (got >= 28 && std::memcmp(head, kDosMagic, 4) == 0) {
        // The table follows the order in the header, so field i lies at byte 4 + 4 * i: psOffset
        // at 4, tiffOffset at 20, tiffLength at 24.
        int32_t* fields[6] = {&info->psOffset,  &info->psLength,   &info->wmfOffset,
                              &info->wmfLength, &info->tiffOffset, &info->tiffLength};
        // The unsigned value is limited before the cast, or one above INT32_MAX would turn
        // negative.
        for (int i = 0; i < 6; ++i)
            *fields[i] = int32_t(std::min<uint32_t>(bytes::getU32le(head + 4 + 4 * i), INT32_MAX));
        // Offsets and lengths beyond the file are cut to it.
        clampSection(&info->psOffset, &info->psLength, size);
        clampSection(&info->wmfOffset, &info->wmfLength, size);
        clampSection(&info->tiffOffset, &info->tiffLength, size);
        return EP_OK;
    }
    std::rewind(f);
    if (ep_readLine(f, line, kLineRoom) == 0 || !std::strstr(line, "%!PS-Adobe"))
        return EP_E_NOT_EPS;
    // The WMF and TIFF fields keep the zeros set by ep_readBoundingBox, which is how the preview
    // routines see that a plain file has no preview.
    info->psOffset = 0;
    info->psLength = int32_t(std::min<long>(size, INT32_MAX));
    return EP_OK;
}

// A 0 in the length's place goes with 0-terminated text. Blocks of the file are sent with their
// byte count instead.
void writeLine(const std::string& text) {
    pf_host(SVC_OUT_WRITE_RAW, arg(text.c_str()), 0);
}

}  // namespace

int32_t ep_readLine(std::FILE* file, char* buffer, int32_t size) {
    int32_t n = 0;
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF || n >= size - 1) break;
        buffer[n++] = char(c);
        // Either character ends a line, so "ab\r\n" comes back as a line of 3 characters and then
        // one of 1. An empty line still counts 1, which keeps 0 free to mean the end of the file.
        if (c == '\n' || c == '\r') break;
    }
    buffer[n] = 0;
    return n;
}

const char* ep_skipBlanks(const char* text) {
    while (*text == ' ')
        ++text;
    return text;
}

int32_t ep_readBoundingBox(const char* path, EpsFileInfo* out) {
    *out = EpsFileInfo{};
    File f(path ? std::fopen(path, "rb") : nullptr);
    if (!f) return EP_E_OPEN;
    HostBlock line(kLineRoom);
    if (!line.data) return EP_E_NO_MEMORY;
    if (const int32_t r = readHeader(f.get(), line.data, out); r != EP_OK) return r;

    std::fseek(f.get(), out->psOffset, SEEK_SET);
    MmBox box{}, page{};
    // A box with positive width and height decides at once. One without gives way to a page box,
    // whether that came before or comes later: "0 0 0 0" with a page box "0 0 100 100" gives 35.28
    // mm each way. A page box alone never decides, so the result then stays zero.
    bool boxSeen = false, pageSeen = false, decided = false;
    // Counting the characters read keeps the search from starting a line beyond the PostScript
    // section, where the bytes of a preview may follow.
    for (int64_t count = 0; !decided && count < out->psLength;) {
        const int32_t n = ep_readLine(f.get(), line.data, kLineRoom);
        if (n == 0) break;
        count += n;
        double v[4];
        if (isKeyLine(line.data, kBoxKey)) {
            // A box left for later ("(atend)") or not given whole is looked for further on.
            if (!fourNumbers(line.data, v)) continue;
            box = toMillimetres(v);
            boxSeen = true;
            if (box.right - box.left > 0 && box.top - box.bottom > 0) {
                decided = true;
            } else if (pageSeen) {
                box = page;
                decided = true;
            }
        } else if (isKeyLine(line.data, kPageBoxKey)) {
            if (!fourNumbers(line.data, v)) continue;
            page = toMillimetres(v);
            pageSeen = true;
            if (boxSeen) {
                box = page;
                decided = true;
            }
        }
    }
    // Reached without a decision too, still with EP_OK, so a caller that divides by the size must
    // test it first.
    out->top = box.top;
    out->left = box.left;
    out->bottom = box.bottom;
    out->right = box.right;
    return EP_OK;
}

int32_t ep_getObjectPath(DocObject* object, char* buffer) {
    if (!object) return EP_E_OPEN;
    if (!buffer) return EP_E_NO_MEMORY;
    const auto* data = static_cast<const char*>(pf_findObjectData(object, PLUGIN_ID_EPS_OBJECT));
    if (!data) return EP_E_NOT_EPS;
    // The path follows the four-byte number at the front of the object's data.
    text_copy(buffer, 256, text_view(data + 4, 256));
    return EP_OK;
}

int32_t ep_drawPreview(const BusPlugObjDrawRecord* record) {
    char path[256];
    EpsFileInfo info;
    if (ep_getObjectPath(record->header.object, path) != EP_OK ||
        ep_readBoundingBox(path, &info) != EP_OK)
        return EP_E_OPEN;
    if (info.tiffOffset == 0 || info.tiffLength == 0) return EP_E_NO_PREVIEW;

    BitmapInfo bitmap{};
    bitmap.header = 1;
    bitmap.size = int32_t(sizeof bitmap);
    SvcImageRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.info = &bitmap;
    r.path = path;
    r.value = BMPREQ_LOCKED;
    if (const int32_t result = pf_host(SVC_IMG_LOAD, arg(&r)); result != 0) return result;
    if (!r.image) return EP_E_NO_PREVIEW;
    // Only exactly 90 degrees is turned here; with any other angle the image is drawn as loaded.
    if (record->rotation == 90.0) {
        double angle = record->rotation;
        // Working on a copy keeps the loaded image in r, so it can still be freed when turning
        // fails.
        SvcImageRecord t = r;
        t.value = 6;  // the new image locked, this one freed
        // Carries the address of the angle in and the handle of the turned image out.
        t.extra = arg(&angle);
        if (const int32_t result = pf_host(SVC_IMG_ROTATE90, arg(&t)); result != 0) {
            pf_host(SVC_IMG_FREE, arg(&r));
            return result;
        }
        if (!t.extra) return EP_E_NOT_TURNED;
        r.image = reinterpret_cast<BitmapHandle*>(t.extra);
    }
    RCT rect{short(record->box[0]), short(record->box[1]), short(record->box[2]),
             short(record->box[3])};
    // The record is used again with other meanings: value held the load flags and now holds the
    // window, and extra now points to the target rectangle.
    r.value = reinterpret_cast<intptr_t>(record->window);
    r.extra = arg(&rect);
    const int32_t drawn = pf_host(SVC_IMG_DRAW, arg(&r));
    const int32_t freed = pf_host(SVC_IMG_FREE, arg(&r));
    // The image is freed whatever drawing answered, and a drawing error outranks one from freeing.
    return drawn != 0 ? drawn : freed;
}

int32_t ep_printPreview(const char* path, const double box[4]) {
    EpsFileInfo info;
    if (ep_readBoundingBox(path, &info) != EP_OK) return EP_E_OPEN;
    if (info.tiffOffset == 0 || info.tiffLength == 0) return EP_E_NO_PREVIEW;
    const double top = box[0], left = box[1], bottom = box[2], right = box[3];
    const double h = top - bottom;
    double area[2] = {};
    pf_host(SVC_JOB_AREA, arg(&area[0]), arg(&area[1]));
    int16_t rotate = 0, mirror = 0;
    pf_host(SVC_JOB_ORIENTATION, arg(&rotate), arg(&mirror));

    char file[256];
    text_copy(file, sizeof file, path);
    BitmapInfo bitmap{};
    bitmap.header = 1;
    bitmap.size = int32_t(sizeof bitmap);
    SvcImageRecord r{};
    r.header = {1, int32_t(sizeof r)};
    r.info = &bitmap;
    r.path = file;
    if (const int32_t result = pf_host(SVC_IMG_PROBE, arg(&r)); result != 0) return result;
    // Must be saved now, because each load below overwrites bitmap.height with the rows of its own
    // band.
    const int32_t rowsInAll = bitmap.height;
    if (rowsInAll <= 0) return EP_E_NO_PREVIEW;

    int32_t done = 0;
    for (;;) {
        // Both fields are set anew for each band: the load returns its flags in value, and a null
        // image afterwards means that no band is left.
        r.image = nullptr;
        r.value = BMPREQ_LOCKED;
        if (const int32_t result = pf_host(SVC_IMG_LOAD, arg(&r)); result != 0) return result;
        if (!r.image) break;
        const int32_t flags = int32_t(r.value);
        const int32_t rows = bitmap.height;
        double upper, lower;
        // Edges are computed from the row count so far, so neighbouring bands meet exactly. For a
        // box from 20 to 70 mm and bands of 40, 40 and 20 rows, the first covers 20 to 40 from
        // below, or 70 to 50 when the rows come top down.
        if (flags & BMPREQ_TOP_DOWN) {
            upper = bottom + (rowsInAll - done) * h / rowsInAll;
            lower = bottom + (rowsInAll - done - rows) * h / rowsInAll;
        } else {
            lower = bottom + done * h / rowsInAll;
            upper = bottom + (done + rows) * h / rowsInAll;
        }
        done += rows;
        double xl = left, xr = right;
        // Mirroring and turning cancel each other here. With one of them and an area 300 wide, x
        // from 10 to 110 becomes 290 to 190.
        if ((mirror != 0) != (rotate != 0)) {
            xl = area[0] - left;
            xr = area[0] - right;
        }
        double placement[4] = {upper, xl, lower, xr};
        // Turned output exchanges the axes: 70, 10, 20, 110 becomes 10, 20, 110, 70.
        if (rotate) {
            placement[0] = xl;
            placement[1] = lower;
            placement[2] = xr;
            placement[3] = upper;
        }
        r.extra = arg(placement);
        const int32_t printed = pf_host(SVC_IMG_PRINT, arg(&r));
        const int32_t freed = pf_host(SVC_IMG_FREE, arg(&r));
        if (printed != 0) return printed;
        if (freed != 0) return freed;
        if (flags & BMPREQ_LAST) break;
    }
    return EP_OK;
}

int32_t ep_writePostScript(Document* document, const char* path, const double box[4],
                           int32_t flags) {
    double sx = 0, sy = 0;
    pf_host(SVC_JOB_RESOLUTION, arg(&sx), arg(&sy));
    EpsFileInfo info;
    if (ep_readBoundingBox(path, &info) != EP_OK) return EP_E_OPEN;
    // Back to points, the unit of the file's own coordinates.
    const double llx = info.left * EP_POINTS_PER_MM, lly = info.bottom * EP_POINTS_PER_MM;
    const double urx = info.right * EP_POINTS_PER_MM, ury = info.top * EP_POINTS_PER_MM;
    // A box without width or height cannot be scaled into the object.
    if (!(urx - llx > 0) || !(ury - lly > 0)) return EP_E_OPEN;
    // Everything that can fail comes before the first line.
    HostBlock buffer(kCopyRoom);
    if (!buffer.data) return EP_E_NOT_EPS;
    File f(std::fopen(path, "rb"));
    if (!f) return EP_E_NO_MEMORY;

    const double top = box[0], left = box[1], bottom = box[2], right = box[3];
    pf_host(SVC_PRINT_EPS_BEGIN, arg(document));
    // Turned, the file's width runs along the object's height, so the scale factors swap sides. At
    // 11.811 units per mm, a file of 200 by 100 points in a box 100 mm wide and 50 mm high gets
    // 2.95 and 11.81; upright it gets 5.91 for both.
    if (flags & PLUGOBJ_DRAW_F_ROTATED) {
        writeLine(num_format("%.2f %.2f translate", left * sx, top * sy));
        writeLine("-90 rotate");
        writeLine(num_format("%.2f %.2f scale", (top - bottom) * sy / (urx - llx),
                             (right - left) * sx / (ury - lly)));
    } else {
        writeLine(num_format("%.2f %.2f translate", left * sx, bottom * sy));
        writeLine(num_format("%.2f %.2f scale", (right - left) * sx / (urx - llx),
                             (top - bottom) * sy / (ury - lly)));
    }
    // Comes after the scale because it is in the file's points: it moves the lower left corner of
    // the file's box to the origin.
    writeLine(num_format("%.2f %.2f translate", -llx, -lly));
    // A line break in the file's name would start a PostScript line of its own.
    std::string name = path;
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative and become spaces.
    for (char& c : name)
        if (uint8_t(c) < 0x20) c = ' ';
    writeLine("%%BeginDocument: " + name);

    std::fseek(f.get(), info.psOffset, SEEK_SET);
    for (int32_t left = info.psLength; left > 0;) {
        const size_t n = std::fread(buffer.data, 1, size_t(std::min(left, kCopyRoom)), f.get());
        if (n == 0) break;
        pf_host(SVC_OUT_WRITE_RAW, arg(buffer.data), intptr_t(n));
        left -= int32_t(n);
    }
    writeLine("%%EndDocument");
    pf_host(SVC_PRINT_EPS_END, arg(document));
    return EP_OK;
}
