/*
 * Records frames through the Tapelo_ calls into temporary files and checks the bytes that end up
 * there: header, frames, key-frame index and digest. A recorder is created by kind, given its file
 * name and any date, tick or formats, started, sent frames and stopped; the digest is added
 * afterwards by a call of its own. Frames before the first key frame are dropped without an error,
 * so the tests that expect data send a key frame first. Some tests instead resume a finished file,
 * make writes fail through a device or a file-size limit, or change the time zone, and those that
 * change the process put it back when they end.
 */
#include "analyser_handle.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/writer/tapelo.h"
#include "record_frames.h"
#include "temp_dir.h"
#include "tests/support/file_size_limit.h"

extern "C" {
#include <libavutil/md5.h>
}

#include <QByteArray>
#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// Lets a unique_ptr own the untyped handle, so that a recorder is destroyed even when an assertion
// leaves the test early. The result of destroy is dropped here; a test that needs it holds a raw
// handle.
struct RecorderDeleter {
    void operator()(void* r) const { Tapelo_destroy(r); }
};
using Recorder = std::unique_ptr<void, RecorderDeleter>;

// The built-in kinds have to be registered before create can find them. Calling init each time
// does no harm and lets a test run on its own or in any order.
Recorder Create(const char* kind) {
    Tapelo_init();
    return Recorder(Tapelo_create(kind));
}

// A file too short for a header gives a default header, so the comparison that follows fails and
// nothing is read past the end.
QorFileHeader HeaderOf(const std::vector<uint8_t>& file) {
    QorFileHeader h;
    if (file.size() >= QorFileHeader::kSize)
        h.Read(file.data());
    return h;
}

// Builds the frame in the layout of the given version and returns the library's own result. The
// version has to fit the recorder: 16 for the kind "qor", 32 for "qor2".
int Send(void* r, uint32_t version, const FramePlan& framePlan) {
    std::vector<uint8_t> f = MakeFrame(version, framePlan);
    return Tapelo_sendOneFrame(r, f.data(), static_cast<int>(f.size()));
}

class TapeloTest : public ::testing::Test {
protected:
    TempDir dir_;
};

// The program that records through the library ignores SIGXFSZ, so that a write past the file-size
// limit fails with EFBIG as one on a full disk does; the library is tried as it runs there.
class TapeloFullDiskTest : public TapeloTest {
protected:
    void SetUp() override {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        // Keeps the action that was in force, so that TearDown can put it back and tests that run
        // later see the signal as before.
        ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved_), 0);
    }
    void TearDown() override { sigaction(SIGXFSZ, &saved_, nullptr); }

    struct sigaction saved_ {};
};

// An upper-case name must find the same kind. The version in the finished file proves which kind
// answered: 32 belongs to "qor2".
TEST_F(TapeloTest, RegistryFindsKindsIgnoringCase) {
    Tapelo_init();
    Tapelo_init(); // a second call changes nothing
    EXPECT_FALSE(Recorder(Tapelo_create("mp4")));
    EXPECT_FALSE(Recorder(Tapelo_create(nullptr)));

    const std::string path = dir_.File("upper.rcd");
    Recorder r(Tapelo_create("QOR2"));
    ASSERT_TRUE(r);
    ASSERT_EQ(Tapelo_setRecordFileName(r.get(), path.c_str()), 0);
    ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    std::vector<uint8_t> file = ReadBytes(path);
    EXPECT_EQ(HeaderOf(file).version, 32u);
    ASSERT_EQ(file.size(), 144u);
    EXPECT_EQ(file[128], 32) << "the index head repeats the version";
}

// A caller's own kind, with most operations left out.
int g_customCreates = 0;
// The registry links this very object into its list and keeps it for the rest of the run, so it
// must not be a local of a test. Operations not named here are null.
TapeloRecorderDesc g_custom = {
    .name = "custom",
    .create =
        [] {
            ++g_customCreates;
            return static_cast<void*>(&g_customCreates);
        },
    .destroy = [](void*) { return 7; },
    .next = reinterpret_cast<TapeloRecorderDesc*>(0x1), // cleared on registration
};

TEST_F(TapeloTest, CallersKindWorksWithoutInitAndEmptySlotsAreSafe) {
    ASSERT_EQ(Tapelo_registerRecord(&g_custom), 0);
    EXPECT_EQ(g_custom.next, nullptr);
    // The list runs through the object's own next field, so adding it a second time must not link
    // it again.
    ASSERT_EQ(Tapelo_registerRecord(&g_custom), 0) << "registered twice, listed once";
    EXPECT_EQ(Tapelo_registerRecord(nullptr), -1);

    // A raw handle, because the result of destroy is checked below and a Recorder would destroy it
    // a second time.
    void* r = Tapelo_create("Custom");
    ASSERT_TRUE(r);
    EXPECT_EQ(g_customCreates, 1);
    // An operation the kind leaves out answers as a refusal, -1, or 0 for the two calls where 0
    // already means not resumed and no size.
    EXPECT_EQ(Tapelo_setRecordFileName(r, "x"), -1);
    EXPECT_EQ(Tapelo_start(r, 3), -1);
    EXPECT_EQ(Tapelo_appendRecordFile(r, "x", 0), 0);
    EXPECT_EQ(Tapelo_getCurFileSize(r), 0);
    EXPECT_EQ(Tapelo_destroy(r), 7);

    // The built-in kinds still come after it.
    Tapelo_init();
    EXPECT_TRUE(Recorder(Tapelo_create("qor")));
}

