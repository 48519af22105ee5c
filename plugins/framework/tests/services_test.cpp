// The item helpers, the host wrappers and the shared patterns against the scripted host.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "fake_host.h"
#include "plugins/framework/pf_services.h"

namespace {

// Checks the helpers plug-ins call for dialog items, colours, object data, memory, settings, menus
// and progress. Each test starts the framework on the fake host and, where a service is needed,
// installs a script that plays that service and checks the record it is given. The helper's answer
// is then compared with what the script stored or the fake recorded. Scripts capture the test's
// locals by reference, so they must not be called after the test body ends.
constexpr int32_t kEdit = 101;
constexpr int32_t kId = 0x10000100;

// Service parameters are plain integers that often carry addresses; this turns one back into the
// pointer the service expects.
template <typename T>
T* ptr(intptr_t v) {
    return reinterpret_cast<T*>(v);
}

class ServicesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fakeHost_reset();
        ASSERT_EQ(fakeHost_init(1), 1);
        // Item 101 is the one control there is; the tests use 999 for a missing one.
        fakeHost().items[kEdit] = FakeItem{};
    }
    void TearDown() override {
        // The switch lives in the process's environment and would otherwise reach the tests that
        // follow.
        unsetenv("KALVIO_TRACE");
        fakeHost_reset();
    }
    std::string edit() { return fakeHost().items[kEdit].text; }
};

// A value that rounds to zero is written as "0." without a sign, so 0.0004 and -0.0004 look alike,
// while 0.9996 rounds up to "1.000". A missing item answers 0.
TEST_F(ServicesTest, DoublesAreWrittenWithThreeDecimals) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {12.5, "12.500"},     {-0.25, "-0.250"}, {0.05, "0.050"}, {1000.0, "1000.000"},
        {-3.14159, "-3.142"}, {0.0004, "0."},    {-0.0004, "0."}, {0.9996, "1.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pf_setItemDouble(fakeHost_dialog(), kEdit, c.value), 1);
        EXPECT_EQ(edit(), c.text) << c.value;
    }
    EXPECT_EQ(pf_setItemDouble(fakeHost_dialog(), 999, 1.0), 0);
}

// A comma counts as the decimal point, leading blanks are skipped and reading stops at the first
// character that does not fit. Integers drop the fraction toward zero: "-12.75mm" gives -12. Text
// without a number gives 0.
TEST_F(ServicesTest, ItemTextsAreReadAsNumbers) {
    struct Case {
        const char* text;
        double d;
        int32_t i;
    } cases[] = {
        {"1,5", 1.5, 1}, {"abc", 0.0, 0},    {"-12.75mm", -12.75, -12},
        {"", 0.0, 0},    {"  42", 42.0, 42},
    };
    for (const Case& c : cases) {
        fakeHost().items[kEdit].text = c.text;
        EXPECT_DOUBLE_EQ(pf_getItemDouble(fakeHost_dialog(), kEdit), c.d) << c.text;
        EXPECT_EQ(pf_getItemInt(fakeHost_dialog(), kEdit), c.i) << c.text;
        EXPECT_EQ(pf_getItemLong(fakeHost_dialog(), kEdit), c.i) << c.text;
    }
    pf_setItemInt(fakeHost_dialog(), kEdit, -7);
    EXPECT_EQ(edit(), "-7");
    // An item text longer than the scratch buffer is cut, never written beyond it.
    fakeHost().items[kEdit].text = std::string(400, '9');
    pf_getItemDouble(fakeHost_dialog(), kEdit);
    // 255 characters and the terminator remain of the 400.
    EXPECT_EQ(std::strlen(pf_module().text), 255u);
}

TEST_F(ServicesTest, EnablingAndShowingItems) {
    pf_enableItem(fakeHost_dialog(), kEdit, 0);
    EXPECT_FALSE(fakeHost().items[kEdit].enabled);
    // The answer is the earlier visibility: 1 when hiding a visible item, then 0 when showing it
    // again.
    EXPECT_EQ(pf_showItem(fakeHost_dialog(), kEdit, 0), 1);
    EXPECT_EQ(pf_showItem(fakeHost_dialog(), kEdit, 1), 0);
    EXPECT_TRUE(fakeHost().items[kEdit].visible);
    EXPECT_EQ(pf_showItem(fakeHost_dialog(), 999, 1), 0);
}

