/*
 * Controls the playing of one live or recorded stream and adds recording, snapshots, talk, listen
 * and sound to it. Source events, opening and closing lead to UpdatePlayState, which reduces the
 * source's condition to m_playState and m_speed, starts or ends what depends on play, and tells
 * the listener when either value changed. Commands such as Play, Pause and Seek test m_playState
 * and then ask the source for the change. While a running sync group forwards, they go to the
 * whole group instead.
 */
#include "media/players/media_player.h"

#include "app/last_error.h"
#include "app/operate_log.h"
#include "app/system_settings.h"
#include "app/thread_context.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/players/sync_play_group.h"
#include "media/recording/media_recorder.h"
#include "media/recording/record_file_path.h"
#include "media/recording/record_manager.h"
#include "media/streams/stream_source.h"
#include "media/streams/trans_state_graph.h"
#include "ui/appearance_manager.h"

#include <QFileInfo>

namespace {

// At most one player talks at a time. StartTalk stops the previous holder, and StopTalk and the
// destructor clear the pointer, so it does not outlive the player it names.
CMediaPlayer* g_talkingPlayer = nullptr;

// Channel capability bits.
constexpr int kCapsListen = 0x2;
constexpr int kCapsTalk = 0x4;

constexpr unsigned kSoundPauseMs = 100;

bool IsPlayerType(int type) {
    return type == kStreamLive || type == kStreamLocalRecord || type == kStreamDevicePlayback;
}

// Without a source or channel the result is 0, so the tests for talk and listen both fail.
int ChannelCaps(CMediaStreamSource* source) {
    CChannel* channel = source ? source->GetChannel() : nullptr;
    return channel ? channel->GetInfo().caps : 0;
}

void WriteLog(CChannel* channel, const char* key) {
    COperateLogWriter::GetInstance().WriteOperateLog(channel, nullptr, AppText(key));
}

// <download folder>/<device>/<channel>_<yyyymmddhhmmss>.<record format>
QString MakePlaybackRecordPath(CChannel* channel, const COleDateTime& position) {
    const CSystemSettings& settings = CSystemSettings::GetInstance();
    QString extension = settings.m_localRecordFormat;
    // An empty format setting falls back to rcd. Without a channel the number in the name is 0 and
    // the folder is made from an empty device name.
    if (extension.isEmpty())
        extension = QStringLiteral("rcd");
    CDevice* device = channel ? channel->GetDevice() : nullptr;
    return JoinRecordPath(settings.m_downloadRecordDirectory,
                          MakeRecordPathComponent(device ? device->GetName() : QString()) + u'/' +
                              QString::number(channel ? channel->GetChannelNo() : 0) + u'_' +
                              position.Format("%Y%m%d%H%M%S") + u'.' + extension);
}

} // namespace

// Without a binding from the caller the player uses its own, so m_binding is not null and is used
// below without a test.
CMediaPlayer::CMediaPlayer(MediaPlayerSourceBinding* binding, CMediaPlayerNotifyReceiver* listener,
                           CQorFileRecorder* recorder)
    : m_recorder(recorder), m_binding(binding ? binding : &m_ownBinding), m_listener(listener) {}

CMediaPlayer::~CMediaPlayer() {
    // The timer's callback holds a plain pointer to this player, so it must not fire after the
    // destructor.
    CTimerService::KillTimerIfAlive(m_soundPauseTimer);
    if (g_talkingPlayer == this)
        g_talkingPlayer = nullptr;
    if (m_binding->map && m_binding->current) {
        auto it = m_binding->map->find(m_binding->current);
        // The entry goes only while it still names this binding: if another player has since been
        // filed under the same source, its entry has to stay.
        if (it != m_binding->map->end() && it->second == m_binding)
            m_binding->map->erase(it);
    }
}

CMediaPlayer* CMediaPlayer::GetTalkingPlayer() {
    return g_talkingPlayer;
}

void CMediaPlayer::GetVolumeRange(int* minimum, int* maximum) {
    *minimum = 0;
    *maximum = 1;
}

void CMediaPlayer::GetCaptureVolumeRange(int* minimum, int* maximum) {
    *minimum = 0;
    *maximum = 1;
}

// Forwarding is narrower than membership. In a running group that does not forward, commands act
// on this player's own source, yet IsInSyncGroup still decides how a source is opened and bars
// stepping backwards.
bool CMediaPlayer::IsGroupForwarding() const {
    return m_syncGroup && m_syncGroup->IsRunning() && m_syncGroup->IsForwarding();
}

