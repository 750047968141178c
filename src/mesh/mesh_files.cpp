// The mesh files, written by Assimp: a scene is made for the format (one
// mesh with point colours for PLY and glTF), Assimp turns it into bytes,
// and the platform's safe write puts them on disk; STL (below), OBJ
// (obj_file.cpp) and 3MF (three_mf.cpp) are made by our own writers. The
// report on standard error is made here too.
#include "mesh/mesh.h"
#include "mesh/obj_file.h"
#include "mesh/three_mf.h"
#include "model/kemb_colours.h"
#include "platform/errors.h"
#include "platform/file_io.h"

#include <assimp/Exporter.hpp>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <list>
#include <malloc.h>
#include <map>
#include <memory>

namespace {

struct FormatEntry {
    MeshFormat format;
    const char* word;         // --format and the file extension
    const char* assimpFormat; // Assimp's exporter
};

constexpr std::array<FormatEntry, 6> formatTable = {{
    {MeshFormat::Stl, "stl", "stlb"},
    {MeshFormat::Obj, "obj", "obj"},
    {MeshFormat::Ply, "ply", "ply"},
    {MeshFormat::Glb, "glb", "glb2"},
    {MeshFormat::Gltf, "gltf", "gltf2"},
    {MeshFormat::ThreeMf, "3mf", "3mf"},
}};

const FormatEntry& entryOf(MeshFormat format) {
    return *std::find_if(formatTable.begin(), formatTable.end(),
                         [&](const FormatEntry& entry) { return entry.format == format; });
}

// The name the main file is written under; sidecar files are named after
// it (NAME.EXT) and the main file names them so, until they get their real
// names.
constexpr std::string_view blobName = "$blobfile";

// A file Assimp writes, kept in memory: bytes go in at the cursor, which a
// seek may move back to fill in a header or past the end, as in a file,
// to leave room for one (zeros until it is written).
class MemoryStream : public Assimp::IOStream {
  public:
    explicit MemoryStream(std::string& bytes) : bytes_(bytes) {}
    std::size_t Read(void*, std::size_t, std::size_t) override { return 0; }
    std::size_t Write(const void* data, std::size_t size, std::size_t count) override {
        const std::size_t length = size * count;
        if (length == 0) return count;
        if (cursor_ == bytes_.size()) {
            bytes_.append(static_cast<const char*>(data), length);
        } else {
            if (cursor_ + length > bytes_.size()) bytes_.resize(cursor_ + length);
            std::memcpy(bytes_.data() + cursor_, data, length);
        }
        cursor_ += length;
        return count;
    }
    aiReturn Seek(std::size_t offset, aiOrigin origin) override {
        const std::size_t from = origin == aiOrigin_CUR   ? cursor_
                                 : origin == aiOrigin_END ? bytes_.size()
                                                          : 0;
        cursor_ = from + offset;
        return aiReturn_SUCCESS;
    }
    std::size_t Tell() const override { return cursor_; }
    std::size_t FileSize() const override { return std::max(bytes_.size(), cursor_); }
    void Flush() override {}

  private:
    std::string& bytes_;
    std::size_t cursor_ = 0;
};

// Where Assimp writes: every file it opens becomes a string of ours, so the
// bytes are made once, in the buffer that is then written to disk.
class MemoryFiles : public Assimp::IOSystem {
  public:
    bool Exists(const char* name) const override {
        return std::any_of(files_.begin(), files_.end(),
                           [&](const auto& file) { return file.first == name; });
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* name, const char* mode) override {
        if (mode == nullptr || mode[0] != 'w') return nullptr;
        for (auto& file : files_) {
            if (file.first == name) {
                file.second.clear();
                return new MemoryStream(file.second);
            }
        }
        files_.emplace_back(name, std::string{});
        return new MemoryStream(files_.back().second);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }
    // (name, bytes) in the order the files were first opened.
    std::vector<std::pair<std::string, std::string>> take() {
        std::vector<std::pair<std::string, std::string>> files;
        for (auto& file : files_) files.push_back(std::move(file));
        files_.clear();
        return files;
    }

