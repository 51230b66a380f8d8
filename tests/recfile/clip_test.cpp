// The clip kinds "asf" and "avi": what they write is read back with libavformat and libavcodec.
#include "audio/codecs/amr_codec.h"
#include "audio/codecs/g711.h"
#include "audio/codecs/ima_adpcm.h"
#include "clip_frames.h"
#include "clip_reader.h"
#include "recfile/format/adpcm_block_header.h"
#include "recfile/format/byte_order.h"
#include "recfile/writer/tapelo.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

namespace {

// The offset counts samples already produced, so calls for successive blocks join without a phase
// jump. The peak of 6000 stays well inside 16 bits.
std::vector<int16_t> Tone(int count, int rate, double hz, int offset) {
    std::vector<int16_t> pcm(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        pcm[static_cast<size_t>(i)] =
            static_cast<int16_t>(6000 * std::sin(2 * M_PI * hz * (offset + i) / rate));
    return pcm;
}

// Gives one sample per A-law byte in the order stored, so stereo input comes out interleaved.
std::vector<int16_t> AlawPcm(const std::vector<std::vector<uint8_t>>& audio) {
    std::vector<int16_t> pcm;
    for (const auto& a : audio)
        for (uint8_t code : a)
            pcm.push_back(static_cast<int16_t>(G711::ALawDecode(code)));
    return pcm;
}

// The same media as the kind under test sees it, and what its audio must read back as.
struct AudioCase {
    const char* name;
    int code;
    int channels;
    int rate;
    // Builds the clip and fills expected with the PCM that must be read back, both in one pass
    // over the same audio.
    std::function<ClipSource(std::vector<int16_t>& expected)> make;
};

constexpr int kFrames = 60; // 2.4 s, key frames at 0, 1 and 2 s

ClipSource AlawClip(std::vector<int16_t>& expected) {
    ClipSource s = SimulatorClip(kFrames, 5000, SimulatorAlaw);
    expected = AlawPcm(s.audio);
    return s;
}

ClipSource StereoAlawClip(std::vector<int16_t>& expected) {
    // 40 ms of two channels: every mono code twice, the right channel inverted.
    ClipSource s = SimulatorClip(kFrames, 5000, [](int i) {
        // The doubled codes make 640 bytes out of 320, which still last 40 ms at 8000 Hz in two
        // channels.
        std::vector<uint8_t> mono = SimulatorAlaw(i), stereo;
        for (uint8_t c : mono) {
            stereo.push_back(c);
            // The top bit of an A-law code is its sign, so flipping it negates the sample. With
            // unequal channels, swapped or merged ones would show in the comparison.
            stereo.push_back(static_cast<uint8_t>(c ^ 0x80));
        }
        return stereo;
    });
    expected = AlawPcm(s.audio);
    return s;
}

// IMA ADPCM of a tone, 320 samples per frame, with a block header of the given size (0: none). The
// expected PCM is the decoder's: each block from the state its header gives, or from {0, 0}.
ClipSource AdpcmClip(std::vector<int16_t>& expected, size_t headerSize) {
    // Lives outside the lambda and is captured by reference, so the encoder runs on from block to
    // block. This relies on SimulatorClip asking for the frames in rising order.
    AdpcmState coder;
    expected.clear();
    return SimulatorClip(kFrames, 5000, [&](int i) {
        const std::vector<int16_t> pcm = Tone(320, 8000, 300, i * 320);
        AdpcmBlockHeader h;
        // At 4 bits a sample, 320 samples take 160 bytes.
        h.dataLength = 160;
        // The state has to be noted before AdpcmEncode moves it on, because a decoder needs the
        // values at the start of the block.
        h.predicted = coder.predicted;
        h.stepIndex = coder.index;
        std::vector<uint8_t> block(headerSize + 160);
        if (headerSize == AdpcmBlockHeader::kSize16)
            h.Write16(block.data());
        else if (headerSize == AdpcmBlockHeader::kSize32)
            h.Write32(block.data());
        AdpcmEncode(pcm.data(), 320, block.data() + headerSize, coder);
        // Without a header the decoder starts each block afresh although the encoder did not. The
        // expected PCM then departs from the tone, which is fine: the test compares with this
        // decoding and not with the tone.
        AdpcmState from;
        if (headerSize) {
            from.predicted = h.predicted;
            from.index = h.stepIndex;
        }
        std::vector<int16_t> decoded(320);
        AdpcmDecode(block.data() + headerSize, 320, decoded.data(), from);
        expected.insert(expected.end(), decoded.begin(), decoded.end());
        return block;
    });
}

ClipSource AmrClip(std::vector<int16_t>& expected, bool wide) {
    // Encoder and reference decoder both carry state between frames, so one of each serves the
    // whole clip and sees the frames in order.
    CAmrEncoder encoder;
    const int rate = wide ? 16000 : 8000;
    encoder.Setup(wide, rate, 1, wide ? 23850 : 12200);
    CAmrDecoder reference;
    reference.Setup(wide);
    const int n = encoder.FrameSamples();
    expected.clear();
    // Two AMR frames per 40 ms record frame.
    return SimulatorClip(kFrames, 5000, [&](int i) {
        std::vector<uint8_t> audio;
        for (int k = 0; k < 2; ++k) {
            // The tone position counts AMR frames: record frame 3 with k = 1 starts at sample 7 *
            // n.
            const std::vector<int16_t> pcm = Tone(n, rate, 440, (2 * i + k) * n);
            uint8_t frame[kAmrMaxFrameBytes];
            const int len = encoder.EncodeFrame(pcm.data(), frame);
            // The buffer has room for the largest frame; just the len bytes the encoder reported
            // are kept.
            audio.insert(audio.end(), frame, frame + len);
            std::vector<int16_t> decoded(static_cast<size_t>(n));
            // AMR is lossy, so the tone itself cannot be the yardstick. Decoding the same bytes in
            // the same order gives samples that can be compared exactly.
            reference.DecodeFrame(frame, len, decoded.data());
            expected.insert(expected.end(), decoded.begin(), decoded.end());
        }
        return audio;
    });
}

// The three ADPCM cases pass the same code, channels and rate to the recorder. Nothing but the
// frames tells it which block header is there, if any. Names also serve as file names, so they
// must differ.
std::vector<AudioCase> AudioCases() {
    return {
        {"alaw", TAPELO_AUDIO_G711_ALAW, 1, 8000, AlawClip},
        {"alaw_stereo", TAPELO_AUDIO_G711_ALAW, 2, 8000, StereoAlawClip},
        {"adpcm_header16", TAPELO_AUDIO_IMA_ADPCM, 1, 8000,
         [](std::vector<int16_t>& e) { return AdpcmClip(e, AdpcmBlockHeader::kSize16); }},
        {"adpcm_header8", TAPELO_AUDIO_IMA_ADPCM, 1, 8000,
         [](std::vector<int16_t>& e) { return AdpcmClip(e, AdpcmBlockHeader::kSize32); }},
        {"adpcm_no_header", TAPELO_AUDIO_IMA_ADPCM, 1, 8000,
         [](std::vector<int16_t>& e) { return AdpcmClip(e, 0); }},
        {"amr_nb", TAPELO_AUDIO_AMR, 1, 8000, [](std::vector<int16_t>& e) { return AmrClip(e, false); }},
        {"amr_wb", TAPELO_AUDIO_AMR, 1, 16000, [](std::vector<int16_t>& e) { return AmrClip(e, true); }},
    };
}

// The parameter is the recorder kind, which the tests also use as the file extension.
class ClipRoundTrip : public ::testing::TestWithParam<const char*> {
protected:
    TempDir dir_;
};

// Runs each audio case through a recorder and back. Whatever code goes in, 16-bit PCM has to come
// out, equal to the expected samples, while the H.264 stream keeps its packets.
TEST_P(ClipRoundTrip, EveryAudioCodeReadsBackAsPcmBesideTheVideo) {
    const std::string kind = GetParam();
    for (const AudioCase& c : AudioCases()) {
        SCOPED_TRACE(c.name);
        std::vector<int16_t> expected;
        const ClipSource src = c.make(expected);
        // Stops here if the simulator gave no media; an empty clip would make the later checks
        // meaningless.
        ASSERT_EQ(src.frames.size(), size_t{kFrames});
        const std::string path = dir_.File(std::string(c.name) + "." + kind);
        // The braces fill ClipFormat in order; frame rate and mask keep their defaults of 25 and
        // 0.
        ASSERT_EQ(WriteClip(kind.c_str(), path, src.frames, {TAPELO_VIDEO_H264, c.code, c.channels, c.rate}),
                  0);

        const ClipInfo info = ReadClip(path);
        ASSERT_TRUE(info.opened);
        EXPECT_EQ(info.streams, 2);
        EXPECT_EQ(info.video.codec, AV_CODEC_ID_H264);
        EXPECT_EQ(info.audio.codec, AV_CODEC_ID_PCM_S16LE);
        EXPECT_EQ(info.video.packets, kFrames);
        // ReadClip decodes up to 30 packets by default, so this bound leaves some room for
        // pictures that do not come out.
        EXPECT_GT(info.decodedPictures, 20);
        EXPECT_EQ(info.audio.channels, c.channels);
        EXPECT_EQ(info.audio.sampleRate, c.rate);

        // Audio lasts as long as what went in, and as long as the video.
        const double seconds = kFrames * 0.040;
        const std::vector<int16_t> pcm = info.Pcm();
        ASSERT_EQ(pcm.size(), expected.size());
        // For 8000 Hz this is 19200 samples per channel over 2.4 s; dividing by the channel count
        // makes the stereo case agree.
        EXPECT_NEAR(static_cast<double>(info.AudioSamples()) / c.rate, seconds, 1e-9);
        // Compared as a bool so that a mismatch does not print thousands of samples.
        EXPECT_TRUE(pcm == expected);

        if (kind == "avi") {
            // In AVI each of the 60 frames counts with its full 40 ms, giving 2.4 s, unlike the
            // span between first and last frame checked for ASF.
            EXPECT_EQ(info.video.frames, kFrames);
            EXPECT_NEAR(info.video.duration, seconds, 1e-9);
        } else {
            // ASF states the recording's span: first to last frame.
            EXPECT_NEAR(info.duration, (kFrames - 1) * 0.040, 0.040);
            // 59 steps of 40 ms are 2.36 s; the margin of 2 ms allows for times rounded to
            // milliseconds.
            EXPECT_NEAR(info.video.lastPts - info.video.firstPts, (kFrames - 1) * 0.040, 0.002);
        }
    }
}

TEST_P(ClipRoundTrip, VideoOnlyClipHasOneStream) {
    const std::string kind = GetParam();
    // The empty audio gives record frames whose audioLength is 0.
    const ClipSource src = SimulatorClip(30, 100, [](int) { return std::vector<uint8_t>{}; });
    const std::string path = dir_.File("video." + kind);
    ClipFormat f;
    // With 0 here WriteClip skips the audio setup, so no audio stream is declared.
    f.audio = 0;
    ASSERT_EQ(WriteClip(kind.c_str(), path, src.frames, f), 0);
    const ClipInfo info = ReadClip(path);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.streams, 1);
    EXPECT_EQ(info.video.packets, 30);
    // The packets joined must equal the source pictures joined, so a changed, lost or added byte
    // fails the test. The lambda is called on the spot to build that sum.
    EXPECT_EQ(info.video.bytes, [&] {
        std::vector<uint8_t> all;
        for (const auto& v : src.video)
            all.insert(all.end(), v.begin(), v.end());
        return all;
    }());
}

TEST_P(ClipRoundTrip, FramesBeforeTheFirstKeyFrameAndOversizedAlawAreLeftOut) {
    const std::string kind = GetParam();
    // Supplies four consecutive pictures; the frames below pair them with other times, flags and
    // audio.
    const ClipSource loop = SimulatorClip(4, 0, [](int) { return std::vector<uint8_t>{}; });
    const std::vector<uint8_t> none;
    std::vector<std::vector<uint8_t>> frames;
    // Before the first key frame: a video frame with audio, and an audio-only frame.
    frames.push_back(RecordFrame(0, false, loop.video[3], std::vector<uint8_t>(320, 0xD5)));
    frames.push_back(RecordFrame(20, false, none, std::vector<uint8_t>(320, 0xD5)));
    frames.push_back(RecordFrame(40, true, loop.video[0], std::vector<uint8_t>(2000, 0x55)));
    // This frame loses its audio and keeps its picture, which is why three video packets are
    // expected below.
    frames.push_back(RecordFrame(80, false, loop.video[1], std::vector<uint8_t>(3000, 0x55))); // not written
    // 2048 bytes are still accepted, so the limit lies at or above this and below 3000.
    frames.push_back(RecordFrame(120, false, loop.video[2], std::vector<uint8_t>(2048, 0x55)));
    const std::string path = dir_.File("edges." + kind);
    ASSERT_EQ(WriteClip(kind.c_str(), path, frames), 0);
    const ClipInfo info = ReadClip(path);
    ASSERT_TRUE(info.opened);
    // The pictures at 40, 80 and 120 ms remain; the one at 0 came before a key frame.
    EXPECT_EQ(info.video.packets, 3);
    EXPECT_EQ(info.decodedPictures, 3);
    // The 3000-byte block is dropped whole: cutting it to 2048 would give 6096 samples. The 640
    // bytes sent before the key frame are missing as well.
    EXPECT_EQ(info.AudioSamples(), 2000 + 2048);

    // Video code 1 is declared as MPEG-4 Part 2.
    const std::string mpeg4 = dir_.File("mpeg4." + kind);
    ASSERT_EQ(WriteClip(kind.c_str(), mpeg4, {RecordFrame(0, true, std::vector<uint8_t>(100, 0), none)},
                        {TAPELO_VIDEO_MPEG4}),
              0);
    // Decoding is turned off with 0, since the 100 zero bytes are no picture; just the declared
    // codec matters.
    EXPECT_EQ(ReadClip(mpeg4, 0).video.codec, AV_CODEC_ID_MPEG4);
}

TEST_P(ClipRoundTrip, FrameWhoseLengthsDoNotAddUpIsRefused) {
    const std::string kind = GetParam();
    Recorder r = Create(kind.c_str());
    Tapelo_setRecordFileName(r.get(), dir_.File("len." + kind).c_str());
    Tapelo_setVideoFormat(r.get(), TAPELO_VIDEO_H264, 320, 240, 25);
    Tapelo_setAudioFormat(r.get(), TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 128000);
    ASSERT_EQ(Tapelo_start(r.get(), 0), 0);
    // The 20 audio bytes make a small but complete record frame, which the checks below damage in
    // different ways.
    const ClipSource loop = SimulatorClip(1, 0, [](int) { return std::vector<uint8_t>(20, 0xD5); });
    const std::vector<uint8_t>& frame = loop.frames[0];
    const uint32_t videoLength = static_cast<uint32_t>(loop.video[0].size());
    // A version-32 header over the same bytes: its fields read as the wrong lengths.
    QorFrameHeader32 h32;
    h32.timestamp = 0;
    h32.videoLength = videoLength;
    h32.audioLength = 20;
    h32.flags = 1;
    // Works on a copy, since the intact frame is needed again further down.
    std::vector<uint8_t> v32 = frame;
    h32.Write(v32.data());
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), v32.data(), static_cast<int>(v32.size())), TAPELO_ERR_LENGTH);
    // One byte short: the lengths in the header now promise more than was passed.
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), frame.data(), static_cast<int>(frame.size()) - 1),
              TAPELO_ERR_LENGTH);
    // Ten bytes cannot even hold the 20 bytes of audio that the header announces.
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), frame.data(), 10), TAPELO_ERR_LENGTH);
    // A null pointer gives the length error too, even with the right size.
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), nullptr, static_cast<int>(frame.size())), TAPELO_ERR_LENGTH);
    // The refusals have not ended the recording: the intact frame still goes in and the stop
    // succeeds.
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), frame.data(), static_cast<int>(frame.size())), 0);
    EXPECT_EQ(Tapelo_stop(r.get()), 0);
}

