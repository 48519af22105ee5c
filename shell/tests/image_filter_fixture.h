// A stand-in for a bitmap import filter on the message bus: it claims the files of its table by
// name, delivers each as one solid colour, reports its progress through a progress box, and can
// hold one file's load at a gate until the test opens it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include "core/message_bus.h"
#include "core/ui/progress.h"
#include "dib_image.h"
#include "exchange/bitmap.h"
#include "kal_test.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"
#include "exchange/ui/file_preview.h"

// The mutex covers what a load and the test both touch: the gate flags and the counters. The image
// table is read without it, which works because SetUp fills it before the listener is registered
// and nothing changes it afterwards.
class ImageFilterTest : public ::testing::Test {
  public:
    struct Image {
        int32_t width, height;
        uint32_t colour;
    };
    static constexpr int32_t kFilterId = 77;
    static constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

  protected:
    void SetUp() override {
        res_useBuiltinSet();
        xvt_test_init();
        ASSERT_EQ(message_initModule(), 0);
        scratch_ = kaltest::makeScratchDir("kal-fdlg");
        ASSERT_FALSE(scratch_.empty());
        images_ = {{"a.img", {200, 100, kRed}}, {"b.img", {100, 100, kBlue}}};
        // The fixture itself is the user pointer, so listen can reach it from a static function.
        // The node must be unregistered before the fixture goes away.
        node_ = message_register(listen, MSG_CLASS_IMPORT_FILTER, 210, this);
    }
    void TearDown() override {
        // The preview is finished first, because a load still inside listen would go on using this
        // fixture and its table.
        fdlg_finishPreview();
        message_unregister(node_);
        message_cleanupModule();
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        std::filesystem::remove_all(scratch_);
    }

    std::string path(const char* name) const { return scratch_ + "/" + name; }

    // The gated file's load waits after its first progress update until openGate.
    void closeGate(const std::string& name) {
        std::lock_guard<std::mutex> hold(lock_);
        gated_ = name;
        gateOpen_ = false;
        // Cleared so that waitEntered waits for the next load instead of returning at once for an
        // earlier one.
        entered_ = false;
    }
    // The name of the gated file stays set, but with the gate open its later loads pass straight
    // through until closeGate is called again.
    void openGate() {
        std::lock_guard<std::mutex> hold(lock_);
        gateOpen_ = true;
        signal_.notify_all();
    }
    // Returns as soon as a load of either file has made its first progress update since the last
    // closeGate, not just the gated one. If that has already happened it does not wait at all.
    void waitEntered() {
        std::unique_lock<std::mutex> hold(lock_);
        signal_.wait(hold, [&] { return entered_; });
    }
    // Waits for the running load to return; the tests' loads never take long once let through.
    static void waitLoad() {
        while (!fdlg_waitForPreview(100)) {
        }
    }
    // From here on a load told to stop still counts the stop but delivers its image all the same.
    // Nothing switches this off again within a test.
    void ignoreStop() {
        std::lock_guard<std::mutex> hold(lock_);
        ignoreStop_ = true;
    }
    int mostRunning() {
        std::lock_guard<std::mutex> hold(lock_);
        return mostRunning_;
    }
    int stopsSeen() {
        std::lock_guard<std::mutex> hold(lock_);
        return stopsSeen_;
    }
    int takenOver() {
        std::lock_guard<std::mutex> hold(lock_);
        return takenOver_;
    }

    std::string scratch_;

  private:
    // Answers 0 for what it does not handle: other message codes, names outside the table and
    // loads meant for another filter. The request is read only after the code has been checked,
    // since other messages may carry something else in data.
    static int32_t listen(uint32_t code, intptr_t data, void* user) {
        auto* self = static_cast<ImageFilterTest*>(user);
        auto* r = reinterpret_cast<BitmapRequest*>(data);
        if (code != MSG_IMPORT_PROBE && code != MSG_IMPORT_LOAD) return 0;
        // Only the last part of the path counts, so a file of that name in another directory is
        // claimed as well.
        std::string name = std::filesystem::path(r->info->path).filename().string();
        auto it = self->images_.find(name);
        if (it == self->images_.end()) return 0;
        if (code == MSG_IMPORT_PROBE) {
            r->info->width = it->second.width;
            r->info->height = it->second.height;
            r->info->bits = 24;
            r->info->pluginId = kFilterId;
            return 1;
        }
        // A load is accepted only with the id that the probe wrote into the same info, so a load
        // without that probe result gets 0 even for a known name.
        if (r->info->pluginId != kFilterId) return 0;
        return self->load(name, it->second, r);
    }

    // Runs one load from the first progress update to the finished image. The lock is taken in
    // short stretches and is free during the progress calls, so the test can read the counters and
    // open the gate meanwhile.
    int32_t load(const std::string& name, const Image& image, BitmapRequest* r) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            // The peak is taken in the same locked step as the increment, so two overlapping loads
            // cannot both record 1.
            mostRunning_ = std::max(mostRunning_, ++running_);
        }
        ProgressBox box{};
        ui_openProgress(&box, 1);
        box.percent = 10;
        bool go = ui_updateProgress(&box) != 0;
        {
            std::unique_lock<std::mutex> hold(lock_);
            takenOver_ += box.takenOver;
            entered_ = true;
            signal_.notify_all();
            // The wait gives up the lock, which openGate needs. The condition is tested before
            // sleeping, so a gate opened early is not missed.
            if (name == gated_) signal_.wait(hold, [&] { return gateOpen_; });
        }
        box.percent = 100;
        // The update stands on the left of the && so that it is made even when the first one
        // already asked for a stop.
        go = ui_updateProgress(&box) != 0 && go;
        ui_closeProgress(&box);
        std::lock_guard<std::mutex> hold(lock_);
        --running_;
        // Set before the stop is looked at, so a stopped load also reports that no further band
        // follows.
        r->flags |= BMPREQ_LAST;
        if (!go) {
            ++stopsSeen_;
            if (!ignoreStop_) return 0;
        }
        r->dib = kaltest::solidDib(image.width, image.height, image.colour);
        if (r->flags & BMPREQ_LOCKED) r->lockedDib = r->dib;
        return 1;
    }

    std::map<std::string, Image> images_;
    ListNode* node_ = nullptr;
    std::mutex lock_;
    std::condition_variable signal_;
    std::string gated_;
    bool gateOpen_ = true;
    bool entered_ = false;
    bool ignoreStop_ = false;
    int running_ = 0;
    int mostRunning_ = 0;
    int stopsSeen_ = 0;
    int takenOver_ = 0;
};
