// The level-set stage of the mesh on its own, for measuring it: samples the
// union into the narrow band and returns the number of voxels in the band.
#pragma once

#include "mesh/mesh.h"

#include <cstddef>
#include <span>

// Half the width of the narrow band, in voxels. volumeToMesh reads only the
// corners of cells the surface crosses, none farther from it than the
// cell's diagonal (1.73 voxels), so without adaptivity the mesh is the
// same as with OpenVDB's usual 3, from a band a third smaller.
constexpr double levelSetBandVoxels = 2.0;

std::size_t sampleLevelSet(std::span<const MeshSphere> spheres, const MeshSettings& settings);
