// Live, listen, talk, playback and download streams against the simulator.
#include "corvia_fixture.h"
#include "tools/devsim/sim_media.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <chrono>

using namespace corvia_test;
using corvia::LoadU16;
using corvia::LoadU32;
using corvia::LoadU64;

namespace {

struct ParsedFrame {
    bool valid = false;
    bool key = false;
    // 16 or 24, the two layouts a frame can have. It stays 16 for a frame too short to read, where
    // valid is false.
    int headerSize = 16;
    // Milliseconds: a full 64-bit UTC time in the 24-byte layout, but only the low 32 bits of the
    // device's local time in the 16-byte one. The two cannot be compared directly.
    uint64_t time = 0;
    uint32_t videoLength = 0;
    uint16_t audioLength = 0;
    // Stays -1 when nothing could be read, since 0 is a real codec number.
    int videoCodec = -1;
    int audioCodec = -1;
    int resolution = 0;
};

// Reads a device frame as the program's frame parser does.
ParsedFrame Parse(const std::vector<uint8_t>& f) {
    ParsedFrame p;
    if (f.size() < 16)
        return p;
    // The top two bits of byte 14 choose the layout. In the short layout the whole byte is the
    // resolution code, so a code of 64 or more would be taken for the long one.
    if (f[14] & 0xC0) {
        // Marked as long but with fewer than 24 bytes: reading on would pass the end of the
        // header, so the frame is returned as not valid.
        if (f.size() < 24)
            return p;
        p.headerSize = 24;
        p.time = LoadU64(f.data());
        p.videoLength = LoadU32(f.data() + 8);
        p.audioLength = LoadU16(f.data() + 12);
        p.resolution = f[14] & 0x3F;
        // Byte 15 packs three values: bit 0 is the key flag, bits 1 to 3 the video codec and bits
        // 4 to 7 the audio codec. 0x21 gives a key frame, video 0 and audio 2.
        p.key = f[15] & 1;
        p.videoCodec = (f[15] >> 1) & 7;
        p.audioCodec = f[15] >> 4;
    } else {
        p.time = LoadU32(f.data());
        p.videoLength = LoadU32(f.data() + 4);
        p.audioLength = LoadU16(f.data() + 8);
        // Byte 13 uses other positions than the long layout: bit 0 is the key flag, bits 4 and 5
        // the video codec, bits 6 and 7 the audio codec. 0x81 gives a key frame, video 0 and audio
        // 2.
        p.key = f[13] & 1;
        p.videoCodec = (f[13] >> 4) & 3;
        p.audioCodec = f[13] >> 6;
        p.resolution = f[14];
    }
    // The lengths must account for every byte, with nothing missing and nothing left over. An
    // audio frame is 16 + 0 + 320 = 336 bytes; a bare 16-byte header with both lengths 0 is valid
    // too.
    p.valid = f.size() == p.headerSize + size_t{p.videoLength} + p.audioLength;
    return p;
}

// Decodes H.264 frames with libavcodec; returns the size of the first picture.
bool DecodeFirstPicture(const std::vector<std::vector<uint8_t>>& frames, int headerSize, int* width,
                        int* height) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    AVPacket* packet = av_packet_alloc();
    AVFrame* picture = av_frame_alloc();
    bool got = false;
    if (avcodec_open2(ctx, codec, nullptr) == 0) {
        for (const auto& f : frames) {
            ParsedFrame p = Parse(f);
            // Takes only the video part. Any audio follows it in the frame and must not reach the
            // H.264 decoder.
            std::vector<uint8_t> data(f.begin() + headerSize, f.begin() + headerSize + p.videoLength);
            // libavcodec may read a little past the end of its input, so it wants zeroed padding
            // there. The packet size below leaves the padding out.
            data.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
            // The packet only borrows the vector's memory. It has no counted buffer, so the
            // decoder copies the data during the send, and the vector can go at the end of each
            // pass.
            packet->data = data.data();
            packet->size = static_cast<int>(p.videoLength);
            // A decoder may take a frame and give no picture yet; the loop then feeds it the next
            // one. No flush is sent at the end, so a list of one frame succeeds only if the
            // decoder returns its picture at once.
            if (avcodec_send_packet(ctx, packet) == 0 && avcodec_receive_frame(ctx, picture) == 0) {
                *width = picture->width;
                *height = picture->height;
                got = true;
                break;
            }
        }
    }
    // The loop leaves by break and not by return, so these three run whether or not a picture was
    // found or the decoder opened.
    av_frame_free(&picture);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    return got;
}

// Wall-clock time and not a steady clock, because it is compared with the times written in the
// frames.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// The parameter is the header size the device is told to use.
class LiveHeaderTest : public CorviaTest, public ::testing::WithParamInterface<int> {};

