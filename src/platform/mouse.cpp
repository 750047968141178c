// The mouse service and the mouse-driver module on top of it. The service
// keeps the pointer position, its range, the visibility counter and the
// buttons that the backend feeds in; the driver tests once whether the
// service answers and otherwise turns every request into a no-op.
#include "mouse.h"
#include "backend.h"
#include "screen.h"

#include <algorithm>

MouseServiceState mouseDevice;
MouseDriverState mouseDriverState;

namespace {

void keepPointerInRange() {
    mouseDevice.pointerX = std::clamp(mouseDevice.pointerX, mouseDevice.minX, mouseDevice.maxX);
    mouseDevice.pointerY = std::clamp(mouseDevice.pointerY, mouseDevice.minY, mouseDevice.maxY);
}

} // namespace

void mouseService(std::int16_t& function, std::int16_t& second, std::int16_t& third,
                  std::int16_t& fourth) {
    // Without a mouse nothing answers: a reset keeps its status 0.
    if (!mouseDevice.installed) return;
    switch (function) {
    case 0: // reset: present, pointer centred and hidden, whole screen
        function = -1;
        second = 2;
        mouseDevice.minX = 0;
        mouseDevice.maxX = screenWidth - 1;
        mouseDevice.minY = 0;
        mouseDevice.maxY = screenHeight - 1;
        mouseDevice.pointerX = screenWidth / 2;
        mouseDevice.pointerY = screenHeight / 2;
        mouseDevice.visibility = -1;
        break;
    case 1:
        mouseDevice.visibility = std::min(mouseDevice.visibility + 1, 0);
        break;
    case 2:
        mouseDevice.visibility -= 1;
        break;
    case 3:
        if (Backend* backend = activeBackend()) backend->beforePointerRead();
        second =
            static_cast<std::int16_t>((mouseDevice.heldButtons | mouseDevice.clickedButtons) & 3);
        if (mouseDevice.clickedButtons != 0) {
            if (!mouseDevice.clickSeen) recordClicksRead(mouseDevice.clickedButtons);
            mouseDevice.clickSeen = true;
        }
        third = static_cast<std::int16_t>(mouseDevice.pointerX);
        fourth = static_cast<std::int16_t>(mouseDevice.pointerY);
        break;
    case 4:
        mouseDevice.pointerX = third;
        mouseDevice.pointerY = fourth;
        keepPointerInRange();
        if (Backend* backend = activeBackend()) backend->pointerPlaced();
        break;
    case 7:
        mouseDevice.minX = std::clamp<int>(std::min(third, fourth), 0, screenWidth - 1);
        mouseDevice.maxX = std::clamp<int>(std::max(third, fourth), 0, screenWidth - 1);
        keepPointerInRange();
        break;
    case 8:
        mouseDevice.minY = std::clamp<int>(std::min(third, fourth), 0, screenHeight - 1);
        mouseDevice.maxY = std::clamp<int>(std::max(third, fourth), 0, screenHeight - 1);
        keepPointerInRange();
        break;
    default:
        break;
    }
}

// Reads mouseDriverState; the first request decides whether later ones are
// made at all.
void mouseDriver(std::int16_t& function, std::int16_t& second, std::int16_t& third,
                 std::int16_t& fourth) {
    if (mouseDriverState.mouseTested == -1 && mouseDriverState.mousePresent == 0) return;
    bool firstRequest = mouseDriverState.mouseTested == 0;
    mouseService(function, second, third, fourth);
    if (firstRequest) {
        mouseDriverState.mousePresent = function != 0 ? -1 : 0;
        mouseDriverState.mouseTested = -1;
    }
}

void resetMouse() {
    std::int16_t function = 0, second = 0, third = 0, fourth = 0;
    mouseDriver(function, second, third, fourth);
}

void showPointer() {
    std::int16_t function = 1, second = 0, third = 0, fourth = 0;
    mouseDriver(function, second, third, fourth);
}

void hidePointer() {
    std::int16_t function = 2, second = 0, third = 0, fourth = 0;
    mouseDriver(function, second, third, fourth);
}

void readMouse(std::int16_t& leftButton, std::int16_t& rightButton) {
    std::int16_t function = 3, buttons = 0, column = 0, row = 0;
    mouseDriver(function, buttons, column, row);
    leftButton = (buttons & 1) ? -1 : 0;
    rightButton = (buttons & 2) ? -1 : 0;
}

int takeWheelSteps() {
    const int steps = mouseDevice.wheelSteps;
    mouseDevice.wheelSteps = 0;
    return mouseDevice.installed && mouseDriverState.mousePresent != 0 ? steps : 0;
}

bool middleButtonHeld() {
    return mouseDevice.installed && mouseDriverState.mousePresent != 0 &&
           (mouseDevice.heldButtons & 4) != 0;
}
