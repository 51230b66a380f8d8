// The receiver side of the stream road: which frames reach a receiver and its slaves, and what a
// receiver asks of its source and its device, over a device whose streams open on request.
#include "device_fixture.h"

#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/streams/stream_receiver.h"
#include "media/streams/stream_source.h"
#include "platform/win/clock.h"
#include "support/wait_until.h"
#include "tools/devsim/sim_media.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

// Opens every stream it is asked to (or none), and counts what the sources ask of it.
class CStreamTestDevice : public CTestDevice {
public:
    using CTestDevice::CTestDevice;
    bool OpenStream(CMediaStreamSource*, int, float, const COleDateTime*) override {
        ++m_opens;
        return m_openResult;
    }
    void CloseStream(CMediaStreamSource*) override { ++m_closes; }
    int ForceIFrame(int channel) override {
        m_keyFrameRequests.push_back(channel);
        return 0;
    }

    bool m_openResult = true;
    int m_opens = 0;
    int m_closes = 0;
    std::vector<int> m_keyFrameRequests;
};

// Keeps the number each frame carries in its first byte, and the source events in order. Receivers
// that share an order log write their name there for every event.
class CRecordingReceiver : public CMediaStreamReceiver {
public:
    explicit CRecordingReceiver(std::vector<const CMediaStreamReceiver*>* order = nullptr) : m_order(order) {}
    ~CRecordingReceiver() override { GetFrameQueue().Stop(); }

    void OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) override {
        if (m_queued) {
            EnqueueFrame(frame, length, timeLow, timeHigh);
            return;
        }
        std::lock_guard lock(m_mutex);
        m_frames.push_back(static_cast<const uint8_t*>(frame)[0]);
    }
    void OnSourceEvent(int code, void* data) override {
        m_events.push_back(code);
        m_eventData.push_back(data);
        if (m_order)
            m_order->push_back(this);
    }
    void OnMasterDestroyed() override { ++m_masterDestroyed; }
    void OnQueuedFormatKnown() override { ++m_formatKnown; }
    int DecodeQueuedFrame(IFrameParser*, uint32_t, uint32_t, bool, void*) override { return 0; }

    // The queued feed: frames go through the frame queue, and its worker records the block sizes.
    void StartQueue(bool batched) {
        m_queued = true;
        batched ? StartBatchFrameQueue() : StartFrameQueue();
    }
    void StartWorker() {
        GetFrameQueue().StartWorker(
            [](const void* data, int length, uint32_t, uint32_t, void* user) {
                auto* self = static_cast<CRecordingReceiver*>(user);
                std::lock_guard lock(self->m_mutex);
                self->m_blocks.push_back(length);
                (void)data;
                return 0;
            },
            this);
    }
    std::vector<int> Frames() {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    std::vector<int> Blocks() {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }
    int Count(int code) const { return int(std::count(m_events.begin(), m_events.end(), code)); }

    std::vector<int> m_events;
    std::vector<void*> m_eventData;
    int m_masterDestroyed = 0;
    int m_formatKnown = 0;

private:
    std::vector<const CMediaStreamReceiver*>* m_order;
    bool m_queued = false;
    std::mutex m_mutex;
    std::vector<int> m_frames;
    std::vector<int> m_blocks;
};

class StreamReceiverTest : public ThreadContextFixture {
protected:
    StreamReceiverTest() : m_device(MakeDeviceRecord(kDeviceIPCamera, "cam", 2)) { m_device.SetOnline(true); }
    ~StreamReceiverTest() override {
        for (CMediaStreamSource* source : m_sources)
            source->Release();
    }

    // A source of that type on channel 1 (the talk source has no channel), held by the test.
    CMediaStreamSource* Source(int type) {
        const int format =
            type == kStreamLive || type == kStreamDevicePlayback ? kFrameFormatDevice : kFrameFormatRaw;
        CMediaStreamSource* source =
            type == kStreamTalk ? CMediaStreamSource::ConstructTalkSource(&m_device, nullptr)
                                : new CMediaStreamSource(type, format, m_device.GetChannel(1), nullptr);
        source->AddRef();
        m_sources.push_back(source);
        return source;
    }

    // Frame number n, a key frame or not, as a device delivers it.
    void Send(CMediaStreamSource* source, uint8_t n, bool key, int length = 1) {
        std::vector<uint8_t> frame(size_t(length), n);
        m_time += 40000;
        source->DeliverFrame(frame.data(), length, m_time, key ? 1 : 0);
    }

