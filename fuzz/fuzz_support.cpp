/*
 * Looks up harnesses by name, prepares one scratch environment per process, and moves bytes
 * between memory, scratch files and descriptors. gScratch ties the parts together: fuzz_setUp
 * fills it, fuzz_writeFile builds paths from it and an exit handler removes the directory, so
 * set-up has to come before any scratch file. A step that cannot go on ends in fuzz_fail, which
 * does not return.
 */
#include "fuzz/fuzz_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/app_identity.h"
#include "core/core_services.h"
#include "core/system.h"
#include "resources/res_set.h"

const FuzzTarget FuzzTargets[] = {
    {"settings_file", fuzz_settingsFile},
    {"contour_file", fuzz_contourFile},
    {"loop_info", fuzz_loopInfo},
    {"fnt_file", fuzz_fntFile},
    {"lgo_file", fuzz_lgoFile},
    {"plug_data", fuzz_plugData},
    {"device_def", fuzz_deviceDef},
    {"node_loop_file", fuzz_nodeLoopFile},
    {"font_cache", fuzz_fontCache},
    {"document_file", fuzz_documentFile},
    {"res_bundle", fuzz_resBundle},
    {"clip_block", fuzz_clipBlock},
    {"clip_text", fuzz_clipText},
    {"legacy_sign", fuzz_legacySign},
    {"settings_storage", fuzz_settingsStorage},
    {"bmp_file", fuzz_bmpFile},
    {"logo_preview", fuzz_logoPreview},
    {"colour_table", fuzz_colourTable},
    {"type1_font", fuzz_type1Font},
    {"tiff_file", fuzz_tiffFile},
    {"import_detect", fuzz_importDetect},
    {"eps_convert", fuzz_epsConvert},
    {"hpgl_convert", fuzz_hpglConvert},
    {"dxf_convert", fuzz_dxfConvert},
    {"sali_convert", fuzz_saliConvert},
    {"scanvec_convert", fuzz_scanvecConvert},
    {"fds_font", fuzz_fdsFont},
    {"urw_font", fuzz_urwFont},
    {"urw_logo", fuzz_urwLogo},
    {"pcx_file", fuzz_pcxFile},
    {"bmp_import_file", fuzz_bmpImportFile},
    {"v2_font", fuzz_v2Font},
    {"v2_logo", fuzz_v2Logo},
    {"swapped_font", fuzz_swappedFont},
    {"swapped_logo", fuzz_swappedLogo},
    {"grafitronic_logo", fuzz_grafitronicLogo},
    {nullptr, nullptr},
};

// The comparison is exact, case included. The walk stops at the entry with the null name, so a new
// harness has to stand above it.
const FuzzTarget* fuzz_findTarget(const char* name) {
    for (const FuzzTarget* t = FuzzTargets; t->name; ++t)
        if (std::strcmp(t->name, name) == 0) return t;
    return nullptr;
}

namespace {

std::string gScratch;

void removeScratch() {
    // The error_code overload keeps a failed removal from throwing inside an exit handler.
    // std::abort runs no exit handlers, so the directory stays after fuzz_fail.
    std::error_code ec;
    std::filesystem::remove_all(gScratch, ec);
}

}  // namespace

void fuzz_setUp() {
    // A filled gScratch marks the set-up as done, so further calls change nothing.
    if (!gScratch.empty()) return;
    std::string tmpl = (std::filesystem::temp_directory_path() / "kal-fuzz-XXXXXX").string();
    // mkdtemp replaces the X characters in place, hence the writable buffer.
    if (!mkdtemp(tmpl.data())) fuzz_fail(__FILE__, __LINE__, "no scratch directory");
    gScratch = tmpl;
    std::atexit(removeScratch);
    for (const char* sub : {"/config", "/data"})
        std::filesystem::create_directories(gScratch + sub);
    // Set before the calls below, so that whatever they read from these variables already points
    // into the scratch directory.
    setenv("TMPDIR", gScratch.c_str(), 1);
    setenv("KALVIO_CONFIG_DIR", (gScratch + "/config").c_str(), 1);
    setenv("KALVIO_DATA_DIR", (gScratch + "/data").c_str(), 1);
    res_useBuiltinSet();
    cfg_initIdentity();
    sys_initTempDirectory();
    // Works on a copy of the current services, so those other than showMessage are installed again
    // as they were.
    CoreServices services = core_services();
    services.showMessage = [](const char*) {};
    if (core_installServices(&services) != 0) fuzz_fail(__FILE__, __LINE__, "core services");
}

const std::string& fuzz_scratchDir() {
    return gScratch;
}

std::string fuzz_writeFile(const char* name, const uint8_t* data, size_t size) {
    std::string path = gScratch + "/" + name;
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before its path is returned.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

std::string fuzz_readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

int fuzz_memFile(const uint8_t* data, size_t size) {
    int fd = memfd_create("kal-fuzz", 0);
    if (fd < 0) fuzz_fail(__FILE__, __LINE__, "memfd_create");
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop goes on behind those already written.
        // With size 0 it never runs, and data may be null.
        ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) fuzz_fail(__FILE__, __LINE__, "write to memfd");
        done += size_t(n);
    }
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string fuzz_fdBytes(int fd) {
    std::string out;
    char buf[4096];
    for (off_t at = 0;;) {
        // pread leaves the descriptor's own position alone. An error ends the loop like the end of
        // the file, with the bytes read so far.
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) break;
        out.append(buf, size_t(n));
        at += n;
    }
    return out;
}

void fuzz_fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
    std::abort();
}
