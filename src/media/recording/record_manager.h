#pragma once
// The process-wide owner of channel recording: one record task per recording channel, a pool of
// recorders, the record folder layout, the end of every file, the disk monitor's messages and the
// recovery of files a crash left behind.

#include "app/message_receiver.h"
#include "platform/win/ole_datetime.h"
#include "platform/win/types.h"

#include <QString>

#include <cstdint>
#include <list>
#include <map>
#include <memory>

class CChannel;
class CDevice;
class CMediaRecorder;
class CQorFileRecorder;
class CRecordRecovery;

class CRecordManager : public CMonitorMessageReceiver {
public:
    // Built on first use, on the UI thread during start-up: it subscribes to the bus, installs the
    // recycler and starts the recovery of the record root. DestroyInstance ends it at exit.
    static CRecordManager& GetInstance();
    static CRecordManager* GetExisting();
    // Ends every task (each file closed and finished), stops the recovery, unsubscribes.
    static void DestroyInstance();

    CRecordManager(const CRecordManager&) = delete;
    CRecordManager& operator=(const CRecordManager&) = delete;
    ~CRecordManager() override;

    // Manual recording of a live channel; several requests share one task.
    bool StartRecord(CChannel* channel);
    void StopRecord(CChannel* channel);
    bool IsRecording(CChannel* channel) const;

    // <root>/<yyyymmdd>/<device>/<channel>_<yyyymmddhhmmss>.<ext> under the LocalRecordDirectory;
    // the day folder is that of the next day when nextDay is set, the extension "rln" for a link,
    // else the LocalRecordFormat. The root is created when it does not exist.
    static QString MakeRecordFilePath(QString* out, CChannel* channel, const COleDateTime& time, BOOL nextDay,
                                      BOOL link);

    void OnSystemMessage(const CSystemMessage& message) override;
    void OnDeviceMessage(const CDeviceMessage& message) override;
    void OnRecordFileClosed(CMediaRecorder* recorder, const QString& path, const COleDateTime& start,
                            const COleDateTime& end);
    // The disk monitor's make-room callback: true only when it freed something.
    bool RecycleDiskSpace();

    // Ends every task, each with a failed stop entry carrying the reason.
    void StopAllRecords(const QString& reason);
    // Ends the tasks of a device's channels before the device goes.
    void StopDeviceRecords(CDevice* device);

    CRecordRecovery* GetRecovery() const { return m_recovery.get(); }

private:
    CRecordManager();

    struct RecordTask {
        CChannel* channel = nullptr;
        uint32_t flags = 0; // bit 0: manual recording
        CQorFileRecorder* recorder = nullptr;
        int count = 0;
    };

    bool CreateTask(CChannel* channel);
    // Stops the task's recorder (its last file is finished), returns it to the pool and clears the
    // channel's recording bit. failedReason non-empty writes a failed stop entry with it.
    void ReleaseTask(CChannel* channel, const QString& failedReason);
    void OnRecorderError(CMediaRecorder* recorder, const QString& text);
    CQorFileRecorder* TakeRecorder();
    void ReturnRecorder(CQorFileRecorder* recorder);

    std::list<std::unique_ptr<CQorFileRecorder>> m_freeRecorders;
    std::list<std::unique_ptr<CQorFileRecorder>> m_busyRecorders;
    std::map<CChannel*, RecordTask> m_tasks;
    std::unique_ptr<CRecordRecovery> m_recovery;
    // The recorder ReleaseTask is stopping, and the error its stop reported (a file that could not be
    // finished).
    CMediaRecorder* m_stopping = nullptr;
    QString m_stopError;
};
