/*
 * Checks the one-instance rule with real processes, since the guard's lock and socket work between
 * programs. A test starts the probe, waits for its "ready" line, then starts a second probe, which
 * should exit with code 3 and make the first print "activated" and exit with 0. The data directory
 * chosen through the environment decides which guard a probe uses, so probes with different
 * directories run side by side. The tests also look at the files on disk: the lock file's content,
 * what a killed process leaves, and the rights on the folder.
 */
#include "app/single_instance_guard.h"
#include "platform/win/service.h"
#include "process_test_support.h"
#include "support/test_child.h"
#include "support/thread_sanitizer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <memory>

namespace {

// Holds what the process tests share. The application object is a fixture member, so it outlives
// the QProcess objects local to a test body.
class SingleInstanceGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_app = EnsureApplication();
        m_probe = QString::fromStdString(GetProgramDirectory()) + "/instance_guard_probe";
    }

    // Starts a probe and waits until it reports that it is the first instance.
    std::unique_ptr<QProcess>
    StartFirst(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        // The caller owns the process and has to keep it alive while the instance is needed,
        // because destroying a QProcess kills its program.
        auto first = std::make_unique<QProcess>();
        PrepareTestChild(*first);
        first->setProcessEnvironment(environment);
        first->start(m_probe);
        EXPECT_TRUE(first->waitForStarted());
        QByteArray output;
        // Output may arrive in pieces, so it is gathered up to the line end. Each wait is limited
        // to 30 s and also fails when the probe exits, so a silent probe ends the loop.
        while (!output.contains('\n') && first->waitForReadyRead(30000)) {
            output += first->readAll();
        }
        // This is an EXPECT because ASSERT macros return without a value and do not compile in a
        // function that returns one.
        EXPECT_TRUE(output.startsWith("ready ")) << output.toStdString();
        return first;
    }

    // Inherits this process's environment, so it competes with a probe from StartFirst() only when
    // that one was started with the default environment.
    int RunSecond() { return RunProgram(m_probe); }

    std::unique_ptr<QCoreApplication> m_app;
    QString m_probe;
};

TEST_F(SingleInstanceGuardTest, SecondInstanceActivatesFirstAndQuits) {
    SKIP_IF_QPROCESS_UNSUPPORTED();
    auto first = StartFirst();

    // While it runs, the lock file holds the first instance's block: its pid and its window handle.
    QFile lock(CSingleInstanceGuard::GuardPath(QString::fromStdString(GetDataDirectory())) + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::ReadOnly));
    QByteArray block = lock.readAll();
    lock.close();
    ASSERT_EQ(block.size(), CSingleInstanceGuard::kBlockSize);
    // Reads four bytes with the lowest first: 39 30 00 00 in hex gives 0x3039, which is 12345. The
    // casts to unsigned char keep bytes above 0x7f from being sign-extended into the higher bits.
    auto word = [&](int offset) {
        return static_cast<quint32>(static_cast<unsigned char>(block[offset])) |
               static_cast<quint32>(static_cast<unsigned char>(block[offset + 1])) << 8 |
               static_cast<quint32>(static_cast<unsigned char>(block[offset + 2])) << 16 |
               static_cast<quint32>(static_cast<unsigned char>(block[offset + 3])) << 24;
    };
    EXPECT_EQ(word(0), static_cast<quint32>(first->processId()));
    EXPECT_NE(word(4), 0u);
    // After the two words come 32 zero bytes, which makes the block 40 bytes long.
    EXPECT_EQ(block.mid(8), QByteArray(32, '\0'));

    EXPECT_EQ(RunSecond(), 3);
    ASSERT_TRUE(first->waitForFinished(30000)) << "the first instance was not activated";
    EXPECT_EQ(first->exitCode(), 0);
    // StartFirst() has already consumed the "ready" line, so only the output since then is left.
    EXPECT_EQ(first->readAll().trimmed(), "activated");
    EXPECT_FALSE(lock.exists()) << "an orderly end leaves no lock file behind";
}

