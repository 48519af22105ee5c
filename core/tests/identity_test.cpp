#include <gtest/gtest.h>
#include "core/app_identity.h"
TEST(Identity, Placeholder) { EXPECT_EQ(cfg_initIdentity(), 0); cfg_freeIdentity(); }
