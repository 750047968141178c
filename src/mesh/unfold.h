// Faces turned against the surface where two pieces meet at a crease, and
// the local changes of the mesh that turn them back. Private to the mesh
// module.
#pragma once

#include "mesh/distance.h"
#include "mesh/mesh.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

// The outward normal of the surface nearest the centre of a face. Each
// point of the mesh carries the two pieces nearest it and how near any
// other comes there at most. No piece's distance changes faster than the
// place moves, so where a corner's other pieces are farther from it, less
// its way to the centre, than the nearest of the corners' pieces is at the
// centre, no other piece can be nearer there: that one's normal is the
// surface's, without a look at the rest. Any other face asks `nearest`,
// which looks at every piece near the place.
struct SurfaceNormals {
    std::span<const Piece> pieces;
    // A mesh place in the pieces' frame: (place - shift) / unit.
    double unit = 1.0;
    Point3 shift{};
    // Of each point, its nearest and second nearest pieces (the second
    // past the end where there is none) and a distance no other piece comes
    // nearer than, in the pieces' frame: minus infinity for a point whose
    // pieces are not known, or that has moved since.
    std::span<const std::uint32_t> pointPiece, pointSecond;
    std::vector<float>* pointOthers = nullptr;
    // The normal of the piece nearest a place in the pieces' frame.
    Point3 (*nearest)(const void* context, const Point3& at) = nullptr;
    const void* context = nullptr;

    Point3 atCentre(const TriangleMesh& mesh, const std::array<std::uint32_t, 3>& t,
                    const Point3& centre) const;
    void moved(std::uint32_t point) const {
        (*pointOthers)[point] = -std::numeric_limits<float>::infinity();
    }
};

// Whether a triangle has area and faces the way the surface does at its
// centre.
bool facesTheSurface(const TriangleMesh& mesh, const std::array<std::uint32_t, 3>& t,
                     const SurfaceNormals& normals);

// Of the faces at the points marked in `look`, those that face against the
// surface: their corners are left marked, and nothing else; returns how
// many.
std::size_t markTurnedFaces(const TriangleMesh& mesh, const SurfaceNormals& normals,
                            std::vector<std::uint8_t>& look);

// Turns back the faces at the points marked in `look` that face against
// the surface: of each such face, an edge is swapped for the other diagonal
// of the face and its neighbour there, or an edge is collapsed into one of
// its points, where that leaves every face it changes with area and facing
// the surface and passing through no other face. The mesh stays closed and
// consistently wound; the points a collapse leaves unused stay in the mesh.
// Returns the faces still turned, with their corners marked in `look` and
// nothing else.
std::size_t unfoldFaces(TriangleMesh& mesh, const SurfaceNormals& normals,
                        std::vector<std::uint8_t>& look);
