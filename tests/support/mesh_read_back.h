// Reading a mesh file back with Assimp: the triangles of every mesh in one
// list with points welded by position (so that an STL's separate facets or
// an OBJ's per-material meshes join up as the shell they are), and the
// colours the file carries.
#pragma once

#include "mesh/mesh.h"

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>
#include <map>
#include <set>

inline TriangleMesh weldedMesh(const aiScene& scene) {
    TriangleMesh mesh;
    std::map<std::array<float, 3>, std::uint32_t> index;
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& part = *scene.mMeshes[m];
        for (unsigned f = 0; f < part.mNumFaces; ++f) {
            if (part.mFaces[f].mNumIndices != 3) continue;
            std::array<std::uint32_t, 3> triangle{};
            for (int corner = 0; corner < 3; ++corner) {
                const aiVector3D& p = part.mVertices[part.mFaces[f].mIndices[corner]];
                const std::array<float, 3> key{p.x, p.y, p.z};
                auto [at, added] = index.emplace(key, std::uint32_t(mesh.points.size()));
                if (added) mesh.points.push_back(key);
                triangle[corner] = at->second;
            }
            mesh.triangles.push_back(triangle);
        }
    }
    return mesh;
}

// Point colours and material colours other than white and the importer's
// default, as 0xRRGGBB.
inline std::set<std::uint32_t> coloursOf(const aiScene& scene) {
    std::set<std::uint32_t> colours;
    auto rgb = [](float r, float g, float b) {
        auto byte = [](float v) { return std::uint32_t(std::lround(v * 255.0f)); };
        return (byte(r) << 16) | (byte(g) << 8) | byte(b);
    };
    for (unsigned m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& part = *scene.mMeshes[m];
        if (part.mColors[0] != nullptr)
            for (unsigned v = 0; v < part.mNumVertices; ++v)
                colours.insert(
                    rgb(part.mColors[0][v].r, part.mColors[0][v].g, part.mColors[0][v].b));
    }
    for (unsigned m = 0; m < scene.mNumMaterials; ++m) {
        aiColor4D c;
        // The importer's own material for faces that name none.
        if (scene.mMaterials[m]->GetName() == aiString(AI_DEFAULT_MATERIAL_NAME)) continue;
        if (scene.mMaterials[m]->Get(AI_MATKEY_COLOR_DIFFUSE, c) == AI_SUCCESS)
            colours.insert(rgb(c.r, c.g, c.b));
    }
    colours.erase(0xffffff);
    return colours;
}
