/*
 * Puts a document with a live undo stack under each test and gathers, in one log shared by the
 * file, what the undo code asks of the services around it. The doubles are installed before
 * undo_create, so that calls it makes already reach them, and a test reads the results through the
 * reference that undoLog hands out.
 */
#include "undo_fixture.h"

#include <unistd.h>

#include "clip_scene.h"
#include "core/file_io.h"
#include "document/objects.h"
#include "test_plug_data.h"

namespace {

UndoLog gUndoLog;

void attachText(DocObject* holder, DocObject* text, uint32_t holderFlag, uint32_t textFlags) {
    gUndoLog.attached.emplace_back(holder, text);
    kaltest::linkPartners(holder, text, holderFlag, textFlags);
}

}  // namespace

UndoLog& undoLog() {
    return gUndoLog;
}

void undoTest_logHook(Document*, int32_t event, UndoEntry* entry) {
    gUndoLog.hookEvents.push_back(event);
    gUndoLog.hookEntries.push_back(entry);
}

void UndoTest::SetUp() {
    DocTest::SetUp();
    // Assigns over the log instead of replacing it, because the ulog reference in the fixture was
    // bound before this runs and must go on seeing the same object.
    gUndoLog = UndoLog{};
    DocServicesSnapshot s = doc_servicesSnapshot();
    // The shell's menu refresh sets the undo titles whenever the document has an undo state.
    s.view.updateMenus = [](Document* d) {
        ++serviceLog().menuUpdates;
        undo_updateMenuTitles(d);
    };
    s.window.setMenuItemTitle = [](Document*, int32_t item, const char* title) {
        gUndoLog.titles[item] = title;
    };
    s.text.attachToShape = [](Document*, DocObject* shape, DocObject* text, int16_t) {
        attachText(shape, text, OBJ_F_HOLDS_SHAPE_TEXT,
                   OBJ_F_SHAPE_TEXT | OBJ_F_RECORD_OUTLINE | OBJ_F_INTERNAL);
    };
    s.text.attachToPath = [](Document*, DocObject* path, DocObject* text, int16_t) {
        attachText(path, text, OBJ_F_HOLDS_PATH_TEXT, OBJ_F_PATH_TEXT | OBJ_F_INTERNAL);
    };
    s.nodeEdit.pointToolHistory = [](Document*, int32_t* set, int32_t* recorded) {
        *set = gUndoLog.pointsSet;
        *recorded = gUndoLog.pointsRecorded;
    };
    s.question.beginWait = [] {};
    s.question.endWait = [] {};
    kaltest::installPlugDataDoubles(s);
    ASSERT_EQ(doc_installSnapshot(&s), 0);
    undo_resetModule();
    ASSERT_EQ(undo_create(doc.get()), UNDO_OK);
}

void UndoTest::TearDown() {
    // Nested states go first: the loop ends at the state without an outer one, which
    // undo_popContext leaves in place and undo_destroy then takes away.
    while (doc->undo && doc->undo->outer)
        undo_popContext(doc.get());
    undo_destroy(doc.get());
    undo_resetModule();
    DocTest::TearDown();
}

int64_t UndoTest::filePosition() const {
    return fio_tell(doc->undo->file.get());
}

void UndoTest::setIntoShape(DocObject* shape, DocObject* text) {
    doc_textServices().attachToShape(doc.get(), shape, text, 0);
}

std::vector<int32_t> UndoTest::listIds() const {
    std::vector<int32_t> ids;
    for (DocObject* o = doc->firstObject; o; o = o->next)
        ids.push_back(o->id);
    return ids;
}