// Most calls refuse a null handle with -1. Append and the size query give 0 instead, since append
// reports success as 1 and the size is a count of bytes.
TEST_F(TapeloTest, NullHandleIsRefused) {
    EXPECT_EQ(Tapelo_setRecordFileName(nullptr, "a"), -1);
    EXPECT_EQ(Tapelo_setRecordDateTime(nullptr, 2024, 1, 1, 0, 0, 0, 0), -1);
    EXPECT_EQ(Tapelo_setRecordStartTimeTick(nullptr, 1), -1);
    EXPECT_EQ(Tapelo_start(nullptr, 3), -1);
    EXPECT_EQ(Tapelo_sendOneFrame(nullptr, "x", 1), -1);
    EXPECT_EQ(Tapelo_stop(nullptr), -1);
    EXPECT_EQ(Tapelo_SetMd5toHead(nullptr), -1);
    EXPECT_EQ(Tapelo_appendRecordFile(nullptr, "a", 0), 0);
    EXPECT_EQ(Tapelo_getCurFileSize(nullptr), 0);
    EXPECT_EQ(Tapelo_destroy(nullptr), -1);
}

// The limit counts characters, not bytes: 1023 characters of two bytes each make 2046 bytes and
// are accepted, while 1024 plain letters are refused.
TEST_F(TapeloTest, NamesOf1024CharactersAreRefused) {
    Recorder r = Create("qor");
    std::string fits;
    for (int i = 0; i < 1023; ++i)
        fits += "\xC3\xA9"; // two bytes, one character
    EXPECT_EQ(Tapelo_setRecordFileName(r.get(), fits.c_str()), 0);
    EXPECT_EQ(Tapelo_setRecordFileName(r.get(), std::string(1024, 'a').c_str()), -1);
    EXPECT_EQ(Tapelo_setRecordFileName(r.get(), nullptr), -1);
}

TEST_F(TapeloTest, StopBeforeAnyKeyFrameLeavesThe144ByteFile) {
    const std::string path = dir_.File("empty.rcd");
    Recorder r = Create("qor");
    Tapelo_setRecordFileName(r.get(), path.c_str());
    Tapelo_setRecordDateTime(r.get(), 2024, 1, 2, 3, 4, 5, 6);
    Tapelo_setVideoFormat(r.get(), TAPELO_VIDEO_H264, 704, 576, 25);
    Tapelo_setAudioFormat(r.get(), TAPELO_AUDIO_G711_ALAW, 0x10001, 8000, 16, 64000);
    ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
    EXPECT_EQ(Send(r.get(), 16, {5, false, 100, 10}), 0) << "dropped, not an error";
    // The reported size includes the index that stop will write: 128 of header, 16 of index head
    // and 8 for each key frame so far, here none.
    EXPECT_EQ(Tapelo_getCurFileSize(r.get()), 144);
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    ASSERT_EQ(Tapelo_SetMd5toHead(r.get()), 0);

    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), 144u);
    // The first 32 header bytes, low byte first. E8 07 is 2024 and the month counts from 0, so
    // January is 0. Day and weekday are both 2, as 2 January 2024 was a Tuesday and Sunday counts
    // as 0.
    const uint8_t start[] = {0x46, 0x52, 0x4F, 0x51, 16, 0, 0, 0, 144, 0, 0, 0, 0, 0, 0, 0,
                             0xE8, 0x07, 0,    0,    2,  0, 2, 0, 3,   0, 4, 0, 5, 0, 6, 0};
    EXPECT_EQ(0, memcmp(file.data(), start, sizeof start)) << "magic, version, length, duration, date";
    QorFileHeader h = HeaderOf(file);
    EXPECT_EQ(h.audioCodec, 6u);
    EXPECT_EQ(h.audioChannels, 1u) << "low 16 bits";
    EXPECT_EQ(h.audioBitRate, 64000u);
    EXPECT_EQ(h.videoCodec, 1u) << "Tapelo's H.264 is the file's code 1";
    EXPECT_EQ(h.videoWidth, 704u);
    EXPECT_EQ(h.dataOffset, 128u);
    EXPECT_EQ(h.indexOffset, 128u);
    // An index head for no entries: the version, 16, and zeros for the rest, the count among them.
    const uint8_t head[16] = {16};
    EXPECT_EQ(0, memcmp(file.data() + 128, head, 16));
    // Worked out with Qt's own MD5 over the 16 bytes behind the header, so that the library is not
    // checked against itself. The header keeps it as 32 lower-case hexadecimal characters from
    // byte 96 on.
    const QByteArray md5 =
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(file.data()) + 128, 16),
                                 QCryptographicHash::Md5)
            .toHex();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 96, 32), md5.toStdString());
}

