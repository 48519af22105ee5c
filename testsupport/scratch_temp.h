// The scratch temp directory and identity that tests of the core and the layers above start from.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "core/app_identity.h"
#include "core/file_io.h"
#include "core/system.h"
#include "kal_test.h"
#include "platform/unique_fd.h"

// Gives the test its own TMPDIR (and so its own private temp directory) and the identity; puts
// TMPDIR and the temp directory back when it ends, so that the next test in the same process does
// not make its scratch directory inside this deleted one (or, failing that, work in "/").
struct ScratchTemp {
    std::string base;
    ScratchTemp() {
        const char* t = std::getenv("TMPDIR");
        hadTmp_ = t != nullptr;
        oldTmp_ = t ? t : "";
        oldTempDir_ = sys_kindDirectory(FILE_KIND_TEMP);
        base = kaltest::makeScratchDir("kaltest");
        if (base.empty()) throw std::runtime_error("no scratch directory");
        setenv("TMPDIR", base.c_str(), 1);
        cfg_initIdentity();
        sys_initTempDirectory();
    }
    ~ScratchTemp() {
        cfg_freeIdentity();
        std::error_code ec;
        std::filesystem::remove_all(base, ec);
        if (hadTmp_)
            setenv("TMPDIR", oldTmp_.c_str(), 1);
        else
            unsetenv("TMPDIR");
        sys_setKindDirectory(FILE_KIND_TEMP, oldTempDir_.c_str());
    }
    ScratchTemp(const ScratchTemp&) = delete;
    ScratchTemp& operator=(const ScratchTemp&) = delete;
    std::string tempDir() const { return sys_kindDirectory(FILE_KIND_TEMP); }
    // A new temp file holding data; its plain name (empty when it cannot be made).
    std::string tempFile(const std::vector<uint8_t>& data) const {
        char name[64];
        const UniqueFd fd(sys_createTempFile(name, sizeof name));
        if (!fd.valid()) return {};
        return fio_writeAt(fd.get(), 0, data.data(), data.size()) ? name : std::string();
    }

  private:
    bool hadTmp_ = false;
    std::string oldTmp_, oldTempDir_;
};
