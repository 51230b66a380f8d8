/*
 * Reads one record file through an analyser handle and turns its header into the program's own
 * types. Open starts the analyser, keeps a raw copy of the header and decides whether a file
 * without an index is repaired first. The info getters decode that copy afresh on each call, while
 * the frame reads go straight to the analyser and hand its result back unchanged. Both need a
 * successful Open before them and answer SCRUTEL_ERR_NOT_STARTED otherwise; only GetCreateTime
 * works without that check.
 */
#include "media/recording/qor_file_reader.h"

#include "media/recording/record_recovery.h"
#include "media/streams/stream_time.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_file_header.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>

namespace {

// Without an application object the answer is false, so such a process repairs the file in place.
bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

QorFileHeader Parsed(const uint8_t* raw) {
    QorFileHeader header;
    header.Read(raw);
    return header;
}

} // namespace

int QorFileReader::Open(const QString& path) {
    Close();
    const QByteArray utf8 = path.toUtf8();
    auto start = [&] {
        const int result = QorFileAnalyse_start(m_analyser, utf8.constData());
        if (result < 0) {
            return result;
        }
        // Copied only after a successful start: after a failed one m_header still holds what an
        // earlier file left there.
        QorFileAnalyse_getFileHeaderInfo(m_analyser, m_header);
        m_started = true;
        return 0;
    };
    // The result is tested before the header for that reason. A failed start does not end Open: a
    // missing index may be the cause, and the checks below find out.
    const int result = start();
    // An indexed file, the common case, is opened once.
    if (result >= 0 && Parsed(m_header).indexOffset != 0) {
        return result;
    }
    // Preset to 1, so a call that leaves it untouched counts as indexed and leads to no repair.
    int hasIndex = 1;
    if (QorFile_getFileInfo(utf8.constData(), nullptr, nullptr, &hasIndex) != 0 || hasIndex != 0) {
        return result;
    }
    // Repair reads the whole file for its digest: never on the UI thread. A file a recorder still
    // writes is locked, is not repaired, and reads frame by frame as it stands.
    if (OnUiThread()) {
        if (CRecordRecovery::Submit(path)) {
            Close();
            return kBeingRepaired;
        }
        // The worker did not take the file, so the first start's outcome stands; if that
        // succeeded, the file stays open without an index.
        return result;
    }
    // The analyser lets go of the file before the repair changes it. The repair's own result is
    // not looked at: the second start decides, and it also fetches the header anew.
    Close();
    QorFile_repairFile(utf8.constData(), nullptr);
    return start();
}

void QorFileReader::Close() {
    if (m_started) {
        QorFileAnalyse_stop(m_analyser);
        m_started = false;
    }
}

// The destructor does not do this, so the owner must call it. The handle is gone afterwards and
// the reader cannot be opened again.
void QorFileReader::Release() {
    Close();
    QorFileAnalyse_destory(m_analyser);
    m_analyser = nullptr;
}

int QorFileReader::GetInfo(QorFileInfo* info) const {
    if (!m_started) {
        return SCRUTEL_ERR_NOT_STARTED;
    }
    if (!info) {
        return SCRUTEL_ERR_NULL_ARGUMENT;
    }
    const QorFileHeader h = Parsed(m_header);
    *info = QorFileInfo{};
    info->createTime.wYear = h.date.year;
    // The header counts months from 0, SYSTEMTIME from 1: a stored 11 becomes December, 12.
    info->createTime.wMonth = static_cast<WORD>(h.date.month + 1);
    info->createTime.wDay = h.date.day;
    info->createTime.wHour = h.date.hour;
    info->createTime.wMinute = h.date.minute;
    info->createTime.wSecond = h.date.second;
    info->createTime.wMilliseconds = h.date.millisecond;
    // Whole seconds, the rest dropped: 61999 ms gives 61.
    info->durationSeconds = h.duration / 1000;
    info->durationMs = h.duration;
    info->fileLength = h.fileLength;
    info->seekable = QorFileAnalyse_isSeekable(m_analyser);
    info->constant = 1;
    info->firstTimestamp = h.firstTimestamp;
    info->lastTimestamp = h.lastTimestamp;
    info->version = h.version;
    info->frameFormat = h.version == QorFileHeader::kVersion32 ? kFrameFormatDevice : kFrameFormatRecord;
    return 0;
}

