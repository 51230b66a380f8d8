/*
 * Exercises the QorFileAnalyse_ calls on recordings that the tests write to a temporary folder:
 * whole, damaged, cut off, or set inside a larger file. WriteRecording lays down frames planned by
 * FrameRun and hands back their bytes, Open starts an analyser on the path, and Reader turns what
 * the calls deliver into timestamps, so that an expectation is a single number. The analyser keeps
 * a current position that the calls move, so the order of calls within a test is part of what it
 * checks. Reading on with getNextFrame ends with 0 in an indexed file and with a negative code in
 * one without an index, and both stop a loop that runs while the result is above 0.
 */
#include "analyser_handle.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/format/qor_file_header.h"
#include "recording.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// A Reader's buffer has exactly this size and the same figure is passed as its capacity, so the
// two must stay equal. At 1 MiB it is far larger than the biggest frames planned here, about 3000
// bytes of video and 320 of audio.
constexpr int kBufferSize = 1 << 20;

// Reads one frame through an export; returns its timestamp, or the error code as a negative value.
class Reader {
public:
    // Borrows the handle without owning it, so the Analyser it came from must outlive the Reader.
    explicit Reader(void* a) : a_(a), buf_(kBufferSize) {}

    // Passes 0 and negative results through; a positive result is the frame's length, and the
    // timestamp is then parsed from the buffer. A frame stamped 0 gives the same 0 as the end of
    // an indexed file, so a loop that runs while the value is above 0 needs later stamps above 0.
    // The 32-bit stamp widens to a positive int64_t, so a large one such as 0xFFFFFF00 cannot look
    // like an error code.
    int64_t Ts(int result) {
        if (result <= 0)
            return result;
        // Copies just the delivered bytes, because the next call writes over buf_. A failed call
        // leaves the copy of the frame before it in place.
        last_.assign(buf_.begin(), buf_.begin() + result);
        return QorFrameView::Read(buf_.data(), version_).header.timestamp;
    }
    int64_t First() { return Ts(QorFileAnalyse_getFirstIFrame(a_, buf_.data(), kBufferSize)); }
    int64_t Next() { return Ts(QorFileAnalyse_getNextFrame(a_, buf_.data(), kBufferSize)); }
    int64_t NextKey() { return Ts(QorFileAnalyse_getNextIFrame(a_, buf_.data(), kBufferSize)); }
    int64_t PrevKey() { return Ts(QorFileAnalyse_getLastIFrame(a_, buf_.data(), kBufferSize)); }
    int64_t FinalKey() { return Ts(QorFileAnalyse_getFinalIFrame(a_, buf_.data(), kBufferSize)); }
    int64_t ByTime(uint32_t ms) {
        return Ts(QorFileAnalyse_getIFrameByTime(a_, buf_.data(), kBufferSize, ms));
    }

    // Has to match the file before the first read: the layouts keep the timestamp in different
    // places, at byte 8 of a frame in version 16 and at byte 0 in version 32.
    void SetVersion(uint32_t v) { version_ = v; }
    const std::vector<uint8_t>& Last() const { return last_; }

private:
    void* a_;
    std::vector<uint8_t> buf_;
    std::vector<uint8_t> last_;
    uint32_t version_ = 16;
};

class ScrutelTest : public ::testing::Test {
protected:
    // Hands the handle back even when start was expected to fail, so that a test can go on to see
    // how a handle that did not start answers. An unexpected result is recorded but does not end
    // the test.
    Analyser Open(const std::string& path, int expected = 0) {
        Analyser a(QorFileAnalyse_create(0));
        EXPECT_EQ(QorFileAnalyse_start(a.get(), path.c_str()), expected) << path;
        return a;
    }

    // Patches bytes of a file in place.
    static void Patch(const std::string& path, size_t at, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> file = ReadBytes(path);
        // The patch must lie inside the file, so that the file keeps its length. A failure here
        // returns from Patch alone, and the calling test runs on with the file unpatched.
        ASSERT_LE(at + bytes.size(), file.size());
        std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at));
        WriteBytes(path, file);
    }
    // Low byte first, as the header, index and frame fields are stored: U32(99) gives the bytes 63
    // 00 00 00 in hexadecimal, and U32(0x10000000) gives 00 00 00 10.
    static std::vector<uint8_t> U32(uint32_t v) {
        return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                static_cast<uint8_t>(v >> 24)};
    }

    TempDir dir_;
};

// One parameter set: the file version and the bytes of video and of audio per frame, where 0
// leaves that kind of data out.
struct RoundTrip {
    uint32_t version;
    uint32_t video;
    uint16_t audio;
};

