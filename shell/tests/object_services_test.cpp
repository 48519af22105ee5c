// The host services on objects, the running job, undo, attributes, colour tables and images, as a
// plug-in calls them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/list.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "exchange/bitmap.h"
#include "exchange/colour.h"
#include "output/device.h"
#include "output/plot_state.h"
#include "platform/bytes.h"
#include "plug_fixture.h"
#include "program_services.h"
#include "shell/host_services.h"

namespace {

constexpr int32_t kServicesId = 0x10000007;

// Pointers go through the service calls as plain integers.
intptr_t arg(const void* p) {
    return reinterpret_cast<intptr_t>(p);
}

// What the fakes of the import and the colour-table reader saw.
int32_t gImportFlags = -1;

// Opens no file; it notes the flags it was given and reports success.
int fakeImport(Document*, intptr_t, const char*, int32_t flags, intptr_t, intptr_t, intptr_t,
               intptr_t) {
    gImportFlags = flags;
    return 0;
}

// A packed DIB of one row of 24-bit pixels, each given as blue, green, red.
BitmapHandle* rowImage(const std::vector<uint8_t>& pixels) {
    const int32_t width = int32_t(pixels.size() / 3);
    // A row of a DIB is filled up to a multiple of four bytes. Two pixels take 48 bits: (48 + 31)
    // / 32 * 4 = 8 bytes, six for the pixels and two of padding.
    const size_t rowBytes = size_t((24 * width + 31) / 32 * 4);
    auto* bmp = new BitmapHandle{};
    // Zeroed memory supplies the padding and the header fields that are not written below.
    auto* p = static_cast<uint8_t*>(std::calloc(1, 40 + rowBytes));
    bytes::putU32le(p, 40);
    bytes::putU32le(p + 4, uint32_t(width));
    bytes::putU32le(p + 8, 1);
    bytes::putU16le(p + 12, 1);
    bytes::putU16le(p + 14, 24);
    std::memcpy(p + 40, pixels.data(), pixels.size());
    bmp->dib = p;
    return bmp;
}

}  // namespace

// Loads a test plug-in and makes it call the host's services, so a request takes the whole way
// from plug-in to host and its answer comes back in the relay record.
class ObjectServicesTest : public PlugHostTest {
  protected:
    void SetUp() override {
        PlugHostTest::SetUp();
        // Taken before a test puts in fakes, so that TearDown can install the real services again.
        saved_ = doc_servicesSnapshot();
        startWith({{"tp_services", "services.so"}});
        ASSERT_TRUE(plug_isLoaded(kServicesId));
        // Objects go first, then the undo data, then the record that both hang on.
        doc_ = std::unique_ptr<Document, void (*)(Document*)>(new Document{}, [](Document* d) {
            while (d->firstObject)
                obj_delete(d, d->firstObject, 0, 1);
            undo_destroy(d);
            delete d;
        });
        doc_initRecord(doc_.get(), DOC_F_NEW);
        // The record may already have its undo data; a second one is not made over it.
        if (!doc_->undo) {
            ASSERT_EQ(undo_create(doc_.get()), UNDO_OK);
        }
    }
    void TearDown() override {
        // The document goes while the services, the device module and the plug-in host still
        // stand.
        doc_.reset();
        doc_installSnapshot(&saved_);
        dev_resetModule();
        PlugHostTest::TearDown();
    }
    // The host's answer to the plug-in's call.
    int32_t call(int32_t code, intptr_t p1, intptr_t p2 = 0) {
        TpRelay relay{code, p1, p2, 0};
        // The plug-in fills in the answer before the call returns, so the relay can live on the
        // stack. The 1 shows that the listener took the message; without that check an answer of 0
        // could just mean that no one was reached.
        EXPECT_EQ(message_sendTo(plug_findListener(kServicesId), TP_MSG_RELAY, arg(&relay)), 1);
        return relay.answer;
    }
    SvcObjectRecord objectRecord(DocObject* obj, intptr_t first) {
        return {{1, int32_t(sizeof(SvcObjectRecord))}, doc_.get(), obj, first, 0, 0};
    }
    void install(const DocServicesSnapshot& d) { ASSERT_EQ(doc_installSnapshot(&d), 0); }

