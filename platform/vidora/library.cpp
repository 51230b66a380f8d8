/*
 * Exposes players through integer handles behind a C interface. AddPlayer stores a CPlayer in
 * g_players under a new handle; the playback functions reach it through a CCall, which counts them
 * as running, and then work on the player without holding g_lock. ClosePlayer marks the entry as
 * closing, waits until the count is zero and shuts the player down. InitializeVidora has to come
 * before a player is created, and UninitializeVidora closes those still open.
 */
#include "platform/vidora/vidora.h"

#include "platform/vidora/player.h"
#include "platform/win/message.h"

extern "C" {
#include <libavutil/log.h>
}

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>

namespace {

using vidora::CPlayer;

// calls and closing are read and changed under g_lock. The player stays in place until ClosePlayer
// moves it out with calls at zero.
struct Entry {
    std::unique_ptr<CPlayer> player;
    int calls = 0; // calls running on the handle
    bool closing = false;
};

std::mutex g_lock;
std::condition_variable g_callEnded;
bool g_running = false;
// Counts up from 1 and is not set back, not even by UninitializeVidora, so an old handle finds no
// entry instead of someone else's player.
int g_nextHandle = 1;
std::map<int, Entry> g_players;

// Holds a player for the length of one call: a close waits until every such call has returned.
class CCall {
public:
    explicit CCall(int handle) : m_handle(handle) {
        std::lock_guard lock(g_lock);
        auto it = g_players.find(handle);
        // A closing entry is treated like an unknown handle; otherwise new calls could keep the
        // count above zero and hold up the close.
        if (it != g_players.end() && !it->second.closing) {
            ++it->second.calls;
            m_player = it->second.player.get();
        }
    }
    ~CCall() {
        if (m_player == nullptr) {
            return;
        }
        {
            std::lock_guard lock(g_lock);
            // The entry is still there, since ClosePlayer does not erase it while this call is
            // counted, so the lookup does not create a new one.
            --g_players[m_handle].calls;
        }
        // Closers of different handles share this condition, so all of them are woken and each
        // checks its own count.
        g_callEnded.notify_all();
    }
    CCall(const CCall&) = delete;
    CCall& operator=(const CCall&) = delete;

    CPlayer* operator->() const { return m_player; }
    explicit operator bool() const { return m_player != nullptr; }

private:
    int m_handle;
    CPlayer* m_player = nullptr;
};

int AddPlayer(const vidora::PlayerParams& params) {
    std::lock_guard lock(g_lock);
    // Checked under the same lock that UninitializeVidora takes to clear it, so a player is either
    // refused or seen by its list of handles.
    if (!g_running) {
        return VIDORA_ERR_NOT_INITIALIZED;
    }
    const int handle = g_nextHandle++;
    g_players[handle].player = std::make_unique<CPlayer>(handle, params);
    return handle;
}

int ClosePlayer(int handle) {
    std::unique_ptr<CPlayer> player;
    {
        std::unique_lock lock(g_lock);
        auto it = g_players.find(handle);
        if (it == g_players.end() || it->second.closing) {
            return VIDORA_ERR_HANDLE;
        }
        // Tested before closing is set, so a refused close leaves the player usable. A callback
        // running inside a counted call would otherwise wait below for its own call to end.
        if (it->second.player->IsDecodeThread() || vidora::CallbackHandle() == handle) {
            return VIDORA_ERR_THREAD;
        }
        it->second.closing = true;
        // The wait releases g_lock, which the CCall destructors need to lower the count.
        g_callEnded.wait(lock, [&] { return g_players[handle].calls == 0; });
        player = std::move(g_players[handle].player);
        g_players.erase(handle);
    }
    // Runs without g_lock, so calls on other handles go on while this player stops. The object
    // itself is destroyed on return.
    player->Shutdown();
    return VIDORA_OK;
}

} // namespace

extern "C" {

// Repeated calls succeed but are not counted, so one UninitializeVidora ends the use whatever
// their number.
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
    std::vector<int> handles;
    {
        std::lock_guard lock(g_lock);
        if (!g_running)
            return VIDORA_ERR_NOT_INITIALIZED;
        if (vidora::CallbackHandle() != 0)
            return VIDORA_ERR_THREAD;
        // Cleared before the handles are collected, under one lock, so no player can be added
        // after the list is made.
        g_running = false;
        for (const auto& [handle, entry] : g_players)
            handles.push_back(handle);
    }
    // ClosePlayer takes g_lock itself and the mutex is not recursive, so this loop must stay
    // outside the block above. A handle closed meanwhile by another thread just returns
    // VIDORA_ERR_HANDLE, which is ignored.
    for (int handle : handles)
        ClosePlayer(handle);
    return VIDORA_OK;
}

