/*
 * Exercises a Corvia20 device object end to end against a simulated device server, from login and
 * streaming to alarms, talk and playback. A typical test starts a simulator, brings the fixture's
 * device online, attaches receivers to one of its stream sources and polls with WaitUntil, because
 * frames, logins and reports arrive asynchronously. Results are read from three places: the counts
 * and events a receiver collected, the device messages a spy copied off the bus, and what the
 * simulator recorded. Where a check follows a call without a wait, the test also requires that the
 * call takes effect before it returns. A spy records from its construction on, so where it is
 * created decides which messages a test counts.
 */
#include "app/last_error.h"
#include "corvia_device_fixture.h"
#include "app/system_settings.h"
#include "app/message_receiver.h"
#include "media/devices/alarm_event_table.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_time.h"
#include "media/streams/active_source_list.h"
#include "media/devices/channel.h"
#include "media/devices/corvia20_device.h"
#include "media/streams/device_frame_header.h"
#include "media/streams/stream_receiver.h"
#include "media/streams/stream_source.h"
#include "media/streams/trans_state_graph.h"
#include "ui/appearance_manager.h"
#include "platform/corvia/corvia.h"
#include "support/thread_context_fixture.h"
#include "support/wait_until.h"
#include "tools/devsim/devsim_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Counts frames and source events; optionally queues frames for a worker that a gate can hold.
class CTestReceiver : public CMediaStreamReceiver {
public:
    // A receiver in queued mode hands the frame over and returns without counting it; the count
    // then rises in DecodeQueuedFrame. Without a queue the frame counts at once.
    void OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) override {
        if (m_queued) {
            EnqueueFrame(frame, length, timeLow, timeHigh);
            return;
        }
        m_frames.fetch_add(1);
    }
    // The meaning of data depends on the event code, so it is cast to a source for kSourceReplaced
    // and left alone otherwise.
    void OnSourceEvent(int code, void* data) override {
        m_events.push_back(code);
        if (code == kSourceReplaced)
            m_replacement = static_cast<CMediaStreamSource*>(data);
    }
    // Waits at the gate before counting, so a closed gate shows as a count that stands still while
    // frames pile up in the queue. The predicate lets an open gate through without sleeping and
    // guards against spurious wakeups.
    int DecodeQueuedFrame(IFrameParser*, uint32_t, uint32_t, bool, void*) override {
        std::unique_lock lock(m_gateMutex);
        m_gateChanged.wait(lock, [&] { return m_gateOpen; });
        m_frames.fetch_add(1);
        return 0;
    }
    // Call this before Open, so that the very first frame already takes the queued path in OnData.
    void StartQueue() {
        m_queued = true;
        StartFrameQueue();
        GetFrameQueue().StartWorker(&CMediaStreamReceiver::QueueCallback, this);
    }
    // The gate is opened first: a worker still waiting in DecodeQueuedFrame could not finish its
    // frame, and stopping the queue could then hang on it.
    void StopQueue() {
        SetGate(true);
        GetFrameQueue().Stop();
    }
    // The flag changes under the mutex the waiting worker uses, so a change cannot slip in between
    // its check of the flag and its going to sleep, which would lose the wakeup.
    void SetGate(bool open) {
        std::lock_guard lock(m_gateMutex);
        m_gateOpen = open;
        m_gateChanged.notify_all();
    }
    int Count(int code) const { return int(std::count(m_events.begin(), m_events.end(), code)); }

    // Atomic because frames are counted on delivery or worker threads while the test thread polls
    // the number.
    std::atomic<int> m_frames{0};
    std::vector<int> m_events;
    CMediaStreamSource* m_replacement = nullptr;

private:
    bool m_queued = false;
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    // Open from the start, so a queued receiver runs freely until a test closes the gate.
    bool m_gateOpen = true;
};

// Records the device messages sent on the bus.
class CDeviceMessageSpy : public CMonitorMessageReceiver {
public:
    // A copy of the fields the tests compare. An alarmKind and alarmIndex of -1 mark a message
    // that carried no alarm.
    struct Seen {
        int kind = 0;
        CChannel* channel = nullptr;
        unsigned changeMask = 0;
        unsigned stateMask = 0;
        int alarmKind = -1;
        int alarmIndex = -1;
        QString alarmText;
    };
    // Subscribing in the constructor means that a spy made after the device is online misses the
    // login messages, and one made before sees them.
    CDeviceMessageSpy() { Subscribe(CDeviceMessage::GetList()); }
    void OnDeviceMessage(const CDeviceMessage& m) override {
        Seen seen;
        seen.kind = m.m_kind;
        seen.channel = m.m_channel;
        seen.changeMask = m.m_changeMask;
        seen.stateMask = m.m_stateMask;
        // m_alarm may be null. Its fields are copied instead of the pointer, so the records stay
        // usable after the message is gone.
        if (m.m_alarm) {
            seen.alarmKind = m.m_alarm->kind;
            seen.alarmIndex = m.m_alarm->index;
            seen.alarmText = m.m_alarm->text;
        }
        m_seen.push_back(seen);
    }
    int Count(int kind) const {
        return int(
            std::count_if(m_seen.begin(), m_seen.end(), [&](const Seen& s) { return s.kind == kind; }));
    }
    // The place of the first message of that kind among those seen; the number seen when none is.
    size_t IndexOf(int kind) const {
        return size_t(
            std::find_if(m_seen.begin(), m_seen.end(), [&](const Seen& s) { return s.kind == kind; }) -
            m_seen.begin());
    }
    std::vector<Seen> m_seen;
};

class Corvia20DeviceTest : public CorviaDeviceFixture {};

