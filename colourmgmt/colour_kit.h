// The colour-matching kit: ICC transforms from two profiles, device-link profiles written and read
// back, and their evaluation on four 16-bit samples per pixel. The tables reach it through a
// table of calls, so that a test can put a kit of its own in its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The options of the next link built: the ICC rendering intent code, or KIT_INTENT_FROM_PROFILE
// for the one the input profile's header names; blackPoint set asks for black-point compensation.
struct KitOptions {
    uint16_t intentCode = 0;
    uint16_t blackPoint = 1;
};
constexpr uint16_t KIT_INTENT_FROM_PROFILE = 0xFFFF;

// The name given to a written link: a text of at most this many bytes with its end mark.
constexpr size_t KIT_NAME_SIZE = 256;

// Kit status: 0 for success, negative for a failure.
enum : int16_t {
    KIT_OK = 0,
    KIT_ERR_PROFILE = -1,    // a profile (or the link) is no ICC profile the kit can use
    KIT_ERR_TRANSFORM = -2,  // no transform between the two
    KIT_ERR_WRITE = -3,      // the link could not be made or written out
    KIT_ERR_NO_TRANSFORM = -4,
};

// A transform held by the kit, released when the state goes.
struct KitState {
    KitState() = default;
    ~KitState();
    KitState(const KitState&) = delete;
    KitState& operator=(const KitState&) = delete;

    KitOptions options;
    // Channels of the transform, at most 4 each.
    int16_t inChannels = 0;
    int16_t outChannels = 4;
    // The device link, built from two profiles or read back; a transform of its own only when
    // its table cannot be evaluated directly.
    void* link = nullptr;
    void* transform = nullptr;
};

struct ColourKit {
    int16_t (*setOptions)(KitState& state, const KitOptions& options);
    // Whole ICC profile files in memory: first the input profile, then the output profile.
    int16_t (*buildLink)(std::span<const uint8_t> input, std::span<const uint8_t> output,
                         KitState& state);
    // A whole device-link profile file in memory.
    int16_t (*openLink)(std::span<const uint8_t> link, KitState& state);
    // Writes the transform as a device-link profile to the open file, named by name.
    int16_t (*writeLink)(KitState& state, const char* name, int fd);
    void (*releaseTransform)(KitState& state);
    // count pixels of four 16-bit samples in, four out.
    int16_t (*transform)(const uint16_t* in, uint16_t* out, KitState& state, int count);
};

// The kit on LittleCMS 2.
const ColourKit& kit_littleCms();