TEST_P(ClipRoundTrip, FailuresAreReported) {
    const std::string kind = GetParam();
    const ClipSource src = SimulatorClip(50, 0, SimulatorAlaw);

    // Never started, stopped, and restarted without a folder.
    Recorder r = Create(kind.c_str());
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), src.frames[0].data(), static_cast<int>(src.frames[0].size())),
              TAPELO_ERR_NOT_STARTED);
    // Stopping a recorder that was never started counts as success.
    EXPECT_EQ(Tapelo_stop(r.get()), 0);
    // The folder does not exist, so the recorder cannot create the file and WriteClip passes its
    // error on.
    EXPECT_EQ(WriteClip(kind.c_str(), dir_.File("missing/clip." + kind), src.frames), TAPELO_ERR_OPEN);

    // A full disk: whichever call meets it first reports it, and stop never reports success.
    Recorder full = Create(kind.c_str());
    // On Linux this device opens normally and fails writes with "no space left". Buffering may
    // delay that failure, so the test cannot say which call will see it.
    Tapelo_setRecordFileName(full.get(), "/dev/full");
    Tapelo_setVideoFormat(full.get(), TAPELO_VIDEO_H264, 320, 240, 25);
    Tapelo_setAudioFormat(full.get(), TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 128000);
    int first = Tapelo_start(full.get(), 0);
    // Sending ends at the first failure, so first keeps the result that reported it.
    for (size_t i = 0; first == 0 && i < src.frames.size(); ++i)
        first = Tapelo_sendOneFrame(full.get(), src.frames[i].data(), static_cast<int>(src.frames[i].size()));
    // Called after a failure as well. Its result decides the check only when start and the sends
    // all returned 0.
    const int stop = Tapelo_stop(full.get());
    EXPECT_TRUE(first == TAPELO_ERR_IO || (first == 0 && stop == TAPELO_ERR_IO)) << first << " " << stop;
}