TEST_F(ServicesTest, ChooseColourCarriesTheDocumentAndKeepsValuesOnCancel) {
    // A made-up address: it is compared but not dereferenced, as with the other fake objects in
    // these tests.
    auto* doc = reinterpret_cast<Document*>(0x1234);
    int16_t confirm = 0;
    fakeHost().script = [&](int32_t code, intptr_t p1, intptr_t) {
        if (code != SVC_DLG_COLOUR) return SVC_UNSERVED;
        auto* r = ptr<SvcColourRecord>(p1);
        EXPECT_EQ(r->header.tag, 1);
        EXPECT_EQ(r->header.size, int32_t(sizeof(SvcColourRecord)));
        // Reading the document at byte 8 pins the record's layout as the host sees it, not just
        // its member names.
        EXPECT_EQ(*reinterpret_cast<Document**>(reinterpret_cast<char*>(r) + 8), doc);
        EXPECT_EQ(r->colour, 0x112233);
        // The script changes the record on cancel too, so the unchanged colour and name below show
        // that the helper copies back only after a confirmed choice.
        r->colour = 0x00FF8000;
        std::strcpy(r->entry.name, "Orange");
        return int32_t(confirm);
    };
    int32_t colour = 0x112233;
    ColourEntry entry{};
    std::strcpy(entry.name, "Alt");
    EXPECT_EQ(pf_chooseColour(doc, &colour, &entry), 0);
    EXPECT_EQ(colour, 0x112233);
    EXPECT_STREQ(entry.name, "Alt");
    confirm = 1;
    EXPECT_EQ(pf_chooseColour(doc, &colour, &entry), 1);
    EXPECT_EQ(colour, 0x00FF8000);
    EXPECT_STREQ(entry.name, "Orange");
}

// A host that keeps one object's data list as the host's plug-in data services do.
struct FakeObjectData {
    // Null until the first slot is asked for, as for an object that has no plug-in data yet.
    PlugDataList* list = nullptr;
    int32_t serve(int32_t code, intptr_t p1, intptr_t p2) {
        switch (code) {
            case SVC_ATTR_GET_PLUGDATA:
                *ptr<PlugDataList*>(p2) = list;
                return 0;
            case SVC_ATTR_SET_PLUGDATA:
                list = *ptr<PlugDataList*>(p2);
                return 0;
            case SVC_DATA_ALLOC_SLOT: {
                PlugDataList*& l = *ptr<PlugDataList*>(p1);
                // The first slot makes the list, with room for 8 items. It does not grow, so a
                // test must stay within that.
                if (!l) l = new PlugDataList{new PlugDataItem[8]{}, 0, 8};
                l->items[l->count] = PlugDataItem{int32_t(p2), 0, 0, nullptr};
                return l->count++;
            }
            case SVC_DATA_FIND_SLOT: {
                auto* l = ptr<PlugDataList>(p1);
                // A null list is searched like an empty one and gives -1.
                for (int32_t i = 0; l && i < l->count; ++i)
                    if (l->items[i].id == int32_t(p2)) return i;
                return -1;
            }
            case SVC_DATA_ALLOC_BLOCK: {
                auto* item = ptr<PlugDataItem>(p1);
                item->data = std::calloc(1, size_t(p2));
                item->size = int32_t(p2);
                return 0;
            }
            case SVC_DATA_FREE_SLOT: {
                PlugDataItem& item = ptr<PlugDataList>(p1)->items[p2];
                std::free(item.data);
                // The slot is emptied but stays in the list, so the indexes of later items do not
                // move. Its null data also lets the destructor free every slot alike.
                item = PlugDataItem{};
                return 0;
            }
            default:
                return SVC_UNSERVED;
        }
    }
    ~FakeObjectData() {
        if (!list) return;
        for (int32_t i = 0; i < list->count; ++i)
            std::free(list->items[i].data);
        delete[] list->items;
        delete list;
    }
};