TEST_F(Corvia20DeviceTest, CameraLogsInAndGoesOnline) {
    devsim::CSimDevice* sim = StartSimDevice();
    ASSERT_NE(sim, nullptr);
    CCorvia20Device* device = MakeDevice(*sim);
    // An exact comparison: before the login the word holds this one flag, with neither the online
    // nor the status flag set.
    EXPECT_EQ(device->GetStateWord(), kDeviceHasChannel);
    // A true result means that the login was started. Whether it succeeded shows later, in
    // IsOnline or the status code.
    ASSERT_TRUE(device->Login());
    const int session = device->GetSession();
    EXPECT_TRUE(device->Login()); // a second login keeps the session
    EXPECT_EQ(device->GetSession(), session);
    ASSERT_TRUE(WaitUntil([&] { return device->IsOnline(); }));
    EXPECT_EQ(device->GetStatusCode(), 0);
    EXPECT_EQ(device->GetPrivilege(), 0);
    // An IP camera's channel has video while the device is online.
    EXPECT_EQ(device->GetChannel(0)->GetStateWord() & kChannelVideoPresent, kChannelVideoPresent);
    // The mask keeps the top three bits. Across these tests an online channel with video reads
    // 0xC0000000, one without video 0x80000000, and a channel of a device with a reported failure
    // 0xA0000000. So bit 30 goes with the video and bit 29 with the device's failure.
    EXPECT_EQ(device->GetChannel(0)->GetEffectiveState() & 0xE0000000u, 0xC0000000u);
    device->Logout();
    // No wait here: Logout must have cleared the online state and the channel's video by the time
    // it returns.
    EXPECT_FALSE(device->IsOnline());
    EXPECT_EQ(device->GetChannel(0)->GetStateWord() & kChannelVideoPresent, 0u);
}

TEST_F(Corvia20DeviceTest, WrongPasswordReportsTheLoginFailure) {
    devsim::CSimDevice* sim = StartSimDevice();
    ASSERT_NE(sim, nullptr);
    CCorvia20Device* device = MakeDevice(*sim, "wrong");
    // Even with a wrong password the call succeeds, since the refusal comes from the device
    // afterwards and arrives as a status code.
    ASSERT_TRUE(device->Login());
    ASSERT_TRUE(WaitUntil([&] { return device->GetStatusCode() == CORVIA_LOGIN_BAD_CREDENTIALS; }));
    EXPECT_FALSE(device->IsOnline());
    EXPECT_TRUE(device->GetStateWord() & kDeviceStatusReported);
    EXPECT_EQ(device->GetChannel(0)->GetEffectiveState() & 0xE0000000u, 0xA0000000u);
}

TEST_F(Corvia20DeviceTest, LiveStreamFansOutAndSlowQueueHoldsNobodyBack) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);

    CMediaStreamSource* source = device->FindStreamSource(0, 1);
    ASSERT_NE(source, nullptr);
    CTestReceiver fast1, fast2, slow;
    // The queue is started and the gate closed before the receiver opens, so that no frame can be
    // counted before the hold is in place.
    slow.StartQueue();
    slow.SetGate(false);
    // The order matters for the checks below: the first receiver to open becomes master, and
    // fast2, opened next, takes over when fast1 leaves.
    for (CTestReceiver* r : {&fast1, &fast2, &slow}) {
        ASSERT_TRUE(r->SetSource(source));
        ASSERT_TRUE(r->Open(0, 1.0f, nullptr)) << GetLastErrorText().toStdString();
    }
    EXPECT_TRUE(source->IsOpened());
    EXPECT_EQ(source->GetMaster(), &fast1);
    EXPECT_GT(source->GetHandle(), 0);
    // The slow receiver's worker is held: the others still get frame after frame.
    ASSERT_TRUE(WaitUntil([&] { return fast1.m_frames >= 30 && fast2.m_frames >= 30; }));
    // Zero shows that the frames wait in this receiver's own queue. Had they been decoded during
    // delivery, the closed gate would have stalled the other two receivers as well.
    EXPECT_EQ(slow.m_frames.load(), 0);
    slow.SetGate(true);
    ASSERT_TRUE(WaitUntil([&] { return slow.m_frames >= 30; }));

    // Only the master steers; when it leaves, the next receiver becomes master.
    EXPECT_FALSE(source->SetSpeed(&fast2, 2.0f));
    EXPECT_EQ(GetLastErrorText(),
              QStringLiteral("the receiver is not a master receiver for this media stream source"));
    fast1.Close();
    EXPECT_EQ(source->GetMaster(), &fast2);
    EXPECT_TRUE(source->IsOpened());
    // The worker is stopped before its receiver leaves the source. After that fast2 is the last
    // one left, so its Close is the one that ends the stream.
    slow.StopQueue();
    slow.Close();
    // The last receiver to leave hears one last time event, for where the stream stopped.
    const int timeEvents = fast2.Count(kSourceTime);
    fast2.Close();
    EXPECT_FALSE(source->IsOpened());
    EXPECT_EQ(source->GetHandle(), 0);
    // Read straight after Close, so the final time event has to be delivered during the call.
    EXPECT_EQ(fast2.Count(kSourceTime), timeEvents + 1);
}

TEST_F(Corvia20DeviceTest, DroppedConnectionGoesOfflineAndTheStreamDeliversAgain) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CMediaStreamSource* source = device->FindStreamSource(0, 1);
    CTestReceiver receiver;
    ASSERT_TRUE(receiver.SetSource(source));
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return receiver.m_frames >= 10; }));

    sim->DropConnections();
    // The counts are compared with exactly 1: a single dropped connection must give one
    // interruption and, below, one resumption, however many login attempts lie between.
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(kSourceInterrupted) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return device->IsOnline() && receiver.Count(kSourceResumed) == 1; }));
    // Taken after the resumption, so the ten further frames have to come over the new connection.
    const int before = receiver.m_frames;
    // The live stream was opened again on the new connection, starting from a key frame.
    ASSERT_TRUE(WaitUntil([&] { return receiver.m_frames >= before + 10; }));
    // A lost connection is an interruption, not an end, so the receiver stays attached and need
    // not open the source again.
    EXPECT_FALSE(source->IsEnded());
    receiver.Close();
}

