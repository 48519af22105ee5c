// The import filters' tests run the host over the real filter plug-ins, copied into the program's
// module directory as the program finds them, and load images through the host's image
// services.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "exchange/bitmap.h"
#include "shell/tests/plug_fixture.h"
#include "shell/ui/language.h"

class FilterPluginTest : public PlugHostTest {
  protected:
    void TearDown() override {
        PlugHostTest::TearDown();
        lang_resetModule();
    }
    // The filters (built plug-in files) in the module directory, the settings with section, the
    // host started in the language set.
    void startFilters(const std::vector<std::string>& plugins, const std::string& section = "",
                      int32_t languageSet = LANG_BUILTIN_SET) {
        const std::string dir = scratch_ + "/modules";
        std::filesystem::create_directories(dir);
        for (const std::string& p : plugins)
            std::filesystem::copy_file(p, dir + "/" + std::filesystem::path(p).filename().string(),
                                       std::filesystem::copy_options::overwrite_existing);
        std::ofstream(scratch_ + "/KAL32.INI", std::ios::binary)
            << "[Kalvio/Windows]\r\nMODULEDIR=" << dir << "\r\n"
            << section;
        lang_module().currentSet = languageSet;
        ASSERT_EQ(cfg_openSettings(), 0);
        ASSERT_EQ(plugModule_init(), 0);
    }
    void stopFilters() {
        plugModule_cleanup();
        cfg_closeSettings();
    }
    std::string path(const std::string& name) const { return scratch_ + "/" + name; }
    void writeBytes(const std::string& name, const std::vector<uint8_t>& b) const {
        std::ofstream(path(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    // Runs the shell command line; true when it succeeded.
    static bool run(const std::string& command) { return std::system(command.c_str()) == 0; }
    static FileSpec spec(const std::string& p) {
        FileSpec f{};
        EXPECT_EQ(fsys_splitPath(p.c_str(), &f), 0);
        return f;
    }
    // The probe's record; pluginId 0 when every filter refused the file.
    static BitmapInfo probe(const std::string& p, int32_t flags = 0) {
        FileSpec f = spec(p);
        BitmapInfo info{};
        EXPECT_EQ(bmp_probeFile(&f, &info, &flags), 0);
        return info;
    }
    // The whole image through the host, its pixels from the top; empty when it failed.
    static std::vector<uint32_t> loadPixels(const std::string& p) {
        FileSpec f = spec(p);
        int32_t flags = 0;
        BitmapHandle* whole = bmp_loadWhole(&f, &flags);
        if (!whole) return {};
        std::vector<uint32_t> px = bmp_rgbRows(whole->dib);
        bmp_free(whole);
        return px;
    }
    // One band of a started or continued load.
    static BitmapHandle* band(const std::string& p, BitmapInfo* info, int32_t* flags) {
        FileSpec f = spec(p);
        *flags = BMPREQ_LOCKED | (*flags & (BMPREQ_DEVICE_COLOUR | BMPREQ_PREVIEW));
        return bmp_load(&f, info, flags);
    }
    // Every band of the file in turn, each with its request flags; stops after limit bands.
    struct Band {
        int32_t rows, flags;
        std::vector<uint32_t> pixels;  // from the band's top
    };
    static std::vector<Band> bands(const std::string& p, int32_t limit = 1000) {
        std::vector<Band> out;
        const BitmapInfo info = probe(p);
        int32_t flags = 0;
        do {
            BitmapInfo each = info;
            BitmapHandle* b = band(p, &each, &flags);
            if (!b) break;
            out.push_back({each.height, flags, bmp_rgbRows(b->dib)});
            bmp_free(b);
        } while (!(flags & BMPREQ_LAST) && int32_t(out.size()) < limit);
        return out;
    }
};
