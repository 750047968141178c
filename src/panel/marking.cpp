// Marking a point with the mouse: the cursor follows the pointer, snapped,
// and the coordinate block shows it on every pass.
#include "panel/marking.h"

#include "panel/panel.h"
#include "platform/input.h"

#include <string>

// Writes cursorX (h) and cursorY (v) from the pointer on every pass, snapped,
// until the awaited button is down or a key is pressed.
ViewPoint markPoint(MouseButton button) {
    std::string pendingKey;
    bool clicked = false;
    ViewPoint marked;
    while (pendingKey.empty() && !clicked) {
        pendingKey = pollKey();
        int pixelX = 0, pixelY = 0;
        bool leftDown = false, rightDown = false;
        readPointer(pixelX, pixelY, leftDown, rightDown);
        if (button == MouseButton::Left ? leftDown : rightDown) clicked = true;
        view.cursorX = windowH(pixelX);
        view.cursorY = windowV(pixelY);
        snapCursor();
        marked = {view.cursorX, view.cursorY};
        showCoordinates();
    }
    return marked;
}

ViewPoint markWithPrompt(int row, std::string_view prompt, MouseButton button, float radius) {
    writeAt(row, prompt, 5);
    ViewPoint point = markPoint(button);
    drawMark(point, radius);
    return point;
}
