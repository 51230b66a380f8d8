// The record manager on the live streams of a simulated device over loopback.
#include "app/config_database.h"
#include "app/last_error.h"
#include "app/message.h"
#include "app/stop_signals.h"
#include "app/system_settings.h"
#include "media/corvia_device_fixture.h"
#include "media/devices/channel.h"
#include "media/recording/qor_file_reader.h"
#include "media/recording/record_file_path.h"
#include "media/recording/record_manager.h"
#include "media/recording/record_recovery.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/writer/tapelo.h"
#include "record_test_files.h"
#include "ui/appearance_manager.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

class RecordManagerTest : public CorviaDeviceFixture {
protected:
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        Tapelo_init();
        // As the program does: a write past a file-size limit fails with EFBIG.
        IgnoreFileSizeSignal();
        Context().SetActive(true);
        CSystemSettings& settings = CSystemSettings::GetInstance();
        m_savedRoot = settings.m_localRecordDirectory;
        settings.m_localRecordDirectory = m_dir.path() + "/record";
        QSqlQuery q;
        ASSERT_TRUE(
            CConfigDatabase::GetInstance().Execute("SELECT IFNULL(MAX(rowid), 0) FROM operate_log", q));
        ASSERT_TRUE(q.next());
        m_logStart = q.value(0).toLongLong();
    }
    void TearDown() override {
        CRecordManager::DestroyInstance();
        CSystemSettings::GetInstance().m_localRecordDirectory = m_savedRoot;
        CorviaDeviceFixture::TearDown();
    }

    QStringList RecordFiles(const char* pattern = "*.rcd") const {
        QStringList files;
        QDirIterator it(m_dir.path() + "/record", {pattern}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }

    // Recording until the first file holds two key frames (one a second).
    bool WaitForRecordedSeconds() {
        return WaitUntil(
            [&] {
                const QStringList files = RecordFiles();
                return !files.isEmpty() && QFileInfo(files.first()).size() > 0 && m_clock.elapsed() > 2500;
            },
            20000);
    }

    // A finished file: final name, index, a digest that verifies, and frames that read back.
    static void ExpectFinished(const QString& path) {
        EXPECT_TRUE(
            QFileInfo(path).fileName().contains(QRegularExpression("^[0-9]+_[0-9]{14}S[0-9]{14}E\\.rcd$")))
            << path.toStdString();
        const std::vector<uint8_t> bytes = ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 128u);
        QorFileHeader h;
        h.Read(bytes.data());
        EXPECT_NE(h.indexOffset, 0u);
        EXPECT_EQ(h.fileLength, bytes.size());
        const QByteArray md5 = QCryptographicHash::hash(
            QByteArrayView(reinterpret_cast<const char*>(bytes.data()) + 128, qsizetype(bytes.size() - 128)),
            QCryptographicHash::Md5);
        EXPECT_EQ(std::string(h.digest.begin(), h.digest.end()), md5.toHex().toStdString());
        QorFileReader reader(QorFileAnalyse_create(0));
        ASSERT_EQ(reader.Open(path), 0);
        std::vector<uint8_t> buffer(1 << 20);
        EXPECT_GT(reader.ReadFirstIFrame(buffer.data(), int(buffer.size())), 0);
        EXPECT_GT(reader.ReadNextFrame(buffer.data(), int(buffer.size())), 0);
        reader.Release();
    }

    static bool Marked(CChannel* channel) { return (channel->GetStateWord() & 1) != 0; }

    // Every folder and file under a folder, a path a line.
    static std::string TreeOf(const QString& folder) {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next();
        entries.sort();
        return entries.join('\n').toStdString();
    }

    // The operation log's lines since the test began (texts are their language keys in tests), with
    // their channel numbers.
    std::vector<std::pair<QString, int>> OperateLog() const {
        std::vector<std::pair<QString, int>> lines;
        QSqlQuery q;
        EXPECT_TRUE(CConfigDatabase::GetInstance().Execute(
            "SELECT Description, Channel_No FROM operate_log WHERE rowid > ? ORDER BY rowid", q,
            {m_logStart}));
        while (q.next())
            lines.emplace_back(q.value(0).toString(), q.value(1).toInt());
        return lines;
    }
    // A task that ended on its own: a failed stop entry with the reason.
    static QString FailedStop(const QString& reason) {
        return QStringLiteral("ID_String_log_stop_record ID_string_log_operate_failed:") + reason;
    }

    QTemporaryDir m_dir;
    QString m_savedRoot;
    QElapsedTimer m_clock;
    qlonglong m_logStart = 0;
};

