#pragma once

#include "media/playback/media_frame_buffer.h"
#include "media/recording/qor_file_reader.h"
#include "media/streams/stream_time.h"

#include <functional>

class CMediaSequence;

// Reads the record files of a sequence as one recording: forward frame by frame or key frame by
// key frame, backward by key frames, crossing into the next or previous file on its own and
// skipping files that do not open. Every frame is timed on one clock for the whole sequence.
// Reads answer the frame length, or a record analyser code with an empty buffer; kNoSegment
// means no segment is left.
class CMediaSequenceReader {
public:
    static constexpr int kNoSegment = -2008;

    CMediaSequenceReader();
    ~CMediaSequenceReader();
    CMediaSequenceReader(const CMediaSequenceReader&) = delete;
    CMediaSequenceReader& operator=(const CMediaSequenceReader&) = delete;

    void SetSequence(CMediaSequence* sequence) { m_sequence = sequence; }
    CMediaSequence* GetSequence() const { return m_sequence; }
    CMediaSequence* GetCurrentSegment() const { return m_current; }
    int GetFrameFormat() const { return m_frameFormat; }
    // The file being read, for its header's formats.
    const QorFileReader& GetFile() const { return m_file; }
    // Told of every segment the reader moves to.
    void SetSegmentCallback(std::function<void(CMediaSequence*)> callback) {
        m_callback = std::move(callback);
    }

    int OpenSegment(CMediaSequence* segment);
    // The first key frame of the first segment, or the key frame at or before its start when its
    // file began earlier.
    int ReadFirstFrame(MediaFrameBuffer* buffer);
    int ReadNextFrame(MediaFrameBuffer* buffer);
    int ReadNextIFrame(MediaFrameBuffer* buffer);
    int ReadPrevIFrame(MediaFrameBuffer* buffer);
    // The key frame at or before the time; kNoSegment when no segment holds it.
    int SeekToTime(const COleDateTime& time, MediaFrameBuffer* buffer);
    void SetCurrentSegment(CMediaSequence* segment);
    // Stops reading the current file and forgets the sequence.
    void Close();

private:
    // A read into the buffer that grows it for a frame larger than its room.
    template <typename Read> int ReadGrowing(MediaFrameBuffer* buffer, Read read);
    int Finish(MediaFrameBuffer* buffer, int result);
    int ContinueWith(CMediaSequence* from, bool forward, MediaFrameBuffer* buffer);
    // The key frame at or before the time in the segment's file.
    int SeekInSegment(CMediaSequence* segment, const COleDateTime& time, uint64_t us,
                      MediaFrameBuffer* buffer);

    CMediaSequence* m_sequence = nullptr;
    CMediaSequence* m_current = nullptr;
    QorFileReader m_file;
    CStreamClock m_clock;
    int m_frameFormat = 2;
    std::function<void(CMediaSequence*)> m_callback;
};
