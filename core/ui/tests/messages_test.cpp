/*
 * Checks the question, message and wait boxes and the way reports from core reach the user. The
 * modal calls return when their box is closed, so a test queues a button answer or a handler
 * before the call and inspects the record of the last box afterwards. In the records the texts are
 * looked up by control number, with 1 as the default button. The wait boxes are not modal and are
 * opened and closed by the test itself.
 */
#include "core/ui/ui_messages.h"

#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "core/file_io.h"
#include "core/loop_info.h"
#include "core/node_store.h"
#include "core/system.h"
#include "core/ui/core_reports.h"
#include "core/user_reports.h"
#include "platform/bytes.h"
#include "platform/unique_fd.h"
#include "program_services.h"
#include "scratch_temp.h"
#include "ui_fixture.h"

namespace {

using Messages = UiTest;

TEST_F(Messages, YesNoWithDefaultNoPutsNeinOnTheDefaultButton) {
    // With No as the default, button 1 carries "Nein" and answers 0, while button 2 answers 1. The
    // numbers belong to positions, so the function has to translate them by the default it was
    // given.
    xvt_test_answer_next(1);
    EXPECT_EQ(ui_askYesNo(0, "Datei %s l\xF6schen ?", "A.KAL"), 0);
    const XvtModalRecord& r = xvt_test_last_modal();
    EXPECT_EQ(r.rid, RES_DLG_YES_NO);
    EXPECT_EQ(r.texts.at(1), "Nein");
    EXPECT_EQ(r.texts.at(2), "Ja");
    EXPECT_EQ(r.texts.at(4), "Datei A.KAL l\xF6schen ?");

    xvt_test_answer_next(2);
    EXPECT_EQ(ui_askYesNo(0, "x"), 1);

    // With Yes as the default the captions change places and the answers with them: button 1 now
    // gives 1, button 2 gives 0.
    struct Case {
        int defaultYes, button, answer;
    } cases[] = {{1, 1, 1}, {1, 2, 0}};
    for (const Case& c : cases) {
        xvt_test_answer_next(c.button);
        EXPECT_EQ(ui_askYesNo(c.defaultYes, "x"), c.answer) << c.defaultYes << " " << c.button;
        EXPECT_EQ(xvt_test_last_modal().texts.at(1), "Ja");
    }
}

TEST_F(Messages, YesNoAnswersNoToEscapeAndTheCloseBoxWhicheverIsTheDefault) {
    for (int defaultYes : {0, 1})
        for (bool escape : {true, false}) {
            // The handler runs while the question is open. Neither way of leaving goes through a
            // button, so the answer must not follow the default: with Yes as the default it is
            // still 0.
            xvt_test_on_next_modal([escape](WINDOW dlg) {
                if (escape)
                    xvt_test_key(dlg, K_ESC);
                else
                    xvt_test_close(dlg);
            });
            EXPECT_EQ(ui_askYesNo(defaultYes, "Datei l\xF6schen ?"), 0) << defaultYes << escape;
        }
}

TEST_F(Messages, MessageBoxShowsTheTextAndOnlyOkClosesIt) {
    // Starts at a value the attribute is not expected to have, so that a handler that did not run
    // is noticed below.
    long boxUp = -1;
    xvt_test_on_next_modal([&](WINDOW dlg) {
        boxUp = xvt_vobj_get_attr(NULL_WIN, ATTR_MESSAGE_BOX_UP);
        // This box offers no second or third button, and the close box must leave it open. The
        // handler therefore has to press 1 in the end, or the modal call would not return.
        EXPECT_FALSE(xvt_test_press(dlg, 2));
        EXPECT_FALSE(xvt_test_press(dlg, 4));
        xvt_test_close(dlg);
        EXPECT_TRUE(xvt_vobj_is_valid(dlg));
        EXPECT_TRUE(xvt_test_press(dlg, 1));
    });
    ui_message("Fehler %d in %s", 12, "A");
    EXPECT_EQ(boxUp, 1);
    EXPECT_EQ(xvt_vobj_get_attr(NULL_WIN, ATTR_MESSAGE_BOX_UP), 0);
    EXPECT_EQ(xvt_test_last_modal().rid, RES_DLG_MESSAGE);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Fehler 12 in A");

    // The text is cut at 259 characters.
    xvt_test_answer_next(1);
    ui_message("%s", std::string(400, 'x').c_str());
    EXPECT_EQ(xvt_test_last_modal().texts.at(5).size(), 259u);
}

TEST_F(Messages, MessageIdShowsTheResourceTextOrTheId) {
    // The resource text is shown as it stands: a %s in it must not be taken as a format, since no
    // argument goes with it.
    xvt_test_set_string(4000, "Format %s bleibt Text");
    xvt_test_answer_next(1);
    ui_messageId(4000);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Format %s bleibt Text");
    xvt_test_answer_next(1);
    // An id without a string still gives the user something to report, the number itself.
    ui_messageId(4711);
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "# 4711");
}

