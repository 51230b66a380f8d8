#pragma once

#include "recfile/writer/clip_context.h"

#include <cstdint>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

// The "avi" kind: record frames into an AVI file through libavformat's AVI muxer, whose output runs
// through the recorder's I/O callback. Video is stream 0 as it came from the camera, audio stream 1 as
// 16-bit PCM.
class AviRecorderContext : public CClipContext {
public:
    static constexpr uint32_t kMagic = 0x41564952;
    static constexpr int64_t kVideoBitRate = 400000;

    static AviRecorderContext* Checked(void* context);
    static AviRecorderContext* New();
    static void Delete(AviRecorderContext* c);

    int SetVideoFormat(int codec, int width, int height, int frameRate);
    int SetCallBackFun(TapeloIoCallback callback, void* owner, int user);
    int Start(int streamMask);
    int Stop();
    int SendOneFrame(const void* frame, int length);

private:
    AviRecorderContext() : CClipContext(kMagic) {}
    ~AviRecorderContext() = default;

    static int WritePacket(void* opaque, uint8_t* buf, int size);
    static int64_t SeekPacket(void* opaque, int64_t offset, int whence);

    int StopLocked();
    bool Io(int op, void* data, int length);
    int OpenMuxer();
    void FreeMuxer();
    int WritePacketOf(int stream, const uint8_t* data, int size, int64_t pts, int64_t duration, bool key);

    TapeloIoCallback callerCallback_ = nullptr; // null: the default file callback
    void* callerOwner_ = nullptr;
    uint16_t user_ = 0;

    AVFormatContext* muxer_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVPacket* packet_ = nullptr;
    int videoStream_ = -1;
    int audioStream_ = -1;
    bool ioFailed_ = false;
    int64_t videoFrames_ = 0;
    int64_t audioSamples_ = 0;
};

extern TapeloRecorderDesc g_aviRecorderDesc;
