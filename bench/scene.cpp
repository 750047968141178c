// The benchmark model and the start-up view mapping for the references.
#include "scene.h"

#include "frame/frame.h"
#include "model/model.h"
#include "platform/mouse.h"
#include "platform/screen.h"

#include <cmath>

namespace {

// SplitMix64: a small generator whose sequence is the same on every machine.
struct Random {
    std::uint64_t state = 0x6b656d62u;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high).
    float uniform(float low, float high) {
        float unit = float(next() >> 40) / float(1u << 24);
        return low + (high - low) * unit;
    }
};

// Kembs start anywhere inside the view and walk about one unit (ten
// pixels) per sphere, turning a little each step and bouncing off the
// edges.
std::array<SceneSphere, benchSpheres> makeScene() {
    std::array<SceneSphere, benchSpheres> scene{};
    Random random;
    constexpr float edge = 24.0f;
    constexpr float step = 1.0f;
    float x = 0.0f, y = 0.0f, heading = 0.0f;
    for (int i = 0; i < benchSpheres; ++i) {
        bool starts = i % spheresPerKemb == 0;
        if (starts) {
            x = random.uniform(-edge, edge);
            y = random.uniform(-edge, edge);
            heading = random.uniform(0.0f, 6.2831853f);
        } else {
            heading += random.uniform(-0.6f, 0.6f);
            x += step * std::cos(heading);
            y += step * std::sin(heading);
            if (std::fabs(x) > edge || std::fabs(y) > edge) {
                x = std::fmin(std::fmax(x, -edge), edge);
                y = std::fmin(std::fmax(y, -edge), edge);
                heading += 3.1415927f;
            }
        }
        scene[std::size_t(i)] = {x, y, random.uniform(-edge, edge), std::int16_t(starts ? 0 : 1)};
    }
    return scene;
}

float toPixel(float offset) {
    return std::nearbyint(offset * float(viewportPixels - 1) / (2.0f * startUpHalfSize));
}

} // namespace

const std::array<SceneSphere, benchSpheres>& benchScene() {
    static const std::array<SceneSphere, benchSpheres> scene = makeScene();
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
