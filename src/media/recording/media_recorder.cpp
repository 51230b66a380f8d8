#include "media/recording/media_recorder.h"

#include "app/system_settings.h"
#include "media/recording/record_manager.h"
#include "media/streams/raw_frame_parser.h"
#include "media/streams/stream_source.h"
#include "media/streams/stream_time.h"

bool CMediaRecorder::Start(BOOL splitByDay, FileClosedCallback onFileClosed, ErrorCallback onError) {
    m_onFileClosed = std::move(onFileClosed);
    m_onError = std::move(onError);
    return StartRecording(splitByDay);
}

bool CMediaRecorder::NamesFromRecordManager() const {
    const CMediaStreamSource* source = GetSource();
    return source && source->GetStreamType() == kStreamLive && source->GetChannel() && !m_fixedPath;
}

void CMediaRecorder::MakeNextPath(const COleDateTime& time, BOOL dayChanged) {
    if (!NamesFromRecordManager()) {
        CRecordFilePath::MakeNextPath(time, dayChanged);
        return;
    }
    QString path;
    CRecordManager::MakeRecordFilePath(&path, GetSource()->GetChannel(), time, dayChanged, FALSE);
    SetPath(path);
}

void CMediaRecorder::NotifyFileClosed(const QString& path, const COleDateTime& start,
                                      const COleDateTime& end) {
    if (m_onFileClosed)
        m_onFileClosed(this, path, start, end);
}

void CMediaRecorder::NotifyError(const QString& text) {
    if (m_onError)
        m_onError(this, text);
}

// ---------------------------------------------------------------------------------------------------

CQorFileRecorder::~CQorFileRecorder() {
    StopRecording();
}

QString CQorFileRecorder::GetFileFilter() const {
    return QStringLiteral("Avi Files (*.avi)|*.avi|Asf Files (*.asf)|*.asf||");
}

bool CQorFileRecorder::StartRecording(BOOL splitByDay) {
    if (IsRecording())
        return false;
    // Whole 32 KiB units of the setting, read as unsigned: the default 0x80000000 gives 2 GiB.
    const uint32_t setting = static_cast<uint32_t>(CSystemSettings::GetInstance().m_recFileSize);
    m_recorder.SetMaxFileSize(setting & ~uint32_t{32768 - 1});
    m_recorder.SetVideoFormat(GetStreamInfo());
    m_recorder.SetAudioFormat(GetAudioFormat());
    if (!m_recorder.Open(this, this, splitByDay))
        return false;
    bool ok;
    CMediaStreamReceiver* master = GetMaster();
    if (!master) {
        // The second source first: its frames alone never start a file, so a start that fails on
        // either source leaves no file behind.
        ok = OpenSecondSource(1.0f);
        if (ok && !Open(0, 1.0f, nullptr)) {
            CloseSecondSource();
            ok = false;
        }
    } else if (master->IsOpen()) {
        if (CMediaStreamSource* source = GetSource())
            source->RequestKeyFrame();
        // A player's own frames carry their audio: without a second source set it starts alone.
        ok = !GetSecondSource() || OpenSecondSource(1.0f);
    } else {
        ok = GetSource() != nullptr;
    }
    if (!ok) {
        m_recorder.Close();
        return false;
    }
    return true;
}

void CQorFileRecorder::StopRecording() {
    if (!IsRecording())
        return;
    if (!GetMaster())
        Close();
    CloseSecondSource();
    m_recorder.Close();
}

bool CQorFileRecorder::RequestNewFile() {
    m_recorder.RequestNewFile();
    return true;
}

void CQorFileRecorder::OnData(const void* frame, int length, uint32_t timeLow, uint32_t timeHigh) {
    CMediaStreamSource* source = GetSource();
    if (!source)
        return;
    // Frames of the second source are read in the main source's format too; listen payloads that do
    // not parse so are skipped.
    CRawFrameParser parser(source->GetFrameFormat(), length, frame, source->GetStreamType());
    m_recorder.SendFrame(parser, (uint64_t{timeHigh} << 32) | timeLow);
}

void CQorFileRecorder::OnNewFile(uint64_t time) {
    // The first file of a live recording is named for its first key frame.
    if (NamesFromRecordManager())
        MakeNextPath(MicrosecondsToOleDateTime(time), FALSE);
}

void CQorFileRecorder::OnError(const QString& text) {
    NotifyError(text);
}

void CQorFileRecorder::OnFileClosed(const QString& path, const COleDateTime& start, const COleDateTime& end) {
    NotifyFileClosed(path, start, end);
}
