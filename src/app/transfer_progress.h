#pragma once
// Progress of a long transfer for a progress bar: position, speed over windows of three seconds,
// elapsed and estimated remaining time.

#include "platform/win/ole_datetime.h"
#include "platform/win/types.h"

#include <QString>

#include <atomic>
#include <cstdint>

class CTransferProgress {
public:
    // Starts measuring a job of totalAmount units (items or bytes) and totalBytes bytes.
    void Start(std::uint64_t totalAmount, std::uint64_t totalBytes);
    // Takes the caller's done amount and bytes into speed, elapsed and remaining time. Nothing before
    // Start.
    void Update();
    // The transfer is over: a last measurement (the whole transfer's rate when it ended before the
    // first window), nothing left to wait for, and figures that stay as they are from now on.
    void Finish();
    // The progress bar position between the range's minimum and maximum.
    int GetPosition() const;
    // The spans as hours:minutes:seconds, hours counted in full (a day and an hour read 25:00:00);
    // empty while the span is not known.
    QString GetElapsedText() const { return SpanText(m_elapsed); }
    QString GetRemainingText() const { return SpanText(m_remaining); }

    static QString SpanText(const COleDateTimeSpan& span);

    int m_rangeMin = 0;
    int m_rangeMax = 100;
    // Amounts and bytes may be set by a transfer's own threads while the UI thread reads them.
    std::atomic<std::uint64_t> m_totalAmount{0};
    std::atomic<std::uint64_t> m_doneAmount{0}; // set by the caller
    std::atomic<std::uint64_t> m_doneBytes{0};  // set by the caller
    std::atomic<std::uint64_t> m_totalBytes{0};
    std::uint64_t m_speed = 0; // bytes per second, 0 until measured
    COleDateTimeSpan m_elapsed;
    COleDateTimeSpan m_remaining;
    DWORD m_startTick = 0;
    DWORD m_lastTick = 0;
    std::uint64_t m_bytesAtLastMeasurement = 0;

private:
    bool m_started = false;
    bool m_finished = false;
};
