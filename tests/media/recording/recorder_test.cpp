// The asynchronous recorder over the real Tapelo, with frames built here in the simulator's layouts:
// staging by key-frame group, file switches, the 24-byte conversion, the block pool and failures.
#include "app/stop_signals.h"
#include "media/recording/qor_recorder.h"
#include "media/streams/corvia20_frame_parser.h"
#include "media/streams/device_frame_header.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_time.h"
#include "record_readback.h"
#include "record_test_files.h"
#include "recfile/format/key_frame_index.h"
#include "recfile/writer/tapelo.h"
#include "support/thread_context_fixture.h"
#include "support/wait_until.h"
#include "tools/devsim/sim_media.h"
#include "ui/appearance_manager.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

struct TestFrame {
    Bytes bytes;
    uint64_t time; // stream time, us
    bool key;
};

uint64_t LocalTime(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    SYSTEMTIME st{};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    st.wHour = WORD(hour);
    st.wMinute = WORD(minute);
    st.wSecond = WORD(second);
    st.wMilliseconds = WORD(ms);
    return SystemTimeToMicroseconds(st);
}

// A device frame whose video bytes tell frames apart.
TestFrame DeviceFrame(int headerSize, uint64_t time, bool key, size_t videoBytes, int resolutionCode = 8,
                      size_t audioBytes = 0) {
    Bytes video(videoBytes), audio(audioBytes);
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = uint8_t(time / 1000 + i * 7);
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = uint8_t(0xD5 ^ i);
    return {devsim::CSimMedia::BuildFrame(headerSize, time / 1000, key, resolutionCode, &video,
                                          audioBytes ? &audio : nullptr),
            time, key};
}

// A key frame and count - 1 others, 40 ms apart.
std::vector<TestFrame> Group(uint64_t start, int count, size_t keyBytes = 6000, size_t otherBytes = 1500,
                             int headerSize = 16, int resolutionCode = 8) {
    std::vector<TestFrame> group;
    for (int i = 0; i < count; ++i)
        group.push_back(DeviceFrame(headerSize, start + uint64_t(i) * 40000, i == 0,
                                    i == 0 ? keyBytes : otherBytes, resolutionCode));
    return group;
}

