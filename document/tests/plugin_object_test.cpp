/*
 * Checks how the host talks to the plug-in that owns an object. A listener on the message bus
 * plays the plug-in: it records what it is sent and gives prepared answers, while a scripted
 * dialog plays the user. The fixture wires both into the services, then the tests call the host
 * functions and compare the return values, the recorded messages and the drawing log. Callbacks
 * without captures reach their data through globals, which set-up resets for each test.
 */
#include "document/plugin_object.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/message_bus.h"
#include "document/object_geometry.h"
#include "document/undo.h"
#include "platform/text.h"
#include "undo_fixture.h"

namespace {

// A plug-in that owns kind-7 objects: its answers per request, and what it was sent.
struct Owner {
    // A request without an entry is answered with 0. What 0 means depends on the request: a passed
    // check, but a draw or a placement the owner did not do.
    std::map<uint32_t, int32_t> answers;
    std::vector<uint32_t> codes;
    std::vector<BusPlugObjDrawRecord> draws;
    std::vector<std::string> files;
    // Gives a width of 45 - 5 = 40 and a height of 30 - 10 = 20, the size the creation test
    // expects.
    double fileBox[4] = {30, 5, 10, 45};  // top, left, bottom, right of the file it loads
};

// The type behind `data` depends on the code, so it is cast only after the code has been compared.
// The draw record is copied, which lets tests compare it after the call has returned. For a file
// request the box is written back into the sender's record, even when the prepared answer is a
// refusal.
int32_t ownerListener(uint32_t code, intptr_t data, void* user) {
    auto* o = static_cast<Owner*>(user);
    o->codes.push_back(code);
    if (code == MSG_PLUGOBJ_DRAW)
        o->draws.push_back(*reinterpret_cast<BusPlugObjDrawRecord*>(data));
    if (code == MSG_PLUGOBJ_LOAD_FILE) {
        auto* rec = reinterpret_cast<BusPlugObjFileRecord*>(data);
        o->files.emplace_back(rec->fileName);
        for (int i = 0; i < 4; ++i)
            rec->box[i] = o->fileBox[i];
    }
    auto it = o->answers.find(code);
    return it == o->answers.end() ? 0 : it->second;
}

// The object dialog as the user works it: the file button, then OK or Cancel.
struct DialogScript {
    // With chooseFile off the handler gets no file event; with confirm off the dialog ends with
    // Cancel.
    bool chooseFile = true;
    bool confirm = true;
    double posX = 0, posY = 0;
    std::vector<int> answers;  // of the handler, per event
    // A copy of the values taken after the last event, for tests to read once the dialog is gone.
    ObjectGeometryValues seen{};
    std::string rejected;  // the file named by the dialog's state at its end
};
DialogScript gDialog;
std::string gChosenFile;

class PluginObjects : public UndoTest {
  protected:
    // The bus has to be running before the listener can register, and the registered node has to
    // exist before an object can be given its owner.
    void SetUp() override {
        UndoTest::SetUp();
        gDialog = DialogScript{};
        gChosenFile = "/daten/logos/stern.eps";
        ASSERT_EQ(message_initModule(), 0);
        node = message_register(ownerListener, MSG_CLASS_PLUGOBJ, 0, &owner);
        DocServicesSnapshot s = doc_servicesSnapshot();
        ObjectKindServices& k = s.kinds[OBJ_KIND_PLUGIN];
        k.setDefaults = [](Document* d, DocObject* o) { obj_setPluginDefaults(d, o); };
        k.rebuild = obj_placePluginObject;
        k.release = [](Document* d, DocObject* o) { obj_deletePluginRequest(d, o); };
        // Looks the owner up at call time through gNode, because the lambda cannot capture the
        // fixture.
        s.plugData.findPluginOwner = [](int32_t id) -> MessageListener* {
            return id == kPlugId ? message_listener(gNode) : nullptr;
        };
        // An empty gChosenFile stands for a user who closes the file choice without picking
        // anything.
        s.dialog.chooseFile = [](FileSpec* spec, int, const char*) {
            if (gChosenFile.empty()) return 0;
            return fsys_splitPath(gChosenFile.c_str(), spec) == 0 ? 1 : 0;
        };
        // Sends the events in the order open, choose file, then OK or Cancel, and keeps each
        // answer. The position is entered just before the last event, so the handler sees it
        // there. The result is 1 only when the user confirmed and the last answer was not
        // negative; a refused OK therefore ends like a cancel.
        s.dialog.objectGeometryDialog = [](Document*, ObjectGeometryValues* v) {
            gDialog.answers.push_back(v->handler(v, OBJDLG_EV_OPEN));
            if (gDialog.chooseFile) gDialog.answers.push_back(v->handler(v, OBJDLG_EV_CHOOSE_FILE));
            v->posX = gDialog.posX;
            v->posY = gDialog.posY;
            const int event = gDialog.confirm ? OBJDLG_EV_OK : OBJDLG_EV_CANCEL;
            gDialog.answers.push_back(v->handler(v, event));
            gDialog.seen = *v;
            gDialog.rejected = static_cast<ObjectFileDialog*>(v->user)->rejected;
            return gDialog.confirm && gDialog.answers.back() >= 0 ? 1 : 0;
        };
        gNode = node;
        ASSERT_EQ(doc_installSnapshot(&s), 0);
    }
    // The base goes first: an object released during its tear-down can still reach the owner's
    // listener, which is unregistered only afterwards.
    void TearDown() override {
        UndoTest::TearDown();
        message_unregister(node);
        message_cleanupModule();
    }
    // Sets the id and the owner directly, so tests that use it do not depend on findPluginOwner.
    DocObject* owned(double x, double y, double w, double h) {
        DocObject* o = add(OBJ_KIND_PLUGIN, x, y, w, h);
        o->kindData.plugin.plugId = kPlugId;
        o->kindData.plugin.owner = message_listener(node);
        return o;
    }

