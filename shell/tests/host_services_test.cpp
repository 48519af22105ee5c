// The host services the plug-ins call: what each group hands to the host's modules and what it
// writes back into the plug-in's records.
#include "shell/host_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "core/settings_access.h"
#include "document/document.h"
#include "document/objects.h"
#include "output/plot_state.h"
#include "platform/unique_fd.h"
#include "plug_fixture.h"
#include "shell/ui/item_bar.h"
#include "shell/ui/menus.h"

namespace {

// The service entry takes its arguments as plain integers, so pointers are passed through this
// cast.
intptr_t arg(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// Zeroes the record and fills in its header. The size matters: the host reads it to tell which
// fields the plug-in's record has.
template <typename Record>
Record record() {
    Record r{};
    r.header = {1, int32_t(sizeof(Record))};
    return r;
}

ServiceSettingsBlock settingsBlock(const char* section, const char* key) {
    auto b = record<ServiceSettingsBlock>();
    std::strcpy(b.section, section);
    std::strcpy(b.key, key);
    return b;
}

// The tags of a popup's items in the tree.
std::vector<long> itemsOf(MENU_ITEM* tree, long popup) {
    std::vector<long> tags;
    const MENU_ITEM* p = menu_findItem(tree, popup);
    // A menu level ends with an item whose tag is 0. A popup that is not in the tree gives an
    // empty list.
    for (const MENU_ITEM* it = p ? p->child : nullptr; it && it->tag != 0; ++it)
        tags.push_back(it->tag);
    return tags;
}

// The same in the task window's menu.
std::vector<long> popupItems(long popup) {
    MENU_ITEM* tree = xvt_menu_get_tree(TASK_WIN);
    std::vector<long> tags = itemsOf(tree, popup);
    // The tree belongs to the caller and is freed here, after its tags have been copied out.
    xvt_res_free_menu_tree(tree);
    return tags;
}

// The points the document's move slot received.
std::vector<ContourPoint> gMoves;
// The document's slot is a plain function pointer and cannot carry a capture, so the points go
// into a global that the test clears first.
void recordMove(Document*, const ContourPoint* p) {
    gMoves.push_back(*p);
}

int16_t ignoreBarEvent(ItemBar*, int32_t, int32_t, int32_t, int32_t) {
    return 0;
}

}  // namespace

class HostServicesTest : public PlugHostTest {
  protected:
    void SetUp() override {
        PlugHostTest::SetUp();
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the settings are opened. Binary mode keeps the line ends as written.
        std::ofstream(scratch_ + "/KAL32.INI", std::ios::binary)
            << "[Probe]\r\nLong=" << std::string(200, 'L') << "\r\nGone=weg\r\n";
        ASSERT_EQ(cfg_openSettings(), 0);
    }
    void TearDown() override {
        // The document goes first, because its deleter still calls obj_delete for the objects left
        // in it.
        doc_.reset();
        menu_resetModule();
        PlugHostTest::TearDown();
    }
    // The plug-ins are copied and their folder is stored in the settings before the module starts,
    // since starting it is what loads them.
    void startHost(const std::vector<std::pair<std::string, std::string>>& plugins = {}) {
        if (!plugins.empty()) {
            std::string dir = copyPlugins(plugins);
            ini_putString("Kalvio/Windows", "MODULEDIR", dir.c_str());
        }
        ASSERT_EQ(plugModule_init(), 0);
    }
    // A document with n frames, the first made at the back.
    Document* document(int n) {
        // The deleter travels with the pointer: it removes the objects from the front of the list
        // until none is left and then frees the record. Assigning a new document also releases the
        // one before.
        doc_ = std::unique_ptr<Document, void (*)(Document*)>(new Document{}, [](Document* d) {
            while (d->firstObject)
                obj_delete(d, d->firstObject, 0, 1);
            delete d;
        });
        doc_initRecord(doc_.get(), DOC_F_NEW);
        for (int i = 0; i < n; ++i)
            obj_new(doc_.get(), OBJ_KIND_FRAME);
        // Starts the document unmodified, so that a later change by a service can be told from the
        // setup.
        doc_->flags &= ~DOC_F_MODIFIED;
        return doc_.get();
    }
    void showMenuBar() {
        MENU_ITEM* bar = xvt_res_get_menu(RES_MENU_BAR);
        ASSERT_NE(bar, nullptr);
        xvt_menu_set_tree(TASK_WIN, bar);
        xvt_res_free_menu_tree(bar);
        ASSERT_EQ(menu_buildAll(), 0);
        menu_setFrameMenus();
    }