std::vector<TestFrame> Join(std::initializer_list<std::vector<TestFrame>> parts) {
    std::vector<TestFrame> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<Bytes> BytesOf(const std::vector<TestFrame>& frames) {
    std::vector<Bytes> out;
    for (const auto& f : frames)
        out.push_back(f.bytes);
    return out;
}

void Send(CTapeloer& recorder, const TestFrame& f) {
    CRawFrameParser parser(kFrameFormatDevice, int(f.bytes.size()), f.bytes.data(), kStreamLive);
    recorder.SendFrame(parser, f.time);
}

void SendAll(CTapeloer& recorder, const std::vector<TestFrame>& frames) {
    for (const auto& f : frames)
        Send(recorder, f);
}

// Names files f1.rcd, f2.rcd ... and remembers what each next path was asked for.
class CSpyPath : public CRecordFilePath {
public:
    explicit CSpyPath(const QString& dir) : m_dir(dir) { SetPath(dir + "/f1.rcd"); }
    void MakeNextPath(const COleDateTime& time, BOOL dayChanged) override {
        calls.push_back({time, dayChanged});
        SetPath(m_dir + QStringLiteral("/f%1.rcd").arg(calls.size() + 1));
    }
    QString File(int n) const { return m_dir + QStringLiteral("/f%1.rcd").arg(n); }

    struct Call {
        COleDateTime time;
        BOOL dayChanged;
    };
    std::vector<Call> calls;

private:
    QString m_dir;
};

// Writes own record frames, as a recorder does for a target other than device frames.
class COwnFrameRecorder : public CQorRecorder {
public:
    int GetTargetFrameFormat() override { return kFrameFormatRecord; }
};

class RecorderTest : public ThreadContextFixture {
protected:
    void SetUp() override {
        Tapelo_init();
        // As the program does: a write past a file-size limit fails with EFBIG.
        IgnoreFileSizeSignal();
        ASSERT_TRUE(m_dir.isValid());
    }

    // Opens, hands in every frame, lets the owner's thread open the first file, and closes.
    void Record(CTapeloer& recorder, const std::vector<TestFrame>& frames, BOOL splitByDay = FALSE) {
        ASSERT_TRUE(recorder.Open(&m_path, &m_log, splitByDay));
        SendAll(recorder, frames);
        recorder.Close();
    }

    QTemporaryDir m_dir;
    CSpyPath m_path{m_dir.path()};
    CListenerLog m_log;
    CQorRecorder m_recorder;
};

TEST_F(RecorderTest, FramesBeforeTheFirstKeyFrameAreDroppedAndCloseWritesTheLastGroup) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    const std::vector<TestFrame> early = {DeviceFrame(16, t0, false, 900),
                                          DeviceFrame(16, t0 + 40000, false, 900)};
    const auto g1 = Group(t0 + 80000, 4);
    const auto g2 = Group(t0 + 240000, 3); // no key frame follows it
    ASSERT_TRUE(m_recorder.Open(&m_path, &m_log, FALSE));
    EXPECT_TRUE(m_recorder.GetPoolForTest().IsAllocated());
    SendAll(m_recorder, Join({early, g1, g2}));
    ASSERT_TRUE(WaitUntil([&] { return m_recorder.IsFileOpen(); }));
    m_recorder.Close();

    EXPECT_EQ(ReadRecordFrames(m_path.File(1)), BytesOf(Join({g1, g2})));
    ASSERT_EQ(m_log.closed.size(), 1u);
    EXPECT_EQ(m_log.closed[0].path, m_path.File(1));
    EXPECT_TRUE(m_log.closed[0].start == MicrosecondsToOleDateTime(g1.front().time));
    EXPECT_TRUE(m_log.closed[0].end == MicrosecondsToOleDateTime(g2.back().time));
    EXPECT_EQ(m_log.newFiles, std::vector<uint64_t>{g1.front().time});
    EXPECT_TRUE(m_log.errors.empty());
    EXPECT_EQ(m_log.recorderClosed, 1);
    EXPECT_TRUE(DigestVerifies(m_path.File(1)));
    EXPECT_EQ(ReadHeader(m_path.File(1)).version, 32u) << "device frames go into version-32 files";
    EXPECT_FALSE(m_recorder.GetPoolForTest().IsAllocated()) << "the pool lives from Open to Close";
    EXPECT_TRUE(m_path.calls.empty());
}

TEST_F(RecorderTest, CloseWritesEverythingWhileTheFirstFileEventWaitsAndIgnoresItLater) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    const auto frames = Join({Group(t0, 5), Group(t0 + 200000, 5)});
    // The owner's thread is busy: the first-key-frame event is still queued when Close runs.
    Record(m_recorder, frames);
    EXPECT_EQ(ReadRecordFrames(m_path.File(1)), BytesOf(frames));
    EXPECT_EQ(m_log.closed.size(), 1u);

    // The late event finds the recorder closed: no file, no handle left behind.
    ASSERT_TRUE(WaitUntil([&] { return Registry().GetOutstandingPacketCount() == 0; }));
    EXPECT_EQ(m_log.newFiles.size(), 1u);
    EXPECT_FALSE(m_recorder.IsFileOpen());
    EXPECT_TRUE(m_log.errors.empty());

    // So the recorder opens again at once.
    m_path.SetPath(m_dir.path() + "/again.rcd");
    const auto next = Group(t0 + 5000000, 4);
    Record(m_recorder, next);
    EXPECT_TRUE(m_log.errors.empty()) << m_log.errors.front().toStdString();
    EXPECT_EQ(ReadRecordFrames(m_dir.path() + "/again.rcd"), BytesOf(next));
}

