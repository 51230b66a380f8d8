// Sessions: asynchronous login, its failures, reconnection and device events.
#include "corvia_fixture.h"

#include "platform/corvia/messages.h"

using namespace corvia_test;

namespace {

TEST_F(CorviaTest, LoginAsksForTheAddressThenReportsTheGroup) {
    auto config = DefaultConfig();
    auto d = StartDevice(config);
    ASSERT_NE(d, nullptr);
    Open(*d, "viewer", "look");
    CEventLog::Event login;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_LOGIN, &login));
    // The payload is a plain byte vector, so the record is copied out with memcpy instead of being
    // read through a cast pointer, which could break alignment and aliasing rules.
    CORVIA_LOGIN_RECORD r;
    memcpy(&r, login.payload.data(), sizeof r);
    EXPECT_EQ(r.state, CORVIA_LOGIN_OK);
    EXPECT_EQ(r.privilege, CORVIA_GROUP_GENERAL);
    // Polled, because the device's session count and the login event are seen from different sides
    // of the link and nothing here orders the two.
    EXPECT_TRUE(WaitUntil([&] { return d->ControlSessions() == 1; }));
}

// Each case opens its own session against one shared device. Three cases reach the device with a
// wrong pair of name and password; the fourth uses the right pair but a port where nobody listens,
// so the two kinds of failure must come back as different states.
TEST_F(CorviaTest, LoginFailuresReportTheirState) {
    struct Case {
        const char* account;
        const char* password;
        bool closedPort;
        int state;
    };
    const Case cases[] = {
        {"admin", "wrong", false, CORVIA_LOGIN_BAD_CREDENTIALS},
        {"nobody", "s3cret", false, CORVIA_LOGIN_BAD_CREDENTIALS},
        {"admin", "", false, CORVIA_LOGIN_BAD_CREDENTIALS},
        {"admin", "s3cret", true, CORVIA_LOGIN_UNREACHABLE},
    };
    auto d = StartDevice(DefaultConfig());
    ASSERT_NE(d, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        // A fresh log for each case: WaitFor without an index takes the first matching event,
        // which in a shared log would be an earlier case's login.
        CEventLog events;
        int s = CORVIA_CreateSession(1, nullptr, c.account, c.password, d->MessagePort(), d->StreamPort(), 0,
                                     &CEventLog::Callback, &events, 0);
        ASSERT_GT(s, 0);
        ASSERT_TRUE(events.WaitFor(CORVIA_EVENT_NEED_ADDRESS));
        // Port 1 on loopback has no listener.
        CORVIA_ADDRESS a = AddressOf(*d, c.closedPort ? 1 : 0);
        CORVIA_UpdateDvsAddr(s, &a);
        CEventLog::Event login;
        ASSERT_TRUE(events.WaitFor(CORVIA_EVENT_LOGIN, &login));
        EXPECT_EQ(CEventLog::LoginState(login), c.state);
        // After either kind of failure the session still exists but has no login, so a query on it
        // is answered with "not connected" and not with "invalid handle". The handle stays good
        // until it is destroyed below.
        int32_t buffer[9];
        int length = sizeof buffer;
        EXPECT_EQ(CORVIA_GetStateInfo(s, CMD_GET_VERSION_INFO, nullptr, 0, buffer, &length),
                  CORVIA_ERR_NOT_CONNECTED);
        EXPECT_EQ(CORVIA_DestroySession(s), CORVIA_OK);
    }
}

