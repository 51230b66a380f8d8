/*
 * Pushes packets into playback sessions on an in-memory output device and compares the rendered
 * bytes with the input, or with the same input run through the codec functions. Rendering goes on
 * apart from the pushes, so each session test waits for an exact byte count before it takes the
 * output. The later tests work without a device: on the packet pool, and on the push source with
 * the pin that decodes its queue, where Push adds packets and FillBuffer takes them out.
 */
#include "audio/codecs/amr_codec.h"
#include "audio/codecs/g711.h"
#include "audio/codecs/ima_adpcm.h"
#include "audio/packet_pool.h"
#include "audio/push_source_adpcm_audio.h"
#include "recfile/format/adpcm_block_header.h"
#include "tests/audio/sonvex_fixture.h"

#include <cmath>
#include <cstring>

namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> Bytes(const std::vector<int16_t>& pcm) {
    std::vector<uint8_t> bytes(pcm.size() * 2);
    std::memcpy(bytes.data(), pcm.data(), bytes.size());
    return bytes;
}

// AMR frames of a tone, in the storage format.
std::vector<std::vector<uint8_t>> AmrFrames(bool wideBand, int count) {
    const int rate = wideBand ? 16000 : 8000;
    CAmrEncoder encoder;
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(encoder.Setup(wideBand, rate, 1, wideBand ? 23850 : 12200));
    const auto pcm = TestTone(count * encoder.FrameSamples(), rate);
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < count; ++f) {
        uint8_t bits[kAmrMaxFrameBytes];
        // One encoder codes all the frames in order, as each frame depends on the ones before it.
        const int length = encoder.EncodeFrame(pcm.data() + f * encoder.FrameSamples(), bits);
        frames.emplace_back(bits, bits + length);
    }
    return frames;
}

using SonvexPlaybackTest = SonvexMemoryTest;

TEST_F(SonvexPlaybackTest, PcmPlaysUnchangedIn125msBuffers) {
    const int playback = Keep(StartPlaybackAudio(2, 8000, 0));
    ASSERT_GT(playback, 0);
    const auto geometry = Device().LastRender();
    EXPECT_EQ(geometry.deviceId, "");
    EXPECT_EQ(geometry.bufferBytes, 4000u); // 8000 x 2 x 2 / 8
    EXPECT_EQ(geometry.bufferCount, 4);
    const auto pcm = Bytes(TestTone(3000, 8000));
    ASSERT_EQ(PlaybackAudioData(playback, pcm.data(), 2400), 0);
    // The pushes, 2400 and 3600 bytes, do not line up with the 4000-byte buffers, and the 6000
    // bytes end inside the second buffer; they still have to come out complete.
    ASSERT_EQ(PlaybackAudioData(playback, pcm.data() + 2400, int(pcm.size()) - 2400), 0);
    ASSERT_TRUE(Device().WaitRendered(pcm.size(), 10s));
    EXPECT_EQ(Device().TakeRendered(), pcm);
}

TEST_F(SonvexPlaybackTest, PartialFramesJoinAcrossPackets) {
    const int playback = Keep(StartPlaybackAudioEx(2, 44100, 24, SONVEX_CODEC_PCM));
    ASSERT_GT(playback, 0);
    // An eighth of a second is 44100 x 6 / 8 = 33075 bytes, or 5512.5 frames, so the size has to
    // be adjusted to a whole number of frames.
    EXPECT_EQ(Device().LastRender().bufferBytes % 6, 0u); // whole 6-byte frames
    std::vector<uint8_t> frames(12);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i] = static_cast<uint8_t>(i + 1);
    }
    // Ends one byte short of a frame. The 5 bytes have to be kept and joined with the next 7, or
    // the channels and samples after them would shift.
    ASSERT_EQ(PlaybackAudioData(playback, frames.data(), 5), 0);
    ASSERT_EQ(PlaybackAudioData(playback, frames.data() + 5, 7), 0);
    ASSERT_TRUE(Device().WaitRendered(12, 10s));
    EXPECT_EQ(Device().TakeRendered(), frames);
}

