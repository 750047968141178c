// The benchmark model's spheres, made from a fixed random sequence: 5000
// spheres in 500 kembs of 10, each kemb a short random walk across the
// start-up Front view (X and Y from -25 to 25) at depths drawn anew for
// every sphere. Header-only, so that the tests can mesh the same model.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

constexpr int benchSpheres = 5000;
constexpr int spheresPerKemb = 10;

struct SceneSphere {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::int16_t joinFlag = 0;
};

// SplitMix64: a small generator whose sequence is the same on every machine.
struct SceneRandom {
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
inline std::array<SceneSphere, benchSpheres> makeBenchScene() {
    std::array<SceneSphere, benchSpheres> scene{};
    SceneRandom random;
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