    CStreamTestDevice m_device;
    std::vector<CMediaStreamSource*> m_sources;
    uint64_t m_time = uint64_t(1700000000) * 1000000;
};

TEST_F(StreamReceiverTest, VideoWaitsForAKeyFrameAudioDeliversFromTheFirst) {
    struct Case {
        int type;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {kStreamLive, {2, 3}},
        {kStreamDevicePlayback, {2, 3}},
        {kStreamListen, {1, 2, 3}},
        {kStreamTalk, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CMediaStreamSource* source = Source(c.type);
        CRecordingReceiver receiver;
        ASSERT_TRUE(receiver.SetSource(source));
        ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
        Send(source, 1, false);
        Send(source, 2, true);
        Send(source, 3, false);
        EXPECT_EQ(receiver.Frames(), c.expected);
        receiver.Close();
        EXPECT_FALSE(source->IsOpened());
    }
}

TEST_F(StreamReceiverTest, ASuspendedReceiverResumesAtAKeyFrameWhileItsSlaveGoesOn) {
    CMediaStreamSource* live = Source(kStreamLive);
    CRecordingReceiver player, recorder;
    ASSERT_TRUE(player.SetSource(live));
    ASSERT_TRUE(recorder.AttachToMaster(&player));
    ASSERT_TRUE(player.Open(0, 1.0f, nullptr));
    Send(live, 1, true);
    player.SetSuspended(true);
    Send(live, 2, true);
    Send(live, 3, false);
    EXPECT_TRUE(m_device.m_keyFrameRequests.empty());
    player.SetSuspended(false);
    // Resuming asks the device for a key frame of the source's channel and waits for it.
    EXPECT_EQ(m_device.m_keyFrameRequests, std::vector<int>{1});
    Send(live, 4, false);
    Send(live, 5, true);
    Send(live, 6, false);
    EXPECT_EQ(player.Frames(), (std::vector<int>{1, 5, 6}));
    EXPECT_EQ(recorder.Frames(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    player.Close();

    // Audio neither waits nor asks for a key frame after a suspension.
    CMediaStreamSource* listen = Source(kStreamListen);
    CRecordingReceiver listener;
    ASSERT_TRUE(listener.SetSource(listen));
    ASSERT_TRUE(listener.Open(0, 1.0f, nullptr));
    listener.SetSuspended(true);
    Send(listen, 1, false);
    listener.SetSuspended(false);
    Send(listen, 2, false);
    EXPECT_EQ(listener.Frames(), std::vector<int>{2});
    EXPECT_EQ(m_device.m_keyFrameRequests.size(), 1u);
    listener.Close();
}

TEST_F(StreamReceiverTest, SlavesFollowTheirMasterAndHearEventsFirst) {
    CMediaStreamSource* live = Source(kStreamLive);
    std::vector<const CMediaStreamReceiver*> order;
    auto master = std::make_unique<CRecordingReceiver>(&order);
    CRecordingReceiver slave(&order), slaveOfSlave(&order), decoded(&order), other;
    ASSERT_TRUE(master->SetSource(live));
    ASSERT_TRUE(other.SetSource(live));

    EXPECT_FALSE(slave.AttachToMaster(nullptr));
    EXPECT_FALSE(other.AttachToMaster(master.get())); // it shows a source of its own
    ASSERT_TRUE(slave.AttachToMaster(master.get()));
    EXPECT_TRUE(slave.AttachToMaster(master.get()));
    EXPECT_FALSE(slave.AttachToMaster(&other));
    EXPECT_FALSE(slave.SetSource(live));
    EXPECT_EQ(GetLastErrorText(), QStringLiteral("this receiver is a slave receiver"));
    ASSERT_TRUE(slaveOfSlave.AttachToMaster(&slave));
    EXPECT_EQ(slaveOfSlave.GetSource(), live);
    decoded.SetTakesDecodedPictures(true);
    ASSERT_TRUE(decoded.AttachToMaster(master.get()));
    decoded.SetTakesDecodedPictures(true); // attaching clears it; the player sets it afterwards

    ASSERT_TRUE(master->Open(0, 1.0f, nullptr));
    EXPECT_EQ(live->GetReceivers().size(), 1u); // slaves are not receivers of the source
    Send(live, 1, true);
    // Frames reach direct slaves only, and not those that take decoded pictures.
    EXPECT_EQ(master->Frames(), std::vector<int>{1});
    EXPECT_EQ(slave.Frames(), std::vector<int>{1});
    EXPECT_TRUE(slaveOfSlave.Frames().empty());
    EXPECT_TRUE(decoded.Frames().empty());

    // Source events: the master's slaves first, then the master.
    live->NotifyReceivers(kSourceEnd);
    EXPECT_EQ(order, (std::vector<const CMediaStreamReceiver*>{&slave, &decoded, master.get()}));

    slave.DetachFromMaster();
    Send(live, 2, true);
    EXPECT_EQ(slave.Frames(), std::vector<int>{1});
    EXPECT_EQ(master->Frames(), (std::vector<int>{1, 2}));

    // A master that goes leaves its slaves without a master, and the source without the master.
    master.reset();
    EXPECT_EQ(decoded.m_masterDestroyed, 1);
    EXPECT_EQ(decoded.GetMaster(), nullptr);
    EXPECT_EQ(decoded.GetSource(), nullptr);
    EXPECT_FALSE(live->IsOpened());
}

TEST_F(StreamReceiverTest, QueueEventsOfAnEarlierQueueRunAreDropped) {
    CMediaStreamSource* listen = Source(kStreamListen);
    CRecordingReceiver receiver;
    ASSERT_TRUE(receiver.SetSource(listen));
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
    receiver.StartQueue(false);
    Send(listen, 1, false, 160);
    // The queue starts again before the first run's format event is handled.
    receiver.StartQueue(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.m_formatKnown, 0);
    Send(listen, 2, false, 160);
    ASSERT_TRUE(WaitUntil([&] { return receiver.m_formatKnown == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(receiver.m_formatKnown, 1);
    receiver.Close();
}

TEST_F(StreamReceiverTest, TheBatchedQueuePacksSmallAudioFrames) {
    CMediaStreamSource* listen = Source(kStreamListen);
    CRecordingReceiver receiver;
    ASSERT_TRUE(receiver.SetSource(listen));
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
    receiver.StartQueue(true);
    receiver.StartWorker();
    // Two frames fill a block; a third starts the next, which a frame too large for it flushes.
    for (int i = 0; i < 3; ++i)
        Send(listen, uint8_t(i), false, 160);
    Send(listen, 9, false, 600);
    ASSERT_TRUE(WaitUntil([&] { return receiver.Blocks().size() == 3; }));
    EXPECT_EQ(receiver.Blocks(), (std::vector<int>{320, 160, 600}));
    receiver.Close();
}

TEST_F(StreamReceiverTest, TheSecondSourceOpensAndClosesWithTheReceiver) {
    CMediaStreamSource* live = Source(kStreamLive);
    CMediaStreamSource* audio = Source(kStreamListen);
    CRecordingReceiver recorder;
    ASSERT_TRUE(recorder.SetSource(live));
    ASSERT_TRUE(recorder.SetSecondSource(audio));
    ASSERT_TRUE(recorder.Open(0, 1.0f, nullptr));
    ASSERT_TRUE(recorder.OpenSecondSource(1.0f));
    EXPECT_TRUE(audio->IsOpened());
    EXPECT_EQ(m_device.m_opens, 2);
    Send(live, 1, true);
    Send(audio, 2, false);
    EXPECT_EQ(recorder.Frames(), (std::vector<int>{1, 2}));
    recorder.Close();
    EXPECT_FALSE(recorder.IsOpen());
    EXPECT_FALSE(live->IsOpened());
    EXPECT_FALSE(audio->IsOpened());
    EXPECT_EQ(m_device.m_closes, 2);

    // A second source that does not open leaves the main one running.
    ASSERT_TRUE(recorder.Open(0, 1.0f, nullptr));
    m_device.m_openResult = false;
    EXPECT_FALSE(recorder.OpenSecondSource(1.0f));
    EXPECT_FALSE(audio->IsOpened());
    EXPECT_TRUE(audio->GetReceivers().empty());
    EXPECT_TRUE(recorder.IsOpen());
    Send(live, 3, true);
    EXPECT_EQ(recorder.Frames(), (std::vector<int>{1, 2, 3}));
    recorder.Close();
}

} // namespace

TEST_F(StreamReceiverTest, AVideoFrameTheFullQueueRefusesSkipsToTheNextKeyFrameAndAsksForOne) {
    CMediaStreamSource* live = Source(kStreamLive);
    CRecordingReceiver receiver;
    ASSERT_TRUE(receiver.SetSource(live));
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
    receiver.StartQueue(false);
    // Device frames whose video size names them: 1 MiB + n bytes; the worker starts later.
    auto send = [&](int n, bool key, int megabytes = 1) {
        const std::vector<uint8_t> video(size_t(megabytes) * 1048576 + size_t(n), uint8_t(n));
        m_time += 40000;
        const std::vector<uint8_t> frame = devsim::CSimMedia::BuildFrame(
            16, m_time / 1000, key, devsim::CSimMedia::ResolutionCode(320, 240), &video, nullptr);
        live->DeliverFrame(frame.data(), int(frame.size()), m_time, key ? 1 : 0);
    };
    int n = 0;
    send(n++, true);
    while (!receiver.IsWaitingForKeyFrame() && n < 40)
        send(n++, false);
    ASSERT_TRUE(receiver.IsWaitingForKeyFrame()) << "16 MiB queued refuse the next frame";
    const int lastQueued = n - 2; // the frame sent last was refused
    QCoreApplication::processEvents();
    EXPECT_EQ(m_device.m_keyFrameRequests, std::vector<int>{1});

    // Until the key frame comes, nothing more is queued and nothing more is asked.
    receiver.StartWorker();
    ASSERT_TRUE(WaitUntil([&] { return receiver.Blocks().size() == size_t(lastQueued + 1); }));
    send(100, false);
    send(101, false);
    send(102, true, 0);
    send(103, false, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_device.m_keyFrameRequests.size(), 1u);
    ASSERT_TRUE(WaitUntil([&] { return receiver.Blocks().size() == size_t(lastQueued + 3); }));
    std::vector<int> names;
    for (int length : receiver.Blocks())
        names.push_back((length - 16) % 1048576);
    std::vector<int> expected;
    for (int i = 0; i <= lastQueued; ++i)
        expected.push_back(i);
    expected.push_back(102);
    expected.push_back(103);
    EXPECT_EQ(names, expected) << "whole groups only";
    receiver.Close();
}

namespace {

DWORD g_receiverTicks = 0;
DWORD ReceiverTicks() {
    return g_receiverTicks;
}

} // namespace

// A live stream that outruns its queue keeps refusing the key frames it gets; the device is asked
// again only after the interval, not at each of them.
TEST_F(StreamReceiverTest, RefusedKeyFramesAskTheDeviceAtMostOncePerInterval) {
    g_receiverTicks = 0xFFFFFF00u; // the interval spans the clock's wrap
    const TickSource previous = SetTickSource(&ReceiverTicks);
    CMediaStreamSource* live = Source(kStreamLive);
    CRecordingReceiver receiver;
    ASSERT_TRUE(receiver.SetSource(live));
    ASSERT_TRUE(receiver.Open(0, 1.0f, nullptr));
    receiver.StartQueue(false); // no worker: the queue stays full once filled
    auto send = [&](bool key) {
        const std::vector<uint8_t> video(1048576, 0);
        m_time += 40000;
        const std::vector<uint8_t> frame = devsim::CSimMedia::BuildFrame(
            16, m_time / 1000, key, devsim::CSimMedia::ResolutionCode(320, 240), &video, nullptr);
        live->DeliverFrame(frame.data(), int(frame.size()), m_time, key ? 1 : 0);
        QCoreApplication::processEvents();
    };
    send(true);
    for (int n = 0; n < 40 && !receiver.IsWaitingForKeyFrame(); ++n)
        send(false);
    ASSERT_TRUE(receiver.IsWaitingForKeyFrame());
    EXPECT_EQ(m_device.m_keyFrameRequests.size(), 1u);

    const DWORD asked = g_receiverTicks;
    for (DWORD step : {0u, 500u, CMediaStreamReceiver::kKeyFrameRequestIntervalMs - 1}) {
        g_receiverTicks = asked + step;
        send(true);
        EXPECT_TRUE(receiver.IsWaitingForKeyFrame()) << "the key frame was refused too";
        EXPECT_EQ(m_device.m_keyFrameRequests.size(), 1u) << step << " ms after the request";
    }
    g_receiverTicks = asked + CMediaStreamReceiver::kKeyFrameRequestIntervalMs;
    send(true);
    EXPECT_EQ(m_device.m_keyFrameRequests, (std::vector<int>{1, 1}));
    receiver.Close();
    SetTickSource(previous);
}
