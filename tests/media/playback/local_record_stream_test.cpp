/*
 * Plays recordings written into a temporary directory through the local record device and checks
 * which frames, events and delays come out. A test writes a file, makes a source of it with
 * OpenFile or SourceOver and attaches a FrameSink, which notes times and events while the test
 * thread waits for a count or an event. The delays a stream asks for between frames reach one
 * global list through a pace observer. Sinks must be closed and detached before their sources are
 * released, and the device goes after both; the fixture's destructor keeps that order.
 */
#include "app/last_error.h"
#include "media/playback/local_record_file_device.h"
#include "media/playback/local_record_stream.h"
#include "media/playback/record_sequence_files.h"
#include "media/devices/channel.h"
#include "media/players/sync_play_group.h"
#include "media/streams/stream_receiver.h"
#include "media/streams/trans_state_graph.h"
#include "support/thread_context_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>

namespace {

// A receiver that keeps the time of every frame it gets and the source events.
class FrameSink : public CMediaStreamReceiver {
public:
    void OnData(const void*, int, uint32_t timeLow, uint32_t timeHigh) override {
        // The high half is widened to 64 bits before the shift, since shifting a 32-bit value by
        // 32 is undefined.
        const uint64_t time = uint64_t(timeHigh) << 32 | timeLow;
        // Runs before the frame is stored and outside the lock, so the callback may call Times,
        // Count or Last on any sink, this one included; the mutex isn't recursive and would block
        // otherwise. Last of this sink still gives the previous frame then.
        if (m_onFrame)
            m_onFrame(time);
        std::lock_guard lock(m_mutex);
        m_times.push_back(time);
        m_last = time;
    }
    void OnSourceEvent(int code, void*) override {
        // Play state and time events are left out, so HasEvent never finds those two codes.
        if (code != kSourcePlayState && code != kSourceTime)
            m_events.push_back(code);
        // Copies the text at the moment of the event, so that later calls which change the last
        // error don't alter what the test compares.
        if (code == kSourceReadError)
            m_errorText = GetLastErrorText();
    }

    // Returns a copy made under the lock, so a test can compare it while more frames arrive.
    std::vector<uint64_t> Times() {
        std::lock_guard lock(m_mutex);
        return m_times;
    }
    size_t Count() {
        std::lock_guard lock(m_mutex);
        return m_times.size();
    }
    // Gives 0 until a frame has arrived, so a sink that has shown nothing counts as being behind
    // the recordings used here.
    uint64_t Last() {
        std::lock_guard lock(m_mutex);
        return m_last;
    }
    bool HasEvent(int code) const { return std::count(m_events.begin(), m_events.end(), code) > 0; }

