/*
 * Runs the transfer dialog modally from start to end, with a scripted callback in place of a real
 * transfer. The dialog calls TransmitScript::Step with a step number, on the UI thread or on a
 * thread of its own; the script records the call and returns the result the test chose. Step 1
 * waits on the script's event, so a test decides when the transfer ends. The tests act from a
 * driver started inside the dialog's event loop, then check the result and the recorded calls
 * after DoModal returns. Questions and error reports go to scripted message boxes, whose number
 * and order are checked too.
 */
#include "app/file_transmit_dlg.h"

#include "app/sync_objects.h"
#include "platform/win/message_box.h"
#include "ui/appearance_manager.h"
#include "ui_test_support.h"

#include "support/wait_until.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// A transfer driven by the test: step 1 runs until released or until a cancel is requested (when
// the script honours cancels), and every step is recorded with the thread it ran on.
struct TransmitScript {
    // Any value but RESULT_STARTED makes the script store an error text before it returns.
    int startResult = CFileTransmitDlg::RESULT_STARTED;
    int runResult = CFileTransmitDlg::RESULT_SUCCEEDED;
    int cancelResult = 0;
    int overdueResult = 7;
    // When false, step 1 ignores a cancel request and runs until released, which gives a refused
    // cancel time to take effect.
    bool honourCancel = true;
    QString detail;
    // Setting it lets step 1 return runResult.
    kvt::CEvent release{true, false};

    enum ThreadKind { kUi, kWorker, kOther };
    struct Call {
        int step;
        std::thread::id thread;
    };
    // Guards calls, which is appended to from several threads while the test thread reads it.
    std::mutex mutex;
    std::vector<Call> calls;
    // Taken when the script is constructed, so the script must be created on the thread that runs
    // the dialog.
    std::thread::id uiThread = std::this_thread::get_id();

    int Count(int step) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const Call& c : calls)
            n += c.step == step ? 1 : 0;
        return n;
    }
    // Gives the thread of the first recorded call of a step. A step that never came gives the
    // default id, which equals no running thread, so tests must rule that value out before they
    // compare threads for inequality.
    std::thread::id ThreadOf(int step) {
        std::lock_guard lock(mutex);
        for (const Call& c : calls)
            if (c.step == step)
                return c.thread;
        return {};
    }

    // The user pointer is the script handed to the dialog's constructor. Tests therefore declare
    // the script before the dialog, so that it is destroyed after it.
    static int Step(int step, CFileTransmitDlg* dialog, void* user) {
        auto* self = static_cast<TransmitScript*>(user);
        {
            // Held for the recording alone. Step 1 can block for long, and other steps, Count and
            // ThreadOf need the mutex meanwhile.
            std::lock_guard lock(self->mutex);
            self->calls.push_back({step, std::this_thread::get_id()});
        }
        switch (step) {
        case CFileTransmitDlg::STEP_START:
            if (self->startResult != CFileTransmitDlg::RESULT_STARTED)
                dialog->FormatErrorText(QStringLiteral("start refused: %s"), self->detail);
            // An amount of 100 and 4096 bytes: the display test relies on both, for 50 of 100 as
            // 50 percent and for "4.00 KB".
            dialog->SetTransferSize(100, 4096);
            return self->startResult;
        case CFileTransmitDlg::STEP_RUN:
            // Waits in short slices so that a cancel request is noticed between them. The event is
            // tested first, so a release that is already set wins over a cancel.
            while (!self->release.Lock(5)) {
                if (self->honourCancel && dialog->IsCancelRequested())
                    return CFileTransmitDlg::RESULT_CANCELLED;
            }
            if (self->runResult == CFileTransmitDlg::RESULT_FAILED)
                dialog->FormatErrorText(QStringLiteral("%s"), self->detail);
            return self->runResult;
        case CFileTransmitDlg::STEP_CANCEL:
            if (self->cancelResult == CFileTransmitDlg::RESULT_CANCEL_FAILED)
                dialog->FormatErrorText(QStringLiteral("%s"), self->detail);
            return self->cancelResult;
        case CFileTransmitDlg::STEP_CANCEL_OVERDUE:
            if (self->overdueResult == CFileTransmitDlg::RESULT_CANCEL_FAILED)
                dialog->FormatErrorText(QStringLiteral("%s"), self->detail);
            return self->overdueResult;
        // STEP_FINISH and posted user steps end here: they are recorded, then reported as not
        // handled.
        default:
            return CFileTransmitDlg::RESULT_NOT_HANDLED;
        }
    }
};

