// Record searches on a simulated device under a zone east of UTC.
#include "app/last_error.h"
#include "media/corvia_device_fixture.h"
#include "media/devices/channel.h"
#include "media/playback/corvia20_record_searcher.h"
#include "media/playback/media_sequence.h"
#include "media/streams/stream_source.h"
#include "search_listener.h"

#include <ctime>
#include <string>

namespace {

// Device wall-clock seconds (counted as UTC) of a date and time.
uint32_t DeviceSeconds(int year, int month, int day, int hour, int minute, int second) {
    // tm counts years from 1900 and months from 0, so May 2013 is held as 113 and 4.
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC whatever the local zone is; mktime would shift the result by
    // the zone the fixture sets.
    return uint32_t(timegm(&fields));
}

// A recording on channel 0 on 1 May 2013. A length of 0 minutes makes start and end equal, and the
// size is in KiB while hits report bytes.
devsim::DevSimRecording Entry(int hour, int minute, int minutes, int type = 0, int event = 8,
                              uint32_t sizeKiB = 100) {
    devsim::DevSimRecording r;
    r.channel = 0;
    r.start = DeviceSeconds(2013, 5, 1, hour, minute, 0);
    r.end = r.start + uint32_t(minutes) * 60;
    r.sizeKiB = sizeKiB;
    r.recordType = type;
    r.eventCode = event;
    return r;
}

class Corvia20SearchTest : public CorviaDeviceFixture {
protected:
    // Valid only once a test has created m_device, through OnlineDevice or MakeDevice.
    CRecordSearcher* Searcher() { return m_device->GetChannel(0)->GetRemoteRecordSearcher(); }

    // With local time away from UTC, mistaking device seconds for true UTC would move the hours of
    // every hit and request.
    CScopedEastZone m_zone;
};

TEST_F(Corvia20SearchTest, HitsComeBackAsLocalDatesWithTheirTypesAndSizes) {
    devsim::CSimDevice* sim = StartSimDevice(
        kDeviceIPCamera, 1, 16,
        {Entry(10, 0, 10, 0, 0, 3), Entry(10, 10, 10, 1, 1), Entry(10, 20, 10, 2, 2), Entry(10, 30, 10, 3, 3),
         Entry(10, 40, 10, 4, 4), Entry(10, 50, 5, 5, 8), Entry(11, 0, 0), Entry(11, 10, 5, 0, 9)});
    ASSERT_NE(OnlineDevice(sim), nullptr);
    CSearchLog log;
    // Type -1 and event 0 ask for everything; they leave for the device as 2 and 0, as checked
    // below. The log is read right after the call, so the search has to finish inside it.
    Searcher()->Search(&log, -1, 0, At(2013, 5, 1, 9, 0, 0), At(2013, 5, 1, 12, 0, 0));
    ASSERT_EQ(log.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kFinished});
    EXPECT_EQ(Searcher()->GetState(), CRecordSearcher::kStateFinished);

