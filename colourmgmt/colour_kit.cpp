/*
 * Builds, opens, saves and applies colour device links with Little CMS behind a table of
 * functions. A link comes from two profiles or from stored bytes, and both ways end in takeLink,
 * which makes the KitState its owner. Pixels then go through the link's own 16-bit table when its
 * stages have the expected shape, otherwise through a Little CMS transform kept beside it. Pixels
 * are four 16-bit samples wide on both sides, whatever the number of channels.
 */
#include "colourmgmt/colour_kit.h"

#include <lcms2.h>
#include <lcms2_plugin.h>

#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace {

// Profiles opened from memory, closed when they go.
struct Profile {
    cmsHPROFILE h = nullptr;
    // Little CMS copies the bytes when it opens a profile for reading, so the handle may outlive
    // the span.
    explicit Profile(std::span<const uint8_t> bytes)
        : h(bytes.empty() ? nullptr
                          : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()))) {}
    ~Profile() {
        if (h) cmsCloseProfile(h);
    }
    // A copy would close the same handle twice.
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

// Four 16-bit samples per pixel whatever the colour space: the channels a space lacks are read
// over (input) or left alone (output) as extra channels, so nothing is repacked.
cmsUInt32Number fourSampleFormat(cmsUInt32Number format) {
    const cmsUInt32Number channels = T_CHANNELS(format);
    // Three channels get one extra sample and four get none. The result 0 means the colour space
    // does not fit in four samples.
    if (channels < 1 || channels > 4) return 0;
    return format | EXTRA_SH(4 - channels);
}

void release(KitState& state) {
    if (state.transform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(state.transform));
    if (state.link) cmsCloseProfile(static_cast<cmsHPROFILE>(state.link));
    // Clearing the pointers makes a second call harmless, such as the destructor's after an
    // explicit release.
    state.transform = nullptr;
    state.link = nullptr;
}

// The stages of a link as this kit makes it: curves, one 16-bit colour table, curves.
struct LinkStages {
    // The pointers lead into data owned by the open link profile: they must not be freed and are
    // invalid once the link is closed.
    const _cmsStageToneCurvesData* before = nullptr;
    const _cmsStageCLutData* table = nullptr;
    const _cmsStageToneCurvesData* after = nullptr;
};

// Curves that change nothing are passed over.
const _cmsStageToneCurvesData* shaping(const _cmsStageToneCurvesData* curves) {
    if (!curves) return nullptr;
    // One curve that is not linear keeps the whole set; a null result lets evalLink skip the step.
    for (cmsUInt32Number i = 0; i < curves->nCurves; ++i)
        if (!cmsIsToneCurveLinear(curves->TheCurves[i])) return curves;
    return nullptr;
}

// Finds the stages evalLink can use. False is no error in takeLink, which then falls back on a
// transform.
bool linkStages(const KitState& state, LinkStages& s) {
    const auto* lut = static_cast<const cmsPipeline*>(
        cmsReadTag(static_cast<cmsHPROFILE>(state.link), cmsSigAToB0Tag));
    // evalLink loops over these channel counts when it indexes curves and samples, so the pipeline
    // has to agree with them.
    if (!lut || cmsPipelineInputChannels(lut) != cmsUInt32Number(state.inChannels) ||
        cmsPipelineOutputChannels(lut) != cmsUInt32Number(state.outChannels))
        return false;
    // Accepted are optional curves, one table and optional curves, in that order. A matrix, a
    // second table or two curve sets in a row end the search with false.
    for (cmsStage* st = cmsPipelineGetPtrToFirstStage(lut); st; st = cmsStageNext(st)) {
        const cmsStageSignature type = cmsStageType(st);
        const void* data = cmsStageData(st);
        if (type == cmsSigCurveSetElemType && !s.table && !s.before)
            s.before = static_cast<const _cmsStageToneCurvesData*>(data);
        else if (type == cmsSigCLutElemType && !s.table)
            s.table = static_cast<const _cmsStageCLutData*>(data);
        else if (type == cmsSigCurveSetElemType && s.table && !s.after)
            s.after = static_cast<const _cmsStageToneCurvesData*>(data);
        else
            return false;
    }
    s.before = shaping(s.before);
    s.after = shaping(s.after);
    // A table of floats has no 16-bit entries for Lerp16 to read.
    return s.table && !s.table->HasFloatValues && s.table->Params;
}

// The link's own table evaluated in 16 bits, so that a link read back needs no new
// precalculation and converts exactly as the one built.
void evalLink(const LinkStages& s, const uint16_t* in, uint16_t* out, int count, int nIn,
              int nOut) {
    const cmsInterpParams* params = s.table->Params;
    // The table writes nOut samples, so writing straight into the pixel fills it only with four
    // output channels.
    if (!s.before && !s.after && nOut == 4) {
        // The usual link: the table reads the pixel's first channels and writes all four.
        for (int p = 0; p < count; ++p, in += 4, out += 4)
            params->Interpolation.Lerp16(in, out, params);
        return;
    }
    cmsUInt16Number a[cmsMAXCHANNELS], b[cmsMAXCHANNELS];
    for (int p = 0; p < count; ++p, in += 4, out += 4) {
        for (int c = 0; c < nIn; ++c)
            a[c] = s.before ? cmsEvalToneCurve16(s.before->TheCurves[c], in[c]) : in[c];
        params->Interpolation.Lerp16(a, b, params);
        for (int c = 0; c < nOut; ++c)
            out[c] = s.after ? cmsEvalToneCurve16(s.after->TheCurves[c], b[c]) : b[c];
        // Samples beyond the link's outputs become 0 here, whereas cmsDoTransform leaves them as
        // they were.
        for (int c = nOut; c < 4; ++c)
            out[c] = 0;
    }
}

