#pragma once
// The threads of this process, for tests that check every thread a component starts is joined.

#include "support/wait_until.h"

#include <QDir>

// The threads of this process, as /proc/self/task lists them.
inline int ThreadCount() {
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Waits until the process has `expected` threads again. A joined thread's task entry leaves /proc a
// moment after the join returns (the kernel wakes the joiner before it has finished the thread's
// exit), so a count taken right after a close may lag on a loaded machine. A thread left running
// never goes away.
inline bool WaitForThreadCount(int expected, int timeoutMs = 10000) {
    return WaitUntil([expected] { return ThreadCount() == expected; }, timeoutMs);
}
