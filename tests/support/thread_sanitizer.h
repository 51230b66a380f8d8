#pragma once
// What the ThreadSanitizer build (the tsan preset) cannot run.
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSARON_THREAD_SANITIZER 1
#endif
#endif

// QProcess (Qt 6.4) starts every child through clone with CLONE_VM | CLONE_VFORK, and this compiler's
// ThreadSanitizer runtime does not survive that: its clone hook runs the child on the parent's own
// sanitizer state, and the parent then dies in the runtime's fork hook (tsan_rtl.cpp:234, ForkAfter).
// No start mode of QProcess avoids it: it has no posix_spawn path, a child modifier does not change
// the clone, and only startDetached uses fork(), which gives neither the child's output nor its exit
// status. A case that starts a program with QProcess, itself or through the code under test, skips
// there; the other builds run it.
#ifdef TESSARON_THREAD_SANITIZER
#define SKIP_IF_QPROCESS_UNSUPPORTED()                                                                   \
    GTEST_SKIP() << "QProcess cannot start a child under ThreadSanitizer"
#else
#define SKIP_IF_QPROCESS_UNSUPPORTED() static_cast<void>(0)
#endif
