#include "media/playback/media_sequence_reader.h"

#include "media/playback/media_sequence.h"
#include "media/streams/raw_frame_parser.h"
#include "recfile/analyser/scrutel.h"

CMediaSequenceReader::CMediaSequenceReader() : m_file(QorFileAnalyse_create(0)) {}

CMediaSequenceReader::~CMediaSequenceReader() {
    m_callback = nullptr;
    m_file.Release();
}

void CMediaSequenceReader::Close() {
    m_file.Close();
    m_current = nullptr;
    m_sequence = nullptr;
}

void CMediaSequenceReader::SetCurrentSegment(CMediaSequence* segment) {
    if (segment == m_current)
        return;
    m_current = segment;
    if (!segment)
        return;
    m_clock.Reset(segment->GetStartDateTime());
    if (m_callback)
        m_callback(segment);
}

int CMediaSequenceReader::OpenSegment(CMediaSequence* segment) {
    if (!segment)
        return kNoSegment;
    const int result = m_file.Open(segment->GetPath());
    if (result < 0)
        return result;
    QorFileInfo info;
    m_file.GetInfo(&info);
    m_frameFormat = info.frameFormat;
    SetCurrentSegment(segment);
    return result;
}

template <typename Read> int CMediaSequenceReader::ReadGrowing(MediaFrameBuffer* buffer, Read read) {
    for (;;) {
        const int result = read(buffer->Bytes(), buffer->Capacity());
        // The analyser stays on a frame that did not fit: read it again with more room.
        if (result != SCRUTEL_ERR_BUFFER_TOO_SMALL || !buffer->Grow())
            return Finish(buffer, result);
    }
}

int CMediaSequenceReader::Finish(MediaFrameBuffer* buffer, int result) {
    if (result <= 0) {
        buffer->length = 0;
        return result;
    }
    buffer->length = result;
    CRawFrameParser parser(m_frameFormat, *buffer);
    buffer->time = m_clock.Map(parser.Active().GetTimestamp());
    buffer->key = parser.Active().GetFrameType() == kFrameKey ? 1 : 0;
    return result;
}

int CMediaSequenceReader::ReadFirstFrame(MediaFrameBuffer* buffer) {
    buffer->length = 0;
    CMediaSequence* first = m_sequence ? m_sequence->GetFirstLeaf() : nullptr;
    const int opened = OpenSegment(first);
    if (opened < 0)
        return opened;
    const COleDateTime segmentStart = first->GetStartDateTime();
    if (m_file.GetCreateTime() == segmentStart)
        return ReadGrowing(
            buffer, [this](void* data, int capacity) { return m_file.ReadFirstIFrame(data, capacity); });
    return ReadGrowing(buffer, [&](void* data, int capacity) {
        return m_file.ReadIFrameAtTime(segmentStart, data, capacity);
    });
}

int CMediaSequenceReader::ReadNextFrame(MediaFrameBuffer* buffer) {
    const int result = ReadGrowing(
        buffer, [this](void* data, int capacity) { return m_file.ReadNextFrame(data, capacity); });
    return result > 0 ? result : ContinueWith(m_current, true, buffer);
}

int CMediaSequenceReader::ReadNextIFrame(MediaFrameBuffer* buffer) {
    const int result = ReadGrowing(
        buffer, [this](void* data, int capacity) { return m_file.ReadNextIFrame(data, capacity); });
    return result > 0 ? result : ContinueWith(m_current, true, buffer);
}

int CMediaSequenceReader::ReadPrevIFrame(MediaFrameBuffer* buffer) {
    const int result = ReadGrowing(
        buffer, [this](void* data, int capacity) { return m_file.ReadPrevIFrame(data, capacity); });
    return result > 0 ? result : ContinueWith(m_current, false, buffer);
}

// Moves on from a segment to the next (or previous) leaf whose file opens and yields a key frame:
// its first key frame going forward, its final one going backward.
int CMediaSequenceReader::ContinueWith(CMediaSequence* from, bool forward, MediaFrameBuffer* buffer) {
    buffer->length = 0;
    CMediaSequence* leaf = from ? (forward ? from->GetNextLeaf() : from->GetPrevLeaf()) : nullptr;
    int result = kNoSegment;
    for (; leaf; leaf = forward ? leaf->GetNextLeaf() : leaf->GetPrevLeaf()) {
        result = OpenSegment(leaf);
        if (result < 0)
            continue;
        result = ReadGrowing(buffer, [this, forward](void* data, int capacity) {
            return forward ? m_file.ReadFirstIFrame(data, capacity) : m_file.ReadFinalIFrame(data, capacity);
        });
        if (result > 0)
            return result;
    }
    return result;
}

int CMediaSequenceReader::SeekToTime(const COleDateTime& time, MediaFrameBuffer* buffer) {
    buffer->length = 0;
    const uint64_t us = OleDateTimeToMicroseconds(time);
    CMediaSequence* found = m_current;
    if (!found || us < found->GetStartTime() || us > found->GetEndTime())
        found = m_sequence ? m_sequence->FindAt(time) : nullptr;
    if (!found)
        return kNoSegment;
    // FindAt gives a second that two files share to the earlier one. A later file that has begun by
    // the time holds the key frame nearest before it, unless the time lies before its first one:
    // try the latest such file first, back to the one found.
    CMediaSequence* latest = found;
    for (CMediaSequence* next = found->GetNextLeaf(); next && next->GetStartTime() <= us;
         next = next->GetNextLeaf())
        latest = next;
    for (CMediaSequence* segment = latest;; segment = segment->GetPrevLeaf()) {
        const int result = SeekInSegment(segment, time, us, buffer);
        // A later file whose first key frame comes after the time has none at or before it.
        if (segment == found || (result > 0 && buffer->time <= us))
            return result;
    }
}

int CMediaSequenceReader::SeekInSegment(CMediaSequence* segment, const COleDateTime& time, uint64_t us,
                                        MediaFrameBuffer* buffer) {
    if (segment != m_current || !m_file.IsOpen()) {
        const int opened = OpenSegment(segment);
        if (opened < 0)
            return opened;
    }
    const int result = ReadGrowing(
        buffer, [&](void* data, int capacity) { return m_file.ReadIFrameAtTime(time, data, capacity); });
    if (result != SCRUTEL_ERR_NO_SUCH_TIME)
        return result;
    // A time past the file's last frame, as in the rest of the second its segment ends on: the
    // file's final key frame, when it lies at or before the time.
    const int last = ReadGrowing(
        buffer, [this](void* data, int capacity) { return m_file.ReadFinalIFrame(data, capacity); });
    if (last <= 0 || buffer->time > us) {
        buffer->length = 0;
        return SCRUTEL_ERR_NO_SUCH_TIME;
    }
    return last;
}
