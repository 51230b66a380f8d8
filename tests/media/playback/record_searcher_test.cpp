// The record searcher base through a searcher made here.
#include "app/database_test_support.h"
#include "app/last_error.h"
#include "app/system_settings.h"
#include "media/devices/channel.h"
#include "media/device_fixture.h"
#include "media/playback/media_sequence.h"
#include "media/streams/stream_source.h"
#include "search_listener.h"
#include "support/wait_until.h"
#include "ui/appearance_manager.h"

namespace {

// A searcher that runs until the test ends it, with hits the test hands in.
class CScriptedSearcher : public CRecordSearcher {
public:
    CScriptedSearcher(CChannel* channel, int answer)
        : CRecordSearcher(channel, nullptr, nullptr, 0, kStreamDevicePlayback), m_answer(answer) {}
    // The answer given to the constructor is the outcome of every start. On failure the error text
    // is set before returning, so it is in place when the base class writes its log row; the
    // failed-start test finds it at the row's end.
    int StartSearch(int timeoutMs) override {
        startTimeouts.push_back(timeoutMs);
        if (m_answer == kStateFailed)
            GetLastErrorText() = QStringLiteral("no way");
        return m_answer;
    }
    void CancelSearch() override { ++cancels; }
    // Hands the base a hit as a real search would. The formats are optional and default to null,
    // which stands for a hit that brings no format of its own.
    void Hit(const RecordFileEntry& hit, const StreamInfo* video = nullptr,
             const AudioFormat* audio = nullptr) {
        AddResult(video, hit, kFrameFormatDevice, audio);
    }
    void Finish() { FinishSearch(); }

    std::vector<int> startTimeouts;
    int cancels = 0;

private:
    int m_answer;
};

// The default size of 1000 makes sums easy to read: two accepted hits give 2000.
RecordFileEntry Hit(const COleDateTime& start, const COleDateTime& end, uint64_t size = 1000) {
    RecordFileEntry hit;
    hit.start = start;
    hit.end = end;
    hit.size = size;
    hit.recordType = 3;
    return hit;
}

class RecordSearcherTest : public ThreadContextFixture {
protected:
    // The language is applied before any search because LogRows compares description texts; if it
    // cannot be applied, the assertion ends the test here rather than at a puzzling row count.
    void SetUp() override {
        // The log lines are the English texts.
        CSystemSettings::GetInstance().SetLanguage("en-US");
        CAppearanceManager& appearance = CAppearanceManager::GetInstance();
        appearance.LoadLanguages(QStringLiteral("Language.so"));
        ASSERT_TRUE(appearance.ApplyLanguage());
    }
    // The device is made on first use and kept in the fixture, so the channel outlives the
    // searcher, which is a local of the test body.
    CChannel* Channel() {
        if (!m_device)
            m_device = std::make_unique<CTestDevice>(MakeDeviceRecord(kDeviceIPCamera, "Gate", 1));
        return m_device->GetChannel(0);
    }
    // The appended % makes this a prefix match, so whatever follows the text in the description
    // does not matter.
    int LogRows(const char* text) {
        return dbtest::QueryInt("SELECT COUNT(*) FROM operate_log WHERE Description LIKE ?",
                                {QString::fromLatin1(text) + "%"});
    }

    std::unique_ptr<CTestDevice> m_device;
};

TEST_F(RecordSearcherTest, RunningSearchTakesHitsInsideTheQueryAndGivesTheFirstFormatsToItsSource) {
    CScriptedSearcher searcher(Channel(), CRecordSearcher::kStateRunning);
    CSearchLog log;
    searcher.Search(&log, -1, 0, At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 12, 0, 0));
    EXPECT_EQ(searcher.GetState(), CRecordSearcher::kStateRunning);
    EXPECT_EQ(searcher.startTimeouts, std::vector<int>{CRecordSearcher::kSearchTimeoutMs});