  private:
    // A list, so that a stream's string stays where it is while others open.
    std::list<std::pair<std::string, std::string>> files_;
};

// Assimp's exporter copies the whole scene before it works on it; once it
// says the copy is made (the first of its four steps), this lets our scene's
// meshes go, so the two never stay in memory together longer than the copy.
class ReleaseSceneAfterCopy : public Assimp::ProgressHandler {
  public:
    explicit ReleaseSceneAfterCopy(aiScene& scene) : scene_(scene) {}
    bool Update(float) override { return true; }
    void UpdateFileWrite(int step, int) override {
        if (step != 1) return;
        for (unsigned n = 0; n < scene_.mNumMeshes; ++n) {
            delete scene_.mMeshes[n];
            scene_.mMeshes[n] = nullptr;
        }
        // The faces' corner lists are many small blocks, left to the heap.
        malloc_trim(0);
    }

  private:
    aiScene& scene_;
};

aiColor4D colourOf(int kemb) {
    const std::uint32_t rgb = kembColourRgb(kemb);
    return {float((rgb >> 16) & 0xff) / 255.0f, float((rgb >> 8) & 0xff) / 255.0f,
            float(rgb & 0xff) / 255.0f, 1.0f};
}

aiMaterial* kembMaterial(int kemb, const aiColor4D& colour) {
    auto* material = new aiMaterial;
    const aiString name("kemb" + std::to_string(kemb));
    material->AddProperty(&name, AI_MATKEY_NAME);
    material->AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
    material->AddProperty(&colour, 1, AI_MATKEY_BASE_COLOR);
    return material;
}

// A mesh of the listed triangles, with its own points (those the triangles
// use, in order of first use). `newIndex` has an entry of -1 for every
// point of the mesh, and has it again afterwards, so that one vector
// serves a mesh for each of many bodies.
aiMesh* meshOf(const TriangleMesh& mesh, const std::vector<std::uint32_t>& triangles,
               bool withNormals, bool withColours, std::vector<std::int64_t>& newIndex) {
    std::vector<std::uint32_t> used;
    for (std::uint32_t t : triangles) {
        for (std::uint32_t point : mesh.triangles[t]) {
            if (newIndex[point] < 0) {
                newIndex[point] = static_cast<std::int64_t>(used.size());
                used.push_back(point);
            }
        }
    }
    auto* out = new aiMesh;
    out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    out->mNumVertices = static_cast<unsigned>(used.size());
    out->mVertices = new aiVector3D[used.size()];
    if (withNormals) out->mNormals = new aiVector3D[used.size()];
    if (withColours) out->mColors[0] = new aiColor4D[used.size()];
    for (std::size_t n = 0; n < used.size(); ++n) {
        const auto& p = mesh.points[used[n]];
        out->mVertices[n] = aiVector3D(p[0], p[1], p[2]);
        if (withNormals) {
            const auto& normal = mesh.normals[used[n]];
            out->mNormals[n] = aiVector3D(normal[0], normal[1], normal[2]);
        }
        if (withColours) out->mColors[0][n] = colourOf(mesh.pointKemb[used[n]]);
    }
    out->mNumFaces = static_cast<unsigned>(triangles.size());
    out->mFaces = new aiFace[triangles.size()];
    for (std::size_t n = 0; n < triangles.size(); ++n) {
        aiFace& face = out->mFaces[n];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3];
        for (int corner = 0; corner < 3; ++corner)
            face.mIndices[corner] =
                static_cast<unsigned>(newIndex[mesh.triangles[triangles[n]][corner]]);
    }
    for (std::uint32_t point : used) newIndex[point] = -1;
    return out;
}

// A scene holding the given meshes, each in a node of its own under the root.
std::unique_ptr<aiScene> sceneOf(std::vector<aiMesh*> meshes, std::vector<aiMaterial*> materials) {
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("kemb");
    scene->mNumMaterials = static_cast<unsigned>(materials.size());
    scene->mMaterials = new aiMaterial*[materials.size()];
    std::copy(materials.begin(), materials.end(), scene->mMaterials);
    scene->mNumMeshes = static_cast<unsigned>(meshes.size());
    scene->mMeshes = new aiMesh*[std::max<std::size_t>(meshes.size(), 1)];
    std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
    if (!meshes.empty()) {
        scene->mRootNode->mNumChildren = static_cast<unsigned>(meshes.size());
        scene->mRootNode->mChildren = new aiNode*[meshes.size()];
        for (std::size_t n = 0; n < meshes.size(); ++n) {
            auto* node = new aiNode("body" + std::to_string(n + 1));
            node->mParent = scene->mRootNode;
            node->mNumMeshes = 1;
            node->mMeshes = new unsigned[1]{static_cast<unsigned>(n)};
            scene->mRootNode->mChildren[n] = node;
        }
    }
    return scene;
}

