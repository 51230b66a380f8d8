#pragma once
// Children of a test end with the test: PrepareTestChild for a program a test starts through
// QProcess, EndWithParent for a copy of the test it forks. However the test process ends (returns,
// fails, crashes, or is killed with SIGKILL), the kernel then sends each such child SIGKILL: a test's
// child has nothing to save once its test is gone, and a signal it could catch might leave it waiting
// on simulators that died with the test.
//
// The kernel sends the signal when the thread that started the child ends, not the whole process: a
// child started from a worker thread dies when that thread ends. Start a child that must outlive a
// worker thread from the test's main thread.
//
// Only the direct child is bound: a program that starts children of its own must bind them itself.

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <utility>

// Call first in a child made by fork(); parent is the pid that forked it, read before the fork.
// Only async-signal-safe calls: the child of a multi-threaded process may run nothing else.
inline void EndWithParent(pid_t parent) noexcept {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A parent that died before the line above sends nothing: the child was handed to another
    // process already.
    if (::getppid() != parent) {
        ::raise(SIGKILL);
    }
}

// In a child, before the program runs: the signal at its default action, as a program started from a
// shell finds it, whatever the test process inherited. Async-signal-safe.
inline void SetDefaultSignalAction(int signal) noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// Prepares a QProcess for a test's child; call before start(). It takes the process's child
// modifier, which Qt runs in the child between fork and exec. (A template so that programs without Qt
// can include this header for EndWithParent.)
template <typename QProcessType> void PrepareTestChild(QProcessType& process) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] { EndWithParent(parent); });
}

// The same, then inChild (when given) in the child: what the test sets up for the program alone (its
// limits, the signal dispositions it starts with). Async-signal-safe calls only.
template <typename QProcessType> void PrepareTestChild(QProcessType& process, std::function<void()> inChild) {
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent, inChild = std::move(inChild)] {
        EndWithParent(parent);
        if (inChild)
            inChild();
    });
}
