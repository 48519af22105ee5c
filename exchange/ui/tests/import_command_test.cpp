// The import command: the file dialog and its import-as choice, the messages of the bus, the name
// question of a symbol, the objects placed with their dialog, and what a cancel leaves.
#include "exchange/ui/import_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/array.h"
#include "core/debug_trace.h"
#include "core/message_bus.h"
#include "core/messages.h"
#include "core/path.h"
#include "document/doc_dialog_services.h"
#include "document/doc_services.h"
#include "document/document.h"
#include "document/objects.h"
#include "exchange/import.h"
#include "exchange/import_objects.h"
#include "kal_test.h"
#include "platform/text.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"
#include "scratch_temp.h"

namespace {

// What the callbacks saw and what they are to answer. They capture nothing, so they reach the test
// through the one global record, which SetUp resets.
struct Seen {
    std::vector<uint32_t> codes;
    int32_t tag = 0, size = 0;
    Document* document = nullptr;
    int dialogs = 0;         // object and group dialogs run
    int dialogAnswer = 1;    // their answer
    int progressAnswer = 1;  // the progress callback's
    std::string proposed;    // the symbol name proposed
    bool nameAnswer = false;
};
Seen gSeen;

int32_t listen(uint32_t code, intptr_t data, void*) {
    // The codes pile up in order, while the fields below keep only the latest notice. The cast
    // does not look at the code, so the listener may only be registered for messages that carry a
    // VectorImportNotice.
    gSeen.codes.push_back(code);
    const auto* n = reinterpret_cast<const VectorImportNotice*>(data);
    gSeen.tag = n->tag;
    gSeen.size = n->size;
    gSeen.document = n->document;
    return 0;
}

class ImportCommandTest : public ::testing::Test {
  protected:
    ScratchTemp scratch;
    std::unique_ptr<Document> doc;
    DocServicesSnapshot saved;
    ListNode* listener = nullptr;