// The triangles of each body (triangles sharing a point), in order.
std::vector<std::vector<std::uint32_t>> trianglesOfBodies(const TriangleMesh& mesh) {
    int bodyCount = 0;
    const std::vector<int> bodies = triangleBodies(mesh, bodyCount);
    std::vector<std::vector<std::uint32_t>> ofBody(static_cast<std::size_t>(bodyCount));
    for (std::size_t t = 0; t < bodies.size(); ++t)
        ofBody[static_cast<std::size_t>(bodies[t])].push_back(static_cast<std::uint32_t>(t));
    return ofBody;
}

std::unique_ptr<aiScene> sceneForFormat(const TriangleMesh& mesh, MeshFormat format) {
    std::vector<std::uint32_t> all(mesh.triangles.size());
    for (std::size_t n = 0; n < all.size(); ++n) all[n] = static_cast<std::uint32_t>(n);
    // An empty model is a scene without meshes, which every writer takes.
    if (mesh.triangles.empty()) return sceneOf({}, {kembMaterial(1, colourOf(1))});
    std::vector<std::int64_t> newIndex(mesh.points.size(), -1);
    switch (format) {
    case MeshFormat::Ply: {
        // The colour is in the points; the material leaves it as it is.
        const aiColor4D white(1.0f, 1.0f, 1.0f, 1.0f);
        return sceneOf({meshOf(mesh, all, true, true, newIndex)}, {kembMaterial(0, white)});
    }
    case MeshFormat::Glb:
    case MeshFormat::Gltf: {
        // The colour is in the points. Assimp's glTF writer joins equal
        // points mesh by mesh, at some hundreds of bytes a point while it
        // works, and copies its whole buffer again for every mesh it adds:
        // whole bodies go into a few meshes of an eighth of the triangles
        // or more each, so that both stay small.
        constexpr std::size_t meshesAtMost = 8;
        const std::size_t enough = (mesh.triangles.size() + meshesAtMost - 1) / meshesAtMost;
        std::vector<aiMesh*> meshes;
        std::vector<std::uint32_t> group;
        for (const auto& triangles : trianglesOfBodies(mesh)) {
            group.insert(group.end(), triangles.begin(), triangles.end());
            if (group.size() < enough) continue;
            meshes.push_back(meshOf(mesh, group, true, true, newIndex));
            group.clear();
        }
        if (!group.empty()) meshes.push_back(meshOf(mesh, group, true, true, newIndex));
        const aiColor4D white(1.0f, 1.0f, 1.0f, 1.0f);
        return sceneOf(meshes, {kembMaterial(0, white)});
    }
    case MeshFormat::Obj:
    case MeshFormat::Stl:
    case MeshFormat::ThreeMf:
        break; // made by objFiles, stlBytes and threeMfBytes
    }
    return nullptr;
}

// Kemb's world is left-handed (X right, Y up, Z away from the Front view's
// eye); every format's is right-handed. STL and 3MF are read by printers,
// whose up is +Z: their x, y, z are Kemb's X, Z, Y, so that what the Front
// view shows faces the file's front (-y) upright. OBJ, PLY and glTF are
// read by 3-D programs, whose up is +Y: Kemb's Z is negated, so the Front
// view looks along -z. Either is a reflection, so every triangle's winding
// is turned too. glTF's unit is the metre.
//
// A point or normal in a format's axes: Kemb's X, Z, Y (Z up) or X, Y, -Z
// (Y up), times the format's unit.
std::array<float, 3> inFileAxes(const std::array<float, 3>& v, bool zUp, float unit) {
    const float x = v[0], y = v[1], z = v[2];
    return zUp ? std::array<float, 3>{x * unit, z * unit, y * unit}
               : std::array<float, 3>{x * unit, y * unit, -z * unit};
}

// The whole mesh in the format's axes, its windings turned.
void toFileAxes(TriangleMesh& mesh, MeshFormat format) {
    const bool zUp = format == MeshFormat::Stl || format == MeshFormat::ThreeMf;
    const bool metres = format == MeshFormat::Glb || format == MeshFormat::Gltf;
    const float unit = metres ? 0.001f : 1.0f;
    auto eachOf = [](auto& values, auto&& turn) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, values.size(), 1 << 16),
                          [&](const auto& range) {
                              for (std::size_t n = range.begin(); n != range.end(); ++n)
                                  turn(values[n]);
                          });
    };
    eachOf(mesh.points, [&](std::array<float, 3>& p) { p = inFileAxes(p, zUp, unit); });
    eachOf(mesh.normals, [&](std::array<float, 3>& n) { n = inFileAxes(n, zUp, 1.0f); });
    eachOf(mesh.triangles, [](std::array<std::uint32_t, 3>& t) { std::swap(t[1], t[2]); });
}