    DocServicesSnapshot saved_{};
    // With a function pointer as its deleter a unique_ptr cannot be made without arguments; SetUp
    // puts in the real deleter.
    std::unique_ptr<Document, void (*)(Document*)> doc_{nullptr, [](Document*) {}};
};

TEST_F(ObjectServicesTest, NullRecordsAnswerMinusOneAndJobQueriesSkipNullPointers) {
    const int32_t groups[] = {0x800, 0xB00, 0xD00, 0xE00, 0xF00};
    for (int32_t group : groups)
        for (int32_t fn = 1; fn <= 0x19; ++fn)
            EXPECT_EQ(call(group + fn, 0, 0), SVC_UNSERVED) << std::hex << group + fn;
    // The job queries write through what is given; a code beyond the table is not served.
    for (int32_t code : {0xA01, 0xA02, 0xA03, 0xA04, 0xA05, 0xA06, 0xA07, 0xA08, 0xA09, 0xA10})
        EXPECT_EQ(call(code, 0, 0), 0) << std::hex << code;
    for (int32_t code : {0xA0A, 0xA0F, 0xA11})
        EXPECT_EQ(call(code, 0, 0), SVC_UNSERVED) << std::hex << code;
    // Codes between the served ones, with a record.
    SvcObjectRecord r = objectRecord(nullptr, 0);
    SvcImageRecord image{{1, int32_t(sizeof image)}, nullptr, nullptr, nullptr, 0, 0};
    // The record is valid here, so the refusal comes from the code and not from a null pointer.
    EXPECT_EQ(call(0x803, arg(&r)), SVC_UNSERVED);
    EXPECT_EQ(call(0x804, arg(&r)), SVC_UNSERVED);
    for (int32_t code : {0xF04, 0xF0B, 0xF0D})
        EXPECT_EQ(call(code, arg(&image)), SVC_UNSERVED) << std::hex << code;
}

TEST_F(ObjectServicesTest, ImportFlagsAreTranslated) {
    DocServicesSnapshot d = saved_;
    // Changes one service in a copy; the others stay the real ones.
    d.host.importFile = fakeImport;
    install(d);
    // The low four bits pass unchanged, 0x10 becomes 0x40, 0x20 becomes 0x10, 0x40 becomes 0x20,
    // and 0x80, 0x100 and 0x200 are dropped. So 0x9F, which is 0x80 + 0x10 + 0x0F, arrives as 0x40
    // + 0x0F = 0x4F.
    const struct {
        int32_t given, passed;
    } cases[] = {{0x10, 0x40}, {0x80, 0}, {0x9F, 0x4F}, {0x20, 0x10}, {0x40, 0x20}, {0x300, 0}};
    for (const auto& c : cases) {
        SvcImportRecord r{{1, int32_t(sizeof r)}, doc_.get(), 0, "/tmp/a.eps", c.given, 0, 0, 0};
        // Set back each time, so that a fake that was not called cannot pass with the flags of the
        // case before.
        gImportFlags = -1;
        EXPECT_EQ(call(SVC_OBJ_IMPORT_FILE, arg(&r)), 0);
        EXPECT_EQ(gImportFlags, c.passed) << std::hex << c.given;
    }
}

TEST_F(ObjectServicesTest, FinishingAnImportKeepsOrDropsTheObject) {
    DocObject* made = obj_new(doc_.get(), OBJ_KIND_FRAME);
    sel_add(doc_.get(), made, 1);
    // Names no object; the imported one is the frame just made and selected.
    SvcObjectRecord r = objectRecord(nullptr, 0);
    EXPECT_EQ(call(SVC_OBJ_FINISH_IMPORT, arg(&r)), 0);
    EXPECT_EQ(doc_->objectCount, 1);
    // The finished import is one step of undo.
    EXPECT_EQ(doc_->undo->top, 1);
    EXPECT_EQ(doc_->placementPending, 0);

    // With the property dialog, which is cancelled (no frame dialog is installed).
    r.first = SVC_IMPORT_F_EDIT;
    EXPECT_EQ(call(SVC_OBJ_FINISH_IMPORT, arg(&r)), SVC_UNSERVED);
    EXPECT_EQ(doc_->objectCount, 0);
    // The dropped object must leave the selection too, or the list would point at a deleted
    // object.
    EXPECT_EQ(doc_->selection, nullptr);
    EXPECT_EQ(doc_->placementPending, 0);
}

