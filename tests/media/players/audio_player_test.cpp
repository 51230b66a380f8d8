// Talk and listen through the audio player, against the simulated device over loopback and the
// in-memory audio device under Sonvex.

#include "audio/codecs/amr_codec.h"
#include "audio/codecs/g711.h"
#include "audio/codecs/ima_adpcm.h"
#include "audio/sonvex.h"
#include "media/corvia_device_fixture.h"
#include "media/players/audio_player.h"
#include "media/streams/stream_source.h"
#include "platform/audiodev/audio_backend.h"
#include "platform/audiodev/memory_device.h"
#include "tools/devsim/sim_media.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Interleaved 16-bit sine tones, one frequency per channel.
std::vector<int16_t> Tone(int frames, int rate, const std::vector<double>& frequencies) {
    const size_t channels = frequencies.size();
    std::vector<int16_t> pcm(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        for (size_t c = 0; c < channels; ++c)
            pcm[size_t(i) * channels + c] =
                int16_t(std::lround(9000.0 * std::sin(2 * M_PI * frequencies[c] * i / rate)));
    }
    return pcm;
}

// The frequency of one channel of interleaved samples, from its sign changes.
double MeasuredFrequency(const std::vector<int16_t>& samples, int channels, int channel, int rate) {
    int crossings = 0;
    size_t frames = 0;
    bool negative = false;
    for (size_t i = size_t(channel); i < samples.size(); i += size_t(channels), ++frames) {
        const bool now = samples[i] < 0;
        if (frames > 0 && now != negative)
            ++crossings;
        negative = now;
    }
    return frames == 0 ? 0.0 : crossings / 2.0 * rate / double(frames);
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

std::vector<uint8_t> Bytes(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Every block a talk source sends, passed on to the device as the device's own talk source does.
class CSentBlocks {
public:
    static CSentBlocks& Instance() {
        static CSentBlocks blocks;
        return blocks;
    }
    static void Send(CDevice* device, CMediaStreamSource* source, const void* data, int length) {
        {
            std::lock_guard lock(Instance().m_mutex);
            const auto* bytes = static_cast<const uint8_t*>(data);
            Instance().m_blocks.emplace_back(bytes, bytes + length);
        }
        CCorvia20Device::SendTalkAudio(device, source, data, length);
    }
    std::vector<std::vector<uint8_t>> Blocks() {
        std::lock_guard lock(m_mutex);
        return m_blocks;
    }
    std::vector<uint8_t> Joined() {
        std::vector<uint8_t> joined;
        for (const auto& block : Blocks())
            joined.insert(joined.end(), block.begin(), block.end());
        return joined;
    }
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_blocks.clear();
    }

private:
    std::mutex m_mutex;
    std::vector<std::vector<uint8_t>> m_blocks;
};

class AudioPlayerTest : public CorviaDeviceFixture {
protected:
    void SetUp() override {
        CorviaDeviceFixture::SetUp();
        ASSERT_EQ(audiodev::SelectAudioBackend("memory"), audiodev::kOk);
        Audio().Reset();
        CSentBlocks::Instance().Clear();
        ASSERT_EQ(InitializeSonvex(), 0);
    }
    void TearDown() override {
        for (CMediaStreamSource* source : m_sources)
            source->Release();
        UninitializeSonvex();
        Audio().Reset();
        CorviaDeviceFixture::TearDown();
    }

    static audiodev::CMemoryAudioDevice& Audio() { return audiodev::MemoryDevice(); }

    // Feeds one microphone buffer and waits until Sonvex's capture thread has handled it.
    static bool Speak(const std::vector<int16_t>& pcm) {
        return Audio().FeedCapture(pcm.data(), pcm.size() * 2) && Audio().WaitCaptureIdle(10s);
    }

    // A talk source of the device that records what it sends.
    CMediaStreamSource* RecordingTalkSource(CCorvia20Device* device, const AudioFormat& format) {
        CMediaStreamSource* source = CMediaStreamSource::ConstructTalkSource(device, &CSentBlocks::Send);
        source->AddRef();
        m_sources.push_back(source);
        source->GetAudioFormatA() = format;
        return source;
    }

    CCorvia20Device* QuietDevice() {
        devsim::DevSimDeviceConfig config = SimConfig();
        config.liveIdle = true; // the talk channel's downlink stays silent
        return OnlineDevice(StartSimDevice(config));
    }

    std::vector<CMediaStreamSource*> m_sources;
};

// The camera's talk format names 16-bit samples, the recorder's 32-bit ones: both talk in A-law coded
// from 16-bit samples, and both play what the device sends back.
TEST_F(AudioPlayerTest, TalkReachesTheDeviceAsALawThatDecodesToWhatWasCaptured) {
    const struct {
        const char* name;
        int type;
        uint32_t capabilities;
        int formatBits;
    } devices[] = {
        {"camera", kDeviceIPCamera, 0x2, 16}, // the camera parameter model
        {"recorder", kDeviceNVR, 0x8, 32}, // the recorder parameter model
    };
    for (const auto& d : devices) {
        SCOPED_TRACE(d.name);
        m_capabilityFlags = d.capabilities;
        devsim::CSimDevice* sim = StartSimDevice(d.type);
        CCorvia20Device* device = OnlineDevice(sim);
        ASSERT_NE(device, nullptr);
        const AudioFormat& format = device->GetTalkSource()->GetAudioFormatA();
        ASSERT_EQ(format.codec, kCodecG711A);
        ASSERT_EQ(format.bitsPerSample, d.formatBits);
        CAudioPlayer player;
        ASSERT_TRUE(player.SetSource(device->GetTalkSource()));
        ASSERT_TRUE(player.Open(0, 1.0f, nullptr));
        ASSERT_TRUE(player.StartTalkCapture());
        EXPECT_EQ(GetActiveTalkbackCapture(), &player.GetCapture());
        // A-law, two channels, 16-bit samples each way.
        for (const auto& geometry : {Audio().LastCapture(), Audio().LastRender()}) {
            EXPECT_EQ(geometry.format.channels, 2);
            EXPECT_EQ(geometry.format.sampleRate, 8000);
            EXPECT_EQ(geometry.format.bitsPerSample, 16);
        }

        const std::vector<int16_t> pcm = Tone(8000, 8000, {440.0, 1000.0});
        ASSERT_TRUE(Speak(pcm));
        ASSERT_TRUE(WaitUntil([&] { return sim->TalkAudio().size() >= pcm.size(); }));
        const std::vector<uint8_t> codes = sim->TalkAudio();
        ASSERT_EQ(codes.size(), pcm.size());
        std::vector<int16_t> decoded(codes.size());
        for (size_t i = 0; i < codes.size(); ++i) {
            ASSERT_EQ(codes[i], G711::ALawEncode(pcm[i])) << i;
            decoded[i] = int16_t(G711::ALawDecode(codes[i]));
        }
        EXPECT_NEAR(MeasuredFrequency(decoded, 2, 0, 8000), 440.0, 2.0);
        EXPECT_NEAR(MeasuredFrequency(decoded, 2, 1, 8000), 1000.0, 2.0);

        // The device's voice is played as decoded A-law samples.
        ASSERT_TRUE(Audio().WaitRendered(4000, 10s));
        const std::vector<int16_t> heard = Samples(Audio().TakeRendered());
        EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](int16_t s) { return s != 0; }));
        for (size_t i = 0; i < heard.size(); ++i)
            ASSERT_EQ(G711::ALawDecode(G711::ALawEncode(heard[i])), heard[i]) << i;

        player.Close();
        EXPECT_FALSE(player.IsTalking());
        EXPECT_EQ(GetActiveTalkbackCapture(), nullptr);
        EXPECT_EQ(Audio().OpenCaptureCount(), 0);
        EXPECT_EQ(Audio().OpenRenderCount(), 0);
        EXPECT_FALSE(device->GetTalkSource()->IsOpened());
        device->Logout();
    }
}