TEST_P(ClipRoundTrip, DestroyWithoutStopFinishesTheClip) {
    const std::string kind = GetParam();
    const ClipSource src = SimulatorClip(30, 0, SimulatorAlaw);
    const std::string path = dir_.File("destroyed." + kind);
    {
        Recorder r = Create(kind.c_str());
        Tapelo_setRecordFileName(r.get(), path.c_str());
        // No audio format is set although the frames carry audio; the pictures must still be
        // written.
        Tapelo_setVideoFormat(r.get(), TAPELO_VIDEO_H264, 320, 240, 25);
        ASSERT_EQ(Tapelo_start(r.get(), 0), 0);
        // The inner block ends the recorder's life, and its deleter calls Tapelo_destroy. That has
        // to happen before ReadClip opens the file.
        for (const auto& f : src.frames)
            Tapelo_sendOneFrame(r.get(), f.data(), static_cast<int>(f.size()));
    }
    const ClipInfo info = ReadClip(path, 0);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.video.packets, 30);
}

// Runs each ClipRoundTrip test twice, once per kind.
INSTANTIATE_TEST_SUITE_P(Kinds, ClipRoundTrip, ::testing::Values("avi", "asf"));

// For tests that concern one kind or the registry and so take no parameter.
class ClipKindsTest : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(ClipKindsTest, RegistryHasBothKindsFirstAndTheyIgnoreOwnFormatCalls) {
    // A later kind of the same name never shadows a built-in one.
    static int shadowCreated = 0;
    // Static like the counter, so the descriptor outlives the test in a registry that lasts
    // longer. The counter's static storage also lets the lambda use it without a capture.
    static TapeloRecorderDesc shadow{};
    shadow.name = "ASF";
    // Would return a usable non-null handle, so only the counter reveals a call.
    shadow.create = [] { return static_cast<void*>(&++shadowCreated); };
    // The built-in kinds must be registered before the shadow for the order to be tested.
    Tapelo_init();
    Tapelo_registerRecord(&shadow);
    // The mixed spellings show that a kind is found whatever its case; "ASF" and "asf" therefore
    // compete for the same name.
    for (const char* kind : {"asf", "AVI", "Asf", "avi"}) {
        SCOPED_TRACE(kind);
        Recorder r = Create(kind);
        ASSERT_TRUE(r);
        // These calls are made before any start and must report success without having an effect
        // on the size, which stays 0.
        EXPECT_EQ(Tapelo_setRecordDateTime(r.get(), 2024, 1, 2, 3, 4, 5, 6), 0);
        EXPECT_EQ(Tapelo_setRecordStartTimeTick(r.get(), 1000), 0);
        EXPECT_EQ(Tapelo_getCurFileSize(r.get()), 0);
        EXPECT_EQ(Tapelo_SetMd5toHead(r.get()), 0);
        EXPECT_EQ(Tapelo_appendRecordFile(r.get(), dir_.File("x").c_str(), 0), 0);
        const std::string longest(1023, 'a');
        // 1023 characters is the longest name accepted; one more is refused with -1.
        EXPECT_EQ(Tapelo_setRecordFileName(r.get(), longest.c_str()), 0);
        EXPECT_EQ(Tapelo_setRecordFileName(r.get(), (longest + "a").c_str()), -1);
    }
    EXPECT_EQ(shadowCreated, 0);
}