TEST_F(RecordManagerTest, TwoRequestsShareOneTaskAndTheFileIsFinishedAtTheLastStop) {
    CCorvia20Device* device = OnlineDevice(StartSimDevice());
    ASSERT_NE(device, nullptr);
    CChannel* channel = device->GetChannel(0);
    CRecordManager& manager = CRecordManager::GetInstance();
    m_clock.start();
    ASSERT_TRUE(manager.StartRecord(channel));
    ASSERT_TRUE(manager.StartRecord(channel));
    EXPECT_TRUE(Marked(channel));
    ASSERT_TRUE(WaitForRecordedSeconds());
    const QStringList recording = RecordFiles();
    ASSERT_EQ(recording.size(), 1);
    EXPECT_TRUE(IsRecordFileInUse(recording.first())) << "the recorder holds its file";
    EXPECT_TRUE(recording.first().contains("/camera/0_")) << recording.first().toStdString();

    manager.StopRecord(channel);
    EXPECT_TRUE(manager.IsRecording(channel));
    EXPECT_TRUE(Marked(channel));
    manager.StopRecord(channel);
    EXPECT_FALSE(manager.IsRecording(channel));
    EXPECT_FALSE(Marked(channel));
    const QStringList files = RecordFiles();
    ASSERT_EQ(files.size(), 1);
    ExpectFinished(files.first());
    manager.StopRecord(channel); // no task: nothing happens
}

TEST_F(RecordManagerTest, NoSpaceDeviceDeletionAndExitEachFinishEveryFile) {
    CCorvia20Device* device = OnlineDevice(StartSimDevice(kDeviceDVR, 3));
    ASSERT_NE(device, nullptr);
    CRecordManager& manager = CRecordManager::GetInstance();
    m_clock.start();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(manager.StartRecord(device->GetChannel(i)));
    ASSERT_TRUE(WaitUntil([&] { return RecordFiles().size() == 3 && m_clock.elapsed() > 2500; }, 20000));

    // No space: every task ends, its mark cleared.
    manager.OnSystemMessage(CSystemMessage(CSystemMessage::kNoRecordDrive));
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(manager.IsRecording(device->GetChannel(i)));
        EXPECT_FALSE(Marked(device->GetChannel(i)));
    }
    QStringList files = RecordFiles();
    ASSERT_EQ(files.size(), 3);
    for (const QString& f : files)
        ExpectFinished(f);
    const std::vector<std::pair<QString, int>> ended = {{FailedStop("ID_string_record_disk_full"), 0},
                                                        {FailedStop("ID_string_record_disk_full"), 1},
                                                        {FailedStop("ID_string_record_disk_full"), 2}};
    auto logged = OperateLog();
    std::sort(logged.begin(), logged.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    EXPECT_EQ(logged, ended);

    // The device goes: its tasks end first.
    for (const QString& f : files)
        QFile::remove(f);
    m_clock.restart();
    ASSERT_TRUE(manager.StartRecord(device->GetChannel(1)));
    ASSERT_TRUE(WaitForRecordedSeconds());
    manager.OnDeviceMessage(CDeviceMessage(nullptr, CDeviceMessage::kDeviceDeleting, nullptr, device));
    EXPECT_FALSE(manager.IsRecording(device->GetChannel(1)));
    files = RecordFiles();
    ASSERT_EQ(files.size(), 1);
    ExpectFinished(files.first());

    // Exit while recording.
    QFile::remove(files.first());
    m_clock.restart();
    ASSERT_TRUE(manager.StartRecord(device->GetChannel(2)));
    ASSERT_TRUE(WaitForRecordedSeconds());
    CRecordManager::DestroyInstance();
    files = RecordFiles();
    ASSERT_EQ(files.size(), 1);
    ExpectFinished(files.first());
    EXPECT_EQ(OperateLog().size(), ended.size()) << "a device deleted or the program ending fails nothing";
}

