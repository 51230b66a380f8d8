#pragma once
// Millisecond clocks that wrap at 32 bits like the tick counters the program was written against;
// differences of two readings are taken in 32-bit unsigned arithmetic and stay right across a wrap.

#include "platform/win/types.h"

// Milliseconds since an arbitrary start, from the monotonic clock.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// The multimedia clock: the same monotonic milliseconds.
DWORD timeGetTime();

// Replaces the source of GetTickCount (not of timeGetTime), so that code that measures over
// seconds can be driven by a test; null restores the monotonic clock. Returns the previous source.
using TickSource = DWORD (*)();
TickSource SetTickSource(TickSource source);
