#pragma once
// Free space of the record root, watched every 30 seconds while anything records, and the recycler
// that makes room by deleting the oldest day of recordings.

#include "app/timer_service.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

struct RecordDrive {
    QString root;
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0; // available to the program
};

class CRecordDiskMonitor {
public:
    // A drive qualifies with more than this many free bytes less one (500 MiB or more).
    static constexpr uint64_t kMinimumFreeBytes = 524288000;
    static constexpr UINT kTimerMs = 30000;

    // False when the space of the path's file system cannot be read.
    using FreeSpaceFunction =
        std::function<bool(const QString& path, uint64_t* freeBytes, uint64_t* totalBytes)>;
    using DeleteFunction = std::function<bool(const QString& folder)>;
    using MakeRoomCallback = bool (*)(void* argument);

    static CRecordDiskMonitor& GetInstance();

    CRecordDiskMonitor();
    ~CRecordDiskMonitor();
    CRecordDiskMonitor(const CRecordDiskMonitor&) = delete;
    CRecordDiskMonitor& operator=(const CRecordDiskMonitor&) = delete;

    // The one drive: the record root; empty follows the LocalRecordDirectory setting.
    void SetRoot(const QString& root);
    QString GetRoot() const;
    // statvfs of the root (or its nearest existing parent) unless replaced.
    void SetFreeSpaceFunction(FreeSpaceFunction function);
    // DeleteDirectoryTree unless replaced; the recycler deletes through it.
    void SetDeleteFunction(DeleteFunction function);
    const DeleteFunction& GetDeleteFunction() const { return m_delete; }
    void SetMakeRoomCallback(MakeRoomCallback callback, void* argument);

    // UI thread: the 30-second timer, run while a recorder is busy.
    void StartTimer();
    void StopTimer();
    bool IsTimerRunning() const { return m_timerRunning; }

    void Refresh();
    // Index of the chosen drive, or -1 when none qualifies.
    int Choose();
    // Recycles while no drive qualifies and the callback frees something; true when a drive does.
    bool MakeRoom();
    // One timer tick: kind 3 on the bus when a drive qualifies (or was made to), else kind 4.
    void OnTimer();

    const std::vector<RecordDrive>& GetDrives() const { return m_drives; }
    int GetChosenDrive() const { return m_chosen; }

private:
    static void TimerThunk(UINT id, void* user);
    bool Qualifies(int index) const;

    std::vector<RecordDrive> m_drives;
    uint64_t m_totalBytes = 0;
    uint64_t m_freeBytes = 0;
    int m_chosen = -1;
    TimerRecord m_timer;
    bool m_timerRunning = false;
    MakeRoomCallback m_makeRoom = nullptr;
    void* m_makeRoomArgument = nullptr;
    QString m_fixedRoot;
    FreeSpaceFunction m_freeSpace;
    DeleteFunction m_delete;
};

// A day folder of the record root: a real folder (no symbolic link) named by a valid date as
// exactly eight digits yyyymmdd.
bool IsRecordDayFolder(const QString& root, const QString& name);

// Deletes the oldest day folder of the root, never today's and never one holding a file that a
// recorder still writes. True only when a folder was deleted.
bool RecycleOldestRecordDay(const QString& root, const QDate& today,
                            const CRecordDiskMonitor::DeleteFunction& deleteFolder);
