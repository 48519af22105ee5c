/*
 * Turns packed grey, RGB or CMYK pixels into four ink samples through lookup tables. The bound
 * settings are worked into one curve per ink, plus tables for grey removal and black generation,
 * at the first conversion of each sample depth, and kept from then on. A conversion then either
 * separates the colours itself and applies the curves, or, when a device link is ready, hands the
 * pixels to the ICC path, which uses the same curves afterwards. Settings must therefore be bound,
 * and any link readied, before the first conversion.
 */
#include "colourmgmt/conversion_table.h"

#include <algorithm>
#include <cmath>

#include "colourmgmt/settings_stream.h"

ConversionTable::ConversionTable() : ucr16(CT_LEVELS16), blackGen16(CT_LEVELS16) {
    for (auto& c : curve16)
        c.assign(CT_LEVELS16, 0);
}

ConversionTable::~ConversionTable() {
    // Only a transform built here is released through the kit; a link that was loaded goes with
    // the kit state itself.
    if ((flags & CT_FLAG_TRANSFORM) && kitState) kit->releaseTransform(*kitState);
    flags |= CT_FLAG_EMPTY;
}

void ConversionTable::bind(const CCalibSettings& calib, const CColorSettings& colourSettings,
                           const CRasterSettings& rasterSettings) {
    // Only the addresses are kept, and curves already built are not rebuilt, so binding other
    // settings after a conversion has no effect on that depth.
    calibration = &calib;
    colour = &colourSettings;
    raster = &rasterSettings;
}

template <class Sample>
void ConversionTable::buildCurves(int maxLevel, Sample* const curves[CT_INKS], Sample* ucr,
                                  Sample* blackGen) {
    const double top = maxLevel;
    // A stored image cut can be any number: the levels it clears are those of the curve.
    const int cut =
        int(std::clamp(raster->imageCut * (maxLevel == 255 ? 2.55 : 655.35), 0.0, top + 1.0));

    // In profile mode the curves start from the identity, or from the table's own
    // linearisation file when it has one that opens.
    CCalibSettings own;
    // source may end up pointing at own, which is why own is declared outside the branch and lives
    // until the curves are done.
    const CCalibSettings* source = calibration;
    if (calibration->flags & CALIB_FLAG_PROFILES) {
        if ((flags & CT_FLAG_OWN_LINEARISATION) && !linearisationFile.empty()) {
            FileSettingsStream file;
            if (file.open(linearisationFile)) own.Load(file);
        }
        source = &own;
    }

    double contrastFactor[CT_INKS], brightness[CT_INKS], exponent[CT_INKS];
    for (int i = 0; i < CT_INKS; ++i) {
        const int c = (source->flags & CALIB_FLAG_LINKED) ? 0 : i;
        const size_t k = (colour->flags & COLOR_FLAG_LINKED) ? 0 : size_t(i);
        // One unit of contrast or brightness is half a percent: contrast 100 gives a factor of
        // 1.5, brightness 100 adds 0.5.
        contrastFactor[i] = 1.0 + colour->contrast[k] * 0.005;
        brightness[i] = colour->brightness[k] * 0.005;
        // A gamma of 0 would give full ink for every level but white: a damaged value counts as
        // no correction.
        double gamma = colour->gamma[k];
        if (!std::isfinite(gamma) || gamma <= 0.0) gamma = 1.0;
        exponent[i] = 0.555 / gamma;
        source->curveSegments(c, calibSlope[size_t(i)].data(), calibOffset[size_t(i)].data(), true);
    }

    const double step = -1.0 / top;
    for (int v = 0; v <= maxLevel; ++v) {
        // v counts ink and x lightness: v = 0 gives x = 1, the top level gives 0. The clamp stops
        // rounding from leaving x just below 0, where pow would return NaN.
        const double x = std::clamp(v * step + 1.0, 0.0, 1.0);
        for (int i = 0; i < CT_INKS; ++i) {
            const double p = std::pow(x, exponent[i]);
            // Segments are a tenth wide, so p = 0.37 falls into segment 3. At p = 1 the index
            // would pass the last segment, hence the clamp.
            const int j = std::clamp(int(std::floor(p * 10.0)), 0, CALIB_POINTS - 2);
            const double y =
                calibSlope[size_t(i)][size_t(j)] * p + calibOffset[size_t(i)][size_t(j)];
            // Contrast turns about the middle, 0.5, and the outer subtraction leads back from
            // lightness to ink. With an identity calibration, gamma 1 and no correction, 8-bit
            // level 128 has x = 0.498 and p = 0.679, giving 81.8, stored as 81.
            const double value =
                (1.0 - ((y + brightness[i] - 0.5) * contrastFactor[i] + 0.5)) * top;
            // The negated test also sends NaN to 0, and the limits are checked before the cast
            // because a double outside the range of Sample must not be converted.
            curves[i][v] = !(value > 0.0) ? 0 : value >= top ? Sample(maxLevel) : Sample(value);
        }
    }
    // Runs after the curves so that it overrides them: an image cut of 10 at 8 bits gives 25, and
    // levels 0 to 24 print no ink.
    for (int v = 0; v < cut; ++v)
        for (int i = 0; i < CT_INKS; ++i)
            curves[i][v] = 0;

    // Beyond 199 % the removal would exceed the grey component and leave the curves.
    const int removal = int(std::clamp(colour->ucrPercent, 0, 199) * 0.01);
    for (int k = 0; k <= maxLevel; ++k) {
        // removal is a whole number, 0 below 100 % and 1 from there on, so the entry is either 0
        // or k. It never exceeds k, which keeps the indices in applyCurves from going negative.
        ucr[k] = Sample(k * removal);
        // With 150 %, k = 200 would give 300 and is held at 255 for 8 bits; a negative percentage
        // gives no black.
        const double black = std::min(double(k) * colour->blackGenPercent * 0.01, top);
        blackGen[k] = black > 0.0 ? Sample(black) : 0;
    }
}

