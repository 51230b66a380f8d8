#pragma once
// Recovery of record files that a crash, a kill or a failed close left under their recording names:
// on a worker thread of its own, each is repaired (index, header, digest) and finished as a close
// would have done it (final name, link file), or deleted when it holds no frame or no span.

#include "app/thread.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

class CRecordRecovery {
public:
    explicit CRecordRecovery(const QString& recordRoot);
    ~CRecordRecovery();
    CRecordRecovery(const CRecordRecovery&) = delete;
    CRecordRecovery& operator=(const CRecordRecovery&) = delete;

    // Starts the worker, which first looks through the record root for files under a recording
    // name; this recovery then takes the files Submit hands over.
    bool Start();
    // Finishes the file in hand, drops the rest and joins the worker.
    void Stop();

    // Queues a file; false when it is already queued, the worker is stopped, or a recorder holds it.
    bool Queue(const QString& path);
    // Queues a file with the running recovery of the process; false when there is none (see Queue).
    static bool Submit(const QString& path);

    // True once the start-up pass is over and the queue is empty with no file in hand.
    bool IsIdle() const;

private:
    static int ThreadProc(void* self);
    void Run();
    void ScanRoot();
    void Recover(const QString& path);

    QString m_root;
    CThread m_thread;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<QString> m_queue;
    std::set<QString> m_queued;
    bool m_stop = false;
    bool m_running = false;
    bool m_busy = false;
};

// True when another open file holds the writer's lock on the file (a recorder still writes it).
bool IsRecordFileInUse(const QString& path);
