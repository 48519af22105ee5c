// The job log: the blocks of the jobs newest first, the cut that keeps it near RIP_MAXLOG, the
// offer to see it, and the error box's lines in it.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "job_host.h"
#include "rip/rip_progress.h"

namespace {

// Prints jobs through the real begin and end functions and reads the log file they leave behind. A
// job's lines are first collected apart and come to the front of the log at the page end, so tests
// that look for them must end the page first. Trimming is tested on logs built byte by byte, since
// the place of the cut depends on exact offsets. The menu item, the offer to see the log and the
// error box are checked through what the host was asked to show. The document is an invented
// address.
auto* const kDocument = reinterpret_cast<Document*>(0x1234);

class JobLogTest : public riptest::JobTest {
  protected:
    void SetUp() override {
        JobTest::SetUp();
        start();
    }
    // An ASSERT that fails here leaves just this helper; the calling test goes on.
    void printPage(const std::string& title) {
        host_.title = title;
        ASSERT_EQ(rip_jobBegin(kDocument), 0);
        ASSERT_EQ(rip_pageBegin(kDocument), 0);
        ASSERT_EQ(rip_pageEnd(kDocument, PSSETUP_DOCUMENT), 0);
        ASSERT_EQ(rip_jobEnd(kDocument), 0);
    }
    void writeLog(const std::string& text) {
        // Binary mode keeps CR LF and thus the offsets. The stream is a temporary that closes at
        // the end of the statement, so the text is on disk before the log is trimmed.
        std::ofstream(job_->logPath, std::ios::binary) << text;
    }
};

TEST_F(JobLogTest, FirstJobCreatesTheLogAndItsPageEndFillsIt) {
    ASSERT_FALSE(std::filesystem::exists(job_->logPath));
    ASSERT_EQ(rip_jobBegin(kDocument), 0);
    ASSERT_TRUE(std::filesystem::exists(job_->logPath));
    EXPECT_EQ(log(), "");
    ASSERT_EQ(rip_pageBegin(kDocument), 0);
    ASSERT_EQ(rip_pageEnd(kDocument, PSSETUP_DOCUMENT), 0);
    // 38 equals signs and CR LF make 40 bytes, the title line adds 16, together 56.
    EXPECT_EQ(log().substr(0, 56), "======================================\r\nJob : Sign.KAL\r\n");
    EXPECT_NE(log().find("Date: 18.12.2026 Time: 12:30:05\r\nDevice   : ENCAD NovaJET\r\n"),
              std::string::npos);
    rip_jobEnd(kDocument);
}

TEST_F(JobLogTest, TheNewestJobStandsFirst) {
    printPage("First.KAL");
    const std::string first = log();
    printPage("Second.KAL");
    const std::string both = log();
    ASSERT_GT(both.size(), first.size());
    // The older log must stand unchanged behind the new block, byte for byte.
    EXPECT_EQ(both.substr(both.size() - first.size()), first);
    EXPECT_EQ(both.find("Job : Second.KAL"), 40u);
}

// Lines of filler up to the offset; none of them empty.
void fillTo(std::string& s, size_t offset) {
    // The gap on entry must be 0 or at least 3, the shortest line with one x and CR LF. A rest of
    // 1 or 2 would allow no such line, so the line before it gives up 3 bytes. With 101 bytes to
    // go, a line of 100 would leave 1, so lines of 97 and 4 are written.
    while (s.size() < offset) {
        size_t n = std::min<size_t>(100, offset - s.size());
        if (offset - s.size() - n != 0 && offset - s.size() - n < 3) n -= 3;
        s += std::string(n - 2, 'x') + "\r\n";
    }
}

TEST_F(JobLogTest, TrimCutsBeforeTheFirstBlockFromMaxLogLess1024) {
    const std::string sep = std::string(38, '=') + "\r\n";
    struct Case {
        const char* what;
        std::vector<size_t> separators;
        size_t emptyLineAt;  // 0: none
        size_t size;
        int32_t result;
        size_t kept;
    };
    // The stretch begins at 32000 - 1024 = 30976. In the first case the separator at 30950 is 40
    // bytes long and reaches into it, but its block began earlier, so the cut falls at 31200. A
    // separator at exactly 30976 counts. Where the result is -20 the log keeps its full 40000
    // bytes, and 31999 bytes are below the limit and stay whole.
    const Case cases[] = {
        {"a block beginning before the stretch runs into it",
         {30000, 30950, 31200},
         0,
         40000,
         0,
         31200},
        {"a block beginning just at its start", {30976, 31500}, 0, 40000, 0, 30976},
        {"an empty line before the block stops the search", {31200}, 31100, 40000, -20, 40000},
        {"no block in the stretch", {20000}, 0, 40000, -20, 40000},
        {"a shorter log", {30000, 31000}, 0, 31999, 0, 31999},
    };
    job_->maxLog = 32000;
    for (const Case& c : cases) {
        std::string text;
        for (size_t at : c.separators) {
            // The size test puts the empty line in once, before the first separator that lies
            // behind it.
            if (c.emptyLineAt && c.emptyLineAt < at && text.size() < c.emptyLineAt) {
                fillTo(text, c.emptyLineAt);
                text += "\r\n";
            }
            fillTo(text, at);
            text += sep;
        }
        fillTo(text, c.size);
        // Checks the builder itself, since a wrong offset would test another cut.
        ASSERT_EQ(text.size(), c.size) << c.what;
        writeLog(text);
        EXPECT_EQ(joblog_trim(), c.result) << c.what;
        EXPECT_EQ(log(), text.substr(0, c.kept)) << c.what;
    }
}

TEST_F(JobLogTest, InterpreterMessagesOfferTheLog) {
    for (int16_t yes : {0, 1}) {
        host_.yesNo = {yes};
        ASSERT_EQ(rip_jobBegin(kDocument), 0);
        job_->flags |= JOB_FLAG_RIP_MESSAGES;
        rip_jobEnd(kDocument);
        // The flag goes down whether the user wants the log or not, so one job's messages are not
        // offered again with the next.
        EXPECT_EQ(job_->flags & JOB_FLAG_RIP_MESSAGES, 0u);
    }
    EXPECT_EQ(host_.beeps, 2);
    ASSERT_EQ(host_.questions.size(), 2u);
    EXPECT_EQ(host_.questions[0], "There have been problems! Do you want to see the log-file?");
    // Asked twice, opened once: just the second answer was yes.
    ASSERT_EQ(host_.opened.size(), 1u);
    EXPECT_EQ(host_.opened[0], job_->logPath);
    // Without messages nothing is asked.
    ASSERT_EQ(rip_jobBegin(kDocument), 0);
    rip_jobEnd(kDocument);
    EXPECT_EQ(host_.questions.size(), 2u);
}

TEST_F(JobLogTest, MenuItemShowsTheLog) {
    // The item is recognised by the id the host gave it, kept in slot 8; the answer 1 tells the
    // host that the command was handled.
    job_->menuIds[8] = 305;
    BusMenuRecord rec{};
    rec.header = {BUSREC_MENU, int32_t(sizeof rec), nullptr, nullptr};
    rec.command = 305;
    EXPECT_EQ(plugin_entry(PLUG_OP_MESSAGE, intptr_t(MSG_MENU_COMMAND), intptr_t(&rec)), 1);
    EXPECT_EQ(host_.opened, std::vector<std::string>{job_->logPath});
}

TEST_F(JobLogTest, ErrorBoxShowsAndLogsItsMessage) {
    struct Case {
        int32_t code;
        int16_t aborted;
        const char* message;  // null: none
    };
    // A message and the stop of the output are separate: code 0 stops it without a word, while -1
    // and 7 neither stop nor show anything. Codes 1 and 3 do both.
    const Case cases[] = {
        {-1, 0, nullptr},
        {0, 1, nullptr},
        {1, 1, "No connection to the printer-queue !"},
        {3, 1, "Can\xB4t create spoolfile !"},
        {7, 0, nullptr},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(rip_jobBegin(kDocument), 0);
        host_.messages.clear();
        EXPECT_EQ(rip_errorBox(c.code, 0), 0);
        EXPECT_EQ(job_->lastError, c.code);
        EXPECT_EQ(job_->outputAborted, c.aborted) << c.code;
        ASSERT_EQ(host_.messages.size(), c.message ? 1u : 0u) << c.code;
        // The lines wait in the job's temporary file for the page end.
        ASSERT_EQ(rip_pageEnd(nullptr, PSSETUP_TEST_PAGE), 0);
        // The newest block is first in the log. The search starts at 1 to step over its own
        // separator and finds that of the next older block; in the first round there is none, and
        // the whole log is taken.
        const std::string block = log().substr(0, log().find(JOBLOG_SEPARATOR, 1));
        if (c.message) {
            EXPECT_EQ(host_.messages[0], c.message);
            EXPECT_NE(block.find(std::string("***  TN_ERROR  ***\r\n") + c.message +
                                 "\r\n******************\r\n"),
                      std::string::npos);
        } else {
            EXPECT_EQ(block.find("TN_ERROR"), std::string::npos) << c.code;
        }
        rip_jobEnd(kDocument);
    }
}

}  // namespace