bool CMediaPlayer::IsInSyncGroup() const {
    return m_syncGroup && m_syncGroup->IsRunning();
}

// ---------------------------------------------------------------------------------------------------
// Play state

void CMediaPlayer::UpdatePlayState() {
    CMediaStreamSource* source = GetSource();
    int state;
    float speed;
    if (!source) {
        state = kPlayerClosed;
        speed = 1.0f;
    } else if (!IsOpen()) {
        state = kPlayerStopped;
        speed = 1.0f;
    } else {
        // The two flags are added to playing and stepping only. Paused, stopped and closed stay
        // plain values, so they can be compared directly, while tests for playing mask the state
        // with 0xFF first.
        int flags = source->IsSyncLost() ? kPlayerSyncLost : 0;
        if (source->IsInterrupted())
            flags |= kPlayerInterrupted;
        switch (source->GetPlayStateId()) {
        case kStatePlaying:
            state = flags | kPlayerPlaying;
            break;
        case kStateStepForward:
        case kStateStepBackward:
            state = flags | kPlayerStepping;
            break;
        case kStatePaused:
            state = kPlayerPaused;
            break;
        case kStateStopped:
            state = kPlayerStopped;
            break;
        // A state id not listed above reads as closed, so Play and Pause refuse until a later
        // event brings a known one.
        default:
            state = kPlayerClosed;
            break;
        }
        speed = source->GetSpeed();
    }
    // A change of speed alone counts too: going from 1.0 to 2.0 while playing reaches
    // OnPlayStateChanged, and a repeated event with the same state and speed ends here.
    if (state == m_playState && speed == m_speed)
        return;
    // The new values are stored before any hook or listener runs, so a call back into the player
    // sees them and a nested UpdatePlayState does not report the same change twice.
    const int old = m_playState;
    m_playState = state;
    m_speed = speed;
    // Stopped and closed both count as not playing. Stopped to paused is therefore a start, while
    // stopped to closed is neither start nor stop and goes out as OnPlayStateChanged.
    const bool wasStopped = old == kPlayerStopped || old == kPlayerClosed;
    const bool isStopped = state == kPlayerStopped || state == kPlayerClosed;
    if (wasStopped && !isStopped) {
        OnPlaybackStarted();
        if (m_listener)
            m_listener->OnPlayStarted(this);
    } else if (!wasStopped && isStopped) {
        OnPlaybackStopped();
        if (m_listener)
            m_listener->OnPlayStopped(this);
    } else if (m_listener) {
        m_listener->OnPlayStateChanged(this);
    }
}

// Ends whatever depends on running play, however the play came to stop. The Stop functions return
// at once when their part is not active, so they are called without a test.
void CMediaPlayer::OnPlaybackStopped() {
    StopTalk();
    StopListen();
    if (m_soundOn) {
        SoundOff();
        // Here the flag is cleared as well, so the sound does not come back with the next play. A
        // pause or a change of speed only silences the output and keeps the flag.
        m_soundOn = false;
        if (m_listener)
            m_listener->OnAudioStateChanged(this);
    }
    if (m_recording)
        StopRecord();
    CMediaStreamSource* source = GetSource();
    if (source && source->IsPlayback() && m_listener)
        m_listener->OnTimeChanged(this);
}

// ---------------------------------------------------------------------------------------------------
// Receiver operations

void CMediaPlayer::OnSourceChanged(CMediaStreamSource* oldSource, CMediaStreamSource* newSource) {
    m_cutter.SetSource(newSource);
    // The old source leaves its group together with this player. The new one is then taken out of
    // any other group and given the player's own.
    if (oldSource && oldSource->GetSyncPlayGroup()) {
        oldSource->GetSyncPlayGroup()->RemoveSource(oldSource);
        oldSource->SetSyncPlayGroup(nullptr);
    }
    if (newSource && m_syncGroup && newSource->GetSyncPlayGroup() != m_syncGroup) {
        if (CSyncPlayGroup* other = newSource->GetSyncPlayGroup())
            other->RemoveSource(newSource);
        newSource->SetSyncPlayGroup(m_syncGroup);
    }
    // current is the key under which this binding is filed, so the old entry is erased before
    // current is overwritten. A null source leaves no entry behind.
    if (newSource != m_binding->current) {
        if (m_binding->map) {
            if (m_binding->current)
                m_binding->map->erase(m_binding->current);
            if (newSource)
                (*m_binding->map)[newSource] = m_binding;
        }
        m_binding->current = newSource;
    }
    {
        CListenerHold hold(this);
        UpdatePlayState();
    }
    if (m_listener)
        m_listener->OnSourceChanged(this);
}

