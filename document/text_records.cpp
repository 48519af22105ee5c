/*
 * Converts character runs and line records between their in-memory structs and a packed
 * little-endian form, field by field, so struct padding never reaches the stored bytes. Each put
 * function has a get function that must visit the same fields in the same order, because nothing
 * in the bytes marks where a field begins. The single-record calls work on fixed-size arrays
 * through a local writer or reader, while the array calls append to or consume a stream the caller
 * owns.
 */
#include "document/text_records.h"

#include <cstring>

namespace {

// A fixed field as it lies in the record. The run's names are read back always terminated; the
// colour record's text carries two more fields in its last bytes and is taken as it is.
template <size_t N>
void putField(bytes::Writer& w, const char (&field)[N]) {
    w.bytes(field, N);
}

template <size_t N>
void getField(bytes::Reader& r, char (&field)[N]) {
    r.read(field, N);
}

template <size_t N>
void getName(bytes::Reader& r, char (&field)[N]) {
    r.read(field, N);
    // The last byte is overwritten even when the name fills the field, so 256 bytes without a zero
    // become a name of 255 characters.
    field[N - 1] = 0;
}

void putColour(bytes::Writer& w, const ColourEntry& c) {
    putField(w, c.name);
    // This list fixes the stored order of the six numbers and must match the pointer list in
    // getColour.
    for (int32_t v : {c.cyan, c.magenta, c.yellow, c.black, c.extra1, c.extra2})
        w.i32le(v);
    putField(w, c.entryText);
}

void getColour(bytes::Reader& r, ColourEntry& c) {
    getField(r, c.name);
    for (int32_t* v : {&c.cyan, &c.magenta, &c.yellow, &c.black, &c.extra1, &c.extra2})
        *v = r.i32le();
    getField(r, c.entryText);
}

void putRun(bytes::Writer& w, const TextRun& run) {
    // The whole array goes out, bytes after the terminator included, which keeps every later field
    // at a fixed offset.
    putField(w, run.fontName);
    putField(w, run.fontDir);
    w.f64le(run.sizeFactor);
    w.f64le(run.widthFactor);
    w.f64le(run.spacing);
    w.i32le(run.spacingMode);
    w.f64le(run.slantAngle);
    w.f64le(run.reserved);
    w.f64le(run.shiftX);
    w.f64le(run.shiftY);
    w.u32le(run.colour);
    putColour(w, run.colourRecord);
    w.i32le(run.firstChar);
}

TextRun getRun(bytes::Reader& r) {
    TextRun run{};
    getName(r, run.fontName);
    getName(r, run.fontDir);
    run.sizeFactor = r.f64le();
    run.widthFactor = r.f64le();
    run.spacing = r.f64le();
    run.spacingMode = r.i32le();
    run.slantAngle = r.f64le();
    run.reserved = r.f64le();
    run.shiftX = r.f64le();
    run.shiftY = r.f64le();
    run.colour = r.u32le();
    getColour(r, run.colourRecord);
    run.firstChar = r.i32le();
    return run;
}

void putLine(bytes::Writer& w, const TextLine& line) {
    w.f64le(line.width);
    w.f64le(line.spacing);
    for (int32_t v : {line.baseline, line.inkLeft, line.inkRight, line.inkBottom, line.inkTop,
                      line.charCount, line.reserved})
        w.i32le(v);
}

TextLine getLine(bytes::Reader& r) {
    TextLine line{};
    line.width = r.f64le();
    line.spacing = r.f64le();
    for (int32_t* v : {&line.baseline, &line.inkLeft, &line.inkRight, &line.inkBottom, &line.inkTop,
                       &line.charCount, &line.reserved})
        *v = r.i32le();
    return line;
}

// Whole records only: a short read leaves the array zeroed and the reader failed.
template <typename T, size_t Size, T (*Get)(bytes::Reader&)>
bool readRecords(bytes::Reader& in, std::span<T> out) {
    // Size is the stored size, not sizeof(T): two runs need 2 x 479 = 958 bytes, and with 957 left
    // none is decoded. An empty array needs 0 bytes and succeeds.
    if (in.remaining() < out.size() * Size) {
        // Asking for one byte more than is left is what makes the reader fail.
        in.skip(in.remaining() + 1);
        std::memset(static_cast<void*>(out.data()), 0, out.size_bytes());
        return false;
    }
    for (T& record : out)
        record = Get(in);
    return true;
}

}  // namespace

void textrec_encodeRun(const TextRun& run, uint8_t out[TEXT_RUN_SIZE]) {
    bytes::Writer w;
    putRun(w, run);
    // Copies exactly 479 bytes, so putRun must have written at least that many; changing its
    // fields means changing the constant too.
    std::memcpy(out, w.data().data(), TEXT_RUN_SIZE);
}

TextRun textrec_decodeRun(const uint8_t in[TEXT_RUN_SIZE]) {
    bytes::Reader r(in, TEXT_RUN_SIZE);
    return getRun(r);
}

void textrec_encodeLine(const TextLine& line, uint8_t out[TEXT_LINE_SIZE]) {
    bytes::Writer w;
    putLine(w, line);
    // The 44 bytes are two doubles and seven 32-bit numbers: 2 x 8 + 7 x 4.
    std::memcpy(out, w.data().data(), TEXT_LINE_SIZE);
}

TextLine textrec_decodeLine(const uint8_t in[TEXT_LINE_SIZE]) {
    bytes::Reader r(in, TEXT_LINE_SIZE);
    return getLine(r);
}

void textrec_writeRuns(bytes::Writer& out, std::span<const TextRun> runs) {
    for (const TextRun& run : runs)
        putRun(out, run);
}

void textrec_writeLines(bytes::Writer& out, std::span<const TextLine> lines) {
    for (const TextLine& line : lines)
        putLine(out, line);
}

bool textrec_readRuns(bytes::Reader& in, std::span<TextRun> runs) {
    return readRecords<TextRun, TEXT_RUN_SIZE, getRun>(in, runs);
}

bool textrec_readLines(bytes::Reader& in, std::span<TextLine> lines) {
    return readRecords<TextLine, TEXT_LINE_SIZE, getLine>(in, lines);
}
