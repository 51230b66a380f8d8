#include "audio/sonvex.h"

#include "audio/adpcm_player.h"
#include "audio/audio_capture_graph.h"
#include "platform/audiodev/audio_backend.h"

#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr size_t kMaxDeviceNameBytes = 1023;

enum SessionKind { kPlayback = 0, kCapture = 1 };

struct AudioSession {
    AudioSession(int h, SessionKind k) : handle(h), kind(k) {}
    const int handle;
    const SessionKind kind;
    std::mutex lock;
    std::unique_ptr<AudioCaptureGraph> capture;
    std::unique_ptr<AdpcmPlayer> player;
};

using SessionMap = std::map<int, std::unique_ptr<AudioSession>>;

// Lock order: the map lock, then a session's lock. The map lock is dropped as soon as the session's
// lock is held, and sessions are destroyed (their threads joined) only after the map lock is
// released, so a capture callback may call the exports of other sessions.
std::mutex g_mapLock;
SessionMap g_sessions;
std::vector<audiodev::InputDevice> g_devices;
bool g_initialized = false;
std::atomic<int> g_handleCounter{100000};

// A name of at most 1023 bytes that does not end inside a UTF-8 sequence.
std::string LimitName(std::string name) {
    if (name.size() <= kMaxDeviceNameBytes) {
        return name;
    }
    size_t end = kMaxDeviceNameBytes;
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) {
        --end;
    }
    name.resize(end);
    return name;
}

int StartSession(SessionKind kind, int device, int channels, int sampleRate, int bitsPerSample, int bitRate,
                 int codec, SonvexCaptureCallback callback) {
    int handle = 0;
    std::vector<audiodev::InputDevice> devices;
    {
        std::lock_guard mapLock(g_mapLock);
        handle = ++g_handleCounter;
        devices = g_devices;
    }
    // The graph is built and run without the map lock: its filter lock is also taken by capture
    // callbacks, which may call the exports. Nobody knows the handle before it is returned, so the
    // session only needs to be in the map by then.
    auto session = std::make_unique<AudioSession>(handle, kind);
    bool running = false;
    if (kind == kCapture) {
        session->capture = std::make_unique<AudioCaptureGraph>(device, channels, sampleRate, bitsPerSample,
                                                               bitRate, codec, callback, handle);
        running = session->capture->Run(devices) && session->capture->IsBuilt();
    } else {
        const bool amr = codec == SONVEX_CODEC_AMR_NB || codec == SONVEX_CODEC_AMR_WB;
        const bool speechCodec = amr || codec == SONVEX_CODEC_IMA_ADPCM || codec == SONVEX_CODEC_G711_ALAW;
        // The decoders give 16-bit samples, AMR mono at its band's rate; any other output format would
        // play the audio at the wrong speed or as noise.
        const int amrRate = codec == SONVEX_CODEC_AMR_WB ? 16000 : 8000;
        const bool formatFits =
            !speechCodec || (bitsPerSample == 16 && (!amr || (channels == 1 && sampleRate == amrRate)));
        session->player = std::make_unique<AdpcmPlayer>(channels, sampleRate, bitsPerSample, codec);
        running = formatFits && session->player->Run() && session->player->IsBuilt();
    }
    if (!running) {
        return SONVEX_ERR_START;
    }
    std::lock_guard mapLock(g_mapLock);
    g_sessions.emplace(handle, std::move(session));
    return handle;
}

// Finds a session and returns it locked, with the map lock already released.
int LockSession(int handle, SessionKind kind, AudioSession*& session,
                std::unique_lock<std::mutex>& sessionLock) {
    std::lock_guard mapLock(g_mapLock);
    const auto it = g_sessions.find(handle);
    if (it == g_sessions.end()) {
        return SONVEX_ERR_NO_SESSION;
    }
    session = it->second.get();
    sessionLock = std::unique_lock(session->lock);
    return session->kind == kind ? 0 : SONVEX_ERR_KIND;
}

int StopSession(int handle) {
    if (handle <= 0) {
        return SONVEX_ERR_ARGUMENT;
    }
    std::unique_ptr<AudioSession> ending;
    {
        std::lock_guard mapLock(g_mapLock);
        const auto it = g_sessions.find(handle);
        if (it == g_sessions.end()) {
            return SONVEX_ERR_NO_SESSION;
        }
        // An operation in progress on the session ends first.
        std::lock_guard sessionLock(it->second->lock);
        if (it->second->capture != nullptr && it->second->capture->IsStreamThread()) {
            return SONVEX_ERR_ARGUMENT; // from its own callback: its thread cannot join itself
        }
        ending = std::move(it->second);
        g_sessions.erase(it);
    }
    ending.reset();
    return 0;
}

// Runs an action on a locked session of the given kind.
template <typename Action> int WithSession(int handle, SessionKind kind, Action action) {
    if (handle <= 0) {
        return SONVEX_ERR_ARGUMENT;
    }
    AudioSession* session = nullptr;
    std::unique_lock<std::mutex> lock;
    const int result = LockSession(handle, kind, session, lock);
    return result != 0 ? result : action(*session);
}

int PushData(int handle, const void* data, int length) {
    if (data == nullptr || length <= 0) {
        return SONVEX_ERR_ARGUMENT;
    }
    return WithSession(handle, kPlayback, [&](AudioSession& session) -> int {
        session.player->Push(data, length);
        return 0;
    });
}

} // namespace

