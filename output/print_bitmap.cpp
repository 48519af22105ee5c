// Bitmaps on the printer: a PostScript image (a level 2 image dictionary, or colorimage where the
// printer has only level 1) written through the port's writer, or the bitmap service's drawing.
#include <cmath>
#include <memory>
#include <new>

#include "output/output_services.h"
#include "output/output_writers.h"
#include "output/plot_state.h"
#include "output/print.h"
#include "platform/numtext.h"
#include "resources/res_set.h"

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

// Length 0 goes with terminated text, while psBytes passes a real count. With no writer bound the
// output is dropped without an error.
void psText(const char* text) {
    if (output_writers().portWrite)
        output_writers().portWrite(&dev_module().plotterSettings.port, text, 0);
}

void psBytes(const uint8_t* bytes, int32_t length) {
    if (output_writers().portWrite)
        output_writers().portWrite(&dev_module().plotterSettings.port, bytes, length);
}

template <typename... Args>
void psFormat(const char* format, Args... args) {
    char line[160];
    num_snprintf(line, sizeof line, format, args...);
    psText(line);
}

void psString(int id) {
    char text[512];
    psText(res_getString(id, text, sizeof text));
}

// Writes no terminator and returns the characters written, so callers can append pixel after
// pixel. The room needed in out is count bytes for binary and twice that for hexadecimal, where
// 0xAF becomes "AF".
size_t encode(const uint8_t* bytes, size_t count, bool binary, char* out) {
    if (binary) {
        for (size_t i = 0; i < count; ++i)
            out[i] = char(bytes[i]);
        return count;
    }
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = HEX[bytes[i] >> 4];
        out[2 * i + 1] = HEX[bytes[i] & 0xF];
    }
    return 2 * count;
}

}  // namespace

size_t prn_hexRgb(const uint8_t rgb[3], bool binary, char* out) {
    return encode(rgb, 3, binary, out);
}

size_t prn_hexLab(uint8_t l, int8_t a, int8_t b, bool binary, char* out) {
    // Moves the signed a and b into 0 to 255: -128 becomes 0, 0 becomes 128, 127 becomes 255. The
    // Decode range -128 127 in prn_psImage turns them back, so the two must change together.
    const uint8_t lab[3] = {l, uint8_t(a + 128), uint8_t(b + 128)};
    return encode(lab, 3, binary, out);
}

size_t prn_hexCmyk(const uint8_t cmyk[4], bool binary, char* out) {
    return encode(cmyk, 4, binary, out);
}

int32_t prn_psImageRows(const void* bitmap, const PrintBitmapInfo& info) {
    PrintRecord* r = prn_record();
    const OutputServices& s = output_services();
    if (!r || !s.bitmapRow || info.width <= 0 || info.height <= 0) return PRN_IMAGE_NO_ROW;
    const bool binary = (r->psFlags & PRN_PS_BINARY) != 0;
    // Bytes a pixel takes in the output, not in the bitmap: palette pixels are expanded to three
    // RGB bytes.
    const int32_t pixelBytes = info.bits == 32 ? 4 : 3;
    // Source rows are padded to whole groups of 4 bytes: 10 pixels of 24 bits need 30 bytes and
    // take (240 + 31) / 32 * 4 = 32.
    const int32_t rowBytes = (info.bits * info.width + 31) / 32 * 4;
    std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[size_t(rowBytes)]);
    if (!row) return PRN_IMAGE_NO_ROW;
    // Hexadecimal: two characters a byte and the line's end.
    const size_t outSize = size_t(info.width) * size_t(pixelBytes) * 2 + 1;
    std::unique_ptr<char[]> out(new (std::nothrow) char[outSize]);
    if (!out) return PRN_IMAGE_NO_OUTPUT;
    std::unique_ptr<uint8_t[]> palette;
    if (info.bits <= 8) {
        // Three bytes for each possible index, 768 at 8 bits. They start as zero, so without a
        // palette service every index prints black.
        palette.reset(new (std::nothrow) uint8_t[size_t(3) << info.bits]());
        if (!palette) return PRN_IMAGE_NO_PALETTE;
        if (s.bitmapPalette) s.bitmapPalette(bitmap, palette.get(), 1 << info.bits);
    }
    const bool lab = (info.flags & PRN_BITMAP_LAB) != 0;
    for (int32_t y = 0; y < info.height; ++y) {
        if (s.bitmapRow(bitmap, y, row.get(), rowBytes) != 0) return PRN_IMAGE_NO_ROW;
        size_t n = 0;
        for (int32_t x = 0; x < info.width; ++x) {
            const uint8_t* p = row.get();
            switch (info.bits) {
                case 1:
                case 4:
                case 8: {
                    const int32_t perByte = 8 / info.bits;
                    // The leftmost pixel sits in the highest bits. At 4 bits, x = 2 gives shift 4
                    // and x = 3 gives shift 0, the two halves of byte 1.
                    const int32_t shift = 8 - info.bits * (x % perByte + 1);
                    const int32_t index = (p[x / perByte] >> shift) & ((1 << info.bits) - 1);
                    n += prn_hexRgb(palette.get() + 3 * index, binary, out.get() + n);
                    break;
                }
                case 24:
                    if (lab) {
                        n += prn_hexLab(p[3 * x], int8_t(p[3 * x + 1]), int8_t(p[3 * x + 2]),
                                        binary, out.get() + n);
                    } else {
                        // These rows hold blue first, so the order is turned round for PostScript.
                        // Lab pixels above already lie in the order L, a, b.
                        const uint8_t rgb[3] = {p[3 * x + 2], p[3 * x + 1], p[3 * x]};
                        n += prn_hexRgb(rgb, binary, out.get() + n);
                    }
                    break;
                default:
                    n += prn_hexCmyk(p + 4 * x, binary, out.get() + n);
                    break;
            }
        }
        // Image bytes may be zero, so a binary row goes out with its count. A hexadecimal row is
        // sent as terminated text, which is what the extra byte in outSize is for.
        if (binary) {
            psBytes(reinterpret_cast<const uint8_t*>(out.get()), int32_t(n));
        } else {
            out[n] = 0;
            psText(out.get());
        }
    }
    return 0;
}

