// The 3-D view (key O): the model's surface ray cast in a second window,
// following every change of the model through its revision, with the
// cursor as a small marker and, while the Box/Kemb menu is open, the
// selected spheres highlighted. Pictures are drawn on worker threads; the
// main loop only hands over requests and finished pictures. While the
// window's user drags the camera they are drawn at half the window's size,
// and in full once the drag ends.
#pragma once

#include "raycast/raycast.h"

#include <cstdint>
#include <memory>
#include <string>

struct View3dState {
    bool open = false;
    bool home = true; // the fit camera, until the window's user moves it
    OrbitCamera orbit;
    std::uint64_t sentRevision = ~std::uint64_t{0};
    std::string sentMarks; // the cursor, radius and highlight last sent
    RayCamera sentCamera;  // the camera and size last sent
    int sentWidth = 0, sentHeight = 0;
    bool sentCoarse = false; // the last request was at half the window's size
    std::unique_ptr<PictureWorker> worker;
};
extern View3dState view3d;

void resetView3d();
// Key O: opens the 3-D view, or closes it.
void toggleView3d();