TEST_F(RecorderTest, SizeLimitStartsTheNextFileBeforeTheGroup) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    // Groups of 6,016 + 4 x 1,516 bytes: two fit below 30,000 bytes with header and index, three do not.
    const auto g1 = Group(t0, 5), g2 = Group(t0 + 200000, 5), g3 = Group(t0 + 400000, 5);
    struct Case {
        uint64_t maximum;
        std::vector<std::vector<TestFrame>> files;
    };
    const Case cases[] = {
        {30000, {Join({g1, g2}), g3}},
        // Below one group (RecFileSize under 32 KiB rounds to 0): each file takes one group, no endless
        // switching.
        {0, {g1, g2, g3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        QTemporaryDir dir;
        CSpyPath path(dir.path());
        CListenerLog log;
        CQorRecorder recorder;
        recorder.SetMaxFileSize(c.maximum);
        ASSERT_TRUE(recorder.Open(&path, &log, FALSE));
        SendAll(recorder, Join({g1, g2, g3}));
        // The last group has no key frame behind it: Close writes it, switching first where needed.
        ASSERT_TRUE(WaitUntil([&] { return recorder.IsFileOpen(); }));
        recorder.Close();
        ASSERT_EQ(log.closed.size(), c.files.size());
        for (size_t i = 0; i < c.files.size(); ++i) {
            SCOPED_TRACE(i);
            // The key frame that caused the switch comes first in the new file.
            EXPECT_EQ(ReadRecordFrames(path.File(int(i) + 1)), BytesOf(c.files[i]));
            EXPECT_TRUE(DigestVerifies(path.File(int(i) + 1)));
            if (i > 0) {
                EXPECT_TRUE(path.calls[i - 1].time == MicrosecondsToOleDateTime(c.files[i].front().time));
                EXPECT_FALSE(path.calls[i - 1].dayChanged);
                EXPECT_LE(ReadFileBytes(path.File(int(i))).size(), std::max<uint64_t>(c.maximum, 20000));
            }
        }
        EXPECT_TRUE(log.errors.empty());
    }
}

TEST_F(RecorderTest, DayChangeNamesTheNextFileForTheGroupsKeyFrame) {
    struct Case {
        const char* name;
        uint64_t key; // the group that crosses into the next day starts here
        BOOL nextDay; // its file lies in the folder of the day after its key frame's day
    };
    const Case cases[] = {
        {"key before midnight", LocalTime(2026, 3, 10, 23, 59, 59, 900), TRUE},
        {"key after midnight", LocalTime(2026, 3, 11, 0, 0, 0, 100), FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        CSpyPath path(dir.path());
        CListenerLog log;
        CQorRecorder recorder;
        const auto before = Group(LocalTime(2026, 3, 10, 23, 59, 58), 5);
        const auto crossing = Group(c.key, 5);
        const auto after = Group(c.key + 1000000, 5);
        ASSERT_TRUE(recorder.Open(&path, &log, TRUE));
        SendAll(recorder, Join({before, crossing, after}));
        ASSERT_TRUE(WaitUntil([&] { return !log.closed.empty(); }));
        recorder.Close();
        ASSERT_EQ(log.closed.size(), 2u);
        EXPECT_EQ(ReadRecordFrames(path.File(1)), BytesOf(before));
        EXPECT_EQ(ReadRecordFrames(path.File(2)), BytesOf(Join({crossing, after})));
        ASSERT_EQ(path.calls.size(), 1u);
        EXPECT_TRUE(path.calls[0].time == MicrosecondsToOleDateTime(c.key));
        EXPECT_EQ(path.calls[0].dayChanged, c.nextDay);
        EXPECT_TRUE(log.closed[0].end == MicrosecondsToOleDateTime(before.back().time));
        EXPECT_TRUE(log.closed[1].start == MicrosecondsToOleDateTime(c.key));
    }
}

TEST_F(RecorderTest, LongDeviceHeadersAreStoredInTheVersion32Layout) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    std::vector<TestFrame> frames;
    for (int i = 0; i < 6; ++i)
        frames.push_back(DeviceFrame(24, t0 + uint64_t(i) * 40000, i % 3 == 0, 2000 + 10 * i, 5, 320));
    Record(m_recorder, frames);
    ASSERT_TRUE(m_log.errors.empty());
    const std::vector<Bytes> stored = ReadRecordFrames(m_path.File(1));
    ASSERT_EQ(stored.size(), frames.size());
    EXPECT_EQ(ReadHeader(m_path.File(1)).version, 32u);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        const Bytes& in = frames[i].bytes;
        const Bytes& out = stored[i];
        ASSERT_EQ(out.size(), in.size() - 8);
        // The same frame to the parser, in the 16-byte layout with the extra block lengths 0.
        EXPECT_EQ(DeviceFrameHeader::HeaderSize(out.data(), out.size()), 16);
        EXPECT_EQ(DeviceFrameHeader::ReadU32(out.data()), uint32_t(frames[i].time / 1000));
        EXPECT_EQ(out[10] | out[11] | out[12], 0);
        EXPECT_TRUE(std::equal(out.begin() + 16, out.end(), in.begin() + 24));
        CCorvia20FrameParser longParser, shortParser;
        ASSERT_TRUE(longParser.Parse(kStreamLive, in.data(), int(in.size())));
        ASSERT_TRUE(shortParser.Parse(kStreamLive, out.data(), int(out.size())));
        EXPECT_EQ(shortParser.GetFrameType(), longParser.GetFrameType());
        StreamInfo v1{}, v2{};
        AudioFormat a1{}, a2{};
        ASSERT_TRUE(longParser.GetVideoInfo(&v1) && shortParser.GetVideoInfo(&v2));
        ASSERT_TRUE(longParser.GetAudioInfo(&a1) && shortParser.GetAudioInfo(&a2));
        EXPECT_EQ(CompareFormatRecords(v1, v2), 0);
        EXPECT_EQ(CompareFormatRecords(a1, a2), 0);
        int audio1 = 0, audio2 = 0;
        longParser.GetAudioData(&audio1);
        shortParser.GetAudioData(&audio2);
        EXPECT_EQ(audio2, 320);
        EXPECT_EQ(audio1, audio2);
    }
}

