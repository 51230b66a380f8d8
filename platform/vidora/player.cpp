/*
 * Plays one stream: callers feed frames into a byte-limited queue, and a decode thread takes them
 * out one at a time, decodes them, waits for each picture's show time and hands it to the output
 * and the sound device. That wait holds up the next packet, so the clock also paces decoding.
 * m_mutex guards the queue, clock and run state; callbacks, sound, statistics and the output link
 * have mutexes of their own. Stop advances a generation number that makes the packet in hand give
 * up its wait. Shutdown joins the thread before the sound and output go.
 */
#include "platform/vidora/player.h"

#include "platform/vidora/bmp_file.h"
#include "platform/win/clock.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace vidora {

namespace {

constexpr uint32_t kStatsWindowMs = 2000;
// Frames in a row that reach the decoder without a picture before the stream counts as
// undecodable, whatever the errors.
constexpr int kSilentRunLimit = 5 * VIDORA_UNDECODABLE_FRAMES;

// Shared by all players and read in WaitForShowTime on each round of its loop, so a change reaches
// a waiting picture when it next wakes.
std::atomic<uint32_t> g_delay{VIDORA_DEFAULT_DELAY_MS};

// Drops entries older than the window from the front, which relies on times having been appended
// in order.
void Trim(std::deque<uint32_t>& times, uint32_t now) {
    while (!times.empty() && ClockDiff(now, times.front()) > int32_t(kStatsWindowMs)) {
        times.pop_front();
    }
}

} // namespace

void SetLiveDelay(uint32_t milliseconds) {
    g_delay = milliseconds;
}

CPlayer::CPlayer(int handle, const PlayerParams& params)
    : m_handle(handle), m_params(params),
      m_audio(params.audioKind, params.audioCodec, params.channels, params.sampleRate, params.bitsPerSample),
      m_link(std::make_shared<COutputLink>()) {
    m_link->handle = handle;
    // These players show pictures as they are fed, and SetSync leaves them in this mode.
    if (params.yuvInput || params.feedKind == VIDORA_FEED_DIRECT) {
        m_clock.SetMode(CPresentationClock::Mode::AsFed);
    }
    if (!params.yuvInput) {
        m_decoder = std::make_unique<CVideoDecoder>(VideoCodecFromId(params.videoCodec));
    }
    // The link is shared with the output and can outlive the player, while this lambda holds a
    // bare this. Shutdown therefore clears it before anything else.
    m_link->wakeDecoder = [this] {
        std::lock_guard lock(m_mutex);
        m_convertRequested = true;
        m_wake.notify_all();
    };
    // Started last, because Run uses the members set up above, the decoder among them.
    m_thread = std::thread([this] { Run(); });
}

CPlayer::~CPlayer() {
    // The thread must have ended before the frames and the scaler it uses are freed. A Shutdown
    // made earlier does no harm: the thread is then no longer joinable and the output pointer is
    // already null.
    Shutdown();
    av_frame_free(&m_lastPicture);
    av_frame_free(&m_pendingFrame);
    sws_freeContext(m_yuvScaler);
}

void CPlayer::Shutdown() {
    {
        std::lock_guard lock(m_link->mutex);
        m_link->wakeDecoder = nullptr;
    }
    {
        // The flag is set under the mutex that the waits use, so the thread can't miss it between
        // testing its condition and going to sleep.
        std::lock_guard lock(m_mutex);
        m_exit = true;
        m_queue.clear();
        m_queuedBytes = 0;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) {
        m_thread.join();
    }
    {
        // Closed after the join, when the decode thread can no longer push samples.
        std::lock_guard lock(m_soundMutex);
        m_sound.Close();
    }
    DetachOutput();
}

