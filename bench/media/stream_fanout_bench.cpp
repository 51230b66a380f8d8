// One live source fanned out to 16 receivers, each copying the frame into its own frame queue that a
// worker drains, against a plain loop copying the same frames into 16 buffers. Frames per second.
//
// Both sides copy every frame 16 times, from one source buffer. The plain loop's 16 buffers stay hot
// in the cache; each queue reuses the pool block its worker freed last, so the road's copies land in
// a similar, small set of blocks. On top of the copies the road pays per frame and receiver the
// source and receiver locks, the queue lock, and the wake-up of a worker that drained its queue and
// fell asleep, which is the worker's usual state with a consumer as quick as this one.
//
// Frame sizes, by the argument: 0 is a 4 Mbit/s, 25 frames/s live stream, 16 KiB frames with a
// 112 KiB key frame every 25 (about 20 KiB a frame); 1 is 64 KiB frames, all key frames (about
// 13 Mbit/s at 25 frames/s).
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/streams/media_frame_queue.h"
#include "media/streams/stream_receiver.h"
#include "media/streams/stream_source.h"
#include "media/streams/trans_state_graph.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kReceivers = 16;

// The frames of one group of pictures, the first a key frame, played round and round.
struct FrameProfile {
    int keyBytes;
    int otherBytes;
    int groupLength;

    int Bytes(int64_t index) const { return index % groupLength == 0 ? keyBytes : otherBytes; }
    int64_t BytesOfFirst(int64_t frames) const {
        const int64_t groups = frames / groupLength, rest = frames % groupLength;
        int64_t bytes = groups * (keyBytes + int64_t(groupLength - 1) * otherBytes);
        if (rest > 0)
            bytes += keyBytes + (rest - 1) * int64_t(otherBytes);
        return bytes;
    }
};

constexpr FrameProfile kProfiles[] = {
    {112 * 1024, 16 * 1024, 25},
    {64 * 1024, 64 * 1024, 1},
};

// A device whose streams need no connection: the frames come from the benchmark loop.
class CBenchDevice : public CDevice {
public:
    explicit CBenchDevice(const DeviceRecord& record) : CDevice(0, record, nullptr) {
        CreateChannels(nullptr, record);
        SetStateWord(kDeviceHasChannel | kDeviceOnline);
    }
    const DeviceModelOps* GetModelDescriptor() override { return nullptr; }
    void InitSourceFormat(CMediaStreamSource*) override {}
    CMediaStreamSource* GetTalkSource() override { return nullptr; }
    CMediaStreamSource* GetListenSource(int) override { return nullptr; }
    void EnumStreamTypes(IDeclareSupportStreamType* declare) override { declare->Declare(0, 1, ""); }
    bool Login() override { return true; }
    void Logout() override {}
    CMediaStreamSource* CreateChannelSource(CChannel* channel) override {
        return new CMediaStreamSource(kStreamLive, kFrameFormatRaw, channel, nullptr);
    }
    bool OpenStream(CMediaStreamSource* source, int, float speed, const COleDateTime*) override {
        source->SetOpened(true);
        source->SetPlayState(CTransStateGraph::GetInstance().FindState(kStatePlaying), speed);
        return true;
    }
    void CloseStream(CMediaStreamSource*) override {}
    bool SeekStream(CMediaStreamSource*, const COleDateTime&) override { return false; }
    bool SetStreamPlayMode(CMediaStreamSource*, int) override { return false; }
    bool SetStreamSpeed(CMediaStreamSource*, float) override { return false; }
    bool PtzControl(int, const PtzCommand*, int) override { return false; }
    bool RestoreImageDefaults(int) override { return false; }
    bool SetImageParam(int, int, int) override { return false; }
    bool GetImageParam(int, int, int*) override { return false; }
    void GetImageParamRange(int, int*, int*) override {}
};