TEST_F(AudioPlayerTest, ListenPlaysTheChannelThroughTheRenderDeviceInThePlayersFormat) {
    CCorvia20Device* device = OnlineDevice(StartSimDevice());
    ASSERT_NE(device, nullptr);
    CMediaStreamSource* listen = device->GetListenSource(0);
    ASSERT_NE(listen, nullptr);
    // The pane's player hands its own audio format to the listen source.
    listen->GetAudioFormatA() = AudioFormat{1, 8000, 16, 0, kCodecG711A, 0};
    CAudioPlayer player;
    ASSERT_TRUE(player.SetSource(listen));
    ASSERT_TRUE(player.Open(0, 1.0f, nullptr));
    const auto render = Audio().LastRender();
    EXPECT_EQ(render.format.channels, 1);
    EXPECT_EQ(render.format.sampleRate, 8000);
    EXPECT_EQ(render.format.bitsPerSample, 16);

    ASSERT_TRUE(Audio().WaitRendered(16000, 10s));
    const std::vector<int16_t> played = Samples(Audio().TakeRendered());
    // The device loops one second of tone; what was played is a stretch of that loop, decoded.
    std::vector<int16_t> loop;
    for (const auto& frame : devsim::CSimMedia::Audio())
        for (uint8_t code : frame)
            loop.push_back(int16_t(G711::ALawDecode(code)));
    ASSERT_FALSE(loop.empty());
    std::optional<size_t> start;
    for (size_t at = 0; at < loop.size() && !start; ++at) {
        bool match = true;
        for (size_t i = 0; i < 64 && match; ++i)
            match = played[i] == loop[(at + i) % loop.size()];
        if (match)
            start = at;
    }
    ASSERT_TRUE(start.has_value());
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], loop[(*start + i) % loop.size()]) << i;
    EXPECT_NEAR(MeasuredFrequency(std::vector<int16_t>(played.begin(), played.begin() + 8000), 1, 0, 8000),
                440.0, 2.0);

    player.Close();
    EXPECT_EQ(Audio().OpenRenderCount(), 0);
    EXPECT_FALSE(listen->IsOpened());
}

