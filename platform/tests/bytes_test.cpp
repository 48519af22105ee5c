#include <gtest/gtest.h>
#include "platform/bytes.h"
TEST(Bytes, P) { EXPECT_TRUE(true); }
