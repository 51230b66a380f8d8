#pragma once

#include <cstdint>

struct StreamInfo;
struct AudioFormat;
class CRawFrameParser;

// Frame types answered by IFrameParser::GetFrameType.
enum : int {
    kFrameNone = 0,      // nothing parsed, or a raw frame without payload
    kFrameKey = 1,       // key frame
    kFrameOther = 2,     // any other frame with payload
    kFrameNoPayload = 3, // header only; marks the end of a download
};

// Reads one frame in place; one parser serves one frame and borrows it.
class IFrameParser {
public:
    virtual bool Parse(int streamType, const void* frame, int length) = 0;
    virtual int GetFrameType() = 0;
    virtual const void* GetPayload(int* length) = 0;
    virtual bool GetVideoInfo(StreamInfo* info) = 0;
    virtual bool GetAudioInfo(AudioFormat* format) = 0;
    virtual uint32_t GetTimestamp() = 0;
    virtual const void* GetVideoData(int* length) = 0;
    virtual const void* GetAudioData(int* length) = 0;
    virtual bool HasAudio() = 0;
    virtual bool IsDeviceStream() = 0;
    virtual void SetTimestamp(uint32_t ms) = 0;

protected:
    ~IFrameParser() = default;
};

// Builds a frame of another format from a parsed one, in two passes: Prepare sizes the output, Build
// fills a buffer of that size.
class IFrameBuilder {
public:
    virtual int Prepare(const CRawFrameParser& frame) = 0;
    virtual bool Build(void* output) = 0;
    virtual ~IFrameBuilder() = default;
};
