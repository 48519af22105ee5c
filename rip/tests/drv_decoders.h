// Decoders of the printers' row codes and byte streams, written from the printers' descriptions,
// that read the drivers' output back into rows and planes.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace drvtest {

using Bytes = std::vector<uint8_t>;

// PackBits from at, up to want bytes out; at moves past the code. nullopt on a broken code.
inline std::optional<Bytes> unpackBits(const Bytes& in, size_t& at, size_t want = SIZE_MAX) {
    Bytes out;
    while (at < in.size() && out.size() < want) {
        const int h = int8_t(in[at++]);
        if (h >= 0) {
            if (at + size_t(h) + 1 > in.size()) return std::nullopt;
            out.insert(out.end(), in.begin() + long(at), in.begin() + long(at) + h + 1);
            at += size_t(h) + 1;
        } else if (h != -128) {
            if (at >= in.size()) return std::nullopt;
            out.insert(out.end(), size_t(1 - h), in[at++]);
        } else {
            return std::nullopt;  // the encoders never write 0x80
        }
    }
    if (want != SIZE_MAX && out.size() != want) return std::nullopt;
    return out;
}

inline std::optional<Bytes> unpackBits(const Bytes& in) {
    size_t at = 0;
    return unpackBits(in, at);
}

inline std::optional<Bytes> unpackCount63(const Bytes& in) {
    Bytes out;
    for (size_t at = 0; at < in.size();) {
        const uint8_t b = in[at++];
        if (b < 0xC0) {
            out.push_back(b);
            continue;
        }
        if (at >= in.size() || b == 0xC0) return std::nullopt;
        out.insert(out.end(), size_t(b - 0xC0), in[at++]);
    }
    return out;
}

// CalComp run-length code from at, up to want bytes out; at moves past the code. nullopt on a
// broken code.
inline std::optional<Bytes> unpackCalcomp(const Bytes& in, size_t& at, size_t want = SIZE_MAX) {
    Bytes out;
    while (at < in.size() && out.size() < want) {
        const uint8_t c = in[at++];
        if (c == 0x00) {
            if (at + 3 > in.size() || !(in[at] & 0x80)) return std::nullopt;
            out.insert(out.end(), size_t(in[at] - 0x80) * 256 + in[at + 1], in[at + 2]);
            at += 3;
        } else if (c < 0x80) {
            if (at >= in.size()) return std::nullopt;
            out.insert(out.end(), size_t(c), in[at++]);
        } else {
            const size_t n = c - 0x80u;
            if (n < 2 || at + n > in.size()) return std::nullopt;
            out.insert(out.end(), in.begin() + long(at), in.begin() + long(at + n));
            at += n;
        }
    }
    if (want != SIZE_MAX && out.size() != want) return std::nullopt;
    return out;
}

inline std::optional<Bytes> unpackCalcomp(const Bytes& in) {
    size_t at = 0;
    return unpackCalcomp(in, at);
}

inline bool startsWith(const Bytes& in, size_t at, const std::string& text) {
    return at + text.size() <= in.size() &&
           std::equal(text.begin(), text.end(), in.begin() + long(at));
}

// A PCL raster stream: the plane count of "\x1b*r-%dU" (or the count given), then per row the
// "\x1b*b%dV" transfers and the "\x1b*b%dW" that ends the row, PackBits data after each; anything
// else before, between and after the rows is skipped up to the next escape. Planes of rowBytes x
// rows; nullopt when a transfer is broken or a row has the wrong number of planes.
struct Planes {
    int32_t count = 0;
    std::vector<Bytes> planes;  // each rows x rowBytes
    int32_t rows = 0;
};