// An "avi" output captured in memory through a caller's callback.
struct MemoryOutput {
    std::vector<uint8_t> bytes;
    int64_t pos = 0;
    // Calls counted by operation, so a test can check that open and close happened once, or that
    // nothing was called.
    std::map<int, int> ops;
    uint16_t user = 0;

    // Static, so it can be passed as a plain function; the object comes back through owner.
    static int Callback(void* owner, uint16_t user, void* data, int length, int op) {
        auto* m = static_cast<MemoryOutput*>(owner);
        ++m->ops[op];
        m->user = user;
        if (op == TAPELO_IO_WRITE) {
            const auto* p = static_cast<const uint8_t*>(data);
            // Grows the buffer only when a write passes its end. With 100 bytes held, 8 bytes
            // written at position 40 replace old ones and the size stays 100.
            if (m->bytes.size() < static_cast<size_t>(m->pos) + length)
                m->bytes.resize(static_cast<size_t>(m->pos) + length);
            std::copy(p, p + length, m->bytes.begin() + m->pos);
            m->pos += length;
        } else if (op == TAPELO_IO_SEEK) {
            auto* rec = static_cast<TapeloSeekRec*>(data);
            // Origins count as in fseek: 0 from the start, 1 from the current position, otherwise
            // from the end.
            const int64_t base = rec->origin == 0   ? 0
                                 : rec->origin == 1 ? m->pos
                                                    : static_cast<int64_t>(m->bytes.size());
            m->pos = base + rec->offset;
            // The new position goes back to the caller in the record; the return value only says
            // that the call succeeded.
            rec->result = m->pos;
        }
        return 0;
    }
};

