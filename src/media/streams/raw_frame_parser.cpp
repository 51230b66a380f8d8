/*
 * Chooses a parser by frame format and runs it at once, so that callers can question the result
 * through Active. For raw frames the object is its own parser: the whole buffer is one payload,
 * either video or audio depending on the stream type.
 */
#include "media/streams/raw_frame_parser.h"

#include "media/playback/media_frame_buffer.h"
#include "media/streams/stream_format.h"

CRawFrameParser::CRawFrameParser(int frameFormat, int length, const void* frame, int streamType)
    : m_frameFormat(frameFormat), m_streamType(streamType), m_frame(frame), m_length(length) {
    switch (frameFormat) {
    case kFrameFormatRaw:
        m_active = this;
        break;
    case kFrameFormatRecord:
        m_active = &m_qorParser;
        break;
    case kFrameFormatDevice:
        m_active = &m_deviceParser;
        break;
    default:
        // An unknown format is never parsed: the raw parser without data answers "nothing".
        m_active = this;
        return;
    }
    // The result is not kept; a frame that fails to parse as a record shows up as kFrameNone from
    // GetFrameType. The frame is not copied and must outlive this object.
    m_active->Parse(streamType, frame, length);
}

CRawFrameParser::CRawFrameParser(int frameFormat, const MediaFrameBuffer& buffer)
    : CRawFrameParser(frameFormat, buffer.length, buffer.Bytes(), kStreamLocalRecord) {}

bool CRawFrameParser::Parse(int streamType, const void* frame, int length) {
    m_data = frame;
    m_dataLength = length;
    // Stream types outside these three, such as talk and listen, count as audio.
    m_audio = !(streamType == kStreamLive || streamType == kStreamLocalRecord ||
                streamType == kStreamDevicePlayback);
    return true;
}

int CRawFrameParser::GetFrameType() {
    return m_data && m_dataLength > 0 ? kFrameOther : kFrameNone;
}

const void* CRawFrameParser::GetPayload(int* length) {
    if (length)
        *length = m_dataLength;
    return m_data;
}

const void* CRawFrameParser::GetVideoData(int* length) {
    if (length)
        *length = m_audio ? 0 : m_dataLength;
    return m_audio ? nullptr : m_data;
}

const void* CRawFrameParser::GetAudioData(int* length) {
    if (length)
        *length = m_audio ? m_dataLength : 0;
    return m_audio ? m_data : nullptr;
}
