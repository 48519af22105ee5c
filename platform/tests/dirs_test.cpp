/*
 * Checks where the program finds its configuration, data, temporary and program directories. The
 * lookups read environment variables, so the tests point these at fresh scratch directories and
 * compare the resulting paths. The temporary directory is also checked for its permissions and for
 * being a real directory. Environment variables belong to the whole process, so the order of
 * setting and unsetting them matters within each test.
 */
#include "platform/dirs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

std::string makeScratch() {
    std::string base = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    // mkdtemp replaces the X's in place, so tmpl holds the real name afterwards. An empty string
    // tells the caller that no directory was made.
    std::string tmpl = base + "/kaldirsXXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

}  // namespace

TEST(Dirs, ConfigAndDataDirectoryResolution) {
    struct Case {
        const char* own;  // the program's own variable
        const char* xdg;
        const char* underHome;
        std::string (*resolve)();
    } cases[] = {{"KALVIO_CONFIG_DIR", "XDG_CONFIG_HOME", ".config/kalvio", dir_config},
                 {"KALVIO_DATA_DIR", "XDG_DATA_HOME", ".local/share/kalvio", dir_userData}};
    const char* home = std::getenv("HOME");
    std::string oldHome = home ? home : "";
    // The strongest source is tried first and then removed to uncover the next. The program's own
    // variable is used as it is, the XDG one gets /kalvio added, and HOME gets the longer default
    // path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.own);
        const char* own = std::getenv(c.own);
        // The value is copied because setenv may invalidate the pointer from getenv. Afterwards
        // the pointer only tells whether the variable was set at all.
        std::string oldOwn = own ? own : "";
        std::string scratch = makeScratch();
        ASSERT_FALSE(scratch.empty());
        setenv(c.own, (scratch + "/own").c_str(), 1);
        EXPECT_EQ(c.resolve(), scratch + "/own");
        struct stat st;
        EXPECT_EQ(stat((scratch + "/own").c_str(), &st), 0);  // created on first use

        unsetenv(c.own);
        setenv(c.xdg, (scratch + "/xdg").c_str(), 1);
        EXPECT_EQ(c.resolve(), scratch + "/xdg/kalvio");

        unsetenv(c.xdg);
        setenv("HOME", (scratch + "/home").c_str(), 1);
        EXPECT_EQ(c.resolve(), scratch + "/home/" + c.underHome);
        if (own) setenv(c.own, oldOwn.c_str(), 1);
    }
    if (home) setenv("HOME", oldHome.c_str(), 1);
}

TEST(Dirs, PrivateTempDirectory) {
    std::string scratch = makeScratch();
    setenv("TMPDIR", scratch.c_str(), 1);
    std::string dir = dir_temp();
    EXPECT_EQ(dir, scratch + "/kalvio-" + std::to_string(getuid()));
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A directory that others can enter is not ours to use.
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(dir_temp(), "");
    // Nor is a symbolic link planted in its place.
    rmdir(dir.c_str());
    // The link's target has mode 0700 and belongs to this user, so the refusal can only come from
    // the link itself.
    mkdir((scratch + "/elsewhere").c_str(), 0700);
    ASSERT_EQ(symlink((scratch + "/elsewhere").c_str(), dir.c_str()), 0);
    EXPECT_EQ(dir_temp(), "");
}

TEST(Dirs, ProgramDirectoryIsTheExecutablesDirectory) {
    std::string dir = dir_program();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(access((dir + "/platform_tests").c_str(), X_OK), 0);
}
