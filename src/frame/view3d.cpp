// The 3-D view's controller. At every keyboard read it takes what the
// window's user did (orbit, zoom, pan, keys 1, 2, 3 and Home, closing),
// sends the worker the spheres when the model's revision or the marks
// changed and the camera when it moved, and shows the newest finished
// picture. Headless runs settle it before a shot3d: every request drawn
// and shown, so that their pictures are the same in every run.
#include "frame/view3d.h"

#include "edit/edit.h"
#include "files/files.h"
#include "model/model.h"
#include "platform/view_window.h"
#include "views/views.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

View3dState view3d;

namespace {

// The marker of the cursor and the highlight of the selection.
constexpr std::uint32_t markerColour = 0xffffff;
constexpr std::uint32_t highlightColour = 0xfff080;

std::string viewTitle() {
    const std::string title = modelWindowTitle();
    return "Kemb 3-D" + title.substr(std::min<std::size_t>(4, title.size()));
}

int workerThreads() {
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

// The spheres of the model, the selection (while the Box/Kemb menu is
// open) a little larger in the highlight colour, and the cursor as a small
// cross of three bars sized by the current radius.
std::vector<RaySphere> viewSpheres() {
    std::vector<RaySphere> spheres = modelSpheres(model);
    if (edit.groupMenuOpen) {
        const int count =
            std::clamp(int(edit.selectionCount), 0, int(edit.selectionList.size()) - 1);
        const int end = slotIndex(model.nextSlot);
        for (int k = 1; k <= count; ++k) {
            const int slot = edit.selectionList[std::size_t(k)];
            if (slot < 1 || slot >= end) continue;
            spheres.push_back({model.sphereX[slot], model.sphereY[slot], model.sphereZ[slot],
                               std::fabs(model.sphereRadius[slot]) * 1.04f, false,
                               highlightColour});
        }
    }
    const float arm = std::max(std::fabs(model.currentRadius), 0.05f) * 1.5f;
    const float thickness = arm * 0.08f;
    const float x = view.cursorX, y = view.cursorY, z = view.cursorZ;
    for (int axis = 0; axis < 3; ++axis) {
        RaySphere from{x, y, z, thickness, false, markerColour};
        RaySphere to = from;
        to.joined = true;
        (axis == 0 ? from.x : axis == 1 ? from.y : from.z) -= arm;
        (axis == 0 ? to.x : axis == 1 ? to.y : to.z) += arm;
        spheres.push_back(from);
        spheres.push_back(to);
    }
    return spheres;
}

std::string marksKey() {
    char text[160];
    std::snprintf(text, sizeof text, "%a %a %a %a %d", double(view.cursorX), double(view.cursorY),
                  double(view.cursorZ), double(model.currentRadius), edit.groupMenuOpen ? 1 : 0);
    std::string key = text;
    if (edit.groupMenuOpen)
        for (int k = 1; k <= int(edit.selectionCount) && k < int(edit.selectionList.size()); ++k)
            key += ' ' + std::to_string(edit.selectionList[std::size_t(k)]);
    return key;
}

RayCamera viewCamera(int width, int height) {
    RayBounds bounds;
    const bool any = modelBounds(model, bounds);
    if (view3d.home) {
        if (any) return fitCamera(bounds, width, height);
        // Nothing to frame yet: the start-up window from the front.
        RayBounds window{-25.0, 25.0, -25.0, 25.0, -25.0, 25.0};
        return fitCamera(window, width, height);
    }
    return orbitRayCamera(view3d.orbit, width, height);
}

// Leaves the fit camera for the orbit that starts where it stands.
void leaveHome() {
    if (!view3d.home) return;
    RayBounds bounds;
    if (!modelBounds(model, bounds)) bounds = {-25.0, 25.0, -25.0, 25.0, -25.0, 25.0};
    view3d.orbit = orbitFromFit(bounds, viewWindowWidth(), viewWindowHeight());
    view3d.home = false;
}

void lookAlong(double azimuthDeg, double elevationDeg) {
    leaveHome();
    view3d.orbit.azimuthDeg = azimuthDeg;
    view3d.orbit.elevationDeg = elevationDeg;
}

void applyInput(const ViewWindowInput& input) {
    for (const std::string& key : input.keys) {
        if (key == "home") view3d.home = true;
        if (key == "1") lookAlong(0.0, 0.0);
        if (key == "2") lookAlong(-90.0, 0.0);
        if (key == "3") lookAlong(0.0, 90.0);
        if (key == "o") {
            toggleView3d();
            return;
        }
    }
    if (input.turnAzimuthDeg != 0.0 || input.turnElevationDeg != 0.0) {
        leaveHome();
        OrbitCamera& orbit = view3d.orbit;
        orbit.azimuthDeg = std::remainder(orbit.azimuthDeg + input.turnAzimuthDeg, 360.0);
        orbit.elevationDeg = std::clamp(orbit.elevationDeg + input.turnElevationDeg, -90.0, 90.0);
    }
    const int width = viewWindowWidth(), height = viewWindowHeight();
    if (input.panX != 0.0 || input.panY != 0.0) {
        leaveHome();
        const RayCamera camera = orbitRayCamera(view3d.orbit, width, height);
        // One window pixel at the centre's distance.
        const double pixel = 2.0 * view3d.orbit.halfHeight / double(height) *
                             view3d.orbit.distance / view3d.orbit.lensDistance;
        auto unitOf = [](const Vector3& v) {
            const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
            return Vector3{v.x / n, v.y / n, v.z / n};
        };
        const Vector3 r = unitOf(camera.right), u = unitOf(camera.up);
        // The model follows the pointer: the centre moves the other way.
        Vector3& c = view3d.orbit.centre;
        c.x += pixel * (-input.panX * r.x + input.panY * u.x);
        c.y += pixel * (-input.panX * r.y + input.panY * u.y);
        c.z += pixel * (-input.panX * r.z + input.panY * u.z);
    }
    if (input.zoomFactor != 1.0 && input.zoomFactor > 0.0) {
        leaveHome();
        OrbitCamera& orbit = view3d.orbit;
        if (input.zoomAtPointer) {
            // The point under the pointer, on the plane through the centre
            // square to the view, stays under it.
            const RayCamera camera = orbitRayCamera(orbit, width, height);
            const double u = (input.pointerX + 0.5) / width - 0.5;
            const double v = 0.5 - (input.pointerY + 0.5) / height;
            const double k = orbit.distance / orbit.lensDistance;
            const double shift = 1.0 - 1.0 / input.zoomFactor;
            orbit.centre.x += shift * k * (u * camera.right.x + v * camera.up.x);
            orbit.centre.y += shift * k * (u * camera.right.y + v * camera.up.y);
            orbit.centre.z += shift * k * (u * camera.right.z + v * camera.up.z);
        }
        orbit.distance /= input.zoomFactor;
    }
    if (input.closeAsked) toggleView3d();
}

void pictureReady() {
    wakeForViewPicture();
}

// While the camera is dragged the pictures are drawn at half the window's
// size, each pixel then shown as a square of four.
int coarseSize(int size) {
    return (size + 1) / 2;
}

void showPicture(FinishedPicture& picture) {
    const int width = viewWindowWidth(), height = viewWindowHeight();
    if (picture.width == width || picture.width != coarseSize(width) ||
        picture.height != coarseSize(height)) {
        showViewPicture(std::move(picture.rgba), picture.width, picture.height);
        return;
    }
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    std::uint8_t* to = rgba.data();
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row =
            picture.rgba.data() + std::size_t(y / 2) * std::size_t(picture.width) * 4;
        for (int x = 0; x < width; ++x, to += 4) std::memcpy(to, row + std::size_t(x / 2) * 4, 4);
    }
    showViewPicture(std::move(rgba), width, height);
}

// Between keyboard reads: the window's input, then a request for what
// changed, then the newest picture shown.
void updateView3d() {
    if (!view3d.open) return;
    applyInput(takeViewWindowInput());
    if (!view3d.open) return;
    setViewWindowTitle(viewTitle());
    const int width = viewWindowWidth(), height = viewWindowHeight();
    std::shared_ptr<const std::vector<RaySphere>> spheres;
    std::string marks = marksKey();
    if (model.revision != view3d.sentRevision || marks != view3d.sentMarks) {
        spheres = std::make_shared<const std::vector<RaySphere>>(viewSpheres());
        view3d.sentRevision = model.revision;
        view3d.sentMarks = std::move(marks);
    }
    const RayCamera camera = viewCamera(width, height);
    const bool coarse = viewWindowDragging();
    if (spheres || camera != view3d.sentCamera || width != view3d.sentWidth ||
        height != view3d.sentHeight || coarse != view3d.sentCoarse) {
        view3d.sentCamera = camera;
        view3d.sentWidth = width;
        view3d.sentHeight = height;
        view3d.sentCoarse = coarse;
        PictureRequest request;
        request.camera = camera;
        request.width = coarse ? coarseSize(width) : width;
        request.height = coarse ? coarseSize(height) : height;
        request.threads = workerThreads();
        view3d.worker->request(std::move(spheres), request);
    }
    FinishedPicture picture;
    if (view3d.worker->takePicture(picture)) showPicture(picture);
}

void settleView3d() {
    if (!view3d.open) return;
    updateView3d();
    if (!view3d.open) return;
    view3d.worker->waitUntilDrawn();
    FinishedPicture picture;
    if (view3d.worker->takePicture(picture)) showPicture(picture);
}

} // namespace

void resetView3d() {
    closeViewWindow();
    view3d = View3dState{};
    setViewHooks(updateView3d, settleView3d);
}

void toggleView3d() {
    if (view3d.open) {
        closeViewWindow();
        view3d = View3dState{};
        return;
    }
    view3d = View3dState{};
    view3d.open = true;
    view3d.worker = std::make_unique<PictureWorker>(pictureReady);
    openViewWindow(viewTitle());
    updateView3d();
}