    struct Expected {
        // Minutes after 10:00, so 70 stands for 11:10.
        int minute;
        int minutes;
        int recordType;
        int eventType;
    };
    // Device record types 0..5 and event codes; the entry of equal start and end is never reported.
    const Expected expected[] = {{0, 10, 3, 4},   {10, 10, 7, 5}, {20, 10, -1, 7}, {30, 10, 10, 8},
                                 {40, 10, 11, 3}, {50, 5, 12, 2}, {70, 5, 3, 0}};
    // Eight recordings are stored and seven expected, because the one at 11:00 has no length.
    ASSERT_EQ(log.hits.size(), std::size(expected));
    for (size_t i = 0; i < log.hits.size(); ++i) {
        const RecordFileEntry& hit = log.hits[i];
        const COleDateTime start = At(2013, 5, 1, 10 + expected[i].minute / 60, expected[i].minute % 60, 0);
        SCOPED_TRACE(i);
        EXPECT_EQ(hit.start, start);
        EXPECT_EQ(hit.end, start + COleDateTimeSpan(0, 0, expected[i].minutes, 0));
        EXPECT_EQ(hit.recordType, expected[i].recordType);
        EXPECT_EQ(hit.eventType, expected[i].eventType);
        // The first recording is 3 KiB, so 3072 bytes; the others keep the default of 100 KiB.
        EXPECT_EQ(hit.size, i == 0 ? 3u * 1024 : 100u * 1024);
        EXPECT_TRUE(hit.path.isEmpty());
    }
    // The result source plays from the device and holds one segment per hit.
    CMediaStreamSource* result = Searcher()->GetResultSequence();
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->GetStreamType(), kStreamDevicePlayback);
    EXPECT_EQ(result->GetFrameFormat(), kFrameFormatDevice);
    ASSERT_NE(result->GetSequence(), nullptr);
    // The range is exactly the first hit, so its whole size counts and the next hit, which starts
    // at 10:10, adds nothing.
    EXPECT_EQ(result->GetSequence()->GetSizeInRange(At(2013, 5, 1, 10, 0, 0), At(2013, 5, 1, 10, 10, 0)),
              3u * 1024);
    // GetResultSequence gives the caller a reference to release, so result must not be used after
    // this.
    result->Release();

    // The request carried the device's record type, the local range as device seconds and flag 1.
    const auto requests = sim->RecordSearches();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].channel, 0);
    EXPECT_EQ(requests[0].recordType, 2);
    EXPECT_EQ(requests[0].eventType, 0);
    EXPECT_EQ(requests[0].flag, 1);
    // The local clock time is sent as if it were UTC: 9:00 here becomes the seconds of 9:00 UTC,
    // the same count DeviceSeconds makes.
    EXPECT_EQ(requests[0].start, uint32_t(OleDateTimeToTime64NoDst(At(2013, 5, 1, 9, 0, 0))));
    EXPECT_EQ(requests[0].end, uint32_t(OleDateTimeToTime64NoDst(At(2013, 5, 1, 12, 0, 0))));
}

TEST_F(Corvia20SearchTest, RequestCarriesTheDeviceCodesOfTheChosenTypes) {
    devsim::CSimDevice* sim = StartSimDevice(
        kDeviceIPCamera, 1, 16, {Entry(10, 0, 10, 0), Entry(10, 10, 10, 1), Entry(10, 20, 10, 3)});
    ASSERT_NE(OnlineDevice(sim), nullptr);
    struct Case {
        int recordType;
        int eventType;
        int deviceRecordType;
        int deviceEventType;
    };
    // Types and events are translated separately: 7 with 2 goes out as 1 with 8. Type -1 goes out
    // as 2, and events 4 and 0 both go out as 0.
    const Case cases[] = {{7, 2, 1, 8},  {10, 3, 3, 4}, {11, 5, 4, 1}, {12, 7, 5, 2},
                          {-1, 8, 2, 3}, {3, 4, 0, 0},  {3, 0, 0, 0}};
    for (const Case& c : cases) {
        CSearchLog log;
        Searcher()->Search(&log, c.recordType, c.eventType, At(2013, 5, 1, 9, 0, 0),
                           At(2013, 5, 1, 12, 0, 0));
        // An empty answer is no failure: type 12 goes out as 5, which no stored recording has, and
        // the search still ends with 0.
        ASSERT_EQ(log.codes, std::vector<int>{0});
        // The simulator keeps the requests of all earlier cases, so the last one belongs to this
        // search.
        const CORVIA_RECORD_SEARCH request = sim->RecordSearches().back();
        EXPECT_EQ(request.recordType, c.deviceRecordType) << c.recordType;
        EXPECT_EQ(request.eventType, c.deviceEventType) << c.eventType;
        // Event 2 goes out as 8, the default event of Entry, so the recording at 10:10 passes both
        // filters.
        if (c.recordType == 7) {
            // The device answers with its alarm recordings only, reported as the program's type 7.
            ASSERT_EQ(log.hits.size(), 1u);
            EXPECT_EQ(log.hits[0].recordType, 7);
        }
    }
}

