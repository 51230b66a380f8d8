#pragma once
// What the ThreadSanitizer build (the tsan preset) cannot run.
#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSARON_THREAD_SANITIZER 1
#endif
#endif

// QProcess starts its child through a raw clone, and this compiler's ThreadSanitizer runtime does
// not survive that: the parent dies in the runtime's fork hook. A case that starts a program with
// QProcess skips there; the other builds run it.
#ifdef TESSARON_THREAD_SANITIZER
#define SKIP_IF_QPROCESS_UNSUPPORTED()                                                                   \
    GTEST_SKIP() << "QProcess cannot start a child under ThreadSanitizer"
#else
#define SKIP_IF_QPROCESS_UNSUPPORTED() static_cast<void>(0)
#endif