class ScrutelRoundTripTest : public ScrutelTest, public ::testing::WithParamInterface<RoundTrip> {};

// Reads 40 frames back one by one and compares them whole, so that a change to a frame's header
// shows as well as one to its media. The information calls are then held against the raw header
// bytes of the same file.
TEST_P(ScrutelRoundTripTest, EveryFrameComesBackAsWritten) {
    const RoundTrip p = GetParam();
    const std::string path = dir_.File("rt.rcd");
    std::vector<FramePlan> plans = FrameRun(40, 1000, 40, 10, p.video, p.audio);
    plans.insert(plans.begin(), FramePlan{900, false, 10, 0}); // dropped: before the first key frame
    std::vector<std::vector<uint8_t>> sent = WriteRecording(path, p.version, plans);
    // The helper returns the frames as they were sent, the early delta frame among them. Taking
    // that one out leaves what the file should hold, beginning at 1000.
    sent.erase(sent.begin());

    Analyser a = Open(path);
    Reader r(a.get());
    r.SetVersion(p.version);
    ASSERT_EQ(r.First(), 1000);
    std::vector<std::vector<uint8_t>> got{r.Last()};
    for (int64_t ts; (ts = r.Next()) > 0;)
        got.push_back(r.Last());
    // The loop has already met the end once; asking again must repeat the 0, not turn into an
    // error or start over.
    EXPECT_EQ(r.Next(), 0) << "end of an indexed file";
    EXPECT_EQ(got, sent);

    uint8_t header[128];
    ASSERT_EQ(QorFileAnalyse_getFileHeaderInfo(a.get(), header), 0);
    QorFileHeader h;
    h.Read(header);
    EXPECT_EQ(h.version, p.version);
    EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), 1);
    // The frames fill the space between the 128-byte header and the index, so the index offset
    // less 128 is their total size.
    EXPECT_EQ(QorFileAnalyse_getMediaDataSize(a.get()), int64_t{h.indexOffset} - 128);

    uint8_t date[16];
    int duration = -1;
    ASSERT_EQ(QorFileAnalyse_getCreateTime(a.get(), date, &duration), 0);
    // 40 frames have 39 gaps of 40 ms, which makes 1560. If the dropped frame at 900 counted as
    // the start, it would be 1660.
    EXPECT_EQ(duration, 39 * 40);
    // Date, audio and video information are handed out as raw copies of the header: bytes 16 to
    // 31, 32 to 63 and 64 to 79.
    EXPECT_EQ(0, memcmp(date, header + 16, 16));
    EXPECT_EQ(date[2], 4) << "May is month 4";
    uint8_t video[16], audio[32];
    ASSERT_EQ(QorFileAnalyse_getVideoAudioInfo(a.get(), video, audio), 0);
    EXPECT_EQ(0, memcmp(video, header + 64, 16));
    EXPECT_EQ(0, memcmp(audio, header + 32, 32));
    // The width is the first two bytes, low byte first: 1280 is 0x0500, stored as 00 05.
    EXPECT_EQ(video[0] | video[1] << 8, 1280);
}

// Both versions with video alone, audio alone and the two together, so that an empty part of a
// frame is covered in each layout.
INSTANTIATE_TEST_SUITE_P(VersionsAndStreams, ScrutelRoundTripTest,
                         ::testing::Values(RoundTrip{16, 3000, 0}, RoundTrip{16, 0, 320},
                                           RoundTrip{16, 3000, 320}, RoundTrip{32, 3000, 0},
                                           RoundTrip{32, 0, 320}, RoundTrip{32, 3000, 320}));

// Key frames every 400 ms from ts 0: 0, 400, ..., 1600; frames every 40 ms up to 1960.
class ScrutelNavigationTest : public ScrutelTest {
protected:
    void SetUp() override {
        path_ = dir_.File("nav.rcd");
        WriteRecording(path_, 16, FrameRun(50, 0, 40, 10, 200, 0));
    }
    std::string path_;
};

