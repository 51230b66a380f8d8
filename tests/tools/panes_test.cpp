// tessaron-panes loses its display while a pane records: it runs on an X server of the test's own,
// records a pane of its simulated recorder, and the X server is killed under it. Qt's X plugin then
// calls exit(); the tool must still end in order, its recording finished.

#include "app/process_test_support.h"
#include "platform/win/service.h"
#include "support/finished_recordings.h"
#include "support/test_child.h"
#include "support/test_display.h"
#include "support/thread_sanitizer.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace {

TEST(PanesToolTest, ALostDisplayEndsTheToolInOrderWithItsRecordingFinished) {
    SKIP_IF_QPROCESS_UNSUPPORTED();
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no Xvfb: the tool needs an X server to lose";
    const std::unique_ptr<QCoreApplication> app = EnsureApplication();

    CTestDisplay display;
    ASSERT_TRUE(display.Start()) << "the X server did not start";
    // The tool's data folder of its own, so that it does not start itself again in a new one.
    const QString home = QString::fromStdString(GetDataDirectory()) + QStringLiteral("/panes");
    ASSERT_TRUE(QDir().mkpath(home));
    const QString recordRoot = home + QStringLiteral("/record/");

    QProcess tool;
    PrepareTestChild(tool);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    display.AddTo(environment);
    environment.insert(QStringLiteral("TESSARON_HOME"), home);
    // --actions also listens and talks.
    environment.insert(QStringLiteral("TESSARON_AUDIO_DEVICE"), QStringLiteral("memory"));
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QString::fromStdString(GetProgramDirectory()) + QStringLiteral("/tessaron-panes"),
               {QStringLiteral("--actions")});
    ASSERT_TRUE(tool.waitForStarted(30000));
    QString output;
    const auto Output = [&] {
        output += QString::fromUtf8(tool.readAll());
        return output;
    };

    // --actions records the second pane; a few key-frame groups reach its file before the display
    // goes.
    const auto Recorded = [&] {
        const QStringList files = finished_recordings::RecordFiles(recordRoot);
        return files.size() == 1 && QFileInfo(files[0]).size() >= 64 * 1024;
    };
    const bool recorded =
        WaitUntil([&] { return Recorded() || tool.state() == QProcess::NotRunning; }, 120000);
    if (!recorded || tool.state() == QProcess::NotRunning) {
        tool.kill();
        tool.waitForFinished(30000);
        FAIL() << "the pane never recorded:\n" << Output().toStdString();
    }

    // Ended in order, with the exit code of an end forced from inside Qt.
    ASSERT_NO_FATAL_FAILURE(ExpectEndWithoutDisplay(display, tool, 2, output));
    finished_recordings::ExpectFinished(recordRoot, 1);
}

} // namespace
