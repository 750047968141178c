// The model the mesh benchmark and the mesh tests use: the benchmark
// model's kembs, with depth walking along each kemb as X and Y do. The
// benchmark model itself draws every sphere's depth anew across the whole
// model, which the Front view never shows but which makes each join a rod
// through the whole depth: 16 million triangles at the default voxel, no
// object anyone would print. Here each sphere steps at most half a unit in
// depth from the one before it (its drawn depth, scaled down), so the kembs
// are chains of touching spheres as a user builds them. Header-only.
#pragma once

#include "mesh/mesh.h"
#include "scene_walk.h"

#include <vector>

// The radius of every sphere: 5 pixels of the start-up view (50 units on
// 479 pixels), the benchmarks' typical disc.
constexpr double meshBenchRadius = 5.0 * 50.0 / 479.0;

inline std::vector<MeshSphere> meshBenchModel(bool joins = true) {
    const std::array<SceneSphere, benchSpheres> scene = makeBenchScene();
    std::vector<MeshSphere> spheres;
    spheres.reserve(scene.size());
    double depth = 0.0;
    for (std::size_t i = 0; i < scene.size(); ++i) {
        const SceneSphere& s = scene[i];
        const bool starts = s.joinFlag == 0;
        depth = starts ? s.z : depth + s.z / 48.0;
        MeshSphere sphere;
        sphere.x = s.x;
        sphere.y = s.y;
        sphere.z = depth;
        sphere.radius = meshBenchRadius;
        sphere.joined = joins && !starts;
        sphere.kemb = static_cast<int>(i) / spheresPerKemb + 1;
        spheres.push_back(sphere);
    }
    return spheres;
}