// A record folder that takes no file fails the start itself, with the reason in the user's language:
// the folder that could not be made, or the file, and the system's error text. The folders the start
// made are gone again, one that was there before stays with what it holds.
TEST_F(RecordManagerTest, AStartWhoseFileCannotBeMadeFailsAtOnceAndLeavesNoFolder) {
    CCorvia20Device* device = OnlineDevice(StartSimDevice());
    ASSERT_NE(device, nullptr);
    CChannel* channel = device->GetChannel(0);
    CRecordManager& manager = CRecordManager::GetInstance();
    const QString root = m_dir.path() + "/record";
    const QString today = root + "/" + COleDateTime::GetCurrentTime().Format("%Y%m%d");
    WriteFileBytes(m_dir.path() + "/file", {1});
    enum class Day { kNone, kFolderWithAFile, kAFile };
    struct Case {
        const char* what;
        const char* root; // under the test folder
        rlim_t limit;
        Day day;
        const char* key;
        QString named; // the path the reason names (for a file: the folder it lies under)
        int error;
    } cases[] = {
        {"a file where the record root's folder should be", "/file/record", RLIM_INFINITY, Day::kNone,
         "ID_string_create_record_folder_failed", m_dir.path() + "/file", EEXIST},
        {"a file where the day folder should be", "/record", RLIM_INFINITY, Day::kAFile,
         "ID_string_create_record_folder_failed", today, EEXIST},
        {"no header fits, nothing there", "/record", 64, Day::kNone, "ID_string_open_record_file_failed",
         today + "/", EFBIG},
        {"no header fits, the day folder there", "/record", 64, Day::kFolderWithAFile,
         "ID_string_open_record_file_failed", today + "/", EFBIG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir(root).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(root));
        if (c.day == Day::kFolderWithAFile) {
            ASSERT_TRUE(QDir().mkpath(today));
            WriteFileBytes(today + "/notes", {1});
        } else if (c.day == Day::kAFile) {
            WriteFileBytes(today, {1});
        }
        CSystemSettings::GetInstance().m_localRecordDirectory = m_dir.path() + c.root;
        const std::string before = TreeOf(m_dir.path());
        bool started;
        {
            ScopedFileSizeLimit limit(c.limit);
            ASSERT_TRUE(limit.IsSet());
            started = manager.StartRecord(channel);
        }
        EXPECT_FALSE(started);
        // The language's text (its key here, where no language is loaded), then what failed.
        const QString reason = GetLastErrorText();
        const QString systemText = QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(strerror(c.error)));
        const QString expected = AppText(c.key) + ' ' + c.named;
        if (c.named.endsWith('/')) // the file's name holds the time
            EXPECT_TRUE(reason.startsWith(expected) && reason.endsWith(systemText)) << reason.toStdString();
        else
            EXPECT_EQ(expected + systemText, reason);
        EXPECT_FALSE(manager.IsRecording(channel));
        EXPECT_FALSE(Marked(channel));
        EXPECT_EQ(TreeOf(m_dir.path()), before);
    }
    EXPECT_TRUE(OperateLog().empty()) << "the caller logs the failed start";

    // Once the folder takes files again, the same channel records.
    m_clock.start();
    ASSERT_TRUE(manager.StartRecord(channel)) << GetLastErrorText().toStdString();
    ASSERT_TRUE(WaitForRecordedSeconds());
    manager.StopRecord(channel);
    const QStringList files = RecordFiles();
    ASSERT_EQ(files.size(), 1);
    ExpectFinished(files.first());
}

// The disk fills between the start and the first key frame: the file cannot be made then, the task
// ends, and the folders made for the file go with it.
TEST_F(RecordManagerTest, AFileThatCannotBeMadeAtTheFirstKeyFrameLeavesNoFolder) {
    CCorvia20Device* device = OnlineDevice(StartSimDevice());
    ASSERT_NE(device, nullptr);
    CChannel* channel = device->GetChannel(0);
    CRecordManager& manager = CRecordManager::GetInstance();
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/record"));
    const std::string before = TreeOf(m_dir.path());
    ASSERT_TRUE(manager.StartRecord(channel)) << GetLastErrorText().toStdString();
    // The first key frame is handled on this thread, so not before the wait below.
    ScopedFileSizeLimit limit(64);
    ASSERT_TRUE(limit.IsSet());
    const bool ended = WaitUntil([&] { return !manager.IsRecording(channel); }, 20000);
    limit.Release();
    ASSERT_TRUE(ended);
    EXPECT_FALSE(Marked(channel));
    EXPECT_EQ(TreeOf(m_dir.path()), before);
}

// The disk refuses the recording's writes past 256 KiB, as a full disk would: the task ends, its file
// finished at once within the limit, under its final name.
TEST_F(RecordManagerTest, FailedWriteEndsTheTaskWithItsFileFinished) {
    CCorvia20Device* device = OnlineDevice(StartSimDevice());
    ASSERT_NE(device, nullptr);
    CChannel* channel = device->GetChannel(0);
    CRecordManager& manager = CRecordManager::GetInstance();
    constexpr rlim_t kLimit = 256 * 1024;
    ScopedFileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.IsSet());
    const bool started = manager.StartRecord(channel);
    const bool ended = started && WaitUntil([&] { return !manager.IsRecording(channel); }, 60000);
    limit.Release();
    ASSERT_TRUE(started);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(Marked(channel));
    const auto logged = OperateLog();
    ASSERT_EQ(logged.size(), 1u);
    // The reason in the user's language (its key here, where no language is loaded), with the system's
    // error text.
    EXPECT_EQ(logged[0].first, FailedStop(AppText("ID_string_write_record_file_failed") + " (File too large)"));

    const QStringList files = RecordFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_LE(QFileInfo(files.first()).size(), qint64{kLimit});
    ExpectFinished(files.first());
    EXPECT_GT(ReadRecordFrames(files.first()).size(), 1u);
}

} // namespace
