#pragma once

#include "recfile/writer/clip_context.h"

#include <cstdint>
#include <vector>

// The "asf" kind: record frames into an ASF file of our own layout. Video is stream 2 as it came from
// the camera, audio stream 1 as 16-bit PCM; both go into fixed 12000-byte data packets with several
// payloads each, and a Simple Index with one entry per second closes the file.
class AsfWriterContext : public CClipContext {
public:
    static constexpr uint32_t kMagic = 0x41534657;
    static constexpr size_t kPacketSize = 12000;
    static constexpr uint32_t kPrerollMs = 200;
    static constexpr size_t kPacketHeaderSize = 14;
    static constexpr size_t kPayloadHeaderSize = 17;
    static constexpr int kMaxPayloads = 63;
    static constexpr uint8_t kVideoStream = 2;
    static constexpr uint8_t kAudioStream = 1;
    // The longest step between two frames' time stamps taken as the clip's own time; a longer step
    // forward, like any step back, is a jump of the camera's clock and not content.
    static constexpr uint32_t kMaxFrameStepMs = 10000;

    static AsfWriterContext* Checked(void* context);
    static AsfWriterContext* New();
    static void Delete(AsfWriterContext* c);

    int SetVideoFormat(int codec, int width, int height, int frameRate);
    int SetCallBackFun(TapeloIoCallback callback, void* owner, int user);
    int Start(int streamMask);
    int Stop();
    int SendOneFrame(const void* frame, int length);

private:
    AsfWriterContext() : CClipContext(kMagic) {}
    ~AsfWriterContext();

    struct KeyFrame {
        uint32_t presentationMs; // from the clip's start, preroll included
        uint32_t packet;
        uint32_t packets;
    };

    int StopLocked();
    // The frame's time on the clip's own clock, in milliseconds from its first frame.
    uint64_t ClipTimeOf(uint32_t timestamp);
    bool Io(int op, void* data, int length);
    std::vector<uint8_t> BuildHeader() const;
    std::vector<uint8_t> BuildIndex() const;
    bool PackObject(uint8_t streamByte, uint8_t objectNumber, const uint8_t* data, uint32_t size,
                    uint32_t presentationMs, uint32_t sendMs, uint32_t* firstPacket);
    bool FlushPacket();

    TapeloIoCallback callback_ = nullptr;
    void* owner_ = nullptr;
    uint16_t user_ = 0;
    // Kept as given: the clip is always written to its file.
    TapeloIoCallback callerCallback_ = nullptr;
    void* callerOwner_ = nullptr;
    uint16_t callerUser_ = 0;

    bool failed_ = false;
    uint64_t creationTime_ = 0; // 100 ns since 1601, UTC
    std::vector<uint8_t> packet_;
    size_t packetLength_ = 0;
    int payloads_ = 0;
    uint32_t packetSendMs_ = 0;
    uint32_t packets_ = 0;
    bool timed_ = false;     // a frame has been placed on the clip's clock
    uint32_t lastStamp_ = 0; // that frame's time stamp
    uint64_t clipMs_ = 0;    // and its clip time
    uint8_t videoObjects_ = 0;
    uint8_t audioObjects_ = 0;
    std::vector<KeyFrame> keyFrames_;
    uint64_t fileSize_ = 0;
};

extern TapeloRecorderDesc g_asfRecorderDesc;