int CPlayer::Feed(const uint8_t* video, int videoLength, const uint8_t* audio, int audioLength, bool key,
                  uint32_t time) {
    if (m_params.yuvInput) {
        return VIDORA_ERR_KIND;
    }
    if (videoLength < 0 || audioLength < 0 || (videoLength > 0 && video == nullptr) ||
        (audioLength > 0 && audio == nullptr)) {
        return VIDORA_ERR_ARGUMENT;
    }
    const uint32_t arrival = timeGetTime();
    const size_t bytes = size_t(videoLength) + size_t(audioLength);
    {
        // Counted before the queue has accepted the frame, so Bitrate measures what was offered,
        // refused frames included.
        std::lock_guard lock(m_statsMutex);
        m_fedBytes.emplace_back(arrival, uint32_t(bytes));
        while (!m_fedBytes.empty() &&
               ClockDiff(arrival, m_fedBytes.front().first) > int32_t(kStatsWindowMs)) {
            m_fedBytes.pop_front();
        }
    }
    // Copy before taking the lock: the feeding thread may hold its source's lock, and the decode
    // thread takes this one often.
    Packet packet;
    if (!MakePacket(packet, video, size_t(videoLength), audio, size_t(audioLength))) {
        std::lock_guard lock(m_mutex);
        // Losing video breaks the chain of reference frames, so the next accepted packet is marked
        // with a gap. A refused packet with audio alone sets no mark.
        m_refused = m_refused || videoLength > 0;
        return VIDORA_ERR_QUEUE_FULL;
    }
    packet.key = key;
    packet.time = time;
    packet.arrival = arrival;
    {
        std::lock_guard lock(m_mutex);
        // The newcomer is refused and what is already queued stays, which keeps the queued frames
        // decodable.
        if (m_queuedBytes + bytes > VIDORA_QUEUE_BYTE_LIMIT) {
            m_refused = m_refused || videoLength > 0;
            return VIDORA_ERR_QUEUE_FULL;
        }
        packet.gapBefore = m_refused;
        m_refused = false;
        m_queuedBytes += bytes;
        m_queue.push_back(std::move(packet));
    }
    m_wake.notify_one();
    return VIDORA_OK;
}

int CPlayer::FeedYuv(const uint8_t* picture, int length) {
    if (!m_params.yuvInput) {
        return VIDORA_ERR_KIND;
    }
    // One full luma plane plus two chroma planes of a quarter each: 640x480 needs 460800 bytes.
    // Extra bytes in the caller's buffer are ignored.
    const int needed = m_params.width * m_params.height * 3 / 2;
    if (picture == nullptr || length < needed) {
        return VIDORA_ERR_ARGUMENT;
    }
    // A YUV player shows pictures as they come; the video field carries the picture.
    return [&] {
        Packet packet;
        if (!MakePacket(packet, picture, size_t(needed), nullptr, 0)) {
            return VIDORA_ERR_QUEUE_FULL;
        }
        packet.arrival = timeGetTime();
        std::lock_guard lock(m_mutex);
        // A refusal needs no gap mark here, since raw pictures don't depend on one another. On
        // return the lock is released first and then the packet gives its buffer back to the pool.
        if (m_queuedBytes + size_t(needed) > VIDORA_QUEUE_BYTE_LIMIT) {
            return VIDORA_ERR_QUEUE_FULL;
        }
        m_queuedBytes += size_t(needed);
        m_queue.push_back(std::move(packet));
        m_wake.notify_one();
        return VIDORA_OK;
    }();
}

void CPlayer::SetSync(bool byTime) {
    if (m_params.yuvInput || m_params.feedKind == VIDORA_FEED_DIRECT) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_clock.SetMode(byTime ? CPresentationClock::Mode::ByTime : CPresentationClock::Mode::Live);
    // Wakes a picture already waiting, so that its show time is worked out again under the new
    // mode.
    m_wake.notify_all();
}

void CPlayer::SetRate(double rate) {
    std::lock_guard lock(m_mutex);
    m_clock.SetRate(rate);
    m_wake.notify_all();
}

