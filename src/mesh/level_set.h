// The level-set stage of the mesh on its own, for measuring it: samples the
// union into the narrow band and returns the number of voxels in the band.
#pragma once

#include "mesh/mesh.h"

#include <cstddef>
#include <span>

std::size_t sampleLevelSet(std::span<const MeshSphere> spheres, const MeshSettings& settings);
