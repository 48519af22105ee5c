// Grafitronic logos: the detector, arcs into inner points (steps, short sweeps, full circles,
// smooth junctions), polylines and curves, loops that stage nothing or only their start, the
// box and reference size, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>

#include "codecs/contour_codec.h"
#include "conv_fixture.h"
#include "core/contour_file.h"
#include "exchange/ui/bitmap_picture.h"
#include "font_output.h"
#include "fontconv/conv_queue.h"
#include "fontconv/grafitronic.h"
#include "foreign_outlines.h"
#include "scratch_temp.h"

namespace {

using kaltest::Bytes;
using kaltest::gtArc;
using kaltest::GtLoop;
using kaltest::gtPolyline;
using kaltest::writeBytes;

constexpr float kPi = std::numbers::pi_v<float>;

struct Logo {
    ContourFileHeader header{};
    std::vector<CompactPoint> points;
    std::vector<ContourLoopRecord> loops;
};

// Converts the bytes in a scratch folder; the logo as written, or nothing when it failed.
std::optional<Logo> convert(const Bytes& bytes) {
    ScratchTemp temp;
    const std::string src = temp.base + "/src", out = temp.base + "/out";
    std::filesystem::create_directories(src);
    std::filesystem::create_directories(out);
    writeBytes(src + "/LOGO.GT", bytes);
    const int rc = conv_convertFile(src.c_str(), out.c_str(), "LOGO.GT", "LOGO",
                                    CONV_TYPE_GRAFITRONIC, nullptr, nullptr);
    const size_t files = size_t(std::distance(std::filesystem::directory_iterator(out),
                                              std::filesystem::directory_iterator()));
    EXPECT_EQ(files, rc == CONV_OK ? 1u : 0u);
    if (rc != CONV_OK) return std::nullopt;
    const std::string file = kaltest::readFile(out + "/LOGO.LGO");
    ContourFileInfo info{};
    EXPECT_EQ(contour_readInfo((out + "/LOGO.LGO").c_str(), &info), 0);
    const auto* d = reinterpret_cast<const uint8_t*>(file.data());
    Logo logo;
    logo.header = cfile_decodeHeader(d);
    for (int32_t i = 0; i < logo.header.pointCount; ++i)
        logo.points.push_back(cfile_decodeCompactPoint(d + 128 + size_t(i) * 10));
    for (int l = 0; l < logo.header.loopCount; ++l)
        logo.loops.push_back(
            cfile_decodeLoopRecord(d + logo.header.loopTableOffset + size_t(l) * 40));
    return logo;
}

double degrees(const CompactPoint& p) {
    return std::atan2(double(p.y), double(p.x)) * 180 / std::numbers::pi;
}

}  // namespace

TEST(Grafitronic, Detector) {
    ScratchTemp temp;
    const Bytes good = kaltest::grafitronicLogo({{gtPolyline({{0, 0}, {1, 1}})}});
    Bytes two = good, one = good;
    two[7] = 2;
    one[1] = 0;
    kaltest::expectDetected(conv_grafitronicLogoDetect, temp.base,
                            {{"good", good, 1}, {"byte7", two, 0}, {"byte1", one, 0}});
    EXPECT_EQ(conv_detectType((temp.base + "/good").c_str()), CONV_TYPE_GRAFITRONIC);
}

