/*
 * Plays a talk or listen source through a Sonvex session and runs the microphone on a talk source.
 * CanOpen starts the session, picks the matching play function from the audio format and starts
 * the queue's worker; OnData then queues frames and the worker passes their audio to m_play.
 * Closing runs in order: OnClosing ends the capture, then OnClosed stops the worker before the
 * session it plays into. The user's mute and the suspension both act on m_capture.muted, so
 * m_userMutedTalk and m_suspended remember which of them applies.
 */
#include "media/players/audio_player.h"

#include "audio/sonvex.h"
#include "media/streams/frame_parser.h"
#include "media/streams/stream_source.h"

CAudioPlayer::CAudioPlayer() = default;

CAudioPlayer::~CAudioPlayer() {
    // The base closes an open receiver too, but by then these overrides are gone: the capture, the
    // queue's worker and the Sonvex session end here.
    if (IsOpen())
        Close();
    StopTalkCapture();
    GetFrameQueue().Stop();
    StopPlayback();
}

void CAudioPlayer::OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) {
    if (!m_muted)
        EnqueueFrame(frame, length, timeLow, timeHigh);
}

bool CAudioPlayer::CanOpen(CMediaStreamSource* source) {
    m_muted = false;
    if (!source)
        return false;
    const int type = source->GetStreamType();
    // Other stream types are accepted without a session or worker being started for them.
    if (type != kStreamTalk && type != kStreamListen)
        return true;
    if (m_playbackHandle > 0)
        return true; // already playing: a second source of the same receiver shares the session
    const AudioFormat& format = source->GetAudioFormatA();
    int handle = 0;
    switch (format.codec) {
    case kCodecAmr:
        handle = StartPlaybackAmrAudio(format.amrWideBand);
        m_play = &PlaybackAmrAudioData;
        break;
    case kCodecG711A:
        handle =
            StartPlaybackAudioEx(format.channels, format.sampleRate, kALawSampleBits, SONVEX_CODEC_G711_ALAW);
        m_play = &PlaybackAudioData;
        break;
    default:
        handle =
            StartPlaybackAudio(format.channels, format.sampleRate, format.codec == kCodecImaAdpcm ? 1 : 0);
        m_play = &PlaybackAudioData;
        break;
    }
    // Stored as 0 so that the tests for a handle above 0 read it as no session.
    if (handle <= 0) {
        m_playbackHandle = 0;
        return false;
    }
    m_playbackHandle = handle;
    // The volume of an earlier session carries over. If Sonvex refuses it, m_volume takes what the
    // session reports, or 0 when that is negative too.
    if (SetAudioPlaybackVolume(handle, m_volume) < 0) {
        const int volume = GetAudioPlaybackVolume(handle);
        m_volume = volume < 0 ? 0 : volume;
    }
    StartBatchFrameQueue();
    // Started last, because the worker's frames need m_playbackHandle and m_play in place.
    GetFrameQueue().StartWorker(&CMediaStreamReceiver::QueueCallback,
                                static_cast<CMediaStreamReceiver*>(this));
    return true;
}

void CAudioPlayer::OnClosing(CMediaStreamSource*) {
    StopTalkCapture();
}

void CAudioPlayer::OnClosed(CMediaStreamSource*) {
    GetFrameQueue().Stop();
    StopPlayback();
}

void CAudioPlayer::StopPlayback() {
    if (m_playbackHandle > 0)
        StopPlaybackAudio(m_playbackHandle);
    m_playbackHandle = 0;
}

void CAudioPlayer::OnSuspend(bool suspended) {
    m_suspended = suspended;
    // A hidden worktable does not send the microphone; a user's own mute outlasts the suspension.
    if (!m_userMutedTalk)
        m_capture.muted = suspended;
}

int CAudioPlayer::PlayQueuedFrame(IFrameParser* parser, uint32_t, uint32_t) {
    // Frames queued before a mute are dropped here; OnData keeps out the later ones.
    if (m_muted || !parser || !m_play)
        return 0;
    int length = 0;
    const void* audio = parser->GetAudioData(&length);
    if (audio && length > 0)
        m_play(m_playbackHandle, audio, length);
    return 0; // the worker never stops by itself
}

bool CAudioPlayer::StartTalkCapture() {
    CMediaStreamSource* source = GetSource();
    if (!source || !source->IsOpened() || source->GetStreamType() != kStreamTalk)
        return false;
    if (!StartTalkbackCapture(source->GetAudioFormatA(), &m_capture, this))
        return false;
    // Started while hidden: the microphone stays quiet until the player resumes.
    if (m_suspended)
        m_capture.muted = true;
    return true;
}

void CAudioPlayer::StopTalkCapture() {
    StopTalkbackCapture(&m_capture);
    m_userMutedTalk = false;
}

int CAudioPlayer::GetVolume() const {
    return m_playbackHandle > 0 ? GetAudioPlaybackVolume(m_playbackHandle) : -1;
}

bool CAudioPlayer::SetVolume(int volume) {
    if (m_playbackHandle <= 0 || SetAudioPlaybackVolume(m_playbackHandle, volume) < 0)
        return false;
    m_volume = volume;
    return true;
}

int CAudioPlayer::GetCaptureVolume() const {
    return m_capture.handle > 0 ? GetAudioCaptureVolume(m_capture.handle) : -1;
}

bool CAudioPlayer::SetCaptureVolume(int volume) {
    if (m_capture.handle <= 0)
        return false;
    if (volume != m_capture.volume) {
        if (SetAudioCaptureVolume(m_capture.handle, volume) < 0)
            return false;
        // Stored only after Sonvex accepted it, so a refused value is tried again by the next
        // call.
        m_capture.volume = volume;
    }
    return true;
}

bool CAudioPlayer::MuteTalk(bool mute) {
    if (!IsTalking())
        return true;
    // While suspended only the wish is recorded: MuteTalk(false) leaves the microphone muted, and
    // OnSuspend(false) then opens it because m_userMutedTalk is false.
    if (!m_suspended)
        m_capture.muted = mute;
    m_userMutedTalk = mute;
    return true;
}

void CAudioPlayer::SendToTalkSource(CAudioPlayer* player, const void* data, int length) {
    CMediaStreamSource* source = player ? player->GetSource() : nullptr;
    if (source)
        source->SendData(data, length);
}
