/*
 * Ties the mesh routines to one constant table, reached through a single function.
 */
#include "mesh/mesh_module.h"

namespace {

const MeshModule table{
    .version = meshModuleVersion,
    .spheres = meshSpheres,
    .build = buildMesh,
    .reportText = meshReportText,
    .axesText = meshAxesText,
    .fileContents = meshFileContents,
    .stlFile = stlFileChunks,
};

} // namespace

// C linkage keeps the symbol unmangled, matching the string in meshModuleEntry.
extern "C" const MeshModule* kembMeshModule() {
    return &table;
}