TEST(Grafitronic, ArcsBecomeInnerPoints) {
    // A quarter turn growing from 0 degrees (negative radius): 6 inner points.
    auto quarter = convert(kaltest::grafitronicLogo({{gtArc(10, 0, 0, 10, 0, 0, -10, kPi / 2)}}));
    ASSERT_TRUE(quarter);
    ASSERT_EQ(quarter->points.size(), 8u);
    EXPECT_EQ(quarter->points[0].code, 1);
    EXPECT_EQ(quarter->points[7].code, 2);
    EXPECT_NEAR(degrees(quarter->points[1]), 2.0, 1e-3);
    for (size_t k = 1; k <= 6; ++k) {
        EXPECT_EQ(quarter->points[k].code, 5) << k;
        EXPECT_NEAR(std::hypot(quarter->points[k].x, quarter->points[k].y), 10, 1e-4);
        if (k > 1) {
            EXPECT_NEAR(degrees(quarter->points[k]) - degrees(quarter->points[k - 1]), 14.33, 0.01);
        }
    }
    // A short sweep: one point at half of it; a positive radius turns the other way.
    auto shortArc = convert(kaltest::grafitronicLogo({{gtArc(10, 0, 0, 10, 0, 0, 10, 0.05f)}}));
    ASSERT_TRUE(shortArc);
    ASSERT_EQ(shortArc->points.size(), 3u);
    EXPECT_NEAR(degrees(shortArc->points[1]), -0.025 * 180 / std::numbers::pi, 1e-3);
    // A full circle: its inner points are those of a closed spline.
    auto circle =
        convert(kaltest::grafitronicLogo({{gtArc(10, 0, 10, 0, 0, 0, -10, 6.28318530718f)}}));
    ASSERT_TRUE(circle);
    ASSERT_EQ(circle->points.size(), 26u);
    for (size_t k = 1; k < 25; ++k)
        EXPECT_EQ(circle->points[k].code, 4) << k;
}

TEST(Grafitronic, SmoothJunctionsOfArcs) {
    // The second arc starts within 10 degrees of where the first ended: both junction points
    // become spline points; at exactly the same place the second is dropped.
    for (float y : {10.01f, 10.0f}) {
        auto logo = convert(kaltest::grafitronicLogo(
            {{gtArc(10, 0, 0, 10, 0, 0, -10, kPi / 2), gtArc(0, y, -10, 0, 0, 0, -10, kPi / 2)}}));
        ASSERT_TRUE(logo);
        const std::vector<CompactPoint>& p = logo->points;
        ASSERT_EQ(p.size(), y == 10.0f ? 15u : 16u) << y;
        EXPECT_EQ(p[7].code, 5);
        EXPECT_EQ(p[7].y, 10.0f);
        if (y != 10.0f) {
            EXPECT_EQ(p[8].code, 5);
            EXPECT_EQ(p[8].y, y);
        }
    }
    // Forty degrees apart: corners.
    auto corner = convert(kaltest::grafitronicLogo(
        {{gtArc(10, 0, 0, 10, 0, 0, -10, kPi / 2), gtArc(-5, 5, -10, 0, 0, 0, -10, kPi / 4)}}));
    ASSERT_TRUE(corner);
    EXPECT_EQ(corner->points[7].code, 2);
    EXPECT_EQ(corner->points[8].code, 2);
}

class GrafitronicFile : public ConvTest {};

