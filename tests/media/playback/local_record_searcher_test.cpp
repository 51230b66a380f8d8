// The local record searcher over a temporary record root written by the program's recorder.
#include "media/devices/channel.h"
#include "media/device_fixture.h"
#include "media/playback/local_record_searcher.h"
#include "media/playback/media_sequence.h"
#include "media/recording/record_disk_monitor.h"
#include "media/recording/record_file_path.h"
#include "media/streams/stream_source.h"
#include "recorded_files.h"
#include "search_listener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

namespace {

class LocalRecordSearcherTest : public ThreadContextFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        // The monitor is a process-wide singleton, so TearDown resets its root; otherwise later
        // tests would be left with a deleted folder.
        CRecordDiskMonitor::GetInstance().SetRoot(m_root.path());
    }
    void TearDown() override { CRecordDiskMonitor::GetInstance().SetRoot(QString()); }

    // A device with channels 0 to 11.
    CChannel* Channel(const QString& deviceName, int channel) {
        // Replaces the device of an earlier call and destroys it, so a channel or searcher
        // obtained before must not be used any more.
        m_device = std::make_unique<CTestDevice>(MakeDeviceRecord(kDeviceDVR, deviceName, 12));
        return m_device->GetChannel(channel);
    }

    QString PathOf(const QString& relative) const { return m_root.path() + "/" + relative; }

    // A record file of the given span at root/relative.
    void Record(const QString& relative, uint64_t start, int seconds) {
        // A failed ASSERT leaves only this helper; the test that called it goes on.
        ASSERT_TRUE(RecordTestFile(PathOf(relative), start, seconds)) << relative.toStdString();
    }

    // Writes a link as the searcher reads it: a text file holding the target's path and a line
    // break, not a symbolic link. The folders are made first because opening a file does not
    // create them.
    void Link(const QString& relative, const QString& target) {
        const QString path = PathOf(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(target.toUtf8() + "\n");
    }

    static std::vector<RecordFileEntry> SortedByStart(std::vector<RecordFileEntry> hits) {
        // The order of the hits is not part of what is tested, so they are sorted before being
        // compared.
        std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        return hits;
    }

    QTemporaryDir m_root;
    // Holds files outside the record root, which links must not be able to reach.
    QTemporaryDir m_outside;
    std::unique_ptr<CTestDevice> m_device;
};

