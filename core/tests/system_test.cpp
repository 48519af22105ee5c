/*
 * Tests the system layer: name shortening, date and time text, data directories, temp files and
 * the hand-over of arguments between program instances. Module state is shared by the tests of one
 * process, so those that set profile values hold a SystemReset and those that touch temp files or
 * sockets hold a ScratchTemp, whose destructors also run when an ASSERT returns early. The temp
 * sweep and instance tests fork real child processes, because locks and peer credentials belong to
 * a process. Pipes or waitpid put parent and child in a fixed order instead of relying on sleeps.
 */
#include "core/system.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/file_services.h"
#include "platform/dirs.h"
#include "platform/instance.h"
#include "platform/text.h"
#include "scratch_temp.h"

namespace {

// Takes calendar numbers as written and converts them to tm's offsets: years count from 1900 and
// months from 0, so 2026, 12 is stored as 126, 11. Weekday and day of year stay 0.
std::tm day(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    return tm;
}

// Uses lstat, so a symbolic link counts as present even when its target is gone.
bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The mode is set after writing, since the umask would otherwise narrow it and a file that is
// already 0400 might not open for writing.
void touch(const std::string& p, mode_t mode = 0600) {
    std::ofstream(p) << "left over";
    ::chmod(p.c_str(), mode);
}

// Profile values and directories set by a test go with it.
struct SystemReset {
    // Done in a destructor so that a failed ASSERT, which returns from the test at once, cannot
    // leave its settings to the next test.
    ~SystemReset() { sys_resetModule(); }
};

}  // namespace

TEST(System, ShortNamesAndKindExtensions) {
    struct Case {
        const char* in;
        int32_t kind;
        int nameOnly;
        const char* want;
    } cases[] = {
        {"ABCDEFGHIJKL.TEXT", -1, 0, "ABCDEFGH.TEX"},
        {"ABCDEFGHIJKL.TEXT", -1, 1, "ABCDEFGH"},
        {"ABCDEFGHIJKL.TEXT", FILE_KIND_LOGO, 0, "ABCDEFGH.LGO"},
        {"short", FILE_KIND_FONT, 0, "short.FNT"},
        {"noext", -1, 0, "noext."},
    };
    // The stem is cut to 8 characters and the extension to 3, so "ABCDEFGHIJKL.TEXT" gives
    // "ABCDEFGH.TEX". A kind replaces the extension, -1 keeps the name's own, and a name without
    // one still ends in a dot.
    for (const Case& c : cases) {
        char buf[64];
        text_copy(buf, sizeof buf, c.in);
        sys_makeShortName(buf, sizeof buf, c.kind, c.nameOnly);
        EXPECT_STREQ(buf, c.want) << c.in;
    }
    char name[16] = "logo";
    sys_addKindExtension(name, sizeof name, FILE_KIND_LOGO);
    EXPECT_STREQ(name, "logo.LGO");
    sys_addKindExtension(name, sizeof name, FILE_KIND_FONT);  // already has a "."
    EXPECT_STREQ(name, "logo.LGO");
    // Six letters and the terminator fill all 7 bytes, so not even the dot fits.
    char tight[7] = "abcdef";
    sys_addKindExtension(tight, sizeof tight, FILE_KIND_LOGO);  // cut to the buffer
    EXPECT_STREQ(tight, "abcdef");
}

TEST(System, DateFollowsTheShortDateProfile) {
    SystemReset reset;
    struct Case {
        const char* format;
        const char* want;
    } cases[] = {
        {nullptr, "16.12.2026"},  // the default "DD.MM.YY"
        {"dd.MM.yy", "16.12.2026"}, {"yyyy-MM-dd", "2026-12-16"}, {"M/d/yy", "12/16/2026"},
        {"MM/yy", "12/2026/16"},  // a part the format lacks goes to the end
    };
    // The format supplies the order and the separator, while the year has four digits even for
    // "yy". With "MM/yy" the missing day 16 is appended using the same separator, giving
    // "12/2026/16".
    for (const Case& c : cases) {
        sys_setIntlProfile("sShortDate", c.format);
        char buf[32];
        sys_formatDateAt(day(2026, 12, 16), buf, sizeof buf);
        EXPECT_STREQ(buf, c.want) << (c.format ? c.format : "default");
    }
    // Room for five characters and the terminator: "05.01.2026" is cut to "05.01", which also
    // shows the zero padding of day and month.
    char tiny[6];
    sys_setIntlProfile("sShortDate", nullptr);
    sys_formatDateAt(day(2026, 1, 5), tiny, sizeof tiny);
    EXPECT_STREQ(tiny, "05.01");
}

