// The row encoders: their examples byte for byte, round trips of random rows within the worst
// cases, and PackBits strips read back by libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <filesystem>
#include <random>

#include "rip/drivers/drv_shared.h"
#include "rip/tests/drv_decoders.h"

namespace {

using drvtest::Bytes;

Bytes repeat(size_t n, uint8_t b) {
    return Bytes(n, b);
}

// worstOf, encode and decode each switch on this, and the random-row test lists its values by
// hand, so a new code needs an entry in all four.
enum class Code { PackBits, Pairs, Count63, Calcomp };

size_t worstOf(Code c, size_t n) {
    switch (c) {
        case Code::PackBits:
            return drv_packBitsWorst(n);
        case Code::Pairs:
            return drv_packBitsPairsWorst(n);
        case Code::Count63:
            return drv_rleCount63Worst(n);
        case Code::Calcomp:
            return drv_calcompRleWorst(n);
    }
    return 0;
}

// The code of the row in a buffer exactly as large as the worst case, so that the sanitiser sees
// any write beyond it.
Bytes encode(Code c, const Bytes& row) {
    std::vector<uint8_t> out(worstOf(c, row.size()));
    const std::span<uint8_t> dst(out);
    int32_t n = 0;
    switch (c) {
        case Code::PackBits:
            n = drv_packBits(dst, row);
            break;
        case Code::Pairs:
            n = drv_packBitsPairs(dst, row);
            break;
        case Code::Count63:
            n = drv_rleCount63(dst, row);
            break;
        case Code::Calcomp:
            n = drv_calcompRle(dst, row);
            break;
    }
    // The encoder's result is the number of bytes it wrote. Cast to size_t, a negative result
    // becomes a huge size and resize throws, so it cannot pass for a short code.
    out.resize(size_t(n));
    return out;
}

// One reader serves both PackBits encoders: they differ in where they break out a run, not in the
// format they write.
std::optional<Bytes> decode(Code c, const Bytes& code) {
    switch (c) {
        case Code::PackBits:
        case Code::Pairs:
            return drvtest::unpackBits(code);
        case Code::Count63:
            return drvtest::unpackCount63(code);
        case Code::Calcomp:
            return drvtest::unpackCalcomp(code);
    }
    return std::nullopt;
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Counts up from 0 and wraps after 0xFF, so no two neighbours are equal and an encoder finds no
// run: distinct(129) is 0x00 to 0x80.
Bytes distinct(size_t n) {
    Bytes out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = uint8_t(i);
    return out;
}

TEST(DrvEncoders, ChooseRunsAsTheCodesDemand) {
    // In PackBits a header up to 0x7F stands before that many plus one literal bytes, one above
    // 0x80 before a byte repeated 257 minus header times. So 300 zeros become 128 + 128 + 44, the
    // last with header 0xD5 (257 - 44 = 213). A pair after a literal stays in it; Pairs breaks it
    // out all the same: 02 61 62 62 against 00 61 FF 62.
    struct Case {
        Code code;
        Bytes in, out;
    };
    // Count63 writes 0xC0 plus the count, at most 63, before a repeated byte. A single 0xC0 would
    // read as a count, so it goes out as a run of one, C1 C0. Calcomp puts 0x80 plus the count
    // before up to 127 literals and the bare count before a run. A long run has 00 and two bytes,
    // high byte first with the top bit set: 300 is 0x012C, sent as 81 2C.
    const Case cases[] = {
        {Code::PackBits, {0x61, 0x62, 0x63}, {0x02, 0x61, 0x62, 0x63}},
        {Code::PackBits, {0x61, 0x61, 0x62}, {0xFF, 0x61, 0x00, 0x62}},
        {Code::PackBits, {0x61, 0x62, 0x62, 0x63}, {0x03, 0x61, 0x62, 0x62, 0x63}},
        {Code::PackBits, {0x61, 0x62, 0x62, 0x62, 0x63}, {0x00, 0x61, 0xFE, 0x62, 0x00, 0x63}},
        {Code::PackBits, repeat(300, 0), {0x81, 0x00, 0x81, 0x00, 0xD5, 0x00}},
        {Code::PackBits, {0x7E}, {0x00, 0x7E}},
        {Code::PackBits, {}, {}},
        {Code::PackBits, {0x61, 0x62, 0x62}, {0x02, 0x61, 0x62, 0x62}},
        {Code::PackBits, repeat(129, 0x33), {0x81, 0x33, 0x00, 0x33}},
        {Code::PackBits, repeat(64, 0), {0xC1, 0x00}},
        {Code::PackBits, cat({distinct(129), {0x80}}),
         cat({{0x7F}, distinct(128), {0x01, 0x80, 0x80}})},
        {Code::Pairs, {0x61, 0x62, 0x62}, {0x00, 0x61, 0xFF, 0x62}},
        {Code::Pairs,
         {0x78, 0x61, 0x61, 0x62, 0x62, 0x63, 0x63},
         {0x00, 0x78, 0xFF, 0x61, 0xFF, 0x62, 0xFF, 0x63}},
        {Code::Pairs, repeat(129, 0x33), {0x81, 0x33, 0x00, 0x33}},
        {Code::Pairs, {0x61, 0x62, 0x63}, {0x02, 0x61, 0x62, 0x63}},
        {Code::Count63, {0x61, 0x61, 0x62}, {0xC2, 0x61, 0x62}},
        {Code::Count63, repeat(64, 0x05), {0xFF, 0x05, 0x05}},
        {Code::Count63, {0xC0, 0x10}, {0xC1, 0xC0, 0x10}},
        {Code::Calcomp, {0x61, 0x62, 0x63}, {0x83, 0x61, 0x62, 0x63}},
        {Code::Calcomp, {0x61, 0x62, 0x62}, {0x01, 0x61, 0x02, 0x62}},
        {Code::Calcomp, repeat(300, 0), {0x00, 0x81, 0x2C, 0x00}},
        {Code::Calcomp, distinct(127), cat({{0xFF}, distinct(127)})},
        {Code::Calcomp, repeat(32768, 0x44), {0x00, 0xFF, 0xFF, 0x44, 0x01, 0x44}},
        {Code::Calcomp, {0xFF, 0xFF, 0x01}, {0x02, 0xFF, 0x01, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "code " << int(c.code) << ", " << c.in.size() << " bytes");
        EXPECT_EQ(encode(c.code, c.in), c.out);
    }
}

TEST(DrvEncoders, InkTestsAndInversion) {
    Bytes row = {0x00, 0x00, 0x10, 0x00};
    EXPECT_EQ(drv_rowHasInk(row), 1);
    EXPECT_EQ(drv_rowHasInk(Bytes(8, 0)), 0);
    EXPECT_EQ(drv_invertRow(row), 1);
    EXPECT_EQ(row, (Bytes{0xFF, 0xFF, 0xEF, 0xFF}));
    Bytes blank(5, 0);
    // The result tells whether the row had ink before the inversion: a blank row gives 0 although
    // it is left full of 0xFF.
    EXPECT_EQ(drv_invertRow(blank), 0);
    EXPECT_EQ(blank, Bytes(5, 0xFF));
}

// Runs of every length around the codes' limits between stretches of noise.
Bytes randomRow(std::mt19937& rng) {
    // Length 0 is allowed, so empty rows are encoded too. Calcomp's limit of 32767 for a run is
    // out of reach here; the table of examples covers it.
    const size_t length = std::uniform_int_distribution<size_t>(0, 5000)(rng);
    Bytes row;
    std::uniform_int_distribution<int> byte(0, 255), kind(0, 3), run(1, 300);
    while (row.size() < length) {
        const size_t n = std::min(length - row.size(), size_t(run(rng)));
        switch (kind(rng)) {
            case 0:
                row.insert(row.end(), n, uint8_t(byte(rng)));
                break;
            case 1:  // pairs, the worst for two of the codes
                for (size_t i = 0; i < n; ++i)
                    row.push_back(uint8_t(i / 2 % 3 + (i % 2 ? 0 : 0x40)));
                break;
            // Kinds 2 and 3 both land here. One byte in four on average is masked to 0 or 1, which
            // leaves short repeats among the noise.
            default:
                for (size_t i = 0; i < n; ++i)
                    row.push_back(uint8_t(byte(rng) & (kind(rng) ? 0xFF : 0x01)));
        }
    }
    return row;
}

TEST(DrvEncoders, RandomRowsComeBackWithinTheWorstCase) {
    // The fixed seed lets the row number in a failure message name the same row on the next run
    // with the same standard library.
    std::mt19937 rng(20261218);
    for (int i = 0; i < 10000; ++i) {
        const Bytes row = randomRow(rng);
        for (Code c : {Code::PackBits, Code::Pairs, Code::Count63, Code::Calcomp}) {
            const Bytes code = encode(c, row);
            // encode resizes to the reported length and would grow the vector if that passed the
            // bound, so the length needs its own check.
            ASSERT_LE(code.size(), worstOf(c, row.size()));
            const auto back = decode(c, code);
            ASSERT_TRUE(back.has_value()) << "code " << int(c) << ", row " << i;
            ASSERT_EQ(*back, row) << "code " << int(c) << ", row " << i;
        }
    }
    // The worst cases are reached.
    Bytes triples;
    for (int i = 0; i < 300; ++i)
        triples.insert(triples.end(), {0x61, 0x61, 0x62});
    // Each 61 61 62 becomes FF 61 00 62, four bytes for three: 900 bytes give 1200.
    EXPECT_EQ(encode(Code::Pairs, triples).size(), 4 * triples.size() / 3);
    // Without a run the row is two literals of 128 bytes with a header each, 258 bytes in all.
    EXPECT_EQ(encode(Code::PackBits, distinct(256)).size(), drv_packBitsWorst(256));
}

// libtiff, a decoder of its own, reads PackBits strips back.
TEST(DrvEncoders, PackBitsStripsReadBackThroughLibtiff) {
    const std::string path = ::testing::TempDir() + "/drv_packbits.tif";
    constexpr uint32_t width = 800, rows = 40;
    std::mt19937 rng(7);
    std::vector<Bytes> plain;
    TIFF* out = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(out, TIFFTAG_IMAGELENGTH, rows);
    TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // With one row per strip the strip number is the row number, which the raw writes below rely
    // on.
    TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, 1);
    for (uint32_t r = 0; r < rows; ++r) {
        Bytes row;
        while (row.size() < width / 8) {
            const Bytes more = randomRow(rng);
            row.insert(row.end(), more.begin(), more.end());
        }
        row.resize(width / 8);
        Bytes code = encode(Code::PackBits, row);
        // A raw strip is stored as given, so the file holds the encoder's own bytes and libtiff's
        // PackBits decoder meets them in the scanline reads below.
        ASSERT_EQ(TIFFWriteRawStrip(out, r, code.data(), tmsize_t(code.size())),
                  tmsize_t(code.size()));
        plain.push_back(row);
    }
    TIFFClose(out);
    TIFF* in = TIFFOpen(path.c_str(), "r");
    ASSERT_NE(in, nullptr);
    Bytes row(width / 8);
    for (uint32_t r = 0; r < rows; ++r) {
        ASSERT_EQ(TIFFReadScanline(in, row.data(), r), 1);
        EXPECT_EQ(row, plain[r]) << "row " << r;
    }
    TIFFClose(in);
    std::filesystem::remove(path);
}

}  // namespace