// No frame arrives, so there is no last timestamp to take the tick from. In unsigned arithmetic 0
// less 5000 would be 4294962296 ms, where the header should say 0.
TEST_F(TapeloTest, StartTickWithoutFramesGivesNoWrappedDuration) {
    const std::string path = dir_.File("tick.rcd");
    Recorder r = Create("qor");
    Tapelo_setRecordFileName(r.get(), path.c_str());
    Tapelo_setRecordStartTimeTick(r.get(), 5000);
    ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    EXPECT_EQ(HeaderOf(ReadBytes(path)).duration, 0u);
}

// A killed program loses nothing that Tapelo accepted: each frame is in the file, as the operating
// system sees it, when its call returns.
TEST_F(TapeloTest, EveryAcceptedFrameReachesTheFileAtOnce) {
    const std::string path = dir_.File("through.rcd");
    Recorder r = Create("qor2");
    Tapelo_setRecordFileName(r.get(), path.c_str());
    ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
    EXPECT_EQ(ReadBytes(path).size(), 128u) << "the header";
    size_t expected = 128;
    for (int i = 0; i < 5; ++i) {
        // The first frame is a key frame, otherwise the whole series would be dropped. The lengths
        // differ from frame to frame, so that a frame written at the wrong place shows.
        const std::vector<uint8_t> frame =
            MakeFrame(32, {uint32_t(40 * i), i == 0, uint32_t(300 + 50 * i), 20});
        ASSERT_EQ(Tapelo_sendOneFrame(r.get(), frame.data(), static_cast<int>(frame.size())), 0);
        expected += frame.size();
        // Opens the file anew while the recorder still has it open, so data held back in the
        // recorder's own buffer would be missing here.
        const std::vector<uint8_t> file = ReadBytes(path);
        ASSERT_EQ(file.size(), expected) << "frame " << i;
        EXPECT_EQ(0, memcmp(file.data() + expected - frame.size(), frame.data(), frame.size()));
    }
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
}

TEST_F(TapeloTest, WritesFromTheFirstKeyFrameWithIndexAndSize) {
    const std::string path = dir_.File("one.rcd");
    Recorder r = Create("qor");
    Tapelo_setRecordFileName(r.get(), path.c_str());
    ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
    EXPECT_EQ(Send(r.get(), 16, {100, false, 500}), 0);
    const std::vector<uint8_t> key = MakeFrame(16, {200, true, 984});
    ASSERT_EQ(key.size(), 1000u);
    ASSERT_EQ(Tapelo_sendOneFrame(r.get(), key.data(), 1000), 0);
    // 128 of header, the frame's 1000 bytes, and 24 for an index with one entry. The delta frame
    // sent at 100 added nothing.
    EXPECT_EQ(Tapelo_getCurFileSize(r.get()), 1152);
    const std::vector<uint8_t> delta = MakeFrame(16, {240, false, 300, 20});
    ASSERT_EQ(Tapelo_sendOneFrame(r.get(), delta.data(), static_cast<int>(delta.size())), 0);
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    EXPECT_EQ(Tapelo_getCurFileSize(r.get()), 0) << "nothing started";

    std::vector<uint8_t> file = ReadBytes(path);
    QorFileHeader h = HeaderOf(file);
    const uint32_t indexAt = 128 + 1000 + static_cast<uint32_t>(delta.size());
    EXPECT_EQ(h.indexOffset, indexAt);
    EXPECT_EQ(h.fileLength, indexAt + 24);
    ASSERT_EQ(file.size(), h.fileLength);
    // The recording begins with the first frame that was written, the key frame at 200, not with
    // the dropped one at 100, so its duration is 40.
    EXPECT_EQ(h.firstTimestamp, 200u);
    EXPECT_EQ(h.lastTimestamp, 240u);
    EXPECT_EQ(h.duration, 40u);
    EXPECT_EQ(0, memcmp(file.data() + 128, key.data(), key.size())) << "the key frame comes first, unchanged";
    EXPECT_EQ(0, memcmp(file.data() + 1128, delta.data(), delta.size()));
    QorKeyFrameIndexHead head;
    head.Read(file.data() + indexAt);
    EXPECT_EQ(head.version, 16u);
    EXPECT_EQ(head.count, 1u);
    QorKeyFrameEntry e;
    e.Read(file.data() + indexAt + 16);
    EXPECT_EQ(e.offset, 128u);
    EXPECT_EQ(e.timestamp, 200u);
}

TEST_F(TapeloTest, FrameLengthMustMatchItsHeader) {
    const std::string path = dir_.File("v32.rcd");
    Recorder r = Create("qor2");
    Tapelo_setRecordFileName(r.get(), path.c_str());
    ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
    FramePlan framePlan{1, true, 100, 20, {1, 2, 3}};
    std::vector<uint8_t> frame = MakeFrame(32, framePlan);
    ASSERT_EQ(frame.size(), 142u);
    // One spare byte behind the frame, so that the call with a length of 143 still reads inside
    // the buffer.
    frame.push_back(0);
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), frame.data(), 141), -1);
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), frame.data(), 143), -1);
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), frame.data(), 10), -1);
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), nullptr, 142), -1);
    EXPECT_EQ(Tapelo_sendOneFrame(r.get(), frame.data(), 142), 0);
    // The refused calls left nothing behind: 128 of header, one frame of 142 bytes and an index of
    // 24.
    EXPECT_EQ(Tapelo_getCurFileSize(r.get()), 128 + 142 + 24);
}

