// Decoders of the printers' row codes and byte streams, written from the printers' descriptions,
// that read the drivers' output back into rows and planes.
#pragma once

#include <cstdint>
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

inline std::optional<Bytes> unpackCalcomp(const Bytes& in) {
    Bytes out;
    for (size_t at = 0; at < in.size();) {
        const uint8_t c = in[at++];
        if (c == 0x00) {
            if (at + 3 > in.size() || !(in[at] & 0x80)) return std::nullopt;
            const size_t n = size_t(in[at] - 0x80) * 256 + in[at + 1];
            out.insert(out.end(), n, in[at + 2]);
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
    return out;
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

}  // namespace drvtest