TEST_P(LiveHeaderTest, LiveVideoParsesWithTheHeaderLayoutAndDecodes) {
    auto config = DefaultConfig();
    config.headerSize = GetParam();
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames);
    ASSERT_GT(stream, 0);
    ASSERT_TRUE(frames.WaitForCount(30));
    // Stopped before the frames are copied, so the list checked below is final.
    EXPECT_EQ(CORVIA_StopStream(stream), CORVIA_OK);
    auto all = frames.Frames();
    EXPECT_EQ(frames.Kind(), CORVIA_DATA_LIVE);

    const int64_t utc = NowMs();
    // Eight hours are 28,800,000 ms. The short layout carries local time cut to 32 bits, so the
    // comparison below cuts this value the same way; the long layout is compared with UTC, uncut.
    const int64_t local = utc + 8 * 3600 * 1000; // the test runs at UTC+8
    int keys = 0;
    for (const auto& f : all) {
        ParsedFrame p = Parse(f);
        ASSERT_TRUE(p.valid);
        EXPECT_EQ(p.headerSize, GetParam());
        EXPECT_EQ(p.videoCodec, 0);
        EXPECT_EQ(p.audioCodec, 2);
        // A live video frame names an audio codec in its header but carries no audio.
        EXPECT_EQ(p.audioLength, 0);
        EXPECT_EQ(p.resolution, 4); // 320 x 240
        keys += p.key;
        // Compared as doubles, so a frame time before or after the reference gives a small signed
        // difference. Ten seconds leave ample room: thirty frames at 25 per second span little
        // more than one.
        if (GetParam() == 24)
            EXPECT_NEAR(static_cast<double>(p.time), static_cast<double>(utc), 10000.0);
        else
            EXPECT_NEAR(static_cast<double>(p.time), static_cast<double>(static_cast<uint32_t>(local)),
                        10000.0);
    }
    // A decoder can start only at a key frame, so the stream has to open with one.
    EXPECT_TRUE(Parse(all[0]).key);
    EXPECT_GE(keys, 1);
    int w = 0, h = 0;
    ASSERT_TRUE(DecodeFirstPicture(all, GetParam(), &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
}

INSTANTIATE_TEST_SUITE_P(Layouts, LiveHeaderTest, ::testing::Values(16, 24));

TEST_F(CorviaTest, SubStreamOfACameraComesAsChannelOne) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    // The sub stream is asked for with channel 1, not 0. The resolution code tells the two
    // pictures apart: 9 here, against 4 for the main stream.
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_SUB, 1, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames);
    ASSERT_GT(stream, 0);
    ASSERT_TRUE(frames.WaitForCount(3));
    EXPECT_EQ(Parse(frames.Frames()[0]).resolution, 9); // 320 x 176
    CORVIA_StopStream(stream);
}

TEST_F(CorviaTest, ListenAudioAndTalkAudio) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    CFrameLog listen;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_AUDIO, 0, 0, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &listen);
    ASSERT_GT(stream, 0);
    ASSERT_TRUE(listen.WaitForCount(3));
    for (const auto& f : listen.Frames()) {
        ParsedFrame p = Parse(f);
        ASSERT_TRUE(p.valid);
        // Listening delivers audio alone, in the same frame format as video with the video length
        // at 0.
        EXPECT_EQ(p.videoLength, 0u);
        EXPECT_EQ(p.audioLength, 320);
        EXPECT_EQ(p.audioCodec, 2);
        EXPECT_NE(f.size(), 1024u);
    }
    CORVIA_StopStream(stream);

    CFrameLog duplexFrames;
    int talk = CORVIA_OpenDuplexAudio(m_session, &CFrameLog::Callback, &duplexFrames);
    ASSERT_GT(talk, 0);
    std::vector<uint8_t> sent;
    for (int i = 0; i < 10; ++i) {
        // Each chunk is filled with its own value, 0xD5 up to 0xDE, so a lost, doubled or swapped
        // chunk shows in the comparison and not just in the length.
        std::vector<uint8_t> chunk(160, static_cast<uint8_t>(0xD5 + i));
        ASSERT_EQ(CORVIA_SendAudioData(talk, chunk.data(), static_cast<int>(chunk.size())), CORVIA_OK);
        sent.insert(sent.end(), chunk.begin(), chunk.end());
    }
    // Sending does not prove that the device has received anything yet, so the test first waits
    // for all 1600 bytes and then compares their content.
    EXPECT_TRUE(WaitUntil([&] { return d->TalkAudio().size() >= sent.size(); }));
    EXPECT_EQ(d->TalkAudio(), sent);
    EXPECT_TRUE(duplexFrames.WaitForCount(2));
    EXPECT_EQ(duplexFrames.Kind(), CORVIA_DATA_DUPLEX);
    EXPECT_EQ(CORVIA_SendAudioData(talk, nullptr, 10), CORVIA_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(CORVIA_CloseDuplexAudio(talk), CORVIA_OK);
    // The buffer is good this time, so it is the closed handle alone that causes the refusal.
    EXPECT_EQ(CORVIA_SendAudioData(talk, sent.data(), 10), CORVIA_ERR_INVALID_HANDLE);
}

// A callback that lingers, so that a stop issued meanwhile has to wait for it.
struct SlowSink {
    // True while a call is running. The fields are atomic because the callback and the test body
    // use them from different threads.
    std::atomic<bool> inside{false};
    std::atomic<bool> stopped{false};
    std::atomic<int> calls{0};
    // Counts calls that began after the test had set stopped; it has to stay at 0.
    std::atomic<int> afterStop{0};
    static int Callback(int, int, uint8_t*, int, int, int, int, void* user) {
        auto self = static_cast<SlowSink*>(user);
        self->inside = true;
        if (self->stopped)
            ++self->afterStop;
        ++self->calls;
        // Twenty milliseconds inside the callback give the test time to see inside as true and
        // issue its stop during the call.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        self->inside = false;
        return 0;
    }
};

