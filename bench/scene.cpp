// The benchmark model and the start-up view mapping for the references.
#include "scene.h"

#include "frame/frame.h"
#include "model/model.h"
#include "platform/mouse.h"
#include "platform/screen.h"

#include <cmath>
#include <vector>

namespace {

float toPixel(float offset) {
    return std::nearbyint(offset * float(viewportPixels - 1) / (2.0f * startUpHalfSize));
}

} // namespace

const std::array<SceneSphere, benchSpheres>& benchScene() {
    static const std::array<SceneSphere, benchSpheres> scene = makeBenchScene();
    return scene;
}

float radiusForPixels(int pixels) {
    return float(pixels) * (2.0f * startUpHalfSize) / float(viewportPixels - 1);
}

void loadSceneIntoStore(float radius) {
    resetAll();
    graphicsScreen();
    resetMouse();
    // Each kemb starts with join flag 0, so that the kembs count as Load
    // counts them: kemb numbers 1 .. benchSpheres / spheresPerKemb.
    std::vector<Sphere> spheres;
    for (const SceneSphere& sphere : benchScene())
        spheres.push_back({sphere.x, sphere.y, sphere.z, radius, sphere.joinFlag});
    replaceStore(spheres);
    takeUndoSnapshot();
}

int scenePixelX(float x) {
    return int(toPixel(x - -startUpHalfSize));
}

int scenePixelY(float y) {
    return int(toPixel(startUpHalfSize - y));
}

int scenePixelRadius(float radius) {
    return int(std::fabs(toPixel(radius)));
}