bool CMediaPlayer::CanOpen(CMediaStreamSource* source) {
    // Talk and listen streams are refused, since only live, local record and device playback pass
    // IsPlayerType. In the error text -1 stands for no source at all.
    if (!source || !IsPlayerType(source->GetStreamType())) {
        GetLastErrorText() = FormatTextV(QStringLiteral("Invalid stream type %d for the media player"),
                                         source ? source->GetStreamType() : -1);
        return false;
    }
    return true;
}

bool CMediaPlayer::OnOpened(CMediaStreamSource*) {
    UpdatePlayState();
    return true;
}

void CMediaPlayer::OnClosed(CMediaStreamSource*) {
    UpdatePlayState();
}

void CMediaPlayer::Refresh() {
    if (m_listener)
        m_listener->OnRefresh(this, 0);
}

void CMediaPlayer::OnSourceEvent(int code, void* data) {
    CMediaStreamSource* source = GetSource();
    switch (code) {
    case kSourcePlayState:
        if (m_soundOn && source) {
            // Sound is heard only at normal play; the flag stays so that it comes back at 1.0.
            if (source->GetPlayStateId() == kStatePlaying && source->GetSpeed() == 1.0f)
                SoundOn();
            else
                SoundOff();
        }
        UpdatePlayState();
        break;
    case kSourceResumed:
    case kSourceSyncLost:
    case kSourceSyncRegained:
        UpdatePlayState();
        break;
    case kSourceTime:
        if (m_listener)
            m_listener->OnTimeChanged(this);
        break;
    case kSourceNoData:
        if (m_listener)
            m_listener->OnNoData(this);
        break;
    case kSourceEnd:
        // The player is stopped before the listener hears of the end, so a listener that reacts by
        // opening or playing something finds it already closed. The beginning and a read error
        // follow the same order.
        Stop();
        if (m_listener)
            m_listener->OnEndReached(this);
        break;
    case kSourceBeginning:
        Stop();
        if (m_listener)
            m_listener->OnBeginReached(this);
        break;
    case kSourceReadError:
        // A local stream that cannot be read any more; its text is in the last-error text. The
        // listener hears it as an interruption so that its pane can show the text.
        Stop();
        if (m_listener)
            m_listener->OnInterrupted(this);
        break;
    case kSourceInterrupted:
        // With a resume mark the source stays open through the interruption, and kSourceResumed
        // later refreshes the state. Without one there is nothing to wait for and the player
        // stops.
        if (source && !source->HasResumeMark())
            Stop();
        if (m_listener)
            m_listener->OnInterrupted(this);
        break;
    case kSourceReplaced:
        Stop();
        // For this event data carries the new source. It is opened at speed 1.0, whatever the
        // speed was before.
        OpenStream(static_cast<CMediaStreamSource*>(data), 1.0f);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------------
// Play control

bool CMediaPlayer::OpenStream(CMediaStreamSource* source, float speed) {
    // A different source replaces the present one: close, set, open, then a single
    // OnSourceChanged. That call is made even when the opening failed, because the source has
    // changed all the same; only a refused SetSource returns without it. A null source detaches
    // the old one and gives false.
    if (source != GetOwnSource()) {
        bool opened = false;
        {
            CListenerHold hold(this);
            Close();
            if (SetSource(source))
                opened = source ? OpenCurrentSource(kEventPlay, speed, nullptr) : false;
            else
                return false;
        }
        if (m_listener)
            m_listener->OnSourceChanged(this);
        return opened;
    }
    if (IsOpen())
        return true;
    return OpenCurrentSource(kEventPlay, speed, nullptr);
}

bool CMediaPlayer::OpenCurrentSource(int mode, float speed, const COleDateTime* start) {
    // The speed asked for counts only outside a running group. Inside one the group's values
    // replace it, with 1.0 when there is no reference source.
    if (!GetSource())
        return false;
    // A member of a running group joins in the reference's mode and at its speed.
    if (IsInSyncGroup()) {
        mode = m_syncGroup->GetReferencePlayMode();
        CMediaStreamSource* reference = m_syncGroup->GetReferenceSource();
        speed = reference ? reference->GetSpeed() : 1.0f;
    }
    return Open(mode, speed, start);
}

void CMediaPlayer::CloseStream() {
    if (!GetOwnSource())
        return;
    {
        CListenerHold hold(this);
        Close();
        SetSource(nullptr);
    }
    if (m_listener)
        m_listener->OnSourceChanged(this);
}

const COleDateTime& CMediaPlayer::GetPlayTime() const {
    // Static because the function returns a reference, which must stay valid after the return.
    static const COleDateTime empty;
    CMediaStreamSource* source = GetSource();
    return source ? source->GetPosition() : empty;
}

bool CMediaPlayer::Play() {
    if (IsGroupForwarding()) {
        m_syncGroup->PlayAll();
        return true;
    }
    if (m_playState == kPlayerClosed)
        return false;
    // A stopped player still has its source, so Play opens it again at 1.0. From pause or stepping
    // only the play mode changes.
    if (m_playState == kPlayerStopped)
        return OpenCurrentSource(kEventPlay, 1.0f, nullptr);
    // No null test is needed: OnSourceChanged runs UpdatePlayState, which gives kPlayerClosed
    // without a source, and that case has returned above.
    return GetSource()->SetPlayMode(this, kEventPlay);
}

bool CMediaPlayer::Pause() {
    if (IsGroupForwarding()) {
        m_syncGroup->PauseAll();
        return true;
    }
    if (m_playState == kPlayerStopped || m_playState == kPlayerClosed)
        return false;
    return GetSource()->SetPlayMode(this, kEventPause);
}

// Acts on this player alone. OnSourceEvent uses it, so a member that reaches its end does not send
// StopAll; StopWithGroup is the variant that passes the command to a forwarding group. An already
// stopped player answers true, a closed one false.
bool CMediaPlayer::Stop() {
    if (m_playState == kPlayerStopped)
        return true;
    if (m_playState == kPlayerClosed)
        return false;
    Close();
    return true;
}

bool CMediaPlayer::StopWithGroup() {
    if (IsGroupForwarding()) {
        m_syncGroup->StopAll();
        return true;
    }
    return Stop();
}

bool CMediaPlayer::StepForward() {
    if (IsGroupForwarding()) {
        m_syncGroup->StepAll();
        return true;
    }
    if (m_playState == kPlayerStopped || m_playState == kPlayerClosed)
        return false;
    return GetSource()->SetPlayMode(this, kEventFrameForward);
}

bool CMediaPlayer::StepBackward() {
    // The test is for membership, not forwarding, and it comes before the recording test. In a
    // running group the call thus counts as done although nothing moves.
    if (IsInSyncGroup())
        return true; // a running group does not step backwards
    if (m_recording)
        return false;
    if (m_playState == kPlayerStopped || m_playState == kPlayerClosed)
        return false;
    return GetSource()->SetPlayMode(this, kEventFrameBackward);
}

bool CMediaPlayer::SetSpeed(float speed) {
    if (IsGroupForwarding())
        return m_syncGroup->SetSpeedAll(speed) != 0;
    // The mask drops the sync-lost and interrupted flags, so a player in either condition still
    // counts as playing.
    if ((m_playState & 0xFF) != kPlayerPlaying)
        return false;
    // A recording holds the player to normal speed: 2.0 is refused while it runs, 1.0 is passed
    // on.
    if (m_recording && speed != 1.0f)
        return false;
    return GetSource()->SetSpeed(this, speed);
}

bool CMediaPlayer::Seek(const COleDateTime& time) {
    if (IsGroupForwarding()) {
        m_syncGroup->SeekAll(time);
        return true;
    }
    const int state = m_playState & 0xFF;
    // This relies on the numeric order of the states: those from kPlayerPlaying to kPlayerPaused
    // can seek, those outside cannot.
    if (state < kPlayerPlaying || state > kPlayerPaused)
        return false;
    if (!GetSource()->Seek(this, time))
        return false;
    m_seekTime = time;
    if (m_listener)
        m_listener->OnSeekDone(this);
    if (m_soundOn && state == kPlayerPlaying && m_speed == 1.0f) {
        // A short silence hides the jump; the timer brings the sound back.
        SoundOff();
        CThreadContext* context = CThreadContext::GetCurrent();
        m_soundPauseTimer.callback = [](UINT, void* user) {
            static_cast<CMediaPlayer*>(user)->SoundPauseDone();
        };
        m_soundPauseTimer.user = this;
        // If no timer can be set, nothing would end the silence, so the sound comes back at once.
        if (!context || !context->GetTimerService().SetTimer(m_soundPauseTimer, kSoundPauseMs))
            SoundOn();
    }
    return true;
}

void CMediaPlayer::SoundPauseDone() {
    // The timer is killed first so that it fires once per seek. The conditions are then tested
    // again, because within the 100 ms the user may have paused, changed the speed or switched the
    // sound off.
    if (CThreadContext* context = CThreadContext::GetCurrent())
        context->GetTimerService().KillTimer(m_soundPauseTimer);
    CMediaStreamSource* source = GetSource();
    if (m_soundOn && source && source->GetPlayStateId() == kStatePlaying && source->GetSpeed() == 1.0f)
        SoundOn();
}

// ---------------------------------------------------------------------------------------------------
// Operations offered now

bool CMediaPlayer::IsOperationEnabled(int op) {
    CMediaStreamSource* source = GetSource();
    if (!source)
        return false;
    // Numbers outside the known range are not judged and count as enabled, provided there is a
    // source.
    if (op < 0 || op > kPlayerOpCaptureVolume + 2)
        return true;
    const bool live = source->GetStreamType() == kStreamLive;
    const bool hasAudio = source->GetStreamInfo().hasAudio != 0;
    if ((op == kPlayerOpListen || op == kPlayerOpTalk) && !live)
        return false;
    if ((op == kPlayerOpSound || (op == kPlayerOpVolume && !live)) && !hasAudio)
        return false;
    if (op == 14 || op == 15)
        return false;

    if (op == kPlayerOpListen && !(ChannelCaps(source) & kCapsListen))
        return false;
    if (op == kPlayerOpTalk && !(ChannelCaps(source) & kCapsTalk))
        return false;

    // The table is indexed with op itself, so it relies on kPlayerOpPlay being 0 and on the
    // operations being numbered in exactly this order. A new play operation needs its event at the
    // matching place.
    static const int kEvents[] = {kEventPlay,  kEventPause,        kEventStop,
                                  kEventSpeed, kEventFrameForward, kEventFrameBackward};
    if (op >= kPlayerOpPlay && op <= kPlayerOpFrameReverse && !source->CanChangePlayState(this, kEvents[op]))
        return false;
    // Seeking moves the source itself, so it is offered only to the source's master, and only
    // while the play state is a stable one.
    if (op == kPlayerOpSeek) {
        const CTransState* state = source->GetPlayState();
        if (!source->IsOpened() || source->GetMaster() != this || !state || !state->IsStable())
            return false;
    }

    // Starting a recording, listen or talk needs a device that delivers. One that already runs
    // skips this test, so the user can still switch it off after the device has gone silent.
    if ((op == kPlayerOpRecord && !m_recording) || (op == kPlayerOpListen && !m_listening) ||
        (op == kPlayerOpTalk && !m_talking)) {
        if (!source->IsDeviceDelivering())
            return false;
    }
    if ((op == kPlayerOpSnapshot || op == kPlayerOpSound || op == kPlayerOpVolume) && !IsOpen())
        return false;

    const int state = m_playState & 0xFF;
    const bool normalPlay = state == kPlayerPlaying && m_speed == 1.0f;
    switch (op) {
    case kPlayerOpSpeed:
    case kPlayerOpSeek:
        return !m_recording;
    case kPlayerOpFrameReverse:
        return !m_recording && !IsInSyncGroup();
    case kPlayerOpRecord:
        return state == kPlayerStepping || normalPlay;
    case kPlayerOpSound:
        return normalPlay;
    case kPlayerOpVolume:
        // On a live source the volume belongs to talk or listen, so one of them must be on. On a
        // recording it belongs to the sound, which must be on and audible, that is, at normal
        // play.
        return live ? (m_listening || m_talking) : (m_soundOn && normalPlay);
    case kPlayerOpCaptureVolume:
        return m_talking;
    default:
        return true;
    }
}

// ---------------------------------------------------------------------------------------------------
// Manual recording

void CMediaPlayer::WriteRecordLog(bool remote, const QString& path) {
    CMediaStreamSource* source = GetSource();
    const QString format =
        AppText(remote ? "ID_string_log_rerecord_remote_rec" : "ID_string_log_rerecord_local_rec");
    COperateLogWriter::GetInstance().WriteOperateLog(source ? source->GetChannel() : nullptr, nullptr, format,
                                                     GetPlayTime().Format("%y-%m-%d %H:%M:%S"), path);
}

bool CMediaPlayer::StartRecord() {
    if (m_recording)
        return true;
    CMediaStreamSource* source = GetSource();
    if (!source)
        return false;
    // A live recording is a task of the channel, run by CRecordManager; a playback stream is
    // copied by this pane's own recorder. StopRecord has to tell the two apart again.
    if (source->GetStreamType() == kStreamLive) {
        CChannel* channel = source->GetChannel();
        COperateLogGuard log("ID_string_log_start_record", channel);
        log.m_appendLastError = 1;
        if (!CRecordManager::GetInstance().StartRecord(channel))
            return false;
        log.m_succeeded = 1;
        // The task may end without us: follow the channel's mark.
        if (CThreadContext* context = CThreadContext::GetCurrent())
            m_recordWatch.Subscribe(&context->GetReceiverList(kDeviceMessageClass));
    } else {
        if (!m_recorder)
            return false;
        // A copy of what the pane plays, named for the channel and the position it starts from, in
        // the folder of downloaded records. The frames of a playback stream carry their own audio:
        // the recorder starts alone.
        m_recorder->SetSecondSource(nullptr);
        m_recorder->SetPath(MakePlaybackRecordPath(source->GetChannel(), GetPlayTime()));
        m_recorder->MakeNextPath(GetPlayTime(), FALSE);
        m_recorder->SetFixedPath(true);
        if (!m_recorder->AttachToMaster(this))
            return false;
        // A failed start also undoes the attachment, so the recorder does not stay bound to this
        // player.
        if (!m_recorder->StartRecording(FALSE)) {
            m_recorder->DetachFromMaster();
            return false;
        }
        QString path;
        m_recorder->GetCurrentPath(&path);
        WriteRecordLog(source->GetStreamType() == kStreamDevicePlayback, path);
    }
    m_recording = true;
    if (m_listener)
        m_listener->OnRecordStateChanged(this);
    return true;
}

// Records any stream with the pane's own recorder to the path given, a live one included;
// CRecordManager is not involved.
bool CMediaPlayer::StartRecordToFile(const QString& path) {
    if (!m_recorder)
        return false;
    CMediaStreamSource* source = GetSource();
    if (!source)
        return false;
    CDevice* device = source->GetDevice();
    CChannel* channel = source->GetChannel();
    // The channel's listen source goes in as the second source. Without a device or channel null
    // is set, which also removes one left over from an earlier recording.
    m_recorder->SetSecondSource(device && channel ? device->GetListenSource(channel->GetChannelNo())
                                                  : nullptr);
    m_recorder->SetPath(path);
    m_recorder->SetFixedPath(true);
    if (!m_recorder->AttachToMaster(this))
        return false;
    if (!m_recorder->StartRecording(FALSE)) {
        m_recorder->DetachFromMaster();
        return false;
    }
    m_recording = true;
    if (m_listener)
        m_listener->OnRecordStateChanged(this);
    const int type = source->GetStreamType();
    if (type == kStreamDevicePlayback || type == kStreamLocalRecord)
        WriteRecordLog(type == kStreamDevicePlayback, path);
    return true;
}

void CMediaPlayer::StopRecord() {
    CMediaStreamSource* source = GetSource();
    if (!source || !m_recording)
        return;
    // The recorder is asked before the stream type, because StartRecordToFile may be using it on a
    // live source. Only when it is idle does a live source mean a task of CRecordManager.
    if (m_recorder && m_recorder->IsRecording()) {
        m_recorder->StopRecording();
        m_recorder->DetachFromMaster();
        m_recorder->SetSecondSource(nullptr);
    } else if (source->GetStreamType() == kStreamLive) {
        // The watch ends before the task does. Otherwise the cleared channel mark could come back
        // through OnRecordBitCleared and report the end a second time.
        m_recordWatch.Unsubscribe();
        CRecordManager::GetInstance().StopRecord(source->GetChannel());
        WriteLog(source->GetChannel(), "ID_String_log_stop_record");
    }
    EndRecordingFlag();
}

void CMediaPlayer::EndRecordingFlag() {
    // Needed here as well, because OnRecordBitCleared arrives without passing through StopRecord.
    m_recordWatch.Unsubscribe();
    m_recording = false;
    if (m_listener)
        m_listener->OnRecordStateChanged(this);
}

void CMediaPlayer::CRecordBitWatch::OnDeviceMessage(const CDeviceMessage& message) {
    // The mask only says that the recording bit changed. The start of a recording arrives here
    // too, so the state word is read below, and only a bit that is now clear ends the recording.
    if (message.m_kind != CDeviceMessage::kChannelStateChanged || !(message.m_stateMask & kChannelRecording))
        return;
    CMediaStreamSource* source = m_player->GetSource();
    if (!source || message.m_channel != source->GetChannel())
        return;
    if (!(message.m_channel->GetStateWord() & kChannelRecording))
        m_player->OnRecordBitCleared();
}

// The channel's recording has already ended, so CRecordManager is not called; only the player's
// own flag, the watch and the listener are brought into line.
void CMediaPlayer::OnRecordBitCleared() {
    if (!m_recording)
        return;
    EndRecordingFlag();
}

// ---------------------------------------------------------------------------------------------------
// Snapshot

QString CMediaPlayer::MakeSnapshotPath(const QString& folder, const QString& displayName,
                                       const COleDateTime& time) {
    QString base = folder;
    // An empty folder gets no slash, which keeps the result a relative path instead of one at the
    // root.
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    base += QString::asprintf("%s-%d%02d%02d%02d%02d%02d", SafeFileName(displayName).toUtf8().constData(),
                              time.GetYear(), time.GetMonth(), time.GetDay(), time.GetHour(),
                              time.GetMinute(), time.GetSecond());
    QString path = base + QStringLiteral(".bmp");
    // Two snapshots within one second share the same base name. A number is added until a free
    // name is found: base.bmp, then base_1.bmp, then base_2.bmp.
    for (int n = 1; QFileInfo::exists(path); ++n)
        path = base + QStringLiteral("_%1.bmp").arg(n);
    return path;
}

bool CMediaPlayer::TakeSnapshot() {
    CMediaStreamSource* source = GetSource();
    if (!source || !IsOpen())
        return false;
    CChannel* channel = source->GetChannel();
    COperateLogGuard log("ID_string_log_snapshot", channel);
    const QString folder = CSystemSettings::GetInstance().m_pictureDirectory;
    if (!QFileInfo(folder).isDir())
        CreateDirectoryRecursive(folder);
    const QString path =
        MakeSnapshotPath(folder, channel ? channel->GetDisplayName() : QString(), GetPlayTime());
    const bool ok = SaveSnapshotToFile(path);
    log.m_succeeded = ok ? 1 : 0;
    return ok;
}

// ---------------------------------------------------------------------------------------------------
// Talk, listen, sound

bool CMediaPlayer::StartTalk() {
    // The other player's talk ends before this player's own conditions are tested, so it stays
    // ended even if talk cannot start here.
    if (g_talkingPlayer && g_talkingPlayer != this)
        g_talkingPlayer->StopTalk();
    if (m_talking)
        return true;
    CMediaStreamSource* source = GetSource();
    if (!source || !IsOpen() || !(ChannelCaps(source) & kCapsTalk))
        return false;
    // Talk and listen exclude each other. The earlier state is kept so that the message below also
    // goes out when listen was stopped but talk then failed to start.
    const bool wasListening = m_listening;
    {
        CListenerHold hold(this);
        StopListen();
    }
    {
        COperateLogGuard log("ID_string_log_start_talkback", source->GetChannel());
        log.m_appendLastError = 1;
        if (StartTalkAudio()) {
            m_talking = true;
            g_talkingPlayer = this;
            log.m_succeeded = 1;
        }
    }
    if ((wasListening || m_talking) && m_listener)
        m_listener->OnAudioStateChanged(this);
    return m_talking;
}

bool CMediaPlayer::StartListen() {
    if (m_listening)
        return true;
    CMediaStreamSource* source = GetSource();
    if (!source || !IsOpen() || !(ChannelCaps(source) & kCapsListen))
        return false;
    // The mirror of StartTalk: talk is ended first, and its end is reported even if listen does
    // not start.
    const bool wasTalking = m_talking;
    {
        CListenerHold hold(this);
        StopTalk();
    }
    {
        COperateLogGuard log("ID_string_log_start_listen", source->GetChannel());
        log.m_appendLastError = 1;
        if (StartListenAudio()) {
            m_listening = true;
            log.m_succeeded = 1;
        }
    }
    if ((wasTalking || m_listening) && m_listener)
        m_listener->OnAudioStateChanged(this);
    return m_listening;
}

void CMediaPlayer::StopTalk() {
    if (!m_talking)
        return;
    StopTalkAudio();
    m_talking = false;
    if (g_talkingPlayer == this)
        g_talkingPlayer = nullptr;
    CMediaStreamSource* source = GetSource();
    WriteLog(source ? source->GetChannel() : nullptr, "ID_string_log_stop_talkback");
    if (m_listener)
        m_listener->OnAudioStateChanged(this);
}

void CMediaPlayer::StopListen() {
    if (!m_listening)
        return;
    StopListenAudio();
    m_listening = false;
    CMediaStreamSource* source = GetSource();
    WriteLog(source ? source->GetChannel() : nullptr, "ID_string_log_stop_listen");
    if (m_listener)
        m_listener->OnAudioStateChanged(this);
}

// m_soundOn is the user's wish, while SoundOn and SoundOff switch the actual output. The two
// differ during a pause, at other speeds and in the short silence after a seek.
bool CMediaPlayer::StartSound() {
    if (m_soundOn)
        return true;
    if (!SoundOn())
        return false;
    m_soundOn = true;
    if (m_listener)
        m_listener->OnAudioStateChanged(this);
    return true;
}

void CMediaPlayer::StopSound() {
    if (!m_soundOn)
        return;
    SoundOff();
    m_soundOn = false;
    if (m_listener)
        m_listener->OnAudioStateChanged(this);
}

bool CMediaPlayer::SetMute(bool mute) {
    if (!m_soundOn && !m_listening && !m_talking)
        return true;
    // The output comes first, then the microphone. Each flag is stored only after its own call
    // succeeded, so a false result can mean that the output has already been switched.
    if (!MuteOutput(mute))
        return false;
    m_outputMuted = mute;
    if (m_talking) {
        if (!MuteTalk(mute))
            return false;
        m_talkMuted = mute;
    }
    return true;
}

void CMediaPlayer::SetSyncPlayGroup(CSyncPlayGroup* group) {
    // Kept even without a source, because OnSourceChanged hands it to the next one. A null group
    // takes the present source out of its group.
    m_syncGroup = group;
    CMediaStreamSource* source = GetSource();
    if (!source || source->GetSyncPlayGroup() == group)
        return;
    if (CSyncPlayGroup* old = source->GetSyncPlayGroup())
        old->RemoveSource(source);
    source->SetSyncPlayGroup(group);
}

void CMediaPlayer::ComputeVideoRect(const CRect& client, CRect* out) const {
    const int width = GetPictureWidth();
    const int height = GetPictureHeight();
    // An unknown picture size fills the client area like a stretched one, which also keeps the
    // divisions below away from zero.
    if (m_stretch || width <= 0 || height <= 0) {
        *out = client;
        return;
    }
    const int clientWidth = client.Width();
    const int clientHeight = client.Height();
    // The smaller ratio wins so that the whole picture fits. A 1920x1080 picture in an 800x600
    // area gives min(0.556, 0.417), so it becomes 800x450 with left 0 and top 75. Adding 0.5
    // rounds to the nearest pixel; an odd gap of 5 puts 3 pixels at the left or top.
    const double scale = std::min(double(clientHeight) / height, double(clientWidth) / width);
    const int w = int(width * scale + 0.5);
    const int h = int(height * scale + 0.5);
    const int left = int((clientWidth - w) * 0.5 + 0.5);
    const int top = int((clientHeight - h) * 0.5 + 0.5);
    *out = CRect(left, top, left + w, top + h);
}

void CMediaPlayer::NotifyDecoderCreated() {
    if (m_listener)
        m_listener->OnDecoderCreated(this);
}

void CMediaPlayer::NotifyDecoderClosed() {
    if (m_listener)
        m_listener->OnDecoderClosed(this);
}

void CMediaPlayer::NotifyDecoderFailed() {
    if (m_listener)
        m_listener->OnDecoderFailed(this);
}