void ConversionTable::buildCurves8() {
    if (curves8Built == 1 || !bound()) return;
    uint8_t* const curves[CT_INKS] = {curve8[0].data(), curve8[1].data(), curve8[2].data(),
                                      curve8[3].data()};
    buildCurves<uint8_t>(255, curves, ucr8.data(), blackGen8.data());
    curves8Built = 1;
}

void ConversionTable::buildCurves16() {
    if (curves16Built == 1 || !bound()) return;
    uint16_t* const curves[CT_INKS] = {curve16[0].data(), curve16[1].data(), curve16[2].data(),
                                       curve16[3].data()};
    buildCurves<uint16_t>(65535, curves, ucr16.data(), blackGen16.data());
    curves16Built = 1;
}

namespace {

template <class Sample>
void applyCurves(const Sample* in, Sample* out, int channels, int count, Sample* const curve[4],
                 const Sample* ucr, const Sample* blackGen, int maxLevel) {
    for (int n = 0; n < count; ++n, out += 4) {
        switch (channels) {
            case 1:
                out[0] = out[1] = out[2] = 0;
                // Grey prints with black alone; white, the top level, looks up entry 0.
                out[3] = curve[3][maxLevel - in[0]];
                in += 1;
                break;
            case 3: {
                // RGB 200, 150, 100 at 8 bits gives c, m, y of 55, 105, 155 and k = 55. With
                // removal and black generation at 100 %, the curves are entered at 0, 50, 100 and
                // 55.
                const int c = maxLevel - in[0], m = maxLevel - in[1], y = maxLevel - in[2];
                const int k = std::min({c, m, y});
                const int u = ucr[k];
                out[0] = curve[0][c - u];
                out[1] = curve[1][m - u];
                out[2] = curve[2][y - u];
                out[3] = curve[3][blackGen[k]];
                in += 3;
                break;
            }
            default:
                // CMYK samples are ink amounts already and index the curves without being
                // inverted.
                for (int ch = 0; ch < 4; ++ch)
                    out[ch] = curve[ch][in[ch]];
                in += 4;
                break;
        }
    }
}

}  // namespace

int ConversionTable::process(const void* source, void* destination, int channels, int count,
                             int /*kind*/, uint32_t sampleFlags) {
    if (!bound()) return CT_ERR_UNBOUND;
    // The curves are needed on both paths, so they are built before the choice between them, and
    // even when the call then writes nothing.
    const bool deep = sampleFlags & CT_SAMPLES_16;
    if (deep)
        buildCurves16();
    else
        buildCurves8();
    if (count <= 0 || (channels != 1 && channels != 3 && channels != 4)) return CT_OK;
    if (linkReady()) return processIcc(source, destination, channels, count, sampleFlags);
    if (deep) {
        uint16_t* const curves[CT_INKS] = {curve16[0].data(), curve16[1].data(), curve16[2].data(),
                                           curve16[3].data()};
        applyCurves(static_cast<const uint16_t*>(source), static_cast<uint16_t*>(destination),
                    channels, count, curves, ucr16.data(), blackGen16.data(), 65535);
    } else {
        uint8_t* const curves[CT_INKS] = {curve8[0].data(), curve8[1].data(), curve8[2].data(),
                                          curve8[3].data()};
        applyCurves(static_cast<const uint8_t*>(source), static_cast<uint8_t*>(destination),
                    channels, count, curves, ucr8.data(), blackGen8.data(), 255);
    }
    return CT_OK;
}
