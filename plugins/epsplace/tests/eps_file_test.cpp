// Reading EPS files and drawing them, against a host that records what the plug-in asks of it.
#include "plugins/epsplace/eps_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/messages.h"
#include "exchange/bitmap_records.h"
#include "kal_test.h"
#include "plugins/framework/plugin_framework.h"
#include "shell/plugin_abi.h"

// The routines run here without the plug-in's handlers.
const PfPlugin pf_plugin{};

namespace {

// What the recording host answers and what it saw.
struct Host {
    double resolution[2] = {11.811023622, 11.811023622};
    double area[2] = {300, 200};
    int16_t rotate = 0, mirror = 0;
    // The preview's bands: rows each, and whether they come from the top.
    std::vector<int32_t> bands;
    bool topDown = false;
    size_t nextBand = 0;
    std::string output;  // what reached the printer; lines end with CR LF
    std::vector<std::vector<double>> placements;
    int images = 0;  // handed out and not yet freed
};
Host* gHost = nullptr;

int32_t hostService(int32_t code, intptr_t p1, intptr_t p2) {
    Host& h = *gHost;
    switch (code) {
        case SVC_MEM_ALLOC:
            *reinterpret_cast<void**>(p1) = std::calloc(1, size_t(p2));
            return 0;
        case SVC_MEM_FREE:
            std::free(reinterpret_cast<void*>(p1));
            return 0;
        case SVC_OUT_WRITE_RAW: {
            const char* bytes = reinterpret_cast<const char*>(p1);
            h.output += p2 == 0 ? std::string(bytes) + "\r\n" : std::string(bytes, size_t(p2));
            return 0;
        }
        case SVC_PRINT_EPS_BEGIN:
            h.output += "<begin>\r\n";
            return 0;
        case SVC_PRINT_EPS_END:
            h.output += "<end>\r\n";
            return 0;
        case SVC_JOB_RESOLUTION:
            *reinterpret_cast<double*>(p1) = h.resolution[0];
            *reinterpret_cast<double*>(p2) = h.resolution[1];
            return 0;
        case SVC_JOB_AREA:
            *reinterpret_cast<double*>(p1) = h.area[0];
            *reinterpret_cast<double*>(p2) = h.area[1];
            return 0;
        case SVC_JOB_ORIENTATION:
            *reinterpret_cast<int16_t*>(p1) = h.rotate;
            *reinterpret_cast<int16_t*>(p2) = h.mirror;
            return 0;
        case SVC_IMG_PROBE: {
            auto* r = reinterpret_cast<SvcImageRecord*>(p1);
            r->info->height = 0;
            for (int32_t rows : h.bands)
                r->info->height += rows;
            return 0;
        }
        case SVC_IMG_LOAD: {
            auto* r = reinterpret_cast<SvcImageRecord*>(p1);
            if (h.nextBand >= h.bands.size()) {
                r->image = nullptr;
                return 0;
            }
            r->info->height = h.bands[h.nextBand++];
            r->image = reinterpret_cast<BitmapHandle*>(intptr_t(0x1000 + h.nextBand));
            r->value = (h.topDown ? BMPREQ_TOP_DOWN : 0) |
                       (h.nextBand == h.bands.size() ? BMPREQ_LAST : 0);
            ++h.images;
            return 0;
        }
        case SVC_IMG_PRINT: {
            auto* r = reinterpret_cast<SvcImageRecord*>(p1);
            const auto* at = reinterpret_cast<const double*>(r->extra);
            h.placements.push_back({at[0], at[1], at[2], at[3]});
            return 0;
        }
        case SVC_IMG_FREE:
            --h.images;
            return 0;
        default:
            return SVC_UNSERVED;
    }
}

class EpsFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        gHost = &host;
        pf_module().host = hostService;
        dir = kaltest::makeScratchDir("kal-eps");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        pf_module().host = nullptr;
        gHost = nullptr;
        std::filesystem::remove_all(dir);
    }
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // A DOS EPS file of the PostScript and the TIFF bytes, the PostScript first.
    std::string dosEps(const std::string& name, const std::string& ps, const std::string& tiff,
                       uint32_t psLength = 0) {
        std::string head(30, '\0');
        const uint8_t magic[4] = {0xC5, 0xD0, 0xD3, 0xC6};
        std::memcpy(head.data(), magic, 4);
        auto put = [&](int at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                head[size_t(at + i)] = char((v >> (8 * i)) & 0xFF);
        };
        put(4, 30);
        put(8, psLength ? psLength : uint32_t(ps.size()));
        put(20, tiff.empty() ? 0 : uint32_t(30 + ps.size()));
        put(24, uint32_t(tiff.size()));
        return write(name, head + ps + tiff);
    }
    static std::string eps(const std::string& box, const std::string& body = "0 0 moveto\n") {
        return "%!PS-Adobe-3.0 EPSF-3.0\n" + box + body;
    }
    EpsFileInfo read(const std::string& path, int32_t* status = nullptr) {
        EpsFileInfo info{};
        const int32_t r = ep_readBoundingBox(path.c_str(), &info);
        if (status) *status = r;
        return info;
    }

    Host host;
    std::string dir;
};