// Runs one chain of calls on one reader, where the expected value of a relative step depends on
// the step before it: the previous key from 800 is 400, but from the delta frame at 840 it is 800.
// A time lookup gives the last key frame at or before the time, so 1199 leads to 800. Times up to
// the last frame, 1960, are accepted, and 1961 is refused.
TEST_F(ScrutelNavigationTest, KeyFramesByTimeAndRelativeToTheCurrentFrame) {
    Analyser a = Open(path_);
    Reader r(a.get());
    // The calls are stored as functions, so they run in table order in the loop below. Moving or
    // removing a row changes what the rows after it should return.
    struct Step {
        const char* what;
        std::function<int64_t()> call;
        int64_t expected;
    } steps[] = {
        {"by time 0 is the first frame", [&] { return r.ByTime(0); }, 0},
        {"next key", [&] { return r.NextKey(); }, 400},
        {"next key", [&] { return r.NextKey(); }, 800},
        {"previous key", [&] { return r.PrevKey(); }, 400},
        {"next frame", [&] { return r.Next(); }, 440},
        {"next key from a delta frame", [&] { return r.NextKey(); }, 800},
        {"next frame", [&] { return r.Next(); }, 840},
        {"previous key from a delta frame", [&] { return r.PrevKey(); }, 800},
        {"exactly on a key frame", [&] { return r.ByTime(1200); }, 1200},
        {"just before a key frame", [&] { return r.ByTime(1199); }, 800},
        {"just after a key frame", [&] { return r.ByTime(1201); }, 1200},
        {"the last millisecond", [&] { return r.ByTime(1960); }, 1600},
        {"after the last frame", [&] { return r.ByTime(1961); }, SCRUTEL_ERR_NO_SUCH_TIME},
        {"far after", [&] { return r.ByTime(UINT32_MAX); }, SCRUTEL_ERR_NO_SUCH_TIME},
        {"final key", [&] { return r.FinalKey(); }, 1600},
        {"next key after the final one", [&] { return r.NextKey(); }, SCRUTEL_ERR_END_OF_DATA},
        {"first", [&] { return r.First(); }, 0},
        {"previous key before the first", [&] { return r.PrevKey(); }, SCRUTEL_ERR_NO_SUCH_TIME},
    };
    for (const Step& s : steps)
        EXPECT_EQ(s.call(), s.expected) << s.what;

    // From the key frame at 1600 there are nine more frames, 1640 to 1960, and the tenth call
    // meets the end.
    ASSERT_EQ(r.FinalKey(), 1600);
    for (int i = 0; i < 9; ++i)
        ASSERT_GT(r.Next(), 0);
    EXPECT_EQ(r.Next(), 0) << "next after the last frame of an indexed file";
}

