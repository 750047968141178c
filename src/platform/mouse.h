// The mouse: the raw service with the pointer state the backend feeds, and
// the driver module the program reaches it through.
#pragma once

#include "screen.h"

#include <cstdint>

// The raw mouse service: requests 0 reset, 1 show, 2 hide, 3 read, 4 move,
// 7 horizontal range, 8 vertical range, four 16-bit values in and out.
// Reached only through the driver module below.
void mouseService(std::int16_t& function, std::int16_t& second, std::int16_t& third,
                  std::int16_t& fourth);

// The mouse-driver module: tests once whether the service is there and
// otherwise turns every request into a no-op.
struct MouseDriverState {
    std::int16_t mouseTested = 0;
    std::int16_t mousePresent = 0;
};
extern MouseDriverState mouseDriverState;

void mouseDriver(std::int16_t& function, std::int16_t& second, std::int16_t& third,
                 std::int16_t& fourth);
void resetMouse();
void showPointer();
void hidePointer();
void readMouse(std::int16_t& leftButton, std::int16_t& rightButton);

// What the service itself keeps: position, range, the visibility counter
// and the buttons, fed by the backend.
struct MouseServiceState {
    bool installed = true; // false with --no-mouse
    int pointerX = 320, pointerY = 240;
    int minX = 0, maxX = screenWidth - 1, minY = 0, maxY = screenHeight - 1;
    int visibility = -1;    // the pointer shows only at exactly 0
    int heldButtons = 0;    // bit 0 left, bit 1 right, bit 2 middle
    int clickedButtons = 0; // down at the next read only
    bool clickSeen = false; // a read has reported clickedButtons
    // Wheel steps (positive away from the user) that came with the latest
    // keyboard read; the next keyboard read drops those not taken.
    int wheelSteps = 0;
};
extern MouseServiceState mouseDevice;

// The wheel and the middle button, which only the main loop reads (to zoom
// and to drag the view); without a mouse, no steps and no button.
int takeWheelSteps();
bool middleButtonHeld();
