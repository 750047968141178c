// Where the window opens: the largest whole scale of the 640 x 480 screen
// whose window, with room for the window manager's title bar and borders,
// fits the display's usable area, centred in that area and never outside
// its top-left corner. And where the picture goes in a window of any size
// (full screen, maximised, resized by hand): the largest whole scale that
// fits, centred on black.
#include "backend.h"
#include "screen.h"

#include <algorithm>

WindowPlacement placeWindow(int usableX, int usableY, int usableWidth, int usableHeight,
                            int forcedScale) {
    WindowPlacement placement;
    if (forcedScale >= 1) {
        placement.scale = std::min(forcedScale, maxWindowScale);
    } else {
        placement.scale = 1;
        for (int scale = maxWindowScale; scale > 1; --scale) {
            if (screenWidth * scale + frameAllowanceX <= usableWidth &&
                screenHeight * scale + frameAllowanceY <= usableHeight) {
                placement.scale = scale;
                break;
            }
        }
    }
    placement.width = screenWidth * placement.scale;
    placement.height = screenHeight * placement.scale;
    // The title bar sits above the picture, so the picture is centred in
    // what is left below it.
    int roomX = usableWidth - placement.width;
    int roomY = usableHeight - frameAllowanceY - placement.height;
    placement.x = std::max(usableX, 0) + std::max(roomX / 2, 0);
    placement.y = std::max(usableY, 0) + std::max(roomY / 2, 0) + frameAllowanceY / 2;
    return placement;
}

PicturePlacement placePicture(int windowWidth, int windowHeight) {
    PicturePlacement placement;
    placement.scale = std::min(windowWidth / screenWidth, windowHeight / screenHeight);
    if (placement.scale < 1) {
        // Smaller than the screen itself: the whole picture, shrunk.
        placement.scale = 0;
        return placement;
    }
    placement.width = screenWidth * placement.scale;
    placement.height = screenHeight * placement.scale;
    placement.x = (windowWidth - placement.width) / 2;
    placement.y = (windowHeight - placement.height) / 2;
    return placement;
}