void CPlayer::Start() {
    std::lock_guard lock(m_mutex);
    m_playing = true;
    m_wake.notify_all();
}

void CPlayer::Stop() {
    std::lock_guard lock(m_mutex);
    m_playing = false;
    m_queue.clear();
    m_queuedBytes = 0;
    // A packet already taken from the queue carries the old number. Its wait in WaitForShowTime
    // sees the difference and returns false, so it isn't shown after the stop.
    ++m_generation;
    m_clock.Reset();
    m_refused = true; // what follows starts at a key frame
    m_wake.notify_all();
}

// The decode thread's loop. It holds m_mutex while choosing work and releases it while doing the
// work, so feeding and control calls aren't held up by decoding or scaling.
void CPlayer::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        auto ready = [this] { return m_exit || m_convertRequested || (m_playing && !m_queue.empty()); };
        // A picture left waiting for a paint is looked at once a refresh while nothing else comes,
        // so that the last one of a burst is shown without the UI thread calling in here.
        if (m_pictureWaiting) {
            // False means that a refresh period passed with nothing to do, so the waiting picture
            // is tried again. With no picture waiting, the thread sleeps without a timeout.
            if (!m_wake.wait_for(lock, std::chrono::milliseconds(kRefreshMs), ready)) {
                lock.unlock();
                ConvertPending();
                lock.lock();
                continue;
            }
        } else {
            m_wake.wait(lock, ready);
        }
        if (m_exit) {
            return;
        }
        // Taken before the queue, so a steady supply of packets can't put off the repaint.
        // Requests that arrive together collapse into one flag and one conversion.
        if (m_convertRequested) {
            m_convertRequested = false;
            lock.unlock();
            ConvertPending();
            lock.lock();
            continue;
        }
        Packet packet = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= packet.Bytes();
        // Read under the same lock as the removal from the queue, so a Stop that comes at any
        // later moment is noticed.
        const uint64_t generation = m_generation;
        lock.unlock();
        Process(packet, generation);
        lock.lock();
    }
}

