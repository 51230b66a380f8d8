// What else may end the program, or its recordings, while it records two live panes: the hang-up of
// the terminal that started it, and a file-size limit on the process (the shell's ulimit -f).

#include "recording_probe_test.h"
#include "shell/orvik_app.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <csignal>
#include <sys/resource.h>

// Named: the unity build joins this file with the other start-up tests.
namespace recording_end {

class RecordingEndTest : public RecordingProbeTest {
protected:
    static QProcessEnvironment Offscreen() {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
};

// SIGHUP ends the program as SIGTERM does: the same exit code, the same end in order.
TEST_F(RecordingEndTest, AHangUpEndsTheProgramInOrderWithItsRecordingsFinished) {
    ASSERT_NO_FATAL_FAILURE(StartProgram(Offscreen(), [] { SetDefaultSignalAction(SIGHUP); }));
    ASSERT_NO_FATAL_FAILURE(WaitForRecording());
    EXPECT_TRUE(WaitForRecordedBytes(64 * 1024)) << RecordFiles().join(' ').toStdString();

    ASSERT_EQ(0, ::kill(static_cast<pid_t>(m_program.processId()), SIGHUP));
    ASSERT_TRUE(WaitForEnd()) << "still running after the hang-up:\n" << Output().toStdString();
    ExpectExitCode(COrvikApp::kExitNormal);
    EXPECT_TRUE(Output().contains(QStringLiteral("signal %1: ending").arg(SIGHUP))) << Output().toStdString();

    ExpectRecordingsFinished();
    ExpectEndedInOrder();
}

// Writes past RLIMIT_FSIZE fail as on a full disk: each recording stops, its file is finished at its
// last whole frame that leaves room for the index, and the program runs on. The test leaves SIGXFSZ
// at its default action in the child: only the program's own handling keeps it alive.
TEST_F(RecordingEndTest, AFileSizeLimitEndsTheRecordingsWithTheirFilesFinishedAndTheProgramRunsOn) {
    // Some key-frame groups, and room for the data directory's database (about 110 KiB here), which
    // the program writes under the same limit.
    constexpr rlim_t kLimit = 160 * 1024;
    rlimit limit{};
    ASSERT_EQ(0, ::getrlimit(RLIMIT_FSIZE, &limit));
    ASSERT_TRUE(limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= kLimit);
    limit.rlim_cur = kLimit;
    ASSERT_NO_FATAL_FAILURE(StartProgram(Offscreen(), [limit] {
        SetDefaultSignalAction(SIGXFSZ);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }));
    ASSERT_NO_FATAL_FAILURE(WaitForRecording());

    // Both files reach the limit and are finished under their final names, while the program runs.
    const bool finished = WaitUntil(
        [&] {
            const QStringList files = RecordFiles();
            return m_program.state() == QProcess::NotRunning ||
                   (files.size() == kPanes &&
                    std::all_of(files.begin(), files.end(), finished_recordings::HasFinalName));
        },
        120000);
    ASSERT_EQ(QProcess::Running, m_program.state()) << "ended by the limit:\n" << Output().toStdString();
    ASSERT_TRUE(finished) << RecordFiles().join(' ').toStdString() << "\n" << Output().toStdString();
    for (const QString& file : RecordFiles())
        EXPECT_LE(QFileInfo(file).size(), qint64{kLimit}) << file.toStdString();
    // Each stop logged with its reason.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return QueryCount(QStringLiteral(
                       "SELECT COUNT(*) FROM operate_log WHERE Description LIKE "
                       "'Stop recording%Could not write the record file (File too large)%'")) == kPanes;
        },
        30000));

    ASSERT_EQ(0, ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM));
    ASSERT_TRUE(WaitForEnd()) << Output().toStdString();
    ExpectExitCode(COrvikApp::kExitNormal);
    ExpectRecordingsFinished();
    ExpectEndedInOrder();
}

} // namespace recording_end