TEST_F(SonvexPlaybackTest, AdpcmBlocksDecodeFromTheirHeaderState) {
    const int playback = Keep(StartPlaybackAudio(1, 8000, 1));
    ASSERT_GT(playback, 0);
    const auto pcm = TestTone(2000, 8000);
    // A version-16 block starting from a state taken in the middle of a stream.
    AdpcmState start{1234, 30};
    // AdpcmEncode advances the state it is given, so it works on a copy; start is needed unchanged
    // for the headers and the decoder below.
    AdpcmState coder = start;
    std::vector<uint8_t> block(16 + 1000);
    AdpcmBlockHeader header;
    header.dataLength = 1000;
    header.predicted = start.predicted;
    header.stepIndex = start.index;
    header.Write16(block.data());
    AdpcmEncode(pcm.data(), 2000, block.data() + 16, coder);
    // A version-32 block, and one with no header at all.
    std::vector<uint8_t> block32(8 + 500);
    header.Write32(block32.data());
    AdpcmState coder32 = start;
    AdpcmEncode(pcm.data(), 1000, block32.data() + 8, coder32);
    std::vector<uint8_t> bare(500);
    AdpcmState coderBare;
    AdpcmEncode(pcm.data(), 1000, bare.data(), coderBare);

    ASSERT_EQ(PlaybackAudioData(playback, block.data(), int(block.size())), 0);
    ASSERT_EQ(PlaybackAudioData(playback, block32.data(), int(block32.size())), 0);
    ASSERT_EQ(PlaybackAudioData(playback, bare.data(), int(bare.size())), 0);
    // 2000 + 1000 + 1000 samples of two bytes. Header bytes decoded as sound would add to this
    // count.
    ASSERT_TRUE(Device().WaitRendered(8000, 10s));
    const auto rendered = Device().TakeRendered();
    ASSERT_EQ(rendered.size(), 8000u);

    std::vector<int16_t> expected(4000);
    AdpcmState decoder = start;
    AdpcmDecode(block.data() + 16, 2000, expected.data(), decoder);
    // The state goes back to the header's values for each block. Carrying it over from the block
    // before would give other samples.
    decoder = start;
    AdpcmDecode(block32.data() + 8, 1000, expected.data() + 2000, decoder);
    decoder = AdpcmState{};
    AdpcmDecode(bare.data(), 1000, expected.data() + 3000, decoder);
    EXPECT_EQ(std::memcmp(rendered.data(), expected.data(), 8000), 0);
}

TEST_F(SonvexPlaybackTest, ALawGivesOneSamplePerCode) {
    const int playback = Keep(StartPlaybackAudioEx(1, 8000, 16, SONVEX_CODEC_G711_ALAW));
    ASSERT_GT(playback, 0);
    std::vector<uint8_t> codes(100);
    for (size_t i = 0; i < codes.size(); ++i) {
        // Wraps at 256; as 37 is odd, the 100 codes are all different.
        codes[i] = static_cast<uint8_t>(i * 37);
    }
    ASSERT_EQ(PlaybackAudioData(playback, codes.data(), int(codes.size())), 0);
    ASSERT_TRUE(Device().WaitRendered(200, 10s));
    const auto rendered = Device().TakeRendered();
    ASSERT_EQ(rendered.size(), 200u);
    for (size_t i = 0; i < codes.size(); ++i) {
        int16_t sample;
        std::memcpy(&sample, rendered.data() + 2 * i, 2);
        ASSERT_EQ(sample, G711::ALawDecode(codes[i])) << i;
    }
}

TEST_F(SonvexPlaybackTest, PacketEndingInsideAnAmrFrameDoesNotStallPlayback) {
    const int playback = Keep(StartPlaybackAmrAudio(0));
    ASSERT_GT(playback, 0);
    const auto frames = AmrFrames(false, 4);
    std::vector<uint8_t> first;
    first.insert(first.end(), frames[0].begin(), frames[0].end());
    first.insert(first.end(), frames[1].begin(), frames[1].end());
    first.insert(first.end(), frames[2].begin(), frames[2].begin() + 10); // cut short
    ASSERT_EQ(PlaybackAmrAudioData(playback, first.data(), int(first.size())), 0);
    ASSERT_EQ(PlaybackAmrAudioData(playback, frames[3].data(), int(frames[3].size())), 0);
    // Three frames of 160 two-byte samples: the first two and the one in the second packet. The
    // cut frame is dropped with its packet; joined to the next packet, its 10 bytes would swallow
    // the start of a good frame. PCM packets, in contrast, are joined.
    ASSERT_TRUE(Device().WaitRendered(3 * 320, 10s));
    EXPECT_EQ(Device().TakeRendered().size(), 3u * 320);
}

TEST_F(SonvexPlaybackTest, AmrWideBandDecodesWholeFrames) {
    const int playback = Keep(StartPlaybackAmrAudio(1));
    ASSERT_GT(playback, 0);
    EXPECT_EQ(Device().LastRender().format.sampleRate, 16000);
    std::vector<uint8_t> packet;
    for (const auto& frame : AmrFrames(true, 5)) {
        packet.insert(packet.end(), frame.begin(), frame.end());
    }
    ASSERT_EQ(PlaybackAmrAudioData(playback, packet.data(), int(packet.size())), 0);
    ASSERT_TRUE(Device().WaitRendered(5 * 640, 10s));
    const auto rendered = Device().TakeRendered();
    EXPECT_EQ(rendered.size(), 5u * 640);
}

