/*
 * Opens ALSA PCM streams for capture and playback, lists capture devices and finds the first
 * card's mixer. Both directions share one open routine, which negotiates the hardware parameters
 * and hands back a port owning the PCM handle and an eventfd. A transfer loops over non-blocking
 * calls; when no data moves, it restarts the stream after a glitch or polls the device together
 * with the eventfd, so a wake-up can end the wait. Prepare comes before the first transfer and
 * again after a wake-up, which stays signalled until Prepare drains it.
 */
#include "platform/audiodev/alsa_backend.h"

#include "platform/audiodev/alsa_mixer.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace audiodev {

namespace {

constexpr const char* kDefaultDevice = "default";
constexpr const char* kDefaultDeviceName = "Default audio device";
// Capture periods are half a second; four of them give the device room while the callback runs.
constexpr unsigned kCapturePeriods = 4;

// 24 bits maps to the packed three-byte layout, in step with PcmFormat::BytesPerFrame: a stereo
// frame is 2 * 3 = 6 bytes. OpenPort turns the unknown format into kErrBadArgument.
snd_pcm_format_t AlsaFormat(int bitsPerSample) {
    switch (bitsPerSample) {
    case 8:
        return SND_PCM_FORMAT_U8;
    case 16:
        return SND_PCM_FORMAT_S16_LE;
    case 24:
        return SND_PCM_FORMAT_S24_3LE;
    case 32:
        return SND_PCM_FORMAT_S32_LE;
    default:
        return SND_PCM_FORMAT_UNKNOWN;
    }
}

// alsa-lib allocates the hint string with malloc, so it is copied and freed here. A field the hint
// lacks gives an empty string.
std::string HintText(void* hint, const char* field) {
    char* value = snd_device_name_get_hint(hint, field);
    if (value == nullptr) {
        return {};
    }
    std::string text(value);
    std::free(value);
    return text;
}

class CAlsaPort : public IPcmPort {
public:
    CAlsaPort(snd_pcm_t* pcm, int wakeFd, snd_pcm_stream_t stream, size_t frameBytes,
              snd_pcm_uframes_t period)
        : m_pcm(pcm), m_wakeFd(wakeFd), m_stream(stream), m_frameBytes(frameBytes), m_period(period) {}

    ~CAlsaPort() override {
        snd_pcm_drop(m_pcm);
        snd_pcm_close(m_pcm);
        ::close(m_wakeFd);
    }

    int Prepare() override {
        uint64_t count = 0;
        // Reading an eventfd resets its counter to zero; the next read then fails instead of
        // blocking, which ends the loop.
        while (::read(m_wakeFd, &count, sizeof count) > 0) {
        }
        int err = snd_pcm_prepare(m_pcm);
        // Capture is started here; playback starts by itself once the threshold set in OpenPort,
        // one period, is queued.
        if (err == 0 && m_stream == SND_PCM_STREAM_CAPTURE) {
            err = snd_pcm_start(m_pcm);
        }
        return err == 0 ? kOk : kErrIo;
    }

    // Gathers one full period from partial reads. With a period of 4000 frames, a first read of
    // 1500 leaves 2500 to ask for, stored behind the first 1500. A wake-up returns 0 even when
    // part of the period has arrived.
    int Read(std::vector<uint8_t>& buffer) override {
        buffer.resize(m_period * m_frameBytes);
        snd_pcm_uframes_t got = 0;
        while (got < m_period) {
            const snd_pcm_sframes_t n =
                snd_pcm_readi(m_pcm, buffer.data() + got * m_frameBytes, m_period - got);
            if (n > 0) {
                got += static_cast<snd_pcm_uframes_t>(n);
                continue;
            }
            // Zero frames counts as nothing ready, so the loop waits instead of spinning.
            // Recover's 1 becomes 0, because a positive result of Read is a byte count.
            const int result = Recover(n == 0 ? -EAGAIN : static_cast<int>(n));
            if (result != kOk) {
                return result == 1 ? 0 : result;
            }
        }
        return static_cast<int>(got * m_frameBytes);
    }

