/*
 * Tests how CRecordDiskMonitor frees space, on a made-up record root whose free space is computed
 * from the number of day folders left. OnTimer reads the free space, calls the make-room callback
 * while there is too little, and reports the outcome as a system message, which SystemMessages
 * collects. The callback is RecycleOldestRecordDay with the monitor's own delete function, so a
 * test can swap the space figures or the deletion and leave the rest as it is. The last two tests
 * do without the fixture and use folders of their own.
 */
#include "media/recording/record_disk_monitor.h"
#include "record_test_files.h"

#include "app/message.h"
#include "app/message_receiver.h"
#include "support/thread_context_fixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

class SystemMessages : public CMonitorMessageReceiver {
public:
    void OnSystemMessage(const CSystemMessage& message) override { kinds.push_back(message.m_kind); }
    std::vector<int> kinds;
};

// A record root with the day folders of January to March 2024 (a device folder and a file in each)
// and entries the recycler must never touch.
class RecordDiskMonitorTest : public ThreadContextFixture {
protected:
    RecordDiskMonitorTest() {
        m_root = m_dir.path() + "/record";
        // January to March 2024 is 31 + 29 + 31 = 91 days, the count that the free-space function
        // starts from.
        for (QDate d(2024, 1, 1); d <= m_today; d = d.addDays(1))
            MakeDay(d.toString("yyyyMMdd"));
        QDir().mkpath(m_root + "/2024013/Cam");
        Touch(m_root + "/202401_notes.txt");
        QDir().mkpath(m_outside.path() + "/kept/Cam");
        Touch(m_outside.path() + "/kept/Cam/1_20231231000000.rcd");
        QFile::link(m_outside.path() + "/kept", m_root + "/20231231");
        // A recorder still writes the oldest day's file.
        m_busy = open(QFile::encodeName(m_root + "/20240101/Cam/1_20240101000000.rcd").constData(), O_RDONLY);
        flock(m_busy, LOCK_EX);

        Context().SetActive(true);
        m_messages.Subscribe(&Context().GetReceiverList(kSystemMessageClass));
        m_monitor.SetRoot(m_root);
        // The space follows the folders: 91 days give 100 MiB, 90 give 250, 89 give 400 and 88
        // give 550.
        m_monitor.SetFreeSpaceFunction([this](const QString& path, uint64_t* freeBytes, uint64_t* total) {
            if (path != m_root)
                return false;
            // Each day deleted frees 150 MiB over the 100 MiB there were.
            *freeBytes = 100 * kMiB + 150 * kMiB * (91 - static_cast<uint64_t>(Days().size()));
            *total = 100000 * kMiB;
            return true;
        });
        m_monitor.SetMakeRoomCallback(
            [](void* self) {
                auto* test = static_cast<RecordDiskMonitorTest*>(self);
                return RecycleOldestRecordDay(test->m_root, test->m_today,
                                              test->m_monitor.GetDeleteFunction());
            },
            this);
    }
    ~RecordDiskMonitorTest() override {
        m_messages.Unsubscribe();
        close(m_busy);
    }