TEST_F(Corvia20SearchTest, DeviceAnswersOnlyTheChosenEvent) {
    devsim::CSimDevice* sim = StartSimDevice(
        kDeviceIPCamera, 1, 16, {Entry(10, 0, 10, 1, 1), Entry(10, 10, 10, 1, 8), Entry(10, 20, 10, 1, 1)});
    ASSERT_NE(OnlineDevice(sim), nullptr);
    const struct {
        int eventType;
        // Start minutes of the expected hits. Event 5 is 1 on the device and matches 10:00 and
        // 10:20, event 2 is 8 and matches 10:10, event 3 is 4 and matches none, and 0 does not
        // filter.
        std::vector<int> minutes;
    } cases[] = {{5, {0, 20}}, {2, {10}}, {3, {}}, {0, {0, 10, 20}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eventType);
        CSearchLog log;
        Searcher()->Search(&log, -1, c.eventType, At(2013, 5, 1, 9, 0, 0), At(2013, 5, 1, 12, 0, 0));
        std::vector<int> minutes;
        for (const RecordFileEntry& hit : log.hits) {
            minutes.push_back(hit.start.GetMinute());
            if (c.eventType)
                EXPECT_EQ(hit.eventType, c.eventType);
        }
        EXPECT_EQ(minutes, c.minutes);
    }
}

TEST_F(Corvia20SearchTest, SearchWithoutSessionFailsAtOnceWithoutRequest) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceIPCamera, 1, 16, {Entry(10, 0, 10)});
    ASSERT_NE(sim, nullptr);
    // The device object is made but not brought online, so there is no session to search through.
    // The failure must still reach the listener, and before Search returns.
    MakeDevice(*sim);
    CSearchLog log;
    Searcher()->Search(&log, -1, 0, At(2013, 5, 1, 9, 0, 0), At(2013, 5, 1, 12, 0, 0));
    EXPECT_EQ(log.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kFailed});
    EXPECT_EQ(Searcher()->GetState(), CRecordSearcher::kStateFailed);
    EXPECT_TRUE(log.hits.empty());
    EXPECT_TRUE(sim->RecordSearches().empty());
    EXPECT_EQ(Searcher()->GetResultSequence(), nullptr);
}

TEST_F(Corvia20SearchTest, RefusedAndUnansweredSearchesFailWithTheSdkCode) {
    devsim::DevSimDeviceConfig config = SimConfig();
    config.recordings = {Entry(10, 0, 10)};
    // This account can log in, as OnlineDevice shows, but has only the live right, so it is the
    // search itself that is refused.
    config.accounts = {{"admin", "s3cret", 2, devsim::kRightLive}};
    devsim::CSimDevice* sim = StartSimDevice(config);
    ASSERT_NE(OnlineDevice(sim), nullptr);
    CSearchLog refused;
    Searcher()->Search(&refused, -1, 0, At(2013, 5, 1, 9, 0, 0), At(2013, 5, 1, 12, 0, 0));
    EXPECT_EQ(refused.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kFailed});
    EXPECT_EQ(GetLastErrorText(), QStringLiteral("CORVIA_SearchRecordFile return code -214"));
    EXPECT_TRUE(refused.hits.empty());

    sim->InjectResult(corvia::MsgType::SearchRecord, -1, CORVIA_ERR_TIMEOUT);
    // Search waits inside the call, so the shorter timeout has to be set before it and bounds how
    // long the unanswered search holds up the test.
    CORVIA_SetNetworkTimeout(300);
    CSearchLog unanswered;
    Searcher()->Search(&unanswered, -1, 0, At(2013, 5, 1, 9, 0, 0), At(2013, 5, 1, 12, 0, 0));
    EXPECT_EQ(unanswered.codes, std::vector<int>{CRecordSearcherNotifyReceiver::kFailed});
    // The code differs from the -214 of the refused search, which shows that the second failure
    // replaced the earlier text.
    EXPECT_EQ(GetLastErrorText(), QStringLiteral("CORVIA_SearchRecordFile return code -209"));
}

} // namespace