TEST_F(CorviaTest, BadArgumentsAreRefusedWithoutASession) {
    auto cb = &CEventLog::Callback;
    // Sixty-four characters, not counting the terminator, is already too long for an account name.
    std::string longName(64, 'a');
    EXPECT_EQ(CORVIA_CreateSession(1, nullptr, nullptr, "x", 1, 2, 0, cb, &m_events, 0),
              CORVIA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CORVIA_CreateSession(1, nullptr, longName.c_str(), "x", 1, 2, 0, cb, &m_events, 0),
              CORVIA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CORVIA_CreateSession(1, nullptr, "a", "x", 1, 2, 0, nullptr, nullptr, 0),
              CORVIA_ERR_INVALID_ARGUMENT);
    // Both the handle and the address are bad here. The expected code is the one for the argument,
    // so the null address decides the result before the unknown handle does.
    EXPECT_EQ(CORVIA_UpdateDvsAddr(999, nullptr), CORVIA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CORVIA_DestroySession(999), CORVIA_ERR_INVALID_HANDLE);
    EXPECT_EQ(CORVIA_StopStream(999), CORVIA_ERR_INVALID_HANDLE);
    EXPECT_EQ(CORVIA_SetSearchAddresses("10.0.0.1"), CORVIA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CORVIA_SetNetworkTimeout(0), CORVIA_ERR_INVALID_ARGUMENT);
}

TEST_F(CorviaTest, DroppedConnectionReconnectsAndLiveStreamResumes) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames);
    ASSERT_GT(stream, 0);
    // Frames must be flowing before the link is cut, otherwise the test would show a first start
    // of the stream and not its return.
    ASSERT_TRUE(frames.WaitForCount(3));

    d->DropConnections();
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_DISCONNECTED));
    CEventLog::Event again;
    // The index counts events of one type from 0. Login 0 is the one made by LoggedIn, so index 1
    // waits for the login after the drop.
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_LOGIN, &again, 1));
    EXPECT_EQ(CEventLog::LoginState(again), CORVIA_LOGIN_OK);
    // Counted after the second login, so the frames from before the drop cannot satisfy the wait:
    // with 3 counted here, it takes 8.
    size_t before = frames.Count();
    EXPECT_TRUE(frames.WaitForCount(before + 5));
    // The handle obtained before the drop still names the stream; the caller does not have to open
    // it again.
    EXPECT_EQ(CORVIA_StopStream(stream), CORVIA_OK);
}

TEST_F(CorviaTest, StreamOpenedOfflineDeliversOnceLoggedIn) {
    auto d = StartDevice(DefaultConfig());
    ASSERT_NE(d, nullptr);
    m_session = CORVIA_CreateSession(1, m_out, "admin", "s3cret", d->MessagePort(), d->StreamPort(), 0,
                                     &CEventLog::Callback, &m_events, 0);
    ASSERT_GT(m_session, 0);
    CFrameLog frames;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    // The session has no address yet, but a live stream already gets a valid handle. It is held
    // and starts delivering after the login.
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames);
    ASSERT_GT(stream, 0);
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_NEED_ADDRESS));
    // The session has only asked for its address by now, so no connection can exist and no frame
    // can have come.
    EXPECT_EQ(frames.Count(), 0u);
    CORVIA_ADDRESS a = AddressOf(*d);
    CORVIA_UpdateDvsAddr(m_session, &a);
    EXPECT_TRUE(frames.WaitForCount(2));
    // A playback needs the device at once.
    CORVIA_PLAYFILE_REQUEST play{0, 0, 0, 1, 2};
    CEventLog other;
    // This session is never given an address, so it stays offline. Unlike the live stream above,
    // the playback is refused at once and not kept for later.
    int offline =
        CORVIA_CreateSession(1, nullptr, "admin", "s3cret", 1, 1, 0, &CEventLog::Callback, &other, 0);
    EXPECT_EQ(CORVIA_StartPlayFile(offline, &play, &CFrameLog::Callback, &frames, 1),
              CORVIA_ERR_NOT_CONNECTED);
    CORVIA_DestroySession(offline);
    EXPECT_EQ(CORVIA_StopStream(stream), CORVIA_OK); // before the frame log goes
}

