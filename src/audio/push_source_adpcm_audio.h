#pragma once

#include "audio/codecs/amr_codec.h"
#include "audio/codecs/ima_adpcm.h"
#include "audio/packet_pool.h"
#include "audio/wave_format.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

class CPushSourceAdpcmAudio;

// The source's output pin "Out": decodes queued packets into time-stamped PCM buffers on the output
// stream's thread.
class CPushPinAdpcmAudio {
public:
    static constexpr const char* kName = "Out";
    static constexpr int kBufferCount = 4;

    CPushPinAdpcmAudio(CPushSourceAdpcmAudio& source, int channels, int sampleRate, int bitsPerSample,
                       int codec);
    ~CPushPinAdpcmAudio();

    WaveFormat GetMediaType() const;
    // 125 ms of output.
    int BufferBytes() const;
    bool IsDecoderReady() const { return m_decoder.IsReady(); }

    // Fills one buffer of size bytes from the queue, waiting while it is empty. Returns the bytes
    // produced with their start and end time in 100 ns units, or -1 when the stream ends.
    int FillBuffer(uint8_t* buffer, int size, int64_t& startTime, int64_t& endTime);
    // Starting play counts time from 0 again.
    void OnRun();
    // Gives back the packet being played.
    void ReleaseCurrent();

private:
    int DecodeAdpcm(uint8_t* buffer, int size);
    int DecodeALaw(uint8_t* buffer, int size);
    int DecodeAmr(uint8_t* buffer, int size);

    CPushSourceAdpcmAudio& m_source;
    const int m_channels;
    const int m_sampleRate;
    const int m_bitsPerSample;
    const int m_codec;
    Packet m_current;
    int m_consumed = 0;
    bool m_headerRead = false;
    AdpcmState m_adpcm;
    CAmrDecoder m_decoder;
    int64_t m_totalBytes = 0;
    int64_t m_endTime = 0;
};

// The push source "PCM Audio Source": a first-in first-out queue of pushed packets feeding its pin.
// The queue holds at most a couple of seconds of audio: when the output stalls, the oldest packets
// are dropped so that memory and latency stay bounded and the pushing caller never blocks.
class CPushSourceAdpcmAudio {
public:
    static constexpr const char* kName = "PCM Audio Source";
    static constexpr int kMaxQueuedMs = 2000;

    CPushSourceAdpcmAudio(int channels, int sampleRate, int bitsPerSample, int codec);
    ~CPushSourceAdpcmAudio();
    CPushSourceAdpcmAudio(const CPushSourceAdpcmAudio&) = delete;
    CPushSourceAdpcmAudio& operator=(const CPushSourceAdpcmAudio&) = delete;

    CPushPinAdpcmAudio& Pin() { return *m_pin; }
    int Codec() const { return m_codec; }

    // Queues a copy of the data; while stopping the data is dropped. Never blocks on the output.
    void Push(const void* data, int length);
    // Stopping: drops everything queued and makes a waiting pin end its stream.
    void Stop();
    // Pausing or running clears the stopping flag.
    void Run();
    bool IsStopping() const;

    // For the pin: waits for the next packet; false once the source is stopping.
    bool TakeNextPacket(Packet& packet);

    size_t QueuedPackets() const;
    int FreePoolSlots() const { return m_pool.FreeSlots(); }
    uint64_t DroppedPackets() const;

private:
    // Bytes of output a packet decodes to, for the queue's bound.
    int64_t DecodedBytes(const Packet& packet) const;

    const int m_codec;
    const int64_t m_maxQueuedBytes;
    mutable std::mutex m_lock;
    std::condition_variable m_queued;
    std::deque<Packet> m_queue;
    int64_t m_queuedBytes = 0;
    uint64_t m_dropped = 0;
    bool m_stopping = false;
    CPacketPool m_pool;
    std::unique_ptr<CPushPinAdpcmAudio> m_pin;
};