    int Write(const uint8_t* data, size_t bytes) override {
        const snd_pcm_uframes_t frames = bytes / m_frameBytes;
        snd_pcm_uframes_t done = 0;
        while (done < frames) {
            const snd_pcm_sframes_t n = snd_pcm_writei(m_pcm, data + done * m_frameBytes, frames - done);
            if (n > 0) {
                done += static_cast<snd_pcm_uframes_t>(n);
                continue;
            }
            // Recover's 1 passes through unchanged, being Write's own result for a wake-up.
            const int result = Recover(n == 0 ? -EAGAIN : static_cast<int>(n));
            if (result != kOk) {
                return result;
            }
        }
        return kOk;
    }

    // Touches nothing but the eventfd, so another thread may call it while the stream thread is
    // inside alsa-lib. A write refused because the counter is full loses nothing: the descriptor
    // is readable already.
    void Wake() override {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(m_wakeFd, &one, sizeof one);
    }

    // Leaves the PCM stopped, so Prepare must come before the next transfer.
    void Drop() override { snd_pcm_drop(m_pcm); }

private:
    // Handles a read or write that did not move data: waits for the device (kOk to retry), reports
    // a wake-up (1) or a device failure.
    int Recover(int err) {
        if (err == -EPIPE || err == -ESTRPIPE) {
            // Overrun or underrun: start over, as a streaming graph would after a glitch.
            if (snd_pcm_prepare(m_pcm) < 0) {
                return kErrIo;
            }
            // Preparing leaves capture stopped, so it is started again; playback restarts once a
            // period is queued.
            if (m_stream == SND_PCM_STREAM_CAPTURE && snd_pcm_start(m_pcm) < 0) {
                return kErrIo;
            }
            return kOk;
        }
        if (err != -EAGAIN) {
            return kErrIo;
        }
        return Wait();
    }

    // Waits without a time limit and returns Recover's codes. The wake descriptor sits in slot 0,
    // the PCM's own descriptors from slot 1 on.
    int Wait() {
        const int count = snd_pcm_poll_descriptors_count(m_pcm);
        if (count <= 0) {
            return kErrIo;
        }
        std::vector<pollfd> fds(static_cast<size_t>(count) + 1);
        fds[0] = {m_wakeFd, POLLIN, 0};
        if (snd_pcm_poll_descriptors(m_pcm, fds.data() + 1, static_cast<unsigned>(count)) < 0) {
            return kErrIo;
        }
        for (;;) {
            const int ready = ::poll(fds.data(), fds.size(), -1);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0) {
                return kErrIo;
            }
            // Checked before the device, so a wake-up wins when both are ready. The counter is not
            // read here, which keeps later waits returning at once until Prepare.
            if (fds[0].revents & POLLIN) {
                return 1;
            }
            unsigned short events = 0;
            // Raw poll results need not match the stream's direction, so alsa-lib translates them.
            // If nothing relevant remains, the loop polls again.
            if (snd_pcm_poll_descriptors_revents(m_pcm, fds.data() + 1, static_cast<unsigned>(count),
                                                 &events) < 0) {
                return kErrIo;
            }
            if (events & POLLERR) {
                return Recover(snd_pcm_state(m_pcm) == SND_PCM_STATE_SUSPENDED ? -ESTRPIPE : -EPIPE);
            }
            if (events & (POLLIN | POLLOUT)) {
                return kOk;
            }
        }
    }

    snd_pcm_t* m_pcm;
    int m_wakeFd;
    snd_pcm_stream_t m_stream;
    size_t m_frameBytes;
    snd_pcm_uframes_t m_period;
};

