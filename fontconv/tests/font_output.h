// What the tests of the foreign converters share: writing a generated file, and a written font
// file taken apart into its header, records, kerning table and points.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/fnt_codec.h"

namespace kaltest {

inline void writeBytes(const std::string& path, const std::vector<uint8_t>& b) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A detector's answer for files of these bytes, each written into dir under its name.
struct DetectCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int16_t claimed;
};
inline void expectDetected(int16_t (*detect)(const char*), const std::string& dir,
                           const std::vector<DetectCase>& cases) {
    for (const DetectCase& c : cases) {
        const std::string path = dir + "/" + c.name;
        writeBytes(path, c.bytes);
        EXPECT_EQ(detect(path.c_str()), c.claimed) << c.name;
    }
}

struct DecodedFont {
    FntHeader header;
    FntCharTable records;
    FntKerningTable kerning;
    std::vector<FntPoint> points;
};

inline DecodedFont decodeFont(const std::vector<uint8_t>& file) {
    DecodedFont d{};
    d.header = fnt_decodeHeader(file.data());
    fnt_decodeCharTable(file.data() + d.header.charTableOffset, &d.records);
    std::memcpy(&d.kerning, file.data() + d.header.kerningOffset, FNT_KERNING_SIZE);
    for (size_t at = d.header.pointOffset; at + FNT_POINT_SIZE <= file.size(); at += FNT_POINT_SIZE)
        d.points.push_back(fnt_decodePoint(file.data() + at));
    return d;
}

}  // namespace kaltest
