// The device links of the conversion tables: a colour-managed table converts through one ICC
// transform from its input profile to the output profile, built once and written into the
// profile cache, and loaded from there by later jobs while both profiles stay unchanged.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "colourmgmt/conversion_table.h"
#include "colourmgmt/link_cache.h"
#include "platform/bytes.h"
#include "platform/text.h"
#include "platform/unique_fd.h"

namespace {

// 8-bit samples onto the full 16-bit range: 0 -> 0, 255 -> 65535.
constexpr std::array<uint16_t, 256> kExpand8to16 = [] {
    std::array<uint16_t, 256> t{};
    // Multiplying by 257 repeats the byte in both halves: 128 becomes 32896, and taking the high
    // byte gives 128 again.
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = uint16_t(i * 257);
    return t;
}();

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The first value is the ICC intent code: 0 perceptual, 1 relative colorimetric, 2 saturation, 3
// absolute colorimetric. The table's own numbering differs, so its values must not be passed to
// the kit directly.
KitOptions ct_linkOptions(int32_t intent) {
    switch (intent) {
        case 1:
            return {KIT_INTENT_FROM_PROFILE, 1};
        case 3:
            return {1, 1};
        case 4:
            return {3, 0};  // no black-point compensation under absolute colorimetric
        case 5:
            return {2, 1};
        default:
            return {0, 1};
    }
}

void ConversionTable::attachCache(LinkCache* cache) {
    linkCache = cache;
    // Both profile names and the intent form the search key and must be set before this call. The
    // link is only marked as known here; check loads it.
    if (cache && cache->find(inputProfile, outputProfile, intent) >= 0) {
        flags &= ~CT_FLAG_EMPTY;
        flags |= CT_FLAG_CACHED;
    }
}

int ConversionTable::check() {
    // Only a managed table whose link has been neither readied nor given up goes on, so repeated
    // calls cost nothing.
    if (!(flags & CT_FLAG_MANAGED) ||
        (flags & (CT_FLAG_LINK_FAILED | CT_FLAG_TRANSFORM | CT_FLAG_LINK_LOADED)))
        return CT_OK;
    int r = CT_OK;
    if (flags & CT_FLAG_CACHED) r = loadLink();
    // Reached by a table with no known link, or by one whose marked link did not load. The cache
    // is asked again: if it still knows the link, that is loaded, otherwise a new one is built
    // from the profiles.
    if ((flags & CT_FLAG_EMPTY) || r < 0) {
        if (linkCache && linkCache->find(inputProfile, outputProfile, intent) >= 0) {
            if (loadLink() == CT_OK) {
                flags |= CT_FLAG_CACHED;
                flags &= ~CT_FLAG_EMPTY;
            }
        } else {
            buildLink();
        }
    }
    // Whatever failed, the table is not tried again in this job.
    if (!linkReady()) flags |= CT_FLAG_LINK_FAILED;
    return CT_OK;
}

int ConversionTable::loadLink() {
    linkData.clear();
    const std::string path =
        linkCache ? linkCache->linkPathFor(inputProfile, outputProfile, intent) : std::string();
    // Up to and including the file read, a failure leaves flags and kit state alone; after that
    // the old state is replaced.
    if (path.empty()) return CT_LINK_ERR_UNKNOWN;
    if (!bytes::readFile(path, linkData)) return CT_LINK_ERR_INPUT;
    kitState = std::make_unique<KitState>();
    int result = CT_OK;
    if (kit->openLink(linkData, *kitState) != KIT_OK) {
        result = CT_LINK_ERR_REJECTED;
        // Without a state linkReady answers false, so the conversion falls back to the curves.
        kitState.reset();
    } else {
        outChannels = kitState->outChannels;
    }
    flags &= ~CT_FLAG_EMPTY;
    flags |= result == CT_OK ? CT_FLAG_LINK_LOADED : CT_FLAG_LINK_FAILED;
    return result;
}

int ConversionTable::buildLink() {
    std::vector<uint8_t> input, output;
    if (!bytes::readFile(inputProfile, input)) return CT_LINK_ERR_INPUT;
    if (!bytes::readFile(outputProfile, output)) return CT_LINK_ERR_OUTPUT;
    if (!kitState) kitState = std::make_unique<KitState>();
    // The options apply to the next link built, so they must be set before buildLink.
    kit->setOptions(*kitState, ct_linkOptions(intent));
    const int16_t status = kit->buildLink(input, output, *kitState);
    flags &= ~CT_FLAG_EMPTY;
    if (status != KIT_OK) {
        flags |= CT_FLAG_LINK_FAILED;
        kitState.reset();
        return std::min<int>(status, 0);
    }
    // From here on the table can convert. Trouble with the cache below therefore still answers
    // CT_OK, and costs later jobs a rebuild but this one nothing.
    flags |= CT_FLAG_TRANSFORM;
    outChannels = kitState->outChannels;

    // Without a cache directory the link lives in memory for this job only.
    if (!linkCache || cacheDir.empty()) return CT_OK;
    auto entry = std::make_unique<LinkCacheEntry>();
    entry->inputProfile = inputProfile;
    entry->outputProfile = outputProfile;
    // The intent is part of the key, as the same two profiles give a different link for each one.
    entry->key = intent;
    if (!entry->validate(LinkCacheEntry::RECORD)) return CT_OK;  // a profile has vanished
    const std::string path = entry->makeLinkFile(cacheDir);
    if (path.empty()) return CT_OK;
    // Only a link written whole is recorded: a later job would load a broken one and lose its
    // colour management without a word.
    if (writeLink(path) == CT_OK)
        linkCache->add(std::move(entry));
    else
        ::unlink(path.c_str());
    return CT_OK;
}

int ConversionTable::writeLink(const std::string& path) {
    if (!kitState) return CT_LINK_ERR_INPUT;
    if (path.empty()) return CT_LINK_ERR_UNKNOWN;
    // An existing file is emptied first, a symbolic link as the last part of the path makes the
    // open fail, and a newly created file is open to its owner only.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.valid()) return CT_LINK_ERR_OUTPUT;
    char name[KIT_NAME_SIZE] = {};
    // The link is named after its file, without the directory, within the kit's limit of 256 bytes
    // including the end mark.
    text_copy(name, sizeof name, fileName(path));
    int result = CT_OK;
    if (kit->writeLink(*kitState, name, fd.get()) != KIT_OK) result = CT_LINK_ERR_WRITE;
    // A write error may show up only on closing, so a failed close also counts as a link not
    // written.
    if (fd.close() != 0) result = CT_LINK_ERR_WRITE;
    return result;
}

int ConversionTable::processIcc(const void* source, void* destination, int channels, int count,
                                uint32_t sampleFlags) {
    const bool deep = sampleFlags & CT_SAMPLES_16;
    // The low 16 bits give the samples per pixel to reserve. With 3 and a run of 1000 pixels the
    // buffers still get 4000 samples, since fewer than four per pixel would be overrun.
    int perPixel = int(sampleFlags & 0xFFFF);
    if (perPixel < 1) perPixel = 4;
    // The kit always takes and gives four samples per pixel.
    const size_t samples = size_t(std::max(perPixel, 4)) * size_t(count);
    if (size_t(bufferCapacity) < samples) {
        inBuffer.resize(samples);
        outBuffer.resize(samples);
        bufferCapacity = int32_t(samples);
    }

    // Taken after the resize, which may move the buffer.
    const uint16_t* in = inBuffer.data();
    const size_t n = size_t(count);
    // 16-bit CMYK already has the kit's layout and is read in place; the other inputs are first
    // laid out as four samples per pixel in inBuffer.
    if (channels == 4 && deep) {
        in = static_cast<const uint16_t*>(source);
    } else if (deep) {
        const uint16_t* s = static_cast<const uint16_t*>(source);
        uint16_t* d = inBuffer.data();
        for (size_t p = 0; p < n; ++p, d += 4) {
            if (channels == 1) {
                // Grey goes in as equal red, green and blue; the fourth sample stays 0, as it does
                // for RGB.
                d[0] = d[1] = d[2] = s[p];
            } else {
                d[0] = s[3 * p];
                d[1] = s[3 * p + 1];
                d[2] = s[3 * p + 2];
            }
            d[3] = 0;
        }
    } else {
        const uint8_t* s = static_cast<const uint8_t*>(source);
        uint16_t* d = inBuffer.data();
        for (size_t p = 0; p < n; ++p, d += 4) {
            switch (channels) {
                case 1:
                    d[0] = d[1] = d[2] = kExpand8to16[s[p]], d[3] = 0;
                    break;
                case 3:
                    d[0] = kExpand8to16[s[3 * p]];
                    d[1] = kExpand8to16[s[3 * p + 1]];
                    d[2] = kExpand8to16[s[3 * p + 2]];
                    d[3] = 0;
                    break;
                default:
                    for (size_t c = 0; c < 4; ++c)
                        d[c] = kExpand8to16[s[4 * p + c]];
                    break;
            }
        }
    }

    // 16-bit output goes straight to the destination, which needs room for four samples per pixel;
    // 8-bit output passes through outBuffer, so a failed transform leaves that destination
    // untouched.
    uint16_t* out = deep ? static_cast<uint16_t*>(destination) : outBuffer.data();
    const int16_t r = kit->transform(in, out, *kitState, count);
    if (r != KIT_OK) return std::min<int>(r, 0);
    if (deep) {
        // The calibrated curves follow the ICC transform and work in place. process has built
        // those of this depth beforehand.
        for (size_t p = 0; p < n; ++p, out += 4)
            for (size_t ink = 0; ink < CT_INKS; ++ink)
                out[ink] = curve16[ink][out[ink]];
    } else {
        uint8_t* d = static_cast<uint8_t*>(destination);
        // The samples are packed by four, so s & 3 is the ink: sample 6 is ink 2 of the second
        // pixel. The high byte selects the curve entry, 65535 giving 255.
        for (size_t s = 0; s < 4 * n; ++s)
            d[s] = curve8[s & 3][out[s] >> 8];
    }
    return CT_OK;
}