// Takes a device link into the state.
int16_t takeLink(KitState& state, cmsHPROFILE link) {
    // Owns link from the call on: it is either kept in the state or closed. A link whose formats
    // do not fit is refused before release, so the state then keeps its previous link.
    const cmsUInt32Number inFormat =
        fourSampleFormat(cmsFormatterForColorspaceOfProfile(link, 2, 0));
    // In a device link the PCS field of the header names the output colour space.
    const cmsUInt32Number outFormat = fourSampleFormat(cmsFormatterForPCSOfProfile(link, 2, 0));
    if (!inFormat || !outFormat) {
        cmsCloseProfile(link);
        return KIT_ERR_PROFILE;
    }
    release(state);
    state.link = link;
    // T_CHANNELS leaves out the extra samples, so these are the true counts. They and state.link
    // must be set before linkStages, which reads them.
    state.inChannels = int16_t(T_CHANNELS(inFormat));
    state.outChannels = int16_t(T_CHANNELS(outFormat));
    LinkStages stages;
    if (linkStages(state, stages)) return KIT_OK;
    // A device link holds both ends of the conversion, so there is no output profile to pass.
    state.transform = cmsCreateTransform(link, inFormat, nullptr, outFormat, INTENT_PERCEPTUAL, 0);
    if (state.transform) return KIT_OK;
    release(state);
    return KIT_ERR_TRANSFORM;
}

int16_t setOptions(KitState& state, const KitOptions& options) {
    // A link already in the state is not rebuilt; new options take effect at the next buildLink.
    state.options = options;
    return KIT_OK;
}

int16_t buildLink(std::span<const uint8_t> inputBytes, std::span<const uint8_t> outputBytes,
                  KitState& state) {
    Profile input(inputBytes), output(outputBytes);
    if (!input.h || !output.h) return KIT_ERR_PROFILE;
    // The intent in the input profile's header applies when the options leave the choice to the
    // profile.
    const cmsUInt32Number intent = state.options.intentCode == KIT_INTENT_FROM_PROFILE
                                       ? cmsGetHeaderRenderingIntent(input.h)
                                       : state.options.intentCode;
    const cmsUInt32Number flags = state.options.blackPoint ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
    cmsHTRANSFORM t =
        cmsCreateTransform(input.h, cmsFormatterForColorspaceOfProfile(input.h, 2, 0), output.h,
                           cmsFormatterForColorspaceOfProfile(output.h, 2, 0), intent, flags);
    if (!t) return KIT_ERR_TRANSFORM;
    // Always one colour table between curves: the link converts as it reads back.
    cmsHPROFILE link = cmsTransform2DeviceLink(t, 4.3, cmsFLAGS_FORCE_CLUT);
    // The link is a profile of its own, so the transform can go now, before the check, and no
    // return leaks it.
    cmsDeleteTransform(t);
    if (!link) return KIT_ERR_TRANSFORM;
    return takeLink(state, link);
}

int16_t openLink(std::span<const uint8_t> bytes, KitState& state) {
    Profile link(bytes);
    if (!link.h || cmsGetDeviceClass(link.h) != cmsSigLinkClass) return KIT_ERR_PROFILE;
    const cmsHPROFILE h = link.h;
    // Emptying the wrapper stops its destructor from closing the handle, which takeLink now owns.
    link.h = nullptr;
    return takeLink(state, h);
}

int16_t writeLink(KitState& state, const char* name, int fd) {
    if (!state.link) return KIT_ERR_NO_TRANSFORM;
    const cmsHPROFILE link = static_cast<cmsHPROFILE>(state.link);
    // The name goes into the open link itself, so it stays there after writing. If the allocation
    // fails, the link is written without a new name.
    if (cmsMLU* mlu = cmsMLUalloc(nullptr, 1)) {
        cmsMLUsetASCII(mlu, "en", "US", std::string(text_view(name, KIT_NAME_SIZE)).c_str());
        cmsWriteTag(link, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    }
    // The first call, without a buffer, asks for the size; the second fills the buffer.
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(link, nullptr, &size) || size == 0) return KIT_ERR_WRITE;
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(link, bytes.data(), &size)) return KIT_ERR_WRITE;
    return fd_writeAll(fd, bytes.data(), size) ? KIT_OK : KIT_ERR_WRITE;
}

int16_t transform(const uint16_t* in, uint16_t* out, KitState& state, int count) {
    if (!state.link) return KIT_ERR_NO_TRANSFORM;
    if (count <= 0) return KIT_OK;
    // A transform exists only when takeLink found the stages unusable.
    if (state.transform) {
        cmsDoTransform(static_cast<cmsHTRANSFORM>(state.transform), in, out,
                       cmsUInt32Number(count));
        return KIT_OK;
    }
    // The stages are looked up again on each call, so no pointers into the link are stored in the
    // state.
    LinkStages stages;
    if (!linkStages(state, stages)) return KIT_ERR_NO_TRANSFORM;
    evalLink(stages, in, out, count, state.inChannels, state.outChannels);
    return KIT_OK;
}

// Filled by position: the order has to follow the members of ColourKit.
const ColourKit kLittleCms = {setOptions, buildLink, openLink, writeLink, release, transform};

}  // namespace

KitState::~KitState() {
    release(*this);
}

const ColourKit& kit_littleCms() {
    return kLittleCms;
}