// Handles one packet on the decode thread. Its sound goes out with its first shown picture, or by
// itself at the packet's time if no picture came out.
void CPlayer::Process(Packet& packet, uint64_t generation) {
    std::vector<int16_t> pcm;
    if (m_params.yuvInput) {
        AVFrame* frame = av_frame_alloc();
        if (frame == nullptr) {
            return;
        }
        frame->width = m_params.width;
        frame->height = m_params.height;
        frame->format = AV_PIX_FMT_YUV420P;
        if (av_frame_get_buffer(frame, 0) == 0) {
            const uint8_t* planes[4] = {};
            int lines[4] = {};
            // Alignment 1 describes the fed picture as tightly packed planes; the copy that
            // follows moves it into rows with the frame's own padding.
            av_image_fill_arrays(const_cast<uint8_t**>(planes), lines, packet.Video(),
                                 AV_PIX_FMT_YUV420P, m_params.width, m_params.height, 1);
            av_image_copy(frame->data, frame->linesize, planes, lines, AV_PIX_FMT_YUV420P, m_params.width,
                          m_params.height);
            HandlePicture(frame, packet, pcm, generation);
        }
        // Drops this reference alone: whatever HandlePicture kept, such as the last picture for
        // snapshots, holds its own.
        av_frame_free(&frame);
        return;
    }
    // Decoded ahead of the video, because the picture callback below needs the samples ready. This
    // also happens while video is being skipped, so sound carries on until a key frame arrives.
    m_audio.Decode(packet.Audio(), packet.audioLength, pcm);
    bool pictures = false;
    if (packet.videoLength > 0) {
        // After a refused frame the following ones may refer to data the decoder never got, so
        // video is skipped until a key frame.
        if (packet.gapBefore) {
            m_waitKey = true;
        }
        const uint8_t* data = packet.Video();
        const size_t length = packet.videoLength;
        if (m_waitKey) {
            // The codec is judged from the bytes first, with the decoder's own as the fallback.
            // Either the caller's key flag or the bytes themselves can end the wait.
            VideoCodec codec = SniffVideoCodec(data, length);
            if (codec == VideoCodec::Unknown) {
                codec = m_decoder->Codec();
            }
            if (packet.key || IsKeyFrame(codec, data, length)) {
                m_waitKey = false;
            }
        }
        if (!m_waitKey) {
            // One packet may yield several pictures. HandlePicture empties pcm after pushing it,
            // so the sound is played once, with the first of them.
            const auto result = m_decoder->Decode(packet.buffer.get(), length, [&](AVFrame* picture) {
                pictures = true;
                HandlePicture(picture, packet, pcm, generation);
            });
            // A single picture ends the failed run and lets a later failure be reported again.
            if (result == CVideoDecoder::kPictures) {
                m_failedRun = 0;
                m_reported = false;
            } else if (result == CVideoDecoder::kNoDecoder) {
                ReportUndecodable();
            } else {
                ++m_failedRun;
                // Errors in a row, or a long run that gives nothing at all.
                if ((result == CVideoDecoder::kError && m_failedRun >= VIDORA_UNDECODABLE_FRAMES) ||
                    m_failedRun >= kSilentRunLimit) {
                    ReportUndecodable();
                }
            }
        }
    }
    if (!pictures && !pcm.empty()) {
        uint32_t shownAt = 0;
        // Sound without a picture is held to the same clock, and is dropped if the player was
        // stopped meanwhile.
        if (WaitForShowTime(packet, generation, &shownAt)) {
            std::lock_guard lock(m_soundMutex);
            if (m_sound.IsOpen()) {
                m_sound.Push(pcm.data(), pcm.size());
            }
        }
    }
}

// Reports once for each stretch of failure; m_reported is cleared when pictures come again.
void CPlayer::ReportUndecodable() {
    if (m_reported) {
        return;
    }
    m_reported = true;
    VidoraErrorCallback callback = nullptr;
    void* user = nullptr;
    {
        // The pair is copied and the lock released before the call, so the callback may itself
        // call SetErrorCallback without deadlock.
        std::lock_guard lock(m_callbackMutex);
        callback = m_error;
        user = m_errorUser;
    }
    if (callback != nullptr) {
        // Holds this player's handle during the call. DetachOutput compares it to tell whether it
        // is being called from inside one of the player's callbacks.
        CallbackHandle() = m_handle;
        callback(m_handle, VIDORA_ERR_UNDECODABLE, user);
        CallbackHandle() = 0;
    }
}

// Takes one decoded picture through the callbacks, the wait, the snapshot reference, the output
// and the sound, in that order.
void CPlayer::HandlePicture(AVFrame* picture, const Packet& packet, std::vector<int16_t>& pcm,
                            uint64_t generation) {
    {
        std::lock_guard lock(m_statsMutex);
        ++m_decoded;
    }
    // Comes before the wait, so callbacks get pictures as soon as they are decoded, including ones
    // that a Stop then keeps from being shown.
    CallDecodeCallbacks(picture, packet.time);
    uint32_t shownAt = 0;
    if (!WaitForShowTime(packet, generation, &shownAt)) {
        return;
    }
    // The picture is the current one before it is drawn: whoever sees it drawn and asks for a
    // snapshot gets this picture, not the one before.
    {
        std::lock_guard lock(m_statsMutex);
        if (m_lastPicture == nullptr) {
            m_lastPicture = av_frame_alloc();
        }
        // av_frame_ref overwrites its target without releasing it, so the previous picture must be
        // let go first or its buffers would leak.
        av_frame_unref(m_lastPicture);
        av_frame_ref(m_lastPicture, picture);
        m_shownTimes.push_back(shownAt);
        Trim(m_shownTimes, shownAt);
    }
    // Scaled only when a paint can take it; otherwise it waits as the pending picture, replaced by
    // any newer one, so pictures no paint takes cost no conversion.
    bool waiting = false;
    if (const QSize target = m_link->Offer(picture, timeGetTime(), &waiting); !target.isEmpty()) {
        Present(picture, target);
    }
    m_pictureWaiting = waiting;
    if (!pcm.empty()) {
        std::lock_guard lock(m_soundMutex);
        if (m_sound.IsOpen()) {
            m_sound.Push(pcm.data(), pcm.size());
        }
        pcm.clear();
    }
}

