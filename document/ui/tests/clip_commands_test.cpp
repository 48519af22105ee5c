/*
 * Tests the clipboard commands of a document for objects, plain text, edited text and points in
 * point editing. The fixture installs doubles for the document and core services; they write into
 * one global log, which the tests read back after calling the commands. Most tests stay in one
 * process and fill the clipboard themselves, or copy from one document and paste into another. The
 * last one starts two child programs, of which the first has to stay alive until the second has
 * pasted.
 */
#include "document/ui/clip_commands.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "clip_scene.h"
#include "core/core_services.h"
#include "document/clipboard.h"
#include "document/doc_services.h"
#include "document/groups.h"
#include "document/objects.h"
#include "document/selection.h"
#include "document/undo.h"
#include "edited_object.h"
#include "nodeedit/node_capture.h"
#include "nodeedit/node_edit.h"
#include "platform/text.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

namespace {

// What the service doubles saw and what they are to answer. It sits at namespace scope because the
// doubles are lambdas without captures, stored as plain function pointers, so they can reach no
// member of the fixture. SetUp replaces it with a fresh one, so nothing carries over between
// tests.
struct Log {
    std::vector<std::string> messages;
    int dialogAnswer = 1;
    std::string dialogText;  // the text the dialog saw
    std::vector<std::string> nodeCalls;
    int32_t editStart = 0, editEnd = 0;
    std::string inserted;
};
Log gLog;

class ClipCommands : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        gLog = Log{};
        clip_resetModule();
        // The snapshot starts zeroed, so the services set here and by installPartnerLinks are the
        // only ones filled in. It has to be installed before the document is made.
        DocServicesSnapshot s{};
        kaltest::installPartnerLinks(s);
        s.textEdit.textDialog = [](Document*, DocObject* text) {
            gLog.dialogText = text->kindData.text.text;
            return gLog.dialogAnswer;
        };
        s.nodeEdit.nodeSelectAll = [](Document*, int16_t on) {
            gLog.nodeCalls.push_back("select " + std::to_string(on));
        };
        s.nodeEdit.nodeUndoBeginAddLoops = [](Document*, int32_t code) {
            gLog.nodeCalls.push_back("undo " + std::to_string(code));
        };
        s.nodeEdit.nodeUndoEndAddLoops = [](Document*) { gLog.nodeCalls.push_back("end"); };
        // The start and end are handed over just as the test set them, even with the start behind
        // the end. Equal values mean that no text is selected.
        s.textEdit.textEditSelection = [](Document*, int32_t* start, int32_t* end) {
            *start = gLog.editStart;
            *end = gLog.editEnd;
            return int(gLog.editStart != gLog.editEnd);
        };
        s.textEdit.textEditInsertText = [](Document*, const char* text) { gLog.inserted += text; };
        ASSERT_EQ(doc_installSnapshot(&s), 0);
        CoreServices core{};
        core.version = CORE_SERVICES_VERSION;
        core.size = sizeof core;
        core.showMessage = [](const char* text) { gLog.messages.emplace_back(text); };
        ASSERT_EQ(core_installServices(&core), 0);
        doc = kaltest::newDocument();
    }
    // The document goes first, while the services it was made with are still installed.
    void TearDown() override {
        kaltest::freeDocument(doc);
        doc_installSnapshot(nullptr);
        core_installServices(nullptr);
        UiTest::TearDown();
    }

    // Puts plain text (Windows-1252) on the clipboard.
    static void putText(const std::string& text) {
        // The size counts the closing zero as well, both in the allocation and in the put.
        ASSERT_TRUE(xvtk_cb_open(true));
        std::memcpy(xvtk_cb_alloc_data(long(text.size() + 1)), text.c_str(), text.size() + 1);
        ASSERT_TRUE(xvtk_cb_put_data(CB_TEXT, nullptr, long(text.size() + 1)));
        xvtk_cb_close();
    }

    static std::vector<DocObject*> objects(Document* d) {
        std::vector<DocObject*> out;
        for (DocObject* o = d->firstObject; o; o = o->next)
            out.push_back(o);
        return out;
    }

    ScratchTemp scratch;
    Document* doc = nullptr;
};

TEST_F(ClipCommands, CopyAndPasteThroughTheDesktopsClipboard) {
    kaltest::buildClipScene(doc);
    const std::string before = kaltest::describeClipScene(doc);
    ASSERT_EQ(clip_copySelection(doc), 1);
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("application/x-kalvio-KAL1"));
    EXPECT_EQ(clip_canPaste(doc), 1);

    Document* other = kaltest::newDocument();
    ASSERT_EQ(paste_object(other), 1);
    EXPECT_EQ(objects(other).size(), 6u);
    // Six objects arrive but three are counted as selected, so the two numbers are checked
    // separately.
    EXPECT_EQ(other->selectionCount, 3);
    EXPECT_EQ(kaltest::describeClipScene(other), before);
    EXPECT_EQ(clip_module().pendingStepCode, UNDO_PASTE);
    kaltest::freeDocument(other);
    EXPECT_TRUE(gLog.messages.empty());
}

