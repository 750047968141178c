// Faces turned against the surface where two pieces meet at a crease, and
// the local changes of the mesh that turn them back. Private to the mesh
// module.
#pragma once

#include "mesh/distance.h"
#include "mesh/mesh.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The outward normal of the surface nearest a place, in the mesh's frame.
using SurfaceNormalAt = std::function<Point3(const Point3&)>;

// Whether a triangle has area and faces the way the surface does at its
// centre.
bool facesTheSurface(const TriangleMesh& mesh, const std::array<std::uint32_t, 3>& t,
                     const SurfaceNormalAt& normalAt);

// Of the faces at the points marked in `look`, those that face against the
// surface: their corners are left marked, and nothing else; returns how
// many.
std::size_t markTurnedFaces(const TriangleMesh& mesh, const SurfaceNormalAt& normalAt,
                            std::vector<std::uint8_t>& look);

// Turns back the faces at the points marked in `look` that face against
// the surface: of each such face, an edge is swapped for the other diagonal
// of the face and its neighbour there, or an edge is collapsed into one of
// its points, where that leaves every face it changes with area and facing
// the surface. The mesh stays closed and consistently wound; the points a
// collapse leaves unused stay in the mesh. Returns the faces still turned,
// with their corners marked in `look` and nothing else.
std::size_t unfoldFaces(TriangleMesh& mesh, const SurfaceNormalAt& normalAt,
                        std::vector<std::uint8_t>& look);
