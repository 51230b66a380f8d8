/*
 * Holds the process-wide choice of audio backend and the check for usable PCM formats. The choice
 * is made on first use, from the environment or else ALSA, and an explicit selection replaces it
 * at any time under the same mutex.
 */
#include "platform/audiodev/audio_backend.h"

#include "platform/audiodev/alsa_backend.h"
#include "platform/audiodev/memory_device.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace audiodev {

namespace {

constexpr const char* kBackendVariable = "TESSARON_AUDIO_DEVICE";

std::mutex g_mutex;
IAudioBackend* g_backend = nullptr;

// Matches exact lower-case names and gives null for others.
IAudioBackend* BackendByName(const char* name) {
    if (std::strcmp(name, "alsa") == 0) {
        return &AlsaBackend();
    }
    if (std::strcmp(name, "memory") == 0) {
        return &MemoryDevice();
    }
    return nullptr;
}

} // namespace

bool PcmFormat::IsValid() const {
    const bool knownWidth =
        bitsPerSample == 8 || bitsPerSample == 16 || bitsPerSample == 24 || bitsPerSample == 32;
    return knownWidth && channels >= 1 && channels <= 32 && sampleRate >= 1000 && sampleRate <= 384000;
}

IAudioBackend& AudioBackend() {
    std::lock_guard lock(g_mutex);
    if (g_backend == nullptr) {
        const char* name = std::getenv(kBackendVariable);
        g_backend = name != nullptr ? BackendByName(name) : nullptr;
        // An unset variable and an unknown name both end here, so a misspelt setting silently
        // gives ALSA.
        if (g_backend == nullptr) {
            g_backend = &AlsaBackend();
        }
    }
    return *g_backend;
}

int SelectAudioBackend(const char* name) {
    if (name == nullptr) {
        return kErrBadArgument;
    }
    IAudioBackend* backend = BackendByName(name);
    if (backend == nullptr) {
        return kErrBadArgument;
    }
    // The name is resolved before locking, so a rejected one leaves the current backend in place.
    std::lock_guard lock(g_mutex);
    g_backend = backend;
    return kOk;
}

} // namespace audiodev