TEST_F(ScrutelNavigationTest, SmallBuffersAndMissingArgumentsAreRefused) {
    Analyser a = Open(path_);
    uint8_t small[10];
    EXPECT_EQ(QorFileAnalyse_getFirstIFrame(a.get(), small, 10), SCRUTEL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(QorFileAnalyse_getNextFrame(a.get(), small, 10), SCRUTEL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(QorFileAnalyse_getNextIFrame(a.get(), small, 10), SCRUTEL_ERR_BUFFER_TOO_SMALL);
    // No frame has been delivered so far, so there is no key frame to go back to, and that is the
    // answer even though the buffer is too small as well.
    EXPECT_EQ(QorFileAnalyse_getLastIFrame(a.get(), small, 10), SCRUTEL_ERR_NO_SUCH_TIME);
    EXPECT_EQ(QorFileAnalyse_getFinalIFrame(a.get(), small, 10), SCRUTEL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(QorFileAnalyse_getIFrameByTime(a.get(), small, 10, 0), SCRUTEL_ERR_BUFFER_TOO_SMALL);
    // A frame here takes 216 bytes, 16 of header and 200 of video. A buffer of 215 must be refused
    // and not filled with a shortened frame.
    std::vector<uint8_t> justShort(16 + 200 - 1);
    EXPECT_EQ(QorFileAnalyse_getFirstIFrame(a.get(), justShort.data(), static_cast<int>(justShort.size())),
              SCRUTEL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(QorFileAnalyse_getFirstIFrame(a.get(), nullptr, 1000), SCRUTEL_ERR_NULL_ARGUMENT);
    // A negative size counts as too small; read as an unsigned number it would pass for a huge
    // buffer.
    EXPECT_EQ(QorFileAnalyse_getFirstIFrame(a.get(), justShort.data(), -5), SCRUTEL_ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(QorFileAnalyse_getFileHeaderInfo(a.get(), nullptr), 0) << "null buffers are skipped";
    EXPECT_EQ(QorFileAnalyse_getCreateTime(a.get(), nullptr, nullptr), 0);
}

TEST_F(ScrutelNavigationTest, HandlesAndStatesAreChecked) {
    // A readable block of 32 bytes that create did not hand out. The check has to look at the
    // memory to tell it from a handle, so a wild pointer would not do here.
    uint32_t foreign[8] = {0x12345678};
    uint8_t buf[64];
    EXPECT_EQ(QorFileAnalyse_start(nullptr, path_.c_str()), SCRUTEL_ERR_HANDLE);
    EXPECT_EQ(QorFileAnalyse_getNextFrame(foreign, buf, 64), SCRUTEL_ERR_HANDLE);
    EXPECT_EQ(QorFileAnalyse_destory(foreign), SCRUTEL_ERR_HANDLE);

    // The handle exists but has no file yet. The failed starts below must leave it in that state,
    // and stop on it still succeeds.
    Analyser a(QorFileAnalyse_create(0));
    EXPECT_EQ(QorFileAnalyse_getNextFrame(a.get(), buf, 64), SCRUTEL_ERR_NOT_STARTED);
    EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), SCRUTEL_ERR_NOT_STARTED);
    EXPECT_EQ(QorFileAnalyse_getMediaDataSize(a.get()), SCRUTEL_ERR_NOT_STARTED);
    EXPECT_EQ(QorFileAnalyse_getFileHeaderInfo(a.get(), buf), SCRUTEL_ERR_NOT_STARTED);
    EXPECT_EQ(QorFileAnalyse_start_stream(a.get(), nullptr), SCRUTEL_ERR_NULL_ARGUMENT);
    EXPECT_EQ(QorFileAnalyse_start(a.get(), nullptr), SCRUTEL_ERR_NULL_ARGUMENT);
    EXPECT_EQ(QorFileAnalyse_start(a.get(), dir_.File("absent.rcd").c_str()), SCRUTEL_ERR_OPEN);
    EXPECT_EQ(QorFileAnalyse_start(a.get(), std::string(600, 'a').c_str()), SCRUTEL_ERR_OPEN);
    EXPECT_EQ(QorFileAnalyse_stop(a.get()), 0);

    // The own stream is reused from file to file.
    const std::string second = dir_.File("second.rcd");
    WriteRecording(second, 32, FrameRun(3, 7000, 40, 1, 10, 0));
    ASSERT_EQ(QorFileAnalyse_start(a.get(), path_.c_str()), 0);
    // Starts again with no stop in between. The final key frame at 7080 shows that the handle has
    // moved to the second file, since the first one ends with a key frame at 1600.
    ASSERT_EQ(QorFileAnalyse_start(a.get(), second.c_str()), 0);
    Reader r(a.get());
    r.SetVersion(32);
    EXPECT_EQ(r.FinalKey(), 7080);
    EXPECT_EQ(QorFileAnalyse_stop(a.get()), 0);
    EXPECT_EQ(QorFileAnalyse_getNextFrame(a.get(), buf, 64), SCRUTEL_ERR_NOT_STARTED);
}

// Start must refuse content that is no record file and leave the handle unstarted, so that the
// next call reports that and does not read frames from it.
TEST_F(ScrutelTest, FilesThatAreNotRecordFilesAreRejected) {
    std::vector<uint8_t> valid = ReadBytes([&] {
        const std::string p = dir_.File("valid.rcd");
        WriteRecording(p, 16, FrameRun(3, 0, 40, 1, 10, 0));
        return p;
    }());
    std::vector<uint8_t> badVersion = valid;
    // The version field begins at byte 4 with its low byte, so one byte turns 16 into 17.
    // Everything else stays valid, which leaves the version as the sole ground for refusal.
    badVersion[4] = 17;
    std::vector<uint8_t> riff = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    // Padded to 300 bytes, more than the 128 of a header, so that the file is refused for its
    // content and not for its length.
    riff.resize(300, 0);
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"three bytes", {0x46, 0x52, 0x4F}},
        {"magic then truncated header", std::vector<uint8_t>(valid.begin(), valid.begin() + 60)},
        {"unknown version", badVersion},
        {"a RIFF WAVE file", riff},
        {"garbage", std::vector<uint8_t>(5000, 0x5A)},
    };
    for (const auto& [what, bytes] : cases) {
        const std::string path = dir_.File("bad.rcd");
        WriteBytes(path, bytes);
        Analyser a = Open(path, SCRUTEL_ERR_NOT_RECORD_FILE);
        uint8_t buf[64];
        EXPECT_EQ(QorFileAnalyse_getFirstIFrame(a.get(), buf, 64), SCRUTEL_ERR_NOT_STARTED) << what;
    }
}

TEST_F(ScrutelTest, CutOffRecordingReadsToItsLastCompleteFrame) {
    const std::string path = dir_.File("cut.rcd");
    WriteRecording(path, 16, FrameRun(20, 0, 40, 5, 100, 0));
    std::vector<uint8_t> file = ReadBytes(path);
    QorFileHeader h;
    h.Read(file.data());
    // As a crash leaves it: the header of the start, no index.
    file.resize(h.indexOffset);
    // Clears bytes 8 to 15, the file length and duration, and bytes 84 to 87, the index offset,
    // all of which are known only once a recording is finished.
    std::fill(file.begin() + 8, file.begin() + 16, 0);
    std::fill(file.begin() + 84, file.begin() + 88, 0);

    // Each frame takes 116 bytes. Taking 30 off leaves 86 bytes of the last one, so 19 frames can
    // be read and the twentieth is a read error, while the uncut file ends cleanly after 20.
    for (bool partial : {false, true}) {
        std::vector<uint8_t> bytes = file;
        if (partial)
            bytes.resize(bytes.size() - 30);
        WriteBytes(path, bytes);
        Analyser a = Open(path);
        Reader r(a.get());
        EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), 0);
        // Without an index the media data is taken to reach the end of the file, a frame cut in
        // half included.
        EXPECT_EQ(QorFileAnalyse_getMediaDataSize(a.get()), static_cast<int64_t>(bytes.size()) - 128);
        EXPECT_EQ(r.ByTime(0), SCRUTEL_ERR_NO_INDEX);
        EXPECT_EQ(r.FinalKey(), SCRUTEL_ERR_NO_INDEX);
        ASSERT_EQ(r.First(), 0);
        int frames = 1;
        int64_t ts;
        while ((ts = r.Next()) > 0)
            ++frames;
        EXPECT_EQ(frames, partial ? 19 : 20);
        EXPECT_EQ(ts, partial ? SCRUTEL_ERR_READ : SCRUTEL_ERR_END_OF_DATA);
    }
}

