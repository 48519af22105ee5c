// What the libraries keep to tell the user while a document window draws reaches the user once,
// when the window's event has ended, and in the order core, document model, font library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/user_reports.h"
#include "doc_window_fixture.h"
#include "document/contour_object.h"
#include "fonts/font_manager.h"
#include "shapes/overlap.h"
#include "shapes/overlap_files.h"
#include "shell/ui/app_reports.h"

namespace {

using UserReportsShown = DocWindowTest;

TEST_F(UserReportsShown, WhatADrawingKeptIsShownOnceWhenItsEventEnds) {
    DocObject* points = frame(20, 20, 40, 30);
    points->kind = OBJ_KIND_POINTDATA;
    ASSERT_EQ(contour_initFileSlots(doc, points), 0);
    std::snprintf(points->partFiles[0].name, sizeof points->partFiles[0].name, "~KAgone.TMP");
    DocObject* symbol = obj_new(doc, OBJ_KIND_SYMBOL);
    ASSERT_NE(symbol, nullptr);
    std::strcpy(symbol->name, "FEHLT");
    symbol->posX = symbol->posY = 100;
    symbol->width = symbol->height = 20;
    symbol->rawBounds = Box{120, 100, 100, 120};
    obj_computeHandles(doc, symbol, &symbol->rawBounds, symbol->handles);
    obj_updateBounds(doc, symbol);
    obj_invalidate(doc, symbol, 1);

    std::vector<std::string> shown;
    const int before = xvt_test_modal_count();
    for (int i = 0; i < 2; ++i)
        xvt_test_on_next_modal([&](WINDOW box) {
            // Nothing is drawn while a box is open that a later box would show again.
            EXPECT_EQ(app_state().eventDepth, 1);
            shown.push_back(xvt_test_last_modal().texts.at(5));
            xvt_test_press(box, 1);
        });
    xvt_dwin_update(win);
    EXPECT_EQ(shown, (std::vector<std::string>{"Symbol  '~KAgone.TMP' nicht gefunden !",
                                               "Symbol  'FEHLT' nicht gefunden !"}));
    EXPECT_EQ(xvt_test_modal_count() - before, 2);
    EXPECT_TRUE(obj_module().reports.pending.empty());
    EXPECT_TRUE(font_reports().pending.empty());
    EXPECT_EQ(app_state().eventDepth, 0);
    obj_delete(doc, points, 0, 0);
    obj_delete(doc, symbol, 0, 0);
}

// What a shape operation keeps outside the shape commands (the tool compensation of a job) is
// told when the program's event ends, its internal error in the fatal-error box.
TEST_F(UserReportsShown, WhatAShapeOperationKeptIsToldWhenTheEventEnds) {
    std::vector<std::string> shown;
    {
        const AppReportsShown event(app_state().eventDepth);
        ovl_report(OVL_MSG_NO_CONTOUR_SPLINES);
        ovl_reportFatal(OVL_ERR_CROSSINGS, 0);
        for (int i = 0; i < 2; ++i)
            xvt_test_on_next_modal([&](WINDOW box) {
                shown.push_back(xvt_test_last_modal().texts.at(5));
                xvt_test_press(box, 1);
            });
        EXPECT_TRUE(shown.empty());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "not enough memory for splines in contouring-routine !",
                         "fatal error # 1013 (0) ! CONTACT YOUR DEALER FOR SUPPORT"}));
    EXPECT_TRUE(overlap_takeReports().empty());
}

// A start-up step's report is told once the step has run: the font cache's directory that cannot
// be made.
TEST(UserReportsAtStart, WhatAStepKeptIsToldBeforeTheNextStep) {
    ScratchTemp temp;
    kaltest::ProgramServices services;
    const std::string blocked = temp.base + "/data/notiz.txt/cache";
    std::filesystem::create_directories(temp.base + "/config");
    std::filesystem::create_directories(temp.base + "/data");
    std::ofstream(temp.base + "/data/notiz.txt") << "x";
    std::ofstream(temp.base + "/config/KAL32.INI", std::ios::binary)
        << "[Kalvio/Windows]\r\nFONTCACHE_PATH=" << blocked << "\r\n";
    std::vector<std::string> shown;
    xvt_test_init();
    xvt_test_on_next_modal([&](WINDOW box) {
        shown.push_back(xvt_test_last_modal().texts.at(5));
        // Told while the start-up list still runs, not at its end.
        EXPECT_EQ(app_state().initialised, 0);
        xvt_test_press(box, 1);
    });
    startProgram(temp.base);
    EXPECT_EQ(shown, std::vector<std::string>{"Verzeichniss '" + blocked +
                                              "' f\xFCr Font-Cache kann nicht angelegt werden !"});
    EXPECT_TRUE(font_reports().pending.empty());
    endProgram();
}

}  // namespace
