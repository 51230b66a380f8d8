#pragma once
// One player of libvidora: its frame queue, its decode thread, presentation, sound and output.

#include "platform/vidora/audio_decoder.h"
#include "platform/vidora/picture_converter.h"
#include "platform/vidora/presentation.h"
#include "platform/vidora/sound_output.h"
#include "platform/vidora/video_decoder.h"
#include "platform/vidora/video_output.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
struct AVBufferRef;
struct AVFrame;
struct SwsContext;
}

namespace vidora {

// The live display delay of every player (SetDelaytime).
void SetLiveDelay(uint32_t milliseconds);

struct PlayerParams {
    bool yuvInput = false; // fed decoded I420 pictures of width x height
    int videoCodec = 0;
    int width = 0;
    int height = 0;
    int audioKind = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    int audioCodec = 0;
    int feedKind = VIDORA_FEED_QUEUED;
};

class CPlayer {
public:
    CPlayer(int handle, const PlayerParams& params);
    ~CPlayer();
    CPlayer(const CPlayer&) = delete;
    CPlayer& operator=(const CPlayer&) = delete;

    // Ends the decode thread, the sound and the output. Not from the decode thread.
    void Shutdown();
    bool IsDecodeThread() const { return std::this_thread::get_id() == m_thread.get_id(); }
    bool IsYuvPlayer() const { return m_params.yuvInput; }

    int Feed(const uint8_t* video, int videoLength, const uint8_t* audio, int audioLength, bool key,
             uint32_t time);
    int FeedYuv(const uint8_t* picture, int length);

    void SetSync(bool byTime);
    void SetRate(double rate);
    void Start();
    void Stop();

    int AttachOutput(QWidget* widget); // null detaches; UI thread
    int EnableSound(bool enable);
    int SetVolume(int volume);
    int GetVolume() const { return m_volume; }

    int SaveSnapshot(const std::string& path);
    int ActualFps();
    int Bitrate();
    void Counts(unsigned* decoded, unsigned* painted, unsigned* dropped);

    void SetDecodeCallback(int slot, VidoraDecodeCallback callback, void* user);
    void SetDrawCallback(VidoraDrawCallback callback, void* user);
    void SetPaintCallback(VidoraDrawCallback callback, void* user);
    void SetErrorCallback(VidoraErrorCallback callback, void* user);

    // Pictures converted for the output, and picture and frame buffers allocated, since creation.
    struct Work {
        unsigned converted = 0;
        unsigned pictureAllocations = 0;
        unsigned frameAllocations = 0;
    };
    Work GetWork();

private:
    // Buffers for fed frames, reused once the decoder has let go of them: a frame is copied once,
    // into memory that is already mapped, and the decoder takes it by reference.
    class CFramePool {
    public:
        ~CFramePool();
        // A buffer of at least size bytes that nothing else holds.
        AVBufferRef* Take(size_t size);
        void Give(AVBufferRef* buffer);
        unsigned Allocations();

    private:
        static constexpr size_t kKept = 16;
        std::mutex m_mutex;
        std::vector<AVBufferRef*> m_free;
        unsigned m_allocations = 0;
    };
    struct BufferReturn {
        CFramePool* pool; // value-initialised (null) in an empty packet
        void operator()(AVBufferRef* buffer) const { pool->Give(buffer); }
    };
    struct Packet {
        // The video bytes, the decoder's zeroed padding, then the audio bytes.
        std::unique_ptr<AVBufferRef, BufferReturn> buffer;
        size_t videoLength = 0;
        size_t audioLength = 0;
        bool key = false;
        bool gapBefore = false; // a frame before this one was refused
        uint32_t time = 0;
        uint32_t arrival = 0;

        const uint8_t* Video() const;
        const uint8_t* Audio() const;
        size_t Bytes() const { return videoLength + audioLength; }
    };
    struct Callback {
        VidoraDecodeCallback function = nullptr;
        void* user = nullptr;
    };

    void Run();
    void Process(Packet& packet, uint64_t generation);
    void HandlePicture(AVFrame* picture, const Packet& packet, std::vector<int16_t>& pcm,
                       uint64_t generation);
    void CallDecodeCallbacks(AVFrame* picture, uint32_t time);
    void ReportUndecodable();
    // Converts the picture to the output's size into a picture of the output's pool and hands it over.
    void Present(AVFrame* picture, QSize target);
    // A packet holding copies of these bytes, from the frame pool.
    bool MakePacket(Packet& packet, const uint8_t* video, size_t videoLength, const uint8_t* audio,
                    size_t audioLength);
    // Scales the picture that waited for a paint once the output has painted, and hands it over.
    void ConvertPending();
    // Waits until the picture's time has come; false when it was flushed or the player ends.
    bool WaitForShowTime(const Packet& packet, uint64_t generation, uint32_t* shownAt);
    void DetachOutput();

    const int m_handle;
    const PlayerParams m_params;
    CFramePool m_frames; // before the queue: its packets go back to it

    std::mutex m_mutex; // the queue, the presentation clock, the run state
    std::condition_variable m_wake;
    std::deque<Packet> m_queue;
    size_t m_queuedBytes = 0;
    bool m_refused = false;
    bool m_playing = false;
    bool m_exit = false;
    bool m_convertRequested = false; // the output was shown again with a picture waiting
    uint64_t m_generation = 0;
    CPresentationClock m_clock;
    std::thread m_thread;

    // Decode thread only.
    std::unique_ptr<CVideoDecoder> m_decoder;
    CAudioDecoder m_audio;
    CPictureConverter m_converter;
    SwsContext* m_yuvScaler = nullptr;
    AVFrame* m_pendingFrame = nullptr;
    bool m_pictureWaiting = false; // the output holds a decoded picture for its next paint
    std::vector<uint8_t> m_yuv;
    bool m_waitKey = true;
    int m_failedRun = 0;
    bool m_reported = false;

    std::mutex m_callbackMutex;
    Callback m_decodeCallbacks[2];
    VidoraErrorCallback m_error = nullptr;
    void* m_errorUser = nullptr;

    std::shared_ptr<COutputLink> m_link;

    std::mutex m_soundMutex;
    CSoundOutput m_sound;
    std::atomic<int> m_volume{100};

    std::mutex m_statsMutex; // the picture shown last and the sliding windows
    AVFrame* m_lastPicture = nullptr;
    std::deque<uint32_t> m_shownTimes;
    std::deque<std::pair<uint32_t, uint32_t>> m_fedBytes; // arrival, bytes
    unsigned m_decoded = 0;
};

} // namespace vidora
