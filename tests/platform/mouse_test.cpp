// The mouse service and the driver module's presence rule.
#include "support/kemb_test.h"

#include "platform/mouse.h"

// Each test sets mouseDevice.installed before resetMouse, because the reset fixes the presence
// that later calls go by. Requests then go through mouseDriver, readMouse and the pointer calls,
// and flags read -1 for true and 0 for false.
class MouseTest : public KembTest {};

TEST_F(MouseTest, ResetDecidesPresenceOnce) {
    mouseDevice.installed = false;
    resetMouse();
    EXPECT_EQ(mouseDriverState.mouseTested, -1);
    EXPECT_EQ(mouseDriverState.mousePresent, 0);
    // Later requests are no-ops even when a mouse appears.
    mouseDevice.installed = true;
    // Arbitrary starting values: finding them unchanged shows that the request wrote nothing back.
    std::int16_t function = 3, buttons = 0, column = 123, row = 45;
    mouseDriver(function, buttons, column, row);
    EXPECT_EQ(column, 123);
    EXPECT_EQ(row, 45);
    std::int16_t left = 0, right = 0;
    readMouse(left, right);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
}

TEST_F(MouseTest, VisibilityCounterRangeAndButtons) {
    mouseDevice.installed = true;
    resetMouse();
    EXPECT_EQ(mouseDriverState.mousePresent, -1);
    EXPECT_EQ(mouseDevice.visibility, -1);
    showPointer();
    showPointer();
    EXPECT_EQ(mouseDevice.visibility, 0); // never above 0
    hidePointer();
    hidePointer();
    EXPECT_EQ(mouseDevice.visibility, -2);

    // The bounds 479 and 0 are put in order, so moving to 600 stops at 479.
    std::int16_t function = 7, second = 0, third = 479, fourth = 0; // swapped range
    mouseDriver(function, second, third, fourth);
    function = 4, third = 600, fourth = 100;
    mouseDriver(function, second, third, fourth);
    EXPECT_EQ(mouseDevice.pointerX, 479);

    // 3 sets the two lowest bits, one for each button.
    mouseDevice.heldButtons = 3;
    std::int16_t left = 0, right = 0;
    readMouse(left, right);
    EXPECT_EQ(left, -1);
    EXPECT_EQ(right, -1);
}