// Channels, rate and sample format must match exactly, while period and buffer size may be rounded
// by the device. The format needs at least one channel, as the frame size is a divisor. On failure
// the caller's port is left alone.
int OpenPort(const std::string& deviceId, snd_pcm_stream_t stream, const PcmFormat& format,
             size_t bufferBytes, unsigned periods, std::unique_ptr<IPcmPort>& port) {
    const snd_pcm_format_t sampleFormat = AlsaFormat(format.bitsPerSample);
    if (sampleFormat == SND_PCM_FORMAT_UNKNOWN) {
        return kErrBadArgument;
    }
    const std::string name = deviceId.empty() ? kDefaultDevice : deviceId;
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, name.c_str(), stream, SND_PCM_NONBLOCK) < 0) {
        return kErrNoDevice;
    }
    const size_t frameBytes = static_cast<size_t>(format.BytesPerFrame());
    // For 8000 bytes of 16-bit mono, the period is 8000 / 2 = 4000 frames, and four periods make a
    // buffer of 16000 frames.
    snd_pcm_uframes_t period = bufferBytes / frameBytes;
    snd_pcm_uframes_t buffer = period * periods;

    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    bool ok = snd_pcm_hw_params_any(pcm, hw) >= 0 &&
              snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
              snd_pcm_hw_params_set_format(pcm, hw, sampleFormat) >= 0 &&
              snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(format.channels)) >= 0 &&
              snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(format.sampleRate), 0) >= 0;
    int dir = 0;
    ok = ok && snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, &dir) >= 0 &&
         snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer) >= 0 && snd_pcm_hw_params(pcm, hw) >= 0;
    if (ok) {
        // The granted period may differ from the requested one, so it is read back; it sizes
        // Read's buffer and the thresholds below.
        snd_pcm_hw_params_get_period_size(hw, &period, &dir);
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        ok = snd_pcm_sw_params_current(pcm, sw) >= 0 &&
             snd_pcm_sw_params_set_avail_min(pcm, sw, period) >= 0 &&
             (stream == SND_PCM_STREAM_CAPTURE ||
              snd_pcm_sw_params_set_start_threshold(pcm, sw, period) >= 0) &&
             snd_pcm_sw_params(pcm, sw) >= 0;
    }
    if (!ok) {
        snd_pcm_close(pcm);
        return kErrFormat;
    }
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        snd_pcm_close(pcm);
        return kErrIo;
    }
    // From here on the port closes both handles; the earlier exits had to close the PCM
    // themselves.
    port = std::make_unique<CAlsaPort>(pcm, wakeFd, stream, frameBytes, period);
    return kOk;
}

} // namespace

CAlsaBackend& AlsaBackend() {
    static CAlsaBackend backend;
    return backend;
}

int CAlsaBackend::EnumerateInputs(std::vector<InputDevice>& devices) {
    devices.clear();
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0) {
        return kErrNoDevice;
    }
    // The program always captures from the first device, so the system's default comes first
    // whether or not the configuration describes it.
    devices.push_back({kDefaultDeviceName, kDefaultDevice});
    for (void** hint = hints; *hint != nullptr; ++hint) {
        const std::string id = HintText(*hint, "NAME");
        const std::string io = HintText(*hint, "IOID");
        // A hint without an IOID serves both directions, so it is kept as an input.
        if (id.empty() || (!io.empty() && io != "Input")) {
            continue;
        }
        std::string name = HintText(*hint, "DESC");
        for (char& c : name) {
            if (c == '\n') {
                c = ' ';
            }
        }
        if (name.empty()) {
            name = id;
        }
        // The default already heads the list, so it takes over the description instead of
        // appearing twice.
        if (id == kDefaultDevice) {
            devices.front().name = name;
        } else {
            devices.push_back({name, id});
        }
    }
    snd_device_name_free_hint(hints);
    return kOk;
}

int CAlsaBackend::OpenCapture(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes,
                              std::unique_ptr<IPcmPort>& port) {
    return OpenPort(deviceId, SND_PCM_STREAM_CAPTURE, format, bufferBytes, kCapturePeriods, port);
}

int CAlsaBackend::OpenRender(const std::string& deviceId, const PcmFormat& format, size_t bufferBytes,
                             int bufferCount, std::unique_ptr<IPcmPort>& port) {
    return OpenPort(deviceId, SND_PCM_STREAM_PLAYBACK, format, bufferBytes,
                    static_cast<unsigned>(bufferCount), port);
}

int CAlsaBackend::OpenMixer(std::unique_ptr<IMixer>& mixer) {
    // Looked for first: without a card, opening a control would make alsa-lib print its failure.
    int card = -1;
    // Starting from -1 asks for the first card, and the value stays negative when there is none.
    // Card 0 gives "hw:0".
    if (snd_card_next(&card) < 0 || card < 0)
        return kErrNoDevice;
    const std::string name = "hw:" + std::to_string(card);
    return OpenAlsaMixer(name.c_str(), mixer);
}

} // namespace audiodev