TEST_F(CorviaTest, StoppedStreamNeverCallsBackAgain) {
    auto config = DefaultConfig();
    config.paced = false;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    SlowSink sink;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &SlowSink::Callback, &sink);
    ASSERT_GT(stream, 0);
    // The stop must be issued while a callback runs, otherwise it would have nothing to wait for
    // and the next check would prove little.
    ASSERT_TRUE(WaitUntil([&] { return sink.inside.load(); }));
    ASSERT_EQ(CORVIA_StopStream(stream), CORVIA_OK);
    // StopStream has returned, so the call that was running must have finished. A caller may
    // therefore free what the user pointer refers to right after the stop.
    EXPECT_FALSE(sink.inside);
    // Set only once the stop has returned. Set any earlier, it would count callbacks that are
    // still allowed.
    sink.stopped = true;
    // Another stream of the same device runs on; the stopped one must stay silent meanwhile.
    CFrameLog other;
    int second = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &other);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(other.WaitForCount(20));
    EXPECT_EQ(sink.afterStop, 0);
    // Stopping released the handle, so a second stop finds nothing under it.
    EXPECT_EQ(CORVIA_StopStream(stream), CORVIA_ERR_INVALID_HANDLE);
    CORVIA_StopStream(second);
}

TEST_F(CorviaTest, ReplaySpeedSendsLiveFramesFasterThanRealTime) {
    auto config = DefaultConfig();
    config.replaySpeed = 4;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames);
    ASSERT_GT(stream, 0);
    // The clock starts at the first frame, which keeps the time needed to open the stream out of
    // the measurement. Frame 51 then closes exactly fifty intervals.
    ASSERT_TRUE(frames.WaitForCount(1));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(frames.WaitForCount(51));
    // Fifty frames take two seconds at the stream's 25 per second; paced four times faster they take
    // half a second. Only "faster than real time" is asserted.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    CORVIA_StopStream(stream);
}

TEST_F(CorviaTest, ForcedKeyFrameComesNext) {
    auto d = LoggedIn();
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames);
    ASSERT_TRUE(frames.WaitForCount(3));
    // The number of frames so far is also the index of the next one, so the search below leaves
    // out key frames from before the request.
    size_t before = frames.Count();
    ASSERT_EQ(CORVIA_ForceIFrame(m_session, 0), CORVIA_OK);
    EXPECT_EQ(d->KeyFrameRequests(0), 1);
    // Four frames and not one, since frames already under way when the request was made may arrive
    // before the forced one.
    ASSERT_TRUE(frames.WaitForCount(before + 4));
    auto all = frames.Frames();
    bool key = false;
    for (size_t i = before; i < before + 4; ++i)
        key = key || Parse(all[i]).key;
    EXPECT_TRUE(key);
    // The device has no channel 7, and the request is refused as a bad argument.
    EXPECT_EQ(CORVIA_ForceIFrame(m_session, 7), CORVIA_ERR_INVALID_ARGUMENT);
    CORVIA_StopStream(stream);
}

TEST_F(CorviaTest, KeyFrameIntervalIsPerDevice) {
    auto config = DefaultConfig();
    config.paced = false;
    config.keyInterval = 50; // two seconds at 25 fps
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames);
    ASSERT_GT(stream, 0);
    // With an interval of 50, key frames fall at 0, 50, 100, 150 and 200, so 220 frames hold five
    // of them. At least four are required below.
    ASSERT_TRUE(frames.WaitForCount(220));
    CORVIA_StopStream(stream);
    std::vector<size_t> keys;
    auto all = frames.Frames();
    for (size_t i = 0; i < all.size(); ++i) {
        if (Parse(all[i]).key)
            keys.push_back(i);
    }
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys[0], 0u);
    // Every gap is checked, so an extra key frame between two regular ones fails just as a missing
    // one does.
    for (size_t k = 1; k < keys.size(); ++k)
        EXPECT_EQ(keys[k] - keys[k - 1], 50u) << "key frame " << k;
}

