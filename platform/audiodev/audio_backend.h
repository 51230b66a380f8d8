#pragma once

#include "platform/audiodev/mixer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Audio devices under the audio library: capture and render streams over ALSA, or over an in-memory
// device that tests drive. The backend is chosen by SelectAudioBackend, else by the environment
// setting TESSARON_AUDIO_DEVICE ("alsa", the default, or "memory").
namespace audiodev {

enum Result {
    kOk = 0,
    kErrNoDevice = -1,    // the device is not there or cannot be opened
    kErrFormat = -2,      // the device refuses the exact format or buffer geometry
    kErrIo = -3,          // the device failed while running
    kErrBadArgument = -4, // a format or size that makes no sense
    kErrState = -5,       // the stream is not open, or already running
};

// Interleaved little-endian linear PCM: 8 bits unsigned, 16, 24 (packed in 3 bytes) or 32 bits signed.
struct PcmFormat {
    int channels = 1;
    int sampleRate = 8000;
    int bitsPerSample = 16;

    int BytesPerFrame() const { return channels * ((bitsPerSample + 7) / 8); }
    int BytesPerSecond() const { return BytesPerFrame() * sampleRate; }
    bool IsValid() const;
};

struct InputDevice {
    std::string name; // readable name
    std::string id;   // what Open takes
};

// One opened device stream, used by exactly one stream thread; only Wake may be called from another
// thread.
class IPcmPort {
public:
    virtual ~IPcmPort() = default;
    // Makes the device ready to run (again) and forgets an earlier Wake.
    virtual int Prepare() = 0;
    // Reads the next buffer the device delivers. Returns its byte count, 0 when woken, or an error.
    virtual int Read(std::vector<uint8_t>& buffer) = 0;
    // Writes the whole block. Returns 0 when written, 1 when woken first, or an error.
    virtual int Write(const uint8_t* data, size_t bytes) = 0;
    // Makes a blocked Read or Write return; stays in effect until the next Prepare.
    virtual void Wake() = 0;
    // Discards what the device still holds.
    virtual void Drop() = 0;
};

class IAudioBackend {
public:
    virtual ~IAudioBackend() = default;
    virtual const char* Name() const = 0;
    // Capture devices, the system's default first.
    virtual int EnumerateInputs(std::vector<InputDevice>& devices) = 0;
    // Opens a capture device for exactly this format, delivering buffers of bufferBytes.
    virtual int OpenCapture(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes,
                            std::unique_ptr<IPcmPort>& port) = 0;
    // Opens an output (empty id: the default output) for exactly this format with bufferCount
    // buffers of bufferBytes.
    virtual int OpenRender(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes,
                           int bufferCount, std::unique_ptr<IPcmPort>& port) = 0;
    // The simple mixer of the first sound card; kErrNoDevice when there is none.
    virtual int OpenMixer(std::unique_ptr<IMixer>& mixer) = 0;
};

// The process's backend.
IAudioBackend& AudioBackend();

// Chooses the backend by name ("alsa" or "memory") for streams opened from now on; streams already
// open keep theirs. Returns kOk, or kErrBadArgument for an unknown name.
int SelectAudioBackend(const char* name);

} // namespace audiodev