    void SetUp() override {
        xvt_test_init();
        res_useBuiltinSet();
        ASSERT_EQ(message_initModule(), 0);
        ASSERT_EQ(arr_initModule(), 0);
        ASSERT_EQ(path_initModule(), 0);
        ASSERT_EQ(contour_initModule(), 0);
        obj_resetModule();
        gSeen = Seen{};
        // The snapshot is taken before the replacements below, as it is what TearDown installs
        // again.
        saved = doc_servicesSnapshot();
        // A copy of the registered services with only edit exchanged, so point objects otherwise
        // behave as usual. The dialog services below are handled the same way.
        ObjectKindServices points = doc_objectKind(OBJ_KIND_POINTDATA);
        points.edit = [](Document*, DocObject*) {
            ++gSeen.dialogs;
            return gSeen.dialogAnswer;
        };
        doc_registerObjectKind(OBJ_KIND_POINTDATA, &points);
        DocDialogServices dialogs = doc_dialogServices();
        dialogs.objectGeometryDialog = [](Document*, ObjectGeometryValues*) {
            ++gSeen.dialogs;
            return gSeen.dialogAnswer;
        };
        doc_installDialogServices(&dialogs);
        ImportServices s{};
        s.version = IMP_SERVICES_VERSION;
        s.size = sizeof s;
        s.askSymbolName = [](char* name, char*, const char*) {
            gSeen.proposed = name;
            return int(gSeen.nameAnswer);
        };
        s.progress = [](ProgressBox*) { return gSeen.progressAnswer; };
        imp_installServices(&s);
        listener = message_register(listen, 0x02000000u, 0, nullptr);
        doc = std::make_unique<Document>();
        doc_initRecord(doc.get(), DOC_F_NEW);
        imp_settings().importAs = 1;
        text_copy(imp_settings().directory.path, sizeof imp_settings().directory.path,
                  scratch.base.c_str());
    }
    void TearDown() override {
        // A dialog nobody answered or a script that never ran fails the test, so a test queues
        // exactly the dialogs it expects.
        EXPECT_EQ(xvt_test_unanswered_modals(), 0);
        EXPECT_EQ(xvt_test_pending_scripts(), 0);
        xvt_test_reset();
        // The objects go while the document, the modules and the test's services still exist.
        // topLevel returns its own list, so deleting does not disturb the loop.
        for (DocObject* o : topLevel())
            obj_delete(doc.get(), o, 0, 1);
        doc.reset();
        message_unregister(listener);
        imp_installServices(nullptr);
        doc_installSnapshot(&saved);
        dbg_resetSwitches();
        obj_resetModule();
        // The modules are closed in the reverse of the order in which SetUp opened them, and the
        // listener is unregistered before the message module goes.
        contour_cleanupModule();
        EXPECT_EQ(path_cleanupModule(), 0);
        arr_cleanupModule();
        message_cleanupModule();
        imp_module().reports.take();
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream(scratch.base + "/" + name, std::ios::binary) << bytes;
    }
    // The command with the file dialog answered by the file (of the last type, all files), then
    // the next script when one is given.
    int run(const char* file, std::function<void(WINDOW)> next = nullptr) {
        // Static because the script captures nothing; each run overwrites the name.
        static std::string chosen;
        chosen = file;
        xvt_test_on_next_modal([](WINDOW dlg) {
            const int all = int(xvt_test_last_modal().filters.size()) - 1;
            EXPECT_TRUE(xvt_test_choose_file(dlg, chosen.c_str(), all));
        });
        // Scripts answer dialogs in the order they are queued, so this one meets the first dialog
        // after the file dialog.
        if (next) xvt_test_on_next_modal(next);
        return imp_importCommand(doc.get());
    }
    std::vector<DocObject*> topLevel() const {
        std::vector<DocObject*> out;
        for (DocObject* o = doc->firstObject; o; o = o->next)
            if (o->groupId == 0) out.push_back(o);
        return out;
    }
    int32_t objects() const { return int32_t(topLevel().size()); }
};

// One closed loop per colour, each after its own CMYK ink. The loops start at x = 10, 30 and 50,
// and colours may be 3 at most, the number of inks listed.
std::string eps(int colours) {
    std::string out = "%!PS-Adobe-3.0\n%%Creator: Adobe Illustrator\n%%EndSetup\n";
    const char* inks[] = {"0 0 0 1 k", "0 1 1 0 k", "1 0 0 0 k"};
    for (int i = 0; i < colours; ++i) {
        const std::string at = std::to_string(10 + 20 * i);
        out += std::string(inks[i]) + " " + at + " 10 m " + at + " 20 l 5 20 l " + at + " 10 l\n";
    }
    return out;
}

TEST_F(ImportCommandTest, CancellingTheFileDialogSendsTheBeginOnly) {
    // The expected label is split in two because a hex escape takes every hex digit that follows:
    // in one literal the two f's would become part of the \xD6.
    xvt_test_on_next_modal([](WINDOW dlg) {
        // The import-as choice and the import texts of the dialog.
        EXPECT_EQ(xvt_test_last_modal().labels.at("ok"),
                  "\xD6"
                  "ffnen");
        EXPECT_TRUE(xvt_test_cancel(dlg));
    });
    EXPECT_EQ(imp_importCommand(doc.get()), 0);
    // The begin message goes out before the dialog is answered, and a cancel there is not followed
    // by an end message. A listener must not count on getting the pair.
    EXPECT_EQ(gSeen.codes, std::vector<uint32_t>{MSG_VECTOR_IMPORT_BEGIN});
    EXPECT_EQ(gSeen.tag, 0x4706);
    EXPECT_EQ(gSeen.size, int32_t(sizeof(VectorImportNotice)));
    EXPECT_EQ(gSeen.document, doc.get());
    EXPECT_EQ(objects(), 0);
}

TEST_F(ImportCommandTest, AnUnknownFileIsToldWithItsNameAndChangesNothing) {
    write("junk.xyz", "nothing to see here\n");
    static std::string told;
    EXPECT_EQ(run("junk.xyz",
                  [](WINDOW dlg) {
                      told.clear();
                      // The texts are joined whatever their control, so the checks below do not
                      // depend on which control shows the message or the name.
                      for (const auto& [id, text] : xvt_test_last_modal().texts)
                          told += text + "|";
                      EXPECT_TRUE(xvt_test_press(dlg, 1));
                  }),
              0);
    EXPECT_NE(told.find("Unbekannter Datei-Typ !"), std::string::npos) << told;
    EXPECT_NE(told.find("('junk.xyz')"), std::string::npos) << told;
    // Once a file has been chosen the end message follows, even though nothing was imported.
    EXPECT_EQ(gSeen.codes, (std::vector<uint32_t>{MSG_VECTOR_IMPORT_BEGIN, MSG_VECTOR_IMPORT_END}));
    EXPECT_EQ(objects(), 0);
}

TEST_F(ImportCommandTest, SeveralColoursEndAsAGroupWhoseDialogDecides) {
    write("three.eps", eps(3));
    gSeen.dialogAnswer = 0;
    EXPECT_EQ(run("three.eps"), 0);
    // One dialog for the whole group and not one for each of the three members; refusing it takes
    // the members away as well.
    EXPECT_EQ(gSeen.dialogs, 1);
    EXPECT_EQ(objects(), 0);
    EXPECT_EQ(doc->placementPending, 0);

    gSeen.dialogAnswer = 1;
    EXPECT_EQ(run("three.eps"), 1);
    ASSERT_EQ(objects(), 1);
    DocObject* group = topLevel()[0];
    EXPECT_EQ(group->kind, OBJ_KIND_GROUP);
    // The count of one object above and three members here shows that the members are still in the
    // document but no longer at top level.
    EXPECT_EQ(group->kindData.group.memberCount, 3);
}

TEST_F(ImportCommandTest, ASingleObjectBecomesBlackAfterItsDialog) {
    write("one.eps", eps(1));
    EXPECT_EQ(run("one.eps"), 1);
    ASSERT_EQ(objects(), 1);
    DocObject* o = doc->firstObject;
    EXPECT_EQ(o->kind, OBJ_KIND_POINTDATA);
    EXPECT_EQ(o->colour, 0x07000000u);
    EXPECT_STREQ(o->colourEntry.name, "(0/0/0)");
    EXPECT_EQ(o->colourEntry.black, 100);
    // The first object is removed so that the next run again leaves exactly one, which is then
    // firstObject.
    obj_delete(doc.get(), o, 0, 1);

    // With this switch on, the same file keeps a different colour value after its dialog. The
    // switch is global, and TearDown resets it.
    dbg_switches().traceOn = 1;
    EXPECT_EQ(run("one.eps"), 1);
    ASSERT_EQ(objects(), 1);
    EXPECT_EQ(doc->firstObject->colour, 0x030000FFu);
}

TEST_F(ImportCommandTest, CancelledQuestionsAndProgressAddNothing) {
    write("one.eps", eps(1));
    // A symbol is named first, the file's name proposed.
    imp_settings().importAs = 0;
    // nameAnswer is still false from SetUp, so the question for the name counts as cancelled. The
    // name is proposed without its extension.
    EXPECT_EQ(run("one.eps"), 0);
    EXPECT_EQ(gSeen.proposed, "one");
    EXPECT_EQ(objects(), 0);

    imp_settings().importAs = 1;
    gSeen.progressAnswer = 0;
    EXPECT_EQ(run("one.eps"), 0);
    EXPECT_EQ(objects(), 0);
    // The progress callback's refusal ends the import before an object dialog is reached; the
    // count covers both runs.
    EXPECT_EQ(gSeen.dialogs, 0);
}

}  // namespace