TEST(System, TimeFollowsTheTimeProfile) {
    SystemReset reset;
    struct Case {
        const char* iTime;
        const char* iTLZero;
        int hour;
        const char* want;
    } cases[] = {
        {nullptr, nullptr, 14, "14:05:09"},
        {"0", "1", 14, "02:05:09PM"},
        {"0", "1", 9, "09:05:09AM"},
        {"0", "1", 0, "00:05:09AM"},  // half past midnight keeps hour 0
        {"1", "0", 9, "9:05:09PM"},   // 24-hour clock always takes the s2359 mark
    };
    // The marks are set or cleared along with iTime, so the default row runs without a suffix.
    // Hour 14 on the 12-hour clock becomes 02 with "PM"; iTLZero "0" turns 09 into 9.
    for (const Case& c : cases) {
        sys_setIntlProfile("iTime", c.iTime);
        sys_setIntlProfile("iTLZero", c.iTLZero);
        sys_setIntlProfile("s1159", c.iTime ? "AM" : nullptr);
        sys_setIntlProfile("s2359", c.iTime ? "PM" : nullptr);
        char buf[32];
        sys_formatTimeAt(day(2026, 12, 16, c.hour, 5, 9), buf, sizeof buf);
        EXPECT_STREQ(buf, c.want) << c.hour;
    }
    // Only the separator is changed here. The other values left by the loop are cleared first, so
    // the result shows the default 24-hour, zero-padded form.
    sys_setIntlProfile("sTime", ".");
    sys_setIntlProfile("iTime", nullptr);
    sys_setIntlProfile("iTLZero", nullptr);
    sys_setIntlProfile("s1159", nullptr);
    sys_setIntlProfile("s2359", nullptr);
    char buf[32];
    sys_formatTimeAt(day(2026, 12, 16, 8, 0, 0), buf, sizeof buf);
    EXPECT_STREQ(buf, "08.00.00");
}

TEST(System, DataDirectoriesCompleteOnlyTheDefaultsBelowTheUserDataDirectory) {
    SystemReset reset;
    ScratchTemp temp;
    const std::string data = temp.base + "/data";
    const char* old = std::getenv("KALVIO_DATA_DIR");
    // Copied into a string because a later setenv may invalidate the pointer that getenv returned.
    const std::string oldData = old ? old : "";
    setenv("KALVIO_DATA_DIR", data.c_str(), 1);
    sys_initProgramDir();
    std::string prog = sys_programDir();
    ASSERT_FALSE(prog.empty());
    // One kind gets "@", one an absolute path and the colour table is not set here, so the checks
    // below cover a completed default, a path kept as given and the plain data directory.
    sys_setKindDirectory(FILE_KIND_FONT, "@");
    sys_setKindDirectory(FILE_KIND_LOGO, "/srv/logos");
    sys_initDataDirectories();
    // The program may be installed where it cannot write: its own directories are the user's.
    EXPECT_EQ(std::string(sys_kindDirectory(FILE_KIND_FONT)), data + "/KalData/Fonts");
    EXPECT_TRUE(std::filesystem::is_directory(data + "/KalData/Fonts"));
    EXPECT_STREQ(sys_kindDirectory(FILE_KIND_LOGO), "/srv/logos");
    EXPECT_EQ(std::string(sys_kindDirectory(FILE_KIND_COLOURTABLE)), data);
    // What it ships is found at the same place below the program directory.
    EXPECT_EQ(sys_programCounterpart(data + "/KalData/Logos"), prog + "/KalData/Logos");
    EXPECT_EQ(sys_programCounterpart(data), prog);
    // Shares the leading text with the data directory but is a sibling of it, so a bare prefix
    // comparison would wrongly match.
    EXPECT_EQ(sys_programCounterpart(data + "x/KalData"), "");
    EXPECT_EQ(sys_programCounterpart("/srv/logos"), "");
    if (old)
        setenv("KALVIO_DATA_DIR", oldData.c_str(), 1);
    else
        unsetenv("KALVIO_DATA_DIR");
    EXPECT_STREQ(sys_kindExtension(FILE_KIND_TOOLLIST | 0x7000000), "ZTL");  // low 24 bits count
}