inline std::optional<Planes> decodePcl(const Bytes& in, size_t rowBytes,
                                       int32_t planesDefault = 0) {
    Planes p;
    p.count = planesDefault;
    std::vector<Bytes> row;
    for (size_t at = 0; at < in.size();) {
        if (in[at] != 0x1b) {
            ++at;
            continue;
        }
        if (startsWith(in, at, "\x1b*r-")) {
            at += 4;
            int n = 0;
            while (at < in.size() && std::isdigit(in[at]))
                n = n * 10 + (in[at++] - '0');
            if (at >= in.size() || in[at] != 'U') return std::nullopt;
            p.count = n;
            p.planes.assign(size_t(n), Bytes());
            continue;
        }
        if (!startsWith(in, at, "\x1b*b") || at + 3 >= in.size() || !std::isdigit(in[at + 3])) {
            ++at;
            continue;
        }
        at += 3;
        size_t n = 0;
        while (at < in.size() && std::isdigit(in[at]))
            n = n * 10 + size_t(in[at++] - '0');
        if (at >= in.size()) return std::nullopt;
        const char kind = char(in[at++]);
        if (kind != 'V' && kind != 'W') continue;  // a skip or a mode
        if (at + n > in.size()) return std::nullopt;
        Bytes data(in.begin() + long(at), in.begin() + long(at + n));
        at += n;
        auto plain = n ? unpackBits(data) : Bytes(rowBytes, 0);
        if (!plain || plain->size() != rowBytes) return std::nullopt;
        row.push_back(*plain);
        if (kind == 'W') {
            if (int32_t(row.size()) != p.count) return std::nullopt;
            if (p.planes.size() != row.size()) p.planes.assign(row.size(), Bytes());
            for (size_t k = 0; k < row.size(); ++k)
                p.planes[k].insert(p.planes[k].end(), row[k].begin(), row[k].end());
            row.clear();
            ++p.rows;
        }
    }
    if (!row.empty()) return std::nullopt;
    return p;
}

// A separation of a DCS stream: "ZN", the 64-byte header, then PackBits rows up to the next "ZN"
// or "PG;"; rows that did not come are zeros.
struct DcsSeparation {
    uint8_t id;  // plane id + 1
    uint32_t width, height;
    Bytes raster;  // height x width / 8 bytes
};

inline std::optional<std::vector<DcsSeparation>> decodeDcs(const Bytes& in) {
    std::vector<DcsSeparation> out;
    size_t at = 0;
    while (at < in.size() && !startsWith(in, at, "ZN"))
        ++at;
    while (startsWith(in, at, "ZN")) {
        at += 2;
        if (at + 64 > in.size() || in[at + 1] != 5) return std::nullopt;
        DcsSeparation s;
        s.id = in[at];
        s.width = uint32_t(in[at + 12] | in[at + 13] << 8 | in[at + 14] << 16 | in[at + 15] << 24);
        s.height = uint32_t(in[at + 16] | in[at + 17] << 8 | in[at + 18] << 16 | in[at + 19] << 24);
        at += 64;
        const size_t rowBytes = (s.width + 31) / 32 * 4;
        for (uint32_t r = 0; r < s.height; ++r) {
            if (at >= in.size() || startsWith(in, at, "ZN") || startsWith(in, at, "PG;")) {
                s.raster.resize(size_t(s.height) * rowBytes, 0);
                break;
            }
            auto row = unpackBits(in, at, rowBytes);
            if (!row) return std::nullopt;
            s.raster.insert(s.raster.end(), row->begin(), row->end());
        }
        out.push_back(std::move(s));
    }
    if (!startsWith(in, at, "PG;")) return std::nullopt;
    return out;
}

// A row of planes of rowBytes, grown to hold row r.
inline void growPlanes(std::vector<Bytes>& planes, size_t count, size_t rowBytes, size_t rows) {
    if (planes.size() < count) planes.resize(count);
    for (Bytes& p : planes)
        if (p.size() < rows * rowBytes) p.resize(rows * rowBytes, 0);
}

// A Canon ESC ( stream: ESC ( A rows (length, letter, PackBits) into the plane of their letter
// K, C, M, Y at the current row; ESC ( e advances the row by its value (high byte first); other
// ESC ( and ESC [ commands are skipped by their length, single bytes (ESC @, form feed) passed.
inline std::optional<Planes> decodeCanon(const Bytes& in, size_t rowBytes) {
    Planes p;
    p.count = 4;
    size_t row = 0, rows = 0;
    const std::string letters = "KCMY";
    for (size_t at = 0; at < in.size();) {
        if (in[at] != 0x1b || at + 4 >= in.size() || (in[at + 1] != '(' && in[at + 1] != '[')) {
            ++at;
            continue;
        }
        const char command = char(in[at + 2]);
        const size_t length = size_t(in[at + 3] | in[at + 4] << 8);
        at += 5;
        if (in[at - 4] == '(' && command == 'A') {
            if (at >= in.size()) return std::nullopt;
            const size_t plane = letters.find(char(in[at++]));
            if (plane == std::string::npos || at + length > in.size()) return std::nullopt;
            const Bytes data(in.begin() + long(at), in.begin() + long(at + length));
            at += length;
            auto plain = length ? unpackBits(data) : Bytes(rowBytes, 0);
            if (!plain || plain->size() != rowBytes) return std::nullopt;
            rows = std::max(rows, row + 1);
            growPlanes(p.planes, 4, rowBytes, rows);
            std::copy(plain->begin(), plain->end(), p.planes[plane].begin() + long(row * rowBytes));
            continue;
        }
        if (at + length > in.size()) return std::nullopt;
        if (in[at - 4] == '(' && command == 'e' && length == 2)
            row += size_t(in[at] << 8 | in[at + 1]);
        at += length;
    }
    p.rows = int32_t(rows);
    return p;
}

