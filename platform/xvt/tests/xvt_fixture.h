// The fixture of the GUI layer's tests: the test driver runs on the built-in resources, and
// afterwards every window but the task window is gone.
#pragma once

#include <gtest/gtest.h>

#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"

class Xvt : public ::testing::Test {
  protected:
    void SetUp() override {
        res_useBuiltinSet();
        xvt_test_init();
    }
    void TearDown() override {
        EXPECT_EQ(xvt_test_unanswered_modals(), expectedUnanswered);
        xvt_test_reset();
        res_useSet(nullptr);
    }
    int expectedUnanswered = 0;
};
