// Images on the page of a drawing printer, through the services the program installs: the part
// of the image on the page, mirrored by reversed sides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "dib_image.h"
#include "exchange/bitmap.h"
#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "output/print_sink.h"
#include "program_services.h"

namespace {

struct DrawnImage {
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    std::vector<int32_t> rect;
};

// A drawing printer of a 10 x 10 mm page at 254 dpi (100 x 100 device pixels).
class ImageSink : public PrintSink {
  public:
    explicit ImageSink(std::vector<DrawnImage>* drawn) : drawn_(drawn) {
        page_.widthMm = page_.heightMm = 10;
        page_.dpiX = page_.dpiY = 254;
    }
    bool isPostScript() const override { return false; }
    const PrintPage& page() const override { return page_; }
    int startDoc(const char*) override { return 1; }
    int startPage() override { return 1; }
    int endPage() override { return 1; }
    int endDoc() override { return 1; }
    void abortDoc() override {}
    int32_t write(const void*, int32_t) override { return -1; }
    int drawImage(const uint32_t* rgb, int32_t width, int32_t height,
                  const int32_t* rect) override {
        drawn_->push_back({std::vector<uint32_t>(rgb, rgb + width * height), width, height,
                           std::vector<int32_t>(rect, rect + 4)});
        return 1;
    }

  private:
    PrintPage page_;
    std::vector<DrawnImage>* drawn_;
};

TEST(PrintedImages, TheVisiblePartGoesOnThePageMirroredByReversedSides) {
    kaltest::ProgramServices services;
    std::vector<DrawnImage> drawn;
    prn_module().record = std::make_unique<PrintRecord>();
    prn_module().sink = std::make_unique<ImageSink>(&drawn);
    output_writers().isPrinting = 1;
    plot_module().jobRunning = 1;

    // One row: red, green, blue, grey.
    const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0x808080};
    auto* bmp = new BitmapHandle{};
    bmp->dib = kaltest::rowDib(colours, 4);

    struct Case {
        int16_t rect[4];  // left, top, right, bottom
        std::vector<int32_t> dest;
        std::vector<uint32_t> pixels;
    } cases[] = {
        {{10, 20, 50, 30}, {10, 20, 50, 30}, {colours[0], colours[1], colours[2], colours[3]}},
        {{50, 20, 10, 30}, {10, 20, 50, 30}, {colours[3], colours[2], colours[1], colours[0]}},
        {{-40, 0, 40, 10}, {0, 0, 40, 10}, {colours[2], colours[3]}},
        {{80, 0, 160, 10}, {80, 0, 100, 10}, {colours[0]}},
    };
    auto draw = output_services().bitmapDraw;
    ASSERT_NE(draw, nullptr);
    for (const Case& c : cases) {
        drawn.clear();
        EXPECT_EQ(draw(bmp, c.rect), 0);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].rect, c.dest);
        EXPECT_EQ(drawn[0].pixels, c.pixels);
    }
    // Off the page nothing is drawn; without a running job the image is refused.
    drawn.clear();
    const int16_t off[4] = {100, 0, 140, 10};
    EXPECT_EQ(draw(bmp, off), 0);
    EXPECT_TRUE(drawn.empty());
    plot_module().jobRunning = 0;
    EXPECT_EQ(draw(bmp, cases[0].rect), BMP_E_NULL);

    output_writers().isPrinting = 0;
    prn_resetModule();
    bmp_free(bmp);
}

}  // namespace