    StreamInfo video{0, 8, 0, 0, 1, 0};
    AudioFormat audio{1, 16000, 16, 0, 10, 0};
    searcher.Hit(Hit(At(2013, 5, 1, 9, 59, 59), At(2013, 5, 1, 10, 30, 0)), &video, &audio); // a second early
    searcher.Hit(Hit(At(2013, 5, 1, 11, 30, 0), At(2013, 5, 1, 12, 0, 1)));                  // a second late
    searcher.Hit(Hit(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 30, 0)), &video, &audio);
    // Offered after the first format was taken: the resolution read below must still be 8, not 2.
    StreamInfo other{0, 2, 0, 0, 2, 1};
    searcher.Hit(Hit(At(2013, 5, 1, 11, 0, 0), At(2013, 5, 1, 12, 0, 0)), &other);
    // Two of the four hits remain. They start exactly at 10:00:00 and end exactly at 12:00:00, so
    // both ends of the query are inclusive.
    ASSERT_EQ(log.hits.size(), 2u);
    EXPECT_EQ(log.hits[0].start, At(2013, 5, 1, 10, 0, 0));

    CMediaStreamSource* result = searcher.GetResultSequence();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetStreamType(), kStreamDevicePlayback);
    EXPECT_EQ(result->GetStreamInfo().resolution, 8);
    EXPECT_EQ(result->GetAudioFormatA().sampleRate, 16000);
    // The range is wider than the query on purpose: a refused hit that had slipped into the
    // sequence would raise the sum above 2 x 1000.
    EXPECT_EQ(result->GetSequence()->GetSizeInRange(At(2013, 5, 1, 9, 0, 0), At(2013, 5, 1, 13, 0, 0)),
              2000u);

    searcher.Finish();
    EXPECT_EQ(log.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kFinished});
    EXPECT_EQ(searcher.GetState(), CRecordSearcher::kStateFinished);
    EXPECT_EQ(LogRows("Search device recordings"), 1);
    // The listener keeps the source it took; a new search starts a new one.
    searcher.Search(&log, -1, 0, At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 12, 0, 0));
    CMediaStreamSource* second = searcher.GetResultSequence();
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(result->GetSequence()->GetSizeInRange(At(2013, 5, 1, 9, 0, 0), At(2013, 5, 1, 13, 0, 0)),
              2000u);
    // The reference obtained from GetResultSequence belongs to the caller, even after the searcher
    // has moved on to a new search.
    result->Release();
}

TEST_F(RecordSearcherTest, NewSearchCancelsTheRunningOneWhoseListenerHearsNothingMore) {
    CScriptedSearcher searcher(Channel(), CRecordSearcher::kStateRunning);
    CSearchLog first;
    CSearchLog second;
    searcher.Search(&first, -1, 0, At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 12, 0, 0));
    searcher.Search(&second, -1, 0, At(2013, 5, 2, 10, 0, 0), At(2013, 5, 2, 12, 0, 0));
    EXPECT_EQ(searcher.cancels, 1);
    // This hit lies on 2 May, inside the second query only. If the first query were still in
    // force, it would be dropped.
    searcher.Hit(Hit(At(2013, 5, 2, 10, 0, 0), At(2013, 5, 2, 11, 0, 0)));
    searcher.Finish();
    EXPECT_TRUE(first.hits.empty());
    EXPECT_TRUE(first.codes.empty());
    EXPECT_EQ(second.hits.size(), 1u);
    EXPECT_EQ(second.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kFinished});
}

TEST_F(RecordSearcherTest, SilenceEndsARunningSearchThroughTheTimer) {
    CScriptedSearcher searcher(Channel(), CRecordSearcher::kStateRunning);
    CSearchLog log;
    searcher.Search(&log, -1, 0, At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 12, 0, 0));
    // Each hit restarts the time-out with the stored silence.
    searcher.SetTimeout(50);
    searcher.Hit(Hit(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 11, 0, 0)));
    ASSERT_TRUE(WaitUntil([&] { return !log.codes.empty(); }));
    EXPECT_EQ(log.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kTimedOut});
    // The listener is told of a time-out, yet the searcher's state is the cancelled one, and the
    // running search was stopped through CancelSearch exactly once.
    EXPECT_EQ(searcher.GetState(), CRecordSearcher::kStateCancelled);
    EXPECT_EQ(searcher.cancels, 1);
    // Nothing more reaches the old listener.
    searcher.Hit(Hit(At(2013, 5, 1, 11, 0, 0), At(2013, 5, 1, 11, 30, 0)));
    // A late finish would add a second code if the listener were still attached.
    searcher.Finish();
    EXPECT_EQ(log.hits.size(), 1u);
    EXPECT_EQ(log.codes.size(), 1u);
}

TEST_F(RecordSearcherTest, FailedStartIsLoggedWithTheReasonAndReported) {
    CScriptedSearcher searcher(Channel(), CRecordSearcher::kStateFailed);
    CSearchLog log;
    searcher.Search(&log, -1, 0, At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 12, 0, 0));
    EXPECT_EQ(log.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kFailed});
    EXPECT_FALSE(searcher.IsRegistered());
    // The % in the middle spans whatever stands between the prefix and the reason; with none at
    // the end, the row must finish with the reason.
    EXPECT_EQ(dbtest::QueryInt("SELECT COUNT(*) FROM operate_log WHERE Description LIKE ?",
                               {QStringLiteral("Search device recordings%no way")}),
              1);
}

} // namespace