TEST_F(CorviaTest, LivePictureSizeChangesWhileStreaming) {
    auto config = DefaultConfig();
    config.paced = false;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    CORVIA_STREAM_REQUEST req{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    int stream = CORVIA_CreateRealTimeStream(m_session, &req, &CFrameLog::Callback, &frames);
    ASSERT_GT(stream, 0);
    ASSERT_TRUE(frames.WaitForCount(10));
    // The header carries a code for the picture size, not the size itself. The two sizes must have
    // different codes, or the change could not be seen in the frames.
    const int before = devsim::CSimMedia::ResolutionCode(320, 240);
    const int after = devsim::CSimMedia::ResolutionCode(640, 480);
    ASSERT_NE(before, after);
    d->SetLivePictureSize(0, 640, 480);
    size_t changedAt = 0;
    // Finds the first frame with the new code and then waits until at least thirty more have
    // followed it. That gives the later check enough frames to show that the size does not fall
    // back.
    ASSERT_TRUE(WaitUntil([&] {
        auto all = frames.Frames();
        for (size_t i = 0; i < all.size(); ++i) {
            if (Parse(all[i]).resolution == after) {
                changedAt = i;
                return all.size() > i + 30;
            }
        }
        return false;
    }));
    CORVIA_StopStream(stream);
    // Copied again after the stop. The log only grows at its end, so changedAt still points at the
    // same frame.
    auto all = frames.Frames();
    EXPECT_EQ(Parse(all[0]).resolution, before);
    // The new size starts with a key frame that decodes at that size, and stays.
    EXPECT_TRUE(Parse(all[changedAt]).key);
    for (size_t i = changedAt; i < all.size(); ++i)
        ASSERT_EQ(Parse(all[i]).resolution, after) << i;
    int width = 0, height = 0;
    // The decoder gets the frames from the change on and none before it, so the first picture it
    // returns has to come from the new size.
    std::vector<std::vector<uint8_t>> tail(all.begin() + static_cast<long>(changedAt), all.end());
    ASSERT_TRUE(DecodeFirstPicture(tail, 16, &width, &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
}

TEST_F(CorviaTest, IdleLiveStreamsOpenAndSendNothing) {
    auto config = DefaultConfig();
    config.liveIdle = true;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    CFrameLog video, listen;
    CORVIA_STREAM_REQUEST v{CORVIA_STREAM_VIDEO, CORVIA_STREAM_MAIN, 0, 0};
    CORVIA_STREAM_REQUEST a{CORVIA_STREAM_AUDIO, CORVIA_STREAM_MAIN, 0, 0};
    int vs = CORVIA_CreateRealTimeStream(m_session, &v, &CFrameLog::Callback, &video);
    int as = CORVIA_CreateRealTimeStream(m_session, &a, &CFrameLog::Callback, &listen);
    // An idle stream still opens with a valid handle; the silence alone is no error.
    ASSERT_GT(vs, 0);
    ASSERT_GT(as, 0);
    // The control connection still answers while the streams stay silent.
    ASSERT_EQ(CORVIA_ForceIFrame(m_session, 0), CORVIA_OK);
    EXPECT_EQ(d->KeyFrameRequests(0), 1);
    EXPECT_EQ(video.Count(), 0u);
    EXPECT_EQ(listen.Count(), 0u);
    EXPECT_EQ(CORVIA_StopStream(vs), CORVIA_OK);
    EXPECT_EQ(CORVIA_StopStream(as), CORVIA_OK);
}

class PlaybackTest : public CorviaTest {
protected:
    // One recording on channel 0 from 2026-03-01 10:00:00 on the device's clock, a minute long
    // unless told otherwise.
    static devsim::DevSimDeviceConfig WithRecording(uint32_t seconds = 60) {
        auto c = DefaultConfig();
        // The tm structure counts years from 1900 and months from 0, so 126 and 2 mean March 2026.
        tm f{};
        f.tm_year = 126;
        f.tm_mon = 2;
        f.tm_mday = 1;
        f.tm_hour = 10;
        // timegm applies no time zone. The result is the device's wall clock counted as if it were
        // UTC, the same way the frame times of a recording are checked below.
        uint32_t start = static_cast<uint32_t>(timegm(&f));
        c.recordings.push_back({0, start, start + seconds, 2048, 0, 8});
        return c;
    }
    // Pass play as 1 for playback and 0 for download. The end is added as plain seconds to
    // 10:00:00 and so may go past a minute: 3600 gives 11:00:00. The start goes through the
    // seconds field and should stay below 60.
    int StartPlay(CFrameLog& frames, int play, int fromSecond = 0, int toSecond = 60) {
        CORVIA_PLAYFILE_REQUEST r{0, 0, 0, DeviceTime(2026, 3, 1, 10, 0, fromSecond),
                                  DeviceTime(2026, 3, 1, 10, 0, 0) + static_cast<uint32_t>(toSecond)};
        return CORVIA_StartPlayFile(m_session, &r, &CFrameLog::Callback, &frames, play);
    }
    // The seek parameter matters to CORVIA_PLAY_SEEK alone; the other commands leave it null.
    static int Control(int handle, int command, const CORVIA_SEEK_PARAM* seek = nullptr) {
        CORVIA_PLAY_CONTROL c{0, 0, command};
        return CORVIA_PlayFileControl(handle, &c, seek);
    }
};

// Walks one playback through a table of commands and, after each, compares the device's own mode
// and speed with the row. Every row starts from the state the row before has left, so rows cannot
// be moved or removed singly.
TEST_F(PlaybackTest, SpeedStepsFollowTheDeviceGraph) {
    // An hour, played from its middle: at 64 times, forward or backward, a minute would run out
    // within a second, and a slow machine takes longer than that between two steps. The whole hour is
    // the range, so that backward play has the first half to run into: a range that began in the
    // middle ended as soon as backward play had undone the seconds forward play had gained.
    auto d = LoggedIn(WithRecording(3600));
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    int h = StartPlay(frames, 1, 0, 3600);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(frames.WaitForCount(1));
    EXPECT_TRUE(Parse(frames.Frames()[0]).key);
    EXPECT_EQ(frames.Kind(), CORVIA_DATA_PLAYBACK);
    CORVIA_SEEK_PARAM middle{0, DeviceTime(2026, 3, 1, 10, 30, 0), 0};
    ASSERT_EQ(Control(h, CORVIA_PLAY_SEEK, &middle), CORVIA_OK);
    // Reads the state from the device and not from the library. If the playback has gone, -1 and 0
    // match no row, so the step fails without reading an empty list.
    auto state = [&] {
        auto p = d->Playbacks();
        return p.empty() ? std::make_pair(-1, 0.0f) : std::make_pair(p[0].mode, p[0].speed);
    };
    struct Step {
        int command;
        int result;
        int mode;
        float speed;
    };
    // Faster goes 2, 4, 8, 64 and then on to 1/4 and 1/2, where it stops. Backward starts at -8
    // and swaps between -8 and -64. Toggle returns a fast playback to 1, and pauses or resumes one
    // already at 1. Mode 0 is playing, 1 and 2 are the single steps forward and back, 3 is paused.
    const Step steps[] = {
        {CORVIA_PLAY_FASTER, 0, 0, 2},
        {CORVIA_PLAY_FASTER, 0, 0, 4},
        {CORVIA_PLAY_FASTER, 0, 0, 8},
        {CORVIA_PLAY_FASTER, 0, 0, 64},
        {CORVIA_PLAY_FASTER, 0, 0, 0.25f},
        {CORVIA_PLAY_FASTER, 0, 0, 0.5f},
        {CORVIA_PLAY_FASTER, CORVIA_ERR_UNSUPPORTED, 0, 0.5f}, // no step up from 1/2
        {CORVIA_PLAY_BACKWARD, 0, 0, -8},
        {CORVIA_PLAY_BACKWARD, 0, 0, -64},
        {CORVIA_PLAY_BACKWARD, 0, 0, -8},
        {CORVIA_PLAY_FASTER, 0, 0, 2},
        {CORVIA_PLAY_TOGGLE, 0, 0, 1},
        {CORVIA_PLAY_TOGGLE, 0, 3, 1},
        {CORVIA_PLAY_TOGGLE, 0, 0, 1},
        {CORVIA_PLAY_NEXT_FRAME, 0, 1, 1},
        {CORVIA_PLAY_PREV_FRAME, 0, 2, 1},
        {CORVIA_PLAY_TOGGLE, 0, 0, 1},
    };
    for (const auto& s : steps) {
        // Who ended a stream that went away: the device's end, the library's loss of the link, or the
        // session's.
        SCOPED_TRACE(testing::Message()
                     << "command " << s.command << " to speed " << s.speed << "; frames " << frames.Count()
                     << ", ends " << m_events.Count(CORVIA_EVENT_STREAM_END) << ", lost "
                     << m_events.Count(CORVIA_EVENT_STREAM_LOST) << ", disconnected "
                     << m_events.Count(CORVIA_EVENT_DISCONNECTED));
        EXPECT_EQ(Control(h, s.command), s.result);
        // Checked after a refused command too: the refusal must leave mode and speed as they were.
        auto [mode, speed] = state();
        EXPECT_EQ(mode, s.mode);
        EXPECT_EQ(speed, s.speed);
    }
    CORVIA_SEEK_PARAM seek{0, DeviceTime(2026, 3, 1, 10, 40, 0), 0};
    // Sets a backward speed first, so the check after the seek shows that seeking returns to
    // normal forward play.
    Control(h, CORVIA_PLAY_BACKWARD);
    EXPECT_EQ(Control(h, CORVIA_PLAY_SEEK, &seek), CORVIA_OK);
    EXPECT_EQ(state(), std::make_pair(0, 1.0f));
    EXPECT_EQ(Control(h, CORVIA_PLAY_SEEK), CORVIA_ERR_INVALID_ARGUMENT);
    // A stop ends the playback for good; the handle is refused from then on.
    EXPECT_EQ(Control(h, CORVIA_PLAY_STOP), CORVIA_OK);
    EXPECT_EQ(Control(h, CORVIA_PLAY_TOGGLE), CORVIA_ERR_INVALID_HANDLE);
}

TEST_F(PlaybackTest, SteppingSendsOneFrameThenHolds) {
    auto d = LoggedIn(WithRecording());
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    int h = StartPlay(frames, 1);
    ASSERT_GT(h, 0);
    ASSERT_EQ(Control(h, CORVIA_PLAY_TOGGLE), CORVIA_OK); // paused
    ASSERT_TRUE(WaitUntil([&] { return !d->Playbacks().empty(); }));
    // Read once the playback is paused, so the number stands still. Waiting for as many frames to
    // arrive clears those still on their way, and each frame after that belongs to a step.
    int sent = d->Playbacks()[0].framesSent;
    ASSERT_TRUE(frames.WaitForCount(sent));
    for (int i = 1; i <= 3; ++i) {
        ASSERT_EQ(Control(h, CORVIA_PLAY_NEXT_FRAME), CORVIA_OK);
        ASSERT_TRUE(frames.WaitForCount(sent + i));
    }
    // Holding: a round trip later still no further frame.
    EXPECT_EQ(Control(h, CORVIA_PLAY_NEXT_FRAME + 100), CORVIA_ERR_INVALID_ARGUMENT);
    int32_t version[9];
    int length = sizeof version;
    CORVIA_GetStateInfo(m_session, CMD_GET_VERSION_INFO, nullptr, 0, version, &length);
    // The device's own count is compared, not the log's, so a surplus frame still on its way would
    // be noticed as well.
    EXPECT_EQ(d->Playbacks()[0].framesSent, sent + 3);
    Control(h, CORVIA_PLAY_STOP);
}

TEST_F(PlaybackTest, PlaybackEndIsReportedWithTheHandle) {
    auto d = LoggedIn(WithRecording());
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    // The last two seconds of the recording, and double speed below, so the end comes after about
    // one second.
    int h = StartPlay(frames, 1, 58, 60);
    ASSERT_GT(h, 0);
    ASSERT_EQ(Control(h, CORVIA_PLAY_FASTER), CORVIA_OK);
    CEventLog::Event end;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_STREAM_END, &end));
    EXPECT_EQ(end.value, h);
    // The end of the recording does not release the handle; the caller still has to stop it, and
    // that succeeds.
    EXPECT_EQ(Control(h, CORVIA_PLAY_STOP), CORVIA_OK);
}

TEST_F(PlaybackTest, DownloadEndsWithAHeaderOnlyFrame) {
    auto d = LoggedIn(WithRecording());
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    // Play is 0, so this is a download of the three seconds from 10:00:10 to 10:00:13.
    int h = StartPlay(frames, 0, 10, 13);
    ASSERT_GT(h, 0);
    CEventLog::Event end;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_STREAM_END, &end));
    EXPECT_EQ(end.value, h);
    auto all = frames.Frames();
    ASSERT_GE(all.size(), 75u); // three seconds at 25 frames per second
    EXPECT_EQ(frames.Kind(), CORVIA_DATA_DOWNLOAD);
    ParsedFrame first = Parse(all.front());
    EXPECT_TRUE(first.key);
    // Unlike live video, a downloaded frame can carry audio behind its picture.
    EXPECT_EQ(first.audioLength, 320);
    // Device wall clock, 10:00:10 in milliseconds (low 32 bits).
    tm f{};
    f.tm_year = 126;
    f.tm_mon = 2;
    f.tm_mday = 1;
    f.tm_hour = 10;
    f.tm_sec = 10;
    // Multiplied in 64 bits and only then cut to 32. The product is far larger than 32 bits can
    // hold, and the frame carries just its low part.
    EXPECT_EQ(first.time, static_cast<uint32_t>(int64_t{timegm(&f)} * 1000));
    ParsedFrame last = Parse(all.back());
    EXPECT_TRUE(last.valid);
    // Sixteen bytes are the header alone. This last frame holds neither video nor audio, so code
    // that adds up or decodes a download has to leave it out.
    EXPECT_EQ(all.back().size(), 16u);
    EXPECT_EQ(Control(h, CORVIA_PLAY_STOP), CORVIA_OK);
}