TEST_F(ClipKindsTest, AviWritesThroughTheCallersCallbackAndFrameRateZeroGives25) {
    const ClipSource src = SimulatorClip(50, 0, SimulatorAlaw);
    MemoryOutput out;
    Recorder r = Create("avi");
    // The callback receives the user value as 16 bits, so 0x12345 arrives as 0x2345, checked
    // below.
    ASSERT_EQ(Tapelo_setCallBackFun(r.get(), &MemoryOutput::Callback, &out, 0x12345), 0);
    // The frame rate of 0 is the case under test: 50 frames must still read back at 25 per second,
    // lasting 2 s.
    Tapelo_setVideoFormat(r.get(), TAPELO_VIDEO_H264, 320, 240, 0);
    Tapelo_setAudioFormat(r.get(), TAPELO_AUDIO_G711_ALAW, 1, 8000, 16, 128000);
    ASSERT_EQ(Tapelo_start(r.get(), 0), 0);
    for (const auto& f : src.frames)
        ASSERT_EQ(Tapelo_sendOneFrame(r.get(), f.data(), static_cast<int>(f.size())), 0);
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    EXPECT_EQ(out.ops[TAPELO_IO_OPEN], 1);
    EXPECT_EQ(out.ops[TAPELO_IO_CLOSE], 1);
    // AVI states sizes and counts ahead of the data, so the writer has to go back and fill them
    // in.
    EXPECT_GT(out.ops[TAPELO_IO_SEEK], 0);
    EXPECT_EQ(out.user, 0x2345);

    const std::string path = dir_.File("memory.avi");
    // ReadClip takes a path, so the captured bytes are put into a file first.
    WriteBytes(path, out.bytes);
    const ClipInfo info = ReadClip(path);
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.video.packets, 50);
    EXPECT_EQ(av_q2d(info.video.frameRate), 25.0);
    EXPECT_NEAR(info.video.duration, 2.0, 1e-9);

    // A null callback brings the named file back.
    const std::string named = dir_.File("named.avi");
    // The same recorder is used again after its stop, now without the callback.
    ASSERT_EQ(Tapelo_setCallBackFun(r.get(), nullptr, nullptr, 0), 0);
    Tapelo_setRecordFileName(r.get(), named.c_str());
    ASSERT_EQ(Tapelo_start(r.get(), 0), 0);
    // No frame was sent, yet the file must be complete enough to open.
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    EXPECT_TRUE(ReadClip(named, 0).opened);
}

TEST_F(ClipKindsTest, AviRefusesAVideoCodeTheMuxerCannotTakeBeforeOpeningAnything) {
    MemoryOutput out;
    Recorder r = Create("avi");
    Tapelo_setCallBackFun(r.get(), &MemoryOutput::Callback, &out, 0);
    // The setter already refuses the code, and start must refuse as well, so a caller who ignores
    // the first result is still told.
    EXPECT_EQ(Tapelo_setVideoFormat(r.get(), 7, 320, 240, 25), TAPELO_ERR_MUXER);
    EXPECT_EQ(Tapelo_start(r.get(), 0), TAPELO_ERR_MUXER);
    EXPECT_EQ(Tapelo_start(r.get(), 8), TAPELO_ERR_MUXER); // no such stream
    // Not even an open reached the callback, so a refused start leaves no output behind.
    EXPECT_TRUE(out.ops.empty());
    // The missing start is reported ahead of the null data, which a running recorder answers with
    // TAPELO_ERR_LENGTH.
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), nullptr, 0), TAPELO_ERR_NOT_STARTED);
}

} // namespace