TEST_F(RecorderTest, LargeFramesComeFromTheHeapAndAFailedBlockDropsTheRestOfItsGroup) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    // 81,920 bytes is the largest frame a slot holds; one byte more comes from the heap.
    TestFrame big = DeviceFrame(16, t0, true, 81921 - 16);
    TestFrame fits = DeviceFrame(16, t0 + 40000, false, 81920 - 16);
    ASSERT_EQ(big.bytes.size(), 81921u);
    ASSERT_TRUE(m_recorder.Open(&m_path, &m_log, FALSE));
    Send(m_recorder, big);
    Send(m_recorder, fits);
    EXPECT_EQ(m_recorder.GetHeapAllocations(), 1u);
    EXPECT_EQ(m_recorder.GetPoolAllocations(), 1u);

    // Now the heap refuses: the frame that needs it goes, with the rest of its group, and no file
    // gets a group with a hole.
    m_recorder.GetPoolForTest().SetHeapAllocator([](size_t) -> void* { return nullptr; });
    const auto g2 = Group(t0 + 80000, 1);
    const TestFrame refused = DeviceFrame(16, t0 + 120000, false, 100000);
    const TestFrame after = DeviceFrame(16, t0 + 160000, false, 500);
    const auto g3 = Group(t0 + 200000, 3);
    Send(m_recorder, g2[0]);
    Send(m_recorder, refused);
    Send(m_recorder, after);
    SendAll(m_recorder, g3);
    EXPECT_EQ(m_recorder.GetDroppedFrames(), 2u);
    m_recorder.Close();
    EXPECT_EQ(ReadRecordFrames(m_path.File(1)), BytesOf(Join({{big, fits}, g2, g3})));
    EXPECT_TRUE(m_log.errors.empty());
}