TEST_F(EpsFileTest, BoundingBoxesInMillimetres) {
    constexpr double k = EP_MM_PER_POINT;
    const struct {
        const char* text;
        double left, bottom, right, top;
    } cases[] = {
        {"%%BoundingBox: 0 0 612 792\n", 0, 0, 612 * k, 792 * k},
        // A zero box gives way to a page box read later.
        {"%%BoundingBox: 0 0 0 0\n%%PageBoundingBox: 0 0 100 100\n", 0, 0, 100 * k, 100 * k},
        // A page box read first gives way to a real box.
        {"%%PageBoundingBox: 0 0 50 50\n%%BoundingBox: 10 10 20 20\n", 10 * k, 10 * k, 20 * k,
         20 * k},
        // The key in another case is no box line.
        {"%%boundingbox: 1 2 3 4\n%%BoundingBox: 5 6 7 8\n", 5 * k, 6 * k, 7 * k, 8 * k},
        // Mended: tabs between the numbers; a box left for the trailer is read there.
        {"%%BoundingBox:\t0\t0\t612\t792\n", 0, 0, 612 * k, 792 * k},
        {"%%BoundingBox: (atend)\n0 0 moveto\n%%Trailer\n%%BoundingBox: 0 0 100 200\n", 0, 0,
         100 * k, 200 * k},
    };
    int n = 0;
    for (const auto& c : cases) {
        int32_t status = -1;
        const EpsFileInfo info =
            read(write("b" + std::to_string(n++) + ".eps", eps(c.text)), &status);
        EXPECT_EQ(status, EP_OK) << c.text;
        EXPECT_NEAR(info.left, c.left, 1e-6) << c.text;
        EXPECT_NEAR(info.bottom, c.bottom, 1e-6) << c.text;
        EXPECT_NEAR(info.right, c.right, 1e-6) << c.text;
        EXPECT_NEAR(info.top, c.top, 1e-6) << c.text;
    }
    EXPECT_NEAR(612 * k, 215.9, 1e-6);

    // Mended: a box line that is the file's last bytes, without a line end, is read whole.
    const EpsFileInfo last = read(write("last.eps", eps("", "") + "%%BoundingBox: 0 0 612 792"));
    EXPECT_NEAR(last.top, 279.4, 1e-6);

    int32_t status = 0;
    read(write("plain.txt", "just text\n%%BoundingBox: 0 0 1 1\n"), &status);
    EXPECT_EQ(status, EP_E_NOT_EPS);
    read(dir + "/missing.eps", &status);
    EXPECT_EQ(status, EP_E_OPEN);
}

TEST_F(EpsFileTest, ADosEpsIsReadWithinItsPostScriptSection) {
    const std::string ps = eps("%%BoundingBox: 0 0 72 144\n");
    const std::string path = dosEps("dos.eps", ps, "%%BoundingBox: 0 0 1 1\n");
    const EpsFileInfo info = read(path);
    EXPECT_EQ(info.psOffset, 30);
    EXPECT_EQ(info.psLength, int32_t(ps.size()));
    EXPECT_EQ(info.tiffOffset, int32_t(30 + ps.size()));
    EXPECT_NEAR(info.top, 144 * EP_MM_PER_POINT, 1e-9);
    // A box line after the section is not seen.
    const EpsFileInfo none = read(dosEps("nobox.eps", eps(""), "%%BoundingBox: 0 0 72 72\n"));
    EXPECT_EQ(none.right, 0.0);
}

