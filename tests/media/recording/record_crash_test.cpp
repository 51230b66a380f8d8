// A program killed while it records loses at most the key-frame group still arriving: everything
// before it is in the files, byte for byte as the cameras sent it, in order and without a hole.
#include "app/system_settings.h"
#include "media/recording/record_manager.h"
#include "media/recording/record_recovery.h"
#include "media/streams/device_frame_header.h"
#include "media/streams/stream_time.h"
#include "record_readback.h"
#include "support/thread_context_fixture.h"
#include "support/thread_sanitizer.h"
#include "support/wait_until.h"
#include "tools/devsim/devsim_server.h"
#include "tools/devsim/sim_media.h"
#include "support/test_child.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

class RecordCrashTest : public ThreadContextFixture, public ::testing::WithParamInterface<int> {};

QStringList RecordFiles(const QString& root) {
    QStringList files;
    QDirIterator it(root, {"*.rcd"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

TEST_P(RecordCrashTest, KilledRecorderKeepsAllButTheLastGroup) {
    SKIP_IF_QPROCESS_UNSUPPORTED();
    const int keyInterval = GetParam(); // frames; 0 is one a second
    devsim::CDevSimServer server;
    QStringList arguments;
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    arguments << root.path();
    std::vector<devsim::CSimDevice*> sims;
    for (int i = 0; i < 2; ++i) {
        devsim::DevSimDeviceConfig config;
        config.searchPort = 0;
        config.keyInterval = keyInterval;
        config.accounts = {{"admin", "s3cret", 0, devsim::kAllRights}};
        std::string error;
        devsim::CSimDevice* sim = server.AddDevice(config, &error);
        ASSERT_NE(sim, nullptr) << error;
        sims.push_back(sim);
        arguments << QString::number(sim->MessagePort()) << QString::number(sim->StreamPort());
    }
    const auto loop = devsim::CSimMedia::Video(320, 240, 25, 0, keyInterval);
    ASSERT_NE(loop, nullptr);
    const int groupMs = loop->keyInterval * 40;

    QProcess child;
    PrepareTestChild(child);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationDirPath() + "/record_crash_probe", arguments);
    ASSERT_TRUE(child.waitForStarted(30000));
    ASSERT_TRUE(WaitUntil([&] { return child.readAllStandardOutput().contains("recording"); }, 30000));
    // A few groups more go out from the cameras, whatever has reached the files; the kill comes in the
    // middle of a group.
    std::vector<int> sent;
    for (devsim::CSimDevice* sim : sims)
        sent.push_back(sim->LiveFramesSent(0));
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (size_t i = 0; i < sims.size(); ++i) {
                if (sims[i]->LiveFramesSent(0) < sent[i] + 4 * loop->keyInterval + loop->keyInterval / 2)
                    return false;
            }
            return true;
        },
        30000));
    const uint32_t killMs = uint32_t(CurrentStreamTime() / 1000);
    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    server.Stop();

    const QStringList files = RecordFiles(root.path());
    ASSERT_EQ(files.size(), 2);
    std::map<QString, std::vector<Bytes>> cut; // each file's frames as the kill left them
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_EQ(ReadHeader(file).indexOffset, 0u) << "cut off before its index";
        const std::vector<Bytes> frames = ReadRecordFrames(file);
        ASSERT_GE(frames.size(), size_t(3 * loop->keyInterval));
        // The camera's loop, frame after frame from the first key frame on; listen audio may follow the
        // video bytes of a frame.
        auto Video = [](const Bytes& frame) {
            return Bytes(frame.begin() + 16,
                         frame.begin() + 16 + DeviceFrameHeader::ReadU32(frame.data() + 4));
        };
        const Bytes payload0 = Video(frames[0]);
        size_t k = 0;
        while (k < loop->frames.size() && loop->frames[k] != payload0)
            ++k;
        ASSERT_LT(k, loop->frames.size());
        ASSERT_TRUE(loop->key[k]);
        uint32_t previous = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            const size_t at = (k + i) % loop->frames.size();
            ASSERT_EQ(Video(frames[i]), loop->frames[at]) << "frame " << i;
            ASSERT_EQ((frames[i][13] & 1) != 0, bool(loop->key[at])) << "frame " << i;
            const uint32_t time = DeviceFrameHeader::ReadU32(frames[i].data());
            if (i > 0)
                ASSERT_GE(time, previous) << "frame " << i;
            previous = time;
        }
        // What is lost: the group still being staged, and what had not arrived yet.
        EXPECT_LE(int64_t(killMs) - int64_t(previous), groupMs + 1000);
        cut[file] = frames;
    }

    // The next start: the record manager's recovery repairs both files and gives them their final
    // names, every frame kept.
    CSystemSettings& settings = CSystemSettings::GetInstance();
    const QString savedRoot = settings.m_localRecordDirectory;
    settings.m_localRecordDirectory = root.path();
    CRecordManager::GetInstance();
    const bool idle = WaitUntil([] { return CRecordManager::GetInstance().GetRecovery()->IsIdle(); }, 60000);
    CRecordManager::DestroyInstance();
    settings.m_localRecordDirectory = savedRoot;
    ASSERT_TRUE(idle);
    const QStringList finished = RecordFiles(root.path());
    ASSERT_EQ(finished.size(), 2);
    static const QRegularExpression finalName(QStringLiteral("/(\\d+_\\d{14})S\\d{14}E\\.rcd$"));
    for (const QString& file : finished) {
        SCOPED_TRACE(file.toStdString());
        const QRegularExpressionMatch match = finalName.match(file);
        ASSERT_TRUE(match.hasMatch()) << "a final name";
        const QString recordingName = file.left(match.capturedStart()) + "/" + match.captured(1) + ".rcd";
        ASSERT_EQ(cut.count(recordingName), 1u) << "renamed from its recording name";
        EXPECT_NE(ReadHeader(file).indexOffset, 0u) << "indexed again";
        EXPECT_TRUE(DigestVerifies(file));
        EXPECT_EQ(ReadRecordFrames(file), cut[recordingName]);
    }
}

INSTANTIATE_TEST_SUITE_P(KeyIntervals, RecordCrashTest, ::testing::Values(0, 50));

} // namespace