TEST_F(ObjectServicesTest, ShortNamesAndDescriptionLengths) {
    DocObject* ellipse = obj_new(doc_.get(), OBJ_KIND_FRAME);
    // The short name of a frame is a letter for its shape and the number of its style: shape 3
    // with style 12 gives E12, shape 0 with style 3 gives R3.
    ellipse->kindData.frame.frameShape = 3;
    ellipse->kindData.frame.frameStyle = 12;
    DocObject* rectangle = obj_new(doc_.get(), OBJ_KIND_FRAME);
    rectangle->kindData.frame.frameShape = 0;
    rectangle->kindData.frame.frameStyle = 3;
    DocObject* points = obj_new(doc_.get(), OBJ_KIND_POINTDATA);
    points->statPoints = 125;
    DocObject* symbol = obj_new(doc_.get(), OBJ_KIND_SYMBOL);
    std::strcpy(symbol->kindData.symbol.symbolFile, "LOGO");
    // Only the last extension is cut off, so the dot inside the name stays.
    std::strcpy(symbol->name, "stern.v2.sym");

    const struct {
        DocObject* obj;
        const char* shortName;
        const char* description;
    } cases[] = {{ellipse, "E12", "Rahmen"},
                 {rectangle, "R3", "Rahmen"},
                 {points, "Punkte", "125 Punkte"},
                 {symbol, "stern.v2", "@LOGO@"}};
    for (const auto& c : cases) {
        char name[256], text[256];
        // Starts at -1, so a length that was never written is noticed.
        int32_t length = -1;
        EXPECT_EQ(call(SVC_ATTR_SHORT_NAME, arg(c.obj), arg(name)), 0);
        EXPECT_STREQ(name, c.shortName);
        EXPECT_EQ(call(SVC_ATTR_DESC_LENGTH, arg(c.obj), arg(&length)), 0);
        // The length leaves out the closing zero: 6 for "Rahmen", 10 for "125 Punkte". A buffer
        // for the description needs one byte more.
        EXPECT_EQ(length, int32_t(std::strlen(c.description))) << c.description;
        EXPECT_EQ(call(SVC_ATTR_DESCRIPTION, arg(c.obj), arg(text)), 0);
        EXPECT_STREQ(text, c.description);
    }
}

TEST_F(ObjectServicesTest, DeviceNameIsCutAndTheExtentKeepsOrAddsMargins) {
    PlotterListEntry list[1] = {{"Schneideplotter", 7, 0}};
    DeviceModule& dev = dev_module();
    dev.plotterList = list;
    dev.plotterCount = 1;
    dev.currentDeviceIndex = 0;
    dev.plotterSettings.xOffset = 10;
    dev.plotterSettings.yOffset = 5;
    char name[32];
    // Filled with x, so that a missing closing zero would show.
    std::memset(name, 'x', sizeof name);
    // The 5 counts characters without the closing zero, so six bytes are written.
    EXPECT_EQ(call(SVC_JOB_DEVICE_NAME, arg(name), 5), 0);
    // Both strings are built with their length, so the zero in the sixth byte is compared as well.
    EXPECT_EQ(std::string(name, 6), std::string("Schne\0", 6));
    EXPECT_EQ(call(SVC_JOB_DEVICE_NAME, arg(name), 1000), 0);
    EXPECT_STREQ(name, "Schneideplotter");

    ASSERT_EQ(plot_initModule(), 1);
    PlotModule& m = plot_module();
    // Width is 1220.25 - 20 = 1200.25, height 300.5 - 0.5 = 300.
    m.segRect = Box{300.5, 20.0, 0.5, 1220.25};  // top, left, bottom, right
    m.plotState.keepMarginX = 1;
    m.plotState.keepMarginY = 1;
    double size[2] = {};
    EXPECT_EQ(call(SVC_JOB_EXTENT, arg(&size[0]), arg(&size[1])), 0);
    EXPECT_EQ(size[0], 1200.25);
    EXPECT_EQ(size[1], 300.0);
    // With the flags off the plotter's offsets are added: 1200.25 + 10 = 1210.25 and 300 + 5 =
    // 305.
    m.plotState.keepMarginX = 0;
    m.plotState.keepMarginY = 0;
    EXPECT_EQ(call(SVC_JOB_EXTENT, arg(&size[0]), arg(&size[1])), 0);
    EXPECT_EQ(size[0], 1210.25);
    EXPECT_EQ(size[1], 305.0);
    plot_cleanupModule();
}

