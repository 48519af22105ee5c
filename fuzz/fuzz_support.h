// What the fuzz harnesses and their replay share: one entry per reader of outside input, the
// process's scratch directory and services, and the checks a harness makes of what it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using FuzzRun = void (*)(const uint8_t* data, size_t size);

struct FuzzTarget {
    const char* name;  // also the folder of its seeds and regression inputs
    FuzzRun run;
};

// Every harness; the table ends with a null name.
extern const FuzzTarget FuzzTargets[];
const FuzzTarget* fuzz_findTarget(const char* name);

// Once per process: a private scratch directory as TMPDIR and as the configuration and user data
// directories, the identity and temp directory, the built-in resources and core services that only
// take note of messages.
void fuzz_setUp();
const std::string& fuzz_scratchDir();
// Writes the bytes into the scratch directory under that name; its path.
std::string fuzz_writeFile(const char* name, const uint8_t* data, size_t size);
// The whole file; empty when it cannot be read.
std::string fuzz_readFile(const std::string& path);
// An anonymous file holding the bytes, positioned at 0; the caller closes it.
int fuzz_memFile(const uint8_t* data, size_t size);
// The bytes of a descriptor from offset 0 to its end.
std::string fuzz_fdBytes(int fd);

// A property that does not hold: names it and aborts, which the fuzzer and the replay report.
[[noreturn]] void fuzz_fail(const char* file, int line, const char* what);
#define FUZZ_CHECK(cond) ((cond) ? void(0) : fuzz_fail(__FILE__, __LINE__, #cond))

// A font file the converter wrote: every outline lies among its points (and, with startsLoops,
// starts a loop).
void fuzz_checkConvertedFont(const std::vector<uint8_t>& file, bool startsLoops);

void fuzz_settingsFile(const uint8_t* data, size_t size);
void fuzz_contourFile(const uint8_t* data, size_t size);
void fuzz_loopInfo(const uint8_t* data, size_t size);
void fuzz_fntFile(const uint8_t* data, size_t size);
void fuzz_lgoFile(const uint8_t* data, size_t size);
void fuzz_plugData(const uint8_t* data, size_t size);
void fuzz_deviceDef(const uint8_t* data, size_t size);
void fuzz_nodeLoopFile(const uint8_t* data, size_t size);
void fuzz_fontCache(const uint8_t* data, size_t size);
void fuzz_documentFile(const uint8_t* data, size_t size);
void fuzz_resBundle(const uint8_t* data, size_t size);
void fuzz_clipBlock(const uint8_t* data, size_t size);
void fuzz_clipText(const uint8_t* data, size_t size);
void fuzz_bmpFile(const uint8_t* data, size_t size);
void fuzz_logoPreview(const uint8_t* data, size_t size);
void fuzz_legacySign(const uint8_t* data, size_t size);
void fuzz_settingsStorage(const uint8_t* data, size_t size);
void fuzz_colourTable(const uint8_t* data, size_t size);
void fuzz_type1Font(const uint8_t* data, size_t size);
void fuzz_tiffFile(const uint8_t* data, size_t size);
void fuzz_importDetect(const uint8_t* data, size_t size);
void fuzz_epsConvert(const uint8_t* data, size_t size);
void fuzz_hpglConvert(const uint8_t* data, size_t size);
void fuzz_dxfConvert(const uint8_t* data, size_t size);
void fuzz_saliConvert(const uint8_t* data, size_t size);
void fuzz_scanvecConvert(const uint8_t* data, size_t size);
void fuzz_fdsFont(const uint8_t* data, size_t size);
void fuzz_urwFont(const uint8_t* data, size_t size);
void fuzz_urwLogo(const uint8_t* data, size_t size);
void fuzz_pcxFile(const uint8_t* data, size_t size);
void fuzz_bmpImportFile(const uint8_t* data, size_t size);
void fuzz_v2Font(const uint8_t* data, size_t size);
void fuzz_v2Logo(const uint8_t* data, size_t size);
void fuzz_swappedFont(const uint8_t* data, size_t size);
void fuzz_swappedLogo(const uint8_t* data, size_t size);
void fuzz_grafitronicLogo(const uint8_t* data, size_t size);