TEST_F(Corvia20DeviceTest, OpenWhileOfflineInterruptsThenResumes) {
    devsim::CSimDevice* sim = StartSimDevice();
    ASSERT_NE(sim, nullptr);
    CCorvia20Device* device = MakeDevice(*sim);
    CMediaStreamSource* source = device->FindStreamSource(0, 1);
    CTestReceiver receiver;
    ASSERT_TRUE(receiver.SetSource(source));
    // Opening without a session succeeds. The receiver is told of the interruption during the
    // call, which is why the next check does not wait.
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
    EXPECT_EQ(receiver.Count(kSourceInterrupted), 1);
    // The login alone starts the waiting stream; the receiver does not call Open a second time.
    ASSERT_TRUE(device->Login());
    ASSERT_TRUE(WaitUntil([&] { return receiver.Count(kSourceResumed) == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return receiver.m_frames >= 5; }));
    receiver.Close();
}

TEST_F(Corvia20DeviceTest, NoDataWatchReportsThreeTimesWhenFramesStop) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CMediaStreamSource* source = device->FindStreamSource(0, 1);
    CTestReceiver receiver;
    ASSERT_TRUE(receiver.SetSource(source));
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return receiver.m_frames >= 5; }));
    CActiveSourceList& list = Context().GetActiveSourceList();
    // Opening the source put it on the list whose ticks drive the no-data watch, and Close takes
    // it off again, as the last check shows.
    EXPECT_TRUE(list.Contains(source));

    sim->Stop(); // the device falls silent
    ASSERT_TRUE(WaitUntil([&] { return !device->IsOnline(); }));
    // The ticks are given by hand, so the test need not sit through the watch's real intervals. A
    // watch that reported at each tick would give 6 events here, but the count has to stop at 3.
    for (int tick = 0; tick < 6; ++tick)
        list.OnTick();
    EXPECT_EQ(receiver.Count(kSourceNoData), 3);
    receiver.Close();
    EXPECT_FALSE(list.Contains(source));
}

TEST_F(Corvia20DeviceTest, StatusReportsComeBeforeTheDeviceStateAndLoginResetsThem) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 2);
    ASSERT_NE(sim, nullptr);
    CCorvia20Device* device = MakeDevice(*sim, "wrong");
    // Created after the device and before the login, so the messages counted below stem from the
    // failed login.
    CDeviceMessageSpy spy;
    ASSERT_TRUE(device->Login());
    ASSERT_TRUE(WaitUntil([&] { return device->GetStatusCode() == CORVIA_LOGIN_BAD_CREDENTIALS; }));
    // One channel-state message per channel for the status, then the device state with mask 4.
    ASSERT_EQ(spy.m_seen.size(), 3u);
    EXPECT_EQ(spy.m_seen[0].kind, kDeviceMsgChannelState);
    EXPECT_EQ(spy.m_seen[0].stateMask, kChannelDeviceStatus);
    EXPECT_EQ(spy.m_seen[1].channel, device->GetChannel(1));
    // The same message kind is used for a login that failed. It announces a change of the device's
    // state, and stateMask tells which part changed.
    EXPECT_EQ(spy.m_seen[2].kind, kDeviceMsgOnline);
    EXPECT_EQ(spy.m_seen[2].stateMask, kDeviceStatusReported);

    // Only the password changes: the device logs out and in again with the new one.
    DeviceInfoRecord info = device->GetInfo();
    info.password = QStringLiteral("s3cret");
    spy.m_seen.clear();
    ASSERT_TRUE(device->UpdateInfo(info));
    // At least one and not exactly one, because the new login may already add messages of its own
    // to the list.
    ASSERT_GE(spy.Count(kDeviceMsgSettings), 1);
    // The old failure is dropped as soon as the new login starts, not when it succeeds, so the
    // code reads 0 right after UpdateInfo.
    EXPECT_EQ(device->GetStatusCode(), 0);
    ASSERT_TRUE(WaitUntil([&] { return device->IsOnline(); }));
    // A DVR's rename sends only the device message.
    info.name = QStringLiteral("renamed");
    spy.m_seen.clear();
    ASSERT_TRUE(device->UpdateInfo(info));
    // With a camera the same change gives two messages, one of them for its channel; a DVR's
    // channel keeps its own name and sends nothing.
    ASSERT_EQ(spy.m_seen.size(), 1u);
    EXPECT_EQ(spy.m_seen[0].changeMask, kChangeName);
}

TEST_F(Corvia20DeviceTest, ADeviceThatComesBackNoLongerReportsItsFailure) {
    // The device goes away (its login attempts fail) and comes back at the same address and ports.
    devsim::DevSimDeviceConfig config = SimConfig(kDeviceNVR, 2);
    devsim::CSimDevice* first = StartSimDevice(config);
    CCorvia20Device* device = OnlineDevice(first);
    ASSERT_NE(device, nullptr);
    // The ports in use are copied so that the second simulator can take the first one's place. The
    // device is not told about it: its own repeated login attempts have to find the newcomer
    // there.
    config.messagePort = first->MessagePort();
    config.streamPort = first->StreamPort();
    first->Stop();
    ASSERT_TRUE(WaitUntil([&] { return device->GetStatusCode() == CORVIA_LOGIN_UNREACHABLE; }));
    EXPECT_FALSE(device->IsOnline());
    EXPECT_EQ(device->GetChannel(1)->GetEffectiveState() & 0xE0000000u, 0xA0000000u);

    // Created once the failure has been reported, so that it records the recovery and not the
    // messages of the failure.
    CDeviceMessageSpy spy;
    devsim::CSimDevice* second = StartSimDevice(config);
    ASSERT_NE(second, nullptr);
    // Taking the video from one channel makes the two differ, so the states checked below show
    // that each channel follows the report and not just the device being online.
    second->SetChannelVideo(1, false);
    // The wait has its own limit because coming back depends on when the device next tries to log
    // in, not on a call made here.
    ASSERT_TRUE(WaitUntil([&] { return device->IsOnline(); }, 20000));
    EXPECT_EQ(device->GetStatusCode(), 0);
    // Compared as a whole word, so a kDeviceStatusReported flag left over from the failure would
    // fail the test.
    EXPECT_EQ(device->GetStateWord(), kDeviceHasChannel | kDeviceOnline);
    // Its channels read as they are: usable, with the video the device reports, no device failure.
    ASSERT_TRUE(WaitUntil([&] {
        return (device->GetChannel(0)->GetStateWord() & kChannelVideoPresent) &&
               !(device->GetChannel(1)->GetStateWord() & kChannelVideoPresent);
    }));
    EXPECT_EQ(device->GetChannel(0)->GetEffectiveState() & 0xE0000000u, 0xC0000000u);
    EXPECT_EQ(device->GetChannel(1)->GetEffectiveState() & 0xE0000000u, 0x80000000u);
    // Every channel, then the device, hears that the status is gone.
    const size_t online = spy.IndexOf(kDeviceMsgOnline);
    ASSERT_LT(online, spy.m_seen.size());
    // The mask names what changed, not what is set: the status bit appears here although it has
    // just been cleared from the state word.
    EXPECT_EQ(spy.m_seen[online].stateMask, kDeviceOnline | kDeviceStatusReported);
    std::vector<CChannel*> cleared;
    // The search stops at the online message, which proves the order, and filters on the status
    // mask, so video changes are not counted. Comparing whole lists also rules out a channel that
    // is missing or told twice.
    for (size_t i = 0; i < online; ++i) {
        if (spy.m_seen[i].kind == kDeviceMsgChannelState && spy.m_seen[i].stateMask == kChannelDeviceStatus)
            cleared.push_back(spy.m_seen[i].channel);
    }
    EXPECT_EQ(cleared, (std::vector<CChannel*>{device->GetChannel(0), device->GetChannel(1)}));
}

