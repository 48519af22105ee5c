// A recording host for the RIP's job tests: settings in memory, temporary files in a scratch
// directory, scripted questions, and one trace of the calls in the order they came, into which
// the recording fakes of the four parties write too.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/messages.h"
#include "kal_test.h"
#include "plugins/framework/plugin_framework.h"
#include "rip/rip.h"
#include "rip/rip_channel.h"
#include "rip/rip_log.h"

namespace riptest {

// Stands in for the host program behind the plug-in's one service entry, so that a test scripts
// answers beforehand and inspects the effects afterwards. JobTest points g_jobHost at its own
// JobHost, start() hands jobService to plugin_entry, and the plug-in's requests then read or
// change that one object. Scripted fields and hooks must be filled before the call that uses them.
// TearDown sends the exit operation while the host is still reachable, then checks that
// allocations and frees balance.
struct JobHost {
    std::map<std::pair<std::string, std::string>, std::string> texts;
    std::map<std::pair<std::string, std::string>, int32_t> numbers;
    // Raised by an allocation that is not refused and lowered by a free; a resize leaves it alone.
    // TearDown expects 0 once the plug-in has exited.
    int blocks = 0;
    std::string dir;  // scratch: temporary files, the log
    std::vector<std::string> trace;
    std::map<std::string, int32_t> answers;  // of the recording fakes, by name; 0 when unset
    std::string title = "Sign.KAL";
    std::deque<int16_t> yesNo;  // answers to the questions, in order; No when none is left
    std::vector<std::string> questions, messages;
    std::vector<std::string> opened;  // by the desktop's viewer
    std::string chosenFile;           // the file dialogs' choice; cancelled when empty
    int beeps = 0;
    int yields = 0;
    std::function<void()> onQuestion;
    int fileDialogs = 0;
    std::function<void()> onYield;
    std::string programDir;  // answered when set
    PlugToolkit toolkit{};
    size_t largestBlock = 0;           // larger blocks cannot be had; 0: any
    std::vector<std::string> keysSet;  // "section/key" of every number set, in order
    std::function<int32_t(SvcPortRecord*)> onPortDialog;  // the serial settings dialog
};
// jobService is passed as a plain function address and carries no object, so it and record() reach
// the host through this pointer, without a null check. It is valid only from SetUp to TearDown.
inline JobHost* g_jobHost = nullptr;

// A fake party: records its name and answers as scripted.
inline int32_t record(const char* name) {
    g_jobHost->trace.push_back(name);
    auto it = g_jobHost->answers.find(name);
    return it == g_jobHost->answers.end() ? 0 : it->second;
}

// The meaning of p1 and p2 depends on the code: a record, a text, a buffer to fill or a size.
// Codes without a case come back as SVC_UNSERVED.
inline int32_t jobService(int32_t code, intptr_t p1, intptr_t p2) {
    JobHost& h = *g_jobHost;
    auto* b = reinterpret_cast<ServiceSettingsBlock*>(p1);
    // Evaluated only where it is called, so p1 is read as a settings block in the settings cases
    // alone.
    auto key = [&] { return std::make_pair(std::string(b->section), std::string(b->key)); };
    switch (code) {
        case SVC_SYS_HOST_INFO: {
            auto* info = reinterpret_cast<HostInfoRecord*>(p1);
            info->versionMajor = 4;
            std::snprintf(info->section, sizeof info->section, "Kalvio/Windows");
            return 0;
        }
        case SVC_MEM_ALLOC:
            // A request equal to the limit still succeeds: with largestBlock at 1000, 1000 bytes
            // are granted, while 1001 give a null pointer and -1 and leave the count unchanged.
            if (h.largestBlock && size_t(p2) > h.largestBlock) {
                *reinterpret_cast<void**>(p1) = nullptr;
                return -1;
            }
            *reinterpret_cast<void**>(p1) = std::calloc(1, size_t(p2));
            ++h.blocks;
            return 0;
        case SVC_MEM_REALLOC: {
            auto* block = reinterpret_cast<void**>(p1);
            // The result is held apart until it is known to be good: on failure realloc leaves the
            // old block allocated, and the caller's pointer must still reach it.
            void* moved = std::realloc(*block, size_t(p2));
            if (!moved) return -1;
            *block = moved;
            return 0;
        }
        case SVC_MEM_FREE:
            std::free(reinterpret_cast<void*>(p1));
            --h.blocks;
            return 0;
        case SVC_SETTINGS_GET_STRING:
            // An unset key reads as an empty text, and the lookup itself leaves an empty entry in
            // texts.
            std::snprintf(b->value.text, sizeof b->value.text, "%s", h.texts[key()].c_str());
            return 0;
        case SVC_SETTINGS_SET_STRING:
            h.texts[key()] = b->value.text;
            return 0;
        case SVC_SETTINGS_GET_INT:
        case SVC_SETTINGS_GET_LONG: {
            // Unlike the texts, an unset number reads as 0 without being added to the map.
            auto it = h.numbers.find(key());
            b->value.i32 = it == h.numbers.end() ? 0 : it->second;
            return 0;
        }
        case SVC_SETTINGS_SET_INT:
        case SVC_SETTINGS_SET_LONG:
            h.numbers[key()] = b->value.i32;
            h.keysSet.push_back(std::string(b->section) + "/" + b->key);
            return 0;
        case SVC_FILE_TEMP: {
            // mkstemp replaces the six X in place, so the path is copied out only after the call.
            // The open descriptor passes to the caller.
            std::string path = h.dir + "/~KALXXXXXX";
            int fd = ::mkstemp(path.data());
            std::snprintf(reinterpret_cast<char*>(p1), 256, "%s", path.c_str());
            *reinterpret_cast<int32_t*>(p2) = fd;
            return fd < 0 ? -1 : 0;
        }
        case SVC_FILE_DELETE:
            ::unlink(reinterpret_cast<const char*>(p1));
            return 0;
        case SVC_SYS_DATE_TEXT:
            std::snprintf(reinterpret_cast<char*>(p1), 64, "18.12.2026");
            return 0;
        case SVC_SYS_TIME_TEXT:
            std::snprintf(reinterpret_cast<char*>(p1), 64, "12:30:05");
            return 0;
        case SVC_DOC_TITLE:
            std::snprintf(reinterpret_cast<char*>(p2), 256, "%s", h.title.c_str());
            return 0;
        case SVC_DLG_ASK_YES_NO: {
            h.questions.push_back(reinterpret_cast<const char*>(p1));
            // The hook runs before the answer is taken, so it can still queue the answer to this
            // very question.
            if (h.onQuestion) h.onQuestion();
            int16_t answer = h.yesNo.empty() ? 0 : h.yesNo.front();
            if (!h.yesNo.empty()) h.yesNo.pop_front();
            *reinterpret_cast<int16_t*>(p2) = answer;
            return 0;
        }
        case SVC_DLG_ASK_BUTTONS:
            h.messages.push_back(reinterpret_cast<const char*>(
                reinterpret_cast<const SvcButtonsRecord*>(p1)->insert));
            return 0;
        case SVC_DLG_OPEN_FILE:
        case SVC_DLG_SAVE_FILE: {
            auto* r = reinterpret_cast<SvcFileRecord*>(p1);
            ++h.fileDialogs;
            // Cancelling returns 0 and leaves the caller's path untouched; a choice returns 2.
            // Opening and saving are answered alike.
            if (h.chosenFile.empty()) return 0;
            std::snprintf(r->path, 256, "%s", h.chosenFile.c_str());
            return 2;
        }
        case SVC_DLG_PORT_SETTINGS:
            return h.onPortDialog ? h.onPortDialog(reinterpret_cast<SvcPortRecord*>(p1)) : 0;
        case SVC_WIN_TOOLKIT:
            *reinterpret_cast<const PlugToolkit**>(p1) = &h.toolkit;
            return 0;
        case SVC_WIN_BEEP:
            ++h.beeps;
            return 0;
        case SVC_SYS_PROGRAM_DIR:
            if (h.programDir.empty()) return SVC_UNSERVED;
            std::snprintf(reinterpret_cast<char*>(p1), 256, "%s", h.programDir.c_str());
            return 0;
        case SVC_WIN_RESOURCE_STRING:
            std::snprintf(reinterpret_cast<char*>(p2), 254, "%s",
                          p1 == 2172   ? "Start"
                          : p1 == 2173 ? "Stop"
                                       : "");
            return 0;
        case SVC_WIN_YIELD:
            ++h.yields;
            if (h.onYield) h.onYield();
            return 0;
        case SVC_PRINT_PAGE_BEGIN:
            h.trace.push_back("SVC_PRINT_PAGE_BEGIN");
            return 0;
        case SVC_PRINT_PAGE_END:
            h.trace.push_back("SVC_PRINT_PAGE_END");
            return 0;
        case SVC_PROGRESS_OPEN:
            h.trace.push_back("progress opened");
            return 0;
        case SVC_PROGRESS_CLOSE:
            h.trace.push_back("progress closed");
            return 0;
        default:
            return SVC_UNSERVED;
    }
}

// The plug-in started on the recording host, its log and temporary files in a scratch folder.
class JobTest : public ::testing::Test {
  protected:
    // Only prepares the host, so that a test can add settings before it calls start(). The folder
    // is named after the test and emptied first, so files of an earlier run cannot be mistaken for
    // new ones.
    void SetUp() override {
        g_jobHost = &host_;
        host_.dir = ::testing::TempDir() + "/ripjob-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(host_.dir);
        std::filesystem::create_directories(host_.dir);
        host_.texts[{"Tintorel  ", "RIP_PATH"}] = host_.dir;
        host_.toolkit.version = PLUG_TOOLKIT_VERSION;
        host_.toolkit.size = int32_t(sizeof(PlugToolkit));
        host_.toolkit.openDocument = [](const char* path) {
            g_jobHost->opened.push_back(path);
            return true;
        };
    }
    void TearDown() override {
        // Exit has to come before the count is checked and before g_jobHost is cleared, because
        // the plug-in's frees go through jobService.
        plugin_entry(PLUG_OP_EXIT, 0, 0);
        EXPECT_EQ(host_.blocks, 0);
        // The framework keeps the host it was started with: the next test starts without it.
        pf_module() = PfModule{};
        g_jobHost = nullptr;
    }
    // Needs SetUp to have run, since initialising already calls the host. A failed assertion here
    // ends only this method, not the caller.
    void start() {
        PlugInitRecord record{};
        record.languageSet = 2;
        ASSERT_EQ(plugin_entry(PLUG_OP_INIT, reinterpret_cast<intptr_t>(jobService),
                               reinterpret_cast<intptr_t>(&record)),
                  1);
        job_ = rip_job();
        ASSERT_NE(job_, nullptr);
    }
    // Reads the file afresh at each call; valid only after start(), which sets job_.
    std::string log() const { return kaltest::readFile(job_->logPath); }
    JobHost host_;
    JobContext* job_ = nullptr;
};

}  // namespace riptest
