/*
 * Copies a recording from a device into a local file by feeding the frames of an SDK play-file
 * stream to a recorder. Start sets up the state and opens the stream; OnData then passes each
 * frame through checking, time placement and writing. The frame path never ends the download
 * itself: it sets m_stopped and posts the outcome, tagged with the run number, and OnPosted calls
 * End. End stops the stream, closes the recorder, resets the context and calls back last. A handle
 * above 0 marks a running download, and bytes and percentages reach the caller through the same
 * callback as the final code.
 */
#include "media/playback/corvia20_record_download.h"

#include "app/last_error.h"
#include "media/devices/channel.h"
#include "media/streams/device_frame_header.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"
#include "platform/corvia/corvia.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <climits>
#include <cstring>

using namespace DeviceFrameHeader;

CCorvia20RecordDownload::CCorvia20RecordDownload() : CAsyncEventCallerProxy<CCorvia20RecordDownload>(this) {
    Register();
}

CCorvia20RecordDownload::~CCorvia20RecordDownload() {
    // The stream is stopped before the recorder closes, so no frame can reach a closing recorder.
    // m_ending then makes OnError return early, which keeps an error during the close from calling
    // back out of the destructor.
    if (m_handle > 0)
        SendStop();
    m_ending = true;
    m_recorder.Close();
    Unregister();
    if (m_source)
        m_source->Release();
}

bool CCorvia20RecordDownload::Start(int session, CMediaStreamSource* source, const COleDateTime& from,
                                    const COleDateTime& to, ITapeloFilePath* target, bool audioOnly,
                                    RecordDownloadCallback callback, void* user) {
    if (m_handle > 0) {
        // The running download's stream still delivers into this context.
        GetLastErrorText() = QStringLiteral("A record download is already running on this device.");
        return false;
    }
    if (!source || !target) {
        GetLastErrorText() = QStringLiteral("invalid stream source");
        return false;
    }
    // The new reference is taken before the old one is dropped, so passing the same source again
    // cannot bring its count to zero in between.
    source->AddRef();
    if (m_source)
        m_source->Release();
    m_source = source;
    m_callback = callback;
    m_user = user;
    m_target = target;
    m_audioOnly = audioOnly;
    m_audioSeen = false;
    m_recorderOpen = false;
    m_lastPercent = -1;
    m_stopped = false;
    m_reportedBytes = 0;
    m_fileBytes = 0;
    m_channel = source->GetChannel() ? source->GetChannel()->GetChannelNo() : 0;
    m_frameFormat = source->GetFrameFormat();
    m_cursor.Reset(from, to, source->GetSequence());
    // A post still queued from the previous download carries the old number, for example 4 when
    // m_run is now 5, and OnPosted drops it.
    ++m_run;

    CORVIA_PLAYFILE_REQUEST request{};
    request.channel = m_channel;
    request.start = uint32_t(OleDateTimeToTime64NoDst(from));
    request.end = uint32_t(OleDateTimeToTime64NoDst(to));
    const int handle = CORVIA_StartPlayFile(session, &request, &CCorvia20RecordDownload::OnData, this, 0);
    // The failure is told by the return value alone: the reset clears the callback without calling
    // it and releases the source taken above.
    if (handle <= 0) {
        GetLastErrorText() = QString::asprintf("CORVIA_StartPlayFile() return code:%d", handle);
        ResetContext();
        return false;
    }
    m_handle = handle;
    return true;
}

void CCorvia20RecordDownload::Stop() {
    if (m_handle > 0)
        End(kDownloadCancelled);
}

void CCorvia20RecordDownload::OnStreamEnd(int handle) {
    // The handle is compared so that a late event of an earlier stream cannot end the download
    // running now.
    if (handle > 0 && handle == m_handle)
        End(kDownloadFinished);
}

void CCorvia20RecordDownload::OnStreamLost(int handle) {
    if (handle > 0 && handle == m_handle)
        OnConnectionLost();
}

void CCorvia20RecordDownload::OnConnectionLost() {
    if (m_handle > 0)
        End(m_audioOnly && !m_audioSeen ? kDownloadNoAudio : kDownloadFailed);
}

void CCorvia20RecordDownload::OnFileClosed(const QString& path, const COleDateTime&, const COleDateTime&) {
    // Sizes add up over every file closed during the download; End compares the sum with the bytes
    // already reported.
    m_fileBytes += QFileInfo(path).size();
}