namespace {

// The objects and packets of an ASF file as a reader of the published layout sees them.
struct AsfPayload {
    // The low 7 bits are the stream number; the top bit marks a key frame.
    uint8_t stream;
    // One byte, so the number repeats after 256 objects.
    uint8_t object;
    // Where this piece begins within its object; a frame split over several packets has one
    // payload in each, with rising offsets.
    uint32_t offset;
    uint32_t objectSize;
    uint32_t presentationMs;
    uint32_t length;
};

struct AsfWalk {
    std::vector<std::pair<std::string, uint64_t>> top;      // name, size
    std::vector<std::pair<std::string, uint64_t>> children; // of the Header Object
    uint32_t headerObjects = 0;
    std::vector<int> streamNumbers;
    std::vector<uint32_t> audioWave; // tag, channels, rate, bytes per second, block alignment, bits
    uint64_t fileSize = 0, packetsDeclared = 0, playDuration = 0, sendDuration = 0, preroll = 0;
    uint64_t dataPacketsField = 0;
    std::vector<std::vector<AsfPayload>> packets;
    uint32_t indexMaxPackets = 0;
    std::vector<std::pair<uint32_t, uint16_t>> index;
    // Cleared when sizes or padding do not fit together. Tests check it before they rely on the
    // other fields.
    bool ok = true;
};

// Reads the first six bytes, enough to tell these objects apart, and gives a short name. An
// unknown identifier comes back as its hexadecimal text, which WalkAsf uses to recognise the audio
// stream type.
std::string GuidName(const uint8_t* p) {
    char text[40];
    snprintf(text, sizeof text, "%08X-%04X", recfile::GetU32(p), recfile::GetU16(p + 4));
    static const std::map<std::string, std::string> names = {
        {"75B22630-668E", "header"}, {"75B22636-668E", "data"},   {"75B22633-668E", "content"},
        {"8CABDCA1-A947", "file"},   {"B7DC0791-A9B7", "stream"}, {"5FBF03B5-A92E", "extension"},
        {"33000890-E5B1", "index"}};
    auto it = names.find(text);
    return it == names.end() ? text : it->second;
}

uint64_t U64(const uint8_t* p) {
    // The high half is widened before the shift; as a 32-bit value it could not be moved up by 32.
    return recfile::GetU32(p) | uint64_t{recfile::GetU32(p + 4)} << 32;
}

AsfWalk WalkAsf(const std::vector<uint8_t>& f) {
    AsfWalk w;
    size_t pos = 0;
    // An object begins with a 16-byte identifier and an 8-byte size that includes these 24 bytes.
    while (pos + 24 <= f.size()) {
        const std::string name = GuidName(&f[pos]);
        const uint64_t size = U64(&f[pos + 16]);
        // A size below 24 could leave pos standing still, and one past the end would lead to reads
        // outside the file.
        if (size < 24 || pos + size > f.size()) {
            w.ok = false;
            break;
        }
        w.top.emplace_back(name, size);
        const uint8_t* o = &f[pos];
        if (name == "header") {
            w.headerObjects = recfile::GetU32(o + 24);
            // Children begin after the 24 bytes, a 4-byte count and 2 more bytes. The step to the
            // next child is at the end of the body because it depends on the child's size.
            for (size_t c = 30; c + 24 <= size;) {
                const std::string child = GuidName(o + c);
                const uint64_t csize = U64(o + c + 16);
                w.children.emplace_back(child, csize);
                const uint8_t* s = o + c;
                if (child == "file") {
                    w.fileSize = U64(s + 40);
                    w.packetsDeclared = U64(s + 56);
                    w.playDuration = U64(s + 64);
                    w.sendDuration = U64(s + 72);
                    w.preroll = U64(s + 80);
                } else if (child == "stream") {
                    // The upper bits of this field hold flags, so they are masked off the stream
                    // number.
                    w.streamNumbers.push_back(recfile::GetU16(s + 72) & 0x7F);
                    if (GuidName(s + 24) == "F8699E40-5B4D") {
                        // The wave format follows the 78 fixed bytes of the stream object.
                        const uint8_t* wf = s + 78;
                        w.audioWave = {recfile::GetU16(wf),      recfile::GetU16(wf + 2),
                                       recfile::GetU32(wf + 4),  recfile::GetU32(wf + 8),
                                       recfile::GetU16(wf + 12), recfile::GetU16(wf + 14)};
                    }
                }
                if (csize < 24)
                    break;
                c += csize;
            }
        } else if (name == "data") {
            w.dataPacketsField = U64(o + 40);
            // Packets have a fixed size of 12000 bytes here, so they are found by stepping and not
            // by a length field.
            for (size_t p = 50; p + 12000 <= size; p += 12000) {
                const uint8_t* k = o + p;
                // The low 6 bits hold the number of payloads; the payloads themselves start at
                // byte 14.
                const int count = k[13] & 0x3F;
                size_t at = 14;
                std::vector<AsfPayload> payloads;
                for (int i = 0; i < count; ++i) {
                    const uint8_t* h = k + at;
                    payloads.push_back({h[0], h[1], recfile::GetU32(h + 2), recfile::GetU32(h + 7),
                                        recfile::GetU32(h + 11), recfile::GetU16(h + 15)});
                    // A payload is a 17-byte header and its data, so the next one starts right
                    // behind.
                    at += 17 + payloads.back().length;
                }
                if (at + recfile::GetU16(k + 5) != 12000)
                    w.ok = false; // padding must fill the packet exactly
                w.packets.push_back(payloads);
            }
        } else if (name == "index") {
            w.indexMaxPackets = recfile::GetU32(o + 48);
            const uint32_t n = recfile::GetU32(o + 52);
            // An entry takes 6 bytes, a packet number and a packet count. The second condition
            // keeps a wrong entry count from reading past the object.
            for (uint32_t i = 0; i < n && 56 + 6 * (i + 1) <= size; ++i)
                w.index.emplace_back(recfile::GetU32(o + 56 + 6 * i), recfile::GetU16(o + 60 + 6 * i));
        }
        pos += size;
    }
    // Catches a tail too short for another object header as well as an early break.
    if (pos != f.size())
        w.ok = false;
    return w;
}

TEST_F(ClipKindsTest, AsfObjectsPacketsAndIndexFollowTheLayout) {
    // 5 s at 25 fps with a key frame every 2 s; the first frame 30000 bytes, then 700 each, and a 1000-byte
    // ADPCM block with a 16-byte header on every fifth frame.
    std::vector<std::vector<uint8_t>> frames;
    for (int i = 0; i < 125; ++i) {
        std::vector<uint8_t> audio;
        // Gives 25 blocks in all, at frames 0, 5 and so on up to 120.
        if (i % 5 == 0) {
            audio.assign(1000, 0x37);
            AdpcmBlockHeader h;
            // The 1000 bytes are a 16-byte header and 984 bytes of ADPCM. Those hold 1968 samples,
            // which become 3936 bytes of PCM.
            h.dataLength = 984;
            h.Write16(audio.data());
        }
        frames.push_back(RecordFrame(1000 + static_cast<uint32_t>(i) * 40, i % 50 == 0,
                                     std::vector<uint8_t>(i == 0 ? 30000 : 700, static_cast<uint8_t>(i)),
                                     audio));
    }
    const std::string path = dir_.File("layout.asf");
    // Video code 0 (no FourCC) keeps libavformat from parsing these made-up pictures.
    ASSERT_EQ(WriteClip("asf", path, frames, {0, TAPELO_AUDIO_IMA_ADPCM}), 0);
    const std::vector<uint8_t> file = ReadBytes(path);
    const AsfWalk w = WalkAsf(file);
    ASSERT_TRUE(w.ok);

    using Objects = std::vector<std::pair<std::string, uint64_t>>;
    const uint64_t packets = w.packets.size();
    ASSERT_EQ(w.top.size(), 3u);
    EXPECT_EQ(w.top[0].first, "header");
    // The packets plus the 50 bytes in front of them must account for the whole data object.
    EXPECT_EQ(w.top[1], (std::pair<std::string, uint64_t>{"data", packets * 12000 + 50}));
    EXPECT_EQ(w.top[2].first, "index");
    EXPECT_EQ(w.headerObjects, 5u);
    ASSERT_EQ(w.children.size(), 5u);
    EXPECT_EQ(w.children[0], (Objects::value_type{"content", 274}));
    EXPECT_EQ(w.children[1].first, "file");
    EXPECT_EQ(w.children[2].first, "extension");
    // The video stream, number 2, is described before the audio stream, number 1.
    EXPECT_EQ(w.streamNumbers, (std::vector<int>{2, 1}));
    // Describes the PCM that is written and not the ADPCM that came in: 8000 samples of 2 bytes
    // make 16000 bytes per second.
    EXPECT_EQ(w.audioWave, (std::vector<uint32_t>{1, 1, 8000, 16000, 2, 16}));
    EXPECT_EQ(w.fileSize, file.size());
    EXPECT_EQ(w.packetsDeclared, packets);
    EXPECT_EQ(w.dataPacketsField, packets);
    EXPECT_EQ(w.preroll, 200u);
    // Durations count in units of 100 ns and the preroll in ms. The 124 steps of 40 ms are 4960
    // ms; with 200 ms of preroll that makes 5160 ms, or 51600000 units.
    EXPECT_EQ(w.playDuration, (124 * 40 + 200) * 10000ull);
    EXPECT_EQ(w.sendDuration, 124 * 40 * 10000ull);

    // Every frame is in the packets, the last ones too; the first spans three packets, and each ADPCM
    // block became 3936 bytes of PCM.
    std::map<int, uint64_t> videoBytes;
    std::map<int, int> firstFramePackets;
    std::vector<uint32_t> keyPacket; // packet where each key frame starts
    for (size_t p = 0; p < w.packets.size(); ++p) {
        for (const AsfPayload& pl : w.packets[p]) {
            if ((pl.stream & 0x7F) == 2) {
                // Adds up the pieces of a frame. With 125 frames the one-byte object number does
                // not repeat, so it can serve as the key.
                videoBytes[pl.object] += pl.length;
                if (pl.object == 0)
                    ++firstFramePackets[0];
                // Offset 0 picks the first piece, so a key frame spread over several packets is
                // listed once.
                if ((pl.stream & 0x80) && pl.offset == 0)
                    keyPacket.push_back(static_cast<uint32_t>(p));
            } else {
                // Stream 1 with the key bit set: every audio block can be entered directly.
                EXPECT_EQ(pl.stream, 0x81);
                EXPECT_EQ(pl.objectSize, 3936u);
            }
        }
    }
    EXPECT_EQ(videoBytes.size(), 125u);
    EXPECT_EQ(videoBytes[124], 700u);
    // 30000 bytes exceed two packets of 12000 but fit into three.
    EXPECT_EQ(firstFramePackets[0], 3);
    ASSERT_EQ(keyPacket.size(), 3u);

    // One entry per second up to the last presentation time (5.16 s), each the latest key frame at or
    // before its second: key frames present at 0.2, 2.2 and 4.2 s.
    std::vector<uint32_t> entries;
    for (const auto& e : w.index)
        entries.push_back(e.first);
    // Seconds 0 to 5. Second 0 lies before the first key frame and takes it anyway; second 2 still
    // points to it because the next one appears at 2.2 s. Seconds 3 and 4 use that one, and second
    // 5 the one at 4.2 s.
    EXPECT_EQ(entries, (std::vector<uint32_t>{keyPacket[0], keyPacket[0], keyPacket[0], keyPacket[1],
                                              keyPacket[1], keyPacket[2]}));
    // The number of packets the first key frame occupies, which is also the largest in the index.
    EXPECT_EQ(w.index[0].second, 3u);
    EXPECT_EQ(w.indexMaxPackets, 3u);

    // And libavformat reads it all.
    const ClipInfo info = ReadClip(path, 0);
    EXPECT_EQ(info.video.packets, 125);
    // 25 blocks of 1968 samples each, 49200 in total.
    EXPECT_EQ(info.AudioSamples(), 25 * 1968);
}

} // namespace

