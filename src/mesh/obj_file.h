// The OBJ file of a mesh and its material file, made in memory by our own
// writer. Private to the mesh module.
#pragma once

#include "mesh/mesh.h"

#include <string>

struct ObjFiles {
    std::string obj, mtl;
};

// One group and material per kemb, points and normals shared by place
// across them, numbers to nine significant digits; the OBJ file names its
// material file `mtlName`.
ObjFiles objFiles(const TriangleMesh& mesh, const std::string& mtlName);
