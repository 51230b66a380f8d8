#include "media/recording/qor_recorder.h"

#include "app/utilities.h"
#include "media/streams/stream_time.h"
#include "recfile/format/qor_file_header.h"
#include "recfile/writer/tapelo.h"
#include "ui/appearance_manager.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's error text in brackets, after a blank; nothing for no error.
QString SystemReason(int error) {
    if (error == 0)
        return QString();
    char buffer[256];
    return QStringLiteral(" (") + QString::fromLocal8Bit(strerror_r(error, buffer, sizeof buffer)) +
           QLatin1Char(')');
}

// A failure the user reads: the text of the language's key, the path it is about (if any) and the
// system's error text. error is taken before the lookup, which may change errno.
QString FailureText(const char* key, const QString& path, int error) {
    QString text = AppText(key);
    if (!path.isEmpty())
        text += QLatin1Char(' ') + path;
    return text + SystemReason(error);
}

// A file in the folder that no one else sees; a file system without unnamed files gets a named one
// beside the recording, under a name no recording has, unlinked at once.
int CreateProbeFile(const QByteArray& folder, const QByteArray& named) {
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR))
        return fd;
    const int namedFd = ::open(named.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (namedFd >= 0)
        ::unlink(named.constData());
    return namedFd;
}

bool WriteAll(int fd, const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (length > 0) {
        const ssize_t n = ::write(fd, bytes, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace

bool CQorRecorder::TryFilePath(const QString& path, QString* error) {
    const QString folder = QFileInfo(path).path();
    QStringList made;
    QString failed;
    QString reason;
    if (!CreateDirectoryRecursive(folder, &made, &failed)) {
        // Named is the folder that could not be made: the one in the way may be a parent of the file's.
        reason = FailureText("ID_string_create_record_folder_failed", failed, errno);
    } else {
        const int fd = CreateProbeFile(folder.toUtf8(), (path + QStringLiteral(".probe")).toUtf8());
        const uint8_t header[QorFileHeader::kSize] = {};
        // A probe name left by a crash proves nothing either way: the start goes on.
        if (fd < 0 && errno != EEXIST)
            reason = FailureText("ID_string_open_record_file_failed", path, errno);
        else if (fd >= 0 && !WriteAll(fd, header, sizeof header))
            reason = FailureText("ID_string_open_record_file_failed", path, errno);
        if (fd >= 0)
            ::close(fd);
    }
    // The first file makes its folders again; until then none is left empty.
    RemoveMadeDirectories(made);
    if (error)
        *error = reason;
    return reason.isEmpty();
}

CQorRecorder::~CQorRecorder() {
    Close();
    CloseFile();
}

uint64_t CQorRecorder::GetMaxFileSize() {
    return std::min(CTapeloer::GetMaxFileSize(), kMaxRecordFileSize);
}

bool CQorRecorder::IsClipExtension() const {
    const QString extension = GetOpenExtension();
    return extension.compare(QLatin1String(".avi"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QLatin1String(".asf"), Qt::CaseInsensitive) == 0;
}

int CQorRecorder::GetTargetFrameFormat() {
    return IsClipExtension() ? kFrameFormatRecord : GetSourceFrameFormat();
}

bool CQorRecorder::OpenFile(uint64_t time) {
    if (m_handle) {
        SetErrorText(QStringLiteral("Recorder already created!"));
        return false;
    }
    const QString extension = GetOpenExtension();
    const char* kind;
    if (extension.compare(QLatin1String(".avi"), Qt::CaseInsensitive) == 0)
        kind = "avi";
    else if (extension.compare(QLatin1String(".asf"), Qt::CaseInsensitive) == 0)
        kind = "asf";
    else
        kind = GetTargetFrameFormat() == kFrameFormatDevice ? "qor2" : "qor";
    m_handle = Tapelo_create(kind);
    if (!m_handle) {
        SetErrorText(AppText("ID_string_create_recorder_failed"));
        return false;
    }
    m_ownFormat = std::strncmp(kind, "qor", 3) == 0;
    QString path;
    GetProvider()->GetCurrentPath(&path);
    const QByteArray utf8 = path.toUtf8();
    if (m_ownFormat) {
        // Taken before Tapelo creates the file's content, so nobody can repair or delete it meanwhile;
        // a file that another recorder holds is never truncated.
        m_lockFd = ::open(utf8.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        m_createdFile = m_lockFd >= 0;
        if (m_lockFd < 0 && errno == EEXIST)
            m_lockFd = ::open(utf8.constData(), O_RDWR | O_CLOEXEC);
        if (m_lockFd < 0) {
            SetErrorText(FailureText("ID_string_open_record_file_failed", path, errno));
            return false;
        }
        if (::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            SetErrorText(FailureText("ID_string_record_file_in_use", path, 0));
            return false;
        }
    }
    if (Tapelo_setRecordFileName(m_handle, utf8.constData()) != 0) {
        SetErrorText(FailureText("ID_string_record_file_name_too_long", path, 0));
        RemoveCreatedFile();
        return false;
    }
    SYSTEMTIME st;
    MicrosecondsToSystemTime(time, &st);
    Tapelo_setRecordDateTime(m_handle, st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                             st.wMilliseconds);
    StreamInfo video = GetVideoFormat();
    if (video.videoCodec == 0)
        video.videoCodec = 2;
    if (const int rate = GetFirstGroupFrameRate(); rate > 0)
        video.reserved1 = rate;
    const PictureSize size = ResolutionToPictureSize(video.resolution, video.standard);
    Tapelo_setVideoFormat(m_handle, CodecToRecordCodec(video.videoCodec), size.width, size.height,
                          video.reserved1);
    AudioFormat audio = GetAudioFormat();
    if (audio.codec == 0)
        audio.codec = 4;
    Tapelo_setAudioFormat(m_handle, CodecToRecordCodec(audio.codec), audio.channels, audio.sampleRate,
                          audio.bitsPerSample, audio.bitRate);
    errno = 0;
    if (Tapelo_start(m_handle, 3) < 0) {
        SetErrorText(FailureText("ID_string_open_record_file_failed", path, errno));
        RemoveCreatedFile();
        return false;
    }
    m_started = true;
    return true;
}

bool CQorRecorder::CloseFile() {
    if (!m_handle) {
        Unlock();
        return true;
    }
    errno = 0;
    bool ok = !m_started || Tapelo_stop(m_handle) >= 0;
    const int error = errno;
    // A file whose end failed keeps no index; the repair gives it one and its digest.
    if (ok && m_started && m_ownFormat)
        ok = Tapelo_SetMd5toHead(m_handle) >= 0;
    Tapelo_destroy(m_handle);
    m_handle = nullptr;
    m_started = false;
    Unlock();
    if (!ok)
        SetErrorText(FailureText("ID_string_close_record_file_failed", QString(), error));
    return ok;
}

void CQorRecorder::Unlock() {
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
    m_createdFile = false;
}

void CQorRecorder::RemoveCreatedFile() {
    if (!m_createdFile || m_lockFd < 0)
        return;
    QString path;
    GetProvider()->GetCurrentPath(&path);
    const QByteArray utf8 = path.toUtf8();
    // Only while the name still leads to the file the lock holds: the writer may have removed it
    // already, and another may have been put there since.
    struct stat held {};
    struct stat named {};
    if (fstat(m_lockFd, &held) == 0 && lstat(utf8.constData(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        ::unlink(utf8.constData());
    m_createdFile = false;
}

uint64_t CQorRecorder::GetFileSize() {
    if (!m_handle)
        return 0;
    const int64_t size = Tapelo_getCurFileSize(m_handle);
    return size > 0 ? uint64_t(size) : 0;
}

int CQorRecorder::WriteFrame(bool, bool formatChanged, uint64_t, const void* frame, int length) {
    if (!m_handle)
        return kNoFile;
    // A device-frame file keeps every format; any other starts a new file with the new one.
    if (formatChanged && GetTargetFrameFormat() != kFrameFormatDevice)
        return kNewFile;
    errno = 0;
    const int r = Tapelo_sendOneFrame(m_handle, frame, length);
    if (r >= 0)
        return kWritten;
    if (r == TAPELO_ERR_LENGTH)
        return kSkipped; // a frame that does not add up is never written
    if (r == TAPELO_ERR_FILE_TOO_LARGE)
        return kNewFile;
    // errno tells why only when the output itself failed. The language's text is taken on the owner's
    // thread.
    SetWriteError("ID_string_write_record_file_failed",
                  r == TAPELO_ERR_IO ? SystemReason(errno) : QStringLiteral(" (%1)").arg(r));
    return kNoFile;
}