// Runs the dialog modally; the driver runs once its event loop has started.
int RunTransmitDialog(CFileTransmitDlg& dialog, const std::function<void()>& driver) {
    // A zero timer cannot fire before DoModal runs the event loop. With the dialog as context, the
    // driver runs on the dialog's thread.
    QTimer::singleShot(0, &dialog, driver);
    return dialog.DoModal();
}

// Builds the expected text of a failure box: headline, line break, detail. An empty detail leaves
// just the prefix, for comparing the start of a longer text.
QString FailureText(const char* key, const QString& detail) {
    return AppText(key) + QStringLiteral("\r\n") + detail;
}

} // namespace

TEST(FileTransmitDlg, OutcomesEndTheDialogAsTheFlagsSay) {
    LoadTestAppearance();
    struct Case {
        const char* name;
        int flags;
        int startResult;
        int runResult;
        bool clickAtEnd; // the success screen waits for Close
        int expected;
        const char* failureKey;
    };
    // The flags are bits, as the tests here show: 1 selects the download caption, 2 lets the user
    // cancel, 4 closes the dialog after a success. So 6 (2+4) closes itself, while 3 (1+2) stays
    // open until Close is clicked.
    const Case cases[] = {
        {"closes itself after a success", 6, 0, 1, false, IDOK, nullptr},
        {"waits for Close after a success", 3, 0, 1, true, IDOK, nullptr},
        {"a callback that does not handle start", 3, 7, 1, true, IDOK, nullptr},
        {"step 1 fails", 3, 0, 2, false, IDCANCEL, "ID_string_transmit_file_failed"},
        {"step 0 refuses", 3, 2, 1, false, IDCANCEL, "ID_string_transmit_file_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedMessageBoxes boxes;
        TransmitScript script;
        script.startResult = c.startResult;
        script.runResult = c.runResult;
        script.detail = QStringLiteral("disk full");
        CFileTransmitDlg dialog(c.flags, QStringLiteral("/tmp/x.rcd"), &TransmitScript::Step, &script);
        bool closeShown = false;
        bool closeEnabled = false;
        QString headline;
        const int result = RunTransmitDialog(dialog, [&] {
            // The event stays set until something waits on it, so it does not matter whether step
            // 1 has begun yet.
            script.release.SetEvent();
            if (!c.clickAtEnd)
                return;
            ASSERT_TRUE(WaitUntil([&] { return dialog.m_button->text() == AppText("ID_string_btn_close"); }));
            closeShown = true;
            closeEnabled = dialog.m_button->isEnabled();
            headline = dialog.m_headline->text();
            QTest::mouseClick(dialog.m_button, Qt::LeftButton);
        });
        EXPECT_EQ(result, c.expected);
        // The finishing step comes once even when step 0 refused and step 1 never ran.
        EXPECT_EQ(script.Count(CFileTransmitDlg::STEP_FINISH), 1);
        // Start result 2 is a refusal and skips step 1. Result 7, from a callback that does not
        // handle the start, still lets it run.
        EXPECT_EQ(script.Count(CFileTransmitDlg::STEP_RUN), c.startResult == 2 ? 0 : 1);
        if (c.clickAtEnd) {
            EXPECT_TRUE(closeShown);
            EXPECT_TRUE(closeEnabled);
            EXPECT_EQ(headline, AppText("ID_string_transmit_file_ok"));
        }
        if (c.failureKey != nullptr) {
            ASSERT_EQ(boxes.Boxes().size(), 1u);
            // Both ends are compared instead of the whole text, because a refused start reads
            // "start refused: disk full" and a failed step 1 just "disk full".
            EXPECT_TRUE(boxes.Boxes()[0].text.startsWith(FailureText(c.failureKey, QString())));
            EXPECT_TRUE(boxes.Boxes()[0].text.endsWith(QStringLiteral("disk full")));
        } else {
            EXPECT_TRUE(boxes.Boxes().empty());
        }
    }
}

TEST(FileTransmitDlg, StepsRunOnTheirThreadsAndTheCaptionFollowsTheDirection) {
    LoadTestAppearance();
    // The two values differ in bit 1 alone, which picks the caption: 3 is a download, 2 an upload.
    // Both contain bit 2, so the click can cancel.
    for (int flags : {2, 3}) {
        ScriptedMessageBoxes boxes({IDYES});
        TransmitScript script;
        CFileTransmitDlg dialog(flags, QStringLiteral("/tmp/x.rcd"), &TransmitScript::Step, &script);
        QString caption;
        const int result = RunTransmitDialog(dialog, [&] {
            caption = dialog.windowTitle();
            QTest::mouseClick(dialog.m_button, Qt::LeftButton);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(caption, AppText((flags & 1) != 0 ? "ID_string_file_download" : "ID_string_file_upload"));
        const std::thread::id ui = script.uiThread;
        EXPECT_EQ(script.ThreadOf(CFileTransmitDlg::STEP_START), ui);
        EXPECT_EQ(script.ThreadOf(CFileTransmitDlg::STEP_FINISH), ui);
        const std::thread::id worker = script.ThreadOf(CFileTransmitDlg::STEP_RUN);
        const std::thread::id canceller = script.ThreadOf(CFileTransmitDlg::STEP_CANCEL);
        // Without these two checks a step that never ran would pass the inequalities below with
        // its default id.
        EXPECT_NE(worker, std::thread::id());
        EXPECT_NE(canceller, std::thread::id());
        EXPECT_NE(worker, ui);
        EXPECT_NE(canceller, ui);
        // The cancel step can come while step 1 still occupies the worker, so it needs a third
        // thread.
        EXPECT_NE(canceller, worker);
    }
}

TEST(FileTransmitDlg, CancelAsksFirstAndOnlyYesCancels) {
    LoadTestAppearance();
    ScriptedMessageBoxes boxes({IDNO, IDYES});
    TransmitScript script;
    CFileTransmitDlg dialog(3, QStringLiteral("/tmp/x.rcd"), &TransmitScript::Step, &script);
    // These start as the opposite of what is expected, so a driver that did not run fails the
    // test.
    bool requestedAfterNo = true;
    bool enabledAfterNo = false;
    bool enabledAfterYes = true;
    const int result = RunTransmitDialog(dialog, [&] {
        QTest::mouseClick(dialog.m_button, Qt::LeftButton);
        requestedAfterNo = dialog.IsCancelRequested();
        enabledAfterNo = dialog.m_button->isEnabled();
        // Escape takes the same path as the button: it asks again, and this time the script
        // answers Yes.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        enabledAfterYes = dialog.m_button->isEnabled();
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(requestedAfterNo);
    EXPECT_TRUE(enabledAfterNo);
    EXPECT_FALSE(enabledAfterYes);
    ASSERT_EQ(boxes.Boxes().size(), 2u);
    for (const auto& box : boxes.Boxes()) {
        EXPECT_EQ(box.text, AppText("ID_string_query_cancel_transmit_file"));
        EXPECT_EQ(box.flags & MB_TYPEMASK, MB_YESNO);
        EXPECT_EQ(DefaultMessageBoxButton(box.flags), IDNO);
    }
    // One call for two questions: the No did not reach the cancel step.
    EXPECT_EQ(script.Count(CFileTransmitDlg::STEP_CANCEL), 1);
    EXPECT_EQ(script.Count(CFileTransmitDlg::STEP_FINISH), 1);
}

TEST(FileTransmitDlg, ARefusedCancelLetsTheTransferGoOnAndBeCancelledAgain) {
    LoadTestAppearance();
    // Refused by step 2 at once, or by step 3 when the worker does not end in time.
    for (bool overdue : {false, true}) {
        SCOPED_TRACE(overdue ? "overdue" : "refused at once");
        // Answers the question. The second box is the report of the refusal.
        ScriptedMessageBoxes boxes({IDYES});
        TransmitScript script;
        script.honourCancel = false;
        script.detail = QStringLiteral("device busy");
        if (overdue)
            script.overdueResult = CFileTransmitDlg::RESULT_CANCEL_FAILED;
        else
            script.cancelResult = CFileTransmitDlg::RESULT_CANCEL_FAILED;
        CFileTransmitDlg dialog(3, QStringLiteral("/tmp/x.rcd"), &TransmitScript::Step, &script);
        // Shortens the wait for the worker, so that the overdue step comes soon after the accepted
        // cancel.
        dialog.m_cancelOverdueMs = 50;
        bool enabledAgain = false;
        bool stillRequested = true;
        const int result = RunTransmitDialog(dialog, [&] {
            QTest::mouseClick(dialog.m_button, Qt::LeftButton);
            ASSERT_TRUE(WaitUntil([&] { return boxes.Boxes().size() == 2; }));
            // A refusal must undo the cancel: the button works again and the request is withdrawn,
            // or the transfer could not be cancelled a second time.
            enabledAgain = dialog.m_button->isEnabled();
            stillRequested = dialog.IsCancelRequested();
            script.release.SetEvent();
            ASSERT_TRUE(WaitUntil([&] { return dialog.m_button->text() == AppText("ID_string_btn_close"); }));
            QTest::mouseClick(dialog.m_button, Qt::LeftButton);
        });
        // The refused cancel leaves no trace in the result; the transfer went on and succeeded.
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(enabledAgain);
        EXPECT_FALSE(stillRequested);
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_EQ(boxes.Boxes()[1].text,
                  FailureText("ID_string_operate_failed", QStringLiteral("device busy")));
        EXPECT_EQ(script.Count(CFileTransmitDlg::STEP_CANCEL_OVERDUE), overdue ? 1 : 0);
    }
}

TEST(FileTransmitDlg, AnOutcomeClosesAnOpenQuestionAsNo) {
    LoadTestAppearance();
    for (int runResult : {CFileTransmitDlg::RESULT_SUCCEEDED, CFileTransmitDlg::RESULT_FAILED}) {
        ScriptedMessageBoxes boxes({ScriptedMessageBoxes::kHoldOpen});
        TransmitScript script;
        script.runResult = runResult;
        // Flags 7 include 4, so a success closes the dialog without a click on Close.
        CFileTransmitDlg dialog(7, QStringLiteral("/tmp/x.rcd"), &TransmitScript::Step, &script);
        bool held = false;
        const int result = RunTransmitDialog(dialog, [&] {
            // Ends the transfer while the question is on screen.
            QTimer::singleShot(0, &dialog, [&] {
                // This timer has to be queued before the click below. The click does not return
                // while the question is held open, so the release must come from the event loop
                // running under the question.
                held = WaitUntil([&] { return boxes.IsHolding(); });
                script.release.SetEvent();
            });
            QTest::mouseClick(dialog.m_button, Qt::LeftButton);
        });
        EXPECT_TRUE(held);
        EXPECT_FALSE(boxes.IsHolding());
        EXPECT_EQ(result, runResult == CFileTransmitDlg::RESULT_SUCCEEDED ? IDOK : IDCANCEL);
        EXPECT_FALSE(dialog.IsCancelRequested());
        EXPECT_EQ(script.Count(CFileTransmitDlg::STEP_CANCEL), 0);
        // A success leaves the question as the single box; a failure adds its own report, which
        // makes two.
        EXPECT_EQ(boxes.Boxes().size(), runResult == CFileTransmitDlg::RESULT_SUCCEEDED ? 1u : 2u);
    }
}

TEST(FileTransmitDlg, CancelAfterTheEndClosesWithoutAQuestion) {
    LoadTestAppearance();
    ScriptedMessageBoxes boxes;
    TransmitScript script;
    CFileTransmitDlg dialog(3, QStringLiteral("/tmp/x.rcd"), &TransmitScript::Step, &script);
    const int result = RunTransmitDialog(dialog, [&] {
        script.release.SetEvent();
        ASSERT_TRUE(WaitUntil([&] { return dialog.m_button->text() == AppText("ID_string_btn_close"); }));
        // Once the transfer has succeeded, Escape acts as Close, so the result is IDOK and not
        // IDCANCEL.
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(FileTransmitDlg, WithoutTheCancelFlagNothingCancelsARunningTransfer) {
    LoadTestAppearance();
    // Yes is ready as an answer, so a question that did appear would really cancel and show up
    // below.
    ScriptedMessageBoxes boxes({IDYES});
    TransmitScript script;
    CFileTransmitDlg dialog(4, QStringLiteral("/tmp/x.rcd"), &TransmitScript::Step, &script);
    bool enabled = true;
    const int result = RunTransmitDialog(dialog, [&] {
        enabled = dialog.m_button->isEnabled();
        // Escape and close() both come before the release, while step 1 is still waiting, and
        // neither may end the dialog.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        script.release.SetEvent();
    });
    EXPECT_FALSE(enabled);
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(script.Count(CFileTransmitDlg::STEP_CANCEL), 0);
}

TEST(FileTransmitDlg, TheDisplayShowsTheMeter) {
    LoadTestAppearance();
    ScriptedMessageBoxes boxes;
    TransmitScript script;
    CFileTransmitDlg dialog(3, QStringLiteral("/tmp/x.rcd"), &TransmitScript::Step, &script);
    QString completed, sizeWithTotal, sizeWithout;
    int halfway = -1, complete = -1;
    std::uint64_t raisedTo = 0;
    RunTransmitDialog(dialog, [&] {
        CTransferProgress& meter = dialog.GetMeter();
        // 50 of the amount 100 set by the start step gives 50 percent; 2048 bytes below give "2.00
        // KB".
        meter.m_doneAmount = 50;
        dialog.RaiseTransferredBytes(2048);
        dialog.RaiseTransferredBytes(1000); // never lowers
        raisedTo = meter.m_doneBytes;
        dialog.RefreshDisplay();
        completed = dialog.m_completed->text();
        sizeWithTotal = dialog.m_size->text();
        halfway = dialog.m_progress->value();
        // Without an amount the bytes give the total at the end.
        dialog.SetTransferSize(0, 0);
        // With both totals at 0 the size line keeps its label and shows no number.
        dialog.RefreshDisplay();
        sizeWithout = dialog.m_size->text();
        meter.m_totalBytes = 777;
        dialog.PostCode(CFileTransmitDlg::CODE_COMPLETE);
        // The posted code is handled later. With no total amount set, the 777 bytes become the
        // amount done and the bar reaches 100.
        WaitUntil([&] { return meter.m_doneAmount == 777; });
        dialog.RefreshDisplay();
        complete = dialog.m_progress->value();
        script.release.SetEvent();
        WaitUntil([&] { return !dialog.IsRunning(); });
        // Flags 3 would keep the dialog open for Close, so the test ends it itself, after the
        // worker has stopped.
        dialog.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(raisedTo, 2048u);
    EXPECT_EQ(halfway, 50);
    EXPECT_EQ(completed, AppText("ID_string_transmit_completed") + QStringLiteral(": 2.00 KB"));
    EXPECT_EQ(sizeWithTotal, AppText("ID_string_transmit_size") + QStringLiteral(": 4.00 KB"));
    EXPECT_EQ(sizeWithout, AppText("ID_string_transmit_size") + QStringLiteral(": "));
    EXPECT_EQ(complete, 100);
}

TEST(FileTransmitDlg, APostedStepRunsOnTheUiThread) {
    LoadTestAppearance();
    ScriptedMessageBoxes boxes;
    TransmitScript script;
    CFileTransmitDlg dialog(6, QStringLiteral("/tmp/x.rcd"), &TransmitScript::Step, &script);
    // Lies outside the steps that the script handles, so it is just recorded.
    const int userStep = CFileTransmitDlg::STEP_USER + 1;
    std::thread poster;
    const int result = RunTransmitDialog(dialog, [&] {
        poster = std::thread([&] { dialog.PostStep(userStep); });
        // Waits for the posted step before releasing step 1: flags 6 close the dialog after the
        // success, and the step might then come too late.
        ASSERT_TRUE(WaitUntil([&] { return script.Count(userStep) == 1; }));
        script.release.SetEvent();
    });
    // Destroying a std::thread that is still joinable ends the program, so it is joined before it
    // leaves scope.
    poster.join();
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(script.ThreadOf(userStep), script.uiThread);
}
