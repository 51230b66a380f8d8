#include "app/exit_hook.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

enum ExitHookState { kHookUnarmed, kHookArmed, kHookEnding, kHookEnded };

std::atomic<int> g_hookState{kHookUnarmed};
// Never destroyed: it is called while the process ends.
std::function<void()>* g_hookEnd = nullptr;
int g_hookExitCode = 0;
pthread_t g_hookThread{};

// How long an exit() on another thread waits for the armed thread to begin the end, before it ends
// the process without it (the armed thread may be waiting for the caller).
constexpr auto kHookHandOverWait = std::chrono::seconds(60);

[[noreturn]] void EndProcessNow() {
    std::fflush(nullptr);
    ::_exit(g_hookExitCode);
}

bool OnHookThread() {
    return g_hookState.load() != kHookUnarmed && ::pthread_equal(::pthread_self(), g_hookThread) != 0;
}

bool RunHookEnd();

// exit() is under way on the calling thread; nothing has been destroyed yet on the armed thread's
// way here.
void OnProcessExit() {
    const int state = g_hookState.load();
    if (state == kHookUnarmed || state == kHookEnded)
        return;
    if (OnHookThread()) {
        // An exit() from inside the end itself cannot let it go on under this call: the process ends
        // where it stands.
        if (state == kHookArmed)
            RunHookEnd();
        EndProcessNow();
    }
    if (state == kHookArmed && QCoreApplication::instance() != nullptr) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [] {
                if (RunHookEnd())
                    EndProcessNow();
            },
            Qt::QueuedConnection);
    }
    // An end once begun is waited for to its last step.
    const auto until = std::chrono::steady_clock::now() + kHookHandOverWait;
    for (int now = g_hookState.load(); now != kHookEnded; now = g_hookState.load()) {
        if (now != kHookEnding && std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EndProcessNow();
}

// The thread_local objects of the thread that calls exit() are destroyed before any static object.
struct ArmedThreadSentinel {
    ArmedThreadSentinel() = default;
    ArmedThreadSentinel(const ArmedThreadSentinel&) = delete;
    ArmedThreadSentinel& operator=(const ArmedThreadSentinel&) = delete;
    ~ArmedThreadSentinel() { OnProcessExit(); }
};

void InstallHookSentinel() {
    static thread_local ArmedThreadSentinel sentinel;
    (void)sentinel;
}

// A second one, built when the end starts: an exit() inside the end finds it first, before exit()
// destroys any static object, and the process ends where it stands.
void InstallEndSentinel() {
    static thread_local ArmedThreadSentinel sentinel;
    (void)sentinel;
}

bool RunHookEnd() {
    int expected = kHookArmed;
    if (!g_hookState.compare_exchange_strong(expected, kHookEnding))
        return false;
    InstallEndSentinel();
    (*g_hookEnd)();
    g_hookState.store(kHookEnded);
    return true;
}

} // namespace

void CExitHook::Arm(std::function<void()> end, int exitCode) {
    static const bool registered = std::atexit(OnProcessExit) == 0;
    (void)registered;
    if (g_hookEnd == nullptr)
        g_hookEnd = new std::function<void()>;
    *g_hookEnd = std::move(end);
    g_hookExitCode = exitCode;
    g_hookThread = ::pthread_self();
    InstallHookSentinel();
    g_hookState.store(kHookArmed);
}

bool CExitHook::End() {
    return RunHookEnd();
}