TEST_F(GrafitronicFile, LoopsBoxAndPreview) {
    conv_setLogoPreview(bmp_writeLogoPreview);
    kaltest::GtSegment curve{6, {{1, 1}, {2, 2}, {30, 5}, {31, 6}, {32, 7}, {33, 8}}, {}};
    kaltest::GtSegment other{9, {{50, 50}, {60, 60}}, {}};
    const Bytes bytes = kaltest::grafitronicLogo({
        {gtPolyline({{99, 99}})},  // its start only: gone behind the next loop
        {gtPolyline({{12.5f, -3.25f}, {20, -3.25f}, {20, -3.25f}, {20, 4}}), curve},
        {other},  // stages nothing
        {gtPolyline({{0, 0}, {5, 0}, {5, 5}, {0, 0}})},
    });
    writeBytes(srcDir() + "SIGNET.GT", bytes);
    const std::string logos = base + "/logos";
    ASSERT_EQ(conv_convertFile(srcDir().c_str(), logos.c_str(), "SIGNET.GT", "SIGNET",
                               CONV_TYPE_GRAFITRONIC, nullptr, nullptr),
              CONV_OK);
    const std::string file = kaltest::readFile(logos + "/SIGNET.LGO");
    const auto* d = reinterpret_cast<const uint8_t*>(file.data());
    const ContourFileHeader h = cfile_decodeHeader(d);
    ASSERT_EQ(h.loopCount, 2);
    ASSERT_EQ(h.pointCount, 5 + 4);
    const CompactPoint first = cfile_decodeCompactPoint(d + 128);
    EXPECT_EQ(first.code, 1);
    EXPECT_EQ(first.x, 12.5f);
    EXPECT_EQ(first.y, -3.25f);
    // The repeated polyline point kept once; the curve from its third item, its item c - 3 a
    // corner in the loop's last segment, its last two items left out.
    const int16_t codes[] = {1, 2, 2, 5, 2};
    const float xs[] = {12.5f, 20, 20, 30, 31};
    for (size_t k = 0; k < 5; ++k) {
        const CompactPoint p = cfile_decodeCompactPoint(d + 128 + k * 10);
        EXPECT_EQ(p.code, codes[k]) << k;
        EXPECT_EQ(p.x, xs[k]) << k;
    }
    const ContourLoopRecord r0 = cfile_decodeLoopRecord(d + h.loopTableOffset);
    const ContourLoopRecord r1 = cfile_decodeLoopRecord(d + h.loopTableOffset + 40);
    EXPECT_EQ(r0.offset, 128);
    EXPECT_EQ(r0.pointCount, 5);
    EXPECT_EQ(r1.offset, 128 + 50);
    EXPECT_EQ(r1.pointCount, 4);
    EXPECT_EQ(h.minX, 0.0f);
    EXPECT_EQ(h.minY, -3.25f);
    EXPECT_EQ(h.maxX, 31.0f);
    EXPECT_EQ(h.maxY, 6.0f);
    EXPECT_EQ(h.refWidth, 31.0f);
    EXPECT_EQ(h.refHeight, 9.25f);
    EXPECT_GT(h.previewSize, 0);
    EXPECT_EQ(size_t(h.previewOffset) + size_t(h.previewSize), file.size());
    conv_setLogoPreview(nullptr);
}

TEST(Grafitronic, DamagedFiles) {
    const GtLoop box = {gtPolyline({{0, 0}, {5, 0}, {5, 5}, {0, 0}})};
    kaltest::GtSegment minusItems = gtPolyline({}), manyItems = gtPolyline({{1, 1}});
    minusItems.count = -1;
    manyItems.count = 32767;
    const struct {
        const char* name;
        Bytes bytes;
        int points;  // -1: the file fails
    } cases[] = {
        {"sweep 1e30", kaltest::grafitronicLogo({{gtArc(10, 0, 0, 10, 0, 0, -10, 1e30f)}}), 2},
        {"sweep NaN", kaltest::grafitronicLogo({{gtArc(10, 0, 0, 10, 0, 0, -10, NAN)}}), 2},
        {"sweep -7", kaltest::grafitronicLogo({{gtArc(10, 0, 0, 10, 0, 0, -10, -7)}}), 2},
        {"segments -1", kaltest::grafitronicLogo({box}, -100000, -1), 0},
        {"segments 32767", kaltest::grafitronicLogo({box}, -100000, 32767), -1},
        {"items -1", kaltest::grafitronicLogo({{minusItems}, box}), 4},
        {"items 32767", kaltest::grafitronicLogo({{manyItems}, box}), -1},
        {"loops -1", kaltest::grafitronicLogo({box}, -1), 0},
        {"loops 32767", kaltest::grafitronicLogo({box}, 32767), -1},
        {"short", Bytes(100, 1), -1},
    };
    for (const auto& c : cases) {
        const auto logo = convert(c.bytes);
        EXPECT_EQ(logo ? int(logo->points.size()) : -1, c.points) << c.name;
    }
}
