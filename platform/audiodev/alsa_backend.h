#pragma once

#include "platform/audiodev/audio_backend.h"

namespace audiodev {

// Devices through alsa-lib. Streams are opened non-blocking and waited on with poll together with
// a wake-up descriptor, so a stop never waits on a device and a missing device fails at once.
class CAlsaBackend : public IAudioBackend {
public:
    const char* Name() const override { return "alsa"; }
    int EnumerateInputs(std::vector<InputDevice>& devices) override;
    int OpenCapture(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes,
                    std::unique_ptr<IPcmPort>& port) override;
    int OpenRender(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes, int bufferCount,
                   std::unique_ptr<IPcmPort>& port) override;
    int OpenMixer(std::unique_ptr<IMixer>& mixer) override;
};

CAlsaBackend& AlsaBackend();

} // namespace audiodev