TEST_F(ObjectServicesTest, QuarterTurnOnlyAtExactlyNinetyDegrees) {
    BitmapHandle* image = rowImage({1, 2, 3, 4, 5, 6});
    double angle = 89.9;
    // The field extra works both ways: it brings in a pointer to the angle and takes back the new
    // image.
    SvcImageRecord r{{1, int32_t(sizeof r)}, image, nullptr, nullptr, 0, arg(&angle)};
    EXPECT_EQ(call(SVC_IMG_ROTATE90, arg(&r)), SVC_UNSERVED);
    // A refused turn clears the field, so no one takes the pointer to the angle for an image. It
    // has to be set again before the next call.
    EXPECT_EQ(r.extra, 0);

    // Transposed: the source's column c becomes row c, rows bottom first.
    angle = 90.0;
    r.extra = arg(&angle);
    EXPECT_EQ(call(SVC_IMG_ROTATE90, arg(&r)), 0);
    auto* turned = reinterpret_cast<BitmapHandle*>(r.extra);
    ASSERT_NE(turned, nullptr);
    BitmapInfo info{};
    EXPECT_EQ(bmp_getInfo(turned, &info), 0);
    // Two pixels wide and one high becomes one wide and two high.
    EXPECT_EQ(info.width, 1);
    EXPECT_EQ(info.height, 2);
    // One 24-bit pixel takes three bytes, filled up to four.
    uint8_t row[4] = {};
    SvcImageRecord rows{{1, int32_t(sizeof rows)}, turned, nullptr, nullptr, 0, arg(row)};
    EXPECT_EQ(call(SVC_IMG_ROW, arg(&rows)), 0);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{1, 2, 3}));
    rows.value = 1;
    EXPECT_EQ(call(SVC_IMG_ROW, arg(&rows)), 0);
    EXPECT_EQ(std::vector<uint8_t>(row, row + 3), (std::vector<uint8_t>{4, 5, 6}));

    // Grey: (77 red + 151 green + 28 blue) / 256.
    r.extra = 0;
    EXPECT_EQ(call(SVC_IMG_TO_GREY8, arg(&r)), 0);
    auto* grey = reinterpret_cast<BitmapHandle*>(r.extra);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(bmp_getRow(grey, 0, row, sizeof row), 0);
    // Pixels are stored blue first, so the first one has blue 1, green 2, red 3: (231 + 302 + 28)
    // / 256 = 2. The second gives 1329 / 256 = 5; the division cuts off.
    EXPECT_EQ(row[0], (77 * 3 + 151 * 2 + 28 * 1) / 256);
    EXPECT_EQ(row[1], (77 * 6 + 151 * 5 + 28 * 4) / 256);
    // An 8-bit image keeps its pixels and gets a grey table.
    SvcImageRecord again{{1, int32_t(sizeof again)}, grey, nullptr, nullptr, 0, 0};
    EXPECT_EQ(call(SVC_IMG_TO_GREY8, arg(&again)), 0);
    auto* greyAgain = reinterpret_cast<BitmapHandle*>(again.extra);
    ASSERT_NE(greyAgain, nullptr);
    EXPECT_EQ(bmp_getRow(greyAgain, 0, row, sizeof row), 0);
    EXPECT_EQ(row[0], (77 * 3 + 151 * 2 + 28 * 1) / 256);

    // Each service made a new image and left its source alone, so all four are freed.
    for (BitmapHandle* b : {image, turned, grey, greyAgain}) {
        SvcImageRecord f{{1, int32_t(sizeof f)}, b, nullptr, nullptr, 0, 0};
        EXPECT_EQ(call(SVC_IMG_FREE, arg(&f)), 0);
    }
}