// Sending needs a started recorder. Stop has nothing to do and succeeds, and start cannot open a
// file without a name.
TEST_F(TapeloTest, QueriesBeforeStartReportNotStarted) {
    Recorder r = Create("qor");
    EXPECT_EQ(Send(r.get(), 16, {1, true, 10}), TAPELO_ERR_NOT_STARTED);
    EXPECT_EQ(Tapelo_stop(r.get()), 0);
    EXPECT_EQ(Tapelo_start(r.get(), 3), TAPELO_ERR_OPEN) << "no file name";
}

TEST_F(TapeloTest, FailedOpenAndWriteAreReported) {
    Recorder r = Create("qor");
    Tapelo_setRecordFileName(r.get(), dir_.File("missing-folder/a.rcd").c_str());
    EXPECT_EQ(Tapelo_start(r.get(), 3), TAPELO_ERR_OPEN);
    EXPECT_EQ(Send(r.get(), 16, {1, true, 10}), TAPELO_ERR_NOT_STARTED);

    // A full disk: the output takes nothing, and the recorder believes nothing, from the header on.
    Tapelo_setRecordFileName(r.get(), "/dev/full");
    EXPECT_EQ(Tapelo_start(r.get(), 3), TAPELO_ERR_IO);
    EXPECT_EQ(Send(r.get(), 16, {1, true, 10}), TAPELO_ERR_NOT_STARTED);
    EXPECT_EQ(Tapelo_stop(r.get()), 0) << "nothing started";
    struct stat device {};
    // A failed start removes the file it made, but it must not remove a device that was there
    // before.
    EXPECT_EQ(stat("/dev/full", &device), 0) << "an output that is no file of its own stays";
    EXPECT_TRUE(S_ISCHR(device.st_mode));
}

// A full disk at the start: the header does not fit, and nothing stays under the recording's name
// for a later look to take for a damaged recording.
TEST_F(TapeloFullDiskTest, AStartThatCannotWriteItsHeaderLeavesNoFile) {
    for (const char* kind : {"qor", "qor2"}) {
        // With room for 0 bytes the header fails at once; with 100 a part of its 128 bytes gets
        // into the file first. Both must leave no file behind.
        for (const rlim_t room : {rlim_t{0}, rlim_t{100}}) {
            SCOPED_TRACE(std::string(kind) + " with room for " + std::to_string(room) + " bytes");
            Recorder r = Create(kind);
            const std::string path = dir_.File("full.rcd");
            Tapelo_setRecordFileName(r.get(), path.c_str());
            ScopedFileSizeLimit limit(room);
            ASSERT_TRUE(limit.IsSet());
            EXPECT_EQ(Tapelo_start(r.get(), 3), TAPELO_ERR_IO);
            limit.Release();
            EXPECT_EQ(access(path.c_str(), F_OK), -1);
            EXPECT_EQ(Send(r.get(), 16, {1, true, 10}), TAPELO_ERR_NOT_STARTED);
            // Room again: the same recorder starts.
            EXPECT_EQ(Tapelo_start(r.get(), 3), 0);
            EXPECT_EQ(Tapelo_stop(r.get()), 0);
            EXPECT_EQ(access(path.c_str(), F_OK), 0);
            // The next round uses the same path and checks that no file is there, so this one has
            // to go first.
            unlink(path.c_str());
        }
    }
}

