/*
 * Turns the source found by detection into a stream of points in a temporary file, split into
 * colour sections. convert_it positions the source, prepares the conversion record and either lets
 * a format reader take the whole source or feeds it token by token to the handler of the type. The
 * EPS handler collects operands in a ring until an operator uses them; path operators then pass
 * their points through the current matrix into the stream. A change of colour moves the stream's
 * points into the colour list. The result step sees the finished record before imp_endConversion
 * releases the stream and the list, so it has to take what it needs by then.
 */
#include "exchange/import_convert.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "codecs/contour_codec.h"
#include "core/array.h"
#include "core/core_services.h"
#include "core/file_io.h"
#include "core/file_services.h"
#include "core/path.h"
#include "core/services_record.h"
#include "core/system.h"
#include "document/contour_object.h"
#include "exchange/colour.h"
#include "platform/bytes.h"
#include "platform/numtext.h"
#include "platform/text.h"

namespace {

// Record i of the stream lies at kHeader + i * kRecord in the file; the functions below rely on
// this.
constexpr int32_t kRecord = CFILE_RAW_POINT_SIZE;
constexpr int32_t kHeader = CFILE_STREAM_HEADER_SIZE;
constexpr const char* kNoMemory = "not enough memory: convert_it !";

// --- The point stream ---------------------------------------------------------------------------

void streamFlush(ImportStream& s) {
    // Records below flushed are in the file, and those from flushed to count wait in buf. A failed
    // write sets the failed flag, which stays set, and the counters move on regardless.
    if (s.count <= s.flushed) return;
    const size_t n = size_t(s.count - s.flushed) * kRecord;
    if (!fio_writeAt(s.fd.get(), kHeader + int64_t(s.flushed) * kRecord, s.buf, n)) s.failed = true;
    s.flushed = s.count;
}

void streamAppend(ImportStream& s, int32_t code, double x, double y) {
    // Flushing a full buffer first guarantees room for the record encoded next.
    if (s.count - s.flushed >= ImportStream::kBuffered) streamFlush(s);
    cfile_encodeRawPoint(ContourPoint{code, x, y}, s.buf + size_t(s.count - s.flushed) * kRecord);
    ++s.count;
}

void streamRewrite(ImportStream& s, int32_t index, int32_t code, double x, double y) {
    uint8_t rec[kRecord];
    cfile_encodeRawPoint(ContourPoint{code, x, y}, rec);
    // The record may still be in the buffer or already in the file, so both places are handled.
    // The index must be below count.
    if (index >= s.flushed) {
        std::memcpy(s.buf + size_t(index - s.flushed) * kRecord, rec, kRecord);
    } else if (!fio_writeAt(s.fd.get(), kHeader + int64_t(index) * kRecord, rec, kRecord)) {
        s.failed = true;
    }
}

void streamRewriteCode(ImportStream& s, int32_t index, int32_t code) {
    uint8_t rec[4];
    // The code takes the first four bytes of a record in little-endian order, so it can be
    // replaced without knowing the coordinates.
    bytes::putU32le(rec, uint32_t(code));
    if (index >= s.flushed) {
        std::memcpy(s.buf + size_t(index - s.flushed) * kRecord, rec, 4);
    } else if (!fio_writeAt(s.fd.get(), kHeader + int64_t(index) * kRecord, rec, 4)) {
        s.failed = true;
    }
}

void streamDrop(ImportStream& s) {
    // The caller makes sure that a record exists. If the dropped one was already written, flushed
    // steps back with count: 5 and 5 become 4 and 4, and the next flush overwrites record 4.
    --s.count;
    s.flushed = std::min(s.flushed, s.count);
}

// --- Numbers ------------------------------------------------------------------------------------

}  // namespace

double imp_sixDecimals(double v) {
    // Large enough for the longest double in this format: sign, 309 digits, point, six decimals
    // and the closing zero. 0.12345678 comes back as 0.123457.
    char text[400];
    num_snprintf(text, sizeof text, "%.6f", v);
    return num_strtod(text, nullptr);
}