TEST_F(Messages, AskThreeAnswersTheButtonNumber) {
    for (int button : {1, 2, 4}) {
        xvt_test_answer_next(button);
        int answer = ui_askThree("Sichern", "Verwerfen", "Abbrechen", "%s ?", "Sichern");
        // Buttons 1, 2 and 4 become the answers 0, 1 and 2; the third choice has control number 4,
        // not 3.
        EXPECT_EQ(answer, button == 1 ? 0 : button == 2 ? 1 : 2);
    }
    EXPECT_EQ(xvt_test_last_modal().texts.at(4), "Abbrechen");
    EXPECT_EQ(xvt_test_last_modal().texts.at(5), "Sichern ?");
}

TEST_F(Messages, AskStopOffersContinueAndInterrupt) {
    xvt_test_answer_next(2);
    EXPECT_EQ(ui_askStop(), 1);
    const XvtModalRecord& r = xvt_test_last_modal();
    EXPECT_EQ(r.texts.at(1), "Weitermachen");
    EXPECT_EQ(r.texts.at(2), "Unterbrechen");
    EXPECT_EQ(r.texts.at(5),
              "Datentransfer zum Plotter ist nicht m\xF6glich ! Bitte Plotter und "
              "Kabel-Verbindung pr\xFC"
              "fen !");
    // Two choices are enough here, so the third button is hidden.
    EXPECT_FALSE(r.visible.at(4));
    xvt_test_answer_next(1);
    EXPECT_EQ(ui_askStop(), 0);
}

TEST_F(Messages, WaitBoxTakesATextOrAResourceId) {
    // The caption is cut to 127 characters, whatever the length of the text passed in.
    WINDOW box = ui_openWaitBox(std::string(200, 'w').c_str());
    ASSERT_NE(box, NULL_WIN);
    EXPECT_EQ(xvt_test_ctl_text(box, 1).size(), 127u);
    ui_closeWaitBox(box);
    EXPECT_FALSE(xvt_vobj_is_valid(box));

    box = ui_openWaitBox(2106);
    EXPECT_EQ(xvt_test_ctl_text(box, 1), "Abbrechen");
    ui_closeWaitBox(box);
    // No string belongs to this id: the box opens all the same, with an empty caption, and still
    // has to be closed.
    box = ui_openWaitBox(40000);
    EXPECT_EQ(xvt_test_ctl_text(box, 1), "");
    ui_closeWaitBox(box);
    ui_closeWaitBox(NULL_WIN);
}

// Core shows nothing itself: what a loop file, the node store and a short memory leave is kept,
// and shown once, each in its box, when the command layer tells the user.
TEST_F(Messages, CoreReportsReachTheirBoxesOnceTheCommandLayerTellsThem) {
    ScratchTemp scratch;
    kaltest::ProgramServices services;
    // Empties the reports that earlier tests may have left, so that the count of three below
    // holds.
    core_reports().take();
    // Builds a small loop file in memory: a header of 4 + 2 + 4 + 80 = 90 bytes, then two records
    // of 20 bytes, each an integer and two doubles.
    bytes::Writer w;
    w.bytes("ssZZ", 4);
    w.i16le(512);
    w.i32le(2);
    w.zeros(80);
    for (int i = 0; i < 2; ++i) {
        w.i32le(i == 0 ? 1 : 2);
        w.f64le(i);
        w.f64le(0);
    }
    char name[64];
    UniqueFd fdFile(sys_createTempFile(name, sizeof name));
    const int fd = fdFile.get();
    ASSERT_TRUE(fio_writeAt(fd, 0, w.data().data(), w.size()));
    LoopInfo* table = nullptr;
    // The file is readable, but the number of loops differs from the expected one. That leaves the
    // first report; no box appears yet.
    EXPECT_EQ(loop_buildInfos(fd, &table, 3, 0.01), 1);  // one loop found, three expected
    loop_freeInfos(table);
    NodeStore store{};
    ASSERT_EQ(dc_init(&store), 1);
    EXPECT_EQ(dc_unlockLoop(&store, 47, 0), 0);  // a slot outside the array
    EXPECT_EQ(dc_unlockLoop(&store, 47, 0), 0);  // the same note waits once
    dc_destroy(&store);
    core_reports().keep(CORE_REPORT_INTERNAL_ERROR, 1014);
    EXPECT_EQ(xvt_test_modal_count(), 0);

    // The message box, the toolkit's note box, the fatal-error box.
    std::vector<std::pair<int, std::string>> shown;
    // One handler for each expected box, queued before the reports are told. Each notes the dialog
    // and its text and presses OK so that the next box can open.
    for (int i = 0; i < 3; ++i)
        xvt_test_on_next_modal([&](WINDOW box) {
            shown.emplace_back(xvt_test_last_modal().rid, xvt_test_last_modal().texts.at(5));
            xvt_test_press(box, 1);
        });
    core_tellUser();
    // The first call used up the reports, so this one must not open another box.
    core_tellUser();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0],
              std::make_pair(int(RES_DLG_MESSAGE), std::string("loopinfos: falsche loopzahl 2.")));
    EXPECT_EQ(shown[1].second, "dc_uL");
    EXPECT_EQ(shown[2].second, "fatal error # 1014 (0) ! CONTACT YOUR DEALER FOR SUPPORT");
    EXPECT_EQ(xvt_test_modal_count(), 3);
    EXPECT_EQ(xvt_test_unanswered_modals(), 0);
}

}  // namespace