    // Holds no document until one is asked for; the deleter that does nothing is replaced together
    // with the pointer.
    std::unique_ptr<Document, void (*)(Document*)> doc_{nullptr, [](Document*) {}};
};

TEST_F(HostServicesTest, CodesNoGroupServesAnswerMinusOne) {
    startHost();
    // The codes lie on both sides of the valid range, negative and far too large, as well as in
    // gaps between served ones.
    for (int32_t code : {0x1300, 0x7FFF, -1, -0x200, 0x109, 0x10F, 0x203, 0x207, 0x304, 0x408,
                         0x509, 0x61F, 0x707, 0x801, 0x90B, 0xC0D})
        EXPECT_EQ(plug_hostService(code, 0, 0), SVC_UNSERVED) << std::hex << code;
    // A record the service needs that is missing.
    for (int32_t code : {0x601, 0x60D, 0x701, 0x20D, 0x405, 0x107})
        EXPECT_EQ(plug_hostService(code, 0, 0), SVC_UNSERVED) << std::hex << code;
}

TEST_F(HostServicesTest, SettingsReadCutMissingAndRemoved) {
    startHost();
    auto b = settingsBlock("Probe", "Long");
    // The stored value has 200 characters. With the buffer full of 'x', reading exactly 127 back
    // proves that the service cut the value and wrote the terminator itself.
    std::memset(b.value.text, 'x', sizeof b.value.text);
    ASSERT_EQ(plug_hostService(SVC_SETTINGS_GET_STRING, arg(&b), 0), 0);
    EXPECT_EQ(std::string(b.value.text), std::string(127, 'L'));

    // A missing key overwrites what the record held: the preset text becomes empty and the preset
    // numbers become 0, so a plug-in cannot mistake an old value for a stored one.
    auto missing = settingsBlock("Probe", "Missing");
    std::strcpy(missing.value.text, "alt");
    plug_hostService(SVC_SETTINGS_GET_STRING, arg(&missing), 0);
    EXPECT_STREQ(missing.value.text, "");
    missing.value.i32 = 77;
    plug_hostService(SVC_SETTINGS_GET_INT, arg(&missing), 0);
    EXPECT_EQ(missing.value.i32, 0);
    missing.value.d = 7.5;
    plug_hostService(SVC_SETTINGS_GET_DOUBLE, arg(&missing), 0);
    EXPECT_EQ(missing.value.d, 0.0);

    auto gone = settingsBlock("Probe", "Gone");
    // The record's value is still all zero, and storing that empty text removes the key: the read
    // below answers its default and not "weg".
    ASSERT_EQ(plug_hostService(SVC_SETTINGS_SET_STRING, arg(&gone), 0), 0);
    char value[16];
    ini_getString("Probe", "Gone", value, sizeof value, "fehlt");
    EXPECT_STREQ(value, "fehlt");

    auto number = settingsBlock("Probe", "Zahl");
    number.value.d = -2.25;
    plug_hostService(SVC_SETTINGS_SET_DOUBLE, arg(&number), 0);
    // Cleared so that the value can only come from the settings. -2.25 has an exact binary form,
    // so the comparison needs no tolerance.
    number.value.d = 0;
    plug_hostService(SVC_SETTINGS_GET_DOUBLE, arg(&number), 0);
    EXPECT_EQ(number.value.d, -2.25);
}

TEST_F(HostServicesTest, QuestionShowsItsMessageAsText) {
    startHost();
    struct Case {
        const char* message;
        const char* insert;  // null: none
        const char* shown;
    };
    // The message is not a printf format. The first %s is replaced by the insert, a second one
    // stays as text, and neither a "%d" inside the insert nor one in a message without insert is
    // interpreted.
    for (const Case& c :
         {Case{"Datei %s fehlt", "a%d.kal", "Datei a%d.kal fehlt"}, Case{"%d%n", nullptr, "%d%n"},
          Case{"%s und %s", "eins", "eins und %s"}}) {
        auto r = record<SvcButtonsRecord>();
        r.first = arg("Gut");
        r.message = arg(c.message);
        r.insert = c.insert ? arg(c.insert) : 0;
        // The answer has to be queued before the call, which returns once the box is closed.
        xvt_test_answer_next(1);
        EXPECT_EQ(plug_hostService(SVC_DLG_ASK_BUTTONS, arg(&r), 0), 0);
        const XvtModalRecord& shown = xvt_test_last_modal();
        EXPECT_EQ(shown.texts.at(5), c.shown);
        // Without a second and third text the question has one button.
        EXPECT_FALSE(shown.visible.at(2));
        EXPECT_FALSE(shown.visible.at(4));
    }
    // A caption of the plug-in titles the box; a record of the size before the caption came
    // keeps the host's own title, whatever follows it.
    auto r = record<SvcButtonsRecord>();
    r.first = arg("OK");
    r.message = arg("Kein Anschluss");
    r.caption = arg("Tintorel  ");
    xvt_test_answer_next(1);
    plug_hostService(SVC_DLG_ASK_BUTTONS, arg(&r), 0);
    EXPECT_EQ(xvt_test_last_modal().title, "Tintorel  ");
    // The caption pointer is still in memory behind the shortened size, so the host must go by the
    // size and not by the field's content.
    r.header.size = int32_t(offsetof(SvcButtonsRecord, caption));
    xvt_test_answer_next(1);
    plug_hostService(SVC_DLG_ASK_BUTTONS, arg(&r), 0);
    EXPECT_NE(xvt_test_last_modal().title, "Tintorel  ");
}

TEST_F(HostServicesTest, MenuPlacementsAndPressedBarItems) {
    showMenuBar();
    startHost();
    // The field "where" goes both ways: it takes the wanted place and comes back with the new
    // item's id, or with 0 if the place is not accepted.
    auto add = [](int16_t where) {
        auto r = record<MenuItemRequest>();
        r.where = where;
        std::strcpy(r.text, "Modul");
        r.enabled = 1;
        EXPECT_EQ(plug_hostService(SVC_MENU_ADD_ITEM, 0, arg(&r)), 0);
        return r.where;
    };
    int16_t help = add(8);
    ASSERT_NE(help, 0);
    EXPECT_EQ(popupItems(MENU_HELP).back(), help);
    EXPECT_TRUE(xvt_test_menu_item(help).enabled);
    // The place may be a placement number or a menu's own id: 5 and MENU_OUTPUT lead to the same
    // menu, and the two items get consecutive ids.
    int16_t byPlacement = add(5);
    int16_t byMenuId = add(MENU_OUTPUT);
    ASSERT_NE(byPlacement, 0);
    EXPECT_EQ(byMenuId, byPlacement + 1);
    // The frame shows no Output menu: the documents' tree has the items.
    std::vector<long> output = itemsOf(menu_module().storedTree, MENU_OUTPUT);
    // Guards the iterator arithmetic below, which needs at least two elements.
    ASSERT_GE(output.size(), 2u);
    EXPECT_EQ(std::vector<long>(output.end() - 2, output.end()),
              (std::vector<long>{byPlacement, byMenuId}));
    EXPECT_EQ(add(0), 0);

    ASSERT_EQ(bar_initModule(600, 91), 0);
    RCT rect{0, 0, 200, 400};
    WINDOW win = xvt_win_create(W_PLAIN, &rect, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
    auto r = record<SvcBarRecord>();
    r.bar = bar_new(win, 2, 0, ignoreBarEvent);
    r.id = r.bar->items[1].id;
    r.value.i16 = 1;
    plug_hostService(SVC_BAR_SET_PRESSED, arg(&r), 0);
    plug_hostService(SVC_BAR_GET_PRESSED, arg(&r), 0);
    // A pressed item is reported as 0x8000, not as the 1 that was set. The cast is needed because
    // the signed field would compare as -32768.
    EXPECT_EQ(uint16_t(r.value.i16), 0x8000);
    r.value.i16 = 0;
    plug_hostService(SVC_BAR_SET_PRESSED, arg(&r), 0);
    // A preset other than 0 shows that the service writes the released state.
    r.value.i16 = 5;
    plug_hostService(SVC_BAR_GET_PRESSED, arg(&r), 0);
    EXPECT_EQ(r.value.i16, 0);
    // An id the bar does not hold.
    r.id = 999;
    // 0 would be a valid index, so the -1 must come from the service.
    int32_t index = 0;
    plug_hostService(SVC_BAR_FIND_ITEM, arg(&r), arg(&index));
    EXPECT_EQ(index, -1);
    // The bar is freed while its module is still up.
    bar_free(r.bar);
    bar_cleanupModule();
}

// Each pair of services must return exactly the values that were set. The clip window, offset,
// window and origin use different numbers, so a mix-up between them would show.
TEST_F(HostServicesTest, OutputWindowsOffsetsAndPoints) {
    startHost();
    ASSERT_EQ(plot_initModule(), 1);
    const double clip[4] = {120.5, -3, 10, 400};
    double back[4] = {};
    plug_hostService(SVC_OUT_SET_CLIP_WINDOW, arg(clip), 0);
    plug_hostService(SVC_OUT_GET_CLIP_WINDOW, arg(back), 0);
    EXPECT_EQ(std::memcmp(clip, back, sizeof clip), 0);

    double x = 12.5, y = -4;
    plug_hostService(SVC_OUT_SET_OFFSET, arg(&x), arg(&y));
    // Cleared so that the values checked next must come from the service.
    x = y = 0;
    plug_hostService(SVC_OUT_GET_OFFSET, arg(&x), arg(&y));
    EXPECT_EQ(x, 12.5);
    EXPECT_EQ(y, -4);

    const double window[4] = {600, 0, 0, 1000}, origin[2] = {5, 7};
    double windowBack[4] = {}, originBack[2] = {};
    plug_hostService(SVC_OUT_SET_WINDOW, arg(window), arg(origin));
    plug_hostService(SVC_OUT_GET_WINDOW, arg(windowBack), arg(originBack));
    EXPECT_EQ(std::memcmp(window, windowBack, sizeof window), 0);
    EXPECT_EQ(std::memcmp(origin, originBack, sizeof origin), 0);

    gMoves.clear();
    auto r = record<SvcOutRecord>();
    r.document = document(0);
    // Replaces the document's move slot, so the point is recorded and not drawn.
    r.document->drawSlots.moveTo = recordMove;
    r.y = 30;
    r.x = 70;
    plug_hostService(SVC_OUT_MOVE_TO, arg(&r), 0);
    ASSERT_EQ(gMoves.size(), 1u);
    EXPECT_EQ(gMoves[0].code, 1);
    EXPECT_EQ(gMoves[0].x, 70);
    // With x and y different, 70 and 30, a swap on the way from the record to the point would be
    // noticed.
    EXPECT_EQ(gMoves[0].y, 30);
    plot_cleanupModule();
}

TEST_F(HostServicesTest, HostInfoFillsOnlyItsFields) {
    startHost();
    HostInfoRecord info;
    // The fill pattern makes unwritten bytes visible; the header is set afterwards because the
    // service needs it.
    std::memset(&info, 0xAB, sizeof info);
    info.header = {1, int32_t(sizeof info)};
    ASSERT_EQ(plug_hostService(SVC_SYS_HOST_INFO, arg(&info), 0), 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&info);
    // These bytes belong to no field the service fills, so the pattern must survive there.
    for (size_t i : {size_t(8), size_t(23), size_t(326), size_t(329)})
        EXPECT_EQ(bytes[i], 0xAB) << i;
    EXPECT_EQ(info.languageSet, 1);
    EXPECT_EQ(info.versionMajor, 4);
    EXPECT_EQ(info.versionMinor, 0);
    EXPECT_EQ(info.versionBuild, 23);
    EXPECT_STREQ(info.section, "Kalvio/Windows");
    EXPECT_STREQ(info.product, "Kalvio");
}

TEST_F(HostServicesTest, TempFilesStayInTheTempDirectory) {
    startHost();
    std::string saved = sys_kindDirectory(FILE_KIND_TEMP);
    std::string temp = scratch_ + "/temp";
    std::filesystem::create_directories(temp);
    sys_setKindDirectory(FILE_KIND_TEMP, temp.c_str());

    char path[256];
    // Neither a usable descriptor nor the -1 of a failure, so an unwritten result would be
    // noticed.
    int32_t fd = -5;
    ASSERT_EQ(plug_hostService(SVC_FILE_TEMP, arg(path), arg(&fd)), 0);
    ASSERT_GE(fd, 0);
    UniqueFd(fd).close();  // the plug-in's to close
    std::string name = std::filesystem::path(path).filename();
    // The file lies directly in the temp directory, not in a folder below it.
    EXPECT_EQ(std::string(path), temp + "/" + name);

    // Only the base name counts: the file of that name elsewhere stays.
    std::string elsewhere = scratch_ + "/" + name;
    std::ofstream(elsewhere) << "bleibt";
    // The full path of the other file is passed, yet the file deleted is the one with that name in
    // the temp directory.
    plug_hostService(SVC_FILE_DELETE, arg(elsewhere.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(elsewhere));

    // The directory does not exist, so no file can be made: the call and the descriptor answer -1
    // and the path buffer stays as it was.
    sys_setKindDirectory(FILE_KIND_TEMP, (scratch_ + "/none/such").c_str());
    std::strcpy(path, "unberuehrt");
    EXPECT_EQ(plug_hostService(SVC_FILE_TEMP, arg(path), arg(&fd)), -1);
    EXPECT_EQ(fd, -1);
    EXPECT_STREQ(path, "unberuehrt");
    // The directory is a setting of the whole process and is put back for the tests that follow.
    sys_setKindDirectory(FILE_KIND_TEMP, saved.c_str());
}

TEST_F(HostServicesTest, CopyAnswersItsByteCount) {
    startHost();
    std::string source = scratch_ + "/quelle", dest = scratch_ + "/ziel";
    std::ofstream(source) << "zehn Bytes";
    char destination[256];
    std::strcpy(destination, dest.c_str());
    // "zehn Bytes" has 4 + 1 + 5 = 10 characters, and the service answers that count; a missing
    // source gives -1.
    EXPECT_EQ(plug_hostService(SVC_FILE_COPY, arg(source.c_str()), arg(destination)), 10);
    EXPECT_EQ(std::string(destination), dest);
    EXPECT_EQ(kaltest::readFile(dest), "zehn Bytes");
    EXPECT_EQ(plug_hostService(SVC_FILE_COPY, arg((scratch_ + "/fehlt").c_str()), arg(destination)),
              -1);
}

TEST_F(HostServicesTest, ObjectWalkGoesFromBackToFront) {
    startHost();
    Document* doc = document(3);
    std::vector<DocObject*> walked;
    DocObject* obj = nullptr;
    // The second argument is both input and output: the next-object service reads the current
    // object from it and writes its successor, or null after the last, which ends the loop.
    plug_hostService(SVC_DOC_FIRST_OBJECT, arg(doc), arg(&obj));
    for (; obj; plug_hostService(SVC_DOC_NEXT_OBJECT, arg(doc), arg(&obj)))
        walked.push_back(obj);
    ASSERT_EQ(walked.size(), 3u);
    EXPECT_EQ(walked.front(), doc->firstObject);
    EXPECT_EQ(walked.back(), doc->lastObject);
    int32_t count = 0;
    plug_hostService(SVC_DOC_OBJECT_COUNT, arg(doc), arg(&count));
    EXPECT_EQ(count, 3);
}

TEST_F(HostServicesTest, APlugInReachesEveryGroup) {
    showMenuBar();
    startHost({{"tp_services", "services.so"}});
    ASSERT_TRUE(plug_isLoaded(0x10000007));
    ASSERT_EQ(bar_initModule(600, 91), 0);
    RCT rect{0, 0, 200, 400};
    WINDOW win = xvt_win_create(W_PLAIN, &rect, "", 0, SCREEN_WIN, 0, EM_ALL, nullptr, 0);
    // Carries the host's document and bar to the plug-in and brings back what each service
    // answered there.
    TpServiceProbe probe{};
    probe.document = document(2);
    probe.bar = bar_new(win, 1, 0, ignoreBarEvent);
    probe.barItem = probe.bar->items[0].id;
    ASSERT_EQ(plot_initModule(), 1);
    // Queued before the message is sent, because the plug-in asks its question while handling it;
    // this answer is what makes yesNo 0.
    xvt_test_answer_next(2);  // "Nein"

    // One message makes the plug-in call the services from its own side, through the shared
    // library boundary.
    EXPECT_EQ(message_sendTo(plug_findListener(0x10000007), TP_MSG_CALL_SERVICES, arg(&probe)), 1);
    EXPECT_EQ(probe.findSlot, -1);
    EXPECT_EQ(probe.yesNo, 0);
    EXPECT_EQ(probe.offset[0], 1.5);
    EXPECT_EQ(probe.offset[1], 2.5);
    EXPECT_EQ(popupItems(MENU_FILE).back(), probe.menuId);
    EXPECT_EQ(uint16_t(probe.pressed), 0x8000);
    char expected[254];
    // The text the plug-in received is compared with what the host reads for the same resource
    // number.
    EXPECT_STREQ(probe.resource, res_getString(2339, expected, sizeof expected));
    EXPECT_STREQ(probe.setting, "Wert");
    EXPECT_EQ(probe.modified, 0);
    EXPECT_TRUE(probe.document->flags & DOC_F_MODIFIED);
    EXPECT_EQ(probe.blockZero, 0);
    EXPECT_EQ(probe.objectCount, 2);

    plot_cleanupModule();
    bar_free(probe.bar);
    bar_cleanupModule();
}