namespace {

// The operands in slots w - n .. w - 1; false when they are not there or one is not finite.
bool operands(const ImportConversion& c, int32_t w, int32_t n, double* out) {
    // w is the number of slots filled since the ring was last restarted, so too small a value
    // means missing operands. On false, out may be partly filled and must not be used.
    if (w < n) return false;
    for (int32_t i = 0; i < n; ++i) {
        out[i] = imp_number(c.ring.slot[w - n + i]);
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// A double into an int32 by truncation, kept within the type's range first.
int32_t truncated(double v) {
    return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

bool isDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

bool named(const char* token, const char* name) {
    // Cells a creator does not use are empty, and an empty name must not match, not even an empty
    // token.
    return *name && std::strcmp(token, name) == 0;
}

void finish(ImportConversion& c) {
    // Ends an open run of curves; operators that do not continue the run call this first.
    if (c.runOpen) eps_endCurveRun(c);
}

void drop(ImportConversion& c) {
    // Code 1 is the start of a loop. If it is still the last point, nothing was drawn from it, and
    // it is taken back.
    if (c.lastCode == 1) imp_dropLastPoint(c);
}

// Applies [a b c d e f] to the import matrix and offset.
void concatMatrix(ImportConversion& c, const double* v) {
    const double a = v[0], b = v[1], cc = v[2], d = v[3], e = v[4], f = v[5];
    // The old factors are copied because c.m is overwritten below while they are still needed.
    const double m0 = c.m[0], m1 = c.m[1], m2 = c.m[2], m3 = c.m[3];
    // The shift is given in the units of the old matrix. With m0 = m3 = 0.5 and no cross terms, a
    // shift of (10, 20) adds 5 to tx and 10 to ty.
    c.tx += e * m0 + f * m2;
    c.ty += e * m1 + f * m3;
    c.m[0] = a * m0 + cc * m1;
    c.m[1] = b * m0 + d * m1;
    c.m[2] = a * m2 + cc * m3;
    c.m[3] = b * m2 + d * m3;
}

// The directory part of a file spec is there; an empty one stands for no directory.
bool directoryThere(const FileSpec& spec) {
    char dir[sizeof spec.dir.path + 1];
    if (!xvtk_fsys_convert_dir_to_str(&spec.dir, dir, sizeof dir)) return true;
    struct stat st {};
    return ::stat(dir, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

double imp_number(const char* text) {
    // Most operands are plain decimals, which from_chars reads alike and much faster; signs,
    // hexadecimal numbers and numbers out of range go the C library's way.
    const char* end = text + std::strlen(text);
    double v = 0;
    const auto [stop, ec] = std::from_chars(text, end, v);
    // Parsing stops at the first character that does not belong to the number, so "12]" gives 12.
    // "0x1F" would stop at the x with 0, hence the test for it. "inf" and "nan" are accepted as
    // well, which is why callers test for finite values.
    if (ec == std::errc() && *stop != 'x' && *stop != 'X') return v;
    return num_strtod(text, nullptr);
}

void imp_progress(ImportConversion& c) {
    const int64_t read = c.source.tell() - c.start;
    const int64_t span = c.limit;
    // Reading accounts for the first 85 percent: 500 of 1000 bytes show as 42.
    imp_progressAt(c, span <= 0 ? 100 : int32_t(std::clamp<int64_t>(read * 85 / span, 0, 100)));
}

void imp_progressAt(ImportConversion& c, int32_t percent) {
    // The percentage can only rise, so the display and the callback run once per new value and not
    // once per token.
    if (percent <= c.percent) return;
    c.percent = percent;
    if (c.box) {
        if (auto step = core_services().progressStep)
            step(c.box, percent);
        else
            core_traceMissingService("progressStep");
    }
    // Cancelling merely sets the flag; the token loop in convert_it tests it before it reads the
    // next token.
    if (c.req && c.req->progress && c.req->progress(c.box) == 0) c.cancelled = true;
}

// --- Point writer -------------------------------------------------------------------------------

void imp_writePoint(ImportConversion& c, int32_t code, double x, double y) {
    // Current and previous point are kept in source units, before the matrix, because relative
    // moves and closing lines work in those units. The transformed values go to lastMX and lastMY
    // and into the stream.
    c.prevX = c.curX;
    c.prevY = c.curY;
    c.prevCode = c.lastCode;
    c.curX = x;
    c.curY = y;
    c.lastCode = code;
    c.lastMX = c.m[0] * x + c.m[2] * y + c.tx;
    c.lastMY = c.m[1] * x + c.m[3] * y + c.ty;
    streamAppend(c.stream, code, c.lastMX, c.lastMY);
}

void imp_dropLastPoint(ImportConversion& c) {
    if (c.stream.count <= 0) return;
    streamDrop(c.stream);
    if (c.lastCode == 1) --c.loopCount;
    // One earlier point is remembered, so a single step back restores the position and a second in
    // a row would not go further.
    c.curX = c.prevX;
    c.curY = c.prevY;
    c.lastCode = c.prevCode;
}

void imp_rewriteLastPoint(ImportConversion& c) {
    if (c.stream.count <= 0) return;
    // Callers change curX, curY or lastCode first; the last record is then computed again from
    // them with the present matrix.
    c.lastMX = c.m[0] * c.curX + c.m[2] * c.curY + c.tx;
    c.lastMY = c.m[1] * c.curX + c.m[3] * c.curY + c.ty;
    streamRewrite(c.stream, c.stream.count - 1, c.lastCode, c.lastMX, c.lastMY);
}

void imp_rewriteCode(ImportConversion& c, int32_t index, int32_t code) {
    // loopRecord is INT32_MAX while there is no loop, so an index out of range is ignored instead
    // of written.
    if (index >= 0 && index < c.stream.count) streamRewriteCode(c.stream, index, code);
}

// Closes the current colour section: the stream read back as a path into the colour list; the
// next point starts the stream again.
void imp_closeColourSection(ImportConversion& c) {
    // A single point draws nothing, so a section needs at least two.
    if (c.stream.count > 1) {
        // The path is read back from the file by name, so the buffered records and the right point
        // count must be written before that.
        imp_writeStreamHeader(c);
        ImportColourSection section{0, contour_readRawFile(c.stream.name, nullptr), c.colour};
        section.colour.name[0] = '\0';
        // With a successful append the path belongs to the colour list, and imp_endConversion
        // destroys it. If the append fails, it is destroyed here.
        if (section.path && arr_append(c.colours, &section) != 0) path_destroy(section.path);
    }
    c.stream.count = c.stream.flushed = 0;
    // The old record index means nothing in the restarted stream; INT32_MAX keeps a later closure
    // check from changing a record of the new section.
    c.loopRecord = INT32_MAX;
    imp_writeStreamHeader(c);
}

void imp_extendBounds(ImportConversion& c) {
    c.minX = std::min(c.minX, c.lastMX);
    c.minY = std::min(c.minY, c.lastMY);
    c.maxX = std::max(c.maxX, c.lastMX);
    c.maxY = std::max(c.maxY, c.lastMY);
}

void imp_extendBoundsByStart(ImportConversion& c) {
    if (c.stream.count <= 0) return;
    c.minX = std::min(c.minX, c.startMX);
    c.minY = std::min(c.minY, c.startMY);
    c.maxX = std::max(c.maxX, c.startMX);
    c.maxY = std::max(c.maxY, c.startMY);
}

void imp_writeStreamHeader(ImportConversion& c) {
    streamFlush(c.stream);
    PointStreamHeader h{};
    h.pointCount = c.stream.count;
    // The bounds run over the whole import and do not start afresh with a colour section.
    h.minX = c.minX;
    h.minY = c.minY;
    h.maxX = c.maxX;
    h.maxY = c.maxY;
    uint8_t raw[kHeader];
    cfile_encodeStreamHeader(h, raw);
    if (!fio_writeAt(c.stream.fd.get(), 0, raw, sizeof raw)) c.stream.failed = true;
}

void imp_startLoop(ImportConversion& c, double x, double y) {
    c.startX = x;
    c.startY = y;
    imp_writePoint(c, 1, x, y);
    // imp_writePoint has just transformed the point. The start is kept in both forms: source units
    // for closing the loop, transformed for the bounds.
    c.startMX = c.lastMX;
    c.startMY = c.lastMY;
    ++c.loopCount;
    // Taken after the start was written, so it is the index of the record that follows: with the
    // start in record 0 it is 1, the loop's first segment.
    c.loopRecord = c.stream.count;
}

int imp_beginConversion(ImportConversion* c, int32_t type, int32_t creator) {
    c->type = type;
    c->creator = creator;
    // The record is allocated without initial values, so the fields are set here one by one; a new
    // field needs its line too.
    c->row = {};
    c->m[0] = c->m[3] = 1.0;
    c->m[1] = c->m[2] = 0.0;
    if (const EpsCreatorRow* row = imp_creatorRow(creator); row && type == IMP_TYPE_EPS) {
        c->row = *row;
        std::copy(row->m, row->m + 4, c->m);
    } else if (type == IMP_TYPE_SALI) {
        c->m[0] = c->m[3] = 0.025;
    } else if (type == IMP_TYPE_HPGL) {
        // HP-GL units come from the user's settings, separately for x and y. DXF and Scanvec keep
        // the factor 1.
        c->m[0] = imp_settings().hpglUnitX;
        c->m[3] = imp_settings().hpglUnitY;
    }
    if (type != IMP_TYPE_EPS) c->creator = -1;
    // Rows of other types have no names: every cell an empty text.
    for (const char*& cell : c->row.cell)
        if (!cell) cell = "";
    c->tx = c->ty = 0;
    c->curX = c->curY = c->prevX = c->prevY = 0;
    c->prevCode = c->lastCode = 0;
    c->startX = c->startY = c->startMX = c->startMY = c->lastMX = c->lastMY = 0;
    c->loopCount = 0;
    c->loopRecord = INT32_MAX;
    // The bounds start inverted, so that the first point between these limits replaces both
    // minimum and maximum.
    c->minX = c->minY = 500000;
    c->maxX = c->maxY = -500000;
    c->runOpen = false;
    c->runEndX = c->runEndY = c->pendingX = c->pendingY = 0;
    c->endTangent = c->startTangent = c->endHandle = 0;
    c->spacing = 10;
    c->smooth = false;
    c->relative = false;
    c->firstColour = true;
    c->cancelled = false;
    c->procedure = false;
    const uint32_t colour = 0x7000000;
    col_rgbToCmyk(&colour, &c->colour);
    c->stateCount = 0;
    c->nestDepth = 0;
    c->w = 0;
    c->start = c->limit = 0;
    c->percent = 0;
    c->req = nullptr;
    c->box = nullptr;
    c->width = c->height = 0;
    c->penDown = false;
    c->hpglMode = HPGL_MODE_NONE;
    c->carried.clear();
    c->hpglTokens.clear();
    c->splineLoop = false;
    c->saliCount = 0;
    std::memset(&c->ring, 0, sizeof c->ring);
    c->stream.count = c->stream.flushed = 0;
    c->stream.failed = false;
    c->stream.name[0] = '\0';
    // Cleared before the first step that can fail, so imp_endConversion can be called after a
    // failure at either step below.
    c->colours = nullptr;
    c->stream.fd.reset(sys_createTempFile(c->stream.name, sizeof c->stream.name));
    if (!c->stream.fd.valid()) {
        // An empty name tells imp_endConversion that there is no file to delete.
        c->stream.name[0] = '\0';
        return IMP_ERR_OUTPUT;
    }
    imp_writeStreamHeader(*c);
    c->colours = arr_create(2, sizeof(ImportColourSection));
    if (!c->colours) {
        imp_module().reports.keep(IMP_REPORT_NO_MEMORY, 0, kNoMemory);
        return IMP_ERR_MEMORY;
    }
    // Saves the starting matrix as the bottom entry of the stack; imp_finishTokens takes one entry
    // off at the end.
    eps_pushState(*c);
    return IMP_OK;
}

void imp_endConversion(ImportConversion* c) {
    // The descriptor is closed before the file is deleted by its name. Cleared names and pointers
    // make a second call do nothing to the file or the list.
    c->stream.fd.reset();
    if (c->stream.name[0]) file_deleteTemp(c->stream.name);
    c->stream.name[0] = '\0';
    if (c->colours) {
        const int32_t n = arr_query(c->colours, ARR_Q_COUNT);
        for (int32_t i = 0; i < n; ++i) {
            ImportColourSection s{};
            // The list's elements hold plain pointers, so destroying the array would not release
            // the paths; they go first.
            if (arr_get(c->colours, i, &s) == 0 && s.path) path_destroy(s.path);
        }
        arr_destroy(c->colours);
        c->colours = nullptr;
    }
    c->source.close();
}

void imp_finishTokens(ImportConversion& c) {
    // The open curve run ends first, because the checks below look at the last point. A loop start
    // without a segment is then removed; otherwise the closure check of the creator or type runs.
    finish(c);
    if (c.lastCode == 1)
        imp_dropLastPoint(c);
    else if (c.creator == 0)
        imp_checkOwnClosure(c);
    else if (c.type == IMP_TYPE_SALI)
        sali_closeSplineLoop(c);
    // The points of the last colour have no following colour change to move them into the list.
    // They stay in the stream, and this header makes them readable there.
    imp_writeStreamHeader(c);
    c.width = c.maxX - c.minX;
    c.height = c.maxY - c.minY;
    eps_popState(c);
}

int convert_it(ImportRequest* req, ProgressBox* box, ImportResultStep result) {
    std::unique_ptr<ImportConversion> c(new (std::nothrow) ImportConversion);
    if (!c) {
        imp_module().reports.keep(IMP_REPORT_NO_MEMORY, 0, kNoMemory);
        return IMP_ERR_MEMORY;
    }
    const ImportModule& mod = imp_module();
    char path[600];
    if (!directoryThere(req->sourceFile) ||
        fsys_joinPath(&req->sourceFile, path, sizeof path) != 0 || !c->source.open(path))
        return IMP_ERR_SOURCE;
    // The position comes from an earlier detection, so it is checked against the file as it is
    // now.
    if (mod.startPosition < 0 || mod.startPosition > c->source.size() ||
        !c->source.seek(mod.startPosition))
        return IMP_ERR_SOURCE;
    if (!directoryThere(req->outputFile) || fsys_joinPath(&req->outputFile, path, sizeof path) != 0)
        return IMP_ERR_OUTPUT;
    // Proves that the output can be created before the long work starts. Nothing is written to it
    // here, and the descriptor closes itself on return.
    UniqueFd output(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    if (!output.valid()) return IMP_ERR_OUTPUT;
    int r = imp_beginConversion(c.get(), req->type, mod.creatorId);
    if (r != IMP_OK) {
        imp_endConversion(c.get());
        return r;
    }
    c->start = mod.startPosition;
    // A length of 0 from detection stands for the rest of the file. The limit counts from the
    // start position, not from the beginning of the file.
    c->limit = mod.psLength > 0 ? mod.psLength : c->source.size() - c->start;
    c->req = req;
    c->box = box;
    // These two readers take the source as a whole; the other types are fed token by token below.
    if (c->type == IMP_TYPE_DXF) {
        dxf_read(*c);
    } else if (c->type == IMP_TYPE_SCANVEC) {
        scanvec_read(*c);
    } else {
        char token[IMP_TOKEN_CHARS + 1];
        while (!c->cancelled && c->source.readToken(token, IMP_TOKEN_CHARS)) {
            // Tested after reading, so a token that ends behind the PostScript part, for example
            // in a preview, is not handled.
            if (c->source.tell() - c->start > c->limit) break;
            imp_progress(*c);
            if (c->type == IMP_TYPE_EPS)
                eps_token(*c, token);
            else if (c->type == IMP_TYPE_HPGL)
                hpgl_token(*c, token);
            else if (c->type == IMP_TYPE_SALI)
                sali_token(*c, token);
        }
    }
    imp_finishTokens(*c);
    // A cancelled import skips the result step. Without a step the conversion itself counts as the
    // success.
    r = c->cancelled ? IMP_RESULT_CANCELLED : result ? result(req, c.get()) : IMP_OK;
    imp_endConversion(c.get());
    return r;
}

void imp_checkOwnClosure(ImportConversion& c) {
    // A loop without straight lines whose first and last tangents differ by less than 12, say 90
    // and 85, gets code 4 on its first segment. loopRecord must lie below count, so that the
    // segment exists.
    if (c.smooth && c.stream.count > 2 && std::fabs(c.startTangent - c.endTangent) < 12 &&
        c.loopRecord < c.stream.count)
        streamRewriteCode(c.stream, c.loopRecord, 4);
    // The next loop counts as smooth until imp_lineTo finds a straight segment in it.
    c.smooth = true;
}

// --- EPS ----------------------------------------------------------------------------------------

bool eps_checkNumbers(const ImportConversion& c, int32_t w, int32_t n) {
    if (w < n) return false;
    for (int32_t i = w - n; i < w; ++i) {
        const char ch = c.ring.slot[i][0];
        // The zero character is tested first because strchr would find it as the end of the list.
        // Just the first character is looked at; the value itself is checked by operands.
        if (!ch || !std::strchr("0123456789.-+", ch)) return false;
    }
    return true;
}

void eps_moveTo(ImportConversion& c, int32_t w) {
    double v[2];
    if (!eps_checkNumbers(c, w, 2) || !operands(c, w, 2, v)) return;
    // Has to run before the new start is written, since imp_startLoop replaces loopRecord and the
    // check belongs to the loop before.
    if (c.creator == 0) imp_checkOwnClosure(c);
    imp_moveTo(c, v[0], v[1]);
}

void imp_moveTo(ImportConversion& c, double x, double y) {
    if (c.relative) {
        x += c.curX;
        y += c.curY;
    }
    imp_startLoop(c, x, y);
}

void eps_lineTo(ImportConversion& c, int32_t w) {
    double v[2];
    if (operands(c, w, 2, v)) imp_lineTo(c, v[0], v[1]);
}

void imp_lineTo(ImportConversion& c, double x, double y) {
    // The start enters the bounds when the first line leaves it, so a lone move does not widen the
    // drawing.
    if (c.lastCode == 1) imp_extendBoundsByStart(c);
    if (c.relative) {
        x += c.curX;
        y += c.curY;
    }
    // A line without length is left out, and it leaves the smooth flag as it was.
    if (x == c.curX && y == c.curY) return;
    imp_writePoint(c, 2, x, y);
    imp_extendBounds(c);
    c.smooth = false;
}

void eps_closePath(ImportConversion& c) {
    // A loop that already ends exactly on its start needs no closing line.
    if (c.startX == c.curX && c.startY == c.curY) return;
    imp_writePoint(c, 2, c.startX, c.startY);
    imp_extendBounds(c);
}

void eps_setColour(ImportConversion& c, int32_t w) {
    // This creator puts two more operands behind the four colour values. With w = 6, slots 0 to 3
    // move to 2 to 5, where the code below expects them. Going from the top down keeps a slot from
    // being overwritten before it is copied.
    if (c.creator == 4 && w >= 6)
        for (int32_t i = w - 1; i >= w - 4; --i)
            std::memcpy(c.ring.slot[i], c.ring.slot[i - 2], IMP_SLOT_SIZE);
    double v[4];
    if (!eps_checkNumbers(c, w, 4) || !operands(c, w, 4, v)) return;
    // Points drawn before the first colour operator join the first colour. Later operators close
    // the section while c.colour still holds the old colour, so this must come before the
    // assignments.
    if (c.firstColour) {
        c.firstColour = false;
    } else {
        imp_closeColourSection(c);
    }
    // Shares from 0 to 1 become whole percent: 0.5 is stored as 50.
    c.colour.cyan = truncated(v[0] * 100);
    c.colour.magenta = truncated(v[1] * 100);
    c.colour.yellow = truncated(v[2] * 100);
    c.colour.black = truncated(v[3] * 100);
    c.colour.name[0] = '\0';
}

void eps_concat(ImportConversion& c, int32_t w) {
    if (w < 6) return;
    // The brackets of the matrix are left out where they stand; a number is read as it is.
    const char* first = c.ring.slot[w - 6];
    double v[6];
    // An opening bracket would stop the number at once, so it is skipped. A closing one behind the
    // last number does no harm, as imp_number stops there.
    v[0] = imp_number(first[0] == '[' ? first + 1 : first);
    for (int32_t i = 1; i < 6; ++i)
        v[i] = imp_number(c.ring.slot[w - 6 + i]);
    // One value that is not finite drops the whole matrix, since it would spoil the points that
    // follow.
    for (double x : v)
        if (!std::isfinite(x)) return;
    concatMatrix(c, v);
}

void eps_pushState(ImportConversion& c) {
    // A push on a full stack is ignored, so the array is not overrun.
    if (c.stateCount >= IMP_STATE_DEPTH) return;
    ImportGraphicsState& s = c.states[c.stateCount];
    s.index = c.stateCount;
    std::copy(c.m, c.m + 4, s.m);
    s.tx = c.tx;
    s.ty = c.ty;
    ++c.stateCount;
}

void eps_popState(ImportConversion& c) {
    // A restore without a saved state leaves the matrix as it is. Colour and position are not part
    // of the state.
    if (c.stateCount < 1) return;
    const ImportGraphicsState& s = c.states[--c.stateCount];
    std::copy(s.m, s.m + 4, c.m);
    c.tx = s.tx;
    c.ty = s.ty;
}

bool eps_readTokens(ImportConversion& c, int32_t first, int32_t last) {
    // Both ends are included. The tokens bypass eps_token, so c.w stays as it was while these ring
    // slots are overwritten.
    for (int32_t i = first; i <= last; ++i) {
        if (!c.source.readToken(c.ring.slot[i], IMP_TOKEN_CHARS)) return false;
        imp_upperCase(c.ring.slot[i]);
    }
    return true;
}

int32_t eps_detectNestedCreator(ImportConversion& c) {
    // The search reads ahead, so the position is kept and restored before the marker is looked
    // for.
    const int64_t back = c.source.tell();
    char line[91];
    int32_t found = -1;
    for (int32_t n = 0;
         n < IMP_RING_SLOTS && found < 0 && imp_readLine(line, sizeof line, c.source); ++n) {
        imp_upperCase(line);
        // Just the first pattern of a row is tried here, unlike in check_eps; the first row that
        // matches wins.
        for (int32_t id = 0; id < EPS_CREATOR_ROWS; ++id)
            if (std::strstr(line, imp_creatorRow(id)->cell[1])) {
                found = id;
                break;
            }
    }
    c.source.seek(back);
    if (found < 0) return -1;
    const EpsCreatorRow* row = imp_creatorRow(found);
    // Without a begin marker the nested drawing starts where the search began. With one, the
    // source is left behind the marker line.
    if (!*row->cell[EPS_CELL_BEGIN]) return found;
    while (imp_readLine(line, sizeof line, c.source)) {
        imp_upperCase(line);
        if (std::strstr(line, row->cell[EPS_CELL_BEGIN]) ||
            (*row->cell[EPS_CELL_ALT_BEGIN] && std::strstr(line, row->cell[EPS_CELL_ALT_BEGIN])))
            return found;
    }
    // No begin marker: the rest is read as part of the enclosing document.
    c.source.seek(back);
    return -1;
}

void eps_beginNested(ImportConversion& c, int32_t w) {
    if (c.nestDepth >= IMP_NESTING_DEPTH) return;
    bool pushed = false;
    if (c.creator == 5 || c.creator == 2) {
        eps_pushState(c);
        pushed = true;
        // Looks back for the token that closes the matrix. It must stand in slot 5 or higher,
        // because six values end there: with ']' in slot 5, eps_concat gets 6 and reads slots 0 to
        // 5.
        int32_t n = w - 4;
        while (n >= 5 && !std::strchr(c.ring.slot[n], ']'))
            --n;
        eps_concat(c, n >= 5 ? n + 1 : w);
    } else if (c.creator == 3) {
        const int64_t back = c.source.tell();
        if (!eps_readTokens(c, 0, 20)) {
            c.source.seek(back);
            return;
        }
        // Four texts of at most 100 characters and the closing zero fit.
        char head[4 * IMP_SLOT_SIZE] = "";
        for (int32_t i = 0; i < 4; ++i)
            std::strncat(head, c.ring.slot[i], IMP_SLOT_SIZE - 1);
        if (std::strcmp(head, "FOREPSIMPORTDATA") != 0) return;
        eps_pushState(c);
        pushed = true;
        for (int32_t i = 5; i <= 20; ++i)
            if (std::strstr(c.ring.slot[i], "CONCAT")) {
                // The six values stand directly in front of the operator, so its own slot number
                // serves as w.
                eps_concat(c, i);
                break;
            }
    }
    // The outer creator is saved before the search. If no nested creator is found, the entry is
    // taken off again, together with the state if one was pushed.
    c.nesting[c.nestDepth++] = c.creator;
    const int32_t found = eps_detectNestedCreator(c);
    if (found >= 0) {
        c.creator = found;
        return;
    }
    c.creator = c.nesting[--c.nestDepth];
    if (pushed) eps_popState(c);
}

void eps_endNested(ImportConversion& c) {
    if (c.nestDepth < 1) return;
    c.creator = c.nesting[--c.nestDepth];
    // These are the creators for which eps_beginNested pushed a state, so pushes and pops stay
    // paired; a creator added there belongs here too.
    if (c.creator == 5 || c.creator == 3 || c.creator == 2) eps_popState(c);
}

void eps_token(ImportConversion& c, const char* token) {
    char* s = c.ring.slot[c.w];
    text_copy(s, IMP_SLOT_SIZE, token);
    const int32_t w = c.w;
    // Behind slot 100 the ring starts again at slot 0.
    auto advance = [&c] { c.w = c.w == IMP_RING_SLOTS - 1 ? 0 : c.w + 1; };
    // Numbers are the bulk of the tokens and cannot be operators, so they skip the comparisons.
    // Operands starting with a sign, a point or a bracket get the same treatment in the last
    // branch.
    if (isDigit(s[0])) return advance();
    // A token that holds both braces leaves the flag off.
    if (std::strchr(s, '{')) c.procedure = true;
    if (std::strchr(s, '}')) c.procedure = false;
    const EpsCreatorRow& row = c.row;
    // Inside a document of creator 2 its own gsave and grestore names keep their letter case.
    if (!(c.creator == 2 &&
          (named(s, row.cell[EPS_CELL_GSAVE]) || named(s, row.cell[EPS_CELL_GRESTORE]))))
        imp_upperCase(s);
    // The first branch that matches wins, and a cell left empty by the creator matches nothing.
    auto is = [&](int32_t cell) { return named(s, row.cell[cell]); };
    double v[4];
    if (is(EPS_CELL_MOVETO)) {
        finish(c);
        drop(c);
        eps_moveTo(c, w);
    } else if (is(EPS_CELL_CLOSEPATH)) {
        eps_closePath(c);
        finish(c);
    } else if (is(EPS_CELL_CMYK)) {
        finish(c);
        drop(c);
        eps_setColour(c, w);
    } else if (is(EPS_CELL_CUSTOM_COLOUR)) {
        finish(c);
        drop(c);
        // The colour name in parentheses follows the four values, so its slot number serves as w.
        // In "0 0.5 1 0 (Red) 0 X" the name is in slot 4 and slots 0 to 3 are read. Without a name
        // the search ends at 0, and eps_setColour changes nothing.
        int32_t k = w - 1;
        while (k > 0 && c.ring.slot[k][0] != '(')
            --k;
        eps_setColour(c, std::max(k, 0));
    } else if (is(EPS_CELL_LINETO)) {
        finish(c);
        eps_lineTo(c, w);
    } else if (is(EPS_CELL_CURVETO)) {
        eps_curveTo(c, w);
    } else if (is(EPS_CELL_CONCAT) || is(EPS_CELL_CONCAT2)) {
        finish(c);
        drop(c);
        eps_concat(c, w);
    } else if (is(EPS_CELL_TRANSLATE)) {
        finish(c);
        drop(c);
        if (operands(c, w, 2, v)) {
            // A shift is a matrix with unit scale, so it takes the same way as a full one.
            const double matrix[6] = {1, 0, 0, 1, v[0], v[1]};
            concatMatrix(c, matrix);
        }
    } else if (is(EPS_CELL_GSAVE)) {
        eps_pushState(c);
    } else if (is(EPS_CELL_GRESTORE)) {
        finish(c);
        drop(c);
        eps_popState(c);
    } else if (is(EPS_CELL_CURVETO_V)) {
        if (operands(c, w, 4, v)) {
            // This curve takes the current point as its first control point. Unless that point
            // starts the loop, it is first rewritten with code 2 and the run is marked as ended.
            if (c.lastCode != 1) {
                c.lastCode = 2;
                imp_rewriteLastPoint(c);
                c.runOpen = false;
            }
            imp_curveTo(c, imp_sixDecimals(c.curX), imp_sixDecimals(c.curY), v[0], v[1], v[2],
                        v[3]);
        }
    } else if (is(EPS_CELL_CURVETO_Y)) {
        if (operands(c, w, 4, v)) {
            // Here the end point also serves as the second control point, and the curve ends its
            // run.
            imp_curveTo(c, v[0], v[1], v[2], v[3], v[2], v[3]);
            finish(c);
        }
    } else if (is(EPS_CELL_MARKER)) {
        finish(c);
        eps_streamMarker(c, w, c.procedure);
        return;
    } else if (is(EPS_CELL_RECTANGLE)) {
        finish(c);
        drop(c);
        eps_rectangle(c, w);
        return;
    } else if (is(EPS_CELL_ELLIPSE)) {
        finish(c);
        drop(c);
        eps_ellipse(c, w);
        return;
    } else if (*row.cell[EPS_CELL_NESTED] && std::strstr(s, row.cell[EPS_CELL_NESTED])) {
        // The text is searched for inside the token, not compared as a whole, because it can be
        // the tail of a longer one.
        finish(c);
        drop(c);
        eps_beginNested(c, w);
        return;
    } else if (c.nestDepth >= 1 && is(EPS_CELL_END)) {
        // Outside a nested document the end text is no operator and is stored like an operand.
        finish(c);
        drop(c);
        eps_endNested(c);
        return;
    } else {
        return advance();
    }
    // The operator has used its operands, so the next ones start at slot 0 and c.w again counts
    // what was collected.
    c.w = 0;
}
