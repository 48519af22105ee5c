#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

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

    // Only a file is replaced: a device at the final name is refused before anything is made.
    AtomicFile dev;
    EXPECT_FALSE(dev.openUnique("/dev/full"));
    EXPECT_FALSE(dev.open("/dev/full", dir + "/full.tmp"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/full.tmp"));
    std::filesystem::remove_all(dir);
}

// A scratch commit puts the new file in place of an old one, or where none was.
TEST(AtomicFile, ScratchCommitReplacesOrCreates) {
    std::string dir = kaltest::makeScratchDir("kal-atomic");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/~KAL0001.TMP";
    std::ofstream(path) << "old";
    for (const char* text : {"new", "again"}) {
        AtomicFile f;
        ASSERT_TRUE(f.open(path, path + ".tmp"));
        ASSERT_TRUE(fd_writeAll(f.fd(), text, std::char_traits<char>::length(text)));
        ASSERT_TRUE(f.commitScratch());
        EXPECT_EQ(kaltest::readFile(path), text);
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
        std::filesystem::remove(path);
    }
    std::filesystem::remove_all(dir);
}

namespace {

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

mode_t modeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

}  // namespace

TEST(AtomicFile, UniqueTemporaryNamesLetTwoWritersNotMeet) {
    std::string dir = kaltest::makeScratchDir("kal-atomic");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/STAR.LGO";

    AtomicFile a, b;
    ASSERT_TRUE(a.openUnique(path));
    ASSERT_TRUE(b.openUnique(path));
    ASSERT_TRUE(fd_writeAll(a.fd(), "first", 5));
    ASSERT_TRUE(fd_writeAll(b.fd(), "second", 6));
    EXPECT_EQ(namesIn(dir).size(), 2u);  // both beside the final name, neither at it
    ASSERT_TRUE(a.commit());
    b.discard();
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"STAR.LGO"});
    EXPECT_EQ(kaltest::readFile(path), "first");
    std::filesystem::remove_all(dir);
}

// A new file gets what any new file gets: 0666 less the umask; a replaced one keeps its mode,
// whatever the umask.
TEST(AtomicFile, ANewFileFollowsTheUmaskAndAReplacedOneKeepsItsMode) {
    std::string dir = kaltest::makeScratchDir("kal-atomic");
    ASSERT_FALSE(dir.empty());
    const mode_t saved = ::umask(022);
    struct Case {
        mode_t umask;
        mode_t newMode;
    };
    for (const Case c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}}) {
        ::umask(c.umask);
        const std::string path = dir + "/new" + std::to_string(c.umask) + ".kal";
        AtomicFile f;
        ASSERT_TRUE(f.openUnique(path));
        ASSERT_TRUE(fd_writeAll(f.fd(), "new", 3));
        ASSERT_TRUE(f.commit());
        EXPECT_EQ(modeOf(path), c.newMode) << std::oct << c.umask;

        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        ASSERT_TRUE(f.openUnique(path));
        ASSERT_TRUE(fd_writeAll(f.fd(), "again", 5));
        ASSERT_TRUE(f.commit());
        EXPECT_EQ(kaltest::readFile(path), "again");
        EXPECT_EQ(modeOf(path), 0640u) << std::oct << c.umask;
    }
    ::umask(saved);
    std::filesystem::remove_all(dir);
}

TEST(AtomicFile, AdoptedFileIsGivenUpThroughItsOwnDiscard) {
    std::string dir = kaltest::makeScratchDir("kal-atomic");
    ASSERT_FALSE(dir.empty());
    std::string path = dir + "/PART.TMP", temp = dir + "/~KA0001.TMP";
    std::ofstream(path) << "old";
    int discarded = 0;
    auto adoptNew = [&](AtomicFile& f, const std::string& finalPath) {
        UniqueFd fd(::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        return f.adopt(std::move(fd), finalPath, temp, [&] {
            ++discarded;
            ::unlink(temp.c_str());
        });
    };

    {
        AtomicFile f;
        ASSERT_TRUE(adoptNew(f, path));
        ASSERT_TRUE(fd_writeAll(f.fd(), "half", 4));
    }
    EXPECT_EQ(discarded, 1);
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"PART.TMP"});

    // A rename that fails (a directory at the final name) gives the file up the same way.
    std::string blocked = dir + "/BLOCKED";
    std::filesystem::create_directories(blocked + "/inside");
    AtomicFile g;
    ASSERT_TRUE(adoptNew(g, blocked));
    EXPECT_FALSE(g.commit(false));
    EXPECT_FALSE(g.writeFailed());
    EXPECT_EQ(discarded, 2);
    EXPECT_FALSE(std::filesystem::exists(temp));
    EXPECT_TRUE(std::filesystem::is_directory(blocked + "/inside"));

    ASSERT_TRUE(adoptNew(g, path));
    ASSERT_TRUE(fd_writeAll(g.fd(), "new", 3));
    ASSERT_TRUE(g.commit(false));
    EXPECT_EQ(discarded, 2);  // a committed file is nobody's to remove
    EXPECT_EQ(kaltest::readFile(path), "new");
    EXPECT_FALSE(std::filesystem::exists(temp));
    std::filesystem::remove_all(dir);
}
