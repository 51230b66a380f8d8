/*
 * Turns the done counts stored by the caller into a speed, two time spans and a bar position.
 * Start resets the figures, repeated Update calls measure the speed whenever more than three
 * seconds have passed since the last measurement, and Finish measures once more and freezes speed
 * and times. GetPosition depends on the counts and the range alone, so it needs no Update before
 * it.
 */
#include "app/transfer_progress.h"

#include "platform/win/clock.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr DWORD kSpeedWindowMs = 3000;
// A last stretch shorter than this says little about the rate: the last window's speed stands.
constexpr DWORD kMinFinalSpanMs = 500;
constexpr double kSecondsPerDay = 86400.0;

} // namespace

void CTransferProgress::Start(std::uint64_t totalAmount, std::uint64_t totalBytes) {
    m_totalAmount = totalAmount;
    m_totalBytes = totalBytes;
    m_doneAmount = 0;
    m_doneBytes = 0;
    m_speed = 0;
    m_elapsed = COleDateTimeSpan(0.0);
    m_remaining = COleDateTimeSpan(0.0);
    // Unknown until there is a speed, which keeps the remaining text empty.
    m_remaining.SetStatus(COleDateTimeSpan::invalid);
    m_startTick = m_lastTick = GetTickCount();
    m_bytesAtLastMeasurement = 0;
    m_started = true;
    m_finished = false;
}

void CTransferProgress::Update() {
    if (!m_started || m_finished) {
        return;
    }
    const DWORD now = GetTickCount();
    const DWORD sinceLast = now - m_lastTick; // wraps correctly
    const std::uint64_t doneBytes = m_doneBytes;
    const std::uint64_t totalBytes = m_totalBytes;
    if (sinceLast > kSpeedWindowMs) {
        // If the caller's count has gone back since the last measurement, the unsigned difference
        // would wrap to a huge number; it counts as no movement instead.
        const std::uint64_t moved =
            doneBytes > m_bytesAtLastMeasurement ? doneBytes - m_bytesAtLastMeasurement : 0;
        // For example, 6,000,000 bytes in 3,200 ms give 1,875,000 bytes per second.
        m_speed = moved * 1000 / sinceLast;
        m_lastTick = now;
        m_bytesAtLastMeasurement = doneBytes;
    }
    // The elapsed time stands still once no units are outstanding and the speed is 0.
    if (m_doneAmount < m_totalAmount || m_speed != 0) {
        m_elapsed = COleDateTimeSpan(0, 0, 0, static_cast<int>((now - m_startTick) / 1000));
    }
    if (m_speed != 0 && totalBytes > 0) {
        const std::uint64_t left = totalBytes > doneBytes ? totalBytes - doneBytes : 0;
        const std::uint64_t seconds = left / m_speed;
        // Whole days are split off so that the seconds fit an int: 200,000 s become 2 days and
        // 27,200 s.
        m_remaining =
            COleDateTimeSpan(static_cast<long>(seconds / 86400), 0, 0, static_cast<int>(seconds % 86400));
    } else {
        m_remaining.SetStatus(COleDateTimeSpan::invalid);
    }
}

void CTransferProgress::Finish() {
    if (!m_started || m_finished) {
        return;
    }
    const DWORD now = GetTickCount();
    const std::uint64_t doneBytes = m_doneBytes;
    // Bytes that came in since the last window give the latest rate; a transfer shorter than one
    // window is measured over its whole time.
    const DWORD sinceLast = now - m_lastTick;
    if (doneBytes > m_bytesAtLastMeasurement && sinceLast > 0) {
        // The two ticks are equal until Update has closed a first window. Without one, 100,000
        // bytes in 200 ms give 500,000 bytes per second; with one, a last stretch of 200 ms leaves
        // the speed as it was.
        const bool measured = m_lastTick != m_startTick;
        const DWORD span = measured ? sinceLast : now - m_startTick;
        const std::uint64_t moved = measured ? doneBytes - m_bytesAtLastMeasurement : doneBytes;
        if (span >= kMinFinalSpanMs || !measured) {
            m_speed = moved * 1000 / std::max<DWORD>(span, 1);
        }
    }
    m_lastTick = now;
    m_bytesAtLastMeasurement = doneBytes;
    m_elapsed = COleDateTimeSpan(0, 0, 0, static_cast<int>((now - m_startTick) / 1000));
    m_remaining = COleDateTimeSpan(0.0);
    m_finished = true;
}

int CTransferProgress::GetPosition() const {
    // Without a count of units the bytes measure the progress.
    const std::uint64_t totalAmount = m_totalAmount;
    const bool byBytes = totalAmount == 0;
    const std::uint64_t total = byBytes ? m_totalBytes.load() : totalAmount;
    if (total == 0) {
        return m_rangeMin;
    }
    std::uint64_t done = byBytes ? m_doneBytes.load() : m_doneAmount.load();
    if (done > total) {
        done = total;
    }
    const std::int64_t range = static_cast<std::int64_t>(m_rangeMax) - m_rangeMin;
    // Multiplying before dividing keeps the fraction: 1 of 3 units on a range of 0 to 100 gives
    // 33, where dividing first would give 0.
    return m_rangeMin +
           static_cast<int>(range * static_cast<std::int64_t>(done) / static_cast<std::int64_t>(total));
}

QString CTransferProgress::SpanText(const COleDateTimeSpan& span) {
    if (span.GetStatus() != COleDateTimeSpan::valid) {
        return {};
    }
    const double seconds = span.m_span * kSecondsPerDay;
    // The span is a fraction of a day, so it is rounded to the nearest second before it is split:
    // 59.9999 s reads 00:01:00, not 00:00:59.
    const long long total = static_cast<long long>(seconds + (seconds < 0 ? -0.5 : 0.5));
    const long long magnitude = std::llabs(total);
    return QStringLiteral("%1%2:%3:%4")
        .arg(total < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 3600, 2, 10, QLatin1Char('0'))
        .arg(magnitude / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}