// A writer whose frames can be held up, as a slow or stalled disk holds them.
class CGatedRecorder : public CQorRecorder {
public:
    int WriteFrame(bool key, bool formatChanged, uint64_t time, const void* frame, int length) override {
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_open; });
        }
        if (m_delayUs > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(m_delayUs));
        return CQorRecorder::WriteFrame(key, formatChanged, time, frame, length);
    }
    void SetGate(bool open) {
        std::lock_guard lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }
    std::atomic<int> m_delayUs{0};

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
};

TEST_F(RecorderTest, AProducerAheadOfTheWriterWaitsForSlotsButNotForAStalledDisk) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    const auto produce = [&](CGatedRecorder& recorder, int groups) {
        std::vector<TestFrame> frames;
        for (int g = 0; g < groups; ++g) {
            const auto group = Group(t0 + uint64_t(g) * 1000000, 25);
            frames.insert(frames.end(), group.begin(), group.end());
        }
        m_path.SetPath(m_dir.path() + "/f1.rcd");
        ASSERT_TRUE(recorder.Open(&m_path, &m_log, FALSE));
        const auto first = Group(t0 - 1000000, 3);
        SendAll(recorder, first);
        ASSERT_TRUE(WaitUntil([&] { return recorder.IsFileOpen(); }));
        std::atomic<bool> done{false};
        std::thread producer([&] {
            SendAll(recorder, frames);
            done = true;
        });
        const bool finished = WaitUntil([&] { return done.load(); }, 60000);
        recorder.SetGate(true);
        producer.join();
        ASSERT_TRUE(finished) << "the producer was held up for good";
        recorder.Close();
        EXPECT_EQ(ReadRecordFrames(m_path.File(1)), BytesOf(Join({first, frames})));
        EXPECT_EQ(recorder.GetDroppedFrames(), 0u);
    };
    {
        // 600 frames against 134 slots: a producer that never waited would put most on the heap.
        CGatedRecorder slow;
        slow.m_delayUs = 300;
        produce(slow, 24);
        EXPECT_LT(slow.GetHeapAllocations(), 100u) << "the producer waited for the writer";
    }
    {
        // The disk stalls: the producer waits only briefly for each frame, and the heap takes them.
        CGatedRecorder stalled;
        stalled.SetGate(false);
        produce(stalled, 8);
        EXPECT_GE(stalled.GetHeapAllocations(), 60u);
    }
}

TEST_F(RecorderTest, FormatChangeStartsANewFileUnlessTheFileKeepsDeviceFrames) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    const int small = devsim::CSimMedia::ResolutionCode(320, 240);
    const int large = devsim::CSimMedia::ResolutionCode(640, 480);
    const auto g1 = Group(t0, 4, 6000, 1500, 16, small);
    const auto g2 = Group(t0 + 160000, 4, 6000, 1500, 16, large);
    const auto g3 = Group(t0 + 320000, 4, 6000, 1500, 16, large);

    Record(m_recorder, Join({g1, g2, g3}));
    EXPECT_EQ(m_log.closed.size(), 1u) << "a device-frame file keeps every format";
    EXPECT_EQ(ReadRecordFrames(m_path.File(1)).size(), 12u);

    QTemporaryDir dir;
    CSpyPath path(dir.path());
    CListenerLog log;
    COwnFrameRecorder own;
    ASSERT_TRUE(own.Open(&path, &log, FALSE));
    SendAll(own, Join({g1, g2, g3}));
    own.Close();
    ASSERT_EQ(log.closed.size(), 2u);
    const QorFileHeader first = ReadHeader(path.File(1)), second = ReadHeader(path.File(2));
    EXPECT_EQ(first.version, 16u);
    EXPECT_EQ(first.videoWidth, 320u);
    EXPECT_EQ(second.videoWidth, 640u);
    EXPECT_EQ(second.videoHeight, 480u);
    EXPECT_EQ(ReadRecordFrames(path.File(1)).size(), 4u);
    const std::vector<Bytes> later = ReadRecordFrames(path.File(2));
    ASSERT_EQ(later.size(), 8u);
    EXPECT_EQ(later[0][14], 1) << "the new file starts with the key frame of the new format";
    EXPECT_TRUE(path.calls[0].time == MicrosecondsToOleDateTime(g2.front().time));
}