// Three key frames at 0, 400 and 800 give an index of three entries. Whatever is wrong in the
// index head, lookups must find these three and stop behind the last one, not read on past the
// file.
TEST_F(ScrutelTest, DamagedIndexIsRebuiltOrBoundedByTheFile) {
    const std::string path = dir_.File("idx.rcd");
    WriteRecording(path, 32, FrameRun(30, 0, 40, 10, 100, 8));
    QorFileHeader h;
    h.Read(ReadBytes(path).data());
    const std::vector<uint8_t> original = ReadBytes(path);

    struct Case {
        const char* what;
        size_t at;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"unknown head version", h.indexOffset, U32(99)},
        {"count far beyond the file", h.indexOffset + 4, U32(0xFFFFFFFF)},
        {"count one beyond the file", h.indexOffset + 4, U32(4)},
    };
    for (const Case& c : cases) {
        // Each case starts from the undamaged bytes, so that damage does not add up from one case
        // to the next.
        WriteBytes(path, original);
        Patch(path, c.at, c.bytes);
        Analyser a = Open(path);
        Reader r(a.get());
        r.SetVersion(32);
        EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), 1) << c.what;
        EXPECT_EQ(r.ByTime(500), 400) << c.what;
        EXPECT_EQ(r.FinalKey(), 800) << c.what;
        EXPECT_EQ(r.NextKey(), SCRUTEL_ERR_END_OF_DATA) << c.what;
    }

    // An index offset past the end of the file: readable frame by frame.
    WriteBytes(path, original);
    // Bytes 84 to 87 of the header hold the index offset. It now points 256 MiB into a file of a
    // few thousand bytes, so the key-frame index cannot be used.
    Patch(path, 84, U32(0x10000000));
    Analyser b = Open(path);
    EXPECT_EQ(QorFileAnalyse_isSeekable(b.get()), 0);
    Reader rb(b.get());
    rb.SetVersion(32);
    EXPECT_EQ(rb.First(), 0);
}

