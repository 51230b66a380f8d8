// The pane's pure rules: PTZ zones and codes, click-to-position cells, cursors, status texts.

#include "media/players/single_player_dlg.h"

#include <gtest/gtest.h>

namespace {

using Hold = CSinglePlayerDlg::PtzHoldRecord;

// A start direction of 6 and a speed of 9 act as marks: the result shows which fields the function
// wrote. In the centre the speed stays 9, so a caller must not read it there. Directions run
// clockwise from 0 at the left: 1 is up-left, 2 up, 4 right, 6 down, 7 down-left. The points 339,
// 359 and 379 lie 20 pixels apart, 5 % of the width of 400, and 379 to 380 is the step from speed
// 3 to 4.
TEST(SinglePlayerDlgZonesTest, ZoneOfAPointInA400By300Picture) {
    const CRect video(0, 0, 400, 300);
    struct Case {
        int x, y;
        int zoneFlag, direction, speed;
    } const cases[] = {
        // The 25 % rectangle (100, 75)-(300, 225) is the centre; in its middle cell the direction is
        // left as it was (6).
        {200, 150, 0, 6, 9},
        {100, 75, 0, 1, 9}, // its own corners take the corner's direction
        {299, 224, 0, 5, 9},
        // Along the middle row to the right edge the speed grows ring by ring.
        {300, 150, 1, 4, 0},
        {339, 150, 1, 4, 1},
        {359, 150, 1, 4, 2},
        {379, 150, 1, 4, 3},
        {380, 150, 1, 4, 4},
        {399, 150, 1, 4, 4},
        // The other edges and the corners of the whole picture.
        {0, 150, 1, 0, 4},
        {200, 0, 1, 2, 4},
        {200, 299, 1, 6, 4},
        {0, 0, 1, 1, 4},
        {399, 0, 1, 3, 4},
        {399, 299, 1, 5, 4},
        {0, 299, 1, 7, 4},
        // Just outside the 25 % rectangle above it: the first ring, up.
        {200, 74, 1, 2, 0},
        // Outside the picture (the mouse is held): the grown rectangle decides, at full speed.
        {450, 150, 1, 4, 4},
        {-300, -200, 1, 1, 4},
        {200, 1000, 1, 6, 4},
    };
    for (const Case& c : cases) {
        // A fresh record per case keeps a direction left untouched in the middle cell from being
        // one that an earlier case wrote.
        Hold zone;
        zone.direction = 6;
        zone.speed = 9;
        CSinglePlayerDlg::PtzZoneFromPoint(video, CPoint(c.x, c.y), zone);
        EXPECT_EQ(zone.zoneFlag, c.zoneFlag) << c.x << "," << c.y;
        EXPECT_EQ(zone.direction, c.direction) << c.x << "," << c.y;
        EXPECT_EQ(zone.speed, c.speed) << c.x << "," << c.y;
    }
}

// A rectangle without width or height stays empty when it grows by a share of its own size, so it
// can never reach the point (50, 50). The call must still return, and it answers like a point
// outside the picture: in the ring, at full speed 4.
TEST(SinglePlayerDlgZonesTest, AnEmptyPictureEndsTheSearch) {
    Hold zone;
    CSinglePlayerDlg::PtzZoneFromPoint(CRect(10, 10, 10, 10), CPoint(50, 50), zone);
    EXPECT_EQ(zone.zoneFlag, 1);
    EXPECT_EQ(zone.speed, 4);
}

// For a move the start code is 2 * ((direction + 7) % 8): direction 0 gives 14, direction 1 gives
// 0, direction 4 gives 6. The stop code is the start code plus one. Zooms ignore both direction
// and speed, so a zoom out with speed 4 still starts at 2.
TEST(SinglePlayerDlgZonesTest, StartAndStopCodesOfAHold) {
    struct Case {
        int state, zoneFlag, direction, speed;
        int startCode, startSpeed; // -1: nothing
        int stopCode;              // -1: nothing
    } const cases[] = {
        {Hold::kZoomInHold, 0, 3, 0, 16, 2, 17},
        {Hold::kZoomOutHold, 0, 3, 4, 18, 2, 19},
        {Hold::kMoving, 1, 0, 1, 14, 1, 15},
        {Hold::kMoving, 1, 1, 4, 0, 4, 1},
        {Hold::kMoving, 1, 2, 0, 2, 0, 3},
        {Hold::kMoving, 1, 3, 2, 4, 2, 5},
        {Hold::kMoving, 1, 4, 4, 6, 4, 7},
        {Hold::kMoving, 1, 5, 3, 8, 3, 9},
        {Hold::kMoving, 1, 6, 2, 10, 2, 11},
        {Hold::kMoving, 1, 7, 1, 12, 1, 13},
        // A move that went into the centre has nothing to stop.
        {Hold::kMoving, 0, 4, 4, 6, 4, -1},
    };
    for (const Case& c : cases) {
        Hold hold;
        hold.state = c.state;
        hold.zoneFlag = c.zoneFlag;
        hold.direction = c.direction;
        hold.speed = c.speed;
        // The parameter starts at 9 so that the check for 0 proves the function writes it.
        PtzCommand start{-1, -1, 9};
        ASSERT_EQ(CSinglePlayerDlg::GetPtzStartCommand(hold, start), c.startCode >= 0);
        EXPECT_EQ(start.code, c.startCode) << c.state << " " << c.direction;
        EXPECT_EQ(start.speed, c.startSpeed) << c.state << " " << c.direction;
        EXPECT_EQ(start.parameter, 0);
        PtzCommand stop{-1, -1, 9};
        // The stop depends on the zone flag while the start does not: the last case still yields
        // start code 6, but its stop is refused. The stop's fields are compared just where a stop
        // is expected.
        ASSERT_EQ(CSinglePlayerDlg::GetPtzStopCommand(hold, stop), c.stopCode >= 0);
        if (c.stopCode >= 0) {
            EXPECT_EQ(stop.code, c.stopCode) << c.state << " " << c.direction;
            // A stop carries speed 2 whatever the hold's own speed, even after a move at speed 4.
            EXPECT_EQ(stop.speed, 2);
            EXPECT_EQ(stop.parameter, 0);
        }
    }
}

// The picture is cut into 8 columns and 5 rows, here 40 x 60 pixels a cell, numbered row by row
// from 0. The point (200, 150) is in column (200 - 40) / 40 = 4 and row 150 / 60 = 2, hence 4 + 8
// * 2 = 20. Forgetting the left offset of 40 would give column 5.
TEST(SinglePlayerDlgZonesTest, ClickToPositionCellsOfA320By300Picture) {
    // A 4:3 picture centred in a wide pane: (40, 0)-(360, 300).
    const CRect picture(40, 0, 360, 300);
    struct Case {
        int x, y, cell;
    } const cases[] = {
        {40, 0, 0},  {79, 59, 0},    {80, 0, 1},    {359, 0, 7},
        {40, 60, 8}, {200, 150, 20}, {40, 299, 32}, {359, 299, 39},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CSinglePlayerDlg::ClickPositionCell(picture, CPoint(c.x, c.y)), c.cell)
            << c.x << "," << c.y;
    // An empty picture has no cell size to divide by, so the answer is -1, which is no valid cell.
    EXPECT_EQ(CSinglePlayerDlg::ClickPositionCell(CRect(0, 0, 0, 0), CPoint(0, 0)), -1);
}

// In the ring the cursor is 192 + 2 * ((direction + 6) % 8), so up gives 192 and left gives 204,
// the same while idle as while moving. In the centre the state decides and the direction is
// ignored; a move that has drifted into the centre gets 0.
TEST(SinglePlayerDlgZonesTest, CursorOfAHold) {
    struct Case {
        int state, zoneFlag, direction, cursor;
    } const cases[] = {
        {Hold::kZoomInHold, 0, 0, 210}, {Hold::kZoomOutHold, 0, 0, 212}, {Hold::kIdle, 0, 4, 208},
        {Hold::kIdle, 1, 0, 204},       {Hold::kIdle, 1, 1, 206},        {Hold::kMoving, 1, 2, 192},
        {Hold::kMoving, 1, 3, 194},     {Hold::kMoving, 1, 4, 196},      {Hold::kMoving, 1, 5, 198},
        {Hold::kMoving, 1, 6, 200},     {Hold::kMoving, 1, 7, 202},      {Hold::kMoving, 0, 7, 0},
    };
    for (const Case& c : cases) {
        Hold hold;
        hold.state = c.state;
        hold.zoneFlag = c.zoneFlag;
        hold.direction = c.direction;
        EXPECT_EQ(CSinglePlayerDlg::PtzCursorId(hold), c.cursor) << c.state << " " << c.direction;
    }
}

// The speed appears just in state 1 and when it is not 1. It is padded to two characters, which is
// why 2X has two spaces before it and 16X or -2X one; a fraction pads its divisor the same way.
// State 3 drops the speed even at 2.0, and state 4 drops the times too. For the last case, 100000
// seconds are 27 * 3600 + 46 * 60 + 40.
TEST(SinglePlayerDlgZonesTest, PlaybackStatusTexts) {
    struct Case {
        int state;
        float speed;
        int elapsed, total;
        const char* text;
    } const cases[] = {
        {1, 1.0f, 5, 60, "Play  00:00:05 / 00:01:00"},
        {1, 0.25f, 5, 60, "Play 1/ 4X  00:00:05 / 00:01:00"},
        {1, 0.5f, 5, 60, "Play 1/ 2X  00:00:05 / 00:01:00"},
        {1, 2.0f, 5, 60, "Play  2X  00:00:05 / 00:01:00"},
        {1, 16.0f, 5, 60, "Play 16X  00:00:05 / 00:01:00"},
        {1, -2.0f, 5, 60, "Play -2X  00:00:05 / 00:01:00"},
        {3, 2.0f, 3599, 3600, "Play  00:59:59 / 01:00:00"},
        {2, 1.0f, 0, 0, "Play  00:00:00 / 00:00:00"},
        {4, 0.25f, 5, 60, "Play"},
        // Hours go on past 24.
        {1, 1.0f, 100000, 360000, "Play  27:46:40 / 100:00:00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CSinglePlayerDlg::FormatPlaybackStatus(QStringLiteral("Play"), c.state, c.speed, c.elapsed,
                                                         c.total)
                      .toStdString(),
                  c.text);
    }
}

} // namespace