TEST_F(PlaybackTest, DownloadSendsFramesOnlyInsideTheRecordings) {
    auto config = WithRecording(2);
    // A second recording from 10:00:05 to 10:00:07, three seconds after the first ends.
    config.recordings.push_back(config.recordings[0]);
    config.recordings[1].start += 5;
    config.recordings[1].end += 5;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    // One range from 10:00:00 to 10:00:07 spans both recordings and the gap between them.
    ASSERT_GT(StartPlay(frames, 0, 0, 7), 0);
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_STREAM_END));
    auto all = frames.Frames();
    ASSERT_FALSE(all.empty());
    all.pop_back(); // the header-only end frame
    // Frame times are the device's wall-clock milliseconds, low 32 bits.
    const uint32_t base = static_cast<uint32_t>(int64_t{config.recordings[0].start} * 1000);
    std::vector<int32_t> offsets;
    // The subtraction is done in unsigned 32 bits and then read as signed, so the offset is right
    // even if the cut-off time wraps around between the start and the frame.
    for (const auto& frame : all)
        offsets.push_back(int32_t(uint32_t(Parse(frame).time) - base));
    // 2 s and a frame in each recording, nothing in between.
    ASSERT_EQ(offsets.size(), 2u * 51);
    // At 40 ms a frame, two seconds hold 50 intervals and so 51 frames, both ends included. Frames
    // 0 to 50 run from 0 to 2000 ms, and frame 51 is the first of the second recording, at 5000
    // ms.
    EXPECT_EQ(offsets.front(), 0);
    EXPECT_EQ(offsets[50], 2000);
    EXPECT_EQ(offsets[51], 5000);
    // The second recording opens with a key frame, so a decoder can go on after the gap.
    EXPECT_TRUE(Parse(all[51]).key);
    EXPECT_EQ(offsets.back(), 7000);
}