// Tests that run one after another in one process each get a scratch directory of their own,
// and leave TMPDIR and the temp directory as they found them.
TEST(System, ScratchDirectoriesFollowEachOther) {
    const char* tmp = std::getenv("TMPDIR");
    // Both values are copied before the first ScratchTemp exists, as it changes them.
    const std::string tmpBefore = tmp ? tmp : "", tempBefore = sys_kindDirectory(FILE_KIND_TEMP);
    std::string first;
    {
        ScratchTemp a;
        first = a.base;
        ASSERT_FALSE(first.empty());
    }
    {
        ScratchTemp b;
        ASSERT_FALSE(b.base.empty());
        EXPECT_NE(b.base, first);
        // rfind with position 0 can match only at the start, so this checks that the temp
        // directory lies below the scratch base.
        EXPECT_EQ(b.tempDir().rfind(b.base + "/", 0), 0u) << b.tempDir();
    }
    tmp = std::getenv("TMPDIR");
    EXPECT_EQ(tmp ? tmp : "", tmpBefore);
    EXPECT_EQ(sys_kindDirectory(FILE_KIND_TEMP), tempBefore);
}

TEST(System, TempFilesAreCreatedPrivatelyAndCounted) {
    ScratchTemp scratch;
    std::string dir = scratch.tempDir();
    ASSERT_FALSE(dir.empty());
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Counts are compared with this starting value, since earlier tests in the same process may
    // have changed the module's count.
    int before = sys_module().tempFileCount;
    char a[32], b[32];
    int fa = sys_createTempFile(a, sizeof a);
    int fb = sys_createTempFile(b, sizeof b);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    EXPECT_STRNE(a, b);
    EXPECT_EQ(std::strncmp(a, "~KA", 3), 0);
    EXPECT_STREQ(a + std::strlen(a) - 4, ".TMP");
    EXPECT_EQ(sys_module().tempFileCount, before + 2);
    ASSERT_EQ(fstat(fa, &st), 0);
    // The mask drops the file type bits and leaves the permissions, here read and write for the
    // owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    close(fa);
    close(fb);

    file_deleteTemp(a);
    EXPECT_EQ(sys_module().tempFileCount, before + 1);
    EXPECT_FALSE(exists(dir + "/" + a));
    file_deleteTemp(a);  // already gone: the count stays
    file_deleteTemp("../escape");
    EXPECT_EQ(sys_module().tempFileCount, before + 1);

    // A file handed over stays where it is and leaves the count.
    sys_handOverTempFile(b);
    EXPECT_EQ(sys_module().tempFileCount, before);
    EXPECT_TRUE(exists(dir + "/" + b));

    // No temp file, no count.
    sys_setKindDirectory(FILE_KIND_TEMP, (scratch.base + "/missing").c_str());
    EXPECT_EQ(sys_createTempFile(a, sizeof a), -1);
    EXPECT_EQ(sys_module().tempFileCount, before);
}