void CCorvia20RecordDownload::OnError(const QString&) {
    // While End closes the recorder the handle is still above 0, so m_ending is what stops an
    // error from entering End again.
    if (m_ending || m_handle <= 0)
        return;
    End(m_audioOnly && !m_audioSeen ? kDownloadNoAudio : kDownloadFailed);
}

int CCorvia20RecordDownload::OnData(int, int, uint8_t* frame, int length, int, int, int, void* user) {
    auto* download = static_cast<CCorvia20RecordDownload*>(user);
    if (download && frame && length > 0)
        download->HandleFrame(frame, length);
    return 0;
}

// Runs for each frame of the stream. A frame whose header is not recognised, or whose stated total
// differs from the received length, is dropped without ending the download.
void CCorvia20RecordDownload::HandleFrame(uint8_t* frame, int length) {
    if (m_stopped)
        return;
    const int headerSize = HeaderSize(frame, size_t(length));
    Lengths lengths{};
    if (headerSize == 0 || !ReadLengths(frame, size_t(length), headerSize, &lengths) ||
        lengths.total != uint64_t(length))
        return;
    uint64_t ms = 0;
    if (headerSize == kSize24) {
        // The device sends UTC; the recording and its file are on the local clock.
        ms = DeviceUtcToLocalMilliseconds(ReadU64(frame));
        // The local time is written back into the frame before the parser is built, so the parser
        // and the recorder see the converted value.
        WriteU64(frame, ms);
    } else {
        ms = ReadU32(frame);
    }
    CRawFrameParser parser(m_frameFormat, length, frame, kStreamDevicePlayback);
    const int type = parser.Active().GetFrameType();
    if (type == kFrameNone)
        return;
    // A frame without payload marks the end of the recording. m_stopped turns away later frames
    // while the posted finish waits for its turn.
    if (type == kFrameNoPayload) {
        Progress(100);
        m_stopped = true;
        PostEnd(kPostFinish);
        return;
    }
    const bool key = type == kFrameKey;
    uint64_t absolute = 0;
    // Gives the frame's time in microseconds and moves the cursor to it. A 24-byte header holds a
    // full time, so 1500 ms becomes 1500000; the shorter header has only a 32-bit counter, which
    // the cursor turns into an absolute time.
    auto place = [&] {
        if (headerSize == kSize24) {
            m_cursor.SetTime(ms * 1000);
            return ms * 1000;
        }
        return m_cursor.Advance(uint32_t(ms));
    };
    int percent = 0;
    if (!m_recorderOpen) {
        // Frames before the first key frame are dropped, since video cannot be decoded without
        // one.
        if (!key)
            return;
        StreamInfo video = m_source->GetStreamInfo();
        AudioFormat audio = m_source->GetAudioFormatA();
        parser.Active().GetVideoInfo(&video);
        parser.Active().GetAudioInfo(&audio);
        m_recorder.SetVideoFormat(video);
        m_recorder.SetAudioFormat(audio);
        if (!m_recorder.Open(m_target, this, FALSE)) {
            m_stopped = true;
            PostEnd(kPostFail);
            return;
        }
        m_recorderOpen = true;
        absolute = place();
    } else {
        // The first key frame opened the recorder. If another arrives and no audio was written in
        // between, the recording is taken to have none, and OnPosted reports kDownloadNoAudio.
        if (m_audioOnly && key && !m_audioSeen) {
            m_stopped = true;
            PostEnd(kPostFail);
            return;
        }
        absolute = place();
        // The frame has to be placed first, because the elapsed time comes from the cursor. With a
        // total of 60 seconds, a frame at 60 is still written and one at 61 finishes the download;
        // at 15 the percentage is 25.
        const int total = m_cursor.GetTotalSeconds();
        const int elapsed = m_cursor.GetElapsedSeconds();
        if (elapsed > total) {
            Progress(100);
            m_stopped = true;
            PostEnd(kPostFinish);
            return;
        }
        // A range under a second counts as one; the percentage never leaves 0 to 100.
        percent = std::clamp(int(int64_t(elapsed) * 100 / std::max(1, total)), 0, 100);
    }
    const int bytes = WriteFrame(frame, length, headerSize, absolute, ms);
    Progress(percent);
    if (bytes > 0 && m_callback) {
        m_reportedBytes += bytes;
        m_callback(kDownloadBytes, bytes, m_user);
    }
}

