/*
 * Keeps the running recordings, one task per channel, each tying a use count and flags to a
 * recorder borrowed from a pool. A start borrows a recorder, tests that a file can be made,
 * attaches the sources and starts it. A running task ends in ReleaseTask, whether by a user's
 * stop, a recorder error, a deleted device or a lack of disk space. Recorders call back here with
 * closed files and errors, and the disk monitor calls back to have an old day deleted. Its bus
 * messages make the recorders change files or stop.
 */
#include "media/recording/record_manager.h"

#include "app/last_error.h"
#include "app/message.h"
#include "app/operate_log.h"
#include "app/startup_log.h"
#include "app/system_settings.h"
#include "app/thread_context.h"
#include "app/utilities.h"
#include "media/devices/channel.h"
#include "media/devices/device.h"
#include "media/recording/media_recorder.h"
#include "media/recording/record_disk_monitor.h"
#include "media/recording/record_file_path.h"
#include "media/recording/record_recovery.h"
#include "media/streams/stream_source.h"
#include "ui/appearance_manager.h"

#include <QDate>
#include <QDir>

namespace {

CRecordManager* g_instance = nullptr;

constexpr uint32_t kManualRecording = 1;

} // namespace

CRecordManager& CRecordManager::GetInstance() {
    // Creation has effects of its own, as the constructor subscribes to messages and starts the
    // recovery. GetExisting is there for callers that must not trigger this.
    if (!g_instance) {
        g_instance = new CRecordManager();
    }
    return *g_instance;
}

CRecordManager* CRecordManager::GetExisting() {
    return g_instance;
}

void CRecordManager::DestroyInstance() {
    delete g_instance;
    g_instance = nullptr;
}

CRecordManager::CRecordManager() {
    // Without a thread context there is no subscription, and then neither drive nor device
    // messages reach the manager.
    if (CThreadContext* context = CThreadContext::GetCurrent()) {
        Subscribe(&context->GetReceiverList(kSystemMessageClass));
        Subscribe(&context->GetReceiverList(kDeviceMessageClass));
    }
    // The monitor takes a plain function pointer, so the lambda captures nothing and this travels
    // as the argument. The destructor has to clear both, since the monitor would otherwise keep a
    // dangling pointer.
    CRecordDiskMonitor::GetInstance().SetMakeRoomCallback(
        [](void* self) { return static_cast<CRecordManager*>(self)->RecycleDiskSpace(); }, this);
    m_recovery = std::make_unique<CRecordRecovery>(CSystemSettings::GetInstance().m_localRecordDirectory);
    m_recovery->Start();
}

CRecordManager::~CRecordManager() {
    // Every file is closed and finished while the devices and the UI thread's services still live.
    while (!m_tasks.empty()) {
        // ReleaseTask erases the entry, so each round takes the first one afresh and the loop
        // ends.
        ReleaseTask(m_tasks.begin()->first, QString());
    }
    m_freeRecorders.clear();
    CRecordDiskMonitor::GetInstance().SetMakeRoomCallback(nullptr, nullptr);
    CRecordDiskMonitor::GetInstance().StopTimer();
    // The recovery stops after the tasks are released, because closing their files can still
    // submit one to it.
    m_recovery->Stop();
    Unsubscribe();
}

bool CRecordManager::StartRecord(CChannel* channel) {
    if (!channel) {
        return false;
    }
    auto it = m_tasks.find(channel);
    if (it != m_tasks.end()) {
        // A channel already recording gets no second recorder, only a higher count: two starts
        // need two stops.
        it->second.flags |= kManualRecording;
        ++it->second.count;
        channel->SetStateBits(0, kChannelRecording);
        return true;
    }
    if (!CreateTask(channel)) {
        return false;
    }
    channel->SetStateBits(0, kChannelRecording);
    return true;
}

void CRecordManager::StopRecord(CChannel* channel) {
    auto it = m_tasks.find(channel);
    // The task may be gone already, since a failure releases it whatever its count. A later stop
    // then finds nothing and does nothing.
    if (it == m_tasks.end()) {
        return;
    }
    // With a count of 2 the first stop leaves 1 and the recording runs on; the second reaches 0
    // and goes on to clear the flag. The task is released only when no flag remains.
    if (--it->second.count > 0) {
        return;
    }
    it->second.flags &= ~kManualRecording;
    if (it->second.flags == 0) {
        ReleaseTask(channel, QString());
    }
}

bool CRecordManager::IsRecording(CChannel* channel) const {
    return m_tasks.count(channel) != 0;
}