TEST_F(ObjectServicesTest, AnUnreadableColourTableLeavesNoTable) {
    ASSERT_EQ(arr_initModule(), 0);
    FileSpec spec{};
    std::strcpy(spec.dir.path, scratch_.c_str());
    std::strcpy(spec.name, "fehlt.ctb");
    // Starts as a pointer that is not null, so the check shows that the service wrote the null
    // itself.
    auto* table = reinterpret_cast<ColourTable*>(0x1);
    EXPECT_EQ(call(SVC_COL_TABLE_READ, arg(&table), arg(&spec)), COL_ERR_NONE);
    EXPECT_EQ(table, nullptr);
    // The failed read must leave no array behind in the registry either.
    EXPECT_EQ(list_query(arr_getRegistry()->arrays, LIST_Q_COUNT), 0);
    arr_cleanupModule();
}

TEST_F(ObjectServicesTest, ATableWrittenThroughTheProgramsServicesReadsBackEqual) {
    // Has to live through all the reads and writes of this test.
    const kaltest::ProgramServices program;
    ASSERT_EQ(arr_initModule(), 0);
    ColourTable made{};
    ASSERT_EQ(col_initTable(&made), 0);
    std::strcpy(made.name, "Hausfarben");
    ColourEntry red{};
    // The comma here is on purpose: the file parts its fields with commas, and the one in the name
    // comes back as an underscore.
    std::strcpy(red.name, "Rot, hell");
    red.magenta = 60;
    red.yellow = 70;
    red.extra1 = 3;
    red.extra2 = 90;
    std::strcpy(red.entryText, "matt, innen");
    ASSERT_EQ(arr_append(made.entries, &red), 0);
    FileSpec spec{};
    std::strcpy(spec.dir.path, scratch_.c_str());
    std::strcpy(spec.name, "haus.ctb");
    EXPECT_EQ(call(SVC_COL_TABLE_WRITE, arg(&made), arg(&spec)), 0);

    ColourTable* back = nullptr;
    ASSERT_EQ(call(SVC_COL_TABLE_READ, arg(&back), arg(&spec)), 0);
    ASSERT_NE(back, nullptr);
    char name[254] = "";
    EXPECT_EQ(call(SVC_COL_TABLE_NAME, arg(back), arg(name)), 0);
    EXPECT_STREQ(name, "Hausfarben");
    // The array still belongs to the table and goes with it in SVC_COL_TABLE_FREE.
    DynArray* entries = nullptr;
    EXPECT_EQ(call(SVC_COL_TABLE_ENTRIES, arg(back), arg(&entries)), 0);
    ASSERT_EQ(arr_query(entries, ARR_Q_COUNT), 1);
    ColourEntry got{};
    arr_get(entries, 0, &got);
    std::strcpy(red.name, "Rot_ hell");  // the layout's commas are the fields'
    EXPECT_STREQ(got.name, red.name);
    // Cyan and black were never set; they come back as the zeros the entry started with.
    EXPECT_EQ(std::vector<int32_t>(
                  {got.cyan, got.magenta, got.yellow, got.black, got.extra1, got.extra2}),
              std::vector<int32_t>({0, 60, 70, 0, 3, 90}));
    // The text of the entry keeps its comma, unlike the name.
    EXPECT_STREQ(got.entryText, red.entryText);
    EXPECT_EQ(call(SVC_COL_TABLE_FREE, arg(back)), 0);

    // Where no file can be made the plug-in hears -1.
    std::strcpy(spec.name, "fehlt/haus.ctb");
    EXPECT_EQ(call(SVC_COL_TABLE_WRITE, arg(&made), arg(&spec)), COL_ERR_NONE);
    // This table was set up by the test, so the test destroys it; the one read back was freed
    // through the service.
    col_destroyTable(&made);
    arr_cleanupModule();
}