TEST_F(EpsFileTest, PostScriptIsTranslatedAndScaledIntoTheBoxUnderAnyLocale) {
    const std::string ps = eps("%%BoundingBox: 10 20 210 120\n", "0 0 moveto\n10 10 lineto\n");
    const std::string path = write("box.eps", ps);
    const double box[4] = {70, 10, 20, 110};  // top, left, bottom, right
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        host.output.clear();
        ASSERT_EQ(ep_writePostScript(nullptr, path.c_str(), box, 0), EP_OK);
        EXPECT_EQ(host.output,
                  "<begin>\r\n118.11 236.22 translate\r\n5.91 5.91 scale\r\n"
                  "-10.00 -20.00 translate\r\n%%BeginDocument: " +
                      path + "\r\n" + ps + "%%EndDocument\r\n<end>\r\n")
            << locale;
        host.output.clear();
        ASSERT_EQ(ep_writePostScript(nullptr, path.c_str(), box, PLUGOBJ_DRAW_F_ROTATED), EP_OK);
        EXPECT_EQ(host.output.substr(0, host.output.find("%%Begin")),
                  "<begin>\r\n118.11 826.77 translate\r\n-90 rotate\r\n2.95 11.81 scale\r\n"
                  "-10.00 -20.00 translate\r\n")
            << locale;
    }
    std::setlocale(LC_ALL, "C");
}

TEST_F(EpsFileTest, OnlyThePostScriptThatIsThereIsEmbedded) {
    const double box[4] = {70, 10, 20, 110};
    // A DOS EPS: only its PostScript section, however much the file holds.
    const std::string ps = eps("%%BoundingBox: 0 0 72 72\n");
    std::string path = dosEps("dos.eps", ps, "TIFFBYTES");
    ASSERT_EQ(ep_writePostScript(nullptr, path.c_str(), box, 0), EP_OK);
    EXPECT_NE(host.output.find(ps + "%%EndDocument"), std::string::npos);
    EXPECT_EQ(host.output.find("TIFFBYTES"), std::string::npos);

    // A section said to be longer than the file sends what the file holds.
    host.output.clear();
    path = dosEps("short.eps", ps, "", 100000);
    ASSERT_EQ(ep_writePostScript(nullptr, path.c_str(), box, 0), EP_OK);
    EXPECT_NE(host.output.find(ps + "%%EndDocument\r\n<end>"), std::string::npos);

    // Nothing at all for an unreadable file or a box without height.
    host.output.clear();
    EXPECT_NE(ep_writePostScript(nullptr, (dir + "/gone.eps").c_str(), box, 0), EP_OK);
    path = write("flat.eps", eps("%%BoundingBox: 0 0 100 0\n"));
    EXPECT_NE(ep_writePostScript(nullptr, path.c_str(), box, 0), EP_OK);
    EXPECT_EQ(host.output, "");

    // A line break in the file's name stays inside the comment's line.
    path = write("a\nb.eps", eps("%%BoundingBox: 0 0 72 72\n"));
    ASSERT_EQ(ep_writePostScript(nullptr, path.c_str(), box, 0), EP_OK);
    EXPECT_NE(host.output.find("%%BeginDocument: " + dir + "/a b.eps\r\n"), std::string::npos);
}

TEST_F(EpsFileTest, PreviewBandsArePlacedInTheBoxInTheOrderTheyCome) {
    const std::string path = dosEps("preview.eps", eps("%%BoundingBox: 0 0 72 72\n"), "II*\0");
    const double box[4] = {70, 10, 20, 110};  // a box from 20 to 70 mm high
    using Rows = std::vector<std::vector<double>>;
    host.bands = {40, 40, 20};
    ASSERT_EQ(ep_printPreview(path.c_str(), box), EP_OK);
    EXPECT_EQ(host.placements, (Rows{{40, 10, 20, 110}, {60, 10, 40, 110}, {70, 10, 60, 110}}));
    EXPECT_EQ(host.images, 0);

    host.placements.clear();
    host.nextBand = 0;
    host.topDown = true;
    ASSERT_EQ(ep_printPreview(path.c_str(), box), EP_OK);
    EXPECT_EQ(host.placements, (Rows{{70, 10, 50, 110}, {50, 10, 30, 110}, {30, 10, 20, 110}}));

    // Mirrored but not turned: x runs from the area's far side; turned: the corners exchange.
    host.placements.clear();
    host.nextBand = 0;
    host.bands = {100};
    host.mirror = 1;
    ASSERT_EQ(ep_printPreview(path.c_str(), box), EP_OK);
    EXPECT_EQ(host.placements, (Rows{{70, 290, 20, 190}}));
    host.placements.clear();
    host.nextBand = 0;
    host.rotate = 1;
    ASSERT_EQ(ep_printPreview(path.c_str(), box), EP_OK);
    EXPECT_EQ(host.placements, (Rows{{10, 20, 110, 70}}));

    // A plain EPS has no preview to print.
    EXPECT_EQ(ep_printPreview(write("plain.eps", eps("%%BoundingBox: 0 0 1 1\n")).c_str(), box),
              EP_E_NO_PREVIEW);
}

}  // namespace