// A file that cannot grow (a full disk, the file-size limit) while frames or the index are written:
// stop ends it at its last whole frame that leaves room for the index in the bytes the file holds, so
// it is finished (index, header, digest) and no longer than the limit, whatever the cut.
TEST_F(TapeloFullDiskTest, AFileThatCannotGrowEndsAtItsLastWholeFrameWithRoomForTheIndex) {
    // Three groups of a key frame and four others.
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint64_t> end; // end[i]: where frame i ends in the file
    for (uint32_t i = 0; i < 15; ++i) {
        // Key frames carry 2000 bytes of video and the others 484. Both are far larger than the
        // biggest index needed here, 40 bytes for three key frames, so giving up one frame always
        // makes enough room.
        frames.push_back(MakeFrame(32, {1000 + 40 * i, i % 5 == 0, i % 5 == 0 ? 2000u : 484u}));
        end.push_back((i == 0 ? QorFileHeader::kSize : end.back()) + frames.back().size());
    }
    // 16 bytes of head and 8 per key frame, so two key frames need 32.
    const auto indexBytes = [](size_t keys) { return QorKeyFrameIndexHead::kSize + 8 * keys; };
    // Take the limit end[6] + 10: frames 0 to 6 are whole, but their two key frames need an index
    // of 32 bytes and just 10 are left. Frame 6 is given up, and the index takes its place behind
    // frame 5, so six frames stay. With 300 bytes left the index fits and all seven stay. If the
    // frame given up is a key frame, the index needs one entry less.
    const struct Case {
        const char* what;
        uint64_t limit;
        size_t kept; // frames the finished file keeps; 0: left unfinished
    } cases[] = {
        {"a frame cut with room for the index behind the frame before", end[6] + 300, 7},
        {"a frame cut with too little room", end[6] + 10, 6},
        {"the limit at a frame's end", end[6], 6},
        {"a key frame cut with too little room", end[9] + 10, 9},
        {"a group of its key frame only, too little room", end[5] + 10, 5},
        {"every frame written, no room for the index", end[14] + 10, 14},
        {"not one whole frame with room for the index", end[0] + 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir_.File("full.rcd");
        Recorder r = Create("qor2");
        Tapelo_setRecordFileName(r.get(), path.c_str());
        ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
        // Set after start, so that the header is already in the file and the limit strikes while
        // frames or the index are being written.
        ScopedFileSizeLimit limit(c.limit);
        ASSERT_TRUE(limit.IsSet());
        size_t written = 0;
        while (written < frames.size() &&
               Tapelo_sendOneFrame(r.get(), frames[written].data(), int(frames[written].size())) == 0)
            ++written;
        // Counts the frames that end at or before the limit. A frame that ends exactly on it
        // counts as written: for the limit end[6] that makes seven.
        EXPECT_EQ(written, size_t(std::upper_bound(end.begin(), end.end(), c.limit) - end.begin()));
        const int stopped = Tapelo_stop(r.get());
        // Lifted after stop, so that stop has to finish the file within the limit, and before the
        // digest is written and the files are read.
        limit.Release();
        const std::vector<uint8_t> file = ReadBytes(path);
        const QorFileHeader h = HeaderOf(file);
        if (c.kept == 0) {
            // Even the first frame leaves no room for its index. Stop then reports the failure and
            // does not write an index offset, so the file can be recognised as unfinished.
            EXPECT_EQ(stopped, TAPELO_ERR_IO);
            EXPECT_EQ(h.indexOffset, 0u) << "left for the repair";
            unlink(path.c_str());
            continue;
        }
        ASSERT_EQ(stopped, 0);
        ASSERT_EQ(Tapelo_SetMd5toHead(r.get()), 0);
        const std::vector<uint8_t> digested = ReadBytes(path);
        // One key frame to five frames, rounded up: 7 kept frames hold 2 key frames, and 5 hold 1.
        const size_t keys = (c.kept + 4) / 5;
        // The index must follow directly on the last kept frame. Bytes of the frame that was cut
        // or given up would make the file longer than this.
        ASSERT_EQ(digested.size(), end[c.kept - 1] + indexBytes(keys));
        EXPECT_LE(digested.size(), c.limit);
        EXPECT_EQ(h.indexOffset, end[c.kept - 1]);
        EXPECT_EQ(h.fileLength, digested.size());
        EXPECT_EQ(h.firstTimestamp, 1000u);
        EXPECT_EQ(h.lastTimestamp, 1000 + 40 * (c.kept - 1));
        EXPECT_EQ(h.duration, 40 * (c.kept - 1));
        const QByteArray content(reinterpret_cast<const char*>(digested.data()) + QorFileHeader::kSize,
                                 int(digested.size() - QorFileHeader::kSize));
        EXPECT_EQ(
            std::string(reinterpret_cast<const char*>(digested.data()) + QorFileHeader::kDigestOffset, 32),
            QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex().toStdString());

        // The reader finds every kept frame and each key frame through the index.
        Analyser a(QorFileAnalyse_create(0));
        ASSERT_EQ(QorFileAnalyse_start(a.get(), path.c_str()), 0);
        EXPECT_EQ(QorFileAnalyse_isSeekable(a.get()), 1);
        std::vector<uint8_t> buffer(1 << 16);
        std::vector<std::vector<uint8_t>> got;
        // Reading starts at the first key frame and goes on until a result of 0 or below. The
        // frames are compared in full, so one cut short would show even if the count were right.
        int n = QorFileAnalyse_getFirstIFrame(a.get(), buffer.data(), int(buffer.size()));
        while (n > 0) {
            got.emplace_back(buffer.begin(), buffer.begin() + n);
            n = QorFileAnalyse_getNextFrame(a.get(), buffer.data(), int(buffer.size()));
        }
        EXPECT_EQ(got, std::vector<std::vector<uint8_t>>(frames.begin(), frames.begin() + long(c.kept)));
        size_t indexed = 0;
        // A second pass goes from key frame to key frame. It gives the number expected only if the
        // entry of a key frame that was given up has gone from the index as well.
        for (n = QorFileAnalyse_getFirstIFrame(a.get(), buffer.data(), int(buffer.size())); n > 0;
             n = QorFileAnalyse_getNextIFrame(a.get(), buffer.data(), int(buffer.size())))
            ++indexed;
        EXPECT_EQ(indexed, keys);
        QorFileAnalyse_stop(a.get());
        unlink(path.c_str());
    }
}

// Each frame is a key frame of nothing but its 16-byte header, so the last of 25601 starts at 128
// + 16 * 25600, which is 409728. Its entry must be there with the right values, not just be
// counted.
TEST_F(TapeloTest, EveryKeyFrameIsIndexedPastTheOldCap) {
    const std::string path = dir_.File("many.rcd");
    Recorder r = Create("qor");
    Tapelo_setRecordFileName(r.get(), path.c_str());
    ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
    for (uint32_t i = 0; i < 25601; ++i)
        ASSERT_EQ(Send(r.get(), 16, {i * 40, true, 0}), 0);
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    std::vector<uint8_t> file = ReadBytes(path);
    QorFileHeader h = HeaderOf(file);
    QorKeyFrameIndexHead head;
    head.Read(file.data() + h.indexOffset);
    EXPECT_EQ(head.count, 25601u);
    QorKeyFrameEntry last;
    last.Read(file.data() + h.indexOffset + 16 + 8 * 25600);
    EXPECT_EQ(last.offset, 128u + 16 * 25600);
    EXPECT_EQ(last.timestamp, 25600u * 40);
}

TEST_F(TapeloTest, DigestIsTheMd5OfEverythingBehindTheHeader) {
    const std::string path = dir_.File("md5.rcd");
    Recorder r = Create("qor2");
    Tapelo_setRecordFileName(r.get(), path.c_str());
    ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
    for (uint32_t i = 0; i < 50; ++i)
        ASSERT_EQ(Send(r.get(), 32, {i * 40, i % 10 == 0, 3000 + i, 160, {1, 0, 2}}), 0);
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    std::vector<uint8_t> before = ReadBytes(path);
    // Stop leaves the 32 digest bytes zero; they are filled by the separate call that follows.
    EXPECT_EQ(std::vector<uint8_t>(before.begin() + 96, before.begin() + 128), std::vector<uint8_t>(32, 0));
    ASSERT_EQ(Tapelo_SetMd5toHead(r.get()), 0);

    std::vector<uint8_t> file = ReadBytes(path);
    ASSERT_EQ(file.size(), before.size());
    const QByteArray tail(reinterpret_cast<const char*>(file.data()) + 128,
                          static_cast<int>(file.size() - 128));
    const std::string expected =
        QCryptographicHash::hash(tail, QCryptographicHash::Md5).toHex().toStdString();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 96, 32), expected);
    EXPECT_EQ(0, memcmp(file.data(), before.data(), 96)) << "nothing else in the header changes";

    // The digest kept while writing stands only for the file as it was finished: one changed since
    // is read again.
    file.insert(file.end(), 40, 0x5A);
    WriteBytes(path, file);
    ASSERT_EQ(Tapelo_SetMd5toHead(r.get()), 0);
    file = ReadBytes(path);
    const QByteArray changed(reinterpret_cast<const char*>(file.data()) + 128,
                             static_cast<int>(file.size() - 128));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()) + 96, 32),
              QCryptographicHash::hash(changed, QCryptographicHash::Md5).toHex().toStdString());

    // Never written into something that is not a record file.
    const std::string other = dir_.File("other.txt");
    WriteBytes(other, std::vector<uint8_t>(300, 'x'));
    // The digest goes into the file whose name is set now, not the one last recorded. 300 bytes
    // would hold a header, so the refusal comes from the content, and the file must stay as it
    // was.
    Tapelo_setRecordFileName(r.get(), other.c_str());
    EXPECT_EQ(Tapelo_SetMd5toHead(r.get()), TAPELO_ERR_IO);
    EXPECT_EQ(ReadBytes(other), std::vector<uint8_t>(300, 'x'));
}