    void MakeDay(const QString& name) {
        QDir().mkpath(m_root + "/" + name + "/Cam");
        Touch(m_root + "/" + name + "/Cam/1_" + name + "000000.rcd");
    }
    static void Touch(const QString& path) { WriteFileBytes(path, {1, 2, 3}); }
    // Lists the real day folders, oldest first, since yyyyMMdd names sort by date. The length
    // check leaves out 2024013 and the link check 20231231.
    QStringList Days() const {
        QStringList days;
        for (const QString& name : QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            if (name.size() == 8 && !QFileInfo(m_root + "/" + name).isSymLink())
                days << name;
        return days;
    }

    QTemporaryDir m_dir;
    QTemporaryDir m_outside;
    QString m_root;
    QDate m_today{2024, 3, 31};
    int m_busy = -1;
    SystemMessages m_messages;
    CRecordDiskMonitor m_monitor;
};

// 1 January is locked and passed over, so 2, 3 and 4 January go: 400 MiB after two is still too
// little, 550 after the third is enough, and 88 of 91 folders remain.
TEST_F(RecordDiskMonitorTest, OldestDaysGoOneAtATimeOnlyAsFarAsNeeded) {
    m_monitor.OnTimer();
    EXPECT_EQ(m_messages.kinds, std::vector<int>{CSystemMessage::kRecordDriveOk});
    EXPECT_EQ(m_monitor.GetChosenDrive(), 0);
    EXPECT_EQ(m_monitor.GetDrives()[0].freeBytes, 550 * kMiB);
    const QStringList days = Days();
    ASSERT_EQ(days.size(), 88);
    EXPECT_EQ(days.front(), "20240101") << "a file a recorder holds keeps its day";
    EXPECT_EQ(days[1], "20240105") << "2, 3 and 4 January went, nothing more";
    EXPECT_TRUE(QFile::exists(m_root + "/202401_notes.txt"));
    EXPECT_TRUE(QDir(m_root + "/2024013/Cam").exists());
    EXPECT_TRUE(QFile::exists(m_outside.path() + "/kept/Cam/1_20231231000000.rcd"));
    EXPECT_TRUE(QFileInfo(m_root + "/20231231").isSymLink());

    m_monitor.OnTimer();
    EXPECT_EQ(m_messages.kinds.size(), 1u) << "a drive that still qualifies sends nothing";
}

TEST_F(RecordDiskMonitorTest, NothingLeftToFreeStopsRecordingAndKeepsTodayAndTheBusyDay) {
    // The figure does not rise with deletions, so the loop ends because no day is left that may
    // go, not because there is room.
    m_monitor.SetFreeSpaceFunction([](const QString&, uint64_t* freeBytes, uint64_t* total) {
        *freeBytes = 10 * kMiB;
        *total = 1000 * kMiB;
        return true;
    });
    m_monitor.OnTimer();
    EXPECT_EQ(m_messages.kinds, std::vector<int>{CSystemMessage::kNoRecordDrive});
    EXPECT_EQ(Days(), QStringList({"20240101", "20240331"}));
    EXPECT_TRUE(QFile::exists(m_root + "/202401_notes.txt"));
    EXPECT_TRUE(QFile::exists(m_outside.path() + "/kept/Cam/1_20231231000000.rcd"));
}

// A day that cannot be deleted would be picked again and again, so the first failure must end the
// loop: one call, and all 91 folders are still there.
TEST_F(RecordDiskMonitorTest, FailedDeletionEndsTheLoop) {
    int calls = 0;
    m_monitor.SetDeleteFunction([&](const QString&) {
        ++calls;
        return false;
    });
    m_monitor.OnTimer();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_messages.kinds, std::vector<int>{CSystemMessage::kNoRecordDrive});
    EXPECT_EQ(Days().size(), 91);
}

TEST(RecordDayFolder, OnlyRealFoldersNamedByAValidDate) {
    QTemporaryDir dir;
    for (const char* name : {"20240229", "20230229", "2024013", "202401301", "2024-1-3", "20241301"})
        QDir().mkpath(dir.path() + "/" + name);
    WriteFileBytes(dir.path() + "/20240101", {1});
    // The target is a valid day folder, so what rules this name out is that it is a link.
    QFile::link(dir.path() + "/20240229", dir.path() + "/20240228");
    struct Case {
        const char* name;
        bool day;
    } cases[] = {{"20240229", true},  {"20230229", false}, {"2024013", false},  {"202401301", false},
                 {"2024-1-3", false}, {"20241301", false}, {"20240101", false}, {"20240228", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsRecordDayFolder(dir.path(), c.name), c.day) << c.name;
}

// No free-space function is set here, so the figures come from the real file system. The root does
// not exist, so they must be taken from a folder above it.
TEST(RecordDiskMonitor, ReadsTheFileSystemOfARootNotMadeYet) {
    QTemporaryDir dir;
    CRecordDiskMonitor monitor;
    monitor.SetRoot(dir.path() + "/not/yet/record/");
    monitor.Refresh();
    EXPECT_GT(monitor.GetDrives()[0].totalBytes, 0u);
    EXPECT_GT(monitor.GetDrives()[0].freeBytes, 0u);
}

} // namespace