COleDateTime QorFileReader::GetCreateTime() const {
    const QorFileHeader h = Parsed(m_header);
    SYSTEMTIME t;
    t.wYear = h.date.year;
    t.wMonth = static_cast<WORD>(h.date.month + 1);
    t.wDay = h.date.day;
    t.wHour = h.date.hour;
    t.wMinute = h.date.minute;
    t.wSecond = h.date.second;
    t.wMilliseconds = h.date.millisecond;
    COleDateTime time = MicrosecondsToOleDateTime(SystemTimeToMicroseconds(t));
    // Judged by the header's own fields, not by the converted time, so a header without a usable
    // month or day yields a time marked invalid.
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > 31) {
        time.SetStatus(COleDateTime::invalid);
    }
    return time;
}

int QorFileReader::GetVideoInfo(StreamInfo* info) const {
    if (!m_started) {
        return SCRUTEL_ERR_NOT_STARTED;
    }
    if (!info) {
        return SCRUTEL_ERR_NULL_ARGUMENT;
    }
    const QorFileHeader h = Parsed(m_header);
    SizeToResolution(static_cast<int>(h.videoHeight), info, static_cast<int>(h.videoWidth));
    info->reserved1 = 0;
    // The header's numbering is the reverse of the program's: 1 becomes 2, 2 becomes 1, and
    // anything else 0, no known codec.
    info->videoCodec = h.videoCodec == 1 ? 2 : h.videoCodec == 2 ? 1 : 0;
    info->hasAudio = 1;
    return 0;
}

int QorFileReader::GetAudioInfo(AudioFormat* format) const {
    if (!m_started) {
        return SCRUTEL_ERR_NOT_STARTED;
    }
    if (!format) {
        return SCRUTEL_ERR_NULL_ARGUMENT;
    }
    const QorFileHeader h = Parsed(m_header);
    format->channels = static_cast<int32_t>(h.audioChannels);
    format->sampleRate = static_cast<int32_t>(h.audioSampleRate);
    format->bitsPerSample = static_cast<int32_t>(h.audioBitsPerSample);
    format->bitRate = static_cast<int32_t>(h.audioBitRate);
    format->codec = RecordAudioCodecToCodec(static_cast<int>(h.audioCodec));
    format->amrWideBand = 0;
    return 0;
}

int QorFileReader::ReadFirstIFrame(void* buffer, int capacity) {
    return m_started ? QorFileAnalyse_getFirstIFrame(m_analyser, buffer, capacity) : SCRUTEL_ERR_NOT_STARTED;
}

int QorFileReader::ReadFinalIFrame(void* buffer, int capacity) {
    return m_started ? QorFileAnalyse_getFinalIFrame(m_analyser, buffer, capacity) : SCRUTEL_ERR_NOT_STARTED;
}

int QorFileReader::ReadNextFrame(void* buffer, int capacity) {
    return m_started ? QorFileAnalyse_getNextFrame(m_analyser, buffer, capacity) : SCRUTEL_ERR_NOT_STARTED;
}

int QorFileReader::ReadNextIFrame(void* buffer, int capacity) {
    return m_started ? QorFileAnalyse_getNextIFrame(m_analyser, buffer, capacity) : SCRUTEL_ERR_NOT_STARTED;
}

int QorFileReader::ReadPrevIFrame(void* buffer, int capacity) {
    return m_started ? QorFileAnalyse_getLastIFrame(m_analyser, buffer, capacity) : SCRUTEL_ERR_NOT_STARTED;
}

int QorFileReader::ReadIFrameAtTime(const COleDateTime& time, void* buffer, int capacity) {
    if (!m_started) {
        return SCRUTEL_ERR_NOT_STARTED;
    }
    const COleDateTime start = GetCreateTime();
    if (time < start) {
        return SCRUTEL_ERR_NO_SUCH_TIME;
    }
    // A COleDateTime difference is a fraction of a day, so 10 s may come out as 9.9999; rounding
    // keeps the cast below from making it 9.
    const double seconds = std::round((time - start).GetTotalSeconds());
    // Keeps the milliseconds within 32 bits: 4294967 s gives 4294967000 and passes, 4294968 s
    // would wrap to a small offset and is refused.
    if (seconds > UINT32_MAX / 1000.0) {
        return SCRUTEL_ERR_NO_SUCH_TIME;
    }
    return QorFileAnalyse_getIFrameByTime(m_analyser, buffer, capacity,
                                          static_cast<uint32_t>(seconds) * 1000);
}
