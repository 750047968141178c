// The mesh layer as the program reaches it: built into a module of its own
// (kemb-mesh.so, with OpenVDB, TBB and Assimp), opened by `kemb convert`
// only for a mesh format, so that no other start of the program loads those
// libraries. The module's one entry hands over its routines.
#pragma once

#include "mesh/mesh.h"

// Changed whenever the table below changes, so that a program never runs a
// module built for another.
constexpr int meshModuleVersion = 3;

struct MeshModule {
    int version = meshModuleVersion;
    std::vector<MeshSphere> (*spheres)(const ModelState& store) = nullptr;
    MeshBuild (*build)(std::span<const MeshSphere> spheres, const MeshSettings& settings) = nullptr;
    std::string (*reportText)(const MeshBuild& build) = nullptr;
    std::string (*axesText)(MeshFormat format) = nullptr;
    std::vector<std::pair<std::string, std::string>> (*fileContents)(const std::string& fileName,
                                                                     TriangleMesh mesh,
                                                                     MeshFormat format) = nullptr;
    FileChunks (*stlFile)(TriangleMesh mesh) = nullptr;
};

// The module's file and its entry, which returns its table.
constexpr const char* meshModuleFile = "kemb-mesh.so";
constexpr const char* meshModuleEntry = "kembMeshModule";
extern "C" const MeshModule* kembMeshModule();
