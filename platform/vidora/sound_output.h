#pragma once
// A player's sound: decoded PCM handed over as pictures are shown, played by a render stream of
// the process's audio device.

#include "platform/audiodev/render_stream.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace vidora {

class CSoundOutput {
public:
    CSoundOutput() = default;
    ~CSoundOutput();
    CSoundOutput(const CSoundOutput&) = delete;
    CSoundOutput& operator=(const CSoundOutput&) = delete;

    // Opens the default output for 16-bit PCM of this layout and starts it; an audiodev result.
    int Open(int channels, int sampleRate);
    void Close();
    bool IsOpen() const { return m_stream != nullptr; }
    // Volume 0 to 100, as the program's other outputs map it (a hundred steps of 1 dB).
    void SetVolume(int volume);
    // Queues samples; beyond two seconds of backlog the oldest go.
    void Push(const int16_t* samples, size_t count);

private:
    int Fill(uint8_t* buffer, size_t capacity);

    std::unique_ptr<audiodev::CRenderStream> m_stream;
    int m_volume = 100;
    std::mutex m_mutex;
    std::condition_variable m_available;
    std::deque<int16_t> m_pending;
    size_t m_limit = 0;
    bool m_closing = false;
};

} // namespace vidora