TEST_F(Corvia20DeviceTest, NvrChannelsFollowTheChannelStateReport) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceNVR, 4);
    ASSERT_NE(sim, nullptr);
    // Set before the login, so the first report the NVR sends already shows channel 2 without
    // video.
    sim->SetChannelVideo(2, false);
    // Has to exist before OnlineDevice, which logs the device in, or the online message would be
    // missed.
    CDeviceMessageSpy spy;
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    // Going online leaves the channels' video to the report the NVR sends after the login.
    ASSERT_LT(spy.IndexOf(kDeviceMsgOnline), spy.m_seen.size());
    // IndexOf yields the list's size when nothing matches, so this also holds if no channel
    // message has arrived yet. The assertion before it makes sure that the online message itself
    // is there.
    EXPECT_LT(spy.IndexOf(kDeviceMsgOnline), spy.IndexOf(kDeviceMsgChannelState));
    // Reads the channels afresh at each call, so WaitUntil can compare the whole picture until it
    // fits.
    auto video = [&] {
        std::vector<bool> present;
        for (int i = 0; i < 4; ++i)
            present.push_back(device->GetChannel(i)->GetStateWord() & kChannelVideoPresent);
        return present;
    };
    EXPECT_TRUE(WaitUntil([&] { return video() == std::vector<bool>{true, true, false, true}; }));
    // A channel whose video goes or comes is reported at once.
    sim->SetChannelVideo(0, false);
    sim->SetChannelVideo(2, true);
    EXPECT_TRUE(WaitUntil([&] { return video() == std::vector<bool>{false, true, true, true}; }));
    // More states than channels: only the existing channels change.
    sim->SendChannelStates({1, 0, 1, 1, 1, 1});
    // Of the six states sent, 1, 0, 1, 1 go to channels 0 to 3, and the last two have no channel
    // to go to. The result differs from the previous state in channels 0 and 1, so the check
    // cannot pass before the report is handled.
    EXPECT_TRUE(WaitUntil([&] { return video() == std::vector<bool>{true, false, true, true}; }));
    device->Logout();
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(device->GetChannel(i)->GetStateWord() & kChannelVideoPresent);
}

TEST_F(Corvia20DeviceTest, AlarmCodesBecomeEventKinds) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 2);
    ASSERT_NE(sim, nullptr);
    CCorvia20Device* device = MakeDevice(*sim);
    CDeviceMessageSpy spy;
    ASSERT_TRUE(device->Login());
    ASSERT_TRUE(WaitUntil([&] { return device->IsOnline(); }));
    // Event kinds: 0 unknown code, 1 alarm input, 2 video lost, 3 motion, 5 anti-dismantle, 7 voltage,
    // 8 unknown with a text.
    enum {
        kUnknownCode = 0,
        kInput = 1,
        kVideoLost = 2,
        kMotion = 3,
        kAntiDismantle = 5,
        kVoltage = 7,
        kUnknown = 8
    };
    // The first three fields are what the simulator raises; the last two are what the message on
    // the bus must carry.
    struct Case {
        int code, index;
        const char* text;
        int kind, eventIndex;
    };
    // The code alone does not settle the kind. Code 7 with index 12 becomes anti-dismantle number
    // 1, while with index 9 it stays alarm input 9. Codes 99 and 98 are both unknown, and the text
    // "odd" makes the difference between kinds 8 and 0.
    const Case cases[] = {
        {1, 0, "", kMotion, 0},      {4, 1, "", kVideoLost, 1},    {7, 12, "door", kAntiDismantle, 1},
        {7, 9, "gate", kInput, 9},   {8, 3, "gate", kInput, 3},    {42, 0, "", kVoltage, 0},
        {99, 0, "odd", kUnknown, 0}, {98, 0, "", kUnknownCode, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The number is taken anew for each case, so one alarm has to add exactly one message.
        const int before = spy.Count(CDeviceMessage::kAlarm);
        sim->RaiseAlarm(c.code, c.index, c.text);
        ASSERT_TRUE(WaitUntil([&] { return spy.Count(CDeviceMessage::kAlarm) == before + 1; }));
        // The alarm is read as the last message seen, so this holds as long as nothing else is
        // sent on the bus between the alarm and these checks.
        const auto& seen = spy.m_seen.back();
        EXPECT_EQ(seen.alarmKind, c.kind);
        EXPECT_EQ(seen.alarmIndex, c.eventIndex);
    }
    // The same motion start again within the repeat interval is not reported twice.
    const int alarms = spy.Count(CDeviceMessage::kAlarm);
    // The case {1, 0} above has already reported this start, so the repeat adds nothing, and code
    // 2 brings the one new message, again of the motion kind.
    sim->RaiseAlarm(1, 0, "");
    sim->RaiseAlarm(2, 0, ""); // the end is a new state
    ASSERT_TRUE(WaitUntil([&] { return spy.Count(CDeviceMessage::kAlarm) == alarms + 1; }));
    EXPECT_EQ(spy.m_seen.back().alarmKind, kMotion);
}

