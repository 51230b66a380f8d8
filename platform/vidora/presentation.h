#pragma once
// When a picture is shown: the player's presentation rules, kept free of threads and clocks so that
// they can be checked against a driven clock.

#include <cstdint>

namespace vidora {

// The signed distance from b to a on a wrapping 32-bit millisecond clock.
inline int32_t ClockDiff(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b);
}

class CPresentationClock {
public:
    enum class Mode { Live, ByTime, AsFed };

    void SetMode(Mode mode);
    Mode GetMode() const { return m_mode; }
    // A rate change keeps the picture shown last where it is and measures later distances anew.
    void SetRate(double rate);
    void SetDelay(uint32_t milliseconds) { m_delay = milliseconds; }
    // Forgets the anchor and the last picture (a restart, a flush).
    void Reset();

    // The clock time at which a picture with this frame time, fed at arrival, is shown when asked at
    // now; a result at or before now means at once. Call Shown once it has been shown.
    uint32_t ShowTime(uint32_t frameTime, uint32_t arrival, uint32_t now);
    void Shown(uint32_t frameTime, uint32_t at);

private:
    Mode m_mode = Mode::Live;
    double m_rate = 1.0;
    uint32_t m_delay = 150;
    bool m_anchored = false;
    uint32_t m_anchorTime = 0;  // frame time of the anchor
    uint32_t m_anchorClock = 0; // clock time at which the anchor was (or is) shown
    bool m_shown = false;
    uint32_t m_lastTime = 0;
    uint32_t m_lastClock = 0;
};

} // namespace vidora
