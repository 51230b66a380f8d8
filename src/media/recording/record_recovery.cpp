#include "media/recording/record_recovery.h"

#include "app/startup_log.h"
#include "media/recording/qor_file_reader.h"
#include "media/recording/record_file_path.h"
#include "platform/win/ole_datetime.h"
#include "recfile/analyser/scrutel.h"
#include "recfile/format/qor_file_header.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::mutex g_currentLock;
CRecordRecovery* g_current = nullptr;

bool IsDayFolderName(const QString& name) {
    if (name.size() != 8) {
        return false;
    }
    for (QChar c : name) {
        if (!c.isDigit() || c.unicode() > '9') {
            return false;
        }
    }
    return COleDateTime().SetDate(name.left(4).toInt(), name.mid(4, 2).toInt(), name.right(2).toInt()) == 0;
}

// Whether the file's first frame reads whole. The small probe reads its frame header only; a frame
// too large for it may still be cut off (a header and part of a key frame, as a full disk leaves a
// recording), so it is read again with room for all the file holds after its header. A file that
// holds more than the largest frame read so keeps its first frame taken as there.
bool HasWholeFirstFrame(QorFileReader& reader, qint64 fileSize) {
    constexpr qint64 kLargestFrameRead = 16 << 20;
    uint8_t probe[16];
    const int first = reader.ReadFirstIFrame(probe, sizeof probe);
    if (first != SCRUTEL_ERR_BUFFER_TOO_SMALL)
        return first > 0;
    const qint64 data = fileSize - qint64(QorFileHeader::kSize);
    if (data > kLargestFrameRead)
        return true;
    std::vector<uint8_t> frame(size_t(std::max<qint64>(data, 0)));
    return reader.ReadFirstIFrame(frame.data(), int(frame.size())) > 0;
}

// Removes the file when it is shorter than a record file header and holds nothing but the start of
// one: no byte at all, or the magic (or part of it) and a header cut short. A recording stopped before
// its header was written whole leaves such a file; it never holds a frame. The file is locked while it
// is looked at and removed: a recorder takes that lock on the file it has just created, before it
// writes a byte, and its file is never taken.
bool RemoveIfCutInsideHeader(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    struct stat st;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_size < off_t(QorFileHeader::kSize)) {
        uint8_t magic[4];
        recfile::PutU32(magic, QorFileHeader::kMagic);
        uint8_t start[sizeof magic];
        const ssize_t got = pread(fd, start, sizeof start, 0);
        if (got >= 0 && std::memcmp(start, magic, size_t(got)) == 0) {
            removed = unlink(name.constData()) == 0;
        }
    }
    close(fd);
    return removed;
}

} // namespace

bool IsRecordFileInUse(const QString& path) {
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool busy = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return busy;
}

CRecordRecovery::CRecordRecovery(const QString& recordRoot) : m_root(recordRoot) {
    m_thread.SetStopHandler([this] {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        m_wake.notify_all();
    });
}

CRecordRecovery::~CRecordRecovery() {
    Stop();
}

bool CRecordRecovery::Start() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_running) {
            return true;
        }
        m_stop = false;
        m_running = true;
        m_busy = true; // the start-up pass
    }
    if (!m_thread.Start(0, ThreadProc, this)) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_running = false;
        m_busy = false;
        return false;
    }
    std::lock_guard<std::mutex> hold(g_currentLock);
    g_current = this;
    return true;
}

void CRecordRecovery::Stop() {
    {
        std::lock_guard<std::mutex> hold(g_currentLock);
        if (g_current == this) {
            g_current = nullptr;
        }
    }
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
        m_wake.notify_all();
    }
    m_thread.Join();
    std::lock_guard<std::mutex> hold(m_lock);
    m_running = false;
    m_busy = false;
    m_queue.clear();
    m_queued.clear();
}

