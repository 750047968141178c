// Following the pointer: the point of the current view under it, snapped,
// on every pass until a key (or the awaited button) ends it.
#include "panel/marking.h"

#include "panel/panel.h"
#include "platform/input.h"

#include <string>

// Reads the keyboard, the pointer and the snap settings.
FollowedPointer followPointer(std::optional<MouseButton> button, void (*showPass)(ViewPoint)) {
    FollowedPointer followed;
    bool clicked = false;
    do {
        followed.key = pollKey();
        int pixelX = 0, pixelY = 0;
        bool leftDown = false, rightDown = false;
        readPointer(pixelX, pixelY, leftDown, rightDown);
        if (button) clicked = *button == MouseButton::Left ? leftDown : rightDown;
        followed.point = {snapCoordinate(windowH(pixelX)), snapCoordinate(windowV(pixelY))};
        showPass(followed.point);
    } while (followed.key.empty() && !clicked);
    return followed;
}

// Writes the snapped cursor and the coordinate block.
ViewPoint markPoint(MouseButton button) {
    return followPointer(button,
                         [](ViewPoint marked) {
                             snapCursor();
                             showMarkedPoint(marked);
                         })
        .point;
}

ViewPoint markWithPrompt(int row, std::string_view prompt, MouseButton button, float radius) {
    writeAt(row, prompt, 5);
    ViewPoint point = markPoint(button);
    drawMark(point, radius);
    return point;
}
