#pragma once

#include "media/streams/corvia20_frame_parser.h"
#include "media/streams/frame_parser.h"
#include "media/streams/qor_frame.h"

struct MediaFrameBuffer;

// Built on the stack for each frame: picks the parser of the frame's format and parses. Callers ask
// the active parser; the composite's own operations are those of the raw format (no header).
class CRawFrameParser : public IFrameParser {
public:
    CRawFrameParser(int frameFormat, int length, const void* frame, int streamType);
    // A frame read from a record file: a local-record stream's frame.
    CRawFrameParser(int frameFormat, const MediaFrameBuffer& buffer);
    CRawFrameParser(const CRawFrameParser&) = delete;
    CRawFrameParser& operator=(const CRawFrameParser&) = delete;

    IFrameParser& Active() const { return *m_active; }
    int GetFrameFormat() const { return m_frameFormat; }
    int GetStreamType() const { return m_streamType; }
    const void* GetFrame() const { return m_frame; }
    int GetLength() const { return m_length; }

    bool Parse(int streamType, const void* frame, int length) override;
    int GetFrameType() override;
    const void* GetPayload(int* length) override;
    bool GetVideoInfo(StreamInfo*) override { return false; }
    bool GetAudioInfo(AudioFormat*) override { return false; }
    uint32_t GetTimestamp() override { return 0; }
    const void* GetVideoData(int* length) override;
    const void* GetAudioData(int* length) override;
    bool HasAudio() override { return m_audio; }
    bool IsDeviceStream() override { return false; }
    void SetTimestamp(uint32_t) override {}

private:
    const void* m_data = nullptr;
    int m_dataLength = 0;
    bool m_audio = true;
    CQorFrameParser m_qorParser;
    CCorvia20FrameParser m_deviceParser;
    IFrameParser* m_active = this;
    int m_frameFormat;
    int m_streamType;
    const void* m_frame;
    int m_length;
};