TEST_F(ServicesTest, ObjectDataItems) {
    FakeObjectData host;
    fakeHost().script = [&](int32_t c, intptr_t a, intptr_t b) { return host.serve(c, a, b); };
    auto* object = reinterpret_cast<DocObject*>(0x5678);
    // Without any list, removing reports an error of its own while finding just gives null.
    EXPECT_EQ(pf_removeObjectData(object, kId), PF_E_NO_DATA_LIST);
    EXPECT_EQ(pf_findObjectData(object, kId), nullptr);

    void* first = pf_addObjectData(object, kId, 16);
    // The same id may be added twice. Finding gives the first item, and the second once the first
    // is removed.
    void* second = pf_addObjectData(object, kId, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    ASSERT_NE(host.list, nullptr);
    EXPECT_EQ(host.list->count, 2);
    EXPECT_EQ(std::memcmp(first, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
    EXPECT_EQ(pf_findObjectData(object, kId), first);

    // Removing an id that is not there counts as success and leaves the other items alone.
    EXPECT_EQ(pf_removeObjectData(object, kId + 1), 0);
    EXPECT_EQ(host.list->items[0].id, kId);
    EXPECT_EQ(pf_removeObjectData(object, kId), 0);
    EXPECT_EQ(host.list->items[0].id, 0);
    EXPECT_EQ(pf_findObjectData(object, kId), second);

    EXPECT_EQ(pf_addObjectData(nullptr, kId, 16), nullptr);
    EXPECT_EQ(pf_findObjectData(nullptr, kId), nullptr);
}

TEST_F(ServicesTest, MemoryAndTempFilesPassTheHostsAnswers) {
    // Sizes above 1000 play a host out of memory: the service still answers 0, so the null pointer
    // alone tells the failure.
    fakeHost().script = [](int32_t code, intptr_t p1, intptr_t p2) -> int32_t {
        switch (code) {
            case SVC_MEM_ALLOC:
                *ptr<void*>(p1) = p2 > 1000 ? nullptr : std::calloc(1, size_t(p2));
                return 0;
            case SVC_MEM_REALLOC:
                if (p2 > 1000) {
                    return 0;  // the old block stays; the answer is null
                }
                *ptr<void*>(p1) = std::realloc(*ptr<void*>(p1), size_t(p2));
                return 0;
            case SVC_MEM_FREE:
                std::free(ptr<void>(p1));
                return 0;
            case SVC_FILE_TEMP:
                *ptr<int32_t>(p2) = -1;
                return SVC_UNSERVED;
            default:
                return SVC_UNSERVED;
        }
    };
    EXPECT_EQ(pf_alloc(5000), nullptr);
    auto* block = static_cast<char*>(pf_alloc(8));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[7], 0);
    char* grown = static_cast<char*>(pf_realloc(block, 64));
    ASSERT_NE(grown, nullptr);
    pf_free(grown);
    pf_free(nullptr);
    // One call for two frees: pf_free(nullptr) does not reach the host.
    EXPECT_EQ(fakeHost().callsOf(SVC_MEM_FREE).size(), 1u);
    char path[PF_PATH_ROOM] = "unchanged";
    EXPECT_EQ(pf_createTempFile(path), -1);
}

// What pf_debugPrint writes to standard error.
std::string capturedDebugLine(const char* text) {
    // Output still buffered must go to the real standard error before the descriptor is pointed at
    // the temporary file.
    std::fflush(stderr);
    // This copy is the way back to the real standard error after the capture.
    int saved = ::dup(STDERR_FILENO);
    char name[] = "/tmp/pf_debugXXXXXX";
    int fd = ::mkstemp(name);
    ::dup2(fd, STDERR_FILENO);
    // The answer is 1 whether or not the line is written.
    EXPECT_EQ(pf_debugPrint("%s", text), 1);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string out;
    char buf[1024];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        out.append(buf, size_t(n));
    ::close(fd);
    ::unlink(name);
    return out;
}

TEST_F(ServicesTest, DebugPrintFollowsTheTraceSwitch) {
    EXPECT_EQ(capturedDebugLine("stumm"), "");
    setenv("KALVIO_TRACE", "1", 1);
    fakeHost_reset();  // the switch is read at start
    ASSERT_EQ(fakeHost_init(1), 1);
    EXPECT_EQ(capturedDebugLine("laut"), "laut\r\n");
    std::string longLine(300, 'a');
    // The text is cut to 253 characters so that the line end still fits: 255 in all.
    EXPECT_EQ(capturedDebugLine(longLine.c_str()), std::string(253, 'a') + "\r\n");
}

TEST_F(ServicesTest, SettingsThroughOneBlock) {
    std::string stored;
    fakeHost().script = [&](int32_t code, intptr_t p1, intptr_t) -> int32_t {
        auto* b = ptr<ServiceSettingsBlock>(p1);
        // pf_settingsOpen sets the section once, and each later call with the same block must
        // still carry it.
        EXPECT_STREQ(b->section, "Probe");
        if (code == SVC_SETTINGS_SET_STRING) stored = b->value.text;
        // strcmp gives 0 for a match, so "DA" gets 17 and every other key 0.
        if (code == SVC_SETTINGS_GET_INT) b->value.i32 = std::strcmp(b->key, "DA") ? 0 : 17;
        return 0;
    };
    ServiceSettingsBlock block;
    pf_settingsOpen(&block, "Probe");
    EXPECT_EQ(pf_settingsGetInt(&block, "DA"), 17);
    EXPECT_EQ(pf_settingsGetInt(&block, "FEHLT"), 0);
    pf_settingsSetString(&block, "TEXT", std::string(200, 'z').c_str());
    // A longer value is cut to 127 characters and its terminator, not refused.
    EXPECT_EQ(stored, std::string(127, 'z'));
}

TEST_F(ServicesTest, MenuItemPattern) {
    auto* doc = reinterpret_cast<Document*>(0x4000);
    auto* window = reinterpret_cast<void*>(0x4100);
    int32_t mode = 1;
    // Starting values that no update sends, so the checks below show that the script wrote them.
    int16_t stateId = 0, stateEnabled = -1;
    void* stateWindow = nullptr;
    fakeHost().script = [&](int32_t code, intptr_t p1, intptr_t p2) -> int32_t {
        switch (code) {
            case SVC_MENU_ADD_ITEM:
                EXPECT_EQ(ptr<MenuItemRequest>(p2)->where, 5);
                EXPECT_STREQ(ptr<MenuItemRequest>(p2)->text, "Abbruch");
                // The field works both ways: it brings the position in and takes the new item's id
                // out, which pf_menuBuild answers and later calls use.
                ptr<MenuItemRequest>(p2)->where = 3210;
                return 0;
            case SVC_DOC_MODE:
                EXPECT_EQ(ptr<Document>(p1), doc);
                *ptr<int32_t>(p2) = mode;
                return 0;
            case SVC_DOC_WINDOW:
                *ptr<void*>(p2) = window;
                return 0;
            case SVC_MENU_SET_STATE:
                stateWindow = ptr<void>(p1);
                stateId = ptr<MenuItemRequest>(p2)->where;
                stateEnabled = ptr<MenuItemRequest>(p2)->enabled;
                return 0;
            default:
                return SVC_UNSERVED;
        }
    };
    PfMenuItem item{};
    EXPECT_EQ(pf_menuBuild(&item, 5, 5), 3210);

    BusMenuRecord record{};
    record.header.document = doc;
    pf_menuUpdate(&item, reinterpret_cast<intptr_t>(&record), 0);
    EXPECT_EQ(stateWindow, window);
    EXPECT_EQ(stateId, 3210);
    EXPECT_EQ(stateEnabled, 0);

    // In this document mode the update sends no state at all, so the count of calls must stay the
    // same.
    mode = 0x10;
    size_t sent = fakeHost().callsOf(SVC_MENU_SET_STATE).size();
    pf_menuUpdate(&item, reinterpret_cast<intptr_t>(&record), 1);
    EXPECT_EQ(fakeHost().callsOf(SVC_MENU_SET_STATE).size(), sent);

    // Static, because a lambda without captures can still reach it and pass as a plain function
    // pointer. It is set to 0 separately for a repeated run of the test.
    static int runs = 0;
    runs = 0;
    auto run = [](const BusMenuRecord*) -> int32_t { return ++runs; };
    // A command with another item's id answers 0 without calling run; the matching one passes on
    // run's answer.
    record.command = 3211;
    EXPECT_EQ(pf_menuCommand(&item, reinterpret_cast<intptr_t>(&record), run), 0);
    record.command = 3210;
    EXPECT_EQ(pf_menuCommand(&item, reinterpret_cast<intptr_t>(&record), run), 1);
    EXPECT_EQ(runs, 1);
}

TEST_F(ServicesTest, ProgressPatternStopsWhenCancelled) {
    int updates = 0;
    fakeHost().script = [&](int32_t code, intptr_t p1, intptr_t) -> int32_t {
        // The count goes up for progress updates only, as && skips it for other codes. The second
        // update sets cancel, as a user would while the work runs.
        if (code == SVC_PROGRESS_SET && ++updates == 2) ptr<ProgressBox>(p1)->cancel = 1;
        return 0;
    };
    ProgressBox box;
    pf_progressOpen(&box, "Rechne", 1);
    ASSERT_EQ(fakeHost().callsOf(SVC_PROGRESS_OPEN).size(), 1u);
    EXPECT_EQ(fakeHost().callsOf(SVC_PROGRESS_OPEN)[0].p2, 1);
    EXPECT_STREQ(box.title, "Rechne");
    EXPECT_EQ(pf_progressSet(&box, 10), 1);
    // 0 tells the caller to stop. The percentage was stored before the cancel was seen, and the
    // box must still be closed.
    EXPECT_EQ(pf_progressSet(&box, 20), 0);
    EXPECT_EQ(box.percent, 20);
    pf_progressClose(&box);
    EXPECT_EQ(fakeHost().callsOf(SVC_PROGRESS_CLOSE).size(), 1u);
}

}  // namespace