TEST_F(ClipCommands, CutDeletesOnlyWhatWasCopied) {
    kaltest::buildClipScene(doc);
    // Another user of the clipboard holds it: nothing is copied and nothing goes.
    ASSERT_TRUE(xvtk_cb_open(false));
    EXPECT_EQ(clip_cutSelection(doc), 0);
    xvtk_cb_close();
    EXPECT_EQ(objects(doc).size(), 6u);
    EXPECT_EQ(gLog.messages,
              std::vector<std::string>{"Zugriff auf das Clipboard nicht m\xF6glich !"});

    // With the clipboard free again the same cut succeeds, and all six objects leave the document.
    // The paste into a second document shows that they had reached the clipboard first.
    EXPECT_EQ(clip_cutSelection(doc), 1);
    EXPECT_TRUE(objects(doc).empty());
    Document* other = kaltest::newDocument();
    EXPECT_EQ(paste_object(other), 1);
    EXPECT_EQ(objects(other).size(), 6u);
    kaltest::freeDocument(other);
}

TEST_F(ClipCommands, PlainTextBecomesATextObjectThroughTheDialog) {
    putText(
        "Gr\xFC\xDF"
        "e");
    EXPECT_EQ(clip_canPaste(doc), 1);
    ASSERT_EQ(paste_object(doc), 1);
    ASSERT_NE(doc->selection, nullptr);
    // The clipboard held 0xFC and 0xDF for the two special letters; the dialog gets 0x81 and 0xE1.
    // The text is therefore converted to the document's own character set before the dialog opens.
    EXPECT_EQ(gLog.dialogText, "\x47\x72\x81\xE1\x65");
    EXPECT_EQ(doc->selection->kind, OBJ_KIND_TEXT);
    EXPECT_EQ(doc->placementPending, 1);

    // Cancelling the dialog leaves the document as it was.
    kaltest::freeDocument(doc);
    // The fixture's pointer takes the new document, so TearDown frees this one and not the one
    // already freed.
    doc = kaltest::newDocument();
    gLog.dialogAnswer = 0;
    EXPECT_EQ(paste_object(doc), 0);
    EXPECT_EQ(doc->firstObject, nullptr);
    EXPECT_EQ(doc->selection, nullptr);
    EXPECT_EQ(doc->placementPending, 0);
}

TEST_F(ClipCommands, PointEditPasteTakesOnlyAPointBlock) {
    doc->mode |= DOC_MODE_NODE_EDIT;
    putText("Text");
    EXPECT_EQ(clip_canPaste(doc), 0);
    uint8_t block[CLIP_NODE_BLOCK_SIZE];
    clip_encodeNodeBlock(block, 1.0);
    // The tag fills the first 14 bytes without a closing zero. clip_canPaste answers 1 for both
    // blocks, so the tag is not looked at until the paste.
    for (const char* tag : {"DIGI_CLIPBOARX", "DIGI_CLIPBOARD"}) {
        std::memcpy(block, tag, 14);
        ASSERT_TRUE(xvtk_cb_open(true));
        std::memcpy(xvtk_cb_alloc_data(sizeof block), block, sizeof block);
        ASSERT_TRUE(xvtk_cb_put_data(CB_APPL, "KAL2", sizeof block));
        xvtk_cb_close();
        EXPECT_EQ(clip_canPaste(doc), 1);
        clip_pasteNodeSelection(doc);
    }
    // The block with the wrong tag only deselected the points.
    EXPECT_EQ(gLog.nodeCalls, (std::vector<std::string>{"select 0", "select 0", "undo 24", "end"}));
}