// Key frames every 25 frames of 40 ms from ts 1000: 1000, 2000, ..., 16000. One damaged byte or entry
// must neither hold a key-frame walk in place, send it round in circles, nor make it skip key frames.
TEST_F(ScrutelTest, KeyFrameWalksOverADamagedIndexEndAndSkipNothing) {
    std::vector<int64_t> allKeys;
    for (int64_t ts = 1000; ts <= 16000; ts += 1000)
        allKeys.push_back(ts);
    const std::vector<int64_t> allKeysBackward(allKeys.rbegin(), allKeys.rend());
    std::vector<int64_t> firstAt778 = allKeys;
    firstAt778.front() = 778;
    const std::vector<int64_t> firstAt778Backward(firstAt778.rbegin(), firstAt778.rend());

    // The damage and what a walk in each direction should give. The end codes are kept apart from
    // the lists, because a walk that returns the right frames may still stop for the wrong reason.
    struct Case {
        const char* what;
        // Damages the file; gets the bytes, the header and where a frame keeps its timestamp.
        std::function<void(std::vector<uint8_t>&, const QorFileHeader&, size_t)> damage;
        std::vector<int64_t> forward; // First, then NextKey while it succeeds
        int64_t forwardEnd;
        std::vector<int64_t> backward; // FinalKey, then PrevKey while it succeeds
        int64_t backwardEnd;
        int64_t byTime8000;
    };
    // The index has a head of 16 bytes and then 8 bytes per entry, offset first and timestamp 4
    // bytes on. Entry 8 holds 9000, or 0x2328; setting its second timestamp byte to F4 makes
    // 0xF428, which is 62504.
    auto entry = [](const QorFileHeader& h, size_t i) { return h.indexOffset + 16 + 8 * i; };
    // Time lookups count from the start at 1000, so 8000 leads to the key frame at 9000. That
    // holds even when the first frame's own stamp reads 778, where counting from the damaged stamp
    // would end at 8000. In the case with two bad offsets, one lies far past the file and the
    // other points into the index itself, behind the last frame.
    const Case cases[] = {
        {"intact", [](auto&, const auto&, size_t) {}, allKeys, SCRUTEL_ERR_END_OF_DATA, allKeysBackward,
         SCRUTEL_ERR_NO_SUCH_TIME, 9000},
        {"one time-stamp byte of entry 8 (9000 becomes 62504)",
         [&](auto& f, const auto& h, size_t) { f[entry(h, 8) + 4 + 1] = 0xF4; }, allKeys,
         SCRUTEL_ERR_END_OF_DATA, allKeysBackward, SCRUTEL_ERR_NO_SUCH_TIME, 9000},
        {"one byte of the first frame's time stamp (1000 becomes 778)",
         [](auto& f, const auto&, size_t ts) { f[128 + ts] = 0x0A; }, firstAt778, SCRUTEL_ERR_END_OF_DATA,
         firstAt778Backward, SCRUTEL_ERR_NO_SUCH_TIME, 9000},
        {"entries 3 and 4 out of order",
         [&](auto& f, const auto& h, size_t) {
             std::swap_ranges(f.begin() + static_cast<long>(entry(h, 3)),
                              f.begin() + static_cast<long>(entry(h, 4)),
                              f.begin() + static_cast<long>(entry(h, 4)));
         },
         allKeys, SCRUTEL_ERR_END_OF_DATA, allKeysBackward, SCRUTEL_ERR_NO_SUCH_TIME, 9000},
        {"offsets past the end of the file",
         [&](auto& f, const auto& h, size_t) {
             recfile::PutU32(&f[entry(h, 14)], 0x7FFFFFF0);
             recfile::PutU32(&f[entry(h, 15)], h.indexOffset + 24);
         },
         allKeys, SCRUTEL_ERR_END_OF_DATA, allKeysBackward, SCRUTEL_ERR_NO_SUCH_TIME, 9000},
        {"an entry inside a frame",
         [&](auto& f, const auto& h, size_t) {
             recfile::PutU32(&f[entry(h, 5)], recfile::GetU32(&f[entry(h, 5)]) + 2);
         },
         allKeys, SCRUTEL_ERR_END_OF_DATA, allKeysBackward, SCRUTEL_ERR_NO_SUCH_TIME, 9000},
        {"a count of 0 with frames before the index",
         [&](auto& f, const auto& h, size_t) { recfile::PutU32(&f[h.indexOffset + 4], 0); }, allKeys,
         SCRUTEL_ERR_END_OF_DATA, allKeysBackward, SCRUTEL_ERR_NO_SUCH_TIME, 9000},
        {"no index (cut off before stop)",
         [](auto& f, const auto& h, size_t) {
             f.resize(h.indexOffset);
             recfile::PutU32(&f[84], 0);
         },
         {1000},
         SCRUTEL_ERR_NO_INDEX,
         {},
         SCRUTEL_ERR_NO_INDEX,
         SCRUTEL_ERR_NO_INDEX},
    };

    for (uint32_t version : {16u, 32u}) {
        const std::string path = dir_.File("walk.rcd");
        WriteRecording(path, version, FrameRun(400, 1000, 40, 25, 120, 16));
        const std::vector<uint8_t> original = ReadBytes(path);
        QorFileHeader h;
        h.Read(original.data());
        // Where a frame keeps its timestamp in this version, so that one damage function serves
        // both layouts.
        const size_t tsAt = version == 32 ? 0 : 8;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "version " << version << ": " << c.what);
            std::vector<uint8_t> bytes = original;
            c.damage(bytes, h, tsAt);
            WriteBytes(path, bytes);
            Analyser a = Open(path);
            Reader r(a.get());
            r.SetVersion(version);
            // Bounded so that a walk that never ends fails instead of hanging.
            auto walk = [](int64_t ts, const std::function<int64_t()>& step, int64_t& end) {
                std::vector<int64_t> got;
                for (; ts > 0 && got.size() <= 400; ts = step())
                    got.push_back(ts);
                end = ts;
                return got;
            };
            int64_t end = 0;
            EXPECT_EQ(walk(
                          r.First(), [&] { return r.NextKey(); }, end),
                      c.forward);
            EXPECT_EQ(end, c.forwardEnd);
            EXPECT_EQ(walk(
                          r.FinalKey(), [&] { return r.PrevKey(); }, end),
                      c.backward);
            EXPECT_EQ(end, c.backwardEnd);
            EXPECT_EQ(r.ByTime(8000), c.byTime8000);
            // Reading frame by frame must not depend on the index, so all 400 come back in each
            // damage case, with the file that has no index among them.
            int frames = r.First() > 0 ? 1 : 0;
            while (r.Next() > 0)
                ++frames;
            EXPECT_EQ(frames, 400) << "every frame stays readable";
        }
    }
}