// A write past the file-size limit fails as one on a full disk does: the recording stops, and its file
// is finished at once, at its last whole frame, within the limit.
TEST_F(RecorderTest, AFailedWriteEndsTheRecordingWithItsFileFinished) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    constexpr rlim_t kLimit = 40000;
    ScopedFileSizeLimit limit(kLimit);
    ASSERT_TRUE(limit.IsSet());

    std::vector<TestFrame> frames;
    for (int g = 0; g < 6; ++g) {
        const auto group = Group(t0 + uint64_t(g) * 200000, 5);
        frames.insert(frames.end(), group.begin(), group.end());
    }
    ASSERT_TRUE(m_recorder.Open(&m_path, &m_log, FALSE));
    SendAll(m_recorder, frames);
    Send(m_recorder, Group(t0 + 2000000, 1)[0]); // flushes the last group to the writer
    const bool failed = WaitUntil([&] { return !m_log.errors.empty(); });
    limit.Release();
    ASSERT_TRUE(failed);

    // The language's text (its key here, where no language is loaded) and the system's error text.
    EXPECT_EQ(m_log.errors[0], AppText("ID_string_write_record_file_failed") + " (File too large)");
    EXPECT_FALSE(m_recorder.IsAccepting());
    ASSERT_EQ(m_log.closed.size(), 1u);
    EXPECT_EQ(m_log.closed[0].path, m_path.File(1));
    EXPECT_TRUE(m_log.closed[0].start == MicrosecondsToOleDateTime(t0)) << "finished: with its times";
    EXPECT_EQ(m_log.closed[0].end.GetStatus(), COleDateTime::valid);
    // Every whole frame before the failure is in the file, in order; index and digest behind them.
    size_t whole = 0;
    for (uint64_t end = QorFileHeader::kSize + frames[0].bytes.size(); end <= kLimit;
         end += frames[++whole].bytes.size()) {
    }
    const std::vector<Bytes> kept = ReadRecordFrames(m_path.File(1));
    ASSERT_EQ(kept.size(), whole) << "the 15-frame tail leaves room for the index of 3 key frames";
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], frames[i].bytes) << i;
    const QorFileHeader header = ReadHeader(m_path.File(1));
    EXPECT_NE(header.indexOffset, 0u);
    EXPECT_EQ(header.fileLength, uint32_t(QFileInfo(m_path.File(1)).size()));
    EXPECT_LE(header.fileLength, kLimit);
    EXPECT_TRUE(DigestVerifies(m_path.File(1)));
    m_recorder.Close();
    EXPECT_EQ(m_log.errors.size(), 1u) << "reported once";
    EXPECT_EQ(m_log.closed.size(), 1u);
    EXPECT_EQ(m_log.recorderClosed, 1);
}

