// The fonts tests' fixture (settings, identity, message bus, its own data directory) and a font
// driver double that answers on the bus as the test configures it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/app_identity.h"
#include "core/core_services.h"
#include "core/message_bus.h"
#include "core/settings_access.h"
#include "core/system.h"
#include "fonts/font_manager.h"
#include "kal_test.h"
#include "resources/res_set.h"

namespace fonttest {

struct FakeGlyph {
    int32_t points = 0;
    float width = 1000;  // box of the glyph in font units
    float height = 1000;
    float advance = 0;
};

// A font driver double. Every field left at its default leaves that code unanswered.
struct FakeDriver {
    // Registration.
    int32_t priority = 9001;
    ListNode* listener = nullptr;

    // FILE_FILTER: the item appended for `filterList`.
    std::string filter;
    int32_t filterList = FONT_LIST_FONTS;
    // LIST_SOURCES for the font list; CLAIM_PATH of `pseudoPath`, whose names are `names`.
    std::string sources;
    std::string pseudoPath;
    std::string names;
    // OPEN: answer and handle given to every path (0: not mine); paths asked.
    int32_t openAnswer = 0;
    intptr_t openHandle = 0;
    std::vector<std::string> openPaths;
    std::vector<intptr_t> closed;
    // PROBE: the kind told (0: not mine).
    int32_t probeKind = 0;
    // COPY: copies the source (+ ".FNT") to the destination + ".FNT", telling `copySize`
    // bytes (0: not mine); DELETE: the answer.
    int32_t copySize = 0;
    std::vector<std::string> copies;
    int32_t deleteAnswer = 0;
    std::vector<std::string> deleted;
    // Glyphs by character code; points are delivered at most `chunk` at a time, and `extra`
    // more than asked for.
    std::map<int, FakeGlyph> glyphs;
    int32_t chunk = 1 << 30;
    int32_t extra = 0;
    int32_t glyphRequests = 0;
    std::vector<std::pair<int32_t, int32_t>> pointRequests;  // first index, count wanted
    // INFO kinds 2 and 3: the item list (names each with its NUL).
    std::string items;
    int32_t itemCount = 0;
    int32_t infoRequests = 0;
    // KERNING: the distance written.
    double kerning = 0;

    static int32_t callback(uint32_t code, intptr_t data, void* self) {
        return static_cast<FakeDriver*>(self)->answer(code,
                                                      *reinterpret_cast<FontDriverMessage*>(data));
    }

    void registerOnBus() { listener = message_register(callback, FONT_DRV_GROUP, priority, this); }

    static void append(intptr_t buffer, const std::string& item) {
        char* text = reinterpret_cast<char*>(buffer);
        if (*text) std::strcat(text, ";");
        std::strcat(text, item.c_str());
    }

