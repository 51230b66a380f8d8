/*
 * Measures the free space under the record root and tells the message bus whether recording can go
 * on. A timer tick refreshes the figures and stays silent while the chosen drive still qualifies.
 * Otherwise it chooses again, and if that fails it has old days deleted through the callback until
 * a drive qualifies or nothing more can go. The recycling functions at the end keep no state and
 * get the root, the date and the delete function from their caller.
 */
#include "media/recording/record_disk_monitor.h"

#include "app/message.h"
#include "app/message_receiver.h"
#include "app/system_settings.h"
#include "app/thread_context.h"
#include "app/utilities.h"
#include "media/recording/record_recovery.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <sys/statvfs.h>

namespace {

bool StatvfsFreeSpace(const QString& path, uint64_t* freeBytes, uint64_t* totalBytes) {
    // The root may not exist before the first recording: its file system is that of its parent.
    QFileInfo at(path);
    // Climbs to the nearest existing parent: with /data/rec missing and /data present, /data is
    // measured. The last test ends the climb at a path that is its own parent, which would
    // otherwise loop forever.
    while (!at.exists() && !at.isRoot() && at.path() != at.filePath()) {
        at = QFileInfo(at.path());
    }
    // f_bavail leaves out blocks reserved for privileged users, so only space this program can
    // fill counts as free. Both counts are in units of f_frsize and are widened to 64 bits before
    // the multiplication.
    struct statvfs st;
    if (statvfs(QFile::encodeName(at.filePath()).constData(), &st) != 0) {
        return false;
    }
    *freeBytes = uint64_t{st.f_bavail} * st.f_frsize;
    *totalBytes = uint64_t{st.f_blocks} * st.f_frsize;
    return true;
}

bool HoldsFileInUse(const QString& folder) {
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (IsRecordFileInUse(it.next())) {
            return true;
        }
    }
    return false;
}

} // namespace

CRecordDiskMonitor& CRecordDiskMonitor::GetInstance() {
    static CRecordDiskMonitor instance;
    return instance;
}

CRecordDiskMonitor::CRecordDiskMonitor()
    : m_freeSpace(StatvfsFreeSpace),
      m_delete([](const QString& folder) { return DeleteDirectoryTree(folder) != FALSE; }) {
    m_timer.callback = &CRecordDiskMonitor::TimerThunk;
    m_timer.user = this;
    // The single entry must exist before Refresh, which only fills entries that are there.
    // Measuring and choosing here gives GetChosenDrive an answer before the first tick.
    m_drives.push_back(RecordDrive{});
    Refresh();
    Choose();
}

CRecordDiskMonitor::~CRecordDiskMonitor() {
    // The timer record is a member and carries this pointer, so it must not outlive the object.
    CTimerService::KillTimerIfAlive(m_timer);
}

void CRecordDiskMonitor::SetRoot(const QString& root) {
    m_fixedRoot = root;
}

QString CRecordDiskMonitor::GetRoot() const {
    return m_fixedRoot.isEmpty() ? CSystemSettings::GetInstance().m_localRecordDirectory : m_fixedRoot;
}

void CRecordDiskMonitor::SetFreeSpaceFunction(FreeSpaceFunction function) {
    // An empty function brings statvfs back, so m_freeSpace can be called without a check.
    m_freeSpace = function ? std::move(function) : FreeSpaceFunction(StatvfsFreeSpace);
}

void CRecordDiskMonitor::SetDeleteFunction(DeleteFunction function) {
    m_delete = std::move(function);
}

void CRecordDiskMonitor::SetMakeRoomCallback(MakeRoomCallback callback, void* argument) {
    m_makeRoom = callback;
    m_makeRoomArgument = argument;
}

void CRecordDiskMonitor::StartTimer() {
    CThreadContext* context = CThreadContext::GetCurrent();
    if (context && context->GetTimerService().SetTimer(m_timer, kTimerMs) != 0) {
        m_timerRunning = true;
    }
}

