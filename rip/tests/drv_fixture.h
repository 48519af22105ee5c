// The drivers' test frame: golden files, the recording output, the small job's planes and the
// fixture that runs a driver's job and the codes of its failing writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kal_test.h"
#include "rip/drivers/drv_shared.h"
#include "rip/tests/drv_decoders.h"
#include "rip/tests/job_host.h"

namespace drvfix {

using drvtest::Bytes;
using namespace std::string_literals;

// ---- golden files: hex bytes, "quoted texts" with C escapes, NN*count, @include, # comments ----

inline Bytes readGolden(const std::string& name) {
    std::ifstream in(std::string(KAL_TEST_DATA_DIR) + "/drivers/" + name);
    EXPECT_TRUE(in.good()) << name;
    Bytes out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("@include ", 0) == 0) {
            const Bytes part = readGolden(line.substr(9));
            out.insert(out.end(), part.begin(), part.end());
            continue;
        }
        for (size_t i = 0; i < line.size();) {
            const char c = line[i];
            if (c == '#') break;
            if (std::isspace(uint8_t(c))) {
                ++i;
                continue;
            }
            if (c == '"') {
                for (++i; i < line.size() && line[i] != '"'; ++i) {
                    if (line[i] != '\\') {
                        out.push_back(uint8_t(line[i]));
                        continue;
                    }
                    const char e = line[++i];
                    if (e == 'x') {
                        out.push_back(uint8_t(std::stoi(line.substr(i + 1, 2), nullptr, 16)));
                        i += 2;
                    } else {
                        out.push_back(e == 'r' ? '\r' : e == 'n' ? '\n' : uint8_t(e));
                    }
                }
                ++i;
                continue;
            }
            size_t end = i;
            while (end < line.size() && !std::isspace(uint8_t(line[end])))
                ++end;
            const std::string token = line.substr(i, end - i);
            const size_t star = token.find('*');
            const uint8_t b = uint8_t(std::stoi(token.substr(0, 2), nullptr, 16));
            out.insert(out.end(),
                       star == std::string::npos ? 1 : std::stoul(token.substr(star + 1)), b);
            i = end;
        }
    }
    return out;
}

inline std::string text(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// ---- the recording output: every write, and a failure at the n-th ----

struct Recorder {
    std::vector<std::string> writes;
    std::vector<std::string> ps;
    int failAt = -1;
    int calls = 0;
    Bytes all() const {
        Bytes out;
        for (const std::string& w : writes)
            out.insert(out.end(), w.begin(), w.end());
        return out;
    }
    bool has(const std::string& w) const {
        return std::find(writes.begin(), writes.end(), w) != writes.end();
    }
};
inline Recorder* g_rec = nullptr;

inline int32_t recordWrite(const void* data, int32_t length) {
    if (g_rec->calls++ == g_rec->failAt) return 0;
    const auto* p = static_cast<const char*>(data);
    const size_t n = length ? size_t(length) : std::strlen(p);
    g_rec->writes.emplace_back(p, n);
    return int32_t(n);
}

inline int32_t recordPs(const void* data, int32_t) {
    g_rec->ps.emplace_back(static_cast<const char*>(data));
    return 1;
}

// The small job's planes: plane p, row r holds pattern (p + r) mod 4.
inline constexpr int kRowBytes = 4, kRows = 4, kPlanes = 4;
inline const uint8_t kPatterns[4][kRowBytes] = {{0x00, 0x00, 0x00, 0x00},
                                                {0xFF, 0x00, 0xFF, 0x00},
                                                {0x12, 0x34, 0x34, 0x34},
                                                {0xAA, 0xAA, 0xAA, 0xAB}};
inline constexpr int kNullPlane = 2;  // in the second band

inline std::vector<Bytes> smallPlanes() {
    std::vector<Bytes> planes(kPlanes);
    for (int p = 0; p < kPlanes; ++p)
        for (int r = 0; r < kRows; ++r)
            planes[size_t(p)].insert(planes[size_t(p)].end(), kPatterns[(p + r) % 4],
                                     kPatterns[(p + r) % 4] + kRowBytes);
    return planes;
}

// What the decoders must give back: the null plane's band as zeros.
inline std::vector<Bytes> expectedPlanes() {
    std::vector<Bytes> planes = smallPlanes();
    std::fill(planes[kNullPlane].begin() + 2 * kRowBytes, planes[kNullPlane].end(), 0);
    return planes;
}

// Settings doubles (lengths, factors) beside the recording host's numbers.
inline std::map<std::pair<std::string, std::string>, double> g_doubles;

inline int32_t doubleService(int32_t code, intptr_t p1, intptr_t p2) {
    if (code != SVC_SETTINGS_GET_DOUBLE && code != SVC_SETTINGS_SET_DOUBLE)
        return riptest::jobService(code, p1, p2);
    auto* b = reinterpret_cast<ServiceSettingsBlock*>(p1);
    const auto key = std::make_pair(std::string(b->section), std::string(b->key));
    if (code == SVC_SETTINGS_SET_DOUBLE) {
        g_doubles[key] = b->value.d;
    } else {
        const auto it = g_doubles.find(key);
        b->value.d = it == g_doubles.end() ? 0.0 : it->second;
    }
    return 0;
}

// The plug-in started on the recording host with the doubles: its job context.
inline JobContext* startWithDoubles() {
    PlugInitRecord record{};
    record.languageSet = 2;
    if (plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(doubleService),
                     reinterpret_cast<intptr_t>(&record)) != 1)
        return nullptr;
    return rip_job();
}

class DriverTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        g_rec = &rec_;
        g_doubles.clear();
    }
    void start() {
        job_ = startWithDoubles();
        ASSERT_NE(job_, nullptr);
    }
    void TearDown() override {
        JobTest::TearDown();
        g_rec = nullptr;
    }
    DriverRecord* begin(int32_t row) {
        start();
        job_->ops.outWrite = recordWrite;
        job_->ops.psWrite = recordPs;
        job_->qualityIndex = 0;
        return drv_handOut(row);
    }
    // Two bands of two rows, all planes in one call or (separate planes) one separation at a
    // time with its raster header.
    void bands(DriverRecord* d, int32_t planeCount = kPlanes) {
        std::vector<Bytes> planes = smallPlanes();
        for (int band = 0; band < 2; ++band) {
            uint8_t* p[kPlanes];
            for (int k = 0; k < kPlanes; ++k)
                p[k] = band && k == kNullPlane ? nullptr
                                               : planes[size_t(k)].data() + band * 2 * kRowBytes;
            d->writeBand(32, kRowBytes, band * 2, band * 2 + 2, p, planeCount, 0);
        }
    }
    Bytes smallJob(DriverRecord* d, void* printData = nullptr) {
        d->beginJob(printData);
        d->beginPage(printData);
        if (d->psJobSetup) d->psJobSetup();
        if (d->flags & DRV_FLAG_PLANES) {
            std::vector<Bytes> planes = smallPlanes();
            for (int k = 0; k < kPlanes; ++k) {
                d->rasterHeader(32, kRows, 1, k);
                for (int band = 0; band < 2; ++band) {
                    uint8_t* p = band && k == kNullPlane
                                     ? nullptr
                                     : planes[size_t(k)].data() + band * 2 * kRowBytes;
                    d->writeBand(32, kRowBytes, 0, 2, &p, 1, k);
                }
            }
        } else {
            if (d->rasterHeader) d->rasterHeader(32, kRows, 1, 0);
            bands(d);
        }
        d->endPage();
        d->endJob(printData);
        return rec_.all();
    }
    // The small job of the row's driver, compared with its golden file: the stream.
    Bytes goldenJob(int32_t row, const char* golden) {
        rec_ = {};
        job_->ops.outWrite = recordWrite;
        job_->ops.psWrite = recordPs;
        job_->qualityIndex = 0;
        job_->separationMode = 0;
        DriverRecord* d = drv_handOut(row);
        EXPECT_NE(d, nullptr);
        if (!d) return {};
        const Bytes stream = smallJob(d);
        EXPECT_EQ(text(stream), text(readGolden(golden)));
        return stream;
    }
    // The hook's code with each of its writes failing in turn, up to the first run without a
    // failure.
    template <typename Hook>
    std::vector<int32_t> codes(Hook hook) {
        std::vector<int32_t> out;
        for (int n = 0;; ++n) {
            rec_ = {};
            rec_.failAt = n;
            const int32_t code = hook();
            if (rec_.calls <= n) break;
            out.push_back(code);
        }
        rec_ = {};
        return out;
    }
    Recorder rec_;
};

// The plot window's separation list with the six-ink entries, the job's mode chosen.
inline std::vector<std::string> g_deviceItems;
inline int32_t itemsService(int32_t code, intptr_t p1, intptr_t p2) {
    if (code == SVC_PLOT_SET_DEVICE_ITEMS) {
        g_deviceItems.push_back(reinterpret_cast<const char*>(p1) + std::string("|") +
                                std::to_string(p2));
        return 0;
    }
    if (code == SVC_PLOT_SET_DEVICE_CHOICE) {
        g_deviceItems.push_back(std::to_string(*reinterpret_cast<int32_t*>(p1)));
        return 0;
    }
    return riptest::jobService(code, p1, p2);
}

}  // namespace drvfix