// A CalComp page: the control block's lines, the binary records, and after each 00 04 record
// (its row length high byte first; headerSize bytes: 4, or 9 with the EcoGrafix's height) the
// run-length rows up to the end record 00 03 00 00 or the next 00 04 record. Rows of each 00 04
// record in order.
struct CalcompPage {
    std::vector<std::string> lines;
    std::vector<Bytes> records;  // the binary records before the rows, 00 04 included
    std::vector<std::vector<Bytes>> rows;
    bool ended = false;
};

inline std::optional<CalcompPage> decodeCalcomp(const Bytes& in, size_t headerSize) {
    CalcompPage page;
    const std::string begin = "&&&&CALCOMP DEVICE CONTROL\n", end = "^^^^END OF FILE\n";
    if (!startsWith(in, 0, begin)) return std::nullopt;
    size_t at = 0;
    while (true) {
        const size_t nl = size_t(std::find(in.begin() + long(at), in.end(), '\n') - in.begin());
        if (nl >= in.size()) return std::nullopt;
        page.lines.emplace_back(in.begin() + long(at), in.begin() + long(nl + 1));
        at = nl + 1;
        if (page.lines.back() == end) break;
    }
    // The record lengths by their code.
    const std::map<std::pair<uint8_t, uint8_t>, size_t> sizes = {
        {{0x02, 0x00}, 4}, {{0x00, 0x0A}, 3}, {{0x00, 0x08}, 3}, {{0x00, 0x0B}, 8}};
    size_t rowLength = 0;
    while (at + 1 < in.size()) {
        const std::pair<uint8_t, uint8_t> code{in[at], in[at + 1]};
        if (code == std::pair<uint8_t, uint8_t>{0x00, 0x03}) {
            if (at + 4 != in.size() || in[at + 2] || in[at + 3]) return std::nullopt;
            page.ended = true;
            return page;
        }
        if (code == std::pair<uint8_t, uint8_t>{0x00, 0x04}) {
            if (at + 4 > in.size()) return std::nullopt;
            rowLength = size_t(in[at + 2] << 8 | in[at + 3]);
            page.records.emplace_back(in.begin() + long(at), in.begin() + long(at + headerSize));
            at += headerSize;
            page.rows.emplace_back();
            continue;
        }
        if (page.rows.empty()) {
            auto it = sizes.find(code);
            if (it == sizes.end() || at + it->second > in.size()) return std::nullopt;
            page.records.emplace_back(in.begin() + long(at), in.begin() + long(at + it->second));
            at += it->second;
            continue;
        }
        if (code == std::pair<uint8_t, uint8_t>{0x00, 0x0B}) {
            page.records.emplace_back(in.begin() + long(at), in.begin() + long(at + 8));
            at += 8;
            continue;
        }
        auto row = unpackCalcomp(in, at, rowLength);
        if (!row) return std::nullopt;
        page.rows.back().push_back(*row);
    }
    return std::nullopt;
}

// An ESC/P 2 raster page of the Epson: ESC ( U the unit, ESC ( C the page length, ESC ( V the
// head's position, ESC r the colour (black 00, cyan 02, magenta 01, yellow 04 into planes 0 to
// 3), ESC . a pass of n PackBits rows of the nozzle pitch (its first density byte over the
// unit), ESC ( \ the odd pixels of a 1440-dpi sub-pass; CR ends a plane. Nozzle j of a pass at
// position P prints page row P + pitch x j - top; rows of half the dots hold every second
// pixel. Ink above or below the page is a fault.
struct EpsonPage {
    Planes planes;
    int32_t unit = 0, length = 0;
    std::vector<int32_t> positions;  // of every ESC ( V
    std::vector<int32_t> nozzles;    // rows of every ESC . pass
    int32_t shifted = 0;             // ESC ( \ commands
};

