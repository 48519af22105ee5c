#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kal_test.h"

TEST(AtomicFile, ReplacesOnlyWhenCommitted) {
    std::string dir = kaltest::makeScratchDir("kal-atomic");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/KAL32.INI", temp = path + ".tmp";
    std::ofstream(path) << "old";
    chmod(path.c_str(), 0640);

    {
        AtomicFile f;
        ASSERT_TRUE(f.open(path, temp));
        ASSERT_TRUE(fd_writeAll(f.fd(), "half", 4));
        // given up without commit: the old file stays, the temporary one goes
    }
    EXPECT_EQ(kaltest::readFile(path), "old");
    EXPECT_FALSE(std::filesystem::exists(temp));

    AtomicFile f;
    ASSERT_TRUE(f.open(path, temp));
    ASSERT_TRUE(fd_writeAll(f.fd(), "new", 3));
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(kaltest::readFile(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the replaced file's permissions are kept
    EXPECT_FALSE(std::filesystem::exists(temp));

    // A link planted at the temporary name is not followed.
    std::string elsewhere = dir + "/elsewhere";
    std::ofstream(elsewhere) << "keep";
    ASSERT_EQ(symlink(elsewhere.c_str(), temp.c_str()), 0);
    AtomicFile g;
    EXPECT_FALSE(g.open(path, temp));
    EXPECT_EQ(kaltest::readFile(elsewhere), "keep");
    std::filesystem::remove_all(dir);
}
