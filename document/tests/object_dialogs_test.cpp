/*
 * Tests the geometry dialog command for a point-data object: what the dialog is shown, and how its
 * answer reaches the object, the document flags and the undo stack. A scripted dialog stands in
 * for the user.
 */
#include "document/object_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/contour_object.h"
#include "document/selection.h"
#include "platform/text.h"
#include "point_files.h"
#include "undo_fixture.h"

namespace {

// Global because the dialog lambda captures nothing and needs somewhere to leave the values it was
// shown.
ObjectGeometryValues gShown{};

class ObjectDialogs : public UndoTest {
  protected:
    void SetUp() override {
        UndoTest::SetUp();
        DocServicesSnapshot s = doc_servicesSnapshot();
        s.dialog.objectGeometryDialog = [](Document*, ObjectGeometryValues* v) {
            gShown = *v;
            v->posX = 33;  // the user moves the object
            return 1;
        };
        // Installed after the base SetUp, on top of the services in force by then.
        ASSERT_EQ(doc_installSnapshot(&s), 0);
    }
};

TEST_F(ObjectDialogs, PointDataShowsThePointsOfItsFileAndTakesThePosition) {
    DocObject* o = add(OBJ_KIND_POINTDATA, 10, 10, 40, 20);
    const std::vector<kaltest::RawPoint> points(1234, kaltest::RawPoint{2, 1.0, 2.0});
    const std::string name = kaltest::rawPointFile(points);
    ASSERT_FALSE(name.empty());
    text_copy(o->partFiles[0].name, sizeof o->partFiles[0].name, name);
    EXPECT_EQ(contour_firstPartPoints(o), 1234);
    sel_add(doc.get(), o, 1);
    // Cleared so that the flag checked below can only come from the command.
    doc->flags &= ~DOC_F_MODIFIED;

    EXPECT_EQ(obj_editPointDataCmd(doc.get()), 1);
    EXPECT_STREQ(gShown.content, "1234 Punkte");
    EXPECT_EQ(gShown.options, 0u);
    EXPECT_EQ(o->posX, 33.0);
    EXPECT_TRUE(o->flags & OBJ_F_DIALOG_EDITED);
    EXPECT_TRUE(doc->flags & DOC_F_MODIFIED);
    // The whole edit is one undo step, so a single undo takes x from 33 back to 10.
    EXPECT_EQ(state()->top, 1);
    undo_undo(doc.get());
    EXPECT_EQ(o->posX, 10.0);
}

}  // namespace