    std::vector<int> m_events;
    QString m_errorText;
    std::function<void(uint64_t)> m_onFrame;

private:
    std::mutex m_mutex;
    std::vector<uint64_t> m_times;
    uint64_t m_last = 0;
};

std::mutex g_paceMutex;
std::vector<unsigned> g_paces;

// The observer gets only the stream and the delay, with no pointer to a test object, which is why
// the delays go into a global list.
void RecordPace(CLocalRecordStream*, unsigned delayMs) {
    std::lock_guard lock(g_paceMutex);
    g_paces.push_back(delayMs);
}

std::vector<unsigned> Paces() {
    std::lock_guard lock(g_paceMutex);
    return g_paces;
}

// Changes the picture size a file's header gives; the recorder always writes 1280 x 720.
void SetPictureSize(const QString& path, uint32_t width, uint32_t height) {
    // Only the header at the start of the file is rewritten; frames and their times keep their
    // bytes, so expectations taken from the original file hold for the changed copy too.
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    QorFileHeader header;
    header.Read(bytes.data());
    header.videoWidth = width;
    header.videoHeight = height;
    header.Write(bytes.data());
    WriteFileBytes(path, bytes);
}

// Relies on times and keys being parallel lists, with entry k of both describing frame k.
std::vector<uint64_t> KeyTimes(const SegmentFile& file) {
    std::vector<uint64_t> keys;
    for (size_t k = 0; k < file.times.size(); ++k)
        if (file.keys[k])
            keys.push_back(file.times[k]);
    return keys;
}

class LocalRecordStreamTest : public ThreadContextFixture {
protected:
    LocalRecordStreamTest() {
        CLocalRecordStream::SetPaceObserver(&RecordPace);
        std::lock_guard lock(g_paceMutex);
        // The list outlives a single test, so delays left by the test before have to go.
        g_paces.clear();
    }
    ~LocalRecordStreamTest() override {
        for (auto& sink : m_sinks) {
            // A sink is closed and taken off its source while the source still exists; releasing
            // the sources first could leave a sink attached to a dead one.
            sink->Close();
            sink->SetSource(nullptr);
        }
        m_sinks.clear();
        for (CMediaStreamSource* source : m_sources)
            source->Release();
        CLocalRecordFileDevice::DestroyInstance();
        // The observer is taken away last, after the sinks are closed and the device is destroyed.
        CLocalRecordStream::SetPaceObserver(nullptr);
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    CLocalRecordFileDevice& Device() { return CLocalRecordFileDevice::GetInstance(); }

    CMediaStreamSource* OpenFile(const QString& path) {
        CMediaStreamSource* source = Device().OpenRecordFile(path);
        // Takes over the one reference that a newly opened source has; the destructor gives it
        // back. Null isn't kept, because the destructor calls Release on each entry without a
        // check.
        if (source)
            m_sources.push_back(source);
        return source;
    }
    // A source over several files, as a local record search gives one.
    CMediaStreamSource* SourceOver(const std::vector<SegmentFile>& files) {
        ChannelInfoRecord record;
        record.name = QStringLiteral("search");
        CChannel* channel = nullptr;
        CMediaStreamSource* source = CreateLocalRecordSource(&channel, &Device(), record, kFrameFormatDevice);
        source->SetChannelAndDevice(channel, &Device());
        for (const SegmentFile& file : files)
            InsertFile(*source->GetSequence(), file);
        // The entry in m_sources is released once by the destructor, so it gets a reference of its
        // own here.
        source->AddRef();
        m_sources.push_back(source);
        return source;
    }
    // The sink stays in m_sinks behind a unique_ptr, so the returned reference remains valid when
    // later calls make the vector grow. A refused source or a failed open is reported but doesn't
    // end the test, and the sink comes back in either case.
    FrameSink& Open(CMediaStreamSource* source, int mode, float speed, const COleDateTime* start = nullptr) {
        m_sinks.push_back(std::make_unique<FrameSink>());
        FrameSink& sink = *m_sinks.back();
        EXPECT_TRUE(sink.SetSource(source));
        EXPECT_TRUE(sink.Open(mode, speed, start)) << GetLastErrorText().toStdString();
        return sink;
    }

    // Declared first and so destroyed last: the directory with the recordings is removed after the
    // destructor has closed the sinks and released the sources.
    QTemporaryDir m_dir;
    std::vector<CMediaStreamSource*> m_sources;
    std::vector<std::unique_ptr<FrameSink>> m_sinks;
};

// The channel takes the file name without its last extension, so "a.b.RCD" gives "a.b". A name
// without an extension opens as well, while 400 bytes of text and a missing file fail with the
// same message.
TEST_F(LocalRecordStreamTest, OpeningARecordFile) {
    struct Case {
        QString name;
        uint32_t version;
        QString channel;
    } cases[] = {
        {"clip.rcd", 32, "clip"},
        {"no extension", 16, "no extension"},
        {"a.b.RCD", 32, "a.b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        // 2.3 s of frames from 10:00:00.250.
        const SegmentFile file = WriteSegmentFile(Path(c.name), At(10, 0, 0, 250), 24, 100, 5, c.version);
        // A source holds the format that follows from the file's version: 32 gives the device
        // format and 16 the record format.
        CMediaStreamSource* source = OpenFile(file.path);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->GetStreamType(), kStreamLocalRecord);
        EXPECT_EQ(source->GetFrameFormat(), c.version == 32 ? kFrameFormatDevice : kFrameFormatRecord);
        EXPECT_EQ(source->GetRefCount(), 1);
        EXPECT_EQ(source->GetDevice(), &Device());
        ASSERT_NE(source->GetChannel(), nullptr);
        EXPECT_EQ(source->GetChannel()->GetInfo().name, c.channel);
        EXPECT_EQ(source->GetStreamInfo().resolution, 8) << "1280 x 720";
        EXPECT_EQ(source->GetAudioFormatA().codec, kCodecG711A);
        const CMediaSequence* leaf = source->GetSequence()->GetFirstLeaf();
        ASSERT_NE(leaf, nullptr);
        EXPECT_EQ(leaf, source->GetSequence()->GetLastLeaf());
        EXPECT_EQ(leaf->GetPath(), file.path);
        EXPECT_EQ(leaf->GetStartTime(), file.start);
        // The segment reaches the last frame.
        EXPECT_EQ(leaf->GetEndTime(), file.start + 3000000);
        EXPECT_EQ(leaf->GetRecordType(), 3);
    }

    QFile text(Path("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(400, 'n'));
    text.close();
    for (const QString& path : {Path("notes.txt"), Path("missing.rcd")}) {
        // Cleared for each path, so the second one can't pass on the text the first one left.
        GetLastErrorText().clear();
        EXPECT_EQ(OpenFile(path), nullptr);
        EXPECT_EQ(GetLastErrorText(), "the file isn't a rcd file!");
    }
}

TEST_F(LocalRecordStreamTest, NormalSpeedDeliversEveryFrameInOrderThenTheEnd) {
    const SegmentFile file = WriteSegmentFile(Path("a.rcd"), At(10, 0, 0, 250), 24, 100, 5);
    CMediaStreamSource* source = OpenFile(file.path);
    FrameSink& sink = Open(source, kEventPlay, 1.0f);
    EXPECT_EQ(source->GetPlayStateId(), kStatePlaying);
    ASSERT_TRUE(WaitUntil([&] { return sink.HasEvent(kSourceEnd); }));
    EXPECT_EQ(sink.Times(), file.times);
    EXPECT_EQ(source->GetPlayCursor().GetCurrentTime(), file.times.back());
    // At normal speed a delay may not exceed the 100 ms between two frames.
    for (unsigned pace : Paces())
        EXPECT_LE(pace, 100u);
}

TEST_F(LocalRecordStreamTest, FastSpeedsDeliverKeyFramesWhereTheyMust) {
    // Key frames every half second; pictures of 720 lines make a high-definition source.
    const SegmentFile file = WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 21, 100, 5);
    QFile::copy(file.path, Path("sd.rcd"));
    SetPictureSize(Path("sd.rcd"), 704, 576);
    // The expected delay is the distance between delivered frames divided by the speed: 100 / 2 =
    // 50 ms for all frames, 500 / 2 = 250 ms for key frames, and 500 / 8 = 62.5, cut to 62. At
    // double speed only the high-definition source drops to key frames; at eightfold speed the
    // smaller picture does so too.
    struct Case {
        float speed;
        bool highDefinition;
        bool keysOnly;
        unsigned pace;
    } cases[] = {
        {2.0f, false, false, 50},
        {2.0f, true, true, 250},
        {8.0f, false, true, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        {
            // The fixture empties the list once per test, but here each case counts its own
            // delays.
            std::lock_guard lock(g_paceMutex);
            g_paces.clear();
        }
        CMediaStreamSource* source = OpenFile(c.highDefinition ? file.path : Path("sd.rcd"));
        FrameSink& sink = Open(source, kEventPlay, c.speed);
        EXPECT_EQ(source->IsHighDefinition(), c.highDefinition);
        ASSERT_TRUE(WaitUntil([&] { return sink.HasEvent(kSourceEnd); }));
        EXPECT_EQ(sink.Times(), c.keysOnly ? KeyTimes(file) : file.times);
        const std::vector<unsigned> paces = Paces();
        // A delay lies between two frames, so there is one fewer than frames: 20 for the full run
        // of 21, 4 for its 5 key frames.
        EXPECT_EQ(paces.size(), sink.Count() - 1);
        for (unsigned pace : paces)
            EXPECT_EQ(pace, c.pace);
        // Ends this playback before the next case clears the shared list and starts its own.
        sink.Close();
    }
}

TEST_F(LocalRecordStreamTest, ReversePlayWalksKeyFramesBackToTheBeginning) {
    const SegmentFile file = WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 21, 100, 5);
    CMediaStreamSource* source = OpenFile(file.path);
    // Reverse play starts from this time. It is that of frame 20, the last one and itself a key
    // frame, so the walk gives 2.0, 1.5, 1.0, 0.5 and 0 seconds.
    const COleDateTime end = DateAt(10, 0, 2);
    FrameSink& sink = Open(source, kEventPlay, -1.0f, &end);
    EXPECT_TRUE(source->IsReversePlay());
    ASSERT_TRUE(WaitUntil([&] { return sink.HasEvent(kSourceBeginning); }));
    std::vector<uint64_t> keys = KeyTimes(file);
    std::reverse(keys.begin(), keys.end());
    EXPECT_EQ(sink.Times(), keys);
    EXPECT_FALSE(sink.HasEvent(kSourceEnd));
    // Key frames lie 500 ms apart and the speed is 1 in either direction.
    for (unsigned pace : Paces())
        EXPECT_EQ(pace, 500u);
}

TEST_F(LocalRecordStreamTest, SeekWhilePausedShowsFourFramesThenStepsBothWays) {
    const SegmentFile file = WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 31, 100, 10);
    CMediaStreamSource* source = OpenFile(file.path);
    // Opened paused, the stream is live and waits.
    FrameSink& sink = Open(source, kEventPause, 1.0f);
    EXPECT_EQ(source->GetPlayStateId(), kStatePaused);
    CLocalRecordStream* stream = Device().FindLocalStream(source);
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(stream->IsReaderRunning());

    // 10:00:01 is frame 10, a key frame, so the seek shows frames 10 to 13 and then holds, still
    // paused.
    ASSERT_TRUE(source->Seek(&sink, DateAt(10, 0, 1)));
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 4; }));
    EXPECT_EQ(source->GetPlayStateId(), kStatePaused);
    // Each step shows one frame: forward the next ones, backward the key frame before.
    ASSERT_TRUE(source->SetPlayMode(&sink, kEventFrameForward));
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 5; }));
    ASSERT_TRUE(source->SetPlayMode(&sink, kEventFrameForward));
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 6; }));
    ASSERT_TRUE(source->SetPlayMode(&sink, kEventFrameBackward));
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 7; }));
    EXPECT_EQ(sink.Times(),
              (std::vector<uint64_t>{file.times[10], file.times[11], file.times[12], file.times[13],
                                     file.times[14], file.times[15], file.times[10]}));
    EXPECT_EQ(source->GetPlayStateId(), kStateStepBackward);

    // Stop joins the reader; a seek then fails at once instead of waiting for it.
    stream->Stop();
    EXPECT_FALSE(stream->IsReaderRunning());
    EXPECT_FALSE(source->Seek(&sink, DateAt(10, 0, 2)));
}

