// Meshes of the model: one closed, manifold, outward-facing triangle shell
// per separate body, built from the exact distance to the union of every
// kemb's spheres and of the tangent cones between consecutive joined spheres,
// and written in the formats of printers and 3-D programs (STL, OBJ with its
// material file, PLY, glTF, 3MF). Lengths are millimetres: a model unit is a
// millimetre times the scale.
#pragma once

#include "platform/file_io.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// One sphere of the model in slot order; `joined` joins it to the sphere
// before it (a kemb is a run of joined spheres).
struct MeshSphere {
    double x = 0.0, y = 0.0, z = 0.0, radius = 0.0;
    bool joined = false;
    int kemb = 1;
};

struct MeshSettings {
    double voxelSize = 0.0; // model units; 0: a quarter of the smallest radius
    double scale = 1.0;     // millimetres per model unit
    double adaptivity = 0.0;
};

// Triangles wound counter-clockwise seen from outside in a right-handed
// frame on Kemb's numbers, indexing shared points; each point carries the outward normal of the
// surface there and the kemb whose sphere or join the surface belongs to there.
struct TriangleMesh {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<float, 3>> normals;
    std::vector<int> pointKemb;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// What a mesh is: its size and whether it is one closed, manifold and
// consistently wound shell per body.
struct MeshShape {
    std::size_t triangles = 0;
    int bodies = 0; // outer shells, each with the voids inside it
    int voids = 0;  // shells wound inward: hollows inside a body
    std::array<double, 3> low{}, high{};
    double volume = 0.0;
    std::size_t degenerate = 0; // triangles of no area
    // Every edge in exactly two triangles, wound opposite ways, and no
    // triangle of no area, with points at the same place taken as one.
    bool closed = true;
};
MeshShape measureMesh(const TriangleMesh& mesh);
// The shells of a mesh (triangles sharing a point are one shell),
// numbered in the order of their first triangles, each with six times its
// signed volume (the triangles' cones from the origin, summed in blocks of
// the triangles in their order, the same on any number of workers): an
// outer shell's is positive, a void's negative.
struct MeshShells {
    std::vector<std::uint32_t> ofTriangle;
    std::vector<double> sixVolumes;
};
MeshShells meshShells(const TriangleMesh& mesh);
// measureMesh with the mesh's shells already found, which it then does not
// look for again unless points at one place join some.
MeshShape measureMesh(const TriangleMesh& mesh, const MeshShells* shells);
// The triangles of each body: an outer shell and the voids inside it, in
// the order of their first triangles.
std::vector<std::vector<std::uint32_t>> bodyTriangles(const TriangleMesh& mesh);
// Leaves out every shell whose volume is nearer 0 than `smallestVolume`:
// the specks a level set leaves around a lone node of a cell's size;
// returns how many. `shells` are the mesh's and stay so.
int dropSpecks(TriangleMesh& mesh, MeshShells& shells, double smallestVolume);
// Shell number (0 ..) of every triangle: triangles sharing a point are one shell.
std::vector<int> triangleBodies(const TriangleMesh& mesh, int& bodyCount);

// Why a voxel was raised: at the voxel first chosen, the narrow band
// around the surface would hold too many voxels, the model would be too
// many voxels across, or the boxes of its spheres and joins would cover
// too many of the grid's top blocks.
enum class VoxelLimit { None, Surface, Span, Blocks };

// The voxels a grid may hold at most in its narrow band, counted from the
// spheres' and joins' surfaces (their sum, which overlaps only make
// smaller) and the band's width; most voxels across the model on any
// axis; most top blocks of 64^3 voxels the pieces' boxes may meet, each
// box counted apart.
constexpr double largestGridVoxels = 134217728.0; // 2^27
constexpr double largestGridSpan = 4194304.0;     // 2^22
constexpr double largestBlockCount = 16777216.0;  // 2^24

struct MeshVoxel {
    double first = 0.0; // mm: as asked, or a quarter of the smallest radius
    double size = 0.0;  // mm, as used
    VoxelLimit limit = VoxelLimit::None;
    double needed = 0.0; // at the first voxel: what went over its limit
};
// The voxel a mesh of the spheres is built at.
MeshVoxel meshVoxelFor(std::span<const MeshSphere> spheres, const MeshSettings& settings);
// The report's line on a raised voxel: from what to what, and why; empty
// when the voxel was not raised.
std::string voxelRaisedText(const MeshVoxel& voxel);

struct MeshBuild {
    TriangleMesh mesh;
    MeshShape shape;
    MeshVoxel voxel;
    double thinnestJoin = -1.0; // smallest radius of a join, mm; -1: no joins
    // The model's own bounds and volume (mm, mm^3), which the mesh's fall
    // a little inside.
    std::array<double, 3> low{}, high{};
    double modelVolume = 0.0;
    bool empty = false; // every sphere has radius 0
    int specks = 0;     // shells under a voxel's volume, left out
    // Spheres and joins too small for the voxel, which the mesh left out.
    int spheresLeftOut = 0, joinsLeftOut = 0;
};
// Raises outOfMemory, with the reason (the voxel size, the voxels it would
// take, the option to change), when the mesh would need more memory than
// the run may use.
MeshBuild buildMesh(std::span<const MeshSphere> spheres, const MeshSettings& settings);

// Joins thinner than this (across, mm) are hard to print.
constexpr double thinnestPrintableJoin = 0.4;
// The mesh's volume may fall this far below the model's (a fraction)
// before the report warns.
constexpr double volumeLossWarned = 0.01;

// The report lines: triangles, bodies, voids, the model's bounding box, the
// mesh's volume beside the model's, thinnest join and their warnings, and
// the notes on an empty model or a raised voxel size.
std::string meshReportText(const MeshBuild& build);

struct ModelState;
// The spheres of a store (slots 1 .. nextSlot - 1), kembs numbered from the
// join flags as Load numbers them.
std::vector<MeshSphere> meshSpheres(const ModelState& store);

enum class MeshFormat { Stl, Obj, Ply, Glb, Gltf, ThreeMf };
// The format named by a file's extension or by a format word (stl, obj, ply,
// glb, gltf, 3mf), case-insensitive.
std::optional<MeshFormat> meshFormatNamed(std::string_view word);
std::optional<MeshFormat> meshFormatOfFile(std::string_view fileName);

// The report's line on the file's axes and unit. Kemb's X, Y, Z become
// x, z, y in STL and 3MF (Z up, as printers have it), and x, y, -z in OBJ,
// PLY and glTF (Y up); glTF is in metres, the others in millimetres.
std::string meshAxesText(MeshFormat format);

// Writes the mesh in the format to the named file (and the sidecar files the
// format has: the OBJ material file, the glTF buffer) through the safe write,
// so a failed write leaves an earlier file as it was; raises the file codes.
// The mesh is taken by value and let go once the file's scene is made, so a
// caller that moves it in keeps only one copy of a large mesh at a time.
void writeMeshFile(const std::string& fileName, TriangleMesh mesh, MeshFormat format);
// The bytes of each file of the format, the main file first, as
// (file name, contents).
std::vector<std::pair<std::string, std::string>>
meshFileContents(const std::string& fileName, TriangleMesh mesh, MeshFormat format);
// The STL file of the mesh, made a chunk at a time as the safe write writes
// it (the same bytes as meshFileContents gives), so that the file is never
// whole in memory; raises deviceIoError for a mesh STL cannot count.
FileChunks stlFileChunks(TriangleMesh mesh);