extern "C" {

int InitializeSonvex(void) {
    std::lock_guard mapLock(g_mapLock);
    if (g_initialized) {
        return 0;
    }
    std::vector<audiodev::InputDevice> devices;
    if (audiodev::AudioBackend().EnumerateInputs(devices) != audiodev::kOk || devices.empty()) {
        g_devices.clear();
        return SONVEX_ERR_DEVICE;
    }
    for (auto& device : devices) {
        device.name = LimitName(std::move(device.name));
    }
    g_devices = std::move(devices);
    g_initialized = true;
    return 0;
}

int UninitializeSonvex(void) {
    SessionMap ending;
    {
        std::lock_guard mapLock(g_mapLock);
        if (!g_initialized) {
            return SONVEX_ERR_NO_SESSION;
        }
        ending.swap(g_sessions);
        g_devices.clear();
        g_initialized = false;
    }
    ending.clear();
    return 0;
}

int GetCaptureDeviceNum(void) {
    std::lock_guard mapLock(g_mapLock);
    return static_cast<int>(g_devices.size());
}

int GetCaptureDeviceName(int index, char* buffer, int size) {
    if (index < 0 || buffer == nullptr || size <= 0) {
        return SONVEX_ERR_ARGUMENT;
    }
    std::lock_guard mapLock(g_mapLock);
    if (index >= static_cast<int>(g_devices.size())) {
        return SONVEX_ERR_INDEX;
    }
    const std::string& name = g_devices[static_cast<size_t>(index)].name;
    const int length = static_cast<int>(name.size());
    if (size < length + 1) {
        return SONVEX_ERR_BUFFER;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return length;
}

int StartCaptureAudio(int device, int channels, int sampleRate, int adpcm, SonvexCaptureCallback callback) {
    return StartSession(kCapture, device, channels, sampleRate, 16, 0,
                        adpcm ? SONVEX_CODEC_IMA_ADPCM : SONVEX_CODEC_PCM, callback);
}

int StartCaptureAudioEx(int device, int channels, int sampleRate, int bitsPerSample, int bitRate, int codec,
                        SonvexCaptureCallback callback) {
    return StartSession(kCapture, device, channels, sampleRate, bitsPerSample, bitRate, codec, callback);
}

int StartCaptureAmrAudio(int device, int wideBand, int bitRate, SonvexCaptureCallback callback) {
    return StartSession(kCapture, device, 1, wideBand ? 16000 : 8000, 16, bitRate,
                        wideBand ? SONVEX_CODEC_AMR_WB : SONVEX_CODEC_AMR_NB, callback);
}

int StopCaptureAudio(int handle) {
    return StopSession(handle);
}

int StartPlaybackAudio(int channels, int sampleRate, int adpcm) {
    return StartSession(kPlayback, 0, channels, sampleRate, 16, 0,
                        adpcm ? SONVEX_CODEC_IMA_ADPCM : SONVEX_CODEC_PCM, nullptr);
}

int StartPlaybackAudioEx(int channels, int sampleRate, int bitsPerSample, int codec) {
    return StartSession(kPlayback, 0, channels, sampleRate, bitsPerSample, 0, codec, nullptr);
}

int StartPlaybackAmrAudio(int wideBand) {
    return StartSession(kPlayback, 0, 1, wideBand ? 16000 : 8000, 16, 0,
                        wideBand ? SONVEX_CODEC_AMR_WB : SONVEX_CODEC_AMR_NB, nullptr);
}

int StopPlaybackAudio(int handle) {
    return StopSession(handle);
}

int PlaybackAudioData(int handle, const void* data, int length) {
    return PushData(handle, data, length);
}

int PlaybackAmrAudioData(int handle, const void* data, int length) {
    return PushData(handle, data, length);
}

int PausePlaybackAudio(int handle) {
    return WithSession(handle, kPlayback, [](AudioSession& session) -> int {
        session.player->Stop();
        return 0;
    });
}

int ResumePlaybackAudio(int handle) {
    return WithSession(handle, kPlayback, [](AudioSession& session) -> int {
        return session.player->Run() ? 0 : SONVEX_ERR_START;
    });
}

int GetAudioPlaybackVolume(int handle) {
    return WithSession(handle, kPlayback, [](AudioSession& session) -> int {
        long attenuation = 0;
        if (!session.player->IsBuilt()) {
            return SONVEX_ERR_NO_SESSION;
        }
        if (!session.player->GetVolume(attenuation)) {
            return SONVEX_ERR_DEVICE;
        }
        return static_cast<int>(attenuation / 100 + 100);
    });
}

int SetAudioPlaybackVolume(int handle, int volume) {
    if (volume < 0 || volume > 100) {
        return SONVEX_ERR_ARGUMENT;
    }
    return WithSession(handle, kPlayback, [volume](AudioSession& session) -> int {
        if (!session.player->IsBuilt()) {
            return SONVEX_ERR_NO_SESSION;
        }
        return session.player->SetVolume(long(volume) * 100 - 10000) ? 0 : SONVEX_ERR_DEVICE;
    });
}

int GetAudioCaptureVolume(int handle) {
    return WithSession(handle, kCapture, [](AudioSession& session) -> int {
        return session.capture->IsBuilt() ? session.capture->GetGain() : SONVEX_ERR_NO_SESSION;
    });
}

int SetAudioCaptureVolume(int handle, int volume) {
    // A volume above 100 is refused like the playback volume rather than ignored with success.
    if (volume < 0 || volume > 100) {
        return SONVEX_ERR_ARGUMENT;
    }
    return WithSession(handle, kCapture, [volume](AudioSession& session) -> int {
        if (!session.capture->IsBuilt()) {
            return SONVEX_ERR_NO_SESSION;
        }
        session.capture->SetGain(volume);
        return 0;
    });
}

} // extern "C"
