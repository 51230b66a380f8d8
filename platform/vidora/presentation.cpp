#include "platform/vidora/presentation.h"

#include "platform/vidora/vidora.h"

#include <cmath>

namespace vidora {

namespace {

// A picture due this far ahead of the clock comes after a jump in the stream (a seek), not from
// pacing: waiting for it would freeze the pane.
constexpr int32_t kEarlyReanchorMs = 10000;
// Distances between live frame times beyond this are gaps, not a frame interval.
constexpr int32_t kLiveIntervalMaxMs = 1000;

} // namespace

void CPresentationClock::SetMode(Mode mode) {
    if (mode != m_mode) {
        m_mode = mode;
        Reset();
    }
}

void CPresentationClock::SetRate(double rate) {
    if (rate == m_rate) {
        return;
    }
    m_rate = rate;
    if (m_shown) {
        m_anchored = true;
        m_anchorTime = m_lastTime;
        m_anchorClock = m_lastClock;
    }
}

void CPresentationClock::Reset() {
    m_anchored = false;
    m_shown = false;
}

uint32_t CPresentationClock::ShowTime(uint32_t frameTime, uint32_t arrival, uint32_t now) {
    switch (m_mode) {
    case Mode::AsFed:
        return now;
    case Mode::Live: {
        if (!m_shown) {
            return now;
        }
        const int32_t interval = ClockDiff(frameTime, m_lastTime);
        if (interval <= 0 || interval > kLiveIntervalMaxMs) {
            return now;
        }
        uint32_t show = m_lastClock + static_cast<uint32_t>(interval);
        const uint32_t latest = arrival + m_delay;
        if (ClockDiff(show, latest) > 0) {
            show = latest;
        }
        return ClockDiff(show, now) > 0 ? show : now;
    }
    case Mode::ByTime:
        break;
    }
    if (!(m_rate > 0.0)) {
        return now;
    }
    if (!m_anchored) {
        m_anchored = true;
        m_anchorTime = frameTime;
        m_anchorClock = frameTime;
    }
    const double distance = ClockDiff(frameTime, m_anchorTime) / m_rate;
    const uint32_t show = m_anchorClock + static_cast<uint32_t>(static_cast<int32_t>(std::lround(distance)));
    const int32_t late = ClockDiff(now, show);
    if (late > VIDORA_LATE_REANCHOR_MS || -late > kEarlyReanchorMs) {
        m_anchorTime = frameTime;
        m_anchorClock = now;
        return now;
    }
    return show;
}

void CPresentationClock::Shown(uint32_t frameTime, uint32_t at) {
    m_shown = true;
    m_lastTime = frameTime;
    m_lastClock = at;
}

} // namespace vidora
