/*
 * Opens the module on demand and hands out its table of routines only when the table's version
 * matches this program's.
 */
#include "convert/mesh_loader.h"

#include "platform/modules.h"

#include <cstdio>

const MeshModule* meshModule() {
    static const MeshModule* opened = nullptr;
    // Only an accepted table is kept, so after a failure the next call tries, and reports, again.
    if (opened) return opened;
    const OpenedModule module = openModule(meshModuleFile, meshModuleEntry);
    std::string failure = module.failure;
    if (module.entry) {
        const auto entry = reinterpret_cast<const MeshModule* (*)()>(module.entry);
        const MeshModule* table = entry();
        if (table && table->version == meshModuleVersion) return opened = table;
        failure = std::string(meshModuleFile) + " belongs to another version of the program";
    }
    std::fprintf(stderr, "kemb: cannot load the mesh module: %s\n", failure.c_str());
    return nullptr;
}