// Sends the read procedures, maps the unit square onto the placement, then sends one image
// procedure for each language level and finally the rows, which the chosen procedure reads from
// the job stream itself.
int32_t prn_psImage(const void* bitmap, const Box& b) {
    PrintRecord* r = prn_record();
    const OutputServices& s = output_services();
    PrintBitmapInfo info{};
    if (!r || !s.bitmapInfo || s.bitmapInfo(bitmap, &info) != 0) return PRN_IMAGE_NO_ROW;
    prn_psPath(nullptr);
    const int32_t w = info.width, h = info.height;
    psText("% START of BITMAP");
    // Each string holds exactly one row of samples, so one call of read24 or read32 consumes one
    // row.
    psFormat("/rgbstr %d string def", w * 3);
    psFormat("/cmykstr %d string def", w * 4);
    if (r->psFlags & PRN_PS_BINARY) {
        psText("/read24{currentfile rgbstr readstring pop}bind def");
        psText("/read32{currentfile cmykstr readstring pop}bind def");
    } else {
        psText("/read24{currentfile rgbstr readhexstring pop}bind def");
        psText("/read32{currentfile cmykstr readhexstring pop}bind def");
    }
    psText("gsave");
    psText("save");
    const double left = b.left * r->xScale, right = b.right * r->xScale;
    const double top = b.top * r->yScale, bottom = b.bottom * r->yScale;
    const PlotModule& plot = plot_module();
    // Turned by -90 degrees about the left top corner, the image's width runs down the page and
    // its height to the right. The scale therefore takes top - bottom first, and the image's far
    // corner lands on right, bottom.
    if (plot.optRotate) {
        psFormat("%.2lf %.2lf translate", left, top);
        psText("-90 rotate");
        psFormat("%.2lf %.2lf scale", top - bottom, right - left);
    } else {
        psFormat("%.2lf %.2lf translate", left, bottom);
        psFormat("%.2lf %.2lf scale", right - left, top - bottom);
    }
    const bool cmyk = info.bits == 32, lab = !cmyk && (info.flags & PRN_BITMAP_LAB);
    // level2 is not defined here: the job must have defined it as a boolean before. The two
    // procedures that follow are the operands of the ifelse below.
    psText("level2{");
    if (cmyk) {
        psString(PRN_STR_CMYK_SPACE);
    } else if (lab) {
        for (int id = PRN_STR_LAB_SPACE; id < PRN_STR_LAB_SPACE + 3; ++id)
            psString(id);
    } else {
        psString(PRN_STR_RGB_SPACE);
    }
    psFormat("<< /ImageType 1 /Width %d /Height %d /BitsPerComponent 8 ", w, h);
    psText(cmyk  ? "/Decode [0 1 0 1 0 1 0 1]"
           : lab ? "/Decode [0 100 -128 127 -128 127]"
                 : "/Decode [0 1 0 1 0 1]");
    // The matrix has no flip, so the first row sent lies at the bottom of the unit square. That is
    // why prn_psImageRows must send the bottom row first.
    psFormat("/ImageMatrix [%d %d %d %d %d %d]", w, 0, 0, h, 0, 0);
    psText(cmyk ? "/DataSource {read32} >> image}" : "/DataSource  {read24} >> image}");
    psFormat("{%d %d 8", w, h);
    psFormat("[%d %d %d %d %d %d]", w, 0, 0, h, 0, 0);
    psFormat("%%%%BeginData: %d ASCII Lines", h + 1);
    psText(cmyk ? "{read32} false 4 colorimage}" : "{read24} false 3 colorimage}");
    // From here the printer takes its input as image data. Any text written between this line and
    // the rows would be read as samples.
    psText("ifelse");
    const int32_t rows = prn_psImageRows(bitmap, info);
    if (rows != 0) return rows;
    psText(" ");
    psText("%%EndData");
    psText("restore");
    psText("grestore");
    psText("% END of BITMAP");
    return 0;
}

int32_t prn_drawBitmap(const void* bitmap, const Box& placement) {
    PrintRecord* r = prn_record();
    if (!r) return PRN_IMAGE_NO_ROW;
    Box b = placement;
    {
        const PlotModule& plot = plot_module();
        const double dx = plot.segOffsetAlong - plot.segRect.left;
        const double dy = plot.segOffsetAcross - plot.segRect.bottom;
        // Document axes and page axes are exchanged: top and bottom shifted by dy trade places
        // with left and right shifted by dx. A segment whose left is 100, placed at offset 10,
        // gives dx = -90.
        b = Box{b.top + dy, b.left + dx, b.bottom + dy, b.right + dx};
    }
    if (r->psFlags & PRN_PS_BITMAPS) return prn_psImage(bitmap, b);
    // The drawing service gets y counted down from the top edge: with height 200 and yScale 10, a
    // top of 150 becomes (200 - 150) * 10 = 500.
    const double height = dev_module().plotterSettings.height;
    const int16_t rect[4] = {int16_t(std::trunc(b.left * r->xScale)),
                             int16_t(std::trunc((height - b.top) * r->yScale)),
                             int16_t(std::trunc(b.right * r->xScale)),
                             int16_t(std::trunc((height - b.bottom) * r->yScale))};
    auto draw = output_services().bitmapDraw;
    return draw ? draw(bitmap, rect) : 0;
}
