// The TIFF reader: every offset and count is checked against the end of the TIFF data; bytes a
// strip lacks read as zero.
#include "plugins/tiffread/tiff_reader.h"

#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/bytes.h"

namespace {

constexpr uint32_t TYPE_BYTE = 1, TYPE_SHORT = 3;

// Every type other than BYTE and SHORT counts as four bytes. A resolution, eight bytes long in the
// file, with count 1 therefore passes as fitting its entry, and the value kept for it is the plain
// 32-bit field, which is the offset that tags 282 and 283 need.
uint32_t typeBytes(uint32_t type) {
    return type == TYPE_BYTE ? 1 : type == TYPE_SHORT ? 2 : 4;
}

// Pixels per metre; 2953 when the file gives none.
int32_t perMetre(double value, uint32_t unit) {
    // The negated comparison also turns away NaN. The upper limit keeps the conversion in range,
    // as 1e7 * 100 is still below the largest int32_t. With unit 2, 300 per inch gives 300 / 2.54
    // * 100 = 11811 after truncation.
    if (!(value > 0.0) || value > 1e7) return 2953;
    return unit == 3 ? int32_t(value * 100) : int32_t(value / 2.54 * 100);
}

// RGB samples as a DIB's blue, green, red.
__attribute__((target_clones("ssse3", "default"))) void swapRedBlue(const uint8_t* __restrict in,
                                                                    uint8_t* __restrict out,
                                                                    size_t pixels) {
    // Five pixels in one 16-byte shuffle while 16 bytes remain on both sides; the 16th byte
    // written is the next round's first.
    using V16 = uint8_t __attribute__((vector_size(16)));
#if !defined(__clang__)
    const V16 order = {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15};
#endif
    // Six pixels are asked for, not five: five are only 15 bytes, and the 16-byte load and store
    // would run one byte past both rows. With 7 pixels there is one round here, and the loop below
    // does the last 2.
    for (; pixels >= 6; pixels -= 5, in += 15, out += 15) {
        V16 v;
        std::memcpy(&v, in, 16);
#if defined(__clang__)
        v = __builtin_shufflevector(v, v, 2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
#else
        v = __builtin_shuffle(v, order);
#endif
        std::memcpy(out, &v, 16);
    }
    for (; pixels; --pixels, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

}  // namespace

TiffReader::~TiffReader() {
    if (lab_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(lab_));
}

bool TiffReader::readAt(int64_t offset, void* out, size_t n) const {
    // The size is compared with the room left instead of adding it to offset, so a huge value from
    // the file cannot overflow the sum. Offsets before base_ fail too, which keeps reads inside
    // the TIFF section of an EPS file.
    if (offset < base_ || offset > end_ || int64_t(n) > end_ - offset) return false;
    return ::pread(fd_.get(), out, n, offset) == ssize_t(n);
}

// On failure value keeps what it held; several callers rely on that by starting from zero.
bool TiffReader::u16At(int64_t offset, uint32_t* value) const {
    uint8_t b[2];
    if (!readAt(offset, b, 2)) return false;
    *value = little_ ? bytes::getU16le(b) : bytes::getU16be(b);
    return true;
}

bool TiffReader::u32At(int64_t offset, uint32_t* value) const {
    uint8_t b[4];
    if (!readAt(offset, b, 4)) return false;
    *value = little_ ? bytes::getU32le(b) : bytes::getU32be(b);
    return true;
}

int TiffReader::open(const char* path, int32_t flags) {
    deviceColour_ = (flags & BMPREQ_DEVICE_COLOUR) != 0;
    int64_t fileLength = 0;
    if (!bf_openFile(path, &fd_, &fileLength)) return TIF_E_OPEN;
    uint8_t head[30];
    // The whole DOS EPS header is fetched at once, so a plain TIFF shorter than 30 bytes is
    // refused here as well.
    if (fileLength < 30 || ::pread(fd_.get(), head, 30, 0) != 30) return TIF_E_SHORT;
    base_ = 0;
    end_ = fileLength;
    // The fields of the EPS header are little-endian whatever byte order the TIFF inside uses.
    // From here on base_ and end_ bound the section, and offsets found in the TIFF count from
    // base_; a length that passes the end of the file is cut back to it.
    if (head[0] == 0xC5 && head[1] == 0xD0 && head[2] == 0xD3 && head[3] == 0xC6) {
        const int64_t at = bytes::getU32le(head + 20), length = bytes::getU32le(head + 24);
        if (!at || !length || at >= end_) return TIF_E_EPS;
        base_ = at;
        end_ = std::min<int64_t>(end_, at + length);
    }
    uint8_t tiff[8];
    if (!readAt(base_, tiff, 8)) return TIF_E_HEADER;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little_ = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little_ = false;
    else
        return TIF_E_BYTE_ORDER;
    uint32_t version = 0, ifd = 0;
    // These reads need little_ to be set already. Their results are not tested, because a failure
    // would leave the zeros that the two checks below turn into errors.
    u16At(base_ + 2, &version);
    u32At(base_ + 4, &ifd);
    if (version != 42) return TIF_E_VERSION;
    if (!ifd) return TIF_E_HEADER;
    const int result = readDirectory(ifd);
    if (result < 0) return result;
    return 0;
}

// Works in two steps: the loop only collects tags into fields and locals, and the checks after it
// judge them together, so no tag depends on another having come first. Then it fills image_ and
// its colour table. Returns 0 or a negative TIF_E_ code.
int TiffReader::readDirectory(uint32_t ifd) {
    uint32_t entries = 0;
    const int64_t at = base_ + ifd;
    if (!u16At(at, &entries)) return TIF_E_LAYOUT;
    uint32_t fillOrder = 1, planar = 1, extra = 0, unit = 2, colourMap = 0;
    bool tiles = false, haveMap = false;
    int64_t xResAt = -1, yResAt = -1;
    for (uint32_t i = 0; i < entries; ++i) {
        const int64_t e = at + 2 + 12 * int64_t(i);
        uint32_t tag, type, count, value;
        if (!u16At(e, &tag) || !u16At(e + 2, &type) || !u32At(e + 4, &count) ||
            !u32At(e + 8, &value))
            return TIF_E_LAYOUT;
        // A value that fits the entry stands at its start; else the field is an offset.
        const bool inside = uint64_t(count) * typeBytes(type) <= 4;
        // Short values are read again at their own width because they stand at the start of the
        // field. In an "MM" file a SHORT 8 is stored as 00 08 00 00, which reads as 524288 in 32
        // bits and as 8 in 16.
        if (inside && type == TYPE_BYTE) {
            uint8_t b;
            readAt(e + 8, &b, 1);
            value = b;
        } else if (inside && type == TYPE_SHORT) {
            u16At(e + 8, &value);
        }
        switch (tag) {
            case 256:
                width_ = value;
                break;
            case 257:
                height_ = value;
                break;
            case 258:
                // Several depths are reduced to one number: 8 when the first three values are all
                // 8, else 0. No photometric case below accepts 0, so such a file ends in
                // TIF_E_LAYOUT.
                if (count > 1) {
                    const int64_t p = inside ? e + 8 : base_ + value;
                    uint32_t a = 0, b = 0, c = 0;
                    const bool three =
                        count >= 3 && u16At(p, &a) && u16At(p + 2, &b) && u16At(p + 4, &c);
                    bitsPerSample_ = three && a == 8 && b == 8 && c == 8 ? 8 : 0;
                } else {
                    bitsPerSample_ = value;
                }
                break;
            case 259:
                compression_ = value;
                break;
            case 262:
                photometric_ = value;
                break;
            case 266:
                fillOrder = value;
                break;
            case 273:
                // Holds the position of the array, not a strip offset. An array of up to four
                // bytes, such as one LONG or two SHORTs, lies in the entry itself. The field stays
                // -1 if the tag is absent, which the layout check looks for.
                offsetsAt_ = inside ? e + 8 : base_ + value;
                offsetsCount_ = count;
                offsetsType_ = type;
                break;
            case 277:
                samples_ = value;
                break;
            case 278:
                rowsPerStrip_ = value;
                break;
            case 279:
                countsAt_ = inside ? e + 8 : base_ + value;
                countsCount_ = count;
                countsType_ = type;
                break;
            case 282:
                xResAt = base_ + value;
                break;
            case 283:
                yResAt = base_ + value;
                break;
            case 284:
                planar = value;
                break;
            case 296:
                unit = value;
                break;
            case 317:
                predictor_ = value;
                break;
            case 320:
                colourMap = value;
                haveMap = true;
                break;
            case 322:
            case 323:
                tiles = true;
                break;
            case 338:
                extra = count ? value : 0;
                break;
            default:
                break;
        }
    }
    // Only compressions 3, 4 and 6 are refused at this point. Any other code lets open succeed
    // with the image's size and depth, and readRows then accepts just 1 and 32773.
    if (compression_ == 3 || compression_ == 4 || compression_ == 6 || fillOrder != 1 ||
        planar != 1 || extra || (predictor_ != 1 && bitsPerSample_ != 8) || tiles ||
        offsetsAt_ < 0 || countsAt_ < 0)
        return TIF_E_LAYOUT;
    if (!width_ || !height_ || width_ > INT32_MAX || height_ > INT32_MAX) return TIF_E_VERSION;
    // output depth and row of samples
    int32_t bits = 0;
    const uint32_t b = bitsPerSample_;
    image_ = BfImage{};
    switch (photometric_) {
        case 0:
        case 1:
            if (samples_ == 1 && (b == 1 || b == 4 || b == 8)) bits = int32_t(b);
            break;
        case 2:
        case 8:
            if (samples_ == 3 && b == 8) bits = 24;
            if (photometric_ == 8) image_.flags |= BMPREQ_CIELAB;
            break;
        case 3:
            if (samples_ == 1 && (b == 4 || b == 8) && haveMap) bits = int32_t(b);
            break;
        case 5:
            // Ink samples stay four bytes a pixel when device colour is asked for; otherwise
            // placeRow turns them into 24-bit colour.
            if (samples_ == 4 && b == 8) bits = deviceColour_ ? 32 : 24;
            break;
        default:
            break;
    }
    if (!bits) return TIF_E_LAYOUT;
    // Rounded up to whole bytes: 13 pixels of 1 bit take (13 + 7) / 8 = 2. The product is formed
    // in 64 bits since width_ may be close to INT32_MAX, and the limit below holds before row_ is
    // sized from it.
    sampleBytes_ = (int64_t(width_) * samples_ * b + 7) / 8;
    if (sampleBytes_ > TIF_DECODE_BUFFER) return TIF_E_LAYOUT;
    // A missing or zero tag, or one larger than the image, means a single strip. The strip count
    // rounds up: 100 rows at 16 a strip make 115 / 16 = 7 strips.
    if (!rowsPerStrip_ || rowsPerStrip_ > height_) rowsPerStrip_ = height_;
    strips_ = uint32_t((uint64_t(height_) + rowsPerStrip_ - 1) / rowsPerStrip_);
    if (offsetsCount_ < strips_ || countsCount_ < strips_ ||
        offsetsAt_ + int64_t(strips_) * typeBytes(offsetsType_) > end_ ||
        countsAt_ + int64_t(strips_) * typeBytes(countsType_) > end_)
        return TIF_E_LAYOUT;
    image_.width = int32_t(width_);
    image_.height = int32_t(height_);
    image_.bits = bits;
    image_.colours = bits <= 8 ? 1 << bits : 0;
    // An absent tag, a failed read or a zero denominator gives 0.0, for which perMetre puts in its
    // default.
    auto rational = [&](int64_t p) {
        uint32_t n = 0, d = 0;
        if (p < 0 || !u32At(p, &n) || !u32At(p + 4, &d) || !d) return 0.0;
        return double(n) / d;
    };
    image_.xResolution = perMetre(rational(xResAt), unit);
    image_.yResolution = perMetre(rational(yResAt), unit);
    const int32_t n = image_.colours;
    if (photometric_ == 3) {
        for (int32_t i = 0; i < n; ++i) {
            uint32_t r = 0, g = 0, bl = 0;
            const int64_t m = base_ + colourMap;
            // The map holds all reds, then all greens, then all blues, as 16-bit values of which
            // the high byte is kept. With 16 colours, entry 3 has its red 6 bytes in, its green 38
            // and its blue 70.
            if (!u16At(m + 2 * i, &r) || !u16At(m + 2 * (n + i), &g) ||
                !u16At(m + 2 * (2 * n + i), &bl))
                return TIF_E_LAYOUT;
            image_.table[i][0] = uint8_t(bl >> 8);
            image_.table[i][1] = uint8_t(g >> 8);
            image_.table[i][2] = uint8_t(r >> 8);
        }
    } else if (n) {
        // The step is 255, 17 or 1 for 2, 16 or 256 greys, so the ramp reaches 255 exactly.
        // Photometric 1 runs from black up; 0 runs from white down.
        const int32_t step = 255 / (n - 1);
        for (int32_t i = 0; i < n; ++i)
            std::memset(image_.table[i], (photometric_ == 1 ? i : n - 1 - i) * step, 3);
    }
    // For device colour lab_ stays null, and placeRow takes that as the sign to pass the samples
    // on unconverted. The profiles can be closed at once, since an lcms transform does not need
    // them after its creation.
    if (photometric_ == 8 && !deviceColour_) {
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr), srgb = cmsCreate_sRGBProfile();
        if (lab && srgb)
            lab_ = cmsCreateTransform(lab, TYPE_Lab_8, srgb, TYPE_BGR_8,
                                      INTENT_RELATIVE_COLORIMETRIC, 0);
        if (lab) cmsCloseProfile(lab);
        if (srgb) cmsCloseProfile(srgb);
        if (!lab_) return TIF_E_LAYOUT;
    }
    return 0;
}

bool TiffReader::stripEntry(int64_t array, uint32_t type, uint32_t index, uint32_t* value) const {
    if (type == TYPE_SHORT) return u16At(array + 2 * int64_t(index), value);
    return u32At(array + 4 * int64_t(index), value);
}

// Both table entries are read before any state changes. Clearing the two run counters drops what
// is left of a PackBits item, so a run never carries over from one strip into the next.
bool TiffReader::startStrip(uint32_t strip) {
    uint32_t offset = 0, count = 0;
    if (!stripEntry(offsetsAt_, offsetsType_, strip, &offset) ||
        !stripEntry(countsAt_, countsType_, strip, &count))
        return false;
    strip_ = strip;
    rowsTaken_ = 0;
    stripOpen_ = true;
    const int64_t at = base_ + offset;
    raw_.start(fd_.get(), at, std::min<int64_t>(end_, at + count));
    runLiteral_ = runRepeat_ = 0;
    return true;
}

// One row of samples into out (sampleBytes_), zeros where the strip has none.
void TiffReader::nextSamples(uint8_t* out) {
    const size_t n = size_t(sampleBytes_);
    size_t got = 0;
    if (compression_ == 1) got = raw_.take(out, n);
    // A PackBits item may be longer than what the row still needs. The rest stays in runLiteral_
    // or runRepeat_ and is used up first by the next call.
    while (compression_ != 1 && got < n) {
        if (runLiteral_) {
            const size_t k = std::min<size_t>(size_t(runLiteral_), n - got);
            const size_t r = raw_.take(out + got, k);
            got += r;
            runLiteral_ -= int32_t(k);
            if (r < k) break;
            continue;
        }
        if (runRepeat_) {
            const size_t k = std::min<size_t>(size_t(runRepeat_), n - got);
            std::memset(out + got, runValue_, k);
            got += k;
            runRepeat_ -= int32_t(k);
            continue;
        }
        const int c = raw_.byte();
        if (c < 0) break;
        // Read as signed, 0 to 127 announces control + 1 literal bytes, and -1 to -127 repeats the
        // next byte 1 - control times. So 0x02 copies three bytes, and 0xFE, which is -2, repeats
        // one byte three times. -128 does nothing.
        const int8_t control = int8_t(c);
        if (control >= 0) {
            runLiteral_ = control + 1;
        } else if (control != -128) {
            const int v = raw_.byte();
            if (v < 0) break;
            runValue_ = uint8_t(v);
            runRepeat_ = 1 - control;
        }
    }
    std::memset(out + got, 0, n - got);  // what the strip lacks
}

// A row of samples (in place for grey and palette rows) as the DIB holds it; the row's padding
// zeroed.
void TiffReader::placeRow(uint8_t* s, uint8_t* out, size_t rowSize) {
    const size_t w = width_;
    size_t used = 3 * w;
    // Each sample was stored as its difference from the same channel of the pixel to its left, so
    // the sums must run left to right and wrap at 256. For one channel, 10, 5, 250 becomes 10, 15,
    // 9.
    if (predictor_ == 2) {
        const size_t step = samples_;
        for (size_t i = step; i < size_t(sampleBytes_); ++i)
            s[i] = uint8_t(s[i] + s[i - step]);
    }
    switch (photometric_) {
        case 2:
            swapRedBlue(s, out, w);
            break;
        case 8:
            if (!lab_) {
                std::memcpy(out, s, 3 * w);
                break;
            }
            for (size_t x = 0; x < w; ++x) {  // a* and b* are signed; lcms wants them around 128
                // Flipping the top bit adds 128 modulo 256: -1, stored as 0xFF, becomes 127.
                s[3 * x + 1] ^= 0x80;
                s[3 * x + 2] ^= 0x80;
            }
            cmsDoTransform(static_cast<cmsHTRANSFORM>(lab_), s, out, cmsUInt32Number(w));
            break;
        case 5:
            if (deviceColour_) {
                std::memcpy(out, s, 4 * w);
                used = 4 * w;
                break;
            }
            for (size_t x = 0; x < w; ++x) {
                // Black is added to each ink and the sum capped at 255 before inverting, so dark
                // mixtures end at 0 instead of wrapping. Cyan 100 with black 50 gives red 105.
                const int k = s[4 * x + 3];
                out[3 * x + 2] = uint8_t(255 - std::min(s[4 * x] + k, 255));
                out[3 * x + 1] = uint8_t(255 - std::min(s[4 * x + 1] + k, 255));
                out[3 * x] = uint8_t(255 - std::min(s[4 * x + 2] + k, 255));
            }
            break;
        default:
            used = size_t(sampleBytes_);
            break;
    }
    // rowSize must be no smaller than used, as the difference is unsigned.
    std::memset(out + used, 0, rowSize - used);
}

// Continues where the previous call stopped, through strip_ and rowsTaken_, so bands have to be
// requested from the top of the image down. Within a band the rows are written bottom-up: with
// rows = 4 the first one read lands in row 3 of pixels. Fails when the strips run out.
bool TiffReader::readRows(uint8_t* pixels, int32_t rows, size_t rowSize) {
    if (compression_ != 1 && compression_ != 32773) return false;
    if (row_.empty()) row_.resize(size_t(sampleBytes_));
    // Grey and palette samples are the DIB's pixels.
    const bool direct = photometric_ != 2 && photometric_ != 5 && photometric_ != 8;
    for (int32_t d = 0; d < rows; ++d) {
        if (!stripOpen_ || rowsTaken_ >= rowsPerStrip_) {
            const uint32_t next = stripOpen_ ? strip_ + 1 : 0;
            if (next >= strips_ || !startStrip(next)) return false;
        }
        uint8_t* out = pixels + size_t(rows - 1 - d) * rowSize;
        uint8_t* samples = direct ? out : row_.data();
        nextSamples(samples);
        ++rowsTaken_;
        placeRow(samples, out, rowSize);
    }
    return true;
}