// Copies every frame into its queue; its worker counts what it consumed.
class CQueuedReceiver : public CMediaStreamReceiver {
public:
    void StartQueue() { StartFrameQueue(); }
    void StartWorker() { GetFrameQueue().StartWorker(&CMediaStreamReceiver::QueueCallback, this); }
    void Stop() { GetFrameQueue().Stop(); }
    void OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) override {
        EnqueueFrame(frame, length, timeLow, timeHigh);
    }
    int DecodeQueuedFrame(IFrameParser*, uint32_t, uint32_t, bool, void*) override {
        m_consumed.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // On a cache line of its own: the worker's count must not evict the receiver's flags, which the
    // producer reads for every frame.
    alignas(64) std::atomic<int64_t> m_consumed{0};
};

DeviceRecord BenchRecord() {
    DeviceRecord record;
    record.info.deviceType = kDeviceDVR;
    ChannelInfoRecord channel;
    channel.streamType = 1;
    channel.operatePermit = -1;
    record.channels.push_back(channel);
    return record;
}

void BM_SourceFanOut(benchmark::State& state) {
    CBenchDevice device(BenchRecord());
    CMediaStreamSource* source = device.FindStreamSource(0, 1);
    std::vector<std::unique_ptr<CQueuedReceiver>> receivers;
    for (int i = 0; i < kReceivers; ++i) {
        receivers.push_back(std::make_unique<CQueuedReceiver>());
        receivers.back()->SetSource(source);
        receivers.back()->StartQueue();
        receivers.back()->Open(0, 1.0f, nullptr);
    }
    const FrameProfile& profile = kProfiles[state.range(0)];
    std::vector<uint8_t> frame(size_t(profile.keyBytes), 0x5A);
    uint64_t time = 1000000;
    // A running road has written into every block of its queues' pools before: fill each pool once
    // with the largest frames, so that the first writes into fresh memory stay out of the timing.
    for (int i = 0; i < MediaFrameQueue::kPoolBlocks; ++i, time += 40000)
        source->DeliverFrame(frame.data(), profile.keyBytes, time, 1);
    for (auto& receiver : receivers)
        receiver->StartWorker();
    for (auto& receiver : receivers) {
        while (receiver->m_consumed.load() < MediaFrameQueue::kPoolBlocks)
            std::this_thread::yield();
        receiver->m_consumed = 0;
    }
    int64_t frames = 0;
    for (auto _ : state) {
        const bool key = frames % profile.groupLength == 0;
        source->DeliverFrame(frame.data(), profile.Bytes(frames), time, key ? 1 : 0);
        time += 40000;
        ++frames;
        // The road's rate is what the consumers keep up with: no queue runs more than a few dozen
        // frames ahead, far below the queue's byte limit, so that no frame is dropped.
        if (frames % 16 == 0) {
            for (auto& receiver : receivers) {
                while (frames - receiver->m_consumed.load(std::memory_order_relaxed) > 32)
                    std::this_thread::yield();
            }
        }
    }
    // Only frames that every consumer has taken within the timed loop count as through the road.
    int64_t drained = frames;
    for (auto& receiver : receivers)
        drained = std::min<int64_t>(drained, receiver->m_consumed.load());
    for (auto& receiver : receivers) {
        receiver->Stop();
        receiver->Close();
    }
    state.counters["frames/s"] = benchmark::Counter(double(drained), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(profile.BytesOfFirst(drained) * kReceivers);
}

void BM_PlainCopyLoop(benchmark::State& state) {
    const FrameProfile& profile = kProfiles[state.range(0)];
    std::vector<std::vector<uint8_t>> buffers(kReceivers, std::vector<uint8_t>(size_t(profile.keyBytes)));
    std::vector<uint8_t> frame(size_t(profile.keyBytes), 0x5A);
    int64_t frames = 0;
    for (auto _ : state) {
        const size_t bytes = size_t(profile.Bytes(frames));
        for (auto& buffer : buffers)
            std::memcpy(buffer.data(), frame.data(), bytes);
        benchmark::DoNotOptimize(buffers.data());
        benchmark::ClobberMemory();
        ++frames;
    }
    state.counters["frames/s"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(profile.BytesOfFirst(frames) * kReceivers);
}

BENCHMARK(BM_PlainCopyLoop)->ArgName("frames")->Arg(0)->Arg(1)->UseRealTime();
BENCHMARK(BM_SourceFanOut)->ArgName("frames")->Arg(0)->Arg(1)->UseRealTime();

} // namespace