TEST_F(SonvexPlaybackTest, PauseDropsPushesAndResumePlaysAgain) {
    const int playback = Keep(StartPlaybackAudio(1, 8000, 0));
    ASSERT_GT(playback, 0);
    const std::vector<uint8_t> a(400, 0x11);
    const std::vector<uint8_t> b(400, 0x22);
    const std::vector<uint8_t> c(400, 0x33);
    ASSERT_EQ(PlaybackAudioData(playback, a.data(), 400), 0);
    // Waits until the first packet has been rendered, so the pause cannot affect it and only the
    // second packet is lost.
    ASSERT_TRUE(Device().WaitRendered(400, 10s));
    EXPECT_EQ(PausePlaybackAudio(playback), 0);
    EXPECT_EQ(PlaybackAudioData(playback, b.data(), 400), 0); // accepted, dropped
    EXPECT_EQ(ResumePlaybackAudio(playback), 0);
    ASSERT_EQ(PlaybackAudioData(playback, c.data(), 400), 0);
    ASSERT_TRUE(Device().WaitRendered(800, 10s));
    std::vector<uint8_t> expected = a;
    expected.insert(expected.end(), c.begin(), c.end());
    EXPECT_EQ(Device().TakeRendered(), expected);
}

TEST_F(SonvexPlaybackTest, VolumeAttenuatesTheOutput) {
    const int playback = Keep(StartPlaybackAudio(1, 8000, 0));
    ASSERT_EQ(SetAudioPlaybackVolume(playback, 80), 0); // -20 dB
    const int16_t loud[4] = {10000, -10000, 20000, 0};
    ASSERT_EQ(PlaybackAudioData(playback, loud, sizeof loud), 0);
    // The volume may change only after these 8 bytes are out, or the first samples could be played
    // at the second setting.
    ASSERT_TRUE(Device().WaitRendered(8, 10s));
    ASSERT_EQ(SetAudioPlaybackVolume(playback, 0), 0); // silent
    ASSERT_EQ(PlaybackAudioData(playback, loud, sizeof loud), 0);
    ASSERT_TRUE(Device().WaitRendered(16, 10s));
    const auto rendered = Device().TakeRendered();
    int16_t out[8];
    std::memcpy(out, rendered.data(), sizeof out);
    // -20 dB is a factor of 0.1, so 10000 becomes 1000; the margin of 2 allows for rounding.
    EXPECT_NEAR(out[0], 1000, 2);
    EXPECT_NEAR(out[1], -1000, 2);
    EXPECT_NEAR(out[2], 2000, 2);
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(out[i], 0);
    }
}

TEST_F(SonvexPlaybackTest, StalledOutputDropsTheOldestAudio) {
    Device().SetRenderStalled(true);
    const int playback = Keep(StartPlaybackAudio(1, 8000, 0));
    ASSERT_GT(playback, 0);
    // The first buffer reaches the stalled device and is held there.
    std::vector<uint8_t> packet(2000, 0);
    ASSERT_EQ(PlaybackAudioData(playback, packet.data(), 2000), 0);
    // Once the device holds the first packet, that packet no longer counts against the queue
    // limit, and the numbered packets fill an empty queue.
    ASSERT_TRUE(Device().WaitRenderBlocked(10s));
    // Ten seconds of audio in 125 ms packets, each marked with its number; the caller never blocks.
    for (int n = 1; n <= 80; ++n) {
        std::fill(packet.begin(), packet.end(), static_cast<uint8_t>(n));
        ASSERT_EQ(PlaybackAudioData(playback, packet.data(), 2000), 0);
    }
    Device().SetRenderStalled(false);
    // At most two seconds stay queued: packets 65 to 80.
    ASSERT_TRUE(Device().WaitRendered(2000 + 16 * 2000, 10s));
    const auto rendered = Device().TakeRendered();
    // The held packet plus 16 queued ones: two seconds at 16000 bytes a second is 32000 bytes, or
    // 16 packets. Offset 2000 is therefore the first byte of the oldest packet kept, 80 - 16 + 1 =
    // 65.
    ASSERT_EQ(rendered.size(), 2000u + 16 * 2000);
    EXPECT_EQ(rendered[2000], 65);
    EXPECT_EQ(rendered.back(), 80);
}