// Binary STL: an 80-byte header, the facet count, and 50 bytes a facet
// (its normal, its three corners, a zero attribute word), little-endian
// floats. Each facet's bytes depend on it alone, so every worker writes
// its share of the facets straight into place. The mesh stays in Kemb's
// axes: each facet's corners are put in the file's as it is made.
constexpr std::size_t stlHeaderBytes = 84, stlFacetBytes = 50;

void checkStlSize(const TriangleMesh& mesh) {
    if (mesh.triangles.size() <= 0xffffffffu) return;
    std::fputs("kemb: the mesh has too many triangles for an STL file\n", stderr);
    raiseError(ErrorCode::deviceIoError);
}

void putStlFacet(const TriangleMesh& mesh, std::size_t n, char* to) {
    const auto& t = mesh.triangles[n];
    // The file's axes are a reflection of Kemb's, which turns the winding.
    const std::array<float, 3> a = inFileAxes(mesh.points[t[0]], true, 1.0f),
                               b = inFileAxes(mesh.points[t[2]], true, 1.0f),
                               c = inFileAxes(mesh.points[t[1]], true, 1.0f);
    const double ux = double(b[0]) - a[0], uy = double(b[1]) - a[1], uz = double(b[2]) - a[2];
    const double vx = double(c[0]) - a[0], vy = double(c[1]) - a[1], vz = double(c[2]) - a[2];
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double size = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (size > 0.0) {
        nx /= size;
        ny /= size;
        nz /= size;
    }
    const float facet[12] = {float(nx), float(ny), float(nz), a[0], a[1], a[2],
                             b[0],      b[1],      b[2],      c[0], c[1], c[2]};
    std::memcpy(to, facet, sizeof facet);
    std::memset(to + sizeof facet, 0, stlFacetBytes - sizeof facet);
}

// The STL file's bytes from `offset` on, as many as `chunk` holds.
void putStlBytes(const TriangleMesh& mesh, std::size_t offset, std::span<char> chunk) {
    char* out = chunk.data();
    std::size_t left = chunk.size();
    auto copy = [&](const char* from, std::size_t length) {
        length = std::min(length, left);
        std::memcpy(out, from, length);
        out += length;
        offset += length;
        left -= length;
    };
    if (offset < stlHeaderBytes) {
        char header[stlHeaderBytes] = "Kemb binary STL, millimetres, Z up";
        const auto count = static_cast<std::uint32_t>(mesh.triangles.size());
        std::memcpy(header + 80, &count, 4);
        copy(header + offset, stlHeaderBytes - offset);
    }
    if (left == 0) return;
    char facet[stlFacetBytes];
    std::size_t first = (offset - stlHeaderBytes) / stlFacetBytes;
    if (const std::size_t into = (offset - stlHeaderBytes) % stlFacetBytes; into != 0 && left > 0) {
        putStlFacet(mesh, first++, facet);
        copy(facet + into, stlFacetBytes - into);
    }
    const std::size_t whole = left / stlFacetBytes;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, whole, 1 << 12), [&](const auto& range) {
        for (std::size_t n = range.begin(); n != range.end(); ++n)
            putStlFacet(mesh, first + n, out + stlFacetBytes * n);
    });
    out += stlFacetBytes * whole;
    left -= stlFacetBytes * whole;
    if (left > 0) {
        putStlFacet(mesh, first + whole, facet);
        std::memcpy(out, facet, left);
    }
}

std::string stlBytes(const TriangleMesh& mesh) {
    checkStlSize(mesh);
    std::string bytes(stlHeaderBytes + stlFacetBytes * mesh.triangles.size(), '\0');
    putStlBytes(mesh, 0, bytes);
    return bytes;
}

std::string baseName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name with its extension (if any) replaced.
std::string withExtension(const std::string& path, const std::string& extension) {
    const std::size_t dot = path.find_last_of('.');
    const std::size_t slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + extension;
    return path.substr(0, dot) + extension;
}

// The glTF buffer's file name: beside the main file and named after it,
// with '_' for every character a URI would have to escape, since not every
// reader undoes the escapes.
std::string bufferFileName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    std::string name =
        withExtension(path.substr(slash == std::string::npos ? 0 : slash + 1), ".bin");
    for (char& c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (!(std::isalnum(u) || c == '-' || c == '_' || c == '.' || c == '~')) c = '_';
    }
    return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