TEST_F(LocalRecordStreamTest, SeekWhilePlayingDeliversTheTargetTwice) {
    const SegmentFile file = WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 61, 100, 10);
    CMediaStreamSource* source = OpenFile(file.path);
    FrameSink& sink = Open(source, kEventPlay, 1.0f);
    ASSERT_TRUE(WaitUntil([&] { return sink.Count() >= 3; }));
    ASSERT_TRUE(source->Seek(&sink, DateAt(10, 0, 4)));
    // Waiting until frame 43 has arrived makes sure that the four entries looked at below are
    // there: 40, 40, 41, 42.
    ASSERT_TRUE(WaitUntil([&] { return sink.Last() > file.times[42]; }));
    const std::vector<uint64_t> times = sink.Times();
    // Finds the first delivery of frame 40, so target[1] is its repeat.
    const auto target = std::find(times.begin(), times.end(), file.times[40]);
    ASSERT_NE(target, times.end());
    ASSERT_GE(times.end() - target, 4);
    EXPECT_EQ(target[1], file.times[40]);
    EXPECT_EQ(target[2], file.times[41]);
    EXPECT_EQ(target[3], file.times[42]);
    // Before the target only the frames played up to the seek, from the first on.
    const std::vector<uint64_t> before(times.begin(), target);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before, std::vector<uint64_t>(file.times.begin(), file.times.begin() + long(before.size())));
}