TEST_F(CorviaTest, DeviceEventsArriveWithTheirRecords) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    d->RaiseAlarm(7, 12, "door");
    CEventLog::Event alarm;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_ALARM, &alarm));
    CORVIA_ALARM_RECORD a;
    memcpy(&a, alarm.payload.data(), sizeof a);
    EXPECT_EQ(a.code, 7);
    EXPECT_EQ(a.index, 12);
    EXPECT_STREQ(a.text, "door");

    d->SendChannelStates({1, 0, 1});
    CEventLog::Event states;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_CHANNEL_STATE, &states));
    // Eight bytes of header and four for each channel: three channels make 8 + 12 = 20 bytes. The
    // count sits at offset 0 and the states at 8, 12 and 16.
    ASSERT_EQ(states.payload.size(), 8u + 12u);
    EXPECT_EQ(corvia::LoadU32(states.payload.data()), 3u);
    EXPECT_EQ(corvia::LoadU32(states.payload.data() + 8), 1u);
    EXPECT_EQ(corvia::LoadU32(states.payload.data() + 12), 0u);

    d->SendProgress(2.5f);
    CEventLog::Event progress;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_PROGRESS, &progress));
    float value;
    memcpy(&value, progress.payload.data(), 4);
    EXPECT_EQ(value, 2.5f);

    // The result of a format travels in the event's value, not in its payload as the records above
    // do.
    d->SendEvent(CORVIA_EVENT_FORMAT_RESULT, 0);
    CEventLog::Event format;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_FORMAT_RESULT, &format));
    EXPECT_EQ(format.value, 0);
}

TEST_F(CorviaTest, AnNvrReportsItsChannelsAfterEachLoginAndOnEachChange) {
    auto config = DefaultConfig();
    config.type = CORVIA_DEVICE_NVR;
    config.channels = 3;
    auto d = StartDevice(config);
    ASSERT_NE(d, nullptr);
    // Switched off before any session exists, so the very first report has to show it.
    d->SetChannelVideo(1, false);
    // Returns the states in the nth report, counted from 0. If that report does not come, the list
    // is empty and the caller's comparison fails. The loop checks for four remaining bytes, so a
    // payload of odd length is not read past its end.
    auto states = [&](int nth) {
        CEventLog::Event report;
        std::vector<uint32_t> values;
        if (!m_events.WaitFor(CORVIA_EVENT_CHANNEL_STATE, &report, nth))
            return values;
        EXPECT_EQ(report.payload.size(), 8u + 4u * corvia::LoadU32(report.payload.data()));
        for (size_t offset = 8; offset + 4 <= report.payload.size(); offset += 4)
            values.push_back(corvia::LoadU32(report.payload.data() + offset));
        return values;
    };
    Open(*d, "admin", "s3cret");
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_LOGIN));
    EXPECT_EQ(states(0), (std::vector<uint32_t>{1, 0, 1}));

    // A state that does not change sends nothing; one that does sends the whole report.
    d->SetChannelVideo(1, false);
    d->SetChannelVideo(2, false);
    // Had the unchanged channel 1 sent a report, that one would be number 1 and would read {1, 0,
    // 1}, because channel 2 was still on then.
    EXPECT_EQ(states(1), (std::vector<uint32_t>{1, 0, 0}));
    d->SetChannelVideo(1, true);
    EXPECT_EQ(states(2), (std::vector<uint32_t>{1, 1, 0}));
    // One report for the login and one for each of the two real changes.
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_CHANNEL_STATE), 3);

    // The next login hears the states as they are.
    d->DropConnections();
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_LOGIN, nullptr, 1));
    EXPECT_EQ(states(3), (std::vector<uint32_t>{1, 1, 0}));
}

