/*
 * Checks how paths are split into a FileSpec and joined again, and how directory texts become a
 * DirRecord and back. Windows paths come out in POSIX form without their drive. Text that does not
 * fit is refused rather than cut.
 */
#include "platform/fsys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(Fsys, SplitPath) {
    // A drive is dropped only when a backslash follows it: "C:\A.KAL" gives the directory "/",
    // while "C:A.KAL" stays whole as a name.
    struct Case {
        const char* path;
        int rc;
        const char* dir;
        const char* name;
    } cases[] = {
        {"", 0, "", ""},
        {"NAME.KAL", 0, "", "NAME.KAL"},
        {"/a/b/C.KAL", 0, "/a/b", "C.KAL"},
        {"/C.KAL", 0, "/", "C.KAL"},
        {"C:\\KAL\\DOCS\\A.KAL", 0, "/KAL/DOCS", "A.KAL"},
        {"C:\\A.KAL", 0, "/", "A.KAL"},
        {"docs/", 0, "docs", ""},
        {"C:A.KAL", 0, "", "C:A.KAL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileSpec spec;
        // The fill leaves no zero bytes, so the comparisons below pass only if the split ends each
        // text itself, including the empty type.
        std::memset(&spec, 0x55, sizeof spec);
        EXPECT_EQ(fsys_splitPath(c.path, &spec), c.rc);
        EXPECT_STREQ(spec.dir.path, c.dir);
        EXPECT_STREQ(spec.name, c.name);
        EXPECT_STREQ(spec.type, "");
    }
    // A part of 300 characters is too long for its field. The field is left empty, so no shortened
    // name can be taken for a real one.
    FileSpec spec;
    std::string longName = "/d/" + std::string(300, 'n');
    EXPECT_EQ(fsys_splitPath(longName.c_str(), &spec), FSYS_ERR_PATH);
    EXPECT_STREQ(spec.name, "");
    std::string longDir = std::string(300, 'd') + "/n";
    EXPECT_EQ(fsys_splitPath(longDir.c_str(), &spec), FSYS_ERR_PATH);
    EXPECT_STREQ(spec.dir.path, "");
}

TEST(Fsys, JoinPathAndDirectoryTexts) {
    FileSpec spec{};
    std::strcpy(spec.name, "b.kal");
    char out[16];
    struct {
        const char* dir;
        const char* path;
    } cases[] = {{"/a", "/a/b.kal"}, {"/", "/b.kal"}, {"", "b.kal"}, {"/a/", "/a/b.kal"}};
    for (auto& c : cases) {
        std::strcpy(spec.dir.path, c.dir);
        EXPECT_EQ(fsys_joinPath(&spec, out, sizeof out), 0);
        EXPECT_STREQ(out, c.path);
    }
    // With "/b.kal" added the path has 30 characters and cannot fit into 16 bytes, so the output
    // is emptied.
    std::strcpy(spec.dir.path, "/a/much/longer/directory");
    EXPECT_EQ(fsys_joinPath(&spec, out, sizeof out), FSYS_ERR_PATH);
    EXPECT_STREQ(out, "");

    DirRecord dir{};
    EXPECT_FALSE(xvtk_fsys_convert_dir_to_str(&dir, out, sizeof out));
    EXPECT_TRUE(xvtk_fsys_convert_str_to_dir("D:\\KAL\\FONTS", &dir));
    EXPECT_STREQ(dir.path, "/KAL/FONTS");
    EXPECT_FALSE(xvtk_fsys_convert_str_to_dir("", &dir));
    EXPECT_FALSE(xvtk_fsys_convert_str_to_dir("C:", &dir));
    EXPECT_FALSE(xvtk_fsys_convert_str_to_dir(std::string(261, 'x').c_str(), &dir));
    // The three refused texts left the record as the last good conversion set it.
    EXPECT_STREQ(dir.path, "/KAL/FONTS");
    EXPECT_TRUE(xvtk_fsys_convert_dir_to_str(&dir, out, sizeof out));
    EXPECT_STREQ(out, "/KAL/FONTS");
    // "/KAL/FONTS" needs 11 bytes with its end mark, so 5 are too few.
    EXPECT_FALSE(xvtk_fsys_convert_dir_to_str(&dir, out, 5));
}

}  // namespace