// From the last frame of the first file to the first of the second are 120 s, which at double
// speed would be a wait of 60 s; the delay is held at 1000 ms instead. It is the only long one:
// the second largest is the usual 100 / 2 = 50 ms.
TEST_F(LocalRecordStreamTest, AGapBetweenFilesCostsAtMostASecond) {
    const std::vector<SegmentFile> files = {WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 11, 100, 5),
                                            WriteSegmentFile(Path("b.rcd"), At(10, 2, 1), 11, 100, 5)};
    CMediaStreamSource* source = SourceOver(files);
    FrameSink& sink = Open(source, kEventPlay, 2.0f);
    ASSERT_TRUE(WaitUntil([&] { return sink.HasEvent(kSourceEnd); }));
    // Although the speed is 2, this source delivers all frames and not only the key frames.
    std::vector<uint64_t> expected = files[0].times;
    expected.insert(expected.end(), files[1].times.begin(), files[1].times.end());
    EXPECT_EQ(sink.Times(), expected);
    std::vector<unsigned> paces = Paces();
    std::sort(paces.begin(), paces.end());
    ASSERT_FALSE(paces.empty());
    EXPECT_EQ(paces.back(), 1000u);
    EXPECT_EQ(paces[paces.size() - 2], 50u);
    // The cursor followed into the second file.
    EXPECT_EQ(source->GetPlayCursor().GetCurrentSegment()->GetPath(), files[1].path);
}