// Hands over the whole frame, or in audio-only mode a rebuilt frame that holds just the audio
// part. HandleFrame has already checked the lengths that are read again here.
int CCorvia20RecordDownload::WriteFrame(const uint8_t* frame, int length, int headerSize, uint64_t absolute,
                                        uint64_t ms) {
    if (!m_audioOnly) {
        CRawFrameParser parser(m_frameFormat, length, frame, kStreamDevicePlayback);
        m_recorder.SendFrame(parser, absolute);
        return length;
    }
    Lengths lengths{};
    ReadLengths(frame, size_t(length), headerSize, &lengths);
    if (lengths.audio == 0)
        return 0;
    // The audio frame gets a 16-byte header made from the received one's fields, whatever its layout.
    const size_t size = size_t(kSize16) + lengths.audio;
    // The buffer is reused between frames; 320 bytes of audio need 336 with the header.
    m_audioFrame.resize(size);
    uint8_t* out = m_audioFrame.data();
    if (headerSize == kSize24)
        WriteShortHeader(frame, 0, lengths.audio, out);
    else
        std::memcpy(out, frame, size_t(kSize16));
    // The header has room for the low 32 bits of the time only; the full time goes to the recorder
    // in absolute.
    WriteU32(out, uint32_t(ms));
    WriteU32(out + VideoLengthOffset(kSize16), 0);
    WriteU16(out + AudioLengthOffset(kSize16), lengths.audio);
    out[10] = out[11] = out[12] = 0;
    out[FlagsOffset(kSize16)] |= 1;
    // Audio lies behind the video in the received frame: with a 24-byte header and 1000 bytes of
    // video it starts at offset 1024.
    std::memcpy(out + kSize16, frame + headerSize + lengths.video, lengths.audio);
    CRawFrameParser parser(m_frameFormat, int(size), out, kStreamDevicePlayback);
    m_recorder.SendFrame(parser, absolute);
    m_audioSeen = true;
    return int(size);
}

// Calls back only when the value changes. m_lastPercent starts at -1, so the first 0 is reported
// too.
void CCorvia20RecordDownload::Progress(int percent) {
    if (percent == m_lastPercent)
        return;
    m_lastPercent = percent;
    if (m_callback)
        m_callback(kDownloadPercent, percent, m_user);
}

void CCorvia20RecordDownload::PostEnd(int what) {
    PostEvent(&CCorvia20RecordDownload::OnPosted, what, m_run, nullptr, 0);
}

void CCorvia20RecordDownload::OnPosted(int what, int run, const void*, unsigned) {
    // The download may have been cancelled or replaced while the post was queued; its outcome then
    // no longer matters.
    if (run != m_run || m_handle <= 0)
        return;
    if (what == kPostFinish)
        End(kDownloadFinished);
    else
        End(m_audioOnly && !m_audioSeen ? kDownloadNoAudio : kDownloadFailed);
}

// The order matters: the stop ends the flow of frames, the close lets OnFileClosed add the last
// size, and the callback is copied before the reset clears it. By the time the caller hears the
// code the handle is 0, so it can start another download from inside the callback.
void CCorvia20RecordDownload::End(int code) {
    if (m_ending)
        return;
    m_ending = true;
    SendStop();
    m_stopped = true;
    m_recorder.Close();
    m_recorderOpen = false;
    const RecordDownloadCallback callback = m_callback;
    void* user = m_user;
    ResetContext();
    m_ending = false;
    // The files hold headers and an index beside the frames: the count ends at what was written.
    const int64_t unreported = m_fileBytes - m_reportedBytes;
    // With 1000000 bytes reported and 1050000 in the files, a last 50000 is sent before the code.
    // The difference is negative when the files hold less than was reported.
    if (code == kDownloadFinished && callback && unreported != 0)
        callback(kDownloadBytes, int(std::clamp<int64_t>(unreported, INT_MIN, INT_MAX)), user);
    if (callback)
        callback(code, 0, user);
}

// Needs m_handle and m_channel, so it has to run before ResetContext.
void CCorvia20RecordDownload::SendStop() {
    CORVIA_PLAY_CONTROL control{};
    control.channel = m_channel;
    control.command = CORVIA_PLAY_STOP;
    // No data callback follows once the stop has returned.
    CORVIA_PlayFileControl(m_handle, &control, nullptr);
}

// The byte counts, the cursor and the run number are left alone; Start sets them for the next
// download.
void CCorvia20RecordDownload::ResetContext() {
    m_handle = 0;
    m_channel = 0;
    m_callback = nullptr;
    m_user = nullptr;
    m_target = nullptr;
    m_audioOnly = false;
    m_audioSeen = false;
    m_lastPercent = -1;
    if (m_source)
        m_source->Release();
    m_source = nullptr;
}