// Scheduled events arrive over and over, each beginning followed by its end, for the configured
// channel or input and without a text.
TEST_F(CorviaTest, ScheduledEventsBeginAndEndOverAndOver) {
    auto config = DefaultConfig();
    std::string error;
    // The first number of each scheduled entry is the channel or input, and it comes back as the
    // alarm's index: video loss is set for 3 and is expected below with index 3.
    ASSERT_TRUE(devsim::ParseDeviceSpec("type=5,channels=4,alarm-inputs=2,motion=1:0.3:0.1:0.2,"
                                        "alarm-input=1:0.4:0.15:0.3,video-loss=3:0.5:0.2:0.4",
                                        config, &error))
        << error;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    // Codes of a beginning and of its end, the index they carry, and what arrived of them in order.
    struct Kind {
        int begins, ends, index;
        std::vector<int> codes;
    };
    Kind kinds[] = {{1, 2, 1, {}}, {7, 8, 1, {}}, {3, 4, 3, {}}};
    constexpr int kAlarms = 30;
    // Waits for the last of the thirty first, so the loop can then take them one by one in order
    // of arrival.
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_ALARM, nullptr, kAlarms - 1));
    for (int i = 0; i < kAlarms; ++i) {
        CEventLog::Event e;
        ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_ALARM, &e, i));
        CORVIA_ALARM_RECORD a;
        memcpy(&a, e.payload.data(), sizeof a);
        EXPECT_STREQ(a.text, "");
        Kind* kind = nullptr;
        for (Kind& k : kinds)
            if (a.code == k.begins || a.code == k.ends)
                kind = &k;
        ASSERT_NE(kind, nullptr) << "unexpected alarm code " << a.code;
        EXPECT_EQ(a.index, kind->index) << a.code;
        kind->codes.push_back(a.code);
    }
    for (Kind& k : kinds) {
        SCOPED_TRACE(k.begins);
        // The login may have come while an event lasted: its end then comes first.
        if (!k.codes.empty() && k.codes.front() == k.ends)
            k.codes.erase(k.codes.begin());
        // Two full rounds at least. For example 8, 7, 8, 7, 8 loses its leading end and leaves 7,
        // 8, 7, 8, with beginnings at even places and ends at odd ones.
        EXPECT_GE(k.codes.size(), 4u);
        for (size_t i = 0; i < k.codes.size(); ++i)
            EXPECT_EQ(k.codes[i], i % 2 == 0 ? k.begins : k.ends) << i;
    }
}

// Channels and inputs count from 0, so an entry equal to the count is one too high: with four
// channels the last is 3, and 4 is refused. The description itself parses; the refusal comes when
// the device is added.
TEST_F(CorviaTest, AScheduledEventBeyondTheDeviceKeepsItFromStarting) {
    for (const char* description : {"type=5,channels=4,motion=4:1:0.5", "channels=1,video-loss=1:1:0.5",
                                    "alarm-inputs=1,alarm-input=1:1:0.5"}) {
        devsim::DevSimDeviceConfig config = DefaultConfig();
        std::string error;
        ASSERT_TRUE(devsim::ParseDeviceSpec(description, config, &error)) << error;
        EXPECT_EQ(m_server.AddDevice(config, &error), nullptr) << description;
        EXPECT_NE(error.find("beyond"), std::string::npos) << error;
    }
}

TEST_F(CorviaTest, DestroyingTheSessionStopsEveryCallback) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    ASSERT_GT(CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames), 0);
    ASSERT_TRUE(frames.WaitForCount(2));
    ASSERT_EQ(CORVIA_DestroySession(m_session), CORVIA_OK);
    // Cleared because the handle is dead from here on.
    m_session = 0;
    // Both counts are taken after the destroy has returned, so any later growth would be a
    // callback that came too late.
    size_t frameCount = frames.Count();
    int eventCount = m_events.Count(CORVIA_EVENT_ALARM);
    d->RaiseAlarm(1, 0, "");
    // A second session sees the alarm; by then the first would have too, had it still been alive.
    CEventLog second;
    int s = CORVIA_CreateSession(1, nullptr, "admin", "s3cret", d->MessagePort(), d->StreamPort(), 0,
                                 &CEventLog::Callback, &second, 0);
    ASSERT_TRUE(second.WaitFor(CORVIA_EVENT_NEED_ADDRESS));
    CORVIA_ADDRESS a = AddressOf(*d);
    CORVIA_UpdateDvsAddr(s, &a);
    ASSERT_TRUE(second.WaitFor(CORVIA_EVENT_LOGIN));
    // This alarm gives a fixed point in time: once the second session has it, the first session's
    // log and frame count are compared with their values from before.
    d->RaiseAlarm(2, 0, "");
    ASSERT_TRUE(second.WaitFor(CORVIA_EVENT_ALARM));
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_ALARM), eventCount);
    EXPECT_EQ(frames.Count(), frameCount);
    CORVIA_DestroySession(s);
}

} // namespace