TEST_F(LocalRecordStreamTest, AFileThatCannotBeReadOnReachesTheReceivers) {
    const std::vector<SegmentFile> files = {WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 6, 100, 5),
                                            WriteSegmentFile(Path("b.rcd"), At(10, 2, 1), 6, 100, 5)};
    // The sequence still lists the second segment, but its file is gone, and no later file follows
    // with which to go on.
    ASSERT_TRUE(QFile::remove(files[1].path));
    CMediaStreamSource* source = SourceOver(files);
    FrameSink& sink = Open(source, kEventPlay, 4.0f);
    ASSERT_TRUE(WaitUntil([&] { return sink.HasEvent(kSourceReadError); }));
    EXPECT_EQ(sink.Times(), files[0].times);
    EXPECT_TRUE(sink.m_errorText.startsWith("Read data form media sequence failed: -"))
        << sink.m_errorText.toStdString();
}

TEST_F(LocalRecordStreamTest, AModeTheStreamRefusesFailsTheOpen) {
    const SegmentFile file = WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 6, 100, 5);
    CMediaStreamSource* source = OpenFile(file.path);
    // Not made through Open, which expects success. A refused open must leave no trace: the source
    // isn't opened and the device has no stream for it.
    FrameSink sink;
    ASSERT_TRUE(sink.SetSource(source));
    EXPECT_FALSE(sink.Open(7, 1.0f, nullptr));
    EXPECT_EQ(GetLastErrorText(), "Illegal operation!");
    EXPECT_FALSE(source->IsOpened());
    EXPECT_EQ(Device().FindLocalStream(source), nullptr);
    // This sink isn't in m_sinks, so the destructor won't detach it; it must leave the source
    // before it goes out of scope.
    sink.SetSource(nullptr);
}

