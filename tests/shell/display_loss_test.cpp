// The program loses its display while it records: it runs on an X server of the test's own, records
// two live panes from simulated cameras on loopback, and the X server is killed under it. Qt's X
// plugin then calls exit(); the program must still end in order.

#include "recording_probe_test.h"
#include "shell/orvik_app.h"
#include "support/test_display.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QStandardPaths>

// Named: the unity build joins this file with the other start-up tests.
namespace display_loss {

class DisplayLossTest : public RecordingProbeTest {};

TEST_F(DisplayLossTest, ALostDisplayEndsTheProgramInOrderWithItsRecordingsFinished) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb: the program needs an X server to lose";
    CTestDisplay display;
    ASSERT_TRUE(display.Start(QStringLiteral("1280x800x24"))) << "the X server did not start";

    QProcessEnvironment environment;
    display.AddTo(environment);
    ASSERT_NO_FATAL_FAILURE(StartProgram(environment));
    ASSERT_NO_FATAL_FAILURE(WaitForRecording());
    // A few key-frame groups reach both files before the display goes.
    EXPECT_TRUE(WaitForRecordedBytes(64 * 1024)) << RecordFiles().join(' ').toStdString();

    Output();
    ASSERT_NO_FATAL_FAILURE(ExpectEndWithoutDisplay(display, m_program, COrvikApp::kExitForced, m_output));
    m_server.Stop();

    ExpectRecordingsFinished();
    ExpectEndedInOrder();
}

} // namespace display_loss