TEST(System, SweepRemovesLeftoversOnlyWhileAlone) {
    ScratchTemp scratch;
    std::string dir = scratch.tempDir();
    touch(dir + "/~KA0001.TMP");
    touch(dir + "/~KA0002.TMP", 0400);  // write-protected: left alone
    touch(dir + "/other.txt");
    mkdir((dir + "/~KAdir").c_str(), 0700);

    // Another instance holds the directory: nothing is touched.
    int ready[2], release[2];
    // One pipe tells the parent that the child has tried its lock, the other keeps the child
    // alive, and its lock held, until the parent has checked the refused sweep.
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    if (child == 0) {
        // The child first lets go of what it took over from the parent by fork, then takes a lock
        // of its own.
        dir_unlockTemp();
        int rc = dir_lockTemp(nullptr);
        char c = rc != DIR_ERR_LOCK ? 'y' : 'n';
        (void)!write(ready[1], &c, 1);
        (void)!read(release[0], &c, 1);
        // _exit ends the child without running destructors, so its copy of ScratchTemp cannot
        // clean up the directory the parent still uses.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early makes the read return 0 instead
    // of blocking for good.
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    EXPECT_EQ(sys_cleanTempFiles(), 0);
    EXPECT_TRUE(exists(dir + "/~KA0001.TMP"));
    dir_unlockTemp();

    // Once the other instance has ended, the sweep runs.
    (void)!write(release[1], "x", 1);
    int status = 0;
    // Waiting for the child's end guarantees that its lock is gone before the second sweep.
    waitpid(child, &status, 0);
    // Of the four entries one is removed: the others are write-protected, named differently or a
    // directory.
    EXPECT_EQ(sys_cleanTempFiles(), 1);
    EXPECT_FALSE(exists(dir + "/~KA0001.TMP"));
    EXPECT_TRUE(exists(dir + "/~KA0002.TMP"));
    EXPECT_TRUE(exists(dir + "/other.txt"));
    EXPECT_TRUE(exists(dir + "/~KAdir"));
    dir_unlockTemp();
}

namespace {
// At namespace scope so that the callback, a lambda without captures, can reach it.
std::vector<std::string> gTokens;
}

TEST(System, SecondInstanceHandsItsTokensToTheFirst) {
    ScratchTemp scratch;
    int none = 0;
    EXPECT_EQ(sys_findRunningInstance(&none), SYS_INSTANCE_NONE);
    EXPECT_EQ(none, -1);

    gTokens.clear();
    // Started before the fork, so the child is sure to find a listener.
    int fd =
        sys_startInstanceServer([](const std::string& t, void*) { gTokens.push_back(t); }, nullptr);
    ASSERT_GE(fd, 0);

    pid_t child = fork();
    if (child == 0) {
        // The second program instance.
        int peer = -1;
        if (sys_findRunningInstance(&peer) != SYS_INSTANCE_FOUND) _exit(2);
        // Separate exit codes tell a server that was not found (2) from a failed send (3).
        _exit(sys_sendToRunningInstance(peer, {"/docs/Schild 1.KAL", "", "b.kal"}) ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child has already ended, so sending does not wait for the receiver; the tokens are
    // delivered only by this poll. The empty one counts too, hence 3.
    EXPECT_EQ(sys_pollInstanceServer(), 3);
    EXPECT_EQ(gTokens, (std::vector<std::string>{"/docs/Schild 1.KAL", "", "b.kal"}));
    sys_stopInstanceServer();
    EXPECT_EQ(sys_findRunningInstance(nullptr), SYS_INSTANCE_NONE);
}

// Needs the right to change user and file owner. Without it the child exits before writing, and
// the read below fails at end of file.
TEST(System, ListenerOfAnotherUserIsRefused) {
    ScratchTemp scratch;
    // A directory the other user can reach.
    char shared[] = "/tmp/kalforeignXXXXXX";
    ASSERT_NE(mkdtemp(shared), nullptr);
    // mkdtemp creates the directory with mode 0700, in which the other user could not create a
    // socket.
    chmod(shared, 0777);
    std::string sock = std::string(shared) + "/foreign.sock";
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    // The group is changed before the user, because a process that has given up its user no longer
    // has the right to change its group.
    if (child == 0) {
        // Another user's process listening on a socket it owns.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        int s = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        text_copy(addr.sun_path, sizeof addr.sun_path, sock);
        if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(s, 4) != 0)
            _exit(1);
        (void)!write(ready[1], "r", 1);
        // Keeps the listener open until the parent kills the child, so refusals cannot come from a
        // closed socket.
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the other user's listener did not start";
    EXPECT_EQ(inst_connect(sock), -1);
    // The file made ours, the listener's credentials still refuse it.
    ASSERT_EQ(chown(sock.c_str(), getuid(), getgid()), 0);
    EXPECT_EQ(inst_connect(sock), -1);
    // Nor is a socket file that another user planted and that now leads to ours.
    InstanceServer* server = nullptr;
    // The reverse case: the listener is this very process and only the file's owner is foreign, so
    // the file check has to refuse on its own.
    std::string ours = scratch.base + "/ours.sock";
    ASSERT_EQ(inst_listen(ours, &server), INST_LISTENING);
    ASSERT_EQ(chown(ours.c_str(), 65534, 65534), 0);
    EXPECT_EQ(inst_connect(ours), -1);
    inst_close(server);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::system((std::string("rm -rf ") + shared).c_str());
}