TEST_F(ScrutelTest, FrameLengthsPastTheEndAreShortReads) {
    const std::string path = dir_.File("len.rcd");
    WriteRecording(path, 16, FrameRun(5, 0, 40, 1, 100, 0));
    std::vector<uint8_t> buf(1 << 20);
    const int size = static_cast<int>(buf.size());
    // The video length sits at byte 4 of a version 16 frame, and the first frame starts at byte
    // 128. The length is checked against the buffer before any data is read, hence the buffer
    // error and not a read error.
    Patch(path, 128 + 4, U32(0x7FFFFF00)); // first frame's video length, far past the buffer
    Analyser a = Open(path);
    EXPECT_EQ(QorFileAnalyse_getFirstIFrame(a.get(), buf.data(), size), SCRUTEL_ERR_BUFFER_TOO_SMALL);
    // 50000 fits the 1 MiB buffer, but the whole file is only 764 bytes long, so this time the
    // read itself comes up short.
    Patch(path, 128 + 4, U32(50000)); // fits the buffer, not the file
    Analyser b = Open(path);
    EXPECT_EQ(QorFileAnalyse_getFirstIFrame(b.get(), buf.data(), size), SCRUTEL_ERR_READ);
}

TEST_F(ScrutelTest, EmptyRecordingHasAnIndexWithoutEntries) {
    const std::string path = dir_.File("empty.rcd");
    WriteRecording(path, 16, {});
    // 128 bytes of header and the 16 of an index head that counts no entries. With nothing to look
    // up, the file is not seekable and the key-frame calls answer as they do without an index.
    ASSERT_EQ(ReadBytes(path).size(), 144u);
    Analyser a = Open(path);
    Reader r(a.get());
    EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), 0);
    EXPECT_EQ(QorFileAnalyse_getMediaDataSize(a.get()), 0);
    EXPECT_EQ(r.First(), SCRUTEL_ERR_END_OF_DATA);
    EXPECT_EQ(r.Next(), 0);
    EXPECT_EQ(r.ByTime(0), SCRUTEL_ERR_NO_INDEX);
    EXPECT_EQ(r.NextKey(), SCRUTEL_ERR_NO_INDEX);
    EXPECT_EQ(r.PrevKey(), SCRUTEL_ERR_NO_INDEX);
}

