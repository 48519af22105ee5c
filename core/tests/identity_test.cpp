/*
 * Checks that the program's names come out of the string resources and that its reported version
 * matches the project's. The first two tests put their reads between cfg_initIdentity, which fills
 * the texts the getters return, and cfg_freeIdentity, which empties them again. The second test
 * installs its own resource lookup before that init, so that the same getters show other texts.
 */
#include "core/app_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/core_services.h"
#include "identity_texts.h"
#include "platform/text.h"

TEST(Identity, BuiltFromTheStringResources) {
    ASSERT_EQ(cfg_initIdentity(), 0);
    for (const kaltest::IdentityText& t : kaltest::kOwnIdentityTexts)
        EXPECT_STREQ(t.get(), t.text);
    EXPECT_EQ(cfg_aboutPictureId(), 1000);
    EXPECT_EQ(cfg_toolCount(), 13);
    EXPECT_EQ(cfg_paletteColumns(), 5);
    EXPECT_EQ(cfg_paletteRows(), 3);
    cfg_freeIdentity();
    EXPECT_STREQ(cfg_productName(), "");
}

TEST(Identity, OtherResourcesRenameTheProgramsFiles) {
    CoreServices services = core_services();
    services.identityString = [](int id, char* buf, int size) -> const char* {
        const char* text = nullptr;
        if (id == RES_STR_INI_FILE_NAME) text = "OTHER.INI";
        // This text has 48 characters. The field keeps the first 31 and the terminating zero.
        if (id == RES_STR_INI_SECTION) text = "Other/Section/With/A/Name/Too/Long/For/Its/Field";
        if (id == RES_STR_TEMP_PREFIX) text = "~OTH";
        if (!text) return nullptr;  // a missing resource leaves the field empty
        text_copy(buf, size_t(size), text);
        return buf;
    };
    ASSERT_EQ(core_installServices(&services), 0);
    ASSERT_EQ(cfg_initIdentity(), 0);
    EXPECT_STREQ(cfg_iniFileName(), "OTHER.INI");
    EXPECT_STREQ(cfg_tempPrefix(), "~OTH");
    EXPECT_EQ(std::strlen(cfg_iniSection()), 31u);  // bounded by the 32-character field
    EXPECT_STREQ(cfg_productName(), "");
    cfg_freeIdentity();
    core_installServices(nullptr);
}

TEST(Identity, ProgramVersionIsTheProjectsVersion) {
    // Starting from -1 makes an output that was left unset show up in the joined version string.
    int32_t major = -1, minor = -1, build = -1;
    sys_programVersion(&major, &minor, &build);
    EXPECT_EQ(std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(build),
              KAL_PROJECT_VERSION);
    // Null pointers are skipped.
    int32_t onlyMinor = -1;
    sys_programVersion(nullptr, &onlyMinor, nullptr);
    EXPECT_EQ(onlyMinor, minor);
}