TEST_F(Corvia20DeviceTest, ListenerGetsRoundedProgressAndCopiedRecords) {
    devsim::CSimDevice* sim = StartSimDevice();
    ASSERT_NE(sim, nullptr);
    CCorvia20Device* device = MakeDevice(*sim);
    // The data argument is kept as a number, because for progress events the value travels in the
    // pointer itself and does not point to anything.
    struct Seen {
        std::vector<std::pair<int, intptr_t>> events;
    } seen;
    DeviceEventListener listener;
    listener.user = &seen;
    // The lambda captures nothing and finds the test's record through the user pointer, so
    // listener.user has to be set before events can arrive.
    listener.callback = [](CDevice*, int event, void* data, void* user) {
        static_cast<Seen*>(user)->events.push_back({event, reinterpret_cast<intptr_t>(data)});
    };
    device->SetEventListener(&listener);
    EXPECT_EQ(listener.device, device);
    ASSERT_TRUE(device->Login());
    ASSERT_TRUE(WaitUntil([&] { return device->IsOnline(); }));
    // 2.5 must arrive as 3 and 2.4 as 2: halves round up here, where rounding to the nearest even
    // number would turn 2.5 into 2.
    sim->SendProgress(2.5f);
    sim->SendProgress(2.4f);
    auto progress = [&] {
        std::vector<intptr_t> values;
        for (auto& [event, value] : seen.events)
            if (event == CORVIA_EVENT_PROGRESS)
                values.push_back(value);
        return values;
    };
    ASSERT_TRUE(WaitUntil([&] { return progress().size() == 2; }));
    EXPECT_EQ(progress(), (std::vector<intptr_t>{3, 2}));
    // The listener and its record are locals of this test, so the device has to let go of them
    // before they go out of scope. It clears the listener's back pointer in turn.
    device->SetEventListener(nullptr);
    EXPECT_EQ(listener.device, nullptr);
}

TEST_F(Corvia20DeviceTest, LongHeaderTimesAreLocalAndInMilliseconds) {
    // A fixed zone eight hours from UTC makes a mix-up visible: a time wrongly taken as UTC would
    // be 28,800 seconds off, far beyond the 60 seconds allowed below. tzset makes the C library
    // take up the new value, and both calls come before frames are stamped.
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    devsim::CSimDevice* sim = StartSimDevice(kDeviceIPCamera, 1, 24);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CFrameKeeper keeper;
    ASSERT_TRUE(keeper.SetSource(device->FindStreamSource(0, 1)));
    ASSERT_TRUE(keeper.Open(0, 1.0f, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return keeper.Count() >= 5; }));
    keeper.Close();
    // Stream times are unsigned and count microseconds, so the check below subtracts the smaller
    // from the larger; a negative difference would wrap to a huge number.
    const uint64_t now = CurrentStreamTime();
    for (const auto& frame : keeper.Frames()) {
        CRawFrameParser parser(kFrameFormatDevice, int(frame.bytes.size()), frame.bytes.data(), kStreamLive);
        ASSERT_NE(parser.Active().GetFrameType(), kFrameNone);
        // Local wall-clock time, and the header's timestamp in milliseconds of that same time.
        EXPECT_LT(now > frame.time ? now - frame.time : frame.time - now, 60u * 1000000u);
        // Dividing by 1000 turns microseconds into milliseconds, and the cast keeps the low 32
        // bits, as a full date in milliseconds does not fit the field.
        EXPECT_EQ(parser.Active().GetTimestamp(), uint32_t(frame.time / 1000));
    }
}

TEST_F(Corvia20DeviceTest, PendingAudioStaysBoundedWithoutVideo) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CFrameKeeper listen;
    ASSERT_TRUE(listen.SetSource(device->GetListenSource(0)));
    ASSERT_TRUE(listen.Open(0, 1.0f, nullptr));
    // Ten frames more than the limit have to pass, or the bound checked next would hold simply
    // because too little audio had arrived.
    ASSERT_TRUE(WaitUntil([&] { return listen.Count() >= CCorvia20Device::kMaxPendingAudio + 10; }));
    EXPECT_LE(device->GetPendingAudioCount(), CCorvia20Device::kMaxPendingAudio);

    // Live video without audio of its own takes the waiting audio.
    CFrameKeeper video;
    ASSERT_TRUE(video.SetSource(device->FindStreamSource(0, 1)));
    ASSERT_TRUE(video.Open(0, 1.0f, nullptr));
    // The frames kept so far are parsed again at each poll until one carries audio. It may take
    // several, since the waiting audio has to be joined to a video frame first.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& frame : video.Frames()) {
            CRawFrameParser parser(kFrameFormatDevice, int(frame.bytes.size()), frame.bytes.data(),
                                   kStreamLive);
            if (parser.Active().HasAudio())
                return true;
        }
        return false;
    }));
    video.Close();
    listen.Close();
}