// Offsets in the header and the index count from the first byte of the file, not from the header.
// A recording moved back by 16 bytes must read the same once its offsets are raised by 16.
TEST_F(ScrutelTest, PreambleFileUsesAbsoluteOffsets) {
    const std::string plain = dir_.File("plain.rcd");
    WriteRecording(plain, 16, FrameRun(12, 500, 40, 4, 60, 0));
    std::vector<uint8_t> file = ReadBytes(plain);
    QorFileHeader h;
    h.Read(file.data());
    QorKeyFrameIndexHead head;
    head.Read(file.data() + h.indexOffset);
    // The entries are raised while indexOffset still fits the unshifted bytes. The header fields
    // follow, and the 16 bytes in front go in last; in another order these positions would be off
    // by 16.
    for (uint32_t i = 0; i < head.count; ++i) {
        uint8_t* e = file.data() + h.indexOffset + 16 + 8 * i;
        recfile::PutU32(e, recfile::GetU32(e) + 16);
    }
    h.dataOffset += 16;
    h.indexOffset += 16;
    h.Write(file.data());
    file.insert(file.begin(), 16, 0xCC);
    const std::string path = dir_.File("preamble.rcd");
    WriteBytes(path, file);

    Analyser a = Open(path);
    Reader r(a.get());
    EXPECT_EQ(r.First(), 500);
    EXPECT_EQ(r.Next(), 540);
    // 200 ms after the start at 500 is 700, and the last key frame up to there is 660, the second
    // of 500, 660 and 820.
    EXPECT_EQ(r.ByTime(200), 660);
    EXPECT_EQ(r.FinalKey(), 820);
    EXPECT_EQ(QorFileAnalyse_getMediaDataSize(a.get()), int64_t{h.indexOffset} - h.dataOffset);
}

// The clock wraps 256 ms after the first frame, so the key frames are stamped 0xFFFFFF00,
// 0xFFFFFFC8, 144 and 344. Lookups must go by the time since the start; compared as plain numbers,
// the later stamps would come before the first.
TEST_F(ScrutelTest, TimestampsWrappingInsideTheFile) {
    const std::string path = dir_.File("wrap.rcd");
    WriteRecording(path, 16, FrameRun(20, 0xFFFFFF00u, 40, 5, 30, 0));
    Analyser a = Open(path);
    Reader r(a.get());
    EXPECT_EQ(r.ByTime(0), 0xFFFFFF00u);
    EXPECT_EQ(r.ByTime(400), static_cast<uint32_t>(0xFFFFFF00u + 400));
    EXPECT_EQ(r.FinalKey(), static_cast<uint32_t>(0xFFFFFF00u + 600));
    EXPECT_EQ(r.PrevKey(), static_cast<uint32_t>(0xFFFFFF00u + 400));
}

TEST_F(ScrutelTest, KeyFramesPastTheOldIndexCapAreReachable) {
    const std::string path = dir_.File("long.rcd");
    // 26000 key frames without media make an index of 26000 entries in a small file. The lookup at
    // 1028005 must land on 1028000, and the next key frame is then 1028040.
    WriteRecording(path, 16, FrameRun(26000, 0, 40, 1, 0, 0));
    Analyser a = Open(path);
    Reader r(a.get());
    EXPECT_EQ(r.ByTime(25999 * 40), 25999 * 40);
    EXPECT_EQ(r.FinalKey(), 25999 * 40);
    EXPECT_EQ(r.ByTime(25700 * 40 + 5), 25700 * 40);
    EXPECT_EQ(r.NextKey(), 25701 * 40);
}

TEST_F(ScrutelTest, CallersStreamOverAWindowOfALargerFile) {
    const std::string inner = dir_.File("inner.rcd");
    WriteRecording(inner, 16, FrameRun(10, 100, 40, 5, 50, 0));
    // 1000 bytes of filler before the recording and 77 behind it. Reading outside the window would
    // meet 0xEE in place of the header or the index.
    std::vector<uint8_t> outer(1000, 0xEE);
    const std::vector<uint8_t> recording = ReadBytes(inner);
    outer.insert(outer.end(), recording.begin(), recording.end());
    outer.resize(outer.size() + 77, 0xEE);
    const std::string path = dir_.File("outer.bin");
    WriteBytes(path, outer);

    FlumenHandle* s = CreateMFSFlumen(path.c_str(), 1000, static_cast<int64_t>(recording.size()), nullptr);
    ASSERT_TRUE(s);
    Analyser a(QorFileAnalyse_create(0));
    ASSERT_EQ(QorFileAnalyse_start_stream(a.get(), s), 0);
    Reader r(a.get());
    EXPECT_EQ(r.ByTime(250), 300);
    EXPECT_EQ(r.Next(), 340);
    // The window's length less the 128 of the header, 16 of the index head and two entries of 8
    // bytes, which leaves ten frames of 66 bytes, 660 in all.
    EXPECT_EQ(QorFileAnalyse_getMediaDataSize(a.get()),
              static_cast<int64_t>(recording.size()) - 128 - 16 - 16);
    EXPECT_EQ(QorFileAnalyse_stop(a.get()), 0);
    // The stream stays the caller's: it can be opened again after stop.
    EXPECT_EQ(OpenFlumen(s), 1);
    // The analyser is destroyed only at the end of the scope, after the stream is gone, which is
    // why stop has to come before this line.
    DestroyFlumen(s);
}

} // namespace