bool CPlayer::WaitForShowTime(const Packet& packet, uint64_t generation, uint32_t* shownAt) {
    std::unique_lock lock(m_mutex);
    // The show time is worked out afresh on each round, because the condition variable also wakes
    // for new packets, rate changes and stops. With show at 1040 and now at 1000 it sleeps at most
    // 40 ms; a picture already late is shown at once.
    for (;;) {
        if (m_exit || generation != m_generation) {
            return false;
        }
        m_clock.SetDelay(g_delay.load());
        const uint32_t now = timeGetTime();
        const uint32_t show = m_clock.ShowTime(packet.time, packet.arrival, now);
        const int32_t wait = ClockDiff(show, now);
        if (wait <= 0) {
            m_clock.Shown(packet.time, now);
            *shownAt = now;
            return true;
        }
        m_wake.wait_for(lock, std::chrono::milliseconds(wait));
    }
}

// Gives each registered callback the picture as packed I420 at its decoded size, converting once
// for both slots. With no callback set it returns before any copying.
void CPlayer::CallDecodeCallbacks(AVFrame* picture, uint32_t time) {
    Callback callbacks[2];
    {
        std::lock_guard lock(m_callbackMutex);
        callbacks[0] = m_decodeCallbacks[0];
        callbacks[1] = m_decodeCallbacks[1];
    }
    if (callbacks[0].function == nullptr && callbacks[1].function == nullptr) {
        return;
    }
    const int width = picture->width;
    const int height = picture->height;
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    if (size <= 0) {
        return;
    }
    m_yuv.resize(size_t(size));
    uint8_t* planes[4] = {};
    int lines[4] = {};
    av_image_fill_arrays(planes, lines, m_yuv.data(), AV_PIX_FMT_YUV420P, width, height, 1);
    // The full-range format has the same planes, so it is copied as it is and its values keep
    // their full range.
    if (picture->format == AV_PIX_FMT_YUV420P || picture->format == AV_PIX_FMT_YUVJ420P) {
        av_image_copy(planes, lines, const_cast<const uint8_t**>(picture->data), picture->linesize,
                      AV_PIX_FMT_YUV420P, width, height);
    } else {
        m_yuvScaler =
            sws_getCachedContext(m_yuvScaler, width, height, AVPixelFormat(picture->format), width, height,
                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (m_yuvScaler == nullptr) {
            return;
        }
        sws_scale(m_yuvScaler, picture->data, picture->linesize, 0, height, planes, lines);
    }
    // Both callbacks get the same m_yuv buffer, which the next picture overwrites, so a callback
    // has to copy whatever it wants to keep.
    CallbackHandle() = m_handle;
    for (const Callback& callback : callbacks) {
        if (callback.function != nullptr) {
            callback.function(m_handle, m_yuv.data(), size, width, height, time, callback.user);
        }
    }
    CallbackHandle() = 0;
}

void CPlayer::Present(AVFrame* picture, QSize target) {
    // A null image means there is nowhere to draw, and the picture is then skipped. Publish is
    // reached only after a successful conversion, so a half-written image isn't handed over.
    const std::shared_ptr<QImage> image = m_link->TakePicture(target);
    if (image != nullptr &&
        m_converter.Convert(picture, image->bits(), int(image->bytesPerLine()), target.width(), target.height())) {
        m_link->Publish(*image);
    }
}

void CPlayer::ConvertPending() {
    // The frame shell is allocated on first use and kept for later calls.
    if (m_pendingFrame == nullptr && (m_pendingFrame = av_frame_alloc()) == nullptr) {
        return;
    }
    bool waiting = false;
    const QSize target = m_link->TakePending(m_pendingFrame, timeGetTime(), &waiting);
    m_pictureWaiting = waiting;
    if (!target.isEmpty()) {
        Present(m_pendingFrame, target);
    }
    // Releases the picture's buffers and keeps the shell, so that decoder memory isn't held until
    // the next call.
    av_frame_unref(m_pendingFrame);
}

int CPlayer::AttachOutput(QWidget* widget) {
    // Any earlier output goes first, so a player has at most one, and passing null just detaches.
    DetachOutput();
    if (widget == nullptr) {
        return VIDORA_OK;
    }
    auto* output = new CVideoOutput(widget, m_link);
    std::lock_guard lock(m_link->mutex);
    m_link->output = output;
    return VIDORA_OK;
}

void CPlayer::DetachOutput() {
    CVideoOutput* output = nullptr;
    {
        // The pointer is taken and the link's picture state reset under one lock, so the decode
        // thread can't pick up an output that is about to be deleted. The deletion itself happens
        // outside the lock.
        std::lock_guard lock(m_link->mutex);
        output = m_link->output;
        m_link->output = nullptr;
        m_link->newest = QImage();
        m_link->newestPainted = true;
        m_link->updatePosted = false;
        m_link->pool.Clear();
    }
    m_link->DropPending();
    if (output == nullptr) {
        return;
    }
    // Inside one of its own paint callbacks, or away from the UI thread, the output goes once the
    // UI thread is back in its event loop.
    if (OnUiThread() && CallbackHandle() != m_handle) {
        delete output;
    } else {
        // The output is also the context object of the queued call. If something else deletes it
        // first, such as its parent widget, Qt discards the call and it isn't deleted twice.
        QMetaObject::invokeMethod(
            output, [output] { delete output; }, Qt::QueuedConnection);
    }
}

int CPlayer::EnableSound(bool enable) {
    if (m_params.yuvInput) {
        return VIDORA_ERR_KIND;
    }
    std::lock_guard lock(m_soundMutex);
    if (!enable) {
        m_sound.Close();
        return VIDORA_OK;
    }
    if (m_audio.Channels() == 0) {
        return VIDORA_ERR_NO_SOUND;
    }
    if (m_sound.IsOpen()) {
        return VIDORA_OK;
    }
    // Applies the level kept in m_volume, which may have been set while the sound was closed.
    m_sound.SetVolume(m_volume);
    return m_sound.Open(m_audio.Channels(), m_audio.SampleRate()) == audiodev::kOk ? VIDORA_OK
                                                                                   : VIDORA_ERR_NO_SOUND;
}

int CPlayer::SetVolume(int volume) {
    if (volume < 0 || volume > 100) {
        return VIDORA_ERR_ARGUMENT;
    }
    std::lock_guard lock(m_soundMutex);
    m_volume = volume;
    m_sound.SetVolume(volume);
    return VIDORA_OK;
}

// Writes the last shown picture at its decoded size, whatever size it is drawn at.
int CPlayer::SaveSnapshot(const std::string& path) {
    AVFrame* picture = nullptr;
    {
        std::lock_guard lock(m_statsMutex);
        if (m_lastPicture == nullptr) {
            return VIDORA_ERR_NO_PICTURE;
        }
        // The clone only adds references to the picture data, so the lock is short and the decode
        // thread can move on to newer pictures during the slow conversion and file write.
        picture = av_frame_clone(m_lastPicture);
    }
    if (picture == nullptr) {
        return VIDORA_ERR_NO_PICTURE;
    }
    const int width = picture->width;
    const int height = picture->height;
    SwsContext* converter = sws_getContext(width, height, AVPixelFormat(picture->format), width, height,
                                           AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    int result = VIDORA_ERR_NO_PICTURE;
    if (converter != nullptr) {
        // Rows are padded to a multiple of 16 bytes: a width of 101 gives 303 bytes, rounded up to
        // 304. The encoder is told this stride.
        const int stride = FFALIGN(width * 3, 16);
        std::vector<uint8_t> bgr(size_t(stride) * size_t(height));
        uint8_t* planes[4] = {bgr.data(), nullptr, nullptr, nullptr};
        int lines[4] = {stride, 0, 0, 0};
        sws_scale(converter, picture->data, picture->linesize, 0, height, planes, lines);
        sws_freeContext(converter);
        result = WriteFileAtomically(path, EncodeBmp24(bgr.data(), width, height, stride)) ? VIDORA_OK
                                                                                           : VIDORA_ERR_FILE;
    }
    av_frame_free(&picture);
    return result;
}

int CPlayer::ActualFps() {
    std::lock_guard lock(m_statsMutex);
    if (m_shownTimes.empty()) {
        return VIDORA_ERR_NOT_AVAILABLE;
    }
    Trim(m_shownTimes, timeGetTime());
    // Adding half the window rounds to the nearest whole number: 49 pictures in 2000 ms are 24.5 a
    // second and give 25.
    return int((m_shownTimes.size() * 1000 + kStatsWindowMs / 2) / kStatsWindowMs);
}

int CPlayer::Bitrate() {
    std::lock_guard lock(m_statsMutex);
    if (m_fedBytes.empty()) {
        return VIDORA_ERR_NOT_AVAILABLE;
    }
    const uint32_t now = timeGetTime();
    uint64_t bits = 0;
    for (const auto& [arrival, bytes] : m_fedBytes) {
        // Feed alone removes old entries, so when feeding stops they must be skipped here for the
        // rate to fall to zero. In the window, 500000 bytes are 4000000 bits, or 2000000 bits per
        // second.
        if (ClockDiff(now, arrival) <= int32_t(kStatsWindowMs)) {
            bits += uint64_t(bytes) * 8;
        }
    }
    return int(std::min<uint64_t>(bits * 1000 / kStatsWindowMs, INT32_MAX));
}

// Null pointers are skipped. The two locks are taken one after the other, not nested, so the
// figures may come from slightly different moments.
void CPlayer::Counts(unsigned* decoded, unsigned* painted, unsigned* dropped) {
    if (decoded != nullptr) {
        std::lock_guard lock(m_statsMutex);
        *decoded = m_decoded;
    }
    std::lock_guard lock(m_link->mutex);
    if (painted != nullptr) {
        *painted = m_link->painted;
    }
    if (dropped != nullptr) {
        *dropped = m_link->dropped;
    }
}

CPlayer::Work CPlayer::GetWork() {
    Work work;
    {
        std::lock_guard lock(m_link->mutex);
        work.converted = m_link->converted;
        work.pictureAllocations = m_link->pool.Allocations();
    }
    work.frameAllocations = m_frames.Allocations();
    return work;
}

const uint8_t* CPlayer::Packet::Video() const {
    return buffer ? buffer->data : nullptr;
}

// The padding sits between the two parts, so audio begins at videoLength plus the padding size,
// even when there is no video.
const uint8_t* CPlayer::Packet::Audio() const {
    return buffer ? buffer->data + videoLength + AV_INPUT_BUFFER_PADDING_SIZE : nullptr;
}

bool CPlayer::MakePacket(Packet& packet, const uint8_t* video, size_t videoLength, const uint8_t* audio,
                         size_t audioLength) {
    AVBufferRef* buffer = m_frames.Take(videoLength + AV_INPUT_BUFFER_PADDING_SIZE + audioLength);
    if (buffer == nullptr) {
        return false;
    }
    // From here the packet owns the buffer, and destroying the packet gives it back to the pool.
    // The lengths are kept separately because a pooled buffer may be larger than its contents.
    packet.buffer = std::unique_ptr<AVBufferRef, BufferReturn>(buffer, BufferReturn{&m_frames});
    packet.videoLength = videoLength;
    packet.audioLength = audioLength;
    if (videoLength > 0) {
        std::memcpy(buffer->data, video, videoLength);
    }
    // A reused buffer still holds bytes of an earlier frame, so the padding is cleared each time;
    // decoders may read past the end of their input.
    std::memset(buffer->data + videoLength, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    if (audioLength > 0) {
        std::memcpy(buffer->data + videoLength + AV_INPUT_BUFFER_PADDING_SIZE, audio, audioLength);
    }
    return true;
}

CPlayer::CFramePool::~CFramePool() {
    for (AVBufferRef*& buffer : m_free) {
        // Drops the pool's own reference; memory that the decoder still refers to lives until it
        // lets go.
        av_buffer_unref(&buffer);
    }
}

AVBufferRef* CPlayer::CFramePool::Take(size_t size) {
    {
        std::lock_guard lock(m_mutex);
        for (size_t i = 0; i < m_free.size(); ++i) {
            // The decoder may still hold a reference to a buffer given back.
            if (m_free[i]->size >= size && av_buffer_is_writable(m_free[i])) {
                AVBufferRef* buffer = m_free[i];
                m_free.erase(m_free.begin() + ptrdiff_t(i));
                return buffer;
            }
        }
        ++m_allocations;
    }
    // Room to grow: the next key frame is a little larger than this one.
    return size <= size_t(INT32_MAX) ? av_buffer_alloc(size + size / 4) : nullptr;
}

void CPlayer::CFramePool::Give(AVBufferRef* buffer) {
    std::lock_guard lock(m_mutex);
    if (m_free.size() >= kKept) {
        // The smallest goes.
        auto smallest = std::min_element(m_free.begin(), m_free.end(),
                                         [](AVBufferRef* a, AVBufferRef* b) { return a->size < b->size; });
        // Keeps the larger of the two, since it can serve more requests. After the swap, buffer
        // names the one to free: if the smallest kept is 100 KB and 200 KB comes back, the 100 KB
        // one goes.
        if ((*smallest)->size < buffer->size) {
            std::swap(*smallest, buffer);
        }
        av_buffer_unref(&buffer);
        return;
    }
    m_free.push_back(buffer);
}

unsigned CPlayer::CFramePool::Allocations() {
    std::lock_guard lock(m_mutex);
    return m_allocations;
}

void CPlayer::SetDecodeCallback(int slot, VidoraDecodeCallback callback, void* user) {
    std::lock_guard lock(m_callbackMutex);
    // slot indexes an array of two, so it must be 0 or 1. Clearing the callback clears its user
    // pointer too.
    m_decodeCallbacks[slot] = {callback, callback != nullptr ? user : nullptr};
}

void CPlayer::SetDrawCallback(VidoraDrawCallback callback, void* user) {
    // Stored in the link, not in the player, because the output shares the link.
    std::lock_guard lock(m_link->mutex);
    m_link->draw = callback;
    m_link->drawUser = user;
}

void CPlayer::SetPaintCallback(VidoraDrawCallback callback, void* user) {
    std::lock_guard lock(m_link->mutex);
    m_link->paint = callback;
    m_link->paintUser = user;
}

void CPlayer::SetErrorCallback(VidoraErrorCallback callback, void* user) {
    // Function and user pointer change under one lock, so ReportUndecodable can't pair a new
    // function with an old pointer.
    std::lock_guard lock(m_callbackMutex);
    m_error = callback;
    m_errorUser = user;
}

} // namespace vidora
