// Helpers shared by the core tests.
#pragma once

#include <cstdlib>
#include <string>

#include "core/app_identity.h"
#include "core/system.h"

// Gives the test its own TMPDIR (and so its own private temp directory) and the identity.
struct ScratchTemp {
    std::string base;
    ScratchTemp() {
        const char* t = std::getenv("TMPDIR");
        std::string tmpl = std::string(t ? t : "/tmp") + "/kaltestXXXXXX";
        base = mkdtemp(tmpl.data()) ? tmpl : std::string();
        setenv("TMPDIR", base.c_str(), 1);
        cfg_initIdentity();
        sys_initTempDirectory();
    }
    ~ScratchTemp() {
        cfg_freeIdentity();
        std::system(("rm -rf '" + base + "'").c_str());
    }
    std::string tempDir() const { return sys_kindDirectory(FILE_KIND_TEMP); }
};
