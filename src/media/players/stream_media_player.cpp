/*
 * Shows a stream in the output control of a video window by feeding a libvidora decoder, whose
 * handle in m_handle is shared by nearly all the methods; a value above zero means a decoder
 * exists. CanOpen picks the way in: frames go straight from OnData to the decoder, or through the
 * frame queue to DecodeQueuedFrame, while a player with a master gets finished pictures in
 * OnDecodedFrame. Work found on a feeding or decoder thread that touches widgets or creates a
 * decoder is posted with PostOwnEvent to the UI thread. CloseDecoder undoes CreateDecoder, and its
 * steps depend on their order.
 */
#include "media/players/stream_media_player.h"

#include "app/last_error.h"
#include "app/system_settings.h"
#include "media/devices/drag_drop_record.h"
#include "media/players/stream_player_dlg.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/streams/frame_parser.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_source.h"
#include "media/streams/trans_state_graph.h"
#include "platform/vidora/vidora.h"
#include "platform/win/capture.h"
#include "ui/dialog_item.h"
#include "ui/text_format.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QWheelEvent>

#include <map>
#include <mutex>

namespace {

// Output control -> player, for the overlay's messages. UI thread only.
std::map<HWND, CStreamMediaPlayer*>& OutputMap() {
    // EnableOverlay adds an entry when it installs the filter and erases it while the output
    // control still exists, because the control's window handle is the key.
    static std::map<HWND, CStreamMediaPlayer*> map;
    return map;
}

void SetError(const QString& text) {
    GetLastErrorText() = text;
}

// Builds the key word of a mouse message by OR-ing one bit per pressed button or modifier: left
// button with Ctrl gives 0x0001 | 0x0008 = 0x0009.
DWORD MouseKeyFlags(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    DWORD flags = 0;
    if (buttons & Qt::LeftButton)
        flags |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        flags |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        flags |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        flags |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        flags |= MK_CONTROL;
    return flags;
}

// Each coordinate is narrowed to a signed 16-bit value first, so points left of or above the
// control survive: x = -5, y = 10 becomes 0x000AFFFB, and a reader must sign-extend each word.
LPARAM PointParam(const QPoint& p) {
    return MAKELPARAM(WORD(int16_t(p.x())), WORD(int16_t(p.y())));
}

// The window message a Qt input event of the output control stands for; false for other events.
bool ToWindowMessage(QEvent* event, OverlayMessage* out) {
    // lParam names the window that gains the capture, as WM_CAPTURECHANGED does.
    if (event->type() == CCaptureChangedEvent::EventType()) {
        out->message = WM_CAPTURECHANGED;
        out->lParam = LPARAM(GetWidgetHwnd(static_cast<CCaptureChangedEvent*>(event)->NewCapture()));
        return true;
    }
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        out->message = WM_MOUSEMOVE;
        out->wParam = MouseKeyFlags(e->buttons(), e->modifiers());
        out->lParam = PointParam(e->position().toPoint());
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        auto* e = static_cast<QMouseEvent*>(event);
        const bool left = e->button() == Qt::LeftButton;
        // Other buttons have no message here, so returning false lets their events go on to the
        // control without the overlay seeing them.
        if (!left && e->button() != Qt::RightButton)
            return false;
        if (event->type() == QEvent::MouseButtonPress)
            out->message = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        else if (event->type() == QEvent::MouseButtonRelease)
            out->message = left ? WM_LBUTTONUP : WM_RBUTTONUP;
        else
            out->message = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
        // For a release, buttons() no longer holds the released button, which matches the key
        // flags Windows sends with WM_LBUTTONUP and WM_RBUTTONUP.
        out->wParam = MouseKeyFlags(e->buttons(), e->modifiers());
        out->lParam = PointParam(e->position().toPoint());
        return true;
    }
    case QEvent::Wheel: {
        auto* e = static_cast<QWheelEvent*>(event);
        out->message = WM_MOUSEWHEEL;
        // The signed wheel delta goes in the high word and the key flags in the low word. One
        // notch towards the user is -120, so without keys wParam is 0xFF880000.
        out->wParam =
            (WPARAM(WORD(int16_t(e->angleDelta().y()))) << 16) | MouseKeyFlags(e->buttons(), e->modifiers());
        // WM_MOUSEWHEEL carries screen coordinates, unlike the other mouse messages, which use the
        // control's own.
        out->lParam = PointParam(e->globalPosition().toPoint());
        return true;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* e = static_cast<QKeyEvent*>(event);
        out->message = event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP;
        // Letters and digits carry their own code; anything else the platform's key code.
        const int key = e->key();
        out->wParam = key >= 0x20 && key < 0x80 ? WPARAM(key) : WPARAM(e->nativeVirtualKey());
        // Bit 30 is the previous key state of WM_KEYDOWN; it lets the overlay tell an auto-repeat
        // from the first press.
        out->lParam = e->isAutoRepeat() ? 0x40000000 : 0;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Stands for the subclassed output control: input messages go to the overlay first.
class CStreamMediaPlayer::COverlayFilter : public QObject {
public:
    explicit COverlayFilter(CStreamMediaPlayer* player) : m_player(player) {}

protected:
    // Returning true stops the event before the output control handles it. That happens only when
    // the overlay callback reports the message as handled.
    bool eventFilter(QObject*, QEvent* event) override {
        OverlayMessage message;
        if (!ToWindowMessage(event, &message))
            return false;
        return m_player->OnOutputMessage(&message);
    }

private:
    CStreamMediaPlayer* m_player;
};

// The base is constructed before m_recorder, so it may keep this pointer but must not use the
// recorder until its own constructor has finished.
CStreamMediaPlayer::CStreamMediaPlayer(MediaPlayerSourceBinding* binding,
                                       CMediaPlayerNotifyReceiver* listener)
    : CMediaPlayer(binding, listener, &m_recorder) {}

CStreamMediaPlayer::~CStreamMediaPlayer() {
    // The overrides still exist here: close the stream, the queue's worker and the decoder now.
    SetListener(nullptr);
    if (IsOpen())
        Close();
    // Usually the first of these two calls already closes the decoder through the queue's
    // callback; CloseDecoder then finds no handle and returns at once, so running both does no
    // harm.
    StopQueueAndDecoder();
    CloseDecoder();
    m_audioPlayer.StopTalkCapture();
    m_audioPlayer.Close();
    if (m_recorder.IsRecording())
        m_recorder.StopRecording();
    m_recorder.DetachFromMaster();
    // The pointer is a guarded one: if a Qt parent has already destroyed the window it reads null,
    // and deleting null does nothing.
    delete m_videoWindow.data();
}

CStreamMediaPlayer* CStreamMediaPlayer::FromOutputWindow(HWND window) {
    auto it = OutputMap().find(window);
    return it == OutputMap().end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------------
// Opening and the decoder

bool CStreamMediaPlayer::CanOpen(CMediaStreamSource* source) {
    // More than a check: it sets the feed mode for the coming stream and, for a direct feed,
    // already creates the decoder. The base's refusal comes first, so nothing is changed for a
    // source it rejects.
    if (!CMediaPlayer::CanOpen(source))
        return false;
    // A player with a master cannot create its decoder yet, because the picture size is known only
    // with the first decoded picture. Clearing m_creationPending lets that picture ask for it.
    if (GetMaster()) {
        m_feedMode = kFeedDirect;
        m_creationPending = false;
        return true;
    }
    if (source->GetFrameFormat() == kFrameFormatDevice) {
        // The decoder comes when the first frame has told the format.
        m_feedMode = kFeedQueued;
        StartFrameQueue();
        return true;
    }
    // Here the decoder must exist before the first frame, since OnData drops frames while there is
    // no handle. A failed creation therefore refuses the open, after the owner has been notified.
    m_feedMode = kFeedDirect;
    if (CreateDecoder())
        return true;
    NotifyCreationFailed();
    return false;
}

// Fills videoRect even when there is no output control to move, so callers can use the result in
// either case.
void CStreamMediaPlayer::PlaceOutputCtrl(const CRect& client, CRect* videoRect) {
    ComputeVideoRect(client, videoRect);
    if (m_videoWindow && m_videoWindow->GetOutputCtrl())
        m_videoWindow->GetOutputCtrl()->setGeometry(videoRect->left, videoRect->top, videoRect->Width(),
                                                    videoRect->Height());
}

// Creates the decoder for the current role, connects it to window, queue, callbacks and sound, and
// announces it. Each failure returns before m_handle is stored and leaves its reason in the
// last-error text; telling the owner is left to the caller.
bool CStreamMediaPlayer::CreateDecoder() {
    CMediaStreamSource* source = GetSource();
    if (!source)
        return false;
    // Makes the next directly fed frame set the picture size and refit the video, also after a
    // decoder was replaced in mid-stream.
    m_firstFrame = true;
    const AudioFormat& audio = GetAudioFormat();
    const int audioKind = audio.codec == kCodecG711A ? VIDORA_AUDIO_KIND_ALAW : VIDORA_AUDIO_KIND_CODEC;
    const int type = source->GetStreamType();
    if (type != kStreamLive && type != kStreamLocalRecord && type != kStreamDevicePlayback) {
        SetError(QStringLiteral("unsupported stream type"));
        return false;
    }
    const bool slave = GetMaster() != nullptr;
    int handle;
    // The master has already decoded the stream, so this side needs only a YUV player of the size
    // that OnDecodedFrame took from the first picture.
    if (slave) {
        handle = CreateYUV420Player(m_slaveWidth, m_slaveHeight, 0);
        if (handle <= 0) {
            SetError(FormatTextV(QStringLiteral("%s return code:%d"), QStringLiteral("CreateYUV420Player"),
                                 handle));
            return false;
        }
    } else {
        const bool queued = source->GetFrameFormat() == kFrameFormatDevice;
        // The wide-band flag shares the codec argument with the codec number, so it is added as an
        // extra bit and must not overlap the number.
        const int audioCodec = audio.codec | (audio.amrWideBand ? VIDORA_AUDIO_AMR_WIDE_BAND : 0);
        handle = CreateRq52StreamPlayer(GetStreamInfo().videoCodec, GetPictureWidth(), GetPictureHeight(),
                                        audioKind, audio.channels, audio.sampleRate, audio.bitsPerSample,
                                        audioCodec, queued ? VIDORA_FEED_QUEUED : VIDORA_FEED_DIRECT);
        if (handle <= 0) {
            SetError(FormatTextV(QStringLiteral("%s return code:%d"),
                                 QStringLiteral("CreateRq52StreamPlayer"), handle));
            return false;
        }
        // Set only once the handle exists. The flag makes this method start the worker below and
        // makes CloseDecoder stop it again.
        if (queued)
            m_feedMode |= kFeedQueueWorker;
        SetSyncPlayback(handle, source->IsPlayback() ? 1 : 0);
    }
    // From here on the feeding methods see the decoder, and posted events carrying this handle are
    // accepted as current.
    m_handle = handle;
    SetErrorCallback(handle, &CStreamMediaPlayer::OnVidoraError, this);

    if (m_videoWindow && m_videoWindow->GetOutputCtrl()) {
        CRect video;
        PlaceOutputCtrl(m_videoWindow->GetClientRect(), &video);
        SetOutputPosition(handle, m_videoWindow->GetOutputCtrl()->GetSafeHwnd(), video.left, video.top,
                          video.Width(), video.Height());
    }
    SetPlaybackRate(handle, GetSpeed());
    StartPlayback(handle);
    // The worker comes after the handle is stored and playback has started, because
    // DecodeQueuedFrame feeds whatever m_handle holds from its first frame on.
    if (m_feedMode & kFeedQueueWorker)
        GetFrameQueue().StartWorker(&CMediaStreamReceiver::QueueCallback,
                                    static_cast<CMediaStreamReceiver*>(this));

    if (TakesDecodedPictures() || m_decodedSlaveCount > 0)
        SetDecodedFrameSink(1);
    else if (m_decodeCallback)
        SetDecodeCallback(m_decodeCallback, m_decodeUser);

    // A slave receives pictures only, so there is no sound to set up for it.
    if (!slave) {
        if (source->GetStreamInfo().hasAudio) {
            if (source->IsPlayback()) {
                // The setting is tested first, so the decoder's sound is not touched when
                // recordings play silently. The sound flag records what was achieved: it stays off
                // when the decoder refuses.
                const bool on = CSystemSettings::GetInstance().m_playRecordWithAudio == 1 &&
                                EnableSoundPlay(handle, 1) >= 0;
                SetSoundFlag(on);
                if (on)
                    SetSoundPlayVolume(handle, m_streamVolume);
            } else if (IsListening() && !IsOutputMuted()) {
                // Restores the sound of a live stream whose decoder was rebuilt while the user was
                // listening; otherwise live sound waits for StartListenAudio.
                EnableSoundPlay(handle, 1);
            }
        }
    }
    NotifyDecoderCreated();
    return true;
}

// Safe to call twice, since the second call finds no handle. The stored decode callback and slave
// count are kept, so the next CreateDecoder can install them again.
void CStreamMediaPlayer::CloseDecoder() {
    const int handle = m_handle.load();
    if (handle <= 0)
        return;
    // The worker feeds this handle, so it is stopped before playback ends and the handle goes
    // away.
    if (m_feedMode & kFeedQueueWorker)
        GetFrameQueue().StopWorker();
    StopPlayback(handle);
    SetOutputPosition(handle, 0, 0, 0, 0, 0);
    // Must run while m_handle is still set, because EnableOverlay reads it to remove the draw and
    // paint callbacks. The overlay callback itself is forgotten too, so the owner has to set it
    // again for a new decoder.
    if (GetOverlayCallback() || m_overlayFilter) {
        EnableOverlay(false);
        SetOverlayCallback(nullptr, nullptr);
    }
    m_decodeInstalled = false;
    // The direct feed may be inside a call on this handle: the close waits for it, and later calls
    // on the handle are refused.
    m_handle = 0;
    ClosePlaybackSession(handle);
    NotifyDecoderClosed();
}

void CStreamMediaPlayer::NotifyCreationFailed() {
    // Whatever the role, the owner hears that no picture will come; the reason is in the last-error
    // text.
    NotifyDecoderFailed();
}

// A plain function the queue can call back during its Stop; self is the player that was passed
// along with it.
void CStreamMediaPlayer::CloseDecoderBeforeJoin(void* self) {
    static_cast<CStreamMediaPlayer*>(self)->CloseDecoderSlot();
}

void CStreamMediaPlayer::StopQueueAndDecoder() {
    GetFrameQueue().Stop(&CStreamMediaPlayer::CloseDecoderBeforeJoin, this);
    ClearQueueGeneration();
}

// On failure the queue is stopped before the owner is told, so the listener does not meet a queue
// still running without a decoder.
void CStreamMediaPlayer::CreateDecoderQueued() {
    if (CreateDecoder())
        return;
    StopQueueAndDecoder();
    NotifyCreationFailed();
}

// Follows a format change, on which DecodeQueuedFrame has ended the worker. The old decoder goes
// first, then the queue is resumed, because CreateDecoder starts a new worker on it.
void CStreamMediaPlayer::RecreateDecoder() {
    CloseDecoder();
    GetFrameQueue().Resume();
    if (CreateDecoder())
        return;
    StopQueueAndDecoder();
    NotifyCreationFailed();
}

void CStreamMediaPlayer::CloseDecoderSlot() {
    CloseDecoder();
}

void CStreamMediaPlayer::OnClosed(CMediaStreamSource*) {
    // A bit test, as the mode may also hold the worker flag. The queued feed has to stop its queue
    // along with the decoder; the direct feed has only the decoder.
    if (m_feedMode & kFeedQueued)
        StopQueueAndDecoder();
    else
        CloseDecoder();
    InvalidateVideoWindow(true, false);
    UpdatePlayState();
}

void CStreamMediaPlayer::OnSourceEvent(int code, void* data) {
    CMediaPlayer::OnSourceEvent(code, data);
    if (code == kSourcePlayState) {
        if (m_handle > 0)
            SetPlaybackRate(m_handle, GetSpeed());
    } else if (code == kSourceResumed && (m_feedMode & kFeedDirect) && IsOpen()) {
        // A direct feed gets a fresh decoder after a resume. A slave only clears the pending flag
        // and lets the next picture from the master create its decoder, at whatever size that
        // picture has.
        CloseDecoder();
        if (GetMaster())
            m_creationPending = false;
        else if (!CreateDecoder())
            NotifyCreationFailed();
    }
}

// ---------------------------------------------------------------------------------------------------
// Feeding

void CStreamMediaPlayer::OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) {
    // A slave shows the master's decoded pictures, so raw frames reaching it are ignored.
    if (GetMaster())
        return;
    if (m_feedMode & kFeedQueued) {
        EnqueueFrame(frame, length, timeLow, timeHigh);
        return;
    }
    CMediaStreamSource* source = GetSource();
    const int handle = m_handle.load();
    if (!source || handle <= 0)
        return;
    CRawFrameParser parser(source->GetFrameFormat(), length, frame, source->GetStreamType());
    IFrameParser& p = parser.Active();
    // The exchange lets exactly one frame per decoder through. The stream information is copied
    // and then completed from the frame; if the frame tells nothing, the picture size stays as it
    // was, but the refit is still posted.
    if (m_firstFrame.exchange(false)) {
        StreamInfo info = GetStreamInfo();
        if (p.GetVideoInfo(&info)) {
            const PictureSize size = ResolutionToPictureSize(info.resolution, info.standard);
            SetPictureSize(size.width, size.height);
        }
        // Widgets belong to the UI thread.
        PostOwnEvent(&CStreamMediaPlayer::OnFitEvent, handle, 0);
    }
    // A frame may hold only one of the two parts; a missing part is passed on with length 0.
    int videoLength = 0, audioLength = 0;
    const void* video = p.GetVideoData(&videoLength);
    const void* audio = p.GetAudioData(&audioLength);
    PlaybackMediaFrame(handle, static_cast<const unsigned char*>(video), video ? videoLength : 0,
                       static_cast<const unsigned char*>(audio), audio ? audioLength : 0,
                       p.GetFrameType() == kFrameKey ? 1 : 0, p.GetTimestamp());
}

// Runs on the queue's worker; 0 asks for the next frame and 1 ends the worker. The time given to
// the decoder is the due time from the queue, not the frame's own timestamp as in OnData.
int CStreamMediaPlayer::DecodeQueuedFrame(IFrameParser* parser, uint32_t dueLow, uint32_t, bool formatChanged,
                                          void*) {
    if (formatChanged)
        return 1; // the worker ends; the decoder is rebuilt on the UI thread
    CMediaStreamSource* source = GetSource();
    int videoLength = 0, audioLength = 0;
    const void* video = parser->GetVideoData(&videoLength);
    const void* audio = parser->GetAudioData(&audioLength);
    // In the queued feed, the audio part of a live stream is withheld from the decoder by giving
    // it length 0.
    if (!audio || (source && source->GetStreamType() == kStreamLive))
        audioLength = 0;
    PlaybackMediaFrame(m_handle.load(), static_cast<const unsigned char*>(video), video ? videoLength : 0,
                       static_cast<const unsigned char*>(audio), audioLength,
                       parser->GetFrameType() == kFrameKey ? 1 : 0, dueLow);
    return 0;
}

void CStreamMediaPlayer::OnFitEvent(int handle, int, const void*, unsigned) {
    // The decoder may have been replaced while the event waited. If it was posted for handle 3 and
    // handle 4 is current, it is dropped.
    if (handle == m_handle.load())
        FitVideoToWindow();
}

// ---------------------------------------------------------------------------------------------------
// Slave role: decoded pictures instead of frames

void CStreamMediaPlayer::OnAttachedToMaster(CMediaStreamReceiver*) {
    // The same starting state as the slave branch of CanOpen, for a player that gets its master
    // later.
    m_feedMode = kFeedDirect;
    m_creationPending = false;
}

// Until a decoder exists, pictures are dropped. If the first is 1280 by 720, that size is stored
// and one creation event posted; later pictures stop at the pending flag until the UI thread has
// created the handle, and from then on they are shown. A picture without information cannot start
// this, as its size is unknown.
void CStreamMediaPlayer::OnDecodedFrame(const void* data, int length, const void* pictureInfo) {
    const int handle = m_handle.load();
    if (handle > 0) {
        PlaybackYuvFrame(handle, static_cast<const unsigned char*>(data), length);
        return;
    }
    if (m_creationPending || !pictureInfo)
        return;
    const auto* info = static_cast<const DecodedPictureInfo*>(pictureInfo);
    m_slaveWidth = info->width;
    m_slaveHeight = info->height;
    m_creationPending = true;
    PostOwnEvent(&CStreamMediaPlayer::OnDecoderCreateEvent, 0, 0);
}

void CStreamMediaPlayer::OnDecoderCreateEvent(int, int, const void*, unsigned) {
    // The state may have changed while the event waited: a reattachment or a resume clears the
    // pending flag, and a decoder may already exist.
    if (!m_creationPending || m_handle > 0)
        return;
    if (!CreateDecoder()) {
        // Leaves the master on failure. The pending flag stays set, so a picture still on its way
        // does not post another attempt.
        DetachFromMaster();
        NotifyCreationFailed();
    }
}

void CStreamMediaPlayer::SetDecodedFrameSink(int count) {
    // Remembered even without a decoder; CreateDecoder installs the sink later when the count is
    // above zero.
    m_decodedSlaveCount = count;
    const int handle = m_handle.load();
    if (handle <= 0)
        return;
    // The leading colons reach the libvidora function, which the member of the same name would
    // otherwise hide.
    if (count > 0)
        ::SetDecodeCallback(handle, &CStreamMediaPlayer::ForwardSlaveFeed, this, VIDORA_DECODE_SLAVES);
    else
        ::SetDecodeCallback(handle, nullptr, nullptr, VIDORA_DECODE_SLAVES);
}

void CStreamMediaPlayer::ForwardSlaveFeed(int, const unsigned char* picture, int length, int width,
                                          int height, unsigned time, void* user) {
    // The information lives on this stack, so receivers must copy what they need before
    // DeliverDecodedFrame returns.
    DecodedPictureInfo info{width, height, time};
    static_cast<CStreamMediaPlayer*>(user)->DeliverDecodedFrame(picture, length, &info);
}

// ---------------------------------------------------------------------------------------------------
// Decoder failures seen by libvidora

void CStreamMediaPlayer::OnVidoraError(int handle, int code, void* user) {
    // Only passes the error on, with its handle, so that the failure is handled on the UI thread
    // and can be matched to the decoder it came from.
    auto* self = static_cast<CStreamMediaPlayer*>(user);
    self->PostOwnEvent(&CStreamMediaPlayer::OnDecoderErrorEvent, handle, code);
}

void CStreamMediaPlayer::OnDecoderErrorEvent(int handle, int code, const void*, unsigned) {
    if (handle != m_handle.load())
        return;
    // The text is set before the notification, so a listener can read the reason while handling
    // it.
    SetError(FormatTextV(QStringLiteral("the video stream cannot be decoded, code:%d"), code));
    NotifyDecoderFailed();
}

// ---------------------------------------------------------------------------------------------------
// Video window

bool CStreamMediaPlayer::CreateVideoWindow(QWidget* parent, const CRect& rect) {
    // One window per player: when it exists the call succeeds, and the new parent and rectangle
    // are ignored.
    if (m_videoWindow)
        return true;
    auto* window = new CStreamPlayerDlg();
    if (!window->Create(parent)) {
        delete window;
        return false;
    }
    // Stored before the move, because MoveVideoWindow works on the member.
    m_videoWindow = window;
    MoveVideoWindow(rect);
    return true;
}

void CStreamMediaPlayer::DestroyVideoWindow() {
    // The stream is closed first because the decoder draws into a control inside this window.
    CloseStream();
    delete m_videoWindow.data();
    m_videoWindow = nullptr;
}

void CStreamMediaPlayer::ShowVideoWindow(bool show) {
    if (m_videoWindow)
        m_videoWindow->setVisible(show);
}

// The rectangle is in the parent's coordinates, while the output control is placed in the window's
// own. (100, 50, 740, 530) therefore becomes the client area (0, 0, 640, 480).
void CStreamMediaPlayer::MoveVideoWindow(const CRect& rect) {
    if (m_videoWindow)
        m_videoWindow->setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    if (m_handle > 0) {
        CRect video;
        PlaceOutputCtrl(CRect(0, 0, rect.Width(), rect.Height()), &video);
    }
}

void CStreamMediaPlayer::FitVideoToWindow() {
    if (m_handle > 0 && m_videoWindow) {
        CRect video;
        PlaceOutputCtrl(m_videoWindow->GetClientRect(), &video);
    }
}

void CStreamMediaPlayer::EnableVideoWindow(bool enable) {
    if (m_videoWindow)
        m_videoWindow->setEnabled(enable);
}

void CStreamMediaPlayer::InvalidateVideoWindow(bool, bool updateNow) {
    if (!m_videoWindow)
        return;
    // repaint draws before it returns; update only schedules a paint, and several requests may be
    // merged into one.
    if (updateNow)
        m_videoWindow->repaint();
    else
        m_videoWindow->update();
}

void CStreamMediaPlayer::GetVideoWindowRect(RECT* rect) {
    if (!m_videoWindow) {
        *rect = CRect();
        return;
    }
    // The result is in screen coordinates with right and bottom just past the window: 640 by 480
    // pixels at (100, 50) give (100, 50, 740, 530).
    const QPoint topLeft = m_videoWindow->mapToGlobal(QPoint(0, 0));
    *rect = CRect(topLeft.x(), topLeft.y(), topLeft.x() + m_videoWindow->width(),
                  topLeft.y() + m_videoWindow->height());
}

// ---------------------------------------------------------------------------------------------------
// Volumes and sound

bool CStreamMediaPlayer::HasOwnSound() {
    // Chooses whom the output volume and mute methods address: the decoder when the stream carries
    // its own audio, otherwise the separate audio player. During talk it is the audio player even
    // if the stream has sound.
    CMediaStreamSource* source = GetSource();
    return !IsTalking() && source && source->GetStreamInfo().hasAudio;
}

void CStreamMediaPlayer::GetVolumeRange(int* minimum, int* maximum) {
    if (HasOwnSound()) {
        *minimum = m_streamVolumeMin;
        *maximum = m_streamVolumeMax;
    } else {
        *minimum = m_audioPlayer.GetVolumeMin();
        *maximum = m_audioPlayer.GetVolumeMax();
    }
}

int CStreamMediaPlayer::GetVolume() {
    if (HasOwnSound()) {
        int volume = m_streamVolume;
        // If the decoder cannot answer, the last known volume is returned and kept.
        if (GetSoundPlayVolume(m_handle, &volume) >= 0)
            m_streamVolume = volume;
        return m_streamVolume;
    }
    const int volume = m_audioPlayer.GetVolume();
    return volume < 0 ? 0 : volume;
}

bool CStreamMediaPlayer::SetVolume(int volume) {
    if (HasOwnSound()) {
        const int result = SetSoundPlayVolume(m_handle, volume);
        if (result < 0) {
            SetError(FormatTextV(QStringLiteral("SetSoundPlayVolume return code: %d"), result));
            return false;
        }
        // Stored only after the decoder accepted it, so the value reapplied to later decoders is
        // one that worked.
        m_streamVolume = volume;
        return true;
    }
    return m_audioPlayer.SetVolume(volume);
}

void CStreamMediaPlayer::GetCaptureVolumeRange(int* minimum, int* maximum) {
    *minimum = 0;
    *maximum = 100;
}

int CStreamMediaPlayer::GetCaptureVolume() {
    const int volume = m_audioPlayer.GetCaptureVolume();
    return volume < 0 ? 0 : volume;
}

bool CStreamMediaPlayer::SetCaptureVolume(int volume) {
    return m_audioPlayer.SetCaptureVolume(volume);
}

bool CStreamMediaPlayer::SoundOn() {
    const int result = EnableSoundPlay(m_handle, 1);
    if (result < 0) {
        SetError(FormatTextV(QStringLiteral("EnableSoundPlay return code:%d"), result));
        return false;
    }
    // Applies the remembered volume to the sound just switched on; a failure here does not make
    // the call fail.
    SetSoundPlayVolume(m_handle, m_streamVolume);
    return true;
}

void CStreamMediaPlayer::SoundOff() {
    EnableSoundPlay(m_handle, 0);
}

bool CStreamMediaPlayer::MuteOutput(bool mute) {
    if (HasOwnSound()) {
        // Muting switches the decoder's sound off and leaves m_streamVolume alone, so the level is
        // not lost.
        const int result = EnableSoundPlay(m_handle, mute ? 0 : 1);
        if (result < 0) {
            SetError(FormatTextV(QStringLiteral("EnableSoundPlay return code: %d"), result));
            return false;
        }
    } else {
        m_audioPlayer.SetMuted(mute);
    }
    return true;
}

bool CStreamMediaPlayer::MuteTalk(bool mute) {
    return m_audioPlayer.MuteTalk(mute);
}

// ---------------------------------------------------------------------------------------------------
// Talk and listen

bool CStreamMediaPlayer::StartTalkAudio() {
    CMediaStreamSource* source = GetSource();
    CDevice* device = source ? source->GetDevice() : nullptr;
    CMediaStreamSource* talk = device ? device->GetTalkSource() : nullptr;
    if (!talk)
        return false;
    // Cleared so that any text found after a failure belongs to this attempt.
    GetLastErrorText().clear();
    // The steps build on each other and stop at the first failure; the Close below then undoes
    // whatever was opened.
    if (m_audioPlayer.SetSource(talk) && m_audioPlayer.Open(kEventPlay, 1.0f, nullptr) &&
        m_audioPlayer.StartTalkCapture())
        return true;
    m_audioPlayer.Close();
    return false;
}

bool CStreamMediaPlayer::StartListenAudio() {
    CMediaStreamSource* source = GetSource();
    if (!source)
        return false;
    // With audio in the stream, listening just switches on the decoder's sound. Otherwise the
    // device's listen source for this channel is played by the audio player, which needs both a
    // device and a channel.
    if (source->GetStreamInfo().hasAudio) {
        const int result = EnableSoundPlay(m_handle, 1);
        if (result < 0) {
            SetError(FormatTextV(QStringLiteral("EnableSoundPlay return code:%d"), result));
            return false;
        }
        SetSoundPlayVolume(m_handle, m_streamVolume);
        return true;
    }
    CDevice* device = source->GetDevice();
    CChannel* channel = source->GetChannel();
    CMediaStreamSource* listen =
        device && channel ? device->GetListenSource(channel->GetChannelNo()) : nullptr;
    if (!listen)
        return false;
    // The channel's sound is played in the format its video stream announced.
    listen->GetAudioFormatA() = GetAudioFormat();
    GetLastErrorText().clear();
    if (!m_audioPlayer.SetSource(listen))
        return false;
    return m_audioPlayer.Open(kEventPlay, 1.0f, nullptr);
}

void CStreamMediaPlayer::StopTalkAudio() {
    // The reverse of the start: capture ends before the audio player it runs in is closed.
    m_audioPlayer.StopTalkCapture();
    m_audioPlayer.Close();
}

void CStreamMediaPlayer::StopListenAudio() {
    CMediaStreamSource* source = GetSource();
    // Repeats the choice made in StartListenAudio, so the path that was started is the one
    // stopped. Without a source only the audio player can still be open.
    if (source && source->GetStreamInfo().hasAudio)
        EnableSoundPlay(m_handle, 0);
    else
        m_audioPlayer.Close();
}

void CStreamMediaPlayer::OnSuspend(bool suspended) {
    m_audioPlayer.SetSuspended(suspended);
}

// ---------------------------------------------------------------------------------------------------
// Pictures and statistics

bool CStreamMediaPlayer::SaveSnapshotToFile(const QString& path) {
    // The handle is read once, so the value that was checked is the value used, even if the
    // decoder is closed in between.
    const int handle = m_handle.load();
    if (handle <= 0)
        return false;
    const int result = SaveSnapShot(handle, path.toUtf8().constData());
    if (result < 0) {
        SetError(FormatTextV(QStringLiteral("SaveSnapShot() return code: %d"), result));
        return false;
    }
    return true;
}

int CStreamMediaPlayer::GetActualFps() {
    const int handle = m_handle.load();
    const int fps = handle > 0 ? ::GetActualFps(handle) : 0;
    // A negative result is an error code of the library and is reported as 0, as is a missing
    // decoder.
    return fps < 0 ? 0 : fps;
}

int CStreamMediaPlayer::GetBitrate() {
    const int handle = m_handle.load();
    const int bitrate = handle > 0 ? GetPlaybackBitrate(handle) : 0;
    return bitrate < 0 ? 0 : bitrate;
}

bool CStreamMediaPlayer::SetDecodeCallback(PlayerDecodeCallback callback, void* user) {
    {
        // The lock covers only the two fields, which must change together, and is released before
        // the library is called, because ForwardDecoded takes the same lock.
        std::lock_guard lock(m_decodeMutex);
        m_decodeCallback = callback;
        m_decodeUser = user;
    }
    const int handle = m_handle.load();
    if (handle <= 0)
        return true; // installed when the decoder is created
    if (::SetDecodeCallback(handle, &CStreamMediaPlayer::ForwardDecoded, this, VIDORA_DECODE_OWNER) < 0) {
        // The library refused, so the stored callback is taken back; otherwise a later decoder
        // would install one the caller was told had failed.
        std::lock_guard lock(m_decodeMutex);
        m_decodeCallback = nullptr;
        m_decodeUser = nullptr;
        m_decodeInstalled = false;
        return false;
    }
    m_decodeInstalled = true;
    return true;
}

void CStreamMediaPlayer::ClearDecodeCallback() {
    if (!m_decodeCallback)
        return;
    const int handle = m_handle.load();
    // The library's callback is removed before the fields are cleared; a picture already on its
    // way then finds either the complete pair or no callback.
    if (handle > 0)
        ::SetDecodeCallback(handle, nullptr, nullptr, VIDORA_DECODE_OWNER);
    std::lock_guard lock(m_decodeMutex);
    m_decodeCallback = nullptr;
    m_decodeUser = nullptr;
    m_decodeInstalled = false;
}

void CStreamMediaPlayer::ForwardDecoded(int, const unsigned char* picture, int length, int width, int height,
                                        unsigned time, void* user) {
    auto* self = static_cast<CStreamMediaPlayer*>(user);
    // Held during the owner's call, so another thread clearing the callback waits until it has
    // returned and m_decodeUser is no longer in use.
    std::lock_guard lock(self->m_decodeMutex);
    if (self->m_decodeCallback)
        self->m_decodeCallback(self, picture, length, width, height, time, self->m_decodeUser);
}

// Switching on needs a decoder and an output control. Switching off works with either missing and
// reports success, so CloseDecoder can call it whatever is left.
bool CStreamMediaPlayer::EnableOverlay(bool on) {
    const int handle = m_handle.load();
    CVideoOutputCtrl* output = m_videoWindow ? m_videoWindow->GetOutputCtrl() : nullptr;
    if (on) {
        if (handle <= 0 || !output)
            return false;
        // The filter is installed once, but the drawing callbacks are set on each call, since they
        // belong to the current handle.
        if (!m_overlayFilter) {
            m_overlayFilter = std::make_unique<COverlayFilter>(this);
            output->installEventFilter(m_overlayFilter.get());
            OutputMap()[output->GetSafeHwnd()] = this;
        }
        SetDrawCallback(handle, &CStreamMediaPlayer::ForwardDraw, this);
        SetVideoWindowPaintCallback(handle, &CStreamMediaPlayer::ForwardPaint, this);
        return true;
    }
    if (m_overlayFilter) {
        if (output) {
            // The filter is taken off the control before it is destroyed below.
            output->removeEventFilter(m_overlayFilter.get());
            OutputMap().erase(output->GetSafeHwnd());
        }
        m_overlayFilter.reset();
    }
    if (handle > 0) {
        SetDrawCallback(handle, nullptr, nullptr);
        SetVideoWindowPaintCallback(handle, nullptr, nullptr);
    }
    return true;
}

bool CStreamMediaPlayer::OnOutputMessage(OverlayMessage* message) {
    PlayerOverlayCallback callback = GetOverlayCallback();
    if (!callback || !m_videoWindow || !m_videoWindow->GetOutputCtrl())
        return false;
    // The translation from the Qt event leaves the window open; it is filled in here. Kind 2 tells
    // the callback that it gets an input message rather than a painter, and a nonzero answer
    // consumes it.
    message->window = m_videoWindow->GetOutputCtrl()->GetSafeHwnd();
    return callback(this, 2, message, GetOverlayUser()) != 0;
}

// Called for a new picture, while ForwardPaint serves a repaint of the window. Both hand the
// library's painter on unchanged and do nothing when no overlay callback is set.
void CStreamMediaPlayer::ForwardDraw(int, void* painter, void* user) {
    auto* self = static_cast<CStreamMediaPlayer*>(user);
    if (PlayerOverlayCallback callback = self->GetOverlayCallback())
        callback(self, VIDORA_PAINT_NEW_PICTURE, painter, self->GetOverlayUser());
}

void CStreamMediaPlayer::ForwardPaint(int, void* painter, void* user) {
    auto* self = static_cast<CStreamMediaPlayer*>(user);
    if (PlayerOverlayCallback callback = self->GetOverlayCallback())
        callback(self, VIDORA_PAINT_REPAINT, painter, self->GetOverlayUser());
}