TEST_F(PlaybackTest, DownloadWhoseOwnLinkFailsRaisesStreamLost) {
    auto config = WithRecording(10);
    // Nine seconds would need well over 200 frames, so a cut after 20 falls far from the regular
    // end and cannot be mistaken for it.
    config.downloadDropAfter = 20;
    config.downloadDropStreamOnly = true;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    const int h = StartPlay(frames, 0, 0, 9);
    ASSERT_GT(h, 0);
    CEventLog::Event lost;
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_STREAM_LOST, &lost));
    EXPECT_EQ(lost.value, h);
    // The frames sent before the cut are all delivered, and the loss adds no header-only end frame
    // to them.
    EXPECT_EQ(frames.Count(), 20u);
    // The session stays: no disconnection, no end, and commands still work.
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_DISCONNECTED), 0);
    EXPECT_EQ(m_events.Count(CORVIA_EVENT_STREAM_END), 0);
    int32_t version[9];
    int length = sizeof version;
    EXPECT_EQ(CORVIA_GetStateInfo(m_session, CMD_GET_VERSION_INFO, nullptr, 0, version, &length), CORVIA_OK);
}

// Fast and backward play of a recording whose frame rate and key interval are these (0: the frame rate).
struct FastPlayCase {
    int fps;
    int keyInterval;
};

class FastPlayTest : public PlaybackTest, public ::testing::WithParamInterface<FastPlayCase> {
protected:
    // The frames the device sent from the n-th on (0-based), once count of them have come.
    static std::vector<std::vector<uint8_t>> FramesFrom(CFrameLog& frames, size_t n, size_t count) {
        // EXPECT and not ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. If the frames do not come, the two limits below shorten the result, and the
        // caller's size check then fails.
        EXPECT_TRUE(frames.WaitForCount(n + count));
        auto all = frames.Frames();
        return {all.begin() + static_cast<ptrdiff_t>(std::min(n, all.size())),
                all.begin() + static_cast<ptrdiff_t>(std::min(n + count, all.size()))};
    }
    // The device's count serves as an index into the frame log. That holds as long as the log
    // receives this one playback from its first frame on.
    size_t SentSoFar(devsim::CSimDevice& d) {
        auto p = d.Playbacks();
        EXPECT_FALSE(p.empty());
        return p.empty() ? 0 : static_cast<size_t>(p[0].framesSent);
    }
};