    static constexpr int32_t kPlugId = 0x10000042;
    static inline ListNode* gNode = nullptr;
    Owner owner;
    ListNode* node = nullptr;
};

TEST_F(PluginObjects, ANewObjectTakesAQuarterOfThePageAndRefusesAllButMirroring) {
    DocObject* o = obj_new(doc.get(), OBJ_KIND_PLUGIN);  // on a page of 200 x 100 mm
    ASSERT_NE(o, nullptr);
    // A quarter of each side: 200 / 4 = 50 and 100 / 4 = 25.
    EXPECT_DOUBLE_EQ(o->width, 50.0);
    EXPECT_DOUBLE_EQ(o->height, 25.0);
    EXPECT_EQ(o->restrictions & 0xFFFF, 0x5DFFu);
    EXPECT_FALSE(o->restrictions & OBJ_NO_MIRROR);
    EXPECT_EQ(o->displayFlags, OBJ_D_ALWAYS_CACHE);
}

TEST_F(PluginObjects, AnOwnerThatDoesNotPlaceGetsTheBoxOfPositionAndSize) {
    DocObject* o = owned(10, 20, 40, 30);
    // The factor widens the box but not the stored width: 40 x 1.5 = 60, so the right edge is 10 +
    // 60 = 70. The top is 20 + 30 = 50, as y runs upwards.
    o->widthFactor = 1.5;
    owner.answers[MSG_PLUGOBJ_PLACE] = 0;
    obj_rebuild(o);
    EXPECT_EQ(o->rawBounds.top, 50.0);
    EXPECT_EQ(o->rawBounds.left, 10.0);
    EXPECT_EQ(o->rawBounds.bottom, 20.0);
    EXPECT_EQ(o->rawBounds.right, 70.0);
    // An owner that placed it keeps its own box.
    owner.answers[MSG_PLUGOBJ_PLACE] = 1;
    // Values the host would not compute itself; if it overwrote the owner's box, the right edge
    // would be 70 again instead of 4.
    o->rawBounds = Box{1, 2, 3, 4};
    obj_rebuild(o);
    EXPECT_EQ(o->rawBounds.right, 4.0);
}

// The box runs top, left, bottom, right. Mirroring puts 50 in the left slot and 10 in the right
// one, and the owner can tell from left being greater than right that it has to draw mirrored. Top
// and bottom stay as they were.
TEST_F(PluginObjects, MirroringExchangesLeftAndRightOfTheDrawRecord) {
    DocObject* o = owned(10, 20, 40, 30);
    obj_drawPluginObject(doc.get(), o);
    o->mirrorX = 1;
    obj_drawPluginObject(doc.get(), o);
    ASSERT_EQ(owner.draws.size(), 2u);
    const BusPlugObjDrawRecord& plain = owner.draws[0];
    const BusPlugObjDrawRecord& mirrored = owner.draws[1];
    EXPECT_EQ(plain.header.tag, BUSREC_PLUGOBJ_DRAW);
    EXPECT_EQ(plain.header.size, int32_t(sizeof(BusPlugObjDrawRecord)));
    EXPECT_EQ(plain.header.object, o);
    EXPECT_EQ(plain.flags, 0);
    EXPECT_EQ(plain.window, doc->window);
    // One pixel per millimetre, y down from the window's top at 400.
    EXPECT_EQ(plain.box[0], 400 - 50);
    EXPECT_EQ(plain.box[1], 10);
    EXPECT_EQ(plain.box[2], 400 - 20);
    EXPECT_EQ(plain.box[3], 50);
    EXPECT_EQ(mirrored.box[1], plain.box[3]);
    EXPECT_EQ(mirrored.box[3], plain.box[1]);
    EXPECT_EQ(mirrored.box[0], plain.box[0]);
}

TEST_F(PluginObjects, TheHostDrawsTheBoxOnlyOnScreenAndOnlyWhenTheOwnerDidNot) {
    DocObject* o = owned(10, 20, 40, 30);
    // 1 says that the owner drew the object, so the host adds nothing. With 0 the host draws the
    // outline and marks the object's cache as stale; after both draws the list holds a single
    // entry.
    owner.answers[MSG_PLUGOBJ_DRAW] = 1;
    obj_drawPluginObject(doc.get(), o);
    EXPECT_TRUE(log.outline.empty());
    owner.answers[MSG_PLUGOBJ_DRAW] = 0;
    obj_drawPluginObject(doc.get(), o);
    EXPECT_FALSE(log.outline.empty());
    EXPECT_EQ(log.staleCaches, std::vector<const DocObject*>{o});

    // During output the box values are millimetres and nothing stands in.
    log.outline.clear();
    doc->mode |= DOC_MODE_OUTPUT_COPY;
    // The owner still answers 0 here, so it is the output mode alone that keeps the outline away.
    // The record carries no window, and its box is the plain world box with y upwards.
    obj_drawPluginObject(doc.get(), o);
    EXPECT_TRUE(log.outline.empty());
    const BusPlugObjDrawRecord& out = owner.draws.back();
    EXPECT_EQ(out.flags, PLUGOBJ_DRAW_F_OUTPUT);
    EXPECT_EQ(out.window, nullptr);
    EXPECT_EQ(out.box[0], 50.0);
    EXPECT_EQ(out.box[1], 10.0);
    EXPECT_EQ(out.box[2], 20.0);
    EXPECT_EQ(out.box[3], 50.0);
}

TEST_F(PluginObjects, RequestsWithoutOwnerOrRefusedByIt) {
    DocObject* o = owned(0, 0, 10, 10);
    EXPECT_EQ(obj_checkPluginObject(doc.get(), o), 0);
    // Any answer but 0 refuses the check, and the caller gets the fixed error code instead of the
    // owner's 3.
    owner.answers[MSG_PLUGOBJ_CHECK] = 3;
    EXPECT_EQ(obj_checkPluginObject(doc.get(), o), PLUGOBJ_E_REFUSED);
    // The edit answer is turned round: 1 from the owner means it did the edit and the function
    // returns 0, while 0 makes it return 1.
    owner.answers[MSG_PLUGOBJ_EDIT] = 0;
    EXPECT_EQ(obj_editPluginObject(doc.get(), o), 1);
    owner.answers[MSG_PLUGOBJ_EDIT] = 1;
    EXPECT_EQ(obj_editPluginObject(doc.get(), o), 0);

    // Without an owner all three requests fail with the same code, and no message reaches the user
    // from here.
    o->kindData.plugin.owner = nullptr;
    text_copy(o->name, sizeof o->name, "stern.eps");
    EXPECT_EQ(obj_checkPluginObject(doc.get(), o), PLUGOBJ_E_NO_OWNER);
    EXPECT_EQ(obj_pluginObjectLoaded(doc.get(), o), PLUGOBJ_E_NO_OWNER);
    EXPECT_EQ(obj_editPluginObject(doc.get(), o), PLUGOBJ_E_NO_OWNER);
    EXPECT_TRUE(log.messages.empty());  // the edit command tells the user
}

TEST_F(PluginObjects, ServiceGroupEighteen) {
    DocObject* o = owned(0, 0, 10, 10);
    const auto p = [](const void* ptr) { return reinterpret_cast<intptr_t>(ptr); };
    // A value the service must not touch while one of the two pointers is missing. Such a call
    // still returns 0, so a caller cannot tell from the result whether the type was written.
    int32_t type = 7;
    EXPECT_EQ(svc_pluginObjects_request(SVC_PLUGOBJ_GET_TYPE, 0, p(&type)), 0);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(svc_pluginObjects_request(SVC_PLUGOBJ_GET_TYPE, p(o), 0), 0);
    EXPECT_EQ(svc_pluginObjects_request(SVC_PLUGOBJ_GET_TYPE, p(o), p(&type)), 0);
    EXPECT_EQ(type, kPlugId);
    for (int32_t code : {0x1200, 0x1204, 0x12FF})
        EXPECT_EQ(svc_pluginObjects_request(code, p(o), p(&type)), -1) << code;
    // A missing request record is refused rather than read.
    EXPECT_EQ(svc_pluginObjects_request(SVC_PLUGOBJ_CREATE, 0, 0), -1);
    EXPECT_EQ(svc_pluginObjects_request(SVC_PLUGOBJ_EDIT, 0, 0), -1);
}

TEST_F(PluginObjects, CreatingThroughTheDialogTakesTheFileTheOwnerAccepts) {
    // Serves both ways: it goes in with the starting directory and comes back with the full path
    // of the accepted file, so its capacity is passed along in the request.
    char path[64] = "/daten/logos/";
    PlugObjectRequest r{1,
                        int32_t(sizeof r),
                        doc.get(),
                        nullptr,
                        kPlugId,
                        0,
                        "EPS plazieren",
                        "EPS-Datei",
                        "EPS (*.eps)|*.eps|",
                        path,
                        int32_t(sizeof path)};
    // The position comes from the dialog and the size from the file's box, which is why the object
    // ends up at x 15 with a width of 40.
    gDialog.posX = 15;
    gDialog.posY = 5;
    ASSERT_EQ(svc_pluginObjects_request(SVC_PLUGOBJ_CREATE, reinterpret_cast<intptr_t>(&r), 0), 0);
    DocObject* o = r.object;
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(owner.files, std::vector<std::string>{"/daten/logos/stern.eps"});
    EXPECT_STREQ(path, "/daten/logos/stern.eps");
    EXPECT_STREQ(o->name, "stern.eps");
    EXPECT_STREQ(gDialog.seen.content, "EPS-Datei");
    // The size and the natural size come from the file's box (40 x 20) while it is placed.
    EXPECT_EQ(o->width, 40.0);
    EXPECT_EQ(o->height, 20.0);
    EXPECT_EQ(o->kindData.plugin.plugValue1, 40.0);
    EXPECT_EQ(o->posX, 15.0);
    EXPECT_EQ(doc->selection, o);
    EXPECT_EQ(doc->placementPending, 0);
    // The whole creation counts as one undo step.
    EXPECT_EQ(state()->top, 1);

    // A file the owner refuses is named to the dialog, and OK is refused until another is chosen;
    // the handler shows nothing: its answers carry the messages the dialog shows.
    owner.answers[MSG_PLUGOBJ_LOAD_FILE] = 1;
    gChosenFile = "/daten/kaputt.eps";
    // Cleared so that the null check after the call shows that no second object was handed back.
    r.object = nullptr;
    log.messages.clear();
    gDialog.answers.clear();
    // The request itself still returns 0 although nothing was created; callers have to look at
    // r.object.
    ASSERT_EQ(svc_pluginObjects_request(SVC_PLUGOBJ_CREATE, reinterpret_cast<intptr_t>(&r), 0), 0);
    EXPECT_EQ(r.object, nullptr);
    // One answer per event: opening gives 0, the refused file OBJDLG_UNUSABLE, and OK without a
    // usable file OBJDLG_REFUSED.
    EXPECT_EQ(gDialog.answers, (std::vector<int>{0, OBJDLG_UNUSABLE, OBJDLG_REFUSED}));
    EXPECT_EQ(gDialog.rejected, "kaputt.eps");
    EXPECT_EQ(objdlg_answerMessage(OBJDLG_UNUSABLE), RES_STR_CANNOT_OPEN);
    EXPECT_EQ(objdlg_answerMessage(OBJDLG_REFUSED), RES_STR_NO_DOCUMENT_CHOSEN);
    EXPECT_TRUE(log.messages.empty());
    // The object from the first run is still the only one, and the undo stack has not grown.
    EXPECT_EQ(list(), std::vector<DocObject*>{o});
    EXPECT_EQ(doc->placementPending, 0);
    EXPECT_EQ(state()->top, 1);
}

}  // namespace