inline std::optional<EpsonPage> decodeEpson(const Bytes& in, size_t rowBytes, int32_t top) {
    EpsonPage e;
    e.planes.count = 4;
    int32_t position = 0, plane = -1;
    bool odd = false;
    const std::map<uint8_t, int32_t> colours = {{0x00, 0}, {0x02, 1}, {0x01, 2}, {0x04, 3}};
    for (size_t at = 0; at < in.size();) {
        const uint8_t c = in[at];
        if (c == '\r') {
            odd = false;
            plane = -1;
            ++at;
            continue;
        }
        if (c != 0x1b || at + 1 >= in.size()) {
            ++at;
            continue;
        }
        const uint8_t command = in[at + 1];
        if (command == '@') {
            at += 2;
        } else if (command == 'r') {
            if (at + 2 >= in.size() || !colours.count(in[at + 2])) return std::nullopt;
            plane = colours.at(in[at + 2]);
            at += 3;
        } else if (command == '(') {
            if (at + 4 >= in.size()) return std::nullopt;
            const uint8_t which = in[at + 2];
            const size_t length = size_t(in[at + 3] | in[at + 4] << 8);
            at += 5;
            if (at + length > in.size()) return std::nullopt;
            const uint8_t* q = &in[at];
            if (which == 'U') e.unit = q[0];
            if (which == 'C') e.length = q[0] | q[1] << 8;
            if (which == 'V') e.positions.push_back(position = q[0] | q[1] << 8);
            if (which == '\\') {
                odd = true;
                ++e.shifted;
            }
            at += length;
        } else if (command == '.') {
            if (at + 8 > in.size() || in[at + 2] != 1 || e.unit == 0 || plane < 0)
                return std::nullopt;
            const int32_t pitch = in[at + 3] / e.unit;
            const int32_t n = in[at + 5];
            const size_t dots = size_t(in[at + 6] | in[at + 7] << 8);
            const bool half = dots * 2 == rowBytes * 8;
            if (!half && dots != rowBytes * 8) return std::nullopt;
            at += 8;
            e.nozzles.push_back(n);
            for (int32_t j = 0; j < n; ++j) {
                auto row = unpackBits(in, at, dots / 8);
                if (!row) return std::nullopt;
                const int32_t y = position + pitch * j - top;
                const bool blank =
                    std::all_of(row->begin(), row->end(), [](uint8_t b) { return !b; });
                if (y < 0 || y >= e.length) {
                    if (!blank) return std::nullopt;
                    continue;
                }
                growPlanes(e.planes.planes, 4, rowBytes, size_t(e.length));
                uint8_t* target = e.planes.planes[size_t(plane)].data() + size_t(y) * rowBytes;
                if (!half) {
                    for (size_t k = 0; k < rowBytes; ++k)
                        target[k] |= (*row)[k];
                    continue;
                }
                for (size_t i = 0; i < dots; ++i)
                    if ((*row)[i / 8] & (0x80 >> (i % 8))) {
                        const size_t x = 2 * i + (odd ? 1 : 0);
                        target[x / 8] |= uint8_t(0x80 >> (x % 8));
                    }
            }
        } else {
            at += 2;
        }
    }
    e.planes.rows = e.length;
    growPlanes(e.planes.planes, 4, rowBytes, size_t(e.length));
    return e;
}