TEST_F(Corvia20DeviceTest, InputAndUnknownAlarmsCarryTheirTexts) {
    // The language is set and loaded before any alarm is raised, because the expected texts are
    // built from its strings. The check of one known string stops the test here if the loading
    // went wrong.
    CSystemSettings::GetInstance().SetLanguage("en-US");
    CAppearanceManager& appearance = CAppearanceManager::GetInstance();
    appearance.LoadLanguages(QStringLiteral("Language.so"));
    ASSERT_TRUE(appearance.ApplyLanguage());
    ASSERT_EQ(appearance.GetString("ID_string_event_happen"), QStringLiteral("Alarm: %s"));
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 2);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CDeviceMessageSpy spy;
    // An empty expected text does not demand an empty alarm text; it demands that the device's own
    // text is absent from it.
    struct Case {
        int code, index;
        const char* text;
        QString expected;
    };
    // The port number shown is the index plus one: index 3 reads "#4" and index 8 reads "#9".
    // Codes 7 and 8 differ in the opening words, for an alarm that starts and one that is over.
    const Case cases[] = {
        {7, 3, "gate", "Alarm: gate(Alarm input #4)"},
        {8, 3, "gate", "Alarm over: gate(Alarm input #4)"},
        {7, 8, "gate", "Alarm: gate(Alarm input #9)"},
        {7, 9, "gate", "Alarm: gate"}, // the input-port suffix only below index 9
        {99, 2, "odd", "Alarm: odd"},
        {1, 0, "door", ""}, // motion does not carry the device's text
    };
    for (const Case& c : cases) {
        // Code and index are packed into one number for the failure output, so code 7 with index 3
        // shows as 703.
        SCOPED_TRACE(c.code * 100 + c.index);
        const int before = spy.Count(CDeviceMessage::kAlarm);
        sim->RaiseAlarm(c.code, c.index, c.text);
        ASSERT_TRUE(WaitUntil([&] { return spy.Count(CDeviceMessage::kAlarm) == before + 1; }));
        // The event table puts the device's name in front of a text of the event's own.
        if (c.expected.isEmpty())
            EXPECT_FALSE(spy.m_seen.back().alarmText.contains(QLatin1String(c.text)));
        else
            EXPECT_EQ(spy.m_seen.back().alarmText, QStringLiteral("camera, ") + c.expected);
    }
}

TEST_F(Corvia20DeviceTest, StreamRequestsNameTheChannelTheDeviceExpects) {
    // A streamValue of 0 picks the channel's listen source; other values name the live stream to
    // look up.
    struct Case {
        int type, channels, channel, streamValue;
        devsim::DevSimStreamRequest expected;
    };
    const Case cases[] = {
        {kDeviceIPCamera, 1, 0, 1, {CORVIA_STREAM_VIDEO, 1, 0}},
        {kDeviceIPCamera, 1, 0, 2, {CORVIA_STREAM_VIDEO, 2, 1}}, // a camera's sub stream is channel 1
        {kDeviceNVR, 8, 5, 2, {CORVIA_STREAM_VIDEO, 2, 5}},
        {kDeviceNVR, 8, 5, 0, {CORVIA_STREAM_AUDIO, 0, 0}}, // listening: audio of channel 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 100 + c.streamValue);
        // Each case gets a fresh device and simulator, so the one request found at the end belongs
        // to it. The device goes first; otherwise it would notice the stopped server and start its
        // login attempts again.
        m_device.reset();
        m_server.Stop();
        devsim::CSimDevice* sim = StartSimDevice(c.type, c.channels);
        CCorvia20Device* device = OnlineDevice(sim);
        ASSERT_NE(device, nullptr);
        CMediaStreamSource* source = c.streamValue ? device->FindStreamSource(c.channel, c.streamValue)
                                                   : device->GetListenSource(c.channel);
        ASSERT_NE(source, nullptr);
        CFrameKeeper keeper;
        ASSERT_TRUE(keeper.SetSource(source));
        ASSERT_TRUE(keeper.Open(0, 1.0f, nullptr)) << GetLastErrorText().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return keeper.Count() >= 1; }));
        keeper.Close();
        const auto requests = sim->StreamRequests();
        // Exactly one request also shows that opening the source did not ask for a second stream
        // on the side.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].kind, c.expected.kind);
        EXPECT_EQ(requests[0].stream, c.expected.stream);
        EXPECT_EQ(requests[0].channel, c.expected.channel);
    }
}

TEST_F(Corvia20DeviceTest, AudioFormatsFollowTheCapabilityFlags) {
    struct Case {
        uint32_t flags;
        AudioFormat talk, listen, live;
    };
    const AudioFormat defaults;
    // Flag 8 widens the samples for talking alone to 32 bits, and listening stays at 16. With no
    // flag set, talk and listen fall back to AMR with one channel, while the live source keeps the
    // defaults.
    const Case cases[] = {
        // channels, rate, bits, bit rate, codec, wide band
        {2,
         {2, 8000, 16, 0, kCodecG711A, 0},
         {2, 8000, 16, 0, kCodecG711A, 0},
         {2, 8000, 16, 0, kCodecG711A, 0}},
        {8,
         {2, 8000, 32, 0, kCodecG711A, 0},
         {2, 8000, 16, 0, kCodecG711A, 0},
         {2, 8000, 16, 0, kCodecG711A, 0}},
        {0, {1, 8000, 16, 4750, kCodecAmr, 0}, {1, 8000, 16, 4750, kCodecAmr, 0}, defaults},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // No simulator is needed here: the formats come from the record when the device is built,
        // without a login. The record needs one channel with a stream type, so that there are live
        // and listen sources to look up.
        DeviceRecord record;
        record.info.deviceType = kDeviceDVR;
        record.info.capabilityFlags = c.flags;
        record.info.channelCount = 1;
        record.channels.emplace_back();
        record.channels.back().streamType = 1;
        CCorvia20Device device(record);
        const std::pair<CMediaStreamSource*, const AudioFormat*> sources[] = {
            {device.GetTalkSource(), &c.talk},
            {device.GetListenSource(0), &c.listen},
            {device.FindStreamSource(0, 1), &c.live},
        };
        for (const auto& [source, expected] : sources) {
            ASSERT_NE(source, nullptr);
            SCOPED_TRACE(source->GetStreamType());
            EXPECT_EQ(CompareFormatRecords(source->GetAudioFormatA(), *expected), 0);
            // The second format follows the first for talk and listen only.
            const AudioFormat& b = source->GetStreamType() == kStreamLive ? defaults : *expected;
            // A result of 0 means that the two records are equal.
            EXPECT_EQ(CompareFormatRecords(source->GetAudioFormatB(), b), 0);
        }
    }
}

