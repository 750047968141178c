// A kemb of five joined spheres whose cones and spheres meet at sharp
// creases: the mesh tests' crease, and the benchmark's count of folds.
#pragma once

#include "mesh/mesh.h"

#include <vector>

inline const std::vector<MeshSphere> fiveSphereCrease = {
    MeshSphere{-24.65095, 3.724205, 0.7573774, 0.6302704, false, 1},
    MeshSphere{-24.06529, 1.916994, -0.09951979, 0.9140301, true, 1},
    MeshSphere{-22.5556, 0.5548654, 0.4325359, 1.359611, true, 1},
    MeshSphere{-23.30839, 1.325093, 1.130518, 0.7459372, true, 1},
    MeshSphere{-22.50326, 2.270766, 1.319674, 1.327533, true, 1},
};