CQorFileRecorder* CRecordManager::TakeRecorder() {
    // Recorders are reused before new ones are made. Only the owning pointer moves between the
    // lists, so the raw pointer held by a task stays valid.
    if (m_freeRecorders.empty()) {
        m_busyRecorders.push_back(std::make_unique<CQorFileRecorder>());
    } else {
        m_busyRecorders.push_back(std::move(m_freeRecorders.front()));
        m_freeRecorders.pop_front();
    }
    // The disk timer starts with the first busy recorder and is left alone for further ones;
    // ReturnRecorder stops it after the last.
    if (m_busyRecorders.size() == 1) {
        CRecordDiskMonitor::GetInstance().StartTimer();
    }
    return m_busyRecorders.back().get();
}

void CRecordManager::ReturnRecorder(CQorFileRecorder* recorder) {
    for (auto it = m_busyRecorders.begin(); it != m_busyRecorders.end(); ++it) {
        if (it->get() == recorder) {
            m_freeRecorders.push_back(std::move(*it));
            m_busyRecorders.erase(it);
            break;
        }
    }
    if (m_busyRecorders.empty()) {
        CRecordDiskMonitor::GetInstance().StopTimer();
    }
}

bool CRecordManager::CreateTask(CChannel* channel) {
    CQorFileRecorder* recorder = TakeRecorder();
    const auto [it, inserted] = m_tasks.emplace(channel, RecordTask{channel, kManualRecording, recorder, 1});
    if (!inserted) {
        GetLastErrorText() = QStringLiteral("create new record task failed!");
        ReturnRecorder(recorder);
        return false;
    }
    CDevice* device = channel->GetDevice();
    CMediaStreamSource* source =
        device ? device->FindStreamSource(channel->GetChannelNo(), channel->GetInfo().streamType) : nullptr;
    bool ok = source != nullptr;
    if (ok) {
        // The recorder makes its first file at the first key frame, a turn of the event loop later; a
        // record folder that takes no file fails the start here, with the reason, instead.
        QString path;
        QString error;
        // This path serves the test alone. TryFilePath removes what it makes, so the probe leaves
        // no file behind for the recording to meet.
        MakeRecordFilePath(&path, channel, COleDateTime::GetCurrentTime(), FALSE, FALSE);
        ok = CQorRecorder::TryFilePath(path, &error);
        if (!ok)
            GetLastErrorText() = error;
    }
    if (ok) {
        recorder->SetSecondSource(device->GetListenSource(channel->GetChannelNo()));
        ok = recorder->SetSource(source);
    }
    ok = ok && recorder->Start(
                   TRUE,
                   [this](CMediaRecorder* r, const QString& path, const COleDateTime& start,
                          const COleDateTime& end) { OnRecordFileClosed(r, path, start, end); },
                   [this](CMediaRecorder* r, const QString& text) { OnRecorderError(r, text); });
    if (!ok) {
        // The sources are detached before the recorder goes back to the free list, so that the
        // next task does not inherit an old stream.
        recorder->SetSource(nullptr);
        recorder->SetSecondSource(nullptr);
        m_tasks.erase(it);
        ReturnRecorder(recorder);
        return false;
    }
    return true;
}

void CRecordManager::ReleaseTask(CChannel* channel, const QString& failedReason) {
    auto it = m_tasks.find(channel);
    if (it == m_tasks.end()) {
        return;
    }
    CQorFileRecorder* recorder = it->second.recorder;
    // The task leaves the map before the stop, so an error raised by StopRecording cannot find it
    // and release it a second time. m_stopping sends such an error to m_stopError instead, where
    // it is read after the stop.
    m_tasks.erase(it);
    m_stopping = recorder;
    m_stopError.clear();
    recorder->StopRecording();
    m_stopping = nullptr;
    // A stop that could not finish the last file fails the task too.
    const QString reason = failedReason.isEmpty() ? m_stopError : failedReason;
    // A file that could not be made (a disk full by its first key frame, or at a file switch) leaves
    // no folder made for it.
    if (!reason.isEmpty())
        recorder->RemoveMadeFolders();
    recorder->SetSource(nullptr);
    recorder->SetSecondSource(nullptr);
    ReturnRecorder(recorder);
    // Every release clears the mark, whatever ended the task.
    channel->SetStateBits(kChannelRecording, 0);
    // An ordinary stop has an empty reason and writes no log entry here. The error text is set
    // first because the entry is flagged to append it.
    if (!reason.isEmpty()) {
        GetLastErrorText() = reason;
        COperateLogGuard log("ID_String_log_stop_record", channel);
        log.m_appendLastError = 1;
    }
}

