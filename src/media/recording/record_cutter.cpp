/*
 * Copies the frames of a time range from a local recording into a new file. The owner sets a
 * source first and then both range ends, since a change of source drops the range. Run pulls
 * frames from a sequence reader and feeds them to m_transfer, which supplies the recorder, the
 * path provider and the stop flag, so m_transfer must be set before Run is called.
 */
#include "media/recording/record_cutter.h"

#include "media/playback/media_sequence.h"
#include "media/playback/media_sequence_reader.h"
#include "media/playback/record_transfer.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "ui/appearance_manager.h"

CRecordCutter::~CRecordCutter() {
    SetSource(nullptr);
}

void CRecordCutter::SetSource(CMediaStreamSource* source) {
    // The new source is referenced before the old one is released, so passing the source already
    // held cannot drop its last reference.
    if (source)
        source->AddRef();
    if (m_source)
        m_source->Release();
    m_source = source;
    m_progress = Progress();
    m_rangeStart = COleDateTime();
    m_rangeEnd = COleDateTime();
    m_startSet = m_endSet = false;
}

bool CRecordCutter::CanSetRange() const {
    return !(m_transfer && m_transfer->IsRunning()) && m_source &&
           m_source->GetStreamType() == kStreamLocalRecord;
}

bool CRecordCutter::SetRangeStart(const COleDateTime& time) {
    if (!CanSetRange())
        return false;
    m_rangeStart = time;
    m_startSet = true;
    return true;
}

bool CRecordCutter::SetRangeEnd(const COleDateTime& time) {
    if (!CanSetRange())
        return false;
    m_rangeEnd = time;
    m_endSet = true;
    return true;
}

bool CRecordCutter::CanStart() {
    return CanSetRange() && m_startSet && m_endSet;
}

bool CRecordCutter::Run() {
    CMediaSequence* sequence = m_source ? m_source->GetSequence() : nullptr;
    CMediaSequenceReader reader;
    reader.SetSequence(sequence);
    if (!sequence || reader.OpenSegment(sequence->GetFirstLeaf()) < 0) {
        m_errorText = QStringLiteral("open source file failed!");
        return false;
    }
    m_progress.totalBytes = sequence->GetSizeInRange(m_rangeStart, m_rangeEnd);
    m_progress.rangeStart = m_rangeStart;
    m_progress.rangeEnd = m_rangeEnd;

    MediaFrameBuffer buffer;
    if (reader.SeekToTime(m_rangeStart, &buffer) <= 0) {
        m_errorText = QStringLiteral("Read source file data failed!");
        return false;
    }
    const uint64_t end = OleDateTimeToMicroseconds(m_rangeEnd);
    // The first frame found may already lie past the range: with an end of 10:00:05 and a first
    // frame at 10:00:07 the run fails here, before the recorder is opened.
    if (buffer.time > end) {
        m_errorText = AppText("ID_String_no_IFRAME");
        return false;
    }

    // The clip takes the formats of the file its first frame comes from.
    StreamInfo video;
    AudioFormat audio;
    reader.GetFile().GetVideoInfo(&video);
    reader.GetFile().GetAudioInfo(&audio);
    CQorRecorder& recorder = m_transfer->GetRecorder();
    recorder.SetVideoFormat(video);
    recorder.SetAudioFormat(audio);
    if (!recorder.Open(m_transfer->GetPathProvider(), m_transfer, FALSE)) {
        m_errorText = recorder.GetErrorText();
        return false;
    }
    // The seek has already filled the buffer, so each round feeds first and reads afterwards. A
    // frame timed exactly at the range end is still copied.
    while (!m_transfer->ShouldStop()) {
        if (buffer.time > end)
            break;
        const CRawFrameParser frame(reader.GetFrameFormat(), buffer);
        m_transfer->FeedFrame(frame, buffer.time);
        if (reader.ReadNextFrame(&buffer) <= 0)
            break;
    }
    return true;
}
