// Where the window opens and at which scale, for displays of many sizes.
#include "platform/backend.h"

#include <gtest/gtest.h>

// Runs tables of display areas and window sizes through placeWindow and placePicture, and checks
// the scale and position that come back. Both work in whole multiples of a 640 by 480 picture, but
// a window gets at least scale 1 here, while a picture may get 0.
TEST(WindowPlacementTest, LargestScaleThatFitsCentredNeverOffTheArea) {
    struct Case {
        // A forced of 0 leaves the scale to placeWindow; 3 on 1366x768 is kept although 1920x1440
        // overflows the area.
        int x, y, width, height, forced;
        // An exact fit is not enough: 2560x1440 expects 2, as scale 3 would fill all 1440 rows.
        int scale;
    } cases[] = {
        {0, 0, 1366, 768, 0, 1},   {0, 0, 1366, 740, 0, 1},     {0, 0, 1920, 1080, 0, 2},
        {0, 27, 1920, 1053, 0, 2}, {0, 0, 800, 600, 0, 1},      {0, 0, 2560, 1440, 0, 2},
        {0, 0, 3840, 2160, 0, 4},  {0, 0, 7680, 4320, 0, 6},    {0, 0, 600, 400, 0, 1},
        {0, 0, 1366, 768, 3, 3},   {1920, 0, 1920, 1080, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "+" << c.x << "+" << c.y
                                        << " forced " << c.forced);
        WindowPlacement placement = placeWindow(c.x, c.y, c.width, c.height, c.forced);
        EXPECT_EQ(placement.scale, c.scale);
        EXPECT_EQ(placement.width, 640 * c.scale);
        EXPECT_EQ(placement.height, 480 * c.scale);
        // Holds even for a window larger than its area, such as 640x480 on 600x400, so its top
        // left corner stays reachable.
        EXPECT_GE(placement.x, c.x);
        EXPECT_GE(placement.y, c.y);
        if (c.forced == 0 && placement.width <= c.width && placement.height <= c.height) {
            EXPECT_LE(placement.x + placement.width, c.x + c.width);
            EXPECT_LE(placement.y + placement.height, c.y + c.height);
            // Centred across; below the room kept for the title bar.
            EXPECT_LE(
                std::abs((placement.x - c.x) - (c.x + c.width - placement.x - placement.width)), 1);
        }
    }
}

// Full screen and maximised windows: whole scales only, centred on black.
TEST(WindowPlacementTest, PictureTakesTheLargestWholeScaleCentred) {
    struct Case {
        int width, height;
        // Offsets are half the leftover, rounded down: 1920x1053 at scale 2 leaves 93 rows, so y
        // is 46.
        int scale, x, y;
    } cases[] = {
        {640, 480, 1, 0, 0},      {1280, 960, 2, 0, 0},     {1366, 768, 1, 363, 144},
        {1920, 1080, 2, 320, 60}, {1920, 1053, 2, 320, 46}, {3840, 2160, 4, 640, 120},
        {1279, 959, 1, 319, 239}, {800, 1200, 1, 80, 360},  {639, 480, 0, 0, 0},
        {1280, 479, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        PicturePlacement placement = placePicture(c.width, c.height);
        EXPECT_EQ(placement.scale, c.scale);
        EXPECT_EQ(placement.x, c.x);
        EXPECT_EQ(placement.y, c.y);
        if (c.scale > 0) {
            EXPECT_EQ(placement.width, 640 * c.scale);
            EXPECT_EQ(placement.height, 480 * c.scale);
        }
    }
}