// The header date for a recording given its wall-clock start, in a zone with and without daylight saving.
class TapeloDateTest : public TapeloTest {
protected:
    // The tests change TZ for the whole process, so the old value is kept here for TearDown.
    void SetUp() override {
        if (const char* tz = getenv("TZ"))
            savedTz_ = tz;
    }
    void TearDown() override {
        if (savedTz_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", savedTz_.c_str(), 1);
        // The C library takes up a changed TZ for certain only when tzset is called.
        tzset();
    }

    // Records a single key frame stamped frameTs under the given zone and returns the date from
    // the header. With tick false, startTick is ignored and no start tick is set. The zone stays
    // changed until TearDown.
    QorRecordDate DateFor(const char* tz, int y, int mo, int d, int h, int mi, int s, int ms, bool tick,
                          uint32_t startTick, uint32_t frameTs) {
        setenv("TZ", tz, 1);
        tzset();
        const std::string path = dir_.File("date.rcd");
        Recorder r = Create("qor");
        Tapelo_setRecordFileName(r.get(), path.c_str());
        Tapelo_setRecordDateTime(r.get(), y, mo, d, h, mi, s, ms);
        if (tick)
            Tapelo_setRecordStartTimeTick(r.get(), startTick);
        EXPECT_EQ(Tapelo_start(r.get(), 3), 0);
        EXPECT_EQ(Send(r.get(), 16, {frameTs, true, 10}), 0);
        EXPECT_EQ(Tapelo_stop(r.get()), 0);
        return HeaderOf(ReadBytes(path)).date;
    }

    std::string savedTz_;
};

// The date written is the given one moved on by the first frame's stamp less the start tick, with
// the carry running up to the day. In the last case the tick 0xFFFFFC18 lies 1000 ms before the
// clock wraps and the frame is stamped 1000, so the unsigned difference is 2000 ms and the date
// moves by 2 seconds.
TEST_F(TapeloDateTest, GivenDateMovesByStreamTimeWithoutADaylightSavingHour) {
    struct Case {
        const char* tz;
        int y, mo, d, h, mi, s, ms;
        bool tick;
        uint32_t startTick, frameTs;
        // In the order year, month, day, weekday and then the time. Months count from 0 and
        // weekdays from Sunday as 0, so {2024, 2, 11, 1} is Monday, 11 March.
        QorRecordDate expected;
    } cases[] = {
        // Past midnight: 23:59:59 + (500 + 1600 - 1000) ms.
        {"UTC0", 2024, 3, 10, 23, 59, 59, 500, true, 1000, 1600, {2024, 2, 11, 1, 0, 0, 0, 100}},
        // Summer time in force: the wall clock given is the one written.
        {"CET-1CEST,M3.5.0,M10.5.0/3", 2024, 7, 15, 12, 0, 0, 0, true, 0, 0, {2024, 6, 15, 1, 12, 0, 0, 0}},
        // Without a start tick the first frame is the start.
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         2024,
         12,
         31,
         23,
         59,
         59,
         999,
         false,
         0,
         777,
         {2024, 11, 31, 2, 23, 59, 59, 999}},
        // A tick before the wrap of the 32-bit clock and a frame after it.
        {"UTC0", 2024, 1, 1, 0, 0, 0, 0, true, 0xFFFFFC18, 1000, {2024, 0, 1, 1, 0, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        QorRecordDate got =
            DateFor(c.tz, c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms, c.tick, c.startTick, c.frameTs);
        const QorRecordDate& e = c.expected;
        EXPECT_EQ(std::tie(got.year, got.month, got.day, got.weekday, got.hour, got.minute, got.second,
                           got.millisecond),
                  std::tie(e.year, e.month, e.day, e.weekday, e.hour, e.minute, e.second, e.millisecond))
            << c.tz << " " << c.y << "-" << c.mo << "-" << c.d;
    }
}

TEST_F(TapeloDateTest, WithoutAGivenDateTheLocalClockIsUsed) {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    const std::string path = dir_.File("now.rcd");
    Recorder r = Create("qor");
    Tapelo_setRecordFileName(r.get(), path.c_str());
    ASSERT_EQ(Tapelo_start(r.get(), 3), 0);
    // Taken just before the first frame is sent, to compare with the date in the header. The limit
    // of 5 seconds below allows for a slow machine.
    const time_t before = time(nullptr);
    ASSERT_EQ(Send(r.get(), 16, {9, true, 10}), 0);
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    QorRecordDate d = HeaderOf(ReadBytes(path)).date;
    struct tm t {};
    t.tm_year = d.year - 1900;
    // The header's month already counts from 0, as struct tm does, so only the year needs
    // converting.
    t.tm_mon = d.month;
    t.tm_mday = d.day;
    t.tm_hour = d.hour;
    t.tm_min = d.minute;
    t.tm_sec = d.second;
    // Leaves it to mktime to decide whether summer time applies on that date, so the test holds in
    // any season.
    t.tm_isdst = -1;
    EXPECT_LE(std::llabs(static_cast<long long>(mktime(&t) - before)), 5);
}

// Nine frames 100 ms apart with key frames at 0, 300 and 600. The video sizes, 50 to 58 bytes,
// differ so that a frame's position in the file tells which one it is. Returns the bytes of the
// finished file.
std::vector<uint8_t> RecordThreeGroups(const std::string& path) {
    Recorder r = Create("qor");
    Tapelo_setRecordFileName(r.get(), path.c_str());
    Tapelo_start(r.get(), 3);
    for (uint32_t i = 0; i < 9; ++i)
        Send(r.get(), 16, {i * 100, i % 3 == 0, 50 + i});
    Tapelo_stop(r.get());
    return ReadBytes(path);
}

TEST_F(TapeloTest, AppendWritesOnFromTheMatchingKeyFrame) {
    const std::string path = dir_.File("resume.rcd");
    const std::vector<uint8_t> original = RecordThreeGroups(path);

    Recorder r = Create("qor");
    // The time must be that of a key frame exactly. 150 lies between two of them, so the call
    // answers 0 and must not have cut the file by then.
    EXPECT_EQ(Tapelo_appendRecordFile(r.get(), path.c_str(), 150), 0) << "no key frame at 150";
    EXPECT_EQ(ReadBytes(path), original) << "a refused resume leaves the file alone";
    EXPECT_EQ(Tapelo_appendRecordFile(r.get(), dir_.File("absent.rcd").c_str(), 0), 0);

    // Takes the file over without setRecordFileName or start. Everything from the key frame at 300
    // on is given up, and writing goes on from there.
    ASSERT_EQ(Tapelo_appendRecordFile(r.get(), path.c_str(), 300), 1);
    EXPECT_EQ(Tapelo_appendRecordFile(r.get(), path.c_str(), 300), 0) << "already writing";
    // 128 of header, three frame headers of 16 bytes and 153 bytes of video make 329. The size
    // reported next adds an index of 24 bytes, as only the key frame at 0 is left.
    const uint32_t resumeAt = 128 + 3 * 16 + 50 + 51 + 52; // behind frames 0 to 2
    EXPECT_EQ(Tapelo_getCurFileSize(r.get()), resumeAt + 16 + 8);
    ASSERT_EQ(Send(r.get(), 16, {5000, true, 70}), 0);
    ASSERT_EQ(Send(r.get(), 16, {5100, false, 71}), 0);
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    ASSERT_EQ(Tapelo_SetMd5toHead(r.get()), 0);

    std::vector<uint8_t> file = ReadBytes(path);
    QorFileHeader h = HeaderOf(file);
    EXPECT_EQ(h.indexOffset, resumeAt + 16 + 70 + 16 + 71);
    // The resumed file is shorter than the old one: nothing of the old tail may stay behind the index.
    ASSERT_LT(file.size(), original.size());
    EXPECT_EQ(file.size(), h.indexOffset + 16 + 2 * 8);
    EXPECT_EQ(h.fileLength, file.size());
    uint8_t sum[16];
    // The digest is worked out here with libavutil, over the old frames and the new ones together.
    // One that covered only what was written after the resume would not match.
    av_md5_sum(sum, file.data() + 128, file.size() - 128);
    char hex[33];
    for (int i = 0; i < 16; ++i)
        snprintf(hex + 2 * i, 3, "%02x", sum[i]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(h.digest.data()), 32), std::string(hex, 32));
    EXPECT_EQ(h.firstTimestamp, 0u);
    EXPECT_EQ(h.lastTimestamp, 5100u);
    QorKeyFrameIndexHead head;
    head.Read(file.data() + h.indexOffset);
    // The entries for 300 and 600 went with their frames. Those left are the one at 0 and the new
    // one at 5000, which takes the place where 300 used to start.
    ASSERT_EQ(head.count, 2u);
    QorKeyFrameEntry e;
    e.Read(file.data() + h.indexOffset + 16 + 8);
    EXPECT_EQ(e.offset, resumeAt);
    EXPECT_EQ(e.timestamp, 5000u);
    EXPECT_EQ(0, memcmp(file.data() + 128, original.data() + 128, resumeAt - 128)) << "earlier frames kept";
}

// A sparse file whose only key frame sits just below 4 GiB, to reach the end of 32-bit offsets cheaply.
TEST_F(TapeloTest, FramesThatWouldPassFourGibibytesAreRefused) {
    const std::string path = dir_.File("huge.rcd");
    // 4096 bytes below 4 GiB. What lies between the header and this point is never written, so on
    // file systems with sparse files the gap takes no space on disk.
    const uint32_t at = 0xFFFFF000u;
    {
        int fd = open(path.c_str(), O_CREAT | O_RDWR | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        QorFileHeader h;
        h.magic = QorFileHeader::kMagic;
        h.version = 16;
        h.dataOffset = 128;
        // The frame takes 26 bytes, 16 of header and 10 of video, and the index follows directly.
        h.indexOffset = at + 26;
        uint8_t raw[128];
        h.Write(raw);
        ASSERT_EQ(pwrite(fd, raw, 128, 0), 128);
        std::vector<uint8_t> frame = MakeFrame(16, {77, true, 10});
        ASSERT_EQ(pwrite(fd, frame.data(), frame.size(), at), 26);
        uint8_t index[24];
        QorKeyFrameIndexHead{16, 1}.Write(index);
        QorKeyFrameEntry{at, 77}.Write(index + 16);
        ASSERT_EQ(pwrite(fd, index, 24, at + 26), 24);
        close(fd);
    }
    Recorder r = Create("qor");
    // Resumes at the file's one key frame, so that frame is given up and writing starts again at
    // 0xFFFFF000 with 4096 bytes to go.
    ASSERT_EQ(Tapelo_appendRecordFile(r.get(), path.c_str(), 77), 1);
    // 4016 bytes of frame and 24 of index make 4040, which fits and leaves 56. The next frame
    // needs 116, so it must be refused, because its end and the index could not be given in 32
    // bits.
    EXPECT_EQ(Send(r.get(), 16, {80, true, 4000}), 0);
    EXPECT_EQ(Send(r.get(), 16, {90, false, 100}), TAPELO_ERR_FILE_TOO_LARGE);
    EXPECT_EQ(Tapelo_getCurFileSize(r.get()), int64_t{at} + 4016 + 16 + 8);
    // The refused frame does not spoil the recording: stop finishes the file with what was
    // accepted before.
    ASSERT_EQ(Tapelo_stop(r.get()), 0);
    int fd = open(path.c_str(), O_RDONLY);
    uint8_t raw[128];
    // Reads the header alone, since loading the whole file would take 4 GiB of memory.
    ASSERT_EQ(pread(fd, raw, 128, 0), 128);
    close(fd);
    QorFileHeader h;
    h.Read(raw);
    EXPECT_EQ(h.fileLength, at + 4016 + 16 + 8);
}

} // namespace