TEST_P(FastPlayTest, FastAndBackwardPlaySendWholePicturesOnTheKeyFrameGrid) {
    const FastPlayCase c = GetParam();
    // An hour, played from its middle, so that 64 times forward or backward stays inside it.
    auto config = WithRecording(3600);
    config.fps = c.fps;
    config.keyInterval = c.keyInterval;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    const int64_t frameMs = 1000 / c.fps;
    // The grid for the four cases: 40 x 25 = 1000 ms, 33 x 30 = 990, 40 x 50 = 2000 and 40 x 10 =
    // 400. The step is then 1000, 990, 2000 and 1200 ms: 1000 / 400 = 2.5 rounds up to 3
    // intervals, while 0.5 rounds up to 1. The lower limit of 1 keeps the step from becoming 0
    // with longer intervals.
    const int64_t keyMs = frameMs * (c.keyInterval > 0 ? c.keyInterval : c.fps);
    // About a second of recording between two frames: the whole number of key intervals nearest it.
    const int64_t stepMs = keyMs * std::max<int64_t>(1, std::llround(1000.0 / double(keyMs)));
    const uint32_t base = static_cast<uint32_t>(int64_t{config.recordings[0].start} * 1000);
    // Milliseconds from the start of the recording. The signed conversion keeps the difference
    // right across a wrap of the 32-bit time; an hour is 3,600,000 ms and fits easily.
    auto offset = [&](const std::vector<uint8_t>& f) {
        return int64_t(int32_t(uint32_t(Parse(f).time) - base));
    };

    // The whole hour is the range, so that a slow machine's play at 64 times, either way, does not run
    // out of it between two commands.
    CFrameLog frames;
    int h = StartPlay(frames, 1, 0, 3600);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(WaitUntil([&] { return !d->Playbacks().empty(); }));
    CORVIA_SEEK_PARAM middle{0, DeviceTime(2026, 3, 1, 10, 30, 0), 0};
    ASSERT_EQ(Control(h, CORVIA_PLAY_SEEK, &middle), CORVIA_OK);
    // A playback that has gone reads as 0, which is none of the speeds asked for.
    auto speedNow = [&] {
        auto p = d->Playbacks();
        return p.empty() ? 0.0f : p[0].speed;
    };
    struct Speed {
        std::vector<int> commands; // from 1X
        float speed;
    };
    const Speed speeds[] = {
        {{CORVIA_PLAY_FASTER, CORVIA_PLAY_FASTER, CORVIA_PLAY_FASTER}, 8},
        {{CORVIA_PLAY_FASTER, CORVIA_PLAY_FASTER, CORVIA_PLAY_FASTER, CORVIA_PLAY_FASTER}, 64},
        {{CORVIA_PLAY_BACKWARD}, -8},
        {{CORVIA_PLAY_BACKWARD, CORVIA_PLAY_BACKWARD}, -64}};
    for (const Speed& speed : speeds) {
        SCOPED_TRACE(testing::Message() << "speed " << speed.speed);
        // Play at 1X for 13 frames: not a whole second, nor a whole key interval.
        if (speedNow() != 1.0f)
            ASSERT_EQ(Control(h, CORVIA_PLAY_TOGGLE), CORVIA_OK);
        // Read after the return to 1X, so the frames from this index on belong to normal play and
        // not to the fast play of the round before.
        const size_t slow = SentSoFar(*d);
        auto played = FramesFrom(frames, slow, 13);
        ASSERT_EQ(played.size(), 13u);
        // Thirteen frames have twelve gaps: 480 ms at 25 frames per second, 396 ms at 30. Normal
        // play sends every frame, not just key frames.
        EXPECT_EQ(offset(played.back()) - offset(played.front()), 12 * frameMs);
        for (int command : speed.commands)
            ASSERT_EQ(Control(h, command), CORVIA_OK);
        ASSERT_EQ(speedNow(), speed.speed);
        // The count is taken again after the last command, so frames sent while the speed was
        // still being raised are left out.
        auto fast = FramesFrom(frames, SentSoFar(*d), 5);
        ASSERT_EQ(fast.size(), 5u);
        for (size_t i = 0; i < fast.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i << " at " << offset(fast[i]) << " ms");
            EXPECT_TRUE(Parse(fast[i]).key);
            // Fast play may begin anywhere between two key frames, and each frame must still lie
            // on the grid counted from the start of the recording, not from where the speed
            // changed.
            EXPECT_EQ(offset(fast[i]) % keyMs, 0);
            // Each one decodes on its own, as a pane shows it.
            int width = 0, height = 0;
            EXPECT_TRUE(DecodeFirstPicture({fast[i]}, 16, &width, &height));
            EXPECT_EQ(width, config.width);
            // The distance is the same at 8 and at 64 times; the speed changes how fast frames
            // follow each other, not how far apart they lie. Backward play has the same step with
            // a minus sign.
            if (i > 0)
                EXPECT_EQ(offset(fast[i]) - offset(fast[i - 1]), speed.speed > 0 ? stepMs : -stepMs);
        }
    }
    // A seek and a step back land on key frames of the grid too.
    ASSERT_EQ(Control(h, CORVIA_PLAY_TOGGLE), CORVIA_OK);
    CORVIA_SEEK_PARAM seek{0, DeviceTime(2026, 3, 1, 10, 40, 0), 0};
    // Taken before the seek, so the search can skip everything sent earlier.
    const size_t beforeSeek = SentSoFar(*d);
    ASSERT_EQ(Control(h, CORVIA_PLAY_SEEK, &seek), CORVIA_OK);
    // The first frame from the place sought; the frames sent before lie minutes away from it, and
    // more may follow it before the device's count is read.
    std::vector<uint8_t> sought;
    ASSERT_TRUE(WaitUntil([&] {
        const auto all = frames.Frames();
        for (size_t i = beforeSeek; i < all.size(); ++i) {
            if (std::abs(offset(all[i]) - 2400 * 1000) < 60 * 1000) {
                sought = all[i];
                return true;
            }
        }
        return false;
    }));
    EXPECT_TRUE(Parse(sought).key);
    EXPECT_EQ(offset(sought) % keyMs, 0);
    // The seek lands on the last key frame at or before the place asked for, 10:40:00 or 2,400,000
    // ms. On a grid of 990 ms that is 2424 x 990 = 2,399,760.
    EXPECT_LE(offset(sought), 2400 * 1000);
    EXPECT_GT(offset(sought), 2400 * 1000 - keyMs);
    ASSERT_EQ(Control(h, CORVIA_PLAY_TOGGLE), CORVIA_OK); // paused
    // Read after the pause, so the next frame in the log is the one the step back sends.
    const size_t held = SentSoFar(*d);
    ASSERT_EQ(Control(h, CORVIA_PLAY_PREV_FRAME), CORVIA_OK);
    auto back = FramesFrom(frames, held, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_TRUE(Parse(back[0]).key);
    EXPECT_EQ(offset(back[0]) % keyMs, 0);
    EXPECT_EQ(Control(h, CORVIA_PLAY_STOP), CORVIA_OK);
}

