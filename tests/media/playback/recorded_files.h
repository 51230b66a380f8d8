#pragma once
// Record files written through the program's own recorder, from device frames made here.

#include "media/recording/qor_recorder.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_time.h"
#include "recfile/writer/tapelo.h"
#include "tools/devsim/sim_media.h"

#include <QString>

#include <cstdint>
#include <vector>

// Stream time of a local date and time.
inline uint64_t StreamTime(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    SYSTEMTIME t{};
    t.wYear = WORD(year);
    t.wMonth = WORD(month);
    t.wDay = WORD(day);
    t.wHour = WORD(hour);
    t.wMinute = WORD(minute);
    t.wSecond = WORD(second);
    t.wMilliseconds = WORD(ms);
    return SystemTimeToMicroseconds(t);
}

// A 16-byte device frame whose video bytes tell it apart.
inline std::vector<uint8_t> TestDeviceFrame(uint64_t time, bool key, size_t videoBytes = 200) {
    std::vector<uint8_t> video(videoBytes);
    for (size_t i = 0; i < video.size(); ++i)
        video[i] = uint8_t(time / 1000 + i * 7);
    return devsim::CSimMedia::BuildFrame(16, time / 1000, key, 8, &video, nullptr);
}

// Writes frames from start to start + seconds, one every stepMs, a key frame every keyEvery frames,
// into path through the recorder; the file's span is that of its frames. True when it was written.
// The recorder's writer starts only once the caller's events run, so the frames are kept few.
inline bool RecordTestFile(const QString& path, uint64_t start, int seconds, int stepMs = 10000,
                           int keyEvery = 1) {
    class CNoEvents : public ITapeloEvent {
    public:
        void OnNewFile(uint64_t) override {}
        void OnError(const QString& text) override {
            failed = true;
            error = text;
        }
        void OnFileClosed(const QString&, const COleDateTime&, const COleDateTime&) override {}
        void OnRecorderClosed() override {}
        bool failed = false;
        QString error;
    } events;
    Tapelo_init();
    CRecordFilePath provider(path);
    CQorRecorder recorder;
    if (!recorder.Open(&provider, &events, FALSE))
        return false;
    const uint64_t end = start + uint64_t(seconds) * 1000000;
    int index = 0;
    for (uint64_t t = start; t <= end; t += uint64_t(stepMs) * 1000, ++index) {
        const std::vector<uint8_t> frame = TestDeviceFrame(t, index % keyEvery == 0);
        CRawFrameParser parser(kFrameFormatDevice, int(frame.size()), frame.data(), kStreamLive);
        recorder.SendFrame(parser, t);
    }
    recorder.Close();
    if (events.failed)
        fprintf(stderr, "recorder: %s / %s\n", qPrintable(events.error), qPrintable(recorder.GetErrorText()));
    return !events.failed;
}