TEST_F(LocalRecordSearcherTest, FindsTheChannelsFilesOfTheDaysAndClipsThemToTheRange) {
    // Found: a file that began before the range, a file shorter than a second, a capital extension,
    // and through a link reaching the range's end, a file in a day outside the range.
    Record("20130501/Gate/1_20130501095000S20130501101000E.rcd", StreamTime(2013, 5, 1, 9, 50, 0), 1200);
    // Start and end are equal, yet this file is expected among the hits, unlike an empty recording
    // on a device.
    Record("20130501/Gate/1_20130501120000S20130501120000E.rcd", StreamTime(2013, 5, 1, 12, 0, 0), 0);
    Record("20130502/Gate/1_20130502083000S20130502084000E.rcd", StreamTime(2013, 5, 2, 8, 30, 0), 600);
    QFile::rename(PathOf("20130502/Gate/1_20130502083000S20130502084000E.rcd"),
                  PathOf("20130502/Gate/1_20130502083000S20130502084000E.RCD"));
    // Recorded on 2 May but stored under 3 May, a day the search does not visit, so only the link
    // below leads to it.
    Record("20130503/Gate/1_20130502085000S20130502091000E.rcd", StreamTime(2013, 5, 2, 8, 50, 0), 1200);
    Link("20130502/Gate/1_20130502085000S20130502235959E.rln",
         PathOf("20130503/Gate/1_20130502085000S20130502091000E.rcd"));
    // Not found: another channel, day folders of 7 and 9 characters, a folder named in other case, a
    // link ending before the range does, a link out of the root, a file after the range.
    Record("20130501/Gate/11_20130501110000S20130501111000E.rcd", StreamTime(2013, 5, 1, 11, 0, 0), 600);
    // Both this folder name and the nine-character one below resemble 20130501 closely enough to
    // pass a loose prefix or number check.
    Record("2013051/Gate/1_20130501130000S20130501131000E.rcd", StreamTime(2013, 5, 1, 13, 0, 0), 60);
    Record("201305011/Gate/1_20130501140000S20130501141000E.rcd", StreamTime(2013, 5, 1, 14, 0, 0), 60);
    // This needs a file system that tells case apart; on others the file would land in the Gate
    // folder itself.
    Record("20130501/gate/1_20130501150000S20130501151000E.rcd", StreamTime(2013, 5, 1, 15, 0, 0), 60);
    // It names the same file as the good link, but the end in its own name is 08:59, before the
    // range ends at 09:00.
    Link("20130502/Gate/1_20130502080000S20130502085900E.rln",
         PathOf("20130503/Gate/1_20130502085000S20130502091000E.rcd"));
    // Its time, 07:00 on 2 May, lies within the range, and the name of its link reaches past the
    // range, so only its place outside the root rules it out.
    ASSERT_TRUE(RecordTestFile(m_outside.path() + "/x.rcd", StreamTime(2013, 5, 2, 7, 0, 0), 60));
    Link("20130502/Gate/1_20130502070000S20130502235959E.rln", m_outside.path() + "/x.rcd");
    Record("20130502/Gate/1_20130502100000S20130502101000E.rcd", StreamTime(2013, 5, 2, 10, 0, 0), 60);

    CLocalRecordSearcher* searcher = Channel("Gate", 1)->GetLocalRecordSearcher();
    ASSERT_NE(searcher, nullptr);
    CSearchLog log;
    // The range runs from 10:00 on 1 May to 09:00 on 2 May, so two day folders are searched; -1
    // twice sets no filter.
    searcher->Search(&log, -1, -1, At(2013, 5, 1, 10, 0, 0), At(2013, 5, 2, 9, 0, 0));
    EXPECT_EQ(log.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kFinished});

    const auto size = [&](const char* relative) { return uint64_t(QFileInfo(PathOf(relative)).size()); };
    struct Expected {
        COleDateTime start;
        COleDateTime end;
        uint64_t size;
    };
    // A clipped hit gets the share of the file size that matches its share of the time. The first
    // file runs from 09:50 to 10:10 and the range starts at 10:00, so 10 of 20 minutes remain and
    // half the size. The linked file is halved in the same way at the other end.
    const Expected expected[] = {
        {At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 10, 0),
         size("20130501/Gate/1_20130501095000S20130501101000E.rcd") / 2},
        {At(2013, 5, 1, 12, 0, 0), At(2013, 5, 1, 12, 0, 0),
         size("20130501/Gate/1_20130501120000S20130501120000E.rcd")},
        {At(2013, 5, 2, 8, 30, 0), At(2013, 5, 2, 8, 40, 0),
         size("20130502/Gate/1_20130502083000S20130502084000E.RCD")},
        {At(2013, 5, 2, 8, 50, 0), At(2013, 5, 2, 9, 0, 0),
         size("20130503/Gate/1_20130502085000S20130502091000E.rcd") / 2},
    };
    const std::vector<RecordFileEntry> hits = SortedByStart(log.hits);
    ASSERT_EQ(hits.size(), std::size(expected));
    for (size_t i = 0; i < hits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hits[i].start, expected[i].start);
        EXPECT_EQ(hits[i].end, expected[i].end);
        EXPECT_EQ(hits[i].size, expected[i].size);
        EXPECT_EQ(hits[i].recordType, 3);
        EXPECT_EQ(hits[i].eventType, 0);
        // Unlike hits from a device, local ones carry a path, and it has to lead to an existing
        // file.
        EXPECT_TRUE(QFileInfo(hits[i].path).isFile());
    }

    CMediaStreamSource* result = searcher->GetResultSequence();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetStreamType(), kStreamLocalRecord);
    EXPECT_EQ(result->GetFrameFormat(), kFrameFormatDevice);
    result->Release();
}

TEST_F(LocalRecordSearcherTest, DeviceFolderIsTheNameAsTheRecorderMapsIt) {
    // Used unchanged in a path, this name would climb out of Gate and end in North beside it,
    // where the second recording is placed as a decoy.
    const QString name = QStringLiteral("Gate/../North");
    // Recorder and searcher must map the name in the same way, or recordings would be written to
    // one folder and looked for in another. Without a slash, the result stays a single folder
    // level.
    const QString folder = MakeRecordPathComponent(name);
    ASSERT_FALSE(folder.contains('/'));
    Record("20130501/" + folder + "/0_20130501100000S20130501101000E.rcd", StreamTime(2013, 5, 1, 10, 0, 0),
           600);
    // What the raw name would reach.
    Record("20130501/North/0_20130501110000S20130501111000E.rcd", StreamTime(2013, 5, 1, 11, 0, 0), 600);

    CSearchLog log;
    Channel(name, 0)->GetLocalRecordSearcher()->Search(&log, -1, -1, At(2013, 5, 1, 0, 0, 0),
                                                       At(2013, 5, 1, 23, 0, 0));
    // Only the recording at 10:00 may appear; a hit at 11:00 would mean that the raw name was
    // followed.
    ASSERT_EQ(log.hits.size(), 1u);
    EXPECT_EQ(log.hits[0].start, At(2013, 5, 1, 10, 0, 0));
    EXPECT_EQ(log.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kFinished});
}