// A Mimaki page: ESC . rows (01, density and band height, the dot count, PackBits pairs) in the
// colour of the last ESC r (planes 0 to 3 as the Epson's) or ESC ( r (light cyan 01 02 or 00 05
// plane 4, light magenta 01 01 or 00 06 plane 5); CR ends a plane, LF a row. "MD" and "MP" with
// their values, ESC @ and the other ESC ( commands are passed.
inline std::optional<Planes> decodeMimaki(const Bytes& in, size_t rowBytes, size_t planeCount) {
    Planes p;
    p.count = int32_t(planeCount);
    size_t row = 0;
    int32_t plane = -1;
    growPlanes(p.planes, planeCount, rowBytes, 1);
    const std::map<uint8_t, int32_t> colours = {{0x00, 0}, {0x02, 1}, {0x01, 2}, {0x04, 3}};
    for (size_t at = 0; at < in.size();) {
        if (startsWith(in, at, "MD")) {
            at += 6;
            continue;
        }
        if (startsWith(in, at, "MP")) {
            at += 11;
            continue;
        }
        const uint8_t c = in[at];
        if (c == '\r' || c == '\n') {
            plane = -1;
            if (c == '\n') growPlanes(p.planes, planeCount, rowBytes, ++row + 1);
            ++at;
            continue;
        }
        if (c != 0x1b || at + 1 >= in.size()) {
            ++at;
            continue;
        }
        const uint8_t command = in[at + 1];
        if (command == 'r') {
            if (at + 2 >= in.size() || !colours.count(in[at + 2])) return std::nullopt;
            plane = colours.at(in[at + 2]);
            at += 3;
        } else if (command == '(') {
            if (at + 4 >= in.size()) return std::nullopt;
            const size_t length = size_t(in[at + 3] | in[at + 4] << 8);
            if (at + 5 + length > in.size()) return std::nullopt;
            if (in[at + 2] == 'r' && length == 2) {
                const int code = in[at + 5] << 8 | in[at + 6];
                plane = code == 0x0102 || code == 0x0005   ? 4
                        : code == 0x0101 || code == 0x0006 ? 5
                                                           : -1;
            }
            at += 5 + length;
        } else if (command == '.') {
            if (at + 8 > in.size() || in[at + 2] != 1 || in[at + 5] != 1 || plane < 0 ||
                size_t(plane) >= planeCount)
                return std::nullopt;
            const size_t dots = size_t(in[at + 6] | in[at + 7] << 8);
            if (dots != rowBytes * 8) return std::nullopt;
            at += 8;
            auto data = unpackBits(in, at, rowBytes);
            if (!data) return std::nullopt;
            std::copy(data->begin(), data->end(),
                      p.planes[size_t(plane)].begin() + long(row * rowBytes));
        } else {
            at += 2;
        }
    }
    p.rows = int32_t(row);
    for (Bytes& plane : p.planes)
        plane.resize(row * rowBytes);
    return p;
}

// A ColorCAMM page: reset, then per pass the HP-GL/2 ribbon selection and a one-bit PCL raster of
// PackBits rows, each ended by "\x1b*rC"; then the HP-GL/2 page end. The passes in their order,
// each its ribbon and rows (an empty row as zeros); nullopt when anything is out of place.
struct CammPass {
    int32_t ribbon = 0;
    int32_t resolution = 0;
    Bytes raster;
    int32_t rows = 0;
};
struct CammPage {
    std::vector<CammPass> passes;
    std::string end;  // the page end's move
};

inline std::optional<int32_t> number(const Bytes& in, size_t& at, char end) {
    size_t digits = 0;
    int32_t n = 0;
    for (; at < in.size() && std::isdigit(in[at]); ++at, ++digits)
        n = n * 10 + (in[at] - '0');
    if (!digits || at >= in.size() || in[at] != uint8_t(end)) return std::nullopt;
    ++at;
    return n;
}

inline bool expect(const Bytes& in, size_t& at, const std::string& text) {
    if (!startsWith(in, at, text)) return false;
    at += text.size();
    return true;
}

inline std::optional<CammPage> decodeColorCamm(const Bytes& in, size_t rowBytes) {
    using namespace std::string_literals;
    CammPage page;
    size_t at = 0;
    if (!expect(in, at,
                "\x1b%1A\x1b"
                "E"))
        return std::nullopt;
    while (true) {
        if (!expect(in, at, "\x1b%0B")) return std::nullopt;
        if (!expect(in, at, "PU;PA0,0;!CL")) break;
        CammPass pass;
        const auto ribbon = number(in, at, ';');
        if (!ribbon) return std::nullopt;
        pass.ribbon = *ribbon;
        if (!expect(in, at, "\x1b%1A\x1b*v6W\0\0\1\1\1\1"s) || !expect(in, at, "\x1b&a1N") ||
            !expect(in, at, "\x1b*v1a1b1c0I\x1b*v0a0b0c1I\x1b*t"))
            return std::nullopt;
        const auto resolution = number(in, at, 'R');
        if (!resolution || !expect(in, at, "\x1b*r1A\x1b*b2M")) return std::nullopt;
        pass.resolution = *resolution;
        while (expect(in, at, "\x1b*b")) {
            const auto n = number(in, at, 'W');
            if (!n || at + size_t(*n) > in.size()) return std::nullopt;
            const Bytes data(in.begin() + long(at), in.begin() + long(at) + *n);
            at += size_t(*n);
            const auto row = *n ? unpackBits(data) : Bytes(rowBytes, 0);
            if (!row || row->size() != rowBytes) return std::nullopt;
            pass.raster.insert(pass.raster.end(), row->begin(), row->end());
            ++pass.rows;
        }
        if (!expect(in, at, "\x1b*rC")) return std::nullopt;
        page.passes.push_back(pass);
    }
    for (const char* end : {"PU;PG;", "PU;PA0,0;"})
        if (startsWith(in, at, end)) page.end = end;
    if (page.end.empty() || at + page.end.size() != in.size()) return std::nullopt;
    return page;
}

