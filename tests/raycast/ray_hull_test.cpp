// Rays against two joined spheres, checked against the hull worked out
// here: the two spheres and the cone that touches both, or the spheres alone
// where no such cone exists (one inside the other, the same centre). Rays
// that graze the surface, where float precision decides, are told apart by
// the same hull grown and shrunk a little, and left out.
#include "raycast/raycast.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

struct Ball {
    Vector3 centre;
    double radius = 0.0;
};

Vector3 minus(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dotOf(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The smaller root of a x^2 + b x + c = 0 at or after 0, and then the larger.
std::vector<double> roots(double a, double b, double c) {
    std::vector<double> found;
    if (std::fabs(a) < 1e-14) {
        if (std::fabs(b) > 1e-14) found.push_back(-c / b);
        return found;
    }
    const double discriminant = b * b - 4.0 * a * c;
    if (discriminant < 0.0) return found;
    const double root = std::sqrt(discriminant);
    found.push_back((-b - root) / (2.0 * a));
    found.push_back((-b + root) / (2.0 * a));
    return found;
}

// The nearest point at or after the origin where the unit ray meets the ball.
std::optional<double> meetBall(const Vector3& origin, const Vector3& direction, const Ball& ball) {
    const Vector3 w = minus(origin, ball.centre);
    std::optional<double> best;
    for (double t : roots(1.0, 2.0 * dotOf(w, direction), dotOf(w, w) - ball.radius * ball.radius))
        if (t >= 0.0 && (!best || t < *best)) best = t;
    return best;
}

// The nearest point of the cone's side between its two circles of contact.
// Along the axis from a's centre by t and away from it by q, the side is
// t sin + q cos = ra, and its stretch runs for `along` = t cos - q sin from 0
// to the centres' distance times cos.
std::optional<double> meetSide(const Vector3& origin, const Vector3& direction, const Ball& a,
                               const Ball& b) {
    const Vector3 axisVector = minus(b.centre, a.centre);
    const double apart = std::sqrt(dotOf(axisVector, axisVector));
    const Vector3 axis{axisVector.x / apart, axisVector.y / apart, axisVector.z / apart};
    const double s = (a.radius - b.radius) / apart, c = std::sqrt(1.0 - s * s);
    const Vector3 w0 = minus(origin, a.centre);
    const double t0 = dotOf(w0, axis), dt = dotOf(direction, axis), wd = dotOf(w0, direction);
    const double k = a.radius - s * t0;
    std::optional<double> best;
    for (double lambda : roots(c * c * (1.0 - dt * dt) - s * s * dt * dt,
                               2.0 * c * c * (wd - t0 * dt) + 2.0 * s * dt * k,
                               c * c * (dotOf(w0, w0) - t0 * t0) - k * k)) {
        if (lambda < 0.0) continue;
        const double t = t0 + lambda * dt;
        const double across = dotOf(w0, w0) + 2.0 * lambda * wd + lambda * lambda - t * t;
        const double q = std::sqrt(across > 0.0 ? across : 0.0);
        const double along = t * c - q * s;
        if (a.radius - s * t < 0.0 || along < 0.0 || along > apart * c) continue;
        if (!best || lambda < *best) best = lambda;
    }
    return best;
}

std::optional<double> meetHull(const Vector3& origin, const Vector3& direction, Ball a, Ball b,
                               double grow) {
    a.radius = std::fabs(a.radius);
    b.radius = std::fabs(b.radius);
    std::optional<double> best;
    auto keep = [&](std::optional<double> t) {
        if (t && (!best || *t < *best)) best = t;
    };
    const bool aThere = a.radius > 0.0, bThere = b.radius > 0.0;
    if (aThere) a.radius += grow;
    if (bThere) b.radius += grow;
    if (aThere) keep(meetBall(origin, direction, a));
    if (bThere) keep(meetBall(origin, direction, b));
    const Vector3 axis = minus(b.centre, a.centre);
    if (aThere && bThere && std::sqrt(dotOf(axis, axis)) > std::fabs(a.radius - b.radius))
        keep(meetSide(origin, direction, a, b));
    return best;
}

struct HullCase {
    std::string name;
    Ball a, b;
};

TEST(RayHullTest, RaysMeetTheJoinWhereTheSpheresAndTheirTangentConeAre) {
    const std::vector<HullCase> cases = {
        {"unequal radii", {{0, 0, 0}, 1.0}, {{3, 1, 0.5}, 0.4}},
        {"equal radii", {{-1, 0, 0}, 0.7}, {{2, 1, -1}, 0.7}},
        {"a long thin join", {{0, 0, 0}, 0.05}, {{8, 0, 0}, 0.2}},
        {"nearly nested", {{0, 0, 0}, 2.0}, {{1.6, 0, 0}, 0.5}},
        {"nested", {{0, 0, 0}, 2.0}, {{1.0, 0.3, 0}, 0.5}},
        {"coincident", {{1, 1, 1}, 1.0}, {{1, 1, 1}, 1.5}},
        {"a radius of 0", {{0, 0, 0}, 1.0}, {{3, 0, 0}, 0.0}},
        {"a negative radius", {{0, 0, 0}, -1.0}, {{2.5, 0, 1}, 0.6}},
    };
    constexpr int raysPerCase = 20000;
    for (const HullCase& hull : cases) {
        SCOPED_TRACE(hull.name);
        RayScene scene;
        const std::uint32_t colour = 0x336699;
        scene.commit({{float(hull.a.centre.x), float(hull.a.centre.y), float(hull.a.centre.z),
                       float(hull.a.radius), false, colour},
                      {float(hull.b.centre.x), float(hull.b.centre.y), float(hull.b.centre.z),
                       float(hull.b.radius), true, colour}});
        const Vector3 middle{(hull.a.centre.x + hull.b.centre.x) / 2.0,
                             (hull.a.centre.y + hull.b.centre.y) / 2.0,
                             (hull.a.centre.z + hull.b.centre.z) / 2.0};
        const Vector3 axis = minus(hull.b.centre, hull.a.centre);
        const double reach = 1.3 * (std::sqrt(dotOf(axis, axis)) / 2.0 +
                                    std::max(std::fabs(hull.a.radius), std::fabs(hull.b.radius)));
        std::mt19937 random(12345);
        std::uniform_real_distribution<double> spread(-1.0, 1.0);
        int hits = 0, misses = 0, disagreements = 0;
        double worstDistance = 0.0;
        for (int ray = 0; ray < raysPerCase; ++ray) {
            Vector3 from{spread(random), spread(random), spread(random)};
            const double n = std::sqrt(dotOf(from, from));
            if (n < 1e-3) continue;
            const Vector3 origin{middle.x + 3.0 * reach * from.x / n,
                                 middle.y + 3.0 * reach * from.y / n,
                                 middle.z + 3.0 * reach * from.z / n};
            const Vector3 target{middle.x + reach * spread(random),
                                 middle.y + reach * spread(random),
                                 middle.z + reach * spread(random)};
            Vector3 direction = minus(target, origin);
            const double d = std::sqrt(dotOf(direction, direction));
            direction = {direction.x / d, direction.y / d, direction.z / d};
            const auto grown = meetHull(origin, direction, hull.a, hull.b, 1e-3);
            const auto shrunk = meetHull(origin, direction, hull.a, hull.b, -1e-3);
            if (grown.has_value() != shrunk.has_value()) continue; // grazing
            const auto exact = meetHull(origin, direction, hull.a, hull.b, 0.0);
            const RayHit hit = scene.trace(origin, direction);
            if (hit.hit != exact.has_value()) {
                ++disagreements;
                continue;
            }
            if (!hit.hit) {
                ++misses;
                continue;
            }
            ++hits;
            worstDistance = std::max(worstDistance, std::fabs(double(hit.distance) - *exact));
            EXPECT_EQ(hit.colourRgb, colour);
            EXPECT_NEAR(std::sqrt(dotOf(hit.normal, hit.normal)), 1.0, 1e-6);
            EXPECT_LE(dotOf(hit.normal, direction), 0.0);
        }
        EXPECT_EQ(disagreements, 0);
        EXPECT_LT(worstDistance, 2e-3);
        EXPECT_GT(hits, raysPerCase / 100);
        EXPECT_GT(misses, raysPerCase / 100);
    }
}

} // namespace