// A disk too full for even the header: the failure is reported once, and no empty file stays under
// the recording's name for every later start to find again.
TEST_F(RecorderTest, AFileThatCannotStartIsRemovedAndReportedOnce) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    for (const rlim_t room : {rlim_t{0}, rlim_t{100}}) {
        SCOPED_TRACE(room);
        QTemporaryDir dir;
        CSpyPath path(dir.path());
        CListenerLog log;
        CQorRecorder recorder;
        ScopedFileSizeLimit limit(room);
        ASSERT_TRUE(limit.IsSet());
        ASSERT_TRUE(recorder.Open(&path, &log, FALSE));
        SendAll(recorder, Join({Group(t0, 5), Group(t0 + 200000, 5)}));
        recorder.Close();
        limit.Release();

        ASSERT_EQ(log.errors.size(), 1u) << "reported once";
        EXPECT_TRUE(log.errors[0].startsWith(AppText("ID_string_open_record_file_failed") + ' ' + dir.path()))
            << log.errors[0].toStdString();
        EXPECT_TRUE(log.closed.empty());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "nothing left behind";
    }
}

// A file that another recorder holds is neither truncated nor written: the start fails with the reason
// in the user's language (its key here, where no language is loaded) and the file's path.
TEST_F(RecorderTest, AFileHeldByAnotherRecorderIsLeftAsItWasAndReported) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    WriteFileBytes(m_path.File(1), {1, 2, 3});
    const int held = ::open(m_path.File(1).toUtf8().constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    Record(m_recorder, Join({Group(t0, 5), Group(t0 + 200000, 5)}));
    ::close(held);

    ASSERT_EQ(m_log.errors.size(), 1u) << "reported once";
    EXPECT_EQ(m_log.errors[0], AppText("ID_string_record_file_in_use") + ' ' + m_path.File(1));
    EXPECT_TRUE(m_log.closed.empty());
    EXPECT_EQ(ReadFileBytes(m_path.File(1)), (Bytes{1, 2, 3}));
}

// A stop on a disk with room for every frame but not for the index behind them: the file ends at its
// last frame that leaves room for the index, finished.
TEST_F(RecorderTest, AStopWithoutRoomForTheIndexEndsTheFileAFrameEarlier) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    const std::vector<TestFrame> frames = Join({Group(t0, 5), Group(t0 + 200000, 5)});
    size_t frameBytes = 0;
    for (const TestFrame& f : frames)
        frameBytes += f.bytes.size();
    ScopedFileSizeLimit limit(QorFileHeader::kSize + frameBytes);
    ASSERT_TRUE(limit.IsSet());
    Record(m_recorder, frames);
    limit.Release();

    EXPECT_TRUE(m_log.errors.empty()) << m_log.errors[0].toStdString();
    ASSERT_EQ(m_log.closed.size(), 1u);
    EXPECT_EQ(m_log.closed[0].start.GetStatus(), COleDateTime::valid);
    EXPECT_EQ(m_log.closed[0].end.GetStatus(), COleDateTime::valid);
    const std::vector<TestFrame> kept(frames.begin(), frames.end() - 1);
    EXPECT_EQ(ReadRecordFrames(m_path.File(1)), BytesOf(kept));
    const QorFileHeader header = ReadHeader(m_path.File(1));
    EXPECT_EQ(header.indexOffset, QorFileHeader::kSize + frameBytes - frames.back().bytes.size());
    EXPECT_EQ(header.duration, uint32_t((kept.back().time - t0) / 1000));
    EXPECT_TRUE(DigestVerifies(m_path.File(1)));
    EXPECT_EQ(m_log.recorderClosed, 1);
}

