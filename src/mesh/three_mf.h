// The 3MF package of a mesh, made in memory. Private to the mesh module.
#pragma once

#include "mesh/mesh.h"

#include <string>

// The package's bytes: one object per body (its outer shell and the voids
// in it) in the colour of its kemb, named on the object; raises
// deviceIoError when a part is over what a zip without its 64-bit
// extension holds (4 GiB).
std::string threeMfBytes(const TriangleMesh& mesh);