TEST_F(LocalRecordSearcherTest, BadFilesAndLinksAreSkipped) {
    Record("20130501/Gate/2_20130501100000S20130501101000E.rcd", StreamTime(2013, 5, 1, 10, 0, 0), 600);
    // Not a record file; a link to nothing; a link whose text is not a path; a name of an impossible
    // date; a link through a symbolic link that leaves the root.
    QDir().mkpath(PathOf("20130501/Gate"));
    // The name is well formed and in range, so the file can be rejected only by reading its
    // content.
    QFile junk(PathOf("20130501/Gate/2_20130501110000S20130501111000E.rcd"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    // The names of these links end at 23:59:59, after the range ends at 23:00, so they are not
    // passed over for their names and their targets have to be examined.
    Link("20130501/Gate/2_20130501120000S20130501235959E.rln", PathOf("20130501/Gate/missing.rcd"));
    Link("20130501/Gate/2_20130501130000S20130501235959E.rln", QStringLiteral("\x01\x02"));
    // The content is a copy of the good recording, so only the day 32 in the name can keep it out.
    QFile::copy(PathOf("20130501/Gate/2_20130501100000S20130501101000E.rcd"),
                PathOf("20130501/Gate/2_20130532100000S20130532101000E.rcd"));
    ASSERT_TRUE(RecordTestFile(m_outside.path() + "/y.rcd", StreamTime(2013, 5, 1, 14, 0, 0), 60));
    // The path of this symbolic link is inside the root while its target is outside. Comparing
    // path text would accept it; the link has to be resolved first.
    ASSERT_TRUE(QFile::link(m_outside.path() + "/y.rcd", PathOf("20130501/escape.rcd")));
    Link("20130501/Gate/2_20130501140000S20130501235959E.rln", PathOf("20130501/escape.rcd"));

    CSearchLog log;
    Channel("Gate", 2)->GetLocalRecordSearcher()->Search(&log, -1, -1, At(2013, 5, 1, 0, 0, 0),
                                                         At(2013, 5, 1, 23, 0, 0));
    // The good recording is still found, so a bad neighbour is skipped without ending the search.
    ASSERT_EQ(log.hits.size(), 1u);
    EXPECT_EQ(log.hits[0].start, At(2013, 5, 1, 10, 0, 0));
}

TEST(LocalRecordFileNameTest, NamesAreParsedByKind) {
    struct Case {
        const char* name;
        int kind;
    };
    // The extension decides between record and link, whatever its case. A name without an end
    // time, or with a letter among the digits, is neither.
    const Case cases[] = {
        {"1_20130501095000S20130501101000E.rcd", CLocalRecordSearcher::kNameRecord},
        {"1_20130501095000S20130501101000E.RcD", CLocalRecordSearcher::kNameRecord},
        {"12_20130501095000S20130501101000E.rln", CLocalRecordSearcher::kNameLink},
        {"1_20130501095000S20130501101000E.avi", CLocalRecordSearcher::kNameOther},
        {"1_20130501095000.rcd", CLocalRecordSearcher::kNameOther},
        {"1_2013050109500xS20130501101000E.rcd", CLocalRecordSearcher::kNameOther},
    };
    for (const Case& c : cases) {
        COleDateTime start;
        COleDateTime end;
        EXPECT_EQ(CLocalRecordSearcher::ParseRecordFileName(QString::fromLatin1(c.name), &start, &end),
                  c.kind)
            << c.name;
        // The times are compared only for names that were recognised; for the others the test
        // expects nothing of them.
        if (c.kind != CLocalRecordSearcher::kNameOther) {
            EXPECT_EQ(start, At(2013, 5, 1, 9, 50, 0));
            EXPECT_EQ(end, At(2013, 5, 1, 10, 10, 0));
        }
    }
    COleDateTime start;
    COleDateTime end;
    // Day 32 fits the digit pattern, so the name still counts as a record and only the status of
    // the date shows the problem. A caller must therefore check the dates as well as the kind.
    EXPECT_EQ(CLocalRecordSearcher::ParseRecordFileName("1_20130532095000S20130501101000E.rcd", &start, &end),
              CLocalRecordSearcher::kNameRecord);
    EXPECT_NE(start.GetStatus(), COleDateTime::valid);
}

} // namespace