TEST_F(SingleInstanceGuardTest, CrashedFirstInstanceLeavesNoGuardBehind) {
    SKIP_IF_QPROCESS_UNSUPPORTED();
    auto crashed = StartFirst();
    // On Unix this sends SIGKILL, so the probe gets no chance to remove its files.
    crashed->kill();
    ASSERT_TRUE(crashed->waitForFinished(30000));

    // The kernel dropped the lock and the stale socket is replaced: the next start is the first.
    auto first = StartFirst();
    // A second start proves that the new first instance really listens on the replaced socket.
    EXPECT_EQ(RunSecond(), 3);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(SingleInstanceGuardTest, GuardsOfEndedInstancesAreRemovedAtTheNextStart) {
    SKIP_IF_QPROCESS_UNSUPPORTED();
    // Instances of other data directories: one killed, which left its lock file and socket behind,
    // one killed after its lock file was gone, and one that still runs.
    const QString killed = CSingleInstanceGuard::GuardPath("/data/killed");
    const QString orphan = CSingleInstanceGuard::GuardPath("/data/orphan");
    for (const QString& socketPath : {killed + ".socket", orphan + ".socket"}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = socketPath.toLocal8Bit();
        // The strict comparison leaves room for the terminating zero, which the zero-initialised
        // address already provides.
        ASSERT_LT(static_cast<size_t>(path.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        ::unlink(path.constData());
        // Binding creates the socket file, and closing the descriptor does not remove it, which is
        // the state a killed instance leaves.
        ASSERT_EQ(0, ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
        ::close(fd);
    }
    // Nobody holds a lock on this file, so its existence alone must not make the guard count as in
    // use. The orphan gets a socket only.
    QFile lock(killed + ".lock");
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QByteArray(CSingleInstanceGuard::kBlockSize, '\0'));
    lock.close();
    QTemporaryDir otherHome;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("TESSARON_HOME", otherHome.path());
    // StartFirst() returns after the "ready" line, so this guard is in place before the next start
    // cleans up.
    auto running = StartFirst(environment);
    const QString runningGuard = CSingleInstanceGuard::GuardPath(otherHome.path());

    // This start finds only the running instance's guard left.
    auto first = StartFirst();
    for (const QString& path : {killed + ".lock", killed + ".socket", orphan + ".socket"})
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFileInfo::exists(runningGuard + ".lock"));
    EXPECT_TRUE(QFileInfo::exists(runningGuard + ".socket"));

    // Both still answer a second instance.
    for (auto* instance : {first.get(), running.get()}) {
        QProcess second;
        PrepareTestChild(second);
        // Each second instance needs the environment of the instance it should reach, otherwise it
        // would look for the guard of the other data directory.
        second.setProcessEnvironment(instance == running.get() ? environment
                                                               : QProcessEnvironment::systemEnvironment());
        second.start(m_probe);
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(second.exitCode(), 3);
        ASSERT_TRUE(instance->waitForFinished(30000)) << "not activated";
        EXPECT_EQ(instance->exitCode(), 0);
    }
}

TEST_F(SingleInstanceGuardTest, GuardLivesInPrivateFolderPerDataDirectory) {
    QString path = CSingleInstanceGuard::GuardPath("/data/one");
    ASSERT_FALSE(path.isEmpty());
    EXPECT_NE(path, CSingleInstanceGuard::GuardPath("/data/two"));
    EXPECT_EQ(path, CSingleInstanceGuard::GuardPath("/data/one"));
    // Cuts off the last path component, which leaves the folder that holds the guard files.
    QFileInfo folder(path.left(path.lastIndexOf('/')));
    EXPECT_TRUE(folder.isDir());
    EXPECT_EQ(folder.ownerId(), geteuid());
    // The mask keeps the group and other bits, so the comparison with an empty set fails if even
    // one of them is granted.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

} // namespace