void CRecordManager::OnRecorderError(CMediaRecorder* recorder, const QString& text) {
    if (recorder == m_stopping) {
        // A recorder error without text is reported as a full disk, here and for a running task
        // below.
        m_stopError = text.isEmpty() ? AppText("ID_string_record_disk_full") : text;
        return;
    }
    for (const auto& [channel, task] : m_tasks) {
        if (task.recorder == recorder) {
            ReleaseTask(channel, text.isEmpty() ? AppText("ID_string_record_disk_full") : text);
            // The search must end here: ReleaseTask has erased the entry this loop stands on, so
            // another step would use an invalid iterator.
            return;
        }
    }
}

void CRecordManager::StopAllRecords(const QString& reason) {
    while (!m_tasks.empty()) {
        ReleaseTask(m_tasks.begin()->first, reason);
    }
}

void CRecordManager::StopDeviceRecords(CDevice* device) {
    for (auto it = m_tasks.begin(); it != m_tasks.end();) {
        CChannel* channel = it->first;
        // The iterator moves on before the release, which erases the entry it stood on.
        ++it;
        if (channel->GetDevice() == device) {
            ReleaseTask(channel, QString());
        }
    }
}

void CRecordManager::OnSystemMessage(const CSystemMessage& message) {
    if (message.m_kind == CSystemMessage::kRecordDriveOk) {
        // The monitor sends this only after the chosen drive had stopped qualifying and one was
        // found or freed. The recorders are therefore asked to go on in a new file.
        for (const auto& recorder : m_busyRecorders) {
            recorder->RequestNewFile();
        }
    } else if (message.m_kind == CSystemMessage::kNoRecordDrive) {
        StopAllRecords(AppText("ID_string_record_disk_full"));
    }
}

void CRecordManager::OnDeviceMessage(const CDeviceMessage& message) {
    // A release still calls into the channel, so the tasks must end while the device is being
    // deleted and not after it is gone.
    if (message.m_kind == CDeviceMessage::kDeviceDeleting && message.m_device) {
        StopDeviceRecords(message.m_device);
    }
}

QString CRecordManager::MakeRecordFilePath(QString* out, CChannel* channel, const COleDateTime& time,
                                           BOOL nextDay, BOOL link) {
    const CSystemSettings& settings = CSystemSettings::GetInstance();
    const QString root = settings.m_localRecordDirectory;
    if (!QDir(root).exists()) {
        CreateDirectoryRecursive(root);
    }
    // Only the folder moves to the next day; the file name keeps the real time. With nextDay set,
    // 23:59:58 on 10 May 2024 gives folder 20240511 and a name such as 1_20240510235958.rcd.
    const COleDateTime folderDate = nextDay ? time + COleDateTimeSpan(1, 0, 0, 0) : time;
    QString extension = link ? QStringLiteral("rln") : settings.m_localRecordFormat;
    if (extension.isEmpty()) {
        extension = QStringLiteral("rcd");
    }
    // A null channel still gives a usable path: the empty device name becomes the folder "_" and
    // the channel number is 0.
    const CDevice* device = channel ? channel->GetDevice() : nullptr;
    const QString path =
        JoinRecordPath(root, folderDate.Format("%Y%m%d") + u'/' +
                                 MakeRecordPathComponent(device ? device->GetName() : QString()) + u'/' +
                                 QString::number(channel ? channel->GetChannelNo() : 0) + u'_' +
                                 time.Format("%Y%m%d%H%M%S") + u'.' + extension);
    if (out) {
        *out = path;
    }
    return path;
}

void CRecordManager::OnRecordFileClosed(CMediaRecorder*, const QString& path, const COleDateTime& start,
                                        const COleDateTime& end) {
    // A file whose close failed has no times: it keeps its recording name and goes to the recovery,
    // which repairs it where it lies (its index mostly fits where the cut frame was) and names it then;
    // if that fails too, the recovery of the next start takes it.
    if (start.GetStatus() != COleDateTime::valid || end.GetStatus() != COleDateTime::valid) {
        qCWarning(lcStartup) << "record file not finished, left for the repair:" << path;
        CRecordRecovery::Submit(path);
        return;
    }
    CompleteRecordFile(path, start, end);
}

bool CRecordManager::RecycleDiskSpace() {
    CRecordDiskMonitor& monitor = CRecordDiskMonitor::GetInstance();
    // The root comes from the monitor, so days are deleted where the space is measured, even when
    // SetRoot has replaced the setting. One call deletes one day at most, and the result tells
    // MakeRoom whether to measure again.
    return RecycleOldestRecordDay(monitor.GetRoot(), QDate::currentDate(), monitor.GetDeleteFunction());
}
