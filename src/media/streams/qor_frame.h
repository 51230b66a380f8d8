/*
 * Declares the reader and the writer of record frames, which both keep pointers into memory owned
 * by the caller.
 */
#pragma once

#include "media/streams/frame_parser.h"
#include "recfile/format/qor_frame_header.h"

#include <cstdint>

// Parser of record frames (format 1).
class CQorFrameParser : public IFrameParser {
public:
    bool Parse(int streamType, const void* frame, int length) override;
    int GetFrameType() override;
    const void* GetPayload(int* length) override;
    // The frame header has no field for a picture or audio format, so neither info call fills
    // anything.
    bool GetVideoInfo(StreamInfo*) override { return false; }
    bool GetAudioInfo(AudioFormat*) override { return false; }
    uint32_t GetTimestamp() override;
    const void* GetVideoData(int* length) override;
    const void* GetAudioData(int* length) override;
    bool HasAudio() override;
    bool IsDeviceStream() override { return false; }
    void SetTimestamp(uint32_t ms) override;

private:
    // Null until a Parse succeeds, which is how the getters know there is nothing to report.
    uint8_t* m_frame = nullptr;
    const uint8_t* m_payload = nullptr;
    int m_payloadLength = 0;
};

// Rebuilds any parsed frame as a version-16 record frame.
class CQorFrameBuilder : public IFrameBuilder {
public:
    int Prepare(const CRawFrameParser& frame) override;
    bool Build(void* output) override;

private:
    QorFrameHeader m_header;
    // Borrowed from the frame given to Prepare and read by Build.
    const void* m_video = nullptr;
    const void* m_audio = nullptr;
};
