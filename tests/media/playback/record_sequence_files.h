#pragma once
// Record files of known frames written through the recorder into a temporary folder, and the
// sequence segments that describe them.

#include "media/playback/sequence_times.h"
#include "media/recording/record_test_files.h"

#include <QDir>
#include <QTemporaryDir>

struct SegmentFile {
    QString path;
    uint64_t start = 0; // creation time
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint64_t> times;
    std::vector<bool> keys;

    uint64_t End() const { return start + (times.back() - start) / 1000000 * 1000000; }
};

// count frames stepMs apart from the start, a key frame every keyEvery, each of about videoBytes.
inline SegmentFile WriteSegmentFile(const QString& path, uint64_t start, size_t count, uint32_t stepMs,
                                    size_t keyEvery, uint32_t version = 32, uint32_t videoBytes = 300) {
    SegmentFile file;
    file.path = path;
    file.start = start;
    SYSTEMTIME t;
    MicrosecondsToSystemTime(start, &t);
    auto plans = FrameRun(count, uint32_t(start / 1000), stepMs, keyEvery, videoBytes, 40);
    // Version-32 files hold device frames, whose lengths are those of video and audio alone.
    for (FramePlan& plan : plans)
        std::fill(std::begin(plan.extra), std::end(plan.extra), 0);
    for (const FramePlan& plan : plans) {
        file.times.push_back(start + (uint64_t(plan.timestamp) - uint32_t(start / 1000)) * 1000);
        file.keys.push_back(plan.key);
    }
    file.frames = WriteRecordFile(
        path, version, plans, {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds});
    return file;
}

// The segment a local record search or an opened file gives: creation time to whole seconds of
// duration after it.
inline void InsertFile(CMediaSequence& root, const SegmentFile& file) {
    root.Insert(file.start, file.End(), 3, 0, file.path, file.frames.size(), StreamInfo{}, AudioFormat{});
}