// A GC1300 page: per pass the 40-byte header ("GRAPHTEC", height and width high byte first, the
// 16-character prompt), the 128-byte parameter block (row bytes at 66), the inverted rows in runs
// of at most 63 and "F0,". Rows come back as ink; nullopt when anything is out of place.
struct Gc1300Pass {
    std::string prompt;
    int32_t width = 0, height = 0;
    Bytes header, block;
    Bytes raster;  // height x width / 8
};

inline std::optional<std::vector<Gc1300Pass>> decodeGc1300(const Bytes& in) {
    std::vector<Gc1300Pass> passes;
    for (size_t at = 0; at < in.size();) {
        if (!startsWith(in, at, "GRAPHTEC") || at + 168 > in.size()) return std::nullopt;
        Gc1300Pass p;
        p.header.assign(in.begin() + long(at), in.begin() + long(at) + 40);
        p.block.assign(in.begin() + long(at) + 40, in.begin() + long(at) + 168);
        at += 168;
        p.height = p.header[10] << 8 | p.header[11];
        p.width = p.header[12] << 8 | p.header[13];
        p.prompt.assign(p.header.begin() + 24, p.header.end());
        const size_t rowBytes = size_t(p.block[66] | p.block[67] << 8);
        const size_t want = rowBytes * size_t(p.height);
        while (p.raster.size() < want) {
            if (at >= in.size()) return std::nullopt;
            const uint8_t b = in[at++];
            if (b < 0xC0) {
                p.raster.push_back(b);
                continue;
            }
            if (at >= in.size() || b == 0xC0) return std::nullopt;
            p.raster.insert(p.raster.end(), size_t(b - 0xC0), in[at++]);
        }
        if (p.raster.size() != want || !expect(in, at, "F0,")) return std::nullopt;
        for (uint8_t& b : p.raster)
            b ^= 0xFF;
        passes.push_back(p);
    }
    return passes;
}

// A DuraChrome page: the job header (ESC F, width and height high byte first, 01, planes, mode,
// name, ESC O, 15 ink bytes), blocks (ESC 4, rows, per plane ESC 2, ink, ESC 1 00 00, columns,
// length and the PackBits columns, 0D; then 0A) and the job end ESC 5 00 7F ESC :. The blocks'
// rows are put back into planes of width / 8 bytes a row; nullopt when anything is out of place.
struct DuraBlock {
    int32_t rows = 0, columns = 0;
    std::vector<int32_t> inks;
    bool blankBeyondRows = true;  // no dot in the rows the block does not announce
};
struct DuraPage {
    int32_t width = 0, height = 0, planeCount = 0, mode = 0;
    std::string name;  // the 8 name bytes
    Bytes inks;        // the 15 ink bytes
    std::vector<DuraBlock> blocks;
    std::vector<Bytes> planes;
    int32_t rows = 0;
};