INSTANTIATE_TEST_SUITE_P(Grids, FastPlayTest,
                         ::testing::Values(FastPlayCase{25, 0},   // the demo's: a key frame a second
                                           FastPlayCase{30, 0},   // 33 ms frames, key frames 990 ms apart
                                           FastPlayCase{25, 50},  // key frames 2 s apart
                                           FastPlayCase{25, 10}), // 400 ms apart: every third one
                         [](const auto& info) {
                             // Gives names such as Fps25Key10. googletest wants them unique and
                             // without spaces or punctuation, so the two numbers are joined by
                             // words.
                             return "Fps" + std::to_string(info.param.fps) + "Key" +
                                    std::to_string(info.param.keyInterval);
                         });

TEST_F(PlaybackTest, ListedSizeOfARecordingIsWhatItsDownloadSends) {
    // A minute without a configured size: the device lists what it sends for it.
    auto config = WithRecording(60);
    config.recordings[0].sizeKiB = 0;
    auto d = LoggedIn(config);
    ASSERT_NE(d, nullptr);
    std::vector<CORVIA_RECORD_ENTRY> entries;
    // It captures nothing, so it converts to the plain function pointer the library takes, and the
    // list comes in through the user pointer. Entries are added at the end, so results spread over
    // several calls are gathered too.
    auto collect = [](int, const void* records, int count, int, void* user) {
        auto e = static_cast<const CORVIA_RECORD_ENTRY*>(records);
        auto list = static_cast<std::vector<CORVIA_RECORD_ENTRY>*>(user);
        list->insert(list->end(), e, e + count);
    };
    CORVIA_RECORD_SEARCH day{0, DeviceTime(2026, 3, 1, 0, 0, 0), DeviceTime(2026, 3, 1, 23, 59, 59), 2, 0, 1};
    ASSERT_EQ(CORVIA_SearchRecordFile(m_session, &day, collect, &entries), CORVIA_OK);
    // The list is read right after the search returns, with no wait: the callback has run by then.
    ASSERT_EQ(entries.size(), 1u);
    CFrameLog frames;
    const int h = StartPlay(frames, 0, 0, 60);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(m_events.WaitFor(CORVIA_EVENT_STREAM_END));
    auto all = frames.Frames();
    ASSERT_FALSE(all.empty());
    all.pop_back(); // the header-only end frame
    // Whole frames are added up, headers included, since the listed size has to cover what is
    // sent.
    uint64_t bytes = 0;
    for (const auto& f : all)
        bytes += f.size();
    const double listed = double(entries[0].sizeKiB) * 1024;
    EXPECT_GT(bytes, 1000000u); // about 34 KB a second
    // One per cent either way, about 20 KB for a minute of some 2 MB, which leaves room for
    // rounding to whole KiB. The check before it keeps an empty download with a listed size of 0
    // from passing.
    EXPECT_NEAR(listed, double(bytes), double(bytes) * 0.01);
    EXPECT_EQ(Control(h, CORVIA_PLAY_STOP), CORVIA_OK);
}

TEST_F(PlaybackTest, NothingRecordedInTheRangeFails) {
    auto d = LoggedIn(WithRecording());
    ASSERT_NE(d, nullptr);
    CFrameLog frames;
    // The day after the recording. The call itself returns the error, so there is no handle to
    // stop and no end event to wait for.
    CORVIA_PLAYFILE_REQUEST r{0, 0, 0, DeviceTime(2026, 3, 2, 10, 0, 0), DeviceTime(2026, 3, 2, 11, 0, 0)};
    EXPECT_EQ(CORVIA_StartPlayFile(m_session, &r, &CFrameLog::Callback, &frames, 1), CORVIA_ERR_NO_RECORDING);
}

} // namespace
