/*
 * Checks that the program's identity texts are filled from the string resources at initialisation.
 * The test changes resources and initialises again to see the new texts, and the fixture frees the
 * identity afterwards.
 */
#include "core/ui/ui_identity.h"

#include "core/app_identity.h"
#include "identity_texts.h"
#include "program_services.h"
#include "ui_fixture.h"

namespace {

class ResourceIdentity : public UiTest {
  protected:
    void TearDown() override {
        cfg_freeIdentity();
        UiTest::TearDown();
    }
    kaltest::ProgramServices services;
};

TEST_F(ResourceIdentity, IdentityFollowsTheStringResources) {
    ASSERT_EQ(cfg_initIdentity(), 0);
    for (const kaltest::IdentityText& t : kaltest::kOwnIdentityTexts)
        EXPECT_STREQ(t.get(), t.text);

    // Another language set names the product differently; a text too long for its field is cut.
    xvt_test_set_string(RES_STR_PRODUCT_NAME, "Schilderwerk");
    // The prefix has 13 characters and is cut to the 9 that fit, "~SCHILDER".
    xvt_test_set_string(RES_STR_TEMP_PREFIX, "~SCHILDERWERK");
    // Changed resources show up after another initialisation; the ini file name keeps its value.
    ASSERT_EQ(cfg_initIdentity(), 0);
    EXPECT_STREQ(cfg_productName(), "Schilderwerk");
    EXPECT_STREQ(cfg_tempPrefix(), "~SCHILDER");
    EXPECT_STREQ(cfg_iniFileName(), "KAL32.INI");
}

}  // namespace
