// The pieces of the union from the model's spheres and joins, the store's
// spheres as mesh input, and the kemb colours.
#include "mesh/distance.h"
#include "mesh/mesh.h"
#include "model/model.h"

#include <algorithm>

// Turns the model's stored spheres into the union's pieces, in two stages: meshSpheres reads the
// store's slots into plain spheres, and modelPieces scales those and makes a round cone of each
// usable join and a lone sphere of what no cone covers. Cones come first in the result, lone
// spheres after. A join links a sphere to the one just before it, so the order of the spheres
// carries meaning. thinnestJoin gets the smallest end radius of the cones, or -1 where there are
// none.
std::vector<Piece> modelPieces(std::span<const MeshSphere> spheres, double scale,
                               double& thinnestJoin) {
    thinnestJoin = -1.0;
    std::vector<Piece> pieces;
    std::vector<bool> covered(spheres.size(), false);
    auto centreOf = [&](std::size_t i) {
        return Point3{spheres[i].x * scale, spheres[i].y * scale, spheres[i].z * scale};
    };
    for (std::size_t i = 1; i < spheres.size(); ++i) {
        if (!spheres[i].joined) continue;
        const double radiusA = std::fabs(spheres[i - 1].radius) * scale;
        const double radiusB = std::fabs(spheres[i].radius) * scale;
        // Written as a negation so that a NaN radius is skipped along with zero.
        if (!(radiusA > 0.0) || !(radiusB > 0.0)) continue;
        const Point3 a = centreOf(i - 1), b = centreOf(i);
        const double apart = length(b - a);
        // Coincident or nested: the larger sphere stands alone.
        if (!(apart > std::fabs(radiusA - radiusB))) continue;
        // Radii 3 and 1 at 4 apart give a sine of 0.5; it is negative where b is the larger.
        const double sine = (radiusA - radiusB) / apart;
        if (!(std::fabs(sine) < 1.0)) continue;
        Piece piece;
        piece.a = a;
        piece.b = b;
        piece.radiusA = radiusA;
        piece.radiusB = radiusB;
        piece.cone = true;
        piece.axis = (1.0 / apart) * (b - a);
        piece.axisLength = apart;
        piece.sine = sine;
        piece.cosine = std::sqrt(1.0 - sine * sine);
        piece.kemb = spheres[i].kemb;
        pieces.push_back(piece);
        // Marked only once a cone is made, so spheres whose join was skipped can still become lone
        // pieces below.
        covered[i - 1] = covered[i] = true;
        const double waist = std::min(radiusA, radiusB);
        if (thinnestJoin < 0.0 || waist < thinnestJoin) thinnestJoin = waist;
    }
    for (std::size_t i = 0; i < spheres.size(); ++i) {
        const double radius = std::fabs(spheres[i].radius) * scale;
        if (covered[i] || !(radius > 0.0)) continue;
        Piece piece;
        piece.a = piece.b = centreOf(i);
        piece.radiusA = piece.radiusB = radius;
        piece.kemb = spheres[i].kemb;
        pieces.push_back(piece);
    }
    return pieces;
}

// Slot n becomes element n - 1, so neighbours in the store stay neighbours for the joins.
std::vector<MeshSphere> meshSpheres(const ModelState& store) {
    std::vector<MeshSphere> spheres;
    const int count = slotIndex(store.nextSlot) - 1;
    spheres.reserve(static_cast<std::size_t>(std::max(count, 0)));
    int kemb = 0;
    for (int slot = 1; slot <= count; ++slot) {
        MeshSphere sphere;
        sphere.x = store.sphereX[slot];
        sphere.y = store.sphereY[slot];
        sphere.z = store.sphereZ[slot];
        sphere.radius = store.sphereRadius[slot];
        sphere.joined = slot > 1 && store.joinFlag[slot] == 1;
        // A slot without the join flag starts a new kemb: flags 0, 1, 0, 1 give kembs 1, 1, 2, 2.
        if (store.joinFlag[slot] != 1) ++kemb;
        sphere.kemb = kemb;
        spheres.push_back(sphere);
    }
    return spheres;
}