TEST_F(RecorderTest, ClipPlaysAtTheRateOfItsFirstGroup) {
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    const struct {
        uint64_t frameSpacing; // us
        uint32_t microsecondsPerFrame;
        bool closedWithinFirstGroup;
    } cases[] = {{40000, 40000, false}, {100000, 100000, false}, {100000, 100000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frameSpacing);
        QTemporaryDir dir;
        CRecordFilePath path(dir.path() + "/clip.avi");
        CListenerLog log;
        CQorRecorder recorder;
        ASSERT_TRUE(recorder.Open(&path, &log, FALSE));
        // Real pictures: the clip's muxer checks the video bytes.
        const auto loop = devsim::CSimMedia::Video(320, 240, 25, 0);
        ASSERT_NE(loop, nullptr);
        const size_t count = c.closedWithinFirstGroup ? size_t(loop->keyInterval) : loop->frames.size();
        for (size_t i = 0; i < count; ++i) {
            const uint64_t time = t0 + i * c.frameSpacing;
            const Bytes frame =
                devsim::CSimMedia::BuildFrame(16, time / 1000, loop->key[i], 8, &loop->frames[i], nullptr);
            Send(recorder, {frame, time, bool(loop->key[i])});
        }
        recorder.Close();
        ASSERT_TRUE(log.errors.empty()) << log.errors.front().toStdString();
        ASSERT_EQ(log.closed.size(), 1u);
        const Bytes avi = ReadFileBytes(dir.path() + "/clip.avi");
        ASSERT_GT(avi.size(), 36u);
        EXPECT_EQ(std::string(avi.begin(), avi.begin() + 4), "RIFF");
        EXPECT_EQ(std::string(avi.begin() + 24, avi.begin() + 28), "avih");
        EXPECT_EQ(DeviceFrameHeader::ReadU32(avi.data() + 32), c.microsecondsPerFrame);
    }
}

TEST_F(RecorderTest, ListenerThatClosesOnAFinishedFileStillGetsEveryFrameWritten) {
    class CClosingListener : public CListenerLog {
    public:
        void OnFileClosed(const QString& path, const COleDateTime& start, const COleDateTime& end) override {
            CListenerLog::OnFileClosed(path, start, end);
            if (closed.size() == 1)
                recorder->Close(); // as an owner that ends the task on the first file
        }
        CTapeloer* recorder = nullptr;
    } log;
    log.recorder = &m_recorder;
    const uint64_t t0 = LocalTime(2026, 3, 10, 12, 0, 0);
    const auto g1 = Group(t0, 4), g2 = Group(t0 + 160000, 4), g3 = Group(t0 + 320000, 4);
    m_recorder.SetMaxFileSize(0); // one group a file
    ASSERT_TRUE(m_recorder.Open(&m_path, &log, FALSE));
    SendAll(m_recorder, Join({g1, g2, g3}));
    Send(m_recorder, Group(t0 + 480000, 1)[0]);
    ASSERT_TRUE(WaitUntil([&] { return !m_recorder.IsOpen(); }));
    EXPECT_EQ(log.recorderClosed, 1);
    EXPECT_FALSE(m_recorder.IsFileOpen());
    ASSERT_EQ(log.closed.size(), 4u);
    std::vector<Bytes> all;
    for (int n = 1; n <= 4; ++n) {
        const std::vector<Bytes> frames = ReadRecordFrames(m_path.File(n));
        all.insert(all.end(), frames.begin(), frames.end());
    }
    const auto last = Group(t0 + 480000, 1);
    EXPECT_EQ(all, BytesOf(Join({g1, g2, g3, last})));
    // Nothing happens after the close.
    ASSERT_TRUE(WaitUntil([&] { return Registry().GetOutstandingPacketCount() == 0; }));
    EXPECT_EQ(log.closed.size(), 4u);
    EXPECT_TRUE(log.errors.empty());
}

TEST_F(RecorderTest, OpenIsRefusedTwiceAndWithoutAProvider) {
    EXPECT_FALSE(m_recorder.Open(nullptr, &m_log, FALSE));
    ASSERT_TRUE(m_recorder.Open(&m_path, &m_log, FALSE));
    EXPECT_FALSE(m_recorder.Open(&m_path, &m_log, FALSE));
    m_recorder.Close();
    // A stream without key frames never opens a file.
    EXPECT_TRUE(m_log.closed.empty());
    EXPECT_FALSE(QFile::exists(m_path.File(1)));
    EXPECT_EQ(m_log.recorderClosed, 1);
    EXPECT_EQ(m_recorder.GetMaxFileSize(), CQorRecorder::kMaxRecordFileSize) << "4 GiB by default, capped";
}

} // namespace