TEST(PacketPoolTest, TwentySixthPacketLivesOnTheHeap) {
    CPacketPool pool;
    EXPECT_EQ(CPacketPool::kBlockBytes, 205000);
    const uint8_t data[100] = {7};
    std::vector<Packet> packets;
    for (int i = 0; i < 26; ++i) {
        packets.push_back(pool.Acquire(data, sizeof data));
        EXPECT_EQ(packets.back().data[0], 7);
    }
    EXPECT_EQ(pool.FreeSlots(), 0);
    // The pool pointer tells where a packet lives: index 24 took the last of the 25 slots, index
    // 25 has a null pointer and came from the heap.
    EXPECT_EQ(packets[24].pool, &pool);
    EXPECT_EQ(packets[25].pool, nullptr);
    packets[25].Release();
    EXPECT_EQ(pool.FreeSlots(), 0); // freed, not pooled
    packets[3].Release();
    EXPECT_EQ(pool.FreeSlots(), 1);
    // The freed slot is reused, and a block larger than a slot always goes to the heap.
    Packet again = pool.Acquire(data, sizeof data);
    EXPECT_EQ(again.pool, &pool);
    std::vector<uint8_t> big(8193, 1);
    packets[4].Release();
    // A slot was freed just above, so it is the size and not a lack of slots that sends this block
    // to the heap; the free count stays at 1.
    Packet large = pool.Acquire(big.data(), int(big.size()));
    EXPECT_EQ(large.pool, nullptr);
    EXPECT_EQ(pool.FreeSlots(), 1);
    large.Release();
    again.Release();
    // Packets 3 and 4 were released before. Releasing them again must not add a slot twice, or the
    // count below would pass 25.
    for (int i = 0; i < 25; ++i) {
        packets[i].Release();
    }
    EXPECT_EQ(pool.FreeSlots(), 25);
}

TEST(PushPinTest, TimeAdvancesWithTheBytesProduced) {
    CPushSourceAdpcmAudio source(2, 8000, 16, SONVEX_CODEC_PCM);
    std::vector<uint8_t> second(32000, 1);
    source.Push(second.data(), 16000);
    source.Push(second.data(), 16000);
    std::vector<uint8_t> buffer(32000);
    int64_t start = -1;
    int64_t end = -1;
    CPushPinAdpcmAudio& pin = source.Pin();
    pin.OnRun();
    // One call returns one packet, even though the buffer has room for both. Times are in units of
    // 100 ns: 16000 of 32000 bytes a second is 5000000.
    EXPECT_EQ(pin.FillBuffer(buffer.data(), 32000, start, end), 16000);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 5000000);
    EXPECT_EQ(pin.FillBuffer(buffer.data(), 32000, start, end), 16000);
    EXPECT_EQ(start, 5000000);
    EXPECT_EQ(end, 10000000); // 32000 bytes of 2-channel 16-bit 8 kHz audio: one second
    // OnRun sets the stream time back to zero, so the next buffer starts at 0 and not at 10000000.
    pin.OnRun();
    source.Push(second.data(), 3);
    EXPECT_EQ(pin.FillBuffer(buffer.data(), 32000, start, end), 3);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 938); // 3 bytes x 10^7 / 32000, to the nearest unit
    EXPECT_EQ(source.Pin().BufferBytes(), 4000);
}

TEST(PushPinTest, WideBandNeedsRoomForMoreThanOneFrame) {
    CPushSourceAdpcmAudio source(1, 16000, 16, SONVEX_CODEC_AMR_WB);
    ASSERT_TRUE(source.Pin().IsDecoderReady());
    const auto frames = AmrFrames(true, 1);
    source.Push(frames[0].data(), int(frames[0].size()));
    std::vector<uint8_t> buffer(1000);
    int64_t start = 0;
    int64_t end = 0;
    // A decoded frame is 640 bytes, yet 641 is refused and 642 is the smallest size that works
    // here. The refused call returns 0 and leaves the frame in place for the next call.
    EXPECT_EQ(source.Pin().FillBuffer(buffer.data(), 641, start, end), 0);
    EXPECT_EQ(source.Pin().FillBuffer(buffer.data(), 642, start, end), 640);
}

TEST(PushPinTest, StoppingEndsAWaitingStream) {
    CPushSourceAdpcmAudio source(1, 8000, 16, SONVEX_CODEC_PCM);
    std::atomic<int> result{0};
    std::thread stream([&] {
        std::vector<uint8_t> buffer(2000);
        int64_t start = 0;
        int64_t end = 0;
        result = source.Pin().FillBuffer(buffer.data(), 2000, start, end);
    });
    // Stop may come before the thread reaches FillBuffer or while it waits there; both have to end
    // with -1. Joining first makes sure the result has been stored.
    source.Stop();
    stream.join();
    EXPECT_EQ(result.load(), -1);
    const uint8_t data[4] = {};
    source.Push(data, 4); // dropped while stopping
    EXPECT_EQ(source.QueuedPackets(), 0u);
    source.Run();
    source.Push(data, 4);
    EXPECT_EQ(source.QueuedPackets(), 1u);
}

} // namespace
