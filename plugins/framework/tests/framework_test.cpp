// The framework's entry, its check of the host's version and the resources by language, against
// the scripted host.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_host.h"

namespace {

// Runs plugin_entry and the resource functions against the one shared fake host, which is reset
// before and after each test. A test first sets the answers the host or the init handler shall
// give, then starts the framework with fakeHost_init and a language set, and last compares the
// answers with the calls, counters and dialog ids the fake recorded. The order matters: what is
// set on the fake before a reset is lost.
class FrameworkTest : public ::testing::Test {
  protected:
    void SetUp() override { fakeHost_reset(); }
    void TearDown() override { fakeHost_reset(); }
};

// The init handler notes the language it finds, so 4000 for set 4 shows that the value was there
// before the handler ran. A set's block starts at the set times 1000.
TEST_F(FrameworkTest, InitSetsTheLanguageBeforeTheHandlerAndAsksTheVersionAfterIt) {
    EXPECT_EQ(fakeHost_init(4), 1);
    EXPECT_EQ(fakeHost().languageSeenAtInit, 4000);
    EXPECT_EQ(pf_module().host, &fakeHost_service);
    EXPECT_EQ(fakeHost().callsOf(SVC_SYS_HOST_INFO).size(), 1u);
}

// The start succeeds from host version 4.0.0 up. Any non-zero answer of the information service,
// negative or positive, refuses the plug-in even when the version would do.
TEST_F(FrameworkTest, VersionCheckAgainstTheHostsVersion) {
    struct Case {
        int32_t major, minor, build, infoAnswer;
        int32_t initAnswer;
    } cases[] = {
        {4, 0, 0, 0, 1},  {4, 0, 23, 0, 1}, {5, 0, 0, 0, 1},  {4, 1, 0, 0, 1},
        {3, 9, 15, 0, 0}, {4, 0, 0, -1, 0}, {4, 0, 23, 2, 0},
    };
    for (const Case& c : cases) {
        // The counters must start from zero in each case, or the check for a single init call
        // would fail from the second case on.
        fakeHost_reset();
        fakeHost().major = c.major;
        fakeHost().minor = c.minor;
        fakeHost().build = c.build;
        fakeHost().infoAnswer = c.infoAnswer;
        SCOPED_TRACE(std::to_string(c.major) + "." + std::to_string(c.minor) + "." +
                     std::to_string(c.build) + " answer " + std::to_string(c.infoAnswer));
        EXPECT_EQ(fakeHost_init(1), c.initAnswer);
        // The init handler has run even where the version is refused, so there is state to free in
        // every case.
        EXPECT_EQ(fakeHost().initCalls, 1);
        EXPECT_EQ(pf_checkHostVersion(4, 0, 0), c.initAnswer);
        // A refused plug-in gets its exit at once, which frees what init made.
        plugin_entry(PLUG_OP_EXIT, 0, 0);
        EXPECT_EQ(fakeHost().state, nullptr);
    }
    // The build counts only when major and minor are the same.
    fakeHost_reset();
    fakeHost_init(1);
    // The host is 4.0.23 here: build 24 is too new, 3.9.99 passes because the lower major settles
    // it before the build, and 4.1.0 fails on the minor.
    EXPECT_EQ(pf_checkHostVersion(4, 0, 24), 0);
    EXPECT_EQ(pf_checkHostVersion(3, 9, 99), 1);
    EXPECT_EQ(pf_checkHostVersion(4, 1, 0), 0);
}

TEST_F(FrameworkTest, AFailingInitRefusesTheLoadAndItsExitFreesTheState) {
    fakeHost().initStatus = 1;
    EXPECT_EQ(fakeHost_init(1), 0);
    // The version is asked although the handler failed.
    EXPECT_EQ(fakeHost().callsOf(SVC_SYS_HOST_INFO).size(), 1u);
    // A failed init leaves its state in place; freeing it is the exit handler's work, so the host
    // must still send the exit.
    EXPECT_NE(fakeHost().state, nullptr);
    EXPECT_EQ(plugin_entry(PLUG_OP_EXIT, 0, 0), 1);
    EXPECT_EQ(fakeHost().state, nullptr);  // and LeakSanitizer sees nothing left
}

TEST_F(FrameworkTest, OpsReachTheirHandlersAndUnknownOpsNone) {
    ASSERT_EQ(fakeHost_init(1), 1);
    // The fake handler's answers, 5 for code 42 and 0 for 43, come back through the entry
    // unchanged.
    EXPECT_EQ(plugin_entry(PLUG_OP_MESSAGE, 42, 0), 5);
    EXPECT_EQ(plugin_entry(PLUG_OP_MESSAGE, 43, 0), 0);
    EXPECT_EQ(plugin_entry(PLUG_OP_INFO, 0, 0), 1);
    // Ops without a handler answer 1; the counters below show that no handler ran for them.
    EXPECT_EQ(plugin_entry(0, 0, 0), 1);
    EXPECT_EQ(plugin_entry(5, 0, 0), 1);
    EXPECT_EQ(fakeHost().messageCalls, 2);
    EXPECT_EQ(fakeHost().infoCalls, 1);
    EXPECT_EQ(fakeHost().initCalls, 1);
    EXPECT_EQ(fakeHost().exitCalls, 0);
    EXPECT_EQ(plugin_entry(PLUG_OP_EXIT, 0, 0), 1);
    EXPECT_EQ(fakeHost().exitCalls, 1);
}

// Ids below 1000 are moved into a language block, with 0 for the current set and 1 for the
// fallback. Ids from 1000 up, like 1741, belong to no language and stay as they are.
TEST_F(FrameworkTest, ResourceIdsByLanguage) {
    fakeHost_init(1);
    EXPECT_EQ(pf_resourceId(1, 0), 1001);
    EXPECT_EQ(pf_resourceId(1, 1), 2001);
    EXPECT_EQ(pf_resourceId(1741, 0), 1741);
    EXPECT_EQ(pf_resourceId(1741, 1), 1741);
    EXPECT_EQ(pf_resourceId(999, 0), 1999);
}

// Set 3 lacks text 1 and gets 2001, "One". Text 2 exists in German alone, so set 2, the English
// block itself, ends with an empty string and length 0.
TEST_F(FrameworkTest, StringsFallBackToTheEnglishBlock) {
    struct Case {
        int32_t languageSet, id;
        const char* text;
    } cases[] = {
        {1, 1, "Eins"}, {3, 1, "One"},          {1, 2, "Nur deutsch"},
        {2, 2, ""},     {1, 3, "Only English"}, {1, 1741, "Ohne Sprache"},
        {5, 4, ""},
    };
    for (const Case& c : cases) {
        fakeHost_reset();
        fakeHost_init(c.languageSet);
        char buffer[PF_STRING_ROOM];
        // Filling the buffer first shows that a missing string still writes its terminator.
        std::memset(buffer, 'x', sizeof buffer);
        SCOPED_TRACE(std::to_string(c.languageSet) + "/" + std::to_string(c.id));
        EXPECT_EQ(pf_loadString(c.id, buffer), int32_t(std::strlen(c.text)));
        EXPECT_STREQ(buffer, c.text);
    }
}

TEST_F(FrameworkTest, DialogsFallBackToTheEnglishBlock) {
    fakeHost_init(1);
    EXPECT_EQ(pf_dialogBox(NULL_WIN, 1, nullptr, 0), 7);
    EXPECT_EQ(fakeHost().dialogsAsked, (std::vector<int32_t>{1001}));

    fakeHost_reset();
    fakeHost_init(3);
    EXPECT_EQ(pf_dialogBox(NULL_WIN, 1, nullptr, 0), 7);
    // The set's own block is asked first, and the English one after it was found missing.
    EXPECT_EQ(fakeHost().dialogsAsked, (std::vector<int32_t>{3001, 2001}));
    EXPECT_EQ(pf_createDialog(NULL_WIN, 1, nullptr, 0), fakeHost_dialog());

    // Missing in both blocks: -1 and null.
    fakeHost().dialogsAsked.clear();
    // The list was cleared, so it shows these two failing calls, each asking both blocks.
    EXPECT_EQ(pf_dialogBox(NULL_WIN, 9, nullptr, 0), -1);
    EXPECT_EQ(pf_createDialog(NULL_WIN, 9, nullptr, 0), NULL_WIN);
    EXPECT_EQ(fakeHost().dialogsAsked, (std::vector<int32_t>{3009, 2009, 3009, 2009}));
}

TEST_F(FrameworkTest, WithoutAToolkitNoDialogIsShown) {
    fakeHost_init(1);
    // Must come after fakeHost_init, which stores fakeHost_service as the host.
    pf_module().host = [](int32_t code, intptr_t, intptr_t) {
        return code == SVC_WIN_TOOLKIT ? SVC_UNSERVED : 0;
    };
    EXPECT_EQ(pf_dialogBox(NULL_WIN, 1, nullptr, 0), -1);
    EXPECT_EQ(pf_createDialog(NULL_WIN, 1, nullptr, 0), NULL_WIN);
}

}  // namespace
