#include "core/app_identity.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Identity, BuiltFromTheStringResources) {
    ASSERT_EQ(cfg_initIdentity(), 0);
    EXPECT_STREQ(cfg_productName(), "Kalvio");
    EXPECT_STREQ(cfg_iniFileName(), "KAL32.INI");
    EXPECT_STREQ(cfg_iniSection(), "Kalvio/Windows");
    EXPECT_STREQ(cfg_tempPrefix(), "~KAL");
    EXPECT_STREQ(cfg_documentExtension(), "KAL");
    EXPECT_STREQ(cfg_clipboardFile(), "KALVIO.CLP");
    EXPECT_STREQ(cfg_helpFileBase(), "KaHlp");
    EXPECT_EQ(cfg_aboutPictureId(), 1000);
    EXPECT_EQ(cfg_toolCount(), 13);
    EXPECT_EQ(cfg_paletteColumns(), 5);
    EXPECT_EQ(cfg_paletteRows(), 3);
    cfg_freeIdentity();
    EXPECT_STREQ(cfg_productName(), "");
}

TEST(Identity, OtherResourcesRenameTheProgramsFiles) {
    cfg_setIdentityStringSource([](int id, char* buf, int size) -> const char* {
        const char* text = nullptr;
        if (id == RES_STR_INI_FILE_NAME) text = "OTHER.INI";
        if (id == RES_STR_INI_SECTION) text = "Other/Section/With/A/Name/Too/Long/For/Its/Field";
        if (id == RES_STR_TEMP_PREFIX) text = "~OTH";
        if (!text) return nullptr;  // a missing resource leaves the field empty
        std::strncpy(buf, text, size_t(size) - 1);
        buf[size - 1] = 0;
        return buf;
    });
    ASSERT_EQ(cfg_initIdentity(), 0);
    EXPECT_STREQ(cfg_iniFileName(), "OTHER.INI");
    EXPECT_STREQ(cfg_tempPrefix(), "~OTH");
    EXPECT_EQ(std::strlen(cfg_iniSection()), 31u);  // bounded by the 32-character field
    EXPECT_STREQ(cfg_productName(), "");
    cfg_freeIdentity();
    cfg_setIdentityStringSource(cfg_builtinIdentityString);
}

TEST(Identity, ProgramVersionSkipsNullPointers) {
    int32_t major = 0, minor = -1, build = -1;
    sys_programVersion(&major, nullptr, nullptr);
    EXPECT_EQ(major, 4);
    sys_programVersion(&major, &minor, &build);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(build, 23);
}
