// The mesh benchmarks' parts shared between their files.
#pragma once

#include "mesh/mesh.h"

#include <cstddef>
#include <vector>

// OpenVDB's ParticlesToLevelSet over the spheres (joins ignored) at the
// voxel size; the number of voxels in the band.
std::size_t referenceSphereLevelSet(const std::vector<MeshSphere>& spheres, double voxel);
