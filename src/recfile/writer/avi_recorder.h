#pragma once

#include "recfile/writer/clip_audio.h"
#include "recfile/writer/record_file.h"
#include "recfile/writer/tapelo.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

// The "avi" kind: record frames into an AVI file through libavformat's AVI muxer, whose output runs
// through the recorder's I/O callback. Video is stream 0 as it came from the camera, audio stream 1 as
// 16-bit PCM.
class AviRecorderContext {
public:
    static constexpr uint32_t kMagic = 0x41564952;
    static constexpr int kDefaultFrameRate = 25;
    static constexpr int64_t kVideoBitRate = 400000;

    static AviRecorderContext* Checked(void* context);
    static AviRecorderContext* New();
    static void Delete(AviRecorderContext* c);

    int SetRecordFileName(const char* path);
    int SetVideoFormat(int codec, int width, int height, int frameRate);
    int SetAudioFormat(int codec, int channels, int sampleRate, int bitsPerSample, int bitRate);
    int SetCallBackFun(TapeloIoCallback callback, void* owner, int user);
    int Start(int streamMask);
    int Stop();
    int SendOneFrame(const void* frame, int length);

private:
    AviRecorderContext() = default;
    ~AviRecorderContext();

    static int WritePacket(void* opaque, uint8_t* buf, int size);
    static int64_t SeekPacket(void* opaque, int64_t offset, int whence);

    int StopLocked();
    bool Io(int op, void* data, int length);
    int OpenMuxer();
    void FreeMuxer();
    int WritePacketOf(int stream, const uint8_t* data, int size, int64_t pts, int64_t duration, bool key);

    uint32_t magic_ = kMagic;
    std::mutex mutex_;
    std::string name_;
    CRecordFile file_;
    TapeloIoCallback callerCallback_ = nullptr; // null: the default file callback
    void* callerOwner_ = nullptr;
    uint16_t user_ = 0;

    int mask_ = 0;
    int videoCodec_ = 0;
    int width_ = 0;
    int height_ = 0;
    int frameRate_ = kDefaultFrameRate;
    int audioCode_ = 0;
    int audioChannels_ = 1;
    int audioRate_ = 8000;
    CClipAudio audio_;

    AVFormatContext* muxer_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVPacket* packet_ = nullptr;
    int videoStream_ = -1;
    int audioStream_ = -1;
    bool started_ = false;
    bool ioFailed_ = false;
    bool keySeen_ = false;
    uint32_t first_ = 0;
    uint32_t last_ = 0;
    int64_t videoFrames_ = 0;
    int64_t audioSamples_ = 0;
    std::vector<int16_t> pcm_;
};

extern TapeloRecorderDesc g_aviRecorderDesc;
