// The 3-D view's window as the backends share it: open or not, its title,
// size and picture, the input waiting for the view, and the view's hooks.
#include "view_window.h"

#include "backend.h"
#include "errors.h"
#include "file_io.h"
#include "screen.h"

#include <cstdio>

namespace {

// The one view window's state, shared by the view and whichever backend is active. It is kept even
// with no backend, so opening, titles and pictures work the same without a real window.
struct ViewWindowState {
    bool open = false;
    std::string title;
    int width = viewWindowStartWidth, height = viewWindowStartHeight;
    std::vector<std::uint8_t> picture;
    int pictureWidth = 0, pictureHeight = 0;
    ViewWindowInput pending;
    bool dragging = false;
    void (*update)() = nullptr;
    void (*settle)() = nullptr;
    bool updating = false;
};
ViewWindowState viewWindow;

} // namespace

void openViewWindow(const std::string& title) {
    // A second open keeps the window, title, picture and waiting input as they are.
    if (viewWindow.open) return;
    viewWindow.open = true;
    viewWindow.title = title;
    viewWindow.width = viewWindowStartWidth;
    viewWindow.height = viewWindowStartHeight;
    viewWindow.picture.clear();
    viewWindow.pictureWidth = viewWindow.pictureHeight = 0;
    viewWindow.pending = ViewWindowInput{};
    viewWindow.dragging = false;
    // The backend is told last: a size it reports during this call replaces the starting size set
    // above instead of being overwritten by it.
    if (Backend* backend = activeBackend()) backend->viewWindowOpened(title);
}

void closeViewWindow() {
    if (!viewWindow.open) return;
    // Cleared before the backend is told, so input arriving while it closes its window is dropped
    // by addViewWindowInput(). The last picture is kept until the next open.
    viewWindow.open = false;
    viewWindow.pending = ViewWindowInput{};
    viewWindow.dragging = false;
    if (Backend* backend = activeBackend()) backend->viewWindowClosed();
}

bool viewWindowOpen() {
    return viewWindow.open;
}

void setViewWindowTitle(const std::string& title) {
    // An unchanged title stops here, so callers may set it on every pass without troubling the
    // backend.
    if (!viewWindow.open || title == viewWindow.title) return;
    viewWindow.title = title;
    if (Backend* backend = activeBackend()) backend->viewWindowTitled(title);
}

int viewWindowWidth() {
    return viewWindow.width;
}
int viewWindowHeight() {
    return viewWindow.height;
}

void showViewPicture(std::vector<std::uint8_t> rgba, int width, int height) {
    if (!viewWindow.open) return;
    // The picture is stored before the backend is called, which gets a reference to the stored
    // pixels; the next showViewPicture() replaces them.
    viewWindow.picture = std::move(rgba);
    viewWindow.pictureWidth = width;
    viewWindow.pictureHeight = height;
    if (Backend* backend = activeBackend())
        backend->viewPictureChanged(viewWindow.picture, width, height);
}

const std::vector<std::uint8_t>& viewPicture(int& width, int& height) {
    width = viewWindow.pictureWidth;
    height = viewWindow.pictureHeight;
    return viewWindow.picture;
}

// Hands over everything gathered since the last call and starts again from an empty input, so no
// motion or key is delivered twice. Only input that holds something is recorded.
ViewWindowInput takeViewWindowInput() {
    ViewWindowInput taken = std::move(viewWindow.pending);
    viewWindow.pending = ViewWindowInput{};
    if (taken.any()) recordViewInput(taken);
    return taken;
}

// Merges an event into what is waiting, so several events between two reads act as one: turns and
// pans add up, zoom factors multiply (1.15 twice gives 1.3225), and keys keep their order.
void addViewWindowInput(const ViewWindowInput& input) {
    if (!viewWindow.open) return;
    ViewWindowInput& p = viewWindow.pending;
    p.turnAzimuthDeg += input.turnAzimuthDeg;
    p.turnElevationDeg += input.turnElevationDeg;
    p.zoomFactor *= input.zoomFactor;
    // The zoom's centre comes from the latest input that really zooms; a pan or key arriving
    // afterwards must not overwrite it with its own unset pointer.
    if (input.zoomFactor != 1.0) {
        p.zoomAtPointer = input.zoomAtPointer;
        p.pointerX = input.pointerX;
        p.pointerY = input.pointerY;
    }
    p.panX += input.panX;
    p.panY += input.panY;
    p.keys.insert(p.keys.end(), input.keys.begin(), input.keys.end());
    p.closeAsked = p.closeAsked || input.closeAsked;
}

void resizeViewWindow(int width, int height) {
    // An empty size is ignored and the last usable one stays, so width and height are always at
    // least 1.
    if (width < 1 || height < 1) return;
    viewWindow.width = width;
    viewWindow.height = height;
}

void setViewWindowDragging(bool dragging) {
    viewWindow.dragging = viewWindow.open && dragging;
}

bool viewWindowDragging() {
    return viewWindow.dragging;
}

void wakeForViewPicture() {
    if (Backend* backend = activeBackend()) backend->wake();
}

// Either hook may be null, since both are tested before they are called.
void setViewHooks(void (*update)(), void (*settle)()) {
    viewWindow.update = update;
    viewWindow.settle = settle;
}

void runViewUpdate() {
    // A hook that reads the keyboard itself must not come back in here.
    if (!viewWindow.update || viewWindow.updating) return;
    viewWindow.updating = true;
    try {
        viewWindow.update();
    } catch (...) {
        // Without this reset an exception from the hook would leave the flag set, and every later
        // update would be skipped.
        viewWindow.updating = false;
        throw;
    }
    viewWindow.updating = false;
}

void writeViewShot(const std::string& path) {
    // The settle hook runs before the checks, so they and the file see the picture it leaves
    // behind.
    if (viewWindow.settle) viewWindow.settle();
    if (!viewWindow.open || viewWindow.picture.empty()) {
        std::fprintf(stderr, "kemb: %s: the 3-D view is not open, no picture written\n",
                     path.c_str());
        return;
    }
    writeFileSafely(path, encodePng(viewWindow.picture.data(), viewWindow.pictureWidth,
                                    viewWindow.pictureHeight, true));
}
