#pragma once
// The program's reader of one record file, around one Scrutel analyser handle.

#include "media/streams/stream_format.h"
#include "platform/win/ole_datetime.h"

#include <QString>

#include <cstdint>

struct QorFileInfo {
    SYSTEMTIME createTime{}; // month from 1; day of week not set
    uint32_t durationSeconds = 0;
    uint32_t durationMs = 0;
    uint32_t fileLength = 0;
    int32_t seekable = 0;
    int32_t constant = 1;
    uint32_t firstTimestamp = 0;
    uint32_t lastTimestamp = 0;
    uint32_t version = 0;
    int32_t frameFormat = 0; // 2 for version 32 (device frames), else 1
};

class QorFileReader {
public:
    // Open's answer for a file without an index that is handed to the recovery worker instead of
    // being repaired on the UI thread; it opens once the worker has repaired it.
    static constexpr int kBeingRepaired = -2020;

    // Takes the handle the owner made with QorFileAnalyse_create (0); Release destroys it.
    explicit QorFileReader(void* analyser) : m_analyser(analyser) {}
    ~QorFileReader() = default;
    QorFileReader(const QorFileReader&) = delete;
    QorFileReader& operator=(const QorFileReader&) = delete;

    // 0, or Scrutel's error unchanged. A file that has no index and that no recorder holds is repaired
    // first; on the UI thread it goes to the recovery worker and the answer is kBeingRepaired.
    int Open(const QString& path);
    // Stops reading the open file; the handle stays for the next Open.
    void Close();
    void Release();
    bool IsOpen() const { return m_started; }

    int GetInfo(QorFileInfo* info) const;
    COleDateTime GetCreateTime() const;
    int GetVideoInfo(StreamInfo* info) const;
    // The header's audio format with its codec as the program's codec id.
    int GetAudioInfo(AudioFormat* format) const;

    int ReadFirstIFrame(void* buffer, int capacity);
    int ReadFinalIFrame(void* buffer, int capacity);
    int ReadNextFrame(void* buffer, int capacity);
    int ReadNextIFrame(void* buffer, int capacity);
    int ReadPrevIFrame(void* buffer, int capacity);
    // The key frame at or before the time, counted in whole seconds from the file's start.
    int ReadIFrameAtTime(const COleDateTime& time, void* buffer, int capacity);

private:
    void* m_analyser = nullptr;
    uint8_t m_header[128] = {};
    bool m_started = false;
};