    int32_t answer(uint32_t code, FontDriverMessage& m) {
        auto character = [](intptr_t p) { return int(*reinterpret_cast<const unsigned char*>(p)); };
        switch (code) {
            case FONT_DRV_FILE_FILTER:
                if (!filter.empty() && m.arg28 == filterList) append(m.arg24, filter);
                return 0;
            case FONT_DRV_LIST_SOURCES:
                if (!sources.empty() && m.arg28 == FONT_LIST_FONTS) append(m.arg24, sources);
                return 0;
            case FONT_DRV_CLAIM_PATH:
                if (!pseudoPath.empty() && pseudoPath == reinterpret_cast<const char*>(m.arg16))
                    m.arg24 = reinterpret_cast<intptr_t>(listener);
                return 0;
            case FONT_DRV_LIST_SIZE:
                m.arg24 = intptr_t(names.size());
                return 0;
            case FONT_DRV_LIST:
                std::memcpy(reinterpret_cast<char*>(m.arg24), names.data(), names.size());
                return 0;
            case FONT_DRV_OPEN:
                openPaths.push_back(reinterpret_cast<const char*>(m.arg16));
                if (openAnswer <= 0) return openAnswer;
                m.arg20 = openHandle;
                m.arg24 = reinterpret_cast<intptr_t>(listener);
                return openAnswer;
            case FONT_DRV_CLOSE:
                closed.push_back(m.arg20);
                return 0;
            case FONT_DRV_PROBE:
                if (probeKind <= 0) return 0;
                m.arg24 = probeKind;
                return 1;
            case FONT_DRV_COPY: {
                if (copySize <= 0) return 0;
                std::string from = reinterpret_cast<const char*>(m.arg16);
                std::string to = reinterpret_cast<const char*>(m.arg24);
                copies.push_back(from);
                std::filesystem::copy_file(from + ".FNT", to + ".FNT");
                m.arg32 = copySize;
                return 1;
            }
            case FONT_DRV_DELETE:
                deleted.push_back(reinterpret_cast<const char*>(m.arg16));
                return deleteAnswer;
            case FONT_DRV_INFO:
                ++infoRequests;
                if (m.arg24 == FONT_INFO_UNITS) {
                    *reinterpret_cast<float*>(m.arg32) = 9600.0f;
                    m.arg24 = 0;
                } else if (m.arg24 == FONT_INFO_ITEM_LIST_SIZE && !items.empty()) {
                    m.arg24 = intptr_t(items.size());
                } else if (m.arg24 == FONT_INFO_ITEM_LIST && !items.empty()) {
                    std::memcpy(reinterpret_cast<char*>(m.arg32), items.data(), items.size());
                    m.arg24 = itemCount;
                } else {
                    m.arg24 = -1;
                }
                return 0;
            case FONT_DRV_GLYPH_METRICS: {
                ++glyphRequests;
                auto g = glyphs.find(character(m.arg16));
                if (g == glyphs.end()) return -1;
                auto* out = reinterpret_cast<GlyphMetrics*>(m.arg24);
                out->pointCount = g->second.points;
                out->units = 9600;
                out->xMax = g->second.width;
                out->yMax = g->second.height;
                out->advance = g->second.advance;
                return 0;
            }
            case FONT_DRV_KERNING:
                *reinterpret_cast<double*>(m.arg28) = kerning;
                return 0;
            case FONT_DRV_POINTS: {
                auto g = glyphs.find(character(m.arg16));
                if (g == glyphs.end()) return -1;
                auto first = int32_t(m.arg28), wanted = int32_t(m.arg32);
                pointRequests.emplace_back(first, wanted);
                int32_t n = std::min({wanted, chunk, g->second.points - first});
                auto* out = reinterpret_cast<GlyphPoint*>(m.arg24);
                for (int32_t i = 0; i < n; ++i)
                    out[i] = GlyphPoint{int16_t(first + i == 0 ? 1 : 2), float(first + i), 0.0f};
                m.arg32 = n + extra;
                return 0;
            }
            default:
                return 0;
        }
    }
};

// Settings, identity and message bus for the font manager, with the test's own configuration
// and data directories. start() writes the settings file and starts the manager.
class FontFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = kaltest::makeScratchDir("kal-fonts");
        ASSERT_FALSE(dir_.empty());
        const char* data = std::getenv("KALVIO_DATA_DIR");
        oldData_ = data ? data : "";
        std::filesystem::create_directories(dir_ + "/config");
        setenv("KALVIO_CONFIG_DIR", (dir_ + "/config").c_str(), 1);
        setenv("KALVIO_DATA_DIR", (dir_ + "/data").c_str(), 1);
        res_useBuiltinSet();
        // The doubles stand in for the program's drivers.
        font_useBuiltinDrivers(0);
        cfg_initIdentity();
        sys_initProgramDir();
        message_initModule();
    }
    void TearDown() override {
        font_cleanupModule();
        font_useBuiltinDrivers(1);
        ini_closeSettings();
        for (FakeDriver* d : drivers_)
            message_unregister(d->listener);
        message_cleanupModule();
        cfg_freeIdentity();
        res_useSet(nullptr);
        core_installServices(nullptr);
        setenv("KALVIO_DATA_DIR", oldData_.c_str(), 1);
        std::filesystem::remove_all(dir_);
    }
    void add(FakeDriver& driver) {
        driver.registerOnBus();
        drivers_.push_back(&driver);
    }
    void start(const std::string& ini) {
        std::ofstream(dir_ + "/config/KAL32.INI", std::ios::binary) << "[Kalvio/Windows]\r\n"
                                                                    << ini;
        ASSERT_EQ(ini_openSettings("KAL32.INI"), 0);
        ASSERT_EQ(font_initModule(), 0);
    }
    // Ends the manager and starts it again on the settings it wrote.
    void restart() {
        font_cleanupModule();
        ASSERT_EQ(font_initModule(), 0);
    }
    std::string setting(const char* key) {
        char v[1024];
        ini_getString("Kalvio/Windows", key, v, sizeof v, "");
        return v;
    }
    // A directory below the scratch directory holding empty files of those names.
    std::string makeDir(const std::string& name, const std::vector<std::string>& files = {}) {
        std::string path = dir_ + "/" + name;
        std::filesystem::create_directories(path);
        for (const std::string& f : files)
            std::ofstream(path + "/" + f) << f;
        return path;
    }
    FontDirEntry entry(int32_t list, int i) {
        FontDirEntry e{};
        arr_get(font_getDirList(list), i, &e);
        return e;
    }
    std::vector<std::string> fileNames(int32_t list, int i) {
        std::vector<std::string> names;
        DynArray* files = entry(list, i).fileList;
        for (int32_t k = 0; files && k < files->count; ++k) {
            FontFileEntry f;
            arr_get(files, k, &f);
            names.push_back(f.name);
        }
        return names;
    }

    std::string dir_;
    std::string oldData_;
    std::vector<FakeDriver*> drivers_;
};

// Collects what the font manager shows to the user (core's showMessage).
struct ShownMessages {
    static std::vector<std::string>& texts() {
        static std::vector<std::string> t;
        return t;
    }
    ShownMessages() {
        texts().clear();
        CoreServices s{};
        s.version = CORE_SERVICES_VERSION;
        s.size = sizeof s;
        s.showMessage = [](const char* text) { texts().push_back(text); };
        core_installServices(&s);
    }
    ~ShownMessages() { core_installServices(nullptr); }
};

}  // namespace fonttest