// The third recording begins 2.5 s after the other two but ends with them at 10:00:06. Opened at
// the same speed it is ahead of the group, so it has to report lost sync, wait and report regained
// sync.
TEST_F(LocalRecordStreamTest, AMemberAheadOfItsGroupWaitsForTheReference) {
    const SegmentFile a = WriteSegmentFile(Path("a.rcd"), At(10, 0, 0), 61, 100, 10);
    const SegmentFile b = WriteSegmentFile(Path("b.rcd"), At(10, 0, 0), 61, 100, 10);
    const SegmentFile c = WriteSegmentFile(Path("c.rcd"), At(10, 0, 2, 500), 36, 100, 10);
    CSyncPlayGroup group;
    ASSERT_EQ(group.Start({}), 1);
    ASSERT_TRUE(group.IsRunning());
    std::vector<CMediaStreamSource*> sources;
    for (const SegmentFile* file : {&a, &b, &c}) {
        sources.push_back(OpenFile(file->path));
        // The source joins the group before it is opened, so playback runs in step from its start.
        sources.back()->SetSyncPlayGroup(&group);
    }
    FrameSink& sinkA = Open(sources[0], kEventPlay, 1.0f);
    FrameSink& sinkB = Open(sources[1], kEventPlay, 1.0f);
    // Once back in step, the member that was ahead never delivers a frame later than what the
    // others have shown, give or take one frame interval.
    std::atomic<bool> regained{false};
    std::atomic<int> aheadFrames{0};
    auto& sinkCRef = m_sinks.emplace_back(std::make_unique<FrameSink>());
    FrameSink& sinkC = *sinkCRef;
    // Set before the sink is opened, since frames can arrive from then on; that is why this sink
    // doesn't go through Open. Times are in microseconds, so 100000 is one frame interval.
    sinkC.m_onFrame = [&](uint64_t time) {
        if (regained && time > std::max(sinkA.Last(), sinkB.Last()) + 100000)
            ++aheadFrames;
    };
    ASSERT_TRUE(sinkC.SetSource(sources[2]));
    ASSERT_TRUE(sinkC.Open(kEventPlay, 1.0f, nullptr));

    ASSERT_TRUE(WaitUntil([&] { return sinkC.HasEvent(kSourceSyncLost); }));
    ASSERT_TRUE(WaitUntil([&] { return sinkC.HasEvent(kSourceSyncRegained); }));
    regained = true;
    ASSERT_TRUE(WaitUntil([&] { return sinkC.HasEvent(kSourceEnd); }, 20000));
    EXPECT_EQ(aheadFrames, 0);
    // Both events are known to be there from the waits above, so this compares their first
    // positions.
    EXPECT_LT(std::find(sinkC.m_events.begin(), sinkC.m_events.end(), kSourceSyncLost),
              std::find(sinkC.m_events.begin(), sinkC.m_events.end(), kSourceSyncRegained));
    // The member that was ahead still showed its recording from its first key frame on.
    const std::vector<uint64_t> times = sinkC.Times();
    ASSERT_FALSE(times.empty());
    EXPECT_EQ(times.front(), c.times.front());
    EXPECT_EQ(times.back(), c.times.back());
    // The readers report to the group: they end before it goes.
    for (auto& sink : m_sinks)
        sink->Close();
    // The group, the counters and the flag are locals of this test and end before the fixture's
    // destructor runs, so closing the sinks can't be left to it.
    group.Stop();
}

} // namespace
