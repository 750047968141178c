// The mesh module, opened the first time a mesh format is asked for.
#pragma once

#include "mesh/mesh_module.h"

// The module's routines; null, after a line on standard error saying why,
// when it cannot be found or opened or was built for another program.
const MeshModule* meshModule();