namespace {

// Time stamps that step back or jump are the camera's clock, not content: the clip's size, its declared
// duration and its index follow the frames.
TEST_F(ClipKindsTest, AsfDurationAndIndexFollowTheFramesWhateverTheTimeStamps) {
    struct Case {
        const char* name;
        std::vector<uint32_t> stamps;
        uint64_t spanMs; // what forward steps add up to; 0 where only a bound holds
    } cases[] = {
        {"normal", {100000, 100040, 100080, 100120}, 120},
        {"step_back", {100000, 100040, 99000, 99040}, 0},
        {"jump_forward", {100000, 100040, 4000000000u, 4000000040u}, 0},
        {"wrap", {4294967256u, 4294967295u, 23, 63}, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<uint8_t>> frames;
        // Frames 0 and 2 are key frames, so one follows directly after the step or jump in the
        // second and third case.
        for (size_t i = 0; i < c.stamps.size(); ++i)
            frames.push_back(RecordFrame(c.stamps[i], i % 2 == 0, std::vector<uint8_t>(100, uint8_t(i)), {}));
        const std::string path = dir_.File(std::string(c.name) + ".asf");
        // No FourCC for the made-up pictures, and no audio stream.
        ASSERT_EQ(WriteClip("asf", path, frames, {0, 0}), 0);
        const std::vector<uint8_t> file = ReadBytes(path);
        const AsfWalk w = WalkAsf(file);
        ASSERT_TRUE(w.ok);

        // One data packet holds the four frames; headers and index add little.
        EXPECT_LT(file.size(), 16u * 1024);
        EXPECT_EQ(w.fileSize, file.size());
        // Has to hold before the subtraction below, which would wrap around in unsigned
        // arithmetic.
        ASSERT_GE(w.playDuration, w.preroll * 10000);
        // The declared play time includes the preroll; without it, and divided by 10000, the span
        // of the frames in ms remains.
        const uint64_t spanMs = (w.playDuration - w.preroll * 10000) / 10000;
        // In the wrap case the steps are 39, 24 and 40 ms, 103 in total, which requires the
        // difference across the 32-bit limit to be taken modulo 2^32.
        if (c.spanMs)
            EXPECT_EQ(spanMs, c.spanMs);
        EXPECT_LE(spanMs, 4000u); // four frames at a low frame rate
        // With one entry per second, a jump to 4000000000 ms taken at face value would add about
        // four million entries.
        EXPECT_LE(w.index.size(), spanMs / 1000 + 2);
        // Presentation times never go back.
        uint32_t previous = 0;
        for (const auto& packet : w.packets) {
            for (const AsfPayload& p : packet) {
                // The previous time carries over from packet to packet, so the order is checked
                // through the whole file. Equal times are allowed.
                EXPECT_GE(p.presentationMs, previous);
                previous = p.presentationMs;
            }
        }

        const ClipInfo info = ReadClip(path, 0);
        ASSERT_TRUE(info.opened);
        EXPECT_EQ(info.video.packets, 4);
        EXPECT_GE(info.duration, 0.0);
        // The reader must also see a short clip, not the gap between the time stamps.
        EXPECT_LT(info.duration, 5.0);
    }
}

} // namespace
