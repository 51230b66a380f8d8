/*
 * Runs the presentation clock through tables of made-up times, so neither a real clock nor a
 * decode thread takes part. A clock gets its mode, rate and delay first; then each frame goes
 * through ShowTime and Shown in that order, because the answer for a frame depends on what was
 * reported as shown before it. The second test changes the rate between frames, which the table
 * cannot express, as a case sets its rate once.
 */
#include "platform/vidora/presentation.h"

#include "platform/vidora/vidora.h"

#include <gtest/gtest.h>

#include <vector>

using vidora::CPresentationClock;

namespace {

struct Frame {
    uint32_t time;    // the frame's time argument
    uint32_t arrival; // when it was fed
    uint32_t now;     // when the decode thread asks
    // The later of the clock's answer and now, so a frame whose time has passed expects now
    // itself.
    uint32_t expected;
};

struct Case {
    const char* name;
    CPresentationClock::Mode mode;
    double rate;
    std::vector<Frame> frames;
};

// Each frame is shown at the later of its show time and the moment asked, as the decode thread does.
void Check(const Case& c) {
    CPresentationClock clock;
    clock.SetMode(c.mode);
    clock.SetRate(c.rate);
    clock.SetDelay(150);
    for (size_t i = 0; i < c.frames.size(); ++i) {
        const Frame& f = c.frames[i];
        const uint32_t show = clock.ShowTime(f.time, f.arrival, f.now);
        // The signed difference orders the times across the wrap: show 0x24 minus now 0xFFFFFFC0
        // is 100, so show is later, although it is the smaller number.
        const uint32_t shown = static_cast<int32_t>(show - f.now) > 0 ? show : f.now;
        EXPECT_EQ(shown, f.expected) << c.name << ", frame " << i;
        clock.Shown(f.time, shown);
    }
}

} // namespace

// Rows of a case share one clock and build on each other. At rate 2 the last frame is due at 1100
// + (1500 - 1100) / 2 = 1300; the live picture held longest waits until 1001 + 150 = 1151.
TEST(PresentationClock, ShowsEachPictureAtTheRightTime) {
    const uint32_t t0 = 0xFFFFFFC0u; // the 32-bit clock wraps in the middle of some cases
    const Case cases[] = {
        {"live shows at once, whatever the time stamp says",
         CPresentationClock::Mode::Live,
         1.0,
         {{5000, 1000, 1000, 1000}, {5040, 1040, 1041, 1041}, {9000, 1080, 1082, 1082}}},
        {"live spreads a burst at the frame interval",
         CPresentationClock::Mode::Live,
         1.0,
         {{100, 1000, 1000, 1000}, {140, 1001, 1001, 1040}, {180, 1002, 1040, 1080}}},
        {"live holds a picture no longer than the delay",
         CPresentationClock::Mode::Live,
         1.0,
         {{100, 1000, 1000, 1000}, {900, 1001, 1001, 1151}}},
        {"playback at the due times",
         CPresentationClock::Mode::ByTime,
         1.0,
         {{t0 + 100, t0, t0, t0 + 100},
          {t0 + 140, t0 + 1, t0 + 100, t0 + 140},
          {t0 + 180, t0 + 2, t0 + 140, t0 + 180}}},
        {"rate 2 halves the distances",
         CPresentationClock::Mode::ByTime,
         2.0,
         {{1100, 1000, 1000, 1100},
          {1140, 1001, 1100, 1120},
          {1180, 1002, 1120, 1140},
          {1500, 1003, 1140, 1300}}},
        {"rate 1/4 stretches them",
         CPresentationClock::Mode::ByTime,
         0.25,
         {{1100, 1000, 1000, 1100}, {1140, 1001, 1100, 1260}}},
        {"a late picture re-anchors instead of rushing the ones behind it",
         CPresentationClock::Mode::ByTime,
         1.0,
         {{1100, 1000, 1000, 1100},
          {1140, 1001, 5000, 5000},
          {1180, 1002, 5000, 5040},
          {1220, 1003, 5040, 5080}}},
        {"a picture late by less than the limit keeps the clock",
         CPresentationClock::Mode::ByTime,
         1.0,
         {{1100, 1000, 1000, 1100},
          {1140, 1001, 1300, 1300},
          {1180, 1002, 1300, 1300},
          {1220, 1003, 1300, 1300}}},
        {"a jump far ahead (a seek) re-anchors instead of freezing",
         CPresentationClock::Mode::ByTime,
         1.0,
         {{1100, 1000, 1000, 1100}, {60000, 1001, 1100, 1100}, {60040, 1002, 1100, 1140}}},
        {"negative rates show pictures as they come",
         CPresentationClock::Mode::ByTime,
         -2.0,
         {{1100, 1000, 1000, 1000}, {1060, 1001, 1010, 1010}, {1020, 1002, 1011, 1011}}},
        {"the direct feed shows at once",
         CPresentationClock::Mode::AsFed,
         1.0,
         {{1100, 1000, 1000, 1000}, {90000, 1001, 1001, 1001}}},
    };
    for (const Case& c : cases) {
        Check(c);
    }
}

TEST(PresentationClock, ARateChangeKeepsThePictureShownLast) {
    CPresentationClock clock;
    clock.SetMode(CPresentationClock::Mode::ByTime);
    EXPECT_EQ(clock.ShowTime(1100, 1000, 1000), 1100u);
    clock.Shown(1100, 1100);
    EXPECT_EQ(clock.ShowTime(1140, 1001, 1100), 1140u);
    clock.Shown(1140, 1140);
    clock.SetRate(2.0);
    // Distances from the picture shown last, halved; not from the first one.
    EXPECT_EQ(clock.ShowTime(1180, 1002, 1140), 1160u);
    clock.Shown(1180, 1160);
    clock.SetRate(0.5);
    // Half speed doubles the distance of 40: 1160 + 80 = 1240.
    EXPECT_EQ(clock.ShowTime(1220, 1003, 1160), 1240u);
}
