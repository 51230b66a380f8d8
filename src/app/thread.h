#pragma once
// A worker thread that can be started again once its previous run has ended. The destructor never
// leaves a thread running: it asks a running thread to stop (through the stop handler its owner
// set) and joins it.

#include <atomic>
#include <functional>
#include <thread>

class CThread {
public:
    using ThreadFunction = int (*)(void* userData);

    CThread() = default;
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;
    virtual ~CThread();

    // Runs function(userData) on a new thread. False while the previous thread still runs or when no
    // thread can be created. Thread priorities are not applied on this platform: every thread runs
    // at the default priority whatever is asked.
    bool Start(int priority, ThreadFunction function, void* userData);

    // Called by the destructor when the thread still runs, before joining it.
    void SetStopHandler(std::function<void()> handler) { m_stopHandler = std::move(handler); }

    bool IsRunning() const { return m_running.load(); }
    // Waits for the thread to end and returns its result (0 when none ran). From the thread itself
    // it does not wait.
    int Join();
    int GetExitCode() const { return m_exitCode.load(); }

private:
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<int> m_exitCode{0};
    ThreadFunction m_function = nullptr;
    void* m_userData = nullptr;
    std::function<void()> m_stopHandler;
};
