#include "platform/vidora/vidora.h"

extern "C" {
#include <libavutil/log.h>
}

#include <mutex>

namespace {

std::mutex g_lock;
bool g_running = false;

} // namespace

extern "C" {

int InitializeVidora(void) {
    std::lock_guard lock(g_lock);
    if (g_running)
        return VIDORA_OK;
    // The decoders report every damaged frame of a live stream at their default level; only real
    // errors reach the program's error output.
    av_log_set_level(AV_LOG_ERROR);
    g_running = true;
    return VIDORA_OK;
}

int UninitializeVidora(void) {
    std::lock_guard lock(g_lock);
    if (!g_running)
        return VIDORA_ERR_NOT_INITIALIZED;
    g_running = false;
    return VIDORA_OK;
}

} // extern "C"
