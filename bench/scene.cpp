// The benchmark model and the start-up view mapping for the references.
#include "scene.h"

#include "frame/frame.h"
#include "model/model.h"
#include "platform/mouse.h"
#include "platform/screen.h"

#include <cmath>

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
    const auto& scene = benchScene();
    for (int i = 1; i <= benchSpheres; ++i) {
        const SceneSphere& sphere = scene[std::size_t(i - 1)];
        model.sphereX[i] = sphere.x;
        model.sphereY[i] = sphere.y;
        model.sphereZ[i] = sphere.z;
        model.sphereRadius[i] = radius;
        model.joinFlag[i] = sphere.joinFlag;
        model.kembNumber[i] = std::int16_t((i - 1) / spheresPerKemb + 1);
    }
    model.nextSlot = float(benchSpheres + 1);
    model.currentKemb = float(benchSpheres / spheresPerKemb);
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