bool CRecordRecovery::Queue(const QString& path) {
    if (IsRecordFileInUse(path)) {
        return false;
    }
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_running || m_stop || !m_queued.insert(path).second) {
        return false;
    }
    m_queue.push_back(path);
    m_wake.notify_all();
    return true;
}

bool CRecordRecovery::Submit(const QString& path) {
    std::lock_guard<std::mutex> hold(g_currentLock);
    return g_current && g_current->Queue(path);
}

bool CRecordRecovery::IsIdle() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return !m_busy && m_queue.empty();
}

int CRecordRecovery::ThreadProc(void* self) {
    static_cast<CRecordRecovery*>(self)->Run();
    return 0;
}

void CRecordRecovery::Run() {
    ScanRoot();
    std::unique_lock<std::mutex> hold(m_lock);
    m_busy = false;
    for (;;) {
        m_wake.wait(hold, [this] { return m_stop || !m_queue.empty(); });
        if (m_stop) {
            return;
        }
        const QString path = m_queue.front();
        m_queue.pop_front();
        m_busy = true;
        hold.unlock();
        Recover(path);
        hold.lock();
        m_queued.erase(path);
        m_busy = false;
    }
}

void CRecordRecovery::ScanRoot() {
    const QDir root(m_root);
    const auto folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& day : root.entryList(folders, QDir::Name)) {
        if (!IsDayFolderName(day)) {
            continue;
        }
        const QDir dayFolder(root.filePath(day));
        for (const QString& device : dayFolder.entryList(folders, QDir::Name)) {
            const QDir deviceFolder(dayFolder.filePath(device));
            for (const QString& name : deviceFolder.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
                {
                    std::lock_guard<std::mutex> hold(m_lock);
                    if (m_stop) {
                        return;
                    }
                }
                if (IsRecordingFileName(name) && !IsRecordFileInUse(deviceFolder.filePath(name))) {
                    Recover(deviceFolder.filePath(name));
                }
            }
        }
    }
}

void CRecordRecovery::Recover(const QString& path) {
    if (IsRecordFileInUse(path)) {
        return;
    }
    const bool recordingName = IsRecordingFileName(QFileInfo(path).fileName());
    if (recordingName && RemoveIfCutInsideHeader(path)) {
        qCWarning(lcStartup) << "recovery: deleted a record file cut inside its header:" << path;
        return;
    }
    // A file left under its recording name may have its index but not its digest (a close that failed
    // late): the repair finishes it either way, and leaves a finished file as it is.
    if (recordingName) {
        QorFile_repairFile(QFile::encodeName(path).constData(), nullptr);
    }
    QorFileReader reader(QorFileAnalyse_create(0));
    const int opened = reader.Open(path); // repairs on this thread
    QorFileInfo info;
    const bool readable = opened == 0 && reader.GetInfo(&info) == 0;
    const bool hasFrame = readable && HasWholeFirstFrame(reader, QFileInfo(path).size());
    const COleDateTime start = readable ? reader.GetCreateTime() : COleDateTime();
    reader.Release();
    if (!readable) {
        qCWarning(lcStartup) << "recovery: not a record file, left as it is:" << path << opened;
        return;
    }
    if (!recordingName) {
        qCWarning(lcStartup) << "recovery: repaired" << path << (info.seekable == 1 ? "" : "(failed)");
        return;
    }
    if (!hasFrame) {
        qCWarning(lcStartup) << "recovery: deleted a record file without a complete frame:" << path;
        QFile::remove(path);
        return;
    }
    if (info.seekable != 1) {
        qCWarning(lcStartup) << "recovery: could not repair" << path;
        return;
    }
    const COleDateTime end = start + COleDateTimeSpan(info.durationMs / 86400000.0);
    const QString finalPath = CompleteRecordFile(path, start, end);
    if (finalPath.isEmpty()) {
        qCWarning(lcStartup) << "recovery: record file without span deleted or left:" << path;
    } else {
        qCWarning(lcStartup) << "recovery: repaired" << path << "as" << finalPath;
    }
}