void CRecordDiskMonitor::StopTimer() {
    CTimerService::KillTimerIfAlive(m_timer);
    m_timerRunning = false;
}

void CRecordDiskMonitor::Refresh() {
    m_totalBytes = 0;
    m_freeBytes = 0;
    for (RecordDrive& drive : m_drives) {
        drive.root = GetRoot();
        uint64_t freeBytes = 0;
        uint64_t totalBytes = 0;
        if (!m_freeSpace(drive.root, &freeBytes, &totalBytes)) {
            continue; // keeps its old values and does not count
        }
        drive.freeBytes = freeBytes;
        drive.totalBytes = totalBytes;
        m_totalBytes += totalBytes;
        m_freeBytes += freeBytes;
    }
}

bool CRecordDiskMonitor::Qualifies(int index) const {
    // The index test lets callers pass -1, the mark for no chosen drive, and simply get false.
    return index >= 0 && index < static_cast<int>(m_drives.size()) &&
           m_drives[static_cast<size_t>(index)].freeBytes >= kMinimumFreeBytes;
}

int CRecordDiskMonitor::Choose() {
    m_chosen = -1;
    // Entry 0 is the last resort, tried only when no later entry qualifies. With the one entry
    // made by the constructor this loop does not run.
    for (int i = 1; i < static_cast<int>(m_drives.size()); ++i) {
        if (Qualifies(i)) {
            m_chosen = i;
            return m_chosen;
        }
    }
    if (Qualifies(0)) {
        m_chosen = 0;
    }
    return m_chosen;
}

bool CRecordDiskMonitor::MakeRoom() {
    if (!m_makeRoom) {
        return false;
    }
    // Each round frees one day at most, then looks again: only as much is deleted as is needed.
    while (m_chosen < 0 && m_makeRoom(m_makeRoomArgument)) {
        Refresh();
        Choose();
    }
    return m_chosen >= 0;
}

void CRecordDiskMonitor::OnTimer() {
    Refresh();
    if (Qualifies(m_chosen)) {
        return;
    }
    // MakeRoom runs only when no drive qualifies as things stand, so nothing is deleted while a
    // plain new choice is enough.
    const bool room = Choose() >= 0 || MakeRoom();
    SendBusMessage(CSystemMessage(room ? CSystemMessage::kRecordDriveOk : CSystemMessage::kNoRecordDrive));
}

void CRecordDiskMonitor::TimerThunk(UINT, void* user) {
    static_cast<CRecordDiskMonitor*>(user)->OnTimer();
}

bool IsRecordDayFolder(const QString& root, const QString& name) {
    if (name.size() != 8) {
        return false;
    }
    for (QChar c : name) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    // Eight digits are not enough: 20240230 gets this far but is no date.
    if (!QDate(name.left(4).toInt(), name.mid(4, 2).toInt(), name.right(2).toInt()).isValid()) {
        return false;
    }
    // isDir follows a symbolic link to its target, so the link needs its own test.
    const QFileInfo info(QDir(root).filePath(name));
    return info.isDir() && !info.isSymLink();
}

bool RecycleOldestRecordDay(const QString& root, const QDate& today,
                            const CRecordDiskMonitor::DeleteFunction& deleteFolder) {
    const QString todayName = today.toString(QStringLiteral("yyyyMMdd"));
    const QStringList names =
        QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names) { // yyyymmdd sorts by date
        // Names of equal length compare as dates. If today is 20240510, then 20240509 may go,
        // while 20240510 and a later 20240601 stay.
        if (!IsRecordDayFolder(root, name) || name >= todayName) {
            continue;
        }
        const QString folder = QDir(root).filePath(name);
        if (HoldsFileInUse(folder)) {
            continue;
        }
        // Only the oldest eligible day is tried. A failed deletion returns false, which also ends
        // the rounds of MakeRoom.
        return deleteFolder && deleteFolder(folder);
    }
    return false;
}