inline std::optional<DuraPage> decodeDuraChrome(const Bytes& in) {
    using namespace std::string_literals;
    DuraPage page;
    size_t at = 0;
    if (!expect(in, at,
                "\x1b"
                "F") ||
        at + 31 > in.size())
        return std::nullopt;
    page.width = in[at] << 8 | in[at + 1];
    page.height = in[at + 2] << 8 | in[at + 3];
    if (in[at + 4] != 1) return std::nullopt;
    page.planeCount = in[at + 5];
    page.mode = in[at + 6];
    page.name.assign(in.begin() + long(at) + 7, in.begin() + long(at) + 15);
    at += 15;
    if (!expect(in, at,
                "\x1b"
                "O"))
        return std::nullopt;
    page.inks.assign(in.begin() + long(at), in.begin() + long(at) + 15);
    at += 15;
    const size_t rowBytes = size_t(page.width + 7) / 8;
    page.planes.assign(size_t(page.planeCount), Bytes());
    while (expect(in, at,
                  "\x1b"
                  "4")) {
        if (at + 2 > in.size()) return std::nullopt;
        DuraBlock block;
        block.rows = in[at] << 8 | in[at + 1];
        at += 2;
        for (auto& plane : page.planes)
            plane.resize(size_t(page.rows + block.rows) * rowBytes);
        for (int32_t v = 0; v < page.planeCount; ++v) {
            if (!expect(in, at,
                        "\x1b"
                        "2") ||
                at + 1 > in.size())
                return std::nullopt;
            block.inks.push_back(in[at++]);
            if (!expect(in, at,
                        "\x1b"
                        "1\0\0"s) ||
                at + 5 > in.size())
                return std::nullopt;
            block.columns = in[at] << 8 | in[at + 1];
            const size_t n = size_t(in[at + 2]) << 16 | size_t(in[at + 3]) << 8 | in[at + 4];
            at += 5;
            if (at + n > in.size()) return std::nullopt;
            const Bytes code(in.begin() + long(at), in.begin() + long(at + n));
            at += n;
            const size_t want = size_t(block.columns) * 160;
            const auto columns = n ? unpackBits(code) : Bytes();
            if (!columns || columns->size() != want || !expect(in, at, "\r")) return std::nullopt;
            for (int32_t c = 0; c < block.columns; ++c) {
                const int32_t x = block.columns - 1 - c;
                for (int32_t s = 0; s < 1280; ++s) {
                    if (!((*columns)[size_t(c) * 160 + size_t(s / 8)] & (1 << (s % 8)))) continue;
                    if (s >= block.rows || size_t(x / 8) >= rowBytes) {
                        block.blankBeyondRows = false;
                        continue;
                    }
                    page.planes[size_t(v)][size_t(page.rows + s) * rowBytes + size_t(x / 8)] |=
                        uint8_t(0x80 >> (x % 8));
                }
            }
        }
        if (!expect(in, at, "\n")) return std::nullopt;
        page.rows += block.rows;
        page.blocks.push_back(block);
    }
    if (!expect(in, at,
                "\x1b"
                "5\0\x7f\x1b:"s) ||
        at != in.size())
        return std::nullopt;
    return page;
}

// A SummaChrome stream: per send of a plane's segment an optional 0C 0D and 17-byte segment
// header, 0F and the ink, per swath 0E, records of 1F, n and n PackBits bytes of a 92-byte swath
// row, and 10; then an optional 11. nullopt when anything is out of place.
struct SummaSend {
    Bytes header;  // empty when none came
    int32_t ink = 0;
    std::vector<std::vector<Bytes>> swaths;  // the swath rows of each swath
    bool ended = false;                      // 11 came
};

inline std::optional<std::vector<SummaSend>> decodeSummaChrome(const Bytes& in) {
    std::vector<SummaSend> sends;
    for (size_t at = 0; at < in.size();) {
        SummaSend send;
        if (expect(in, at, "\x0c\x0d")) {
            if (at + 17 > in.size()) return std::nullopt;
            send.header.assign(in.begin() + long(at), in.begin() + long(at) + 17);
            at += 17;
        }
        if (!expect(in, at, "\x0f") || at >= in.size()) return std::nullopt;
        send.ink = in[at++];
        while (expect(in, at, "\x0e")) {
            std::vector<Bytes> rows;
            while (expect(in, at, "\x1f")) {
                if (at >= in.size()) return std::nullopt;
                const size_t n = in[at++];
                if (at + n > in.size()) return std::nullopt;
                const Bytes code(in.begin() + long(at), in.begin() + long(at + n));
                at += n;
                const auto row = unpackBits(code);
                if (!row || row->size() != 92) return std::nullopt;
                rows.push_back(*row);
            }
            if (!expect(in, at, "\x10")) return std::nullopt;
            send.swaths.push_back(rows);
        }
        send.ended = expect(in, at, "\x11");
        sends.push_back(send);
    }
    return sends;
}

}  // namespace drvtest
