/*
 * Checks the path helpers: conversion from Windows form, the test for plain names, lookup in a
 * directory regardless of case, creation of nested directories and recognition of removable or
 * network mounts. Lookup and creation work on real scratch directories under /tmp, while the mount
 * check gets its table as text and needs no real mounts.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

TEST(Paths, WindowsPathsBecomePosixPaths) {
    EXPECT_EQ(path_fromWindows("C:\\KAL\\FONTS\\ARIAL.FNT"), "/KAL/FONTS/ARIAL.FNT");
    EXPECT_EQ(path_fromWindows("fonts\\a.fnt"), "fonts/a.fnt");
    EXPECT_EQ(path_fromWindows("/already/posix"), "/already/posix");
}

TEST(Paths, PlainNames) {
    // Dots are harmless inside a name; only "." and ".." as a whole are refused, along with
    // separators, a drive colon and control characters such as a newline.
    for (const char* ok : {"ARIAL.FNT", "a b.lgo", "..x", "x.."})
        EXPECT_TRUE(path_isPlainName(ok)) << ok;
    for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b", "C:x", "/etc/passwd", "a\nb"})
        EXPECT_FALSE(path_isPlainName(bad)) << bad;
}

TEST(Paths, FindsNamesIgnoringCase) {
    char tmpl[] = "/tmp/kalpathsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::ofstream(dir + "/Arial.FNT") << "x";
    EXPECT_EQ(path_findInDirectory(dir, "Arial.FNT"), dir + "/Arial.FNT");
    EXPECT_EQ(path_findInDirectory(dir, "ARIAL.fnt"), dir + "/Arial.FNT");
    EXPECT_EQ(path_findInDirectory(dir, "Times.FNT"), std::nullopt);
    // substr(5) strips "/tmp/", so this name leads back to the file that exists. It is refused for
    // leaving the directory, not for being absent.
    EXPECT_EQ(path_findInDirectory(dir, "../" + dir.substr(5) + "/Arial.FNT"), std::nullopt);
    std::system(("rm -rf " + dir).c_str());
}

TEST(Paths, MakeDirectoriesTellsWhatStoodInTheWay) {
    char tmpl[] = "/tmp/kalpathsXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    // Starting from -1 shows that success really writes 0.
    int error = -1;
    EXPECT_TRUE(path_makeDirectories(dir + "/a/b/c", 0700, &error));
    EXPECT_EQ(error, 0);
    struct stat st;
    ASSERT_EQ(stat((dir + "/a/b/c").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(path_makeDirectories(dir + "/a/b/c/"));  // already there

    std::ofstream(dir + "/a/file") << "x";
    // A file stands in the way either as the last part or in the middle. Both report ENOTDIR,
    // although a plain mkdir on an existing file would say EEXIST.
    for (std::string blocked : {dir + "/a/file", dir + "/a/file/below"}) {
        error = 0;
        EXPECT_FALSE(path_makeDirectories(blocked, 0755, &error)) << blocked;
        EXPECT_EQ(error, ENOTDIR) << blocked;
    }
    EXPECT_FALSE(path_makeDirectories("", 0755, &error));
    std::system(("rm -rf " + dir).c_str());
}

TEST(Paths, RemovableAndNetworkMounts) {
    // The mount that is the longest prefix of the path decides.
    const std::string mounts =
        "22 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n"
        "40 22 0:50 / /mnt/share rw,relatime shared:20 - nfs4 srv:/export rw\n"
        "41 22 0:51 / /media/cd\\040rom ro - iso9660 /dev/sr0 ro\n"
        "42 40 254:1 / /mnt/share/local rw - ext4 /dev/vda1 rw\n";
    // A prefix counts only up to a whole path part, so /mnt/shared is not on the share at
    // /mnt/share. /mnt/share/local/x matches both the nfs4 and the longer ext4 mount, and the
    // longer one makes it local. The \040 in the table is an octal escape for the space in "cd
    // rom".
    struct Case {
        const char* path;
        bool want;
    } cases[] = {
        {"/home/user/fonts", false}, {"/mnt/share/fonts", true},    {"/mnt/share", true},
        {"/mnt/shared/x", false},    {"/media/cd rom/LOGOS", true}, {"/mnt/share/local/x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(path_isRemovableOrNetwork(c.path, &mounts), c.want) << c.path;
}