void replaceOnce(std::string& text, std::string_view what, const std::string& by) {
    const std::size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), by);
}

[[noreturn]] void exportFailed(const Assimp::Exporter& exporter) {
    std::fprintf(stderr, "kemb: the mesh could not be written: %s\n", exporter.GetErrorString());
    raiseError(ErrorCode::deviceIoError);
}

} // namespace

std::optional<MeshFormat> meshFormatNamed(std::string_view word) {
    std::string lower(word);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const FormatEntry& entry : formatTable)
        if (lower == entry.word) return entry.format;
    return std::nullopt;
}

std::optional<MeshFormat> meshFormatOfFile(std::string_view fileName) {
    const std::size_t dot = fileName.find_last_of('.');
    const std::size_t slash = fileName.find_last_of('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    return meshFormatNamed(fileName.substr(dot + 1));
}

std::vector<std::pair<std::string, std::string>>
meshFileContents(const std::string& fileName, TriangleMesh mesh, MeshFormat format) {
    // The files are moved into the list (a list made from braces would
    // copy every byte of them).
    std::vector<std::pair<std::string, std::string>> files;
    if (format == MeshFormat::Stl) {
        files.emplace_back(fileName, stlBytes(mesh));
        return files;
    }
    toFileAxes(mesh, format);
    if (format == MeshFormat::ThreeMf) {
        files.emplace_back(fileName, threeMfBytes(mesh));
        return files;
    }
    if (format == MeshFormat::Obj) {
        const std::string mtlName = withExtension(fileName, ".mtl");
        ObjFiles made = objFiles(mesh, baseName(mtlName));
        files.emplace_back(fileName, std::move(made.obj));
        files.emplace_back(mtlName, std::move(made.mtl));
        return files;
    }
    std::unique_ptr<aiScene> scene = sceneForFormat(mesh, format);
    mesh = TriangleMesh{};
    Assimp::Exporter exporter;
    exporter.SetProgressHandler(new ReleaseSceneAfterCopy(*scene));
    auto* memory = new MemoryFiles;
    exporter.SetIOHandler(memory);
    const std::string mainName(blobName);
    if (exporter.Export(scene.get(), entryOf(format).assimpFormat, mainName) != AI_SUCCESS)
        exportFailed(exporter);
    scene.reset();
    std::vector<std::pair<std::string, std::string>> written = memory->take();
    // The main file first, then its sidecars, named after the output file.
    auto main = std::find_if(written.begin(), written.end(),
                             [&](const auto& file) { return file.first == mainName; });
    if (main == written.end()) exportFailed(exporter);
    files.emplace_back(fileName, std::move(main->second));
    for (auto& [name, bytes] : written) {
        if (name == mainName) continue;
        const std::string sidecar = name.substr(name.find_last_of('.') + 1);
        if (format == MeshFormat::Gltf) {
            files.emplace_back(bufferFileName(fileName), std::move(bytes));
        } else {
            files.emplace_back(withExtension(fileName, "." + sidecar), std::move(bytes));
        }
    }
    // The main file names its sidecars by the name they were written under.
    std::string& mainBytes = files.front().second;
    for (std::size_t n = 1; n < files.size(); ++n) {
        const std::string extension = files[n].first.substr(files[n].first.find_last_of('.'));
        const std::string name = baseName(files[n].first);
        replaceOnce(mainBytes, std::string(blobName) + extension, name);
    }
    return files;
}

FileChunks stlFileChunks(TriangleMesh mesh) {
    checkStlSize(mesh);
    // STL has neither the points' normals nor their kembs.
    mesh.normals = {};
    mesh.pointKemb = {};
    auto kept = std::make_shared<const TriangleMesh>(std::move(mesh));
    return {
        stlHeaderBytes + stlFacetBytes * kept->triangles.size(),
        [kept](std::size_t offset, std::span<char> chunk) { putStlBytes(*kept, offset, chunk); }};
}

void writeMeshFile(const std::string& fileName, TriangleMesh mesh, MeshFormat format) {
    std::vector<std::pair<std::string, std::string>> files =
        meshFileContents(fileName, std::move(mesh), format);
    // Sidecars first, so the main file never names one that is not there.
    for (std::size_t n = files.size(); n-- > 0;)
        writeTextFileSafely(files[n].first, files[n].second);
}

std::string meshAxesText(MeshFormat format) {
    switch (format) {
    case MeshFormat::Stl:
    case MeshFormat::ThreeMf:
        return "axes: x = model X, y = model Z, z = model Y (Z up), millimetres\n";
    case MeshFormat::Glb:
    case MeshFormat::Gltf:
        return "axes: x = model X, y = model Y, z = -model Z (Y up), metres\n";
    case MeshFormat::Obj:
    case MeshFormat::Ply:
        break;
    }
    return "axes: x = model X, y = model Y, z = -model Z (Y up), millimetres\n";
}

std::string voxelRaisedText(const MeshVoxel& voxel) {
    char reason[160];
    switch (voxel.limit) {
    case VoxelLimit::None:
        return {};
    case VoxelLimit::Surface:
        std::snprintf(reason, sizeof reason,
                      "the band around the surface would hold about %.3g voxels, more than a "
                      "grid may (2^27)",
                      voxel.needed);
        break;
    case VoxelLimit::Span:
        std::snprintf(reason, sizeof reason,
                      "the model would be %.3g voxels across, more than a grid may span (2^22)",
                      voxel.needed);
        break;
    case VoxelLimit::Blocks:
        std::snprintf(reason, sizeof reason,
                      "the boxes of the spheres and joins would meet %.3g blocks of 64^3 "
                      "voxels, more than a grid may list (2^24)",
                      voxel.needed);
        break;
    }
    char line[320];
    std::snprintf(line, sizeof line, "voxel size raised from %.6g mm to %.6g mm: at %.6g mm %s\n",
                  voxel.first, voxel.size, voxel.first, reason);
    return line;
}

std::string meshReportText(const MeshBuild& build) {
    std::string text;
    char line[256];
    text += voxelRaisedText(build.voxel);
    if (build.empty) {
        text += "empty model: every sphere has radius 0; the file holds no triangles\n";
        return text;
    }
    const MeshShape& shape = build.shape;
    std::snprintf(line, sizeof line, "triangles: %zu\nbodies: %d\nvoids: %d\n", shape.triangles,
                  shape.bodies, shape.voids);
    text += line;
    if (build.spheresLeftOut + build.joinsLeftOut > 0) {
        std::snprintf(line, sizeof line,
                      "warning: %d spheres and %d joins left out, smaller than the voxel of "
                      "%.6g mm; give a smaller --voxel\n",
                      build.spheresLeftOut, build.joinsLeftOut, build.voxel.size);
        text += line;
    }
    if (build.specks > 0) {
        std::snprintf(line, sizeof line,
                      "specks left out: %d shells of less than a voxel's volume\n", build.specks);
        text += line;
    }
    std::snprintf(line, sizeof line,
                  "bounding box: x %.6g .. %.6g, y %.6g .. %.6g, z %.6g .. %.6g mm "
                  "(%.6g x %.6g x %.6g mm)\n",
                  build.low[0], build.high[0], build.low[1], build.high[1], build.low[2],
                  build.high[2], build.high[0] - build.low[0], build.high[1] - build.low[1],
                  build.high[2] - build.low[2]);
    text += line;
    const double error = build.modelVolume > 0.0 ? shape.volume / build.modelVolume - 1.0 : 0.0;
    std::snprintf(line, sizeof line,
                  "volume: %.6g mm^3, the model's %.6g mm^3 (%+.2f %%)\nvoxel: %.6g mm\n",
                  shape.volume, build.modelVolume, 100.0 * error, build.voxel.size);
    text += line;
    if (error < -volumeLossWarned) {
        std::snprintf(line, sizeof line,
                      "warning: the mesh has %.1f %% less volume than the model; a smaller "
                      "--voxel or --adaptivity keeps more\n",
                      -100.0 * error);
        text += line;
    }
    if (build.thinnestJoin < 0.0) {
        text += "thinnest join: none (no joined spheres)\n";
    } else {
        std::snprintf(line, sizeof line, "thinnest join: %.4g mm across\n",
                      2.0 * build.thinnestJoin);
        text += line;
        if (2.0 * build.thinnestJoin < thinnestPrintableJoin) {
            std::snprintf(line, sizeof line,
                          "warning: the thinnest join is under %.1f mm across, too thin for most "
                          "printers\n",
                          thinnestPrintableJoin);
            text += line;
        }
    }
    if (shape.degenerate > 0) {
        std::snprintf(line, sizeof line, "warning: %zu triangles of no area\n", shape.degenerate);
        text += line;
    }
    if (!shape.closed) text += "warning: the mesh is not closed\n";
    return text;
}