// A width or height of 0 is accepted and negative ones are refused; codec and audio values go to
// the player unchecked here.
int CreateRq52StreamPlayer(int videoCodec, int width, int height, int audioKind, int channels, int sampleRate,
                           int bitsPerSample, int audioCodec, int feedKind) {
    if (width < 0 || height < 0 || (feedKind != VIDORA_FEED_QUEUED && feedKind != VIDORA_FEED_DIRECT))
        return VIDORA_ERR_ARGUMENT;
    vidora::PlayerParams params;
    params.videoCodec = videoCodec;
    params.width = width;
    params.height = height;
    params.audioKind = audioKind;
    params.channels = channels;
    params.sampleRate = sampleRate;
    params.bitsPerSample = bitsPerSample;
    params.audioCodec = audioCodec;
    params.feedKind = feedKind;
    return AddPlayer(params);
}

// A 1920 x 1080 picture has chroma planes of 960 x 540, while a width of 1921 is refused. Sizes up
// to and including 8192 pass, and reserved must be 0.
int CreateYUV420Player(int width, int height, int reserved) {
    // Even sizes only: the chroma planes are half the picture each way.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || width > 8192 || height > 8192 ||
        reserved != 0)
        return VIDORA_ERR_ARGUMENT;
    vidora::PlayerParams params;
    params.yuvInput = true;
    params.width = width;
    params.height = height;
    return AddPlayer(params);
}

int SetSyncPlayback(int handle, int sync) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    player->SetSync(sync != 0);
    return VIDORA_OK;
}

// The four position values are ignored; just the window counts.
int SetOutputPosition(int handle, VIDORA_HWND window, int, int, int, int) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    // Handled before the thread check, so detaching is not refused here on account of the calling
    // thread.
    if (window == 0)
        return player->AttachOutput(nullptr);
    if (!vidora::OnUiThread())
        return VIDORA_ERR_THREAD;
    QWidget* widget = WidgetFromHandle(window);
    if (widget == nullptr)
        return VIDORA_ERR_ARGUMENT;
    return player->AttachOutput(widget);
}

// The rate is passed on without a range check, and VIDORA_OK tells only that the handle was valid.
int SetPlaybackRate(int handle, double rate) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    player->SetRate(rate);
    return VIDORA_OK;
}

int StartPlayback(int handle) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    player->Start();
    return VIDORA_OK;
}

int StopPlayback(int handle) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    player->Stop();
    return VIDORA_OK;
}

int ClosePlaybackSession(int handle) {
    return ClosePlayer(handle);
}

// The player stays counted for the whole of Feed, so a close from another thread waits until the
// frame has been handed over.
int PlaybackMediaFrame(int handle, const unsigned char* video, int videoLength, const unsigned char* audio,
                       int audioLength, int keyFrame, unsigned int time) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    return player->Feed(video, videoLength, audio, audioLength, keyFrame != 0, time);
}

int PlaybackYuvFrame(int handle, const unsigned char* picture, int length) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    return player->FeedYuv(picture, length);
}

int EnableSoundPlay(int handle, int enable) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    return player->EnableSound(enable != 0);
}

int SetSoundPlayVolume(int handle, int volume) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    return player->SetVolume(volume);
}

int GetSoundPlayVolume(int handle, int* volume) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    // The handle is checked first, so a bad handle together with a null pointer gives
    // VIDORA_ERR_HANDLE.
    if (volume == nullptr)
        return VIDORA_ERR_ARGUMENT;
    *volume = player->GetVolume();
    return VIDORA_OK;
}

int SaveSnapShot(int handle, const char* path) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    if (path == nullptr || *path == '\0')
        return VIDORA_ERR_ARGUMENT;
    return player->SaveSnapshot(path);
}

int GetActualFps(int handle) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    return player->ActualFps();
}

int GetPlaybackBitrate(int handle) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    return player->Bitrate();
}

int GetPictureCounts(int handle, unsigned int* decoded, unsigned int* painted, unsigned int* dropped) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    player->Counts(decoded, painted, dropped);
    return VIDORA_OK;
}

// The slot picks which of two callbacks is set; values other than the two constants are refused
// before the player is touched.
int SetDecodeCallback(int handle, VidoraDecodeCallback callback, void* user, int slot) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    if (slot != VIDORA_DECODE_OWNER && slot != VIDORA_DECODE_SLAVES)
        return VIDORA_ERR_ARGUMENT;
    player->SetDecodeCallback(slot, callback, user);
    return VIDORA_OK;
}

int SetDrawCallback(int handle, VidoraDrawCallback callback, void* user) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    player->SetDrawCallback(callback, user);
    return VIDORA_OK;
}

int SetVideoWindowPaintCallback(int handle, VidoraDrawCallback callback, void* user) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    player->SetPaintCallback(callback, user);
    return VIDORA_OK;
}

int SetErrorCallback(int handle, VidoraErrorCallback callback, void* user) {
    CCall player(handle);
    if (!player)
        return VIDORA_ERR_HANDLE;
    player->SetErrorCallback(callback, user);
    return VIDORA_OK;
}

// Takes no handle: the delay is one setting outside the players. It is clamped before the cast,
// since a negative value would turn into a huge unsigned one: -5 gives 0 and 7000 gives 5000.
int SetDelaytime(int milliseconds) {
    vidora::SetLiveDelay(static_cast<uint32_t>(std::clamp(milliseconds, 0, 5000)));
    return VIDORA_OK;
}

} // extern "C"
