// The 3-D view's window: a second, true-colour window beside the program's
// screen, 640 x 480 at first and resizable, whose picture comes from the
// 3-D view above this layer. Each backend shows it its own way (a headless
// run keeps it in memory for shot3d and --shot3d); what the window's user
// does in it (drags, the wheel, keys 1, 2, 3 and Home, closing it) waits
// here for the view to take. The view's two hooks are called by this layer:
// `update` at every keyboard read and pause, so that the view follows the
// model and shows finished pictures, and `settle` before a picture of the
// window is written, so that it shows everything asked of it so far.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ViewWindowInput {
    double turnAzimuthDeg = 0.0, turnElevationDeg = 0.0; // orbit by
    double zoomFactor = 1.0;                             // zoom by
    bool zoomAtPointer = false;                          // toward the pointer, else the centre
    int pointerX = 0, pointerY = 0;                      // window pixels
    double panX = 0.0, panY = 0.0;                       // window pixels, right and down
    std::vector<std::string> keys;                       // "1", "2", "3", "home", "o"
    bool closeAsked = false;
    bool any() const {
        return turnAzimuthDeg != 0.0 || turnElevationDeg != 0.0 || zoomFactor != 1.0 ||
               panX != 0.0 || panY != 0.0 || !keys.empty() || closeAsked;
    }
};

constexpr int viewWindowStartWidth = 640;
constexpr int viewWindowStartHeight = 480;

void openViewWindow(const std::string& title);
void closeViewWindow();
bool viewWindowOpen();
void setViewWindowTitle(const std::string& title);
// The picture area's size in pixels.
int viewWindowWidth();
int viewWindowHeight();
// Shows an RGBA picture of the window's size (rows from the top).
void showViewPicture(std::vector<std::uint8_t> rgba, int width, int height);
// The picture the window shows; empty before the first.
const std::vector<std::uint8_t>& viewPicture(int& width, int& height);

// What the user did in the window since the last take; the recorder of
// --record writes it as script lines.
ViewWindowInput takeViewWindowInput();
// For the backends: input arriving, a new size.
void addViewWindowInput(const ViewWindowInput& input);
void resizeViewWindow(int width, int height);

// Whether the window's user is dragging the camera (a drag or the wheel
// still going on): the view may draw coarser pictures until the drag ends.
// The backends say when a drag begins and ends; opening or closing the
// window ends one.
void setViewWindowDragging(bool dragging);
bool viewWindowDragging();

// Asks the backend to come back from its wait for input: a picture is
// ready. Safe from any thread.
void wakeForViewPicture();

void setViewHooks(void (*update)(), void (*settle)());
void runViewUpdate();
// Writes the window's picture as a PNG after settling it; without the
// window open nothing is written and the message says so.
void writeViewShot(const std::string& path);