TEST_F(ObjectServicesTest, TheImageDialogJoinsTheChosenPathBack) {
    const std::string dir = scratch_ + "/bilder";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/Foto.bmp") << "BM";
    char path[256];
    // The path goes in with a file that does not exist; its directory is where the dialog looks
    // for Foto.bmp.
    std::snprintf(path, sizeof path, "%s/Alt.bmp", dir.c_str());
    int32_t index = 0;
    SvcImageRecord r{{1, int32_t(sizeof r)}, nullptr, nullptr, path, 0, arg(&index)};
    // The dialog must leave the program's working directory as it was.
    const auto before = std::filesystem::current_path();
    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_choose_file(dlg, "Foto.bmp")); });
    EXPECT_EQ(call(SVC_IMG_OPEN_DIALOG, arg(&r)), 0);
    // The answer is 0 both for a chosen file and for a cancel; value tells them apart, 2 for
    // chosen and 1 for cancelled.
    EXPECT_EQ(r.value, 2);
    EXPECT_EQ(std::string(path), dir + "/Foto.bmp");
    EXPECT_EQ(xvt_test_last_modal().title, "Bitmap");
    ASSERT_FALSE(xvt_test_last_modal().filters.empty());
    EXPECT_EQ(xvt_test_last_modal().filters.back(), "Alle Dateien (*.*) (*.*)");
    EXPECT_EQ(std::filesystem::current_path(), before);

    xvt_test_on_next_modal([](WINDOW dlg) { EXPECT_TRUE(xvt_test_cancel(dlg)); });
    EXPECT_EQ(call(SVC_IMG_OPEN_DIALOG, arg(&r)), 0);
    EXPECT_EQ(r.value, 1);
    // A cancel leaves the path from the call before untouched.
    EXPECT_EQ(std::string(path), dir + "/Foto.bmp");
}

TEST_F(ObjectServicesTest, SizeAsShownScalesGroupMembersByTheirGroups) {
    DocObject* outer = obj_new(doc_.get(), OBJ_KIND_GROUP);
    // A group scales its members by its width over its groupWidth, here 300 / 100 = 3; the height
    // takes that times widthFactor, 3 * 0.5 = 1.5.
    outer->width = 300;
    outer->widthFactor = 0.5;
    outer->kindData.group.groupWidth = 100;
    DocObject* inner = obj_new(doc_.get(), OBJ_KIND_GROUP);
    // Membership is the flag together with the id of the group, which lets the service climb from
    // member to inner to outer.
    inner->flags |= OBJ_F_GROUP_MEMBER;
    inner->groupId = outer->id;
    inner->width = 40;
    inner->widthFactor = 1;
    inner->kindData.group.groupWidth = 20;
    DocObject* member = obj_new(doc_.get(), OBJ_KIND_FRAME);
    member->flags |= OBJ_F_GROUP_MEMBER;
    member->groupId = inner->id;
    member->rawBounds = Box{20, 5, 0, 15};  // top, left, bottom, right: 10 wide, 20 high
    DocObject* alone = obj_new(doc_.get(), OBJ_KIND_FRAME);
    alone->rawBounds = Box{20, 5, 0, 15};

    // Inner doubles both ways; outer triples the width and, by its factor, half that upright.
    double size[2] = {};
    // Width comes first, then height: 10 * 2 * 3 = 60 and 20 * 2 * 1.5 = 60.
    EXPECT_EQ(call(SVC_ATTR_GET_SIZE, arg(member), arg(size)), 0);
    EXPECT_DOUBLE_EQ(size[0], 10 * 2 * 3);
    EXPECT_DOUBLE_EQ(size[1], 20 * 2 * 1.5);
    // Without a group the raw box is the size: 10 by 20.
    EXPECT_EQ(call(SVC_ATTR_GET_SIZE, arg(alone), arg(size)), 0);
    EXPECT_DOUBLE_EQ(size[0], 10);
    EXPECT_DOUBLE_EQ(size[1], 20);
}