TEST_F(ClipCommands, CopiedPointsComeBackAsNewSelectedLoopsMovedBy20mm) {
    // Starts from the installed snapshot and swaps in the real point functions, because this test
    // needs points that are really added. The selection and undo doubles stay.
    DocServicesSnapshot s = doc_servicesSnapshot();
    s.nodeEdit.nodeAddPoint = node_addPoint;
    s.nodeEdit.nodeAddCurveRun = node_addCurveRun;
    s.nodeEdit.nodeFinishLoop = node_finishLoop;
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    kaltest::EditedObject e;
    NodeEditState state{0, -1, nullptr, {}};
    e.obj->nodeEdit = &state;
    e.store()->totals = &state.totals;
    e.obj->width = e.obj->height = 100;
    e.obj->kindData.pointData.naturalWidth = e.obj->kindData.pointData.naturalHeight = 100;
    e.doc->mode |= DOC_MODE_NODE_EDIT;
    const int32_t sel = NODE_POINT_SELECTED;
    // The first three points are selected and the closing point is not. Coordinates are
    // thousandths of a millimetre, so the shift of 20 mm adds 20000: (10000, 5000) comes back as
    // (30000, 25000).
    e.addLoop({{1 | sel, 0, 0}, {3 | sel, 10000, 0}, {3 | sel, 10000, 5000}, {2, 0, 0}},
              NODE_LOOP_MARKERS);

    ASSERT_EQ(clip_copyNodeSelection(e.doc.get()), 1);
    ASSERT_EQ(clip_pasteNodeSelection(e.doc.get()), 1);
    const auto loops = e.loops();
    ASSERT_EQ(loops.size(), 2u);
    std::vector<std::pair<int32_t, int32_t>> pasted;
    for (const NodePoint& p : loops[1]) {
        // The low four bits hold the kind of point; the selection flag lies outside them and has
        // to be masked off before comparing.
        if ((p.code & 0xF) == 15) continue;  // fillers
        EXPECT_TRUE(p.code & NODE_POINT_SELECTED);
        pasted.emplace_back(p.x, p.y);
    }
    EXPECT_EQ(pasted, (std::vector<std::pair<int32_t, int32_t>>{
                          {20000, 20000}, {30000, 20000}, {30000, 25000}}));
    // state was declared after e and is destroyed before it, so the object must not keep pointing
    // at it.
    e.obj->nodeEdit = nullptr;
}

TEST_F(ClipCommands, EditedTextTravelsAsPlainText) {
    doc->mode |= DOC_MODE_TEXT_EDIT;
    DocObject* t = obj_new(doc, OBJ_KIND_TEXT);
    t->kindData.text.text = strdup(
        "Gr\x81\xE1"
        "e");
    sel_add(doc, t, 1);
    EXPECT_EQ(clip_copyEditText(doc), 0);  // nothing selected
    // The selection runs backwards, from 4 to 1. The copy has to order the ends itself and takes
    // the characters 1 to 3, the end being exclusive.
    gLog.editStart = 4;
    gLog.editEnd = 1;
    ASSERT_EQ(clip_copyEditText(doc), 1);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("rüß"));

    // The inner line break shrinks to a single carriage return and the breaks at the end are
    // dropped.
    putText("a\r\nb\r\n\r\n");
    EXPECT_EQ(clip_pasteEditText(doc), 1);
    EXPECT_EQ(gLog.inserted, "a\rb");
    // Nothing is left of a text made of one line break, so the paste reports 0. The log appends,
    // so its unchanged content proves that no insert took place.
    putText("\r\n");
    EXPECT_EQ(clip_pasteEditText(doc), 0);
    EXPECT_EQ(gLog.inserted, "a\rb");
}

// The description a peer prints, up to its closing line, which goes to *end.
std::string peerOutput(kaltest::Child& peer, std::string* end) {
    // An empty line also ends the reading, and then *end keeps its former value.
    std::string out;
    for (std::string line; !(line = peer.line()).empty();) {
        if (line == "ready" || line == "pasted" || line == "failed") {
            *end = line;
            break;
        }
        out += line + "\n";
    }
    return out;
}

// The offscreen platform keeps its clipboard inside one process: the two programs share a desktop
// of their own, and the private temp directory with the side file.
TEST_F(ClipCommands, ObjectsCopiedInOneProgramArePastedInAnother) {
    kaltest::VirtualDesktop desktop;
    ASSERT_TRUE(desktop.started()) << "Xvfb is missing (Debian package xvfb)";
    const std::vector<std::string> env = desktop.environment();
    kaltest::Child owner({KAL_CLIP_PEER, "copy"}, env);
    // Both readings share this variable. If the second program printed no closing line, it would
    // still say "ready" and the check for "pasted" would fail.
    std::string end;
    const std::string copied = peerOutput(owner, &end);
    ASSERT_EQ(end, "ready");
    EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 6);  // one line per object

    kaltest::Child reader({KAL_CLIP_PEER, "paste"}, env);
    EXPECT_EQ(peerOutput(reader, &end), copied);
    EXPECT_EQ(end, "pasted");
    EXPECT_EQ(reader.wait(), 0);
    // Under X11 the program that copied serves the data itself, so the owner may be stopped only
    // after the reader has finished. The exit code 0 requires it to end normally on the signal.
    owner.signal(SIGTERM);
    EXPECT_EQ(owner.wait(), 0);
}

}  // namespace
