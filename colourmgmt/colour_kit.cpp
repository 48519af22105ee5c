#include "colourmgmt/colour_kit.h"

#include <lcms2.h>

#include <vector>

#include "platform/atomic_file.h"
#include "platform/text.h"

namespace {

// Profiles opened from memory, closed when they go.
struct Profile {
    cmsHPROFILE h = nullptr;
    explicit Profile(std::span<const uint8_t> bytes)
        : h(bytes.empty() ? nullptr
                          : cmsOpenProfileFromMem(bytes.data(), cmsUInt32Number(bytes.size()))) {}
    ~Profile() {
        if (h) cmsCloseProfile(h);
    }
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;
};

// Four 16-bit samples per pixel whatever the colour space: the channels a space lacks are read
// over (input) or left alone (output) as extra channels, so nothing is repacked.
cmsUInt32Number fourSampleFormat(cmsUInt32Number format) {
    const cmsUInt32Number channels = T_CHANNELS(format);
    if (channels < 1 || channels > 4) return 0;
    return format | EXTRA_SH(4 - channels);
}

void release(KitState& state) {
    if (state.transform) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(state.transform));
    state.transform = nullptr;
}

// A transform into the state; the output channel count with it.
int16_t takeTransform(KitState& state, cmsHPROFILE input, cmsHPROFILE output,
                      cmsUInt32Number inFormat, cmsUInt32Number outFormat, cmsUInt32Number intent,
                      cmsUInt32Number flags) {
    inFormat = fourSampleFormat(inFormat);
    outFormat = fourSampleFormat(outFormat);
    if (!inFormat || !outFormat) return KIT_ERR_PROFILE;
    cmsHTRANSFORM t = cmsCreateTransform(input, inFormat, output, outFormat, intent, flags);
    if (!t) return KIT_ERR_TRANSFORM;
    release(state);
    state.transform = t;
    state.outChannels = int16_t(T_CHANNELS(outFormat));
    return KIT_OK;
}

int16_t setOptions(KitState& state, const KitOptions& options) {
    state.options = options;
    return KIT_OK;
}

int16_t buildLink(std::span<const uint8_t> inputBytes, std::span<const uint8_t> outputBytes,
                  KitState& state) {
    Profile input(inputBytes), output(outputBytes);
    if (!input.h || !output.h) return KIT_ERR_PROFILE;
    const cmsUInt32Number intent = state.options.intentCode == KIT_INTENT_FROM_PROFILE
                                       ? cmsGetHeaderRenderingIntent(input.h)
                                       : state.options.intentCode;
    const cmsUInt32Number flags = state.options.blackPoint ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0;
    return takeTransform(state, input.h, output.h,
                         cmsFormatterForColorspaceOfProfile(input.h, 2, 0),
                         cmsFormatterForColorspaceOfProfile(output.h, 2, 0), intent, flags);
}

int16_t openLink(std::span<const uint8_t> bytes, KitState& state) {
    Profile link(bytes);
    if (!link.h || cmsGetDeviceClass(link.h) != cmsSigLinkClass) return KIT_ERR_PROFILE;
    // A link's "PCS" is its output colour space.
    return takeTransform(state, link.h, nullptr, cmsFormatterForColorspaceOfProfile(link.h, 2, 0),
                         cmsFormatterForPCSOfProfile(link.h, 2, 0), INTENT_PERCEPTUAL, 0);
}

int16_t writeLink(KitState& state, const char* name, int fd) {
    if (!state.transform) return KIT_ERR_NO_TRANSFORM;
    Profile link({});
    link.h = cmsTransform2DeviceLink(static_cast<cmsHTRANSFORM>(state.transform), 4.3, 0);
    if (!link.h) return KIT_ERR_WRITE;
    if (cmsMLU* mlu = cmsMLUalloc(nullptr, 1)) {
        cmsMLUsetASCII(mlu, "en", "US", std::string(text_view(name, KIT_NAME_SIZE)).c_str());
        cmsWriteTag(link.h, cmsSigProfileDescriptionTag, mlu);
        cmsMLUfree(mlu);
    }
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(link.h, nullptr, &size) || size == 0) return KIT_ERR_WRITE;
    std::vector<uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(link.h, bytes.data(), &size)) return KIT_ERR_WRITE;
    return fd_writeAll(fd, bytes.data(), size) ? KIT_OK : KIT_ERR_WRITE;
}

int16_t transform(const uint16_t* in, uint16_t* out, KitState& state, int count) {
    if (!state.transform) return KIT_ERR_NO_TRANSFORM;
    if (count > 0)
        cmsDoTransform(static_cast<cmsHTRANSFORM>(state.transform), in, out,
                       cmsUInt32Number(count));
    return KIT_OK;
}

const ColourKit kLittleCms = {setOptions, buildLink, openLink, writeLink, release, transform};

}  // namespace

KitState::~KitState() {
    release(*this);
}

const ColourKit& kit_littleCms() {
    return kLittleCms;
}