TEST_F(Corvia20DeviceTest, RenamingACameraRenamesItsChannelAndANewStreamTypeMovesTheReceivers) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CDeviceMessageSpy spy;
    DeviceInfoRecord info = device->GetInfo();
    info.name = QStringLiteral("gate camera");
    ASSERT_TRUE(device->UpdateInfo(info));
    // A camera passes its new name on to its single channel, which gives the second message. Both
    // have been sent by the time UpdateInfo returns.
    ASSERT_EQ(spy.m_seen.size(), 2u);
    EXPECT_EQ(spy.m_seen[0].kind, kDeviceMsgSettings);
    EXPECT_EQ(spy.m_seen[0].changeMask, kChangeName);
    EXPECT_EQ(spy.m_seen[1].kind, kDeviceMsgChannel);
    EXPECT_EQ(spy.m_seen[1].channel, device->GetChannel(0));
    EXPECT_EQ(spy.m_seen[1].changeMask, kChangeName);

    CMediaStreamSource* main = device->FindStreamSource(0, 1);
    CMediaStreamSource* sub = device->FindStreamSource(0, 2);
    CTestReceiver receiver;
    ASSERT_TRUE(receiver.SetSource(main));
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
    ASSERT_TRUE(WaitUntil([&] { return receiver.m_frames >= 1; }));
    // Starts from a copy of the current record with one field altered, so the change mask checked
    // below holds that change and nothing else.
    ChannelInfoRecord channel = device->GetChannel(0)->GetInfo();
    channel.streamType = 2;
    spy.m_seen.clear();
    ASSERT_TRUE(device->GetChannel(0)->UpdateInfo(channel));
    // The receiver is told to move to the sub stream; the main stream is closed.
    ASSERT_EQ(receiver.Count(kSourceReplaced), 1);
    EXPECT_FALSE(main->IsOpened());
    // The old source has let go of the receiver by itself, before the receiver calls Close.
    EXPECT_TRUE(main->GetReceivers().empty());
    ASSERT_EQ(spy.m_seen.size(), 1u);
    EXPECT_EQ(spy.m_seen[0].changeMask, kChangeStreamType);
    EXPECT_EQ(receiver.m_replacement, sub);
    // Moving over as a player does: it closes, takes the replacement and opens it.
    receiver.Close();
    ASSERT_TRUE(receiver.SetSource(sub));
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
    const int before = receiver.m_frames;
    ASSERT_TRUE(WaitUntil([&] { return receiver.m_frames >= before + 1; }));
    // The last request is the one for the replacement, so it must name stream 2.
    EXPECT_EQ(sim->StreamRequests().back().stream, 2);
    receiver.Close();
}


TEST_F(Corvia20DeviceTest, PlaybackSpeedChangesFollowTheGraph) {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // The recording lasts 600 seconds from 10:00:00, so a start at 10:00:10 leaves enough on both
    // sides for the speed changes below.
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {SimRecording(600)});
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);

    auto* source =
        new CMediaStreamSource(kStreamDevicePlayback, kFrameFormatDevice, device->GetChannel(0), nullptr);
    CTestReceiver master, second;
    ASSERT_TRUE(master.SetSource(source));
    ASSERT_TRUE(second.SetSource(source));
    const COleDateTime start(2013, 5, 1, 10, 0, 10);
    ASSERT_TRUE(master.Open(0, 1.0f, &start)) << GetLastErrorText().toStdString();
    ASSERT_TRUE(second.Open(0, 1.0f, &start));
    ASSERT_TRUE(WaitUntil([&] { return master.m_frames >= 3; }));
    // Both helpers allow for a playback that the simulator does not list yet. Their stand-by
    // values, 0 and -1, are not among those waited for.
    auto simSpeed = [&] { return sim->Playbacks().empty() ? 0.0f : sim->Playbacks().front().speed; };
    auto simMode = [&] { return sim->Playbacks().empty() ? -1 : sim->Playbacks().front().mode; };

    EXPECT_FALSE(source->SetSpeed(&second, 2.0f)); // only the master steers
    ASSERT_TRUE(source->SetSpeed(&master, 2.0f)) << GetLastErrorText().toStdString();
    EXPECT_EQ(source->GetSpeed(), 2.0f);
    ASSERT_TRUE(WaitUntil([&] { return simSpeed() == 2.0f; }));
    // 2 -> 4 -> 8 -> 64 -> 1/4: four faster-steps, and the device walks the same chain.
    ASSERT_TRUE(source->SetSpeed(&master, 0.25f)) << GetLastErrorText().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return simSpeed() == 0.25f; }));
    // The steps through 4, 8 and 64 are not announced. The three events are the open, speed 2 and
    // speed 1/4.
    EXPECT_EQ(master.Count(kSourcePlayState), 3); // the open, then one per reached speed

    ASSERT_TRUE(source->SetPlayMode(&master, kEventPause));
    EXPECT_EQ(source->GetPlayStateId(), kStatePaused);
    // A paused source reports speed 0, and a speed change is refused until it plays again.
    EXPECT_EQ(source->GetSpeed(), 0.0f);
    ASSERT_TRUE(WaitUntil([&] { return simMode() == 3; }));
    EXPECT_FALSE(source->SetSpeed(&master, 2.0f));
    EXPECT_EQ(GetLastErrorText(), QStringLiteral("Invalid play state!"));
    EXPECT_FALSE(source->SetPlayMode(&master, kEventPause)); // no pause from paused
    EXPECT_EQ(GetLastErrorText(), QStringLiteral("Illegal operation!"));
    ASSERT_TRUE(source->SetPlayMode(&master, kEventPlay));
    // Playing after a pause starts at normal speed and does not return to the 1/4 set before it.
    EXPECT_EQ(source->GetSpeed(), 1.0f);
    ASSERT_TRUE(WaitUntil([&] { return simMode() == 0 && simSpeed() == 1.0f; }));
    // The second receiver leaves first, so the master role does not change hands during the
    // shutdown.
    second.Close();
    master.Close();
    EXPECT_FALSE(source->IsOpened());
}

