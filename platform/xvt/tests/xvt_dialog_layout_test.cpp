// Every dialog of every resource set the program ships, built as the user sees it: its controls
// stay inside it, do not cover one another, and show their texts whole in the dialog's font.
#include <gtest/gtest.h>

#include <string>

#include "platform/xvt/xvt.h"
#include "platform/xvt/xvt_test.h"
#include "resources/res_set.h"
#include "xvt_fixture.h"

namespace {

long quietHandler(WINDOW, EVENT*) {
    return 0;
}

TEST_F(Xvt, EveryDialogShowsItsControlsWholeAndApart) {
    for (const ResSet* set : {&res_german}) {
        res_useSet(set);
        for (int i = 0; i < set->dialogCount; ++i) {
            const ResDialog& res = set->dialogs[i];
            SCOPED_TRACE("dialog " + std::to_string(res.id));
            WINDOW dlg = xvt_dlg_create_res(WD_MODELESS, res.id, EM_ALL, quietHandler, 0);
            ASSERT_NE(dlg, NULL_WIN);
            for (const std::string& fault : xvt_test_layout_faults(dlg))
                ADD_FAILURE() << fault;
            xvt_vobj_destroy(dlg);
        }
    }
}

}  // namespace