// Each codec id opens Sonvex in its own way: the devices' geometry, what one delivered frame plays
// as, and what one second of microphone sends show which call and which arguments were used.
TEST_F(AudioPlayerTest, CodecChoosesTheSonvexSessions) {
    CCorvia20Device* device = QuietDevice();
    ASSERT_NE(device, nullptr);
    // Frames of at least 260 bytes: a smaller one waits in the player's queue for a second frame.
    const std::vector<int16_t> mono = Tone(1000, 8000, {440.0});
    std::vector<uint8_t> adpcm(500);
    AdpcmState coder;
    AdpcmEncode(mono.data(), 1000, adpcm.data(), coder);
    std::vector<uint8_t> alaw(300);
    for (size_t i = 0; i < alaw.size(); ++i)
        alaw[i] = uint8_t(i * 37);

    struct Case {
        const char* name;
        AudioFormat format;
        int channels; // of both the render and the capture device
        int rate;
        std::vector<uint8_t> frame; // delivered to the player; empty: not played here
        std::function<std::vector<int16_t>()> played;
        size_t sentPerSecond; // 0: AMR, checked against a reference encoder
    };
    const Case cases[] = {
        {"pcm", {1, 8000, 16, 0, 0, 0}, 1, 8000, Bytes(mono), [&] { return mono; }, 16000},
        {"ima adpcm",
         {1, 8000, 16, 0, kCodecImaAdpcm, 0},
         1,
         8000,
         adpcm,
         [&] {
             std::vector<int16_t> pcm(1000);
             AdpcmState decoder;
             AdpcmDecode(adpcm.data(), 1000, pcm.data(), decoder);
             return pcm;
         },
         4000},
        {"a-law stereo",
         {2, 8000, 16, 0, kCodecG711A, 0},
         2,
         8000,
         alaw,
         [&] {
             std::vector<int16_t> pcm;
             for (uint8_t code : alaw)
                 pcm.push_back(int16_t(G711::ALawDecode(code)));
             return pcm;
         },
         16000},
        // The wide-band flag alone decides the band; the format's own rate and channels do not count.
        {"amr narrow band", {2, 16000, 16, 4750, kCodecAmr, 0}, 1, 8000, {}, nullptr, 0},
        {"amr wide band", {2, 8000, 16, 23850, kCodecAmr, 1}, 1, 16000, {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSentBlocks::Instance().Clear();
        CMediaStreamSource* talk = RecordingTalkSource(device, c.format);
        CAudioPlayer player;
        ASSERT_TRUE(player.SetSource(talk));
        ASSERT_TRUE(player.Open(0, 1.0f, nullptr));
        const auto render = Audio().LastRender();
        EXPECT_EQ(render.format.channels, c.channels);
        EXPECT_EQ(render.format.sampleRate, c.rate);
        if (!c.frame.empty()) {
            Audio().TakeRendered();
            talk->DeliverFrame(c.frame.data(), int(c.frame.size()), 0, 0);
            const std::vector<int16_t> expected = c.played();
            ASSERT_TRUE(Audio().WaitRendered(expected.size() * 2, 10s));
            EXPECT_EQ(Samples(Audio().TakeRendered()), expected);
        }

        ASSERT_TRUE(player.StartTalkCapture());
        const auto capture = Audio().LastCapture();
        EXPECT_EQ(capture.format.channels, c.channels);
        EXPECT_EQ(capture.format.sampleRate, c.rate);
        const std::vector<int16_t> second =
            Tone(c.rate, c.rate, std::vector<double>(size_t(c.channels), 440.0));
        ASSERT_TRUE(Speak(second));

        if (c.sentPerSecond > 0) {
            ASSERT_TRUE(
                WaitUntil([&] { return CSentBlocks::Instance().Joined().size() >= c.sentPerSecond; }));
            EXPECT_EQ(CSentBlocks::Instance().Joined().size(), c.sentPerSecond);
            if (c.format.codec == 0)
                EXPECT_EQ(CSentBlocks::Instance().Joined(), Bytes(second));
        } else {
            // AMR frames are sent in batches of at least 260 bytes; the last, smaller batch waits
            // for more frames.
            CAmrEncoder reference;
            ASSERT_TRUE(reference.Setup(c.format.amrWideBand != 0, c.rate, 1, c.format.bitRate));
            std::vector<std::vector<uint8_t>> batches(1);
            for (int at = 0; at + reference.FrameSamples() <= c.rate; at += reference.FrameSamples()) {
                uint8_t bits[kAmrMaxFrameBytes];
                const int length = reference.EncodeFrame(second.data() + at, bits);
                ASSERT_GT(length, 0);
                batches.back().insert(batches.back().end(), bits, bits + length);
                if (batches.back().size() >= 260)
                    batches.emplace_back();
            }
            batches.pop_back(); // held back
            ASSERT_GE(batches.size(), 2u);
            ASSERT_TRUE(WaitUntil([&] { return CSentBlocks::Instance().Blocks().size() >= batches.size(); }));
            EXPECT_EQ(CSentBlocks::Instance().Blocks(), batches);
        }
        player.Close();
        EXPECT_EQ(Audio().OpenCaptureCount(), 0);
        EXPECT_EQ(Audio().OpenRenderCount(), 0);
    }
}

TEST_F(AudioPlayerTest, OneCaptureRunsInTheProcess) {
    CCorvia20Device* device = QuietDevice();
    ASSERT_NE(device, nullptr);
    CAudioPlayer first;
    CAudioPlayer second;
    CAudioPlayer idle;
    EXPECT_FALSE(idle.StartTalkCapture()); // no source
    ASSERT_TRUE(first.SetSource(device->GetTalkSource()));
    EXPECT_FALSE(first.StartTalkCapture()); // not opened
    ASSERT_TRUE(first.Open(0, 1.0f, nullptr));
    ASSERT_TRUE(second.SetSource(RecordingTalkSource(device, device->GetTalkSource()->GetAudioFormatA())));
    ASSERT_TRUE(second.Open(0, 1.0f, nullptr));

    ASSERT_TRUE(first.StartTalkCapture());
    EXPECT_TRUE(first.StartTalkCapture());
    EXPECT_EQ(Audio().OpenCaptureCount(), 1);
    EXPECT_FALSE(second.StartTalkCapture());
    EXPECT_FALSE(second.IsTalking());
    EXPECT_EQ(GetActiveTalkbackCapture(), &first.GetCapture());

    first.StopTalkCapture();
    EXPECT_EQ(GetActiveTalkbackCapture(), nullptr);
    EXPECT_TRUE(first.GetSource()->IsOpened()); // playback goes on
    ASSERT_TRUE(second.StartTalkCapture());
    EXPECT_EQ(Audio().OpenCaptureCount(), 1);

    // A listening player never captures.
    CAudioPlayer listener;
    ASSERT_TRUE(listener.SetSource(device->GetListenSource(0)));
    ASSERT_TRUE(listener.Open(0, 1.0f, nullptr));
    second.StopTalkCapture();
    EXPECT_FALSE(listener.StartTalkCapture());
    EXPECT_EQ(Audio().OpenCaptureCount(), 0);
}

// The microphone is heard only while the player is shown and the user has not muted the talk.
TEST_F(AudioPlayerTest, SuspensionMutesTheMicrophoneUnlessTheUserMutedIt) {
    CCorvia20Device* device = QuietDevice();
    ASSERT_NE(device, nullptr);
    CAudioPlayer player;
    ASSERT_TRUE(player.SetSource(RecordingTalkSource(device, AudioFormat{1, 8000, 16, 0, kCodecG711A, 0})));
    ASSERT_TRUE(player.Open(0, 1.0f, nullptr));
    player.SetSuspended(true);
    ASSERT_TRUE(player.StartTalkCapture());

    struct Step {
        const char* what;
        std::function<void()> action;
        bool heard;
    };
    const Step steps[] = {
        {"started while hidden", [] {}, false},
        {"shown", [&] { player.SetSuspended(false); }, true},
        {"user mute", [&] { player.MuteTalk(true); }, false},
        {"hidden and shown again",
         [&] {
             player.SetSuspended(true);
             player.SetSuspended(false);
         },
         false},
        {"user unmute", [&] { player.MuteTalk(false); }, true},
        {"hidden", [&] { player.SetSuspended(true); }, false},
        {"user unmute while hidden", [&] { player.MuteTalk(false); }, false},
        {"shown", [&] { player.SetSuspended(false); }, true},
    };
    // Each step speaks a level of its own; a last, heard level marks the end of what was sent.
    std::vector<uint8_t> expected;
    int16_t level = 1000;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        level = int16_t(level + 1000);
        ASSERT_TRUE(Speak(std::vector<int16_t>(100, level)));
        if (step.heard)
            expected.insert(expected.end(), 100, G711::ALawEncode(level));
    }
    const int16_t marker = -7000;
    ASSERT_TRUE(Speak(std::vector<int16_t>(100, marker)));
    expected.insert(expected.end(), 100, G711::ALawEncode(marker));
    ASSERT_TRUE(WaitUntil([&] { return CSentBlocks::Instance().Joined().size() >= expected.size(); }));
    EXPECT_EQ(CSentBlocks::Instance().Joined(), expected);
}

TEST_F(AudioPlayerTest, FailedSonvexStartsLeaveNothingRunning) {
    CCorvia20Device* device = QuietDevice();
    ASSERT_NE(device, nullptr);
    {
        // A sound device that cannot be opened: the playback start fails and the open with it.
        CMediaStreamSource* talk = RecordingTalkSource(device, AudioFormat{2, 8000, 16, 0, kCodecG711A, 0});
        CAudioPlayer player;
        ASSERT_TRUE(player.SetSource(talk));
        Audio().SetOpenFails(true);
        EXPECT_FALSE(player.Open(0, 1.0f, nullptr));
        Audio().SetOpenFails(false);
        EXPECT_FALSE(player.IsOpen());
        EXPECT_FALSE(talk->IsOpened());
        EXPECT_EQ(player.GetPlaybackHandle(), 0);
        EXPECT_EQ(Audio().OpenRenderCount(), 0);
    }
    {
        // Without an initialised Sonvex every capture start fails; playback does not need it.
        UninitializeSonvex();
        CAudioPlayer player;
        ASSERT_TRUE(player.SetSource(device->GetTalkSource()));
        ASSERT_TRUE(player.Open(0, 1.0f, nullptr));
        EXPECT_FALSE(player.StartTalkCapture());
        EXPECT_FALSE(player.IsTalking());
        EXPECT_TRUE(player.GetCapture().queue.IsStopped());
        EXPECT_EQ(GetActiveTalkbackCapture(), nullptr);
    }
}

TEST_F(AudioPlayerTest, VolumesGoToTheSessionsAndStay) {
    CCorvia20Device* device = QuietDevice();
    ASSERT_NE(device, nullptr);
    CAudioPlayer player;
    EXPECT_FALSE(player.SetVolume(40)); // no session
    EXPECT_FALSE(player.SetCaptureVolume(40));
    EXPECT_EQ(player.GetCaptureVolume(), -1);
    ASSERT_TRUE(player.SetSource(device->GetTalkSource()));
    ASSERT_TRUE(player.Open(0, 1.0f, nullptr));
    EXPECT_EQ(player.GetVolume(), 100);
    EXPECT_TRUE(player.SetVolume(40));
    EXPECT_EQ(player.GetVolume(), 40);
    ASSERT_TRUE(player.StartTalkCapture());
    EXPECT_EQ(player.GetCaptureVolume(), 100);
    EXPECT_TRUE(player.SetCaptureVolume(30));
    EXPECT_EQ(player.GetCaptureVolume(), 30);
    // The stored volumes are what the next sessions start with.
    player.Close();
    ASSERT_TRUE(player.Open(0, 1.0f, nullptr));
    EXPECT_EQ(player.GetVolume(), 40);
    ASSERT_TRUE(player.StartTalkCapture());
    EXPECT_EQ(player.GetCaptureVolume(), 30);
}

} // namespace