TEST_F(Corvia20DeviceTest, PlaybackReportsTheEndOrInReverseTheBeginning) {
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    struct Case {
        uint32_t seconds; // of the recording from 10:00:00
        int startSecond;
        float speed;
        int expected, other;
    };
    // Two seconds of recording at double speed reach the end after about one second. In the other
    // case playback starts 3 seconds in and runs backwards at 8 times the speed, so it meets the
    // beginning in about 0.4 seconds, with the end of the 600 seconds far away.
    const Case cases[] = {
        {2, 0, 2.0f, kSourceEnd, kSourceBeginning},
        {600, 3, -8.0f, kSourceBeginning, kSourceEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        m_device.reset();
        m_server.Stop();
        devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1, 16, {SimRecording(c.seconds)});
        CCorvia20Device* device = OnlineDevice(sim);
        ASSERT_NE(device, nullptr);
        auto* source =
            new CMediaStreamSource(kStreamDevicePlayback, kFrameFormatDevice, device->GetChannel(0), nullptr);
        CTestReceiver receiver;
        ASSERT_TRUE(receiver.SetSource(source));
        const COleDateTime start(2013, 5, 1, 10, 0, c.startSecond);
        ASSERT_TRUE(receiver.Open(0, 1.0f, &start)) << GetLastErrorText().toStdString();
        // The source opens at normal speed and is switched afterwards; the negative value turns
        // the direction round.
        ASSERT_TRUE(source->SetSpeed(&receiver, c.speed)) << GetLastErrorText().toStdString();
        ASSERT_TRUE(WaitUntil([&] { return receiver.Count(c.expected) == 1; }));
        EXPECT_EQ(receiver.Count(c.other), 0);
        receiver.Close();
    }
}

TEST_F(Corvia20DeviceTest, AudioChunksOf1024BytesPassThroughWhole) {
    devsim::CSimDevice* sim = StartSimDevice(kDeviceDVR, 1);
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CMediaStreamSource* listen = device->GetListenSource(0);
    CFrameKeeper keeper;
    ASSERT_TRUE(keeper.SetSource(listen));
    ASSERT_TRUE(keeper.Open(0, 1.0f, nullptr));
    // One frame from the simulator shows that the stream is running and its handle is in use
    // before frames are fed in by hand.
    ASSERT_TRUE(WaitUntil([&] { return keeper.Count() >= 1; }));
    // Frames whose first bytes read as a 16-byte header with nothing but audio behind it: a chunk of
    // 1024 bytes goes on whole, any other length without its header.
    for (int length : {1024, 1023}) {
        SCOPED_TRACE(length);
        // The filler is the low byte of the length, 0x00 for 1024 and 0xFF for 1023, so the two
        // frames cannot be taken for each other. The header fields are then written over it.
        std::vector<uint8_t> frame(size_t(length), uint8_t(length & 0xFF));
        DeviceFrameHeader::WriteU32(frame.data(), 1000);
        DeviceFrameHeader::WriteU32(frame.data() + 4, 0);
        // The length field counts what follows the 16-byte header: 1008 for the chunk of 1024
        // bytes and 1007 for the one of 1023.
        DeviceFrameHeader::WriteU16(frame.data() + 8, uint16_t(length - 16));
        frame[14] = 0;
        // Copied before the call, because the frame is passed as a writable buffer and the
        // comparison needs the bytes as they were sent.
        const std::vector<uint8_t> sent = frame;
        // Calls the stream callback directly, with the source as its last argument, so the exact
        // bytes are under the test's control. The keeper is checked without a wait, so delivery
        // must happen within the call.
        CCorvia20Device::OnStreamData(listen->GetHandle(), CORVIA_DATA_LIVE, frame.data(), length, 0, 0, 0,
                                      listen);
        const std::vector<uint8_t> expected =
            length == 1024 ? sent : std::vector<uint8_t>(sent.begin() + 16, sent.end());
        const auto frames = keeper.Frames();
        // The simulator goes on sending audio of its own, so the frame is looked for anywhere
        // among those kept and not just at the end.
        EXPECT_TRUE(
            std::any_of(frames.begin(), frames.end(), [&](const auto& f) { return f.bytes == expected; }));
    }
    keeper.Close();
}

TEST_F(Corvia20DeviceTest, TalkOpensAgainWhenTheConnectionComesBack) {
    devsim::CSimDevice* sim = StartSimDevice();
    CCorvia20Device* device = OnlineDevice(sim);
    ASSERT_NE(device, nullptr);
    CMediaStreamSource* talk = device->GetTalkSource();
    ASSERT_NE(talk, nullptr);
    CFrameKeeper receiver;
    ASSERT_TRUE(receiver.SetSource(talk));
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr)) << GetLastErrorText().toStdString();
    const std::vector<uint8_t> audio(320, 0x55);
    talk->SendData(audio.data(), int(audio.size()));
    ASSERT_TRUE(WaitUntil([&] { return sim->TalkAudio().size() >= audio.size(); }));

    sim->DropConnections();
    // Going offline is awaited first. Without this step the next wait could succeed on the old
    // connection, before the drop had been noticed.
    ASSERT_TRUE(WaitUntil([&] { return !device->IsOnline(); }));
    ASSERT_TRUE(WaitUntil([&] { return device->IsOnline(); }));
    // The talk channel was opened again on the new connection: audio reaches the device again.
    const size_t before = sim->TalkAudio().size();
    // Sent through the same source without opening it again. The amount received is measured from
    // a fresh starting point, so audio from before the drop does not count.
    talk->SendData(audio.data(), int(audio.size()));
    ASSERT_TRUE(WaitUntil([&] { return sim->TalkAudio().size() >= before + audio.size(); }));
    receiver.Close();
}

} // namespace
