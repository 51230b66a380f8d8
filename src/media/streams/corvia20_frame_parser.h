#pragma once

#include "media/streams/frame_parser.h"

#include <cstdint>

// Parser of the device frame (format 2) in either header layout.
class CCorvia20FrameParser : public IFrameParser {
public:
    bool Parse(int streamType, const void* frame, int length) override;
    int GetFrameType() override;
    const void* GetPayload(int* length) override;
    bool GetVideoInfo(StreamInfo* info) override;
    bool GetAudioInfo(AudioFormat* format) override;
    uint32_t GetTimestamp() override;
    const void* GetVideoData(int* length) override;
    const void* GetAudioData(int* length) override;
    bool HasAudio() override;
    bool IsDeviceStream() override { return true; }
    void SetTimestamp(uint32_t ms) override;

private:
    // The parsed header of the selected layout, or null.
    uint8_t* Header() const { return m_is24 ? m_header24 : m_header16; }
    int HeaderSize() const;

    uint8_t* m_header16 = nullptr;
    uint8_t* m_header24 = nullptr;
    const uint8_t* m_payload = nullptr;
    int m_payloadLength = 0;
    bool m_is24 = false;
};
