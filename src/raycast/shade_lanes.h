// The shading of eight hits at once, for ray_scene.cpp, which includes it
// once for each instruction set it draws with (after defining `lanesSqrt`):
// each lane is worked out by the same steps, in the same order, as a hit
// shaded alone, so that every instruction set gives the same bytes. Private
// to the module.

struct LaneVector {
    Lanes x, y, z;
};

[[gnu::always_inline]] inline Lanes lanesOf(double value) {
    return Lanes{value, value, value, value, value, value, value, value};
}
[[gnu::always_inline]] inline LaneVector lanesOf(const Vector3& v) {
    return {lanesOf(v.x), lanesOf(v.y), lanesOf(v.z)};
}
[[gnu::always_inline]] inline Lanes laneDot(const LaneVector& a, const LaneVector& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
[[gnu::always_inline]] inline LaneVector laneMinus(const LaneVector& a, const LaneVector& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
[[gnu::always_inline]] inline LaneVector laneUnit(const LaneVector& a) {
    const Lanes n = lanesSqrt(laneDot(a, a));
    const Lanes k = 1.0 / n;
    const auto positive = n > 0.0;
    return {positive ? k * a.x : a.x, positive ? k * a.y : a.y, positive ? k * a.z : a.z};
}

// cosine^40 by squaring, as phongPower.
[[gnu::always_inline]] inline Lanes lanePhongPower(const Lanes& c) {
    const Lanes c2 = c * c, c4 = c2 * c2, c8 = c4 * c4, c16 = c8 * c8, c32 = c16 * c16;
    return c32 * c8;
}

// The colours of the eight hits of `hits`, as facingNormal and shade give
// them one at a time.
inline void shadeLanes(const RayCamera& camera, const ShadingFrame& frame, const LaneHits& hits,
                       LaneColours& colours) {
    Lanes t, dirX, dirY, dirZ, ngX, ngY, ngZ, red, green, blue;
    std::memcpy(&t, hits.distance, sizeof t);
    std::memcpy(&dirX, hits.directionX, sizeof t);
    std::memcpy(&dirY, hits.directionY, sizeof t);
    std::memcpy(&dirZ, hits.directionZ, sizeof t);
    std::memcpy(&ngX, hits.normalX, sizeof t);
    std::memcpy(&ngY, hits.normalY, sizeof t);
    std::memcpy(&ngZ, hits.normalZ, sizeof t);
    std::memcpy(&red, hits.red, sizeof t);
    std::memcpy(&green, hits.green, sizeof t);
    std::memcpy(&blue, hits.blue, sizeof t);
    const LaneVector direction{dirX, dirY, dirZ};
    const LaneVector point{camera.eye.x + t * dirX, camera.eye.y + t * dirY,
                           camera.eye.z + t * dirZ};
    // The normal turned toward the ray.
    LaneVector normal = laneUnit({ngX, ngY, ngZ});
    const auto away = laneDot(normal, direction) > 0.0;
    normal = {away ? -1.0 * normal.x : normal.x, away ? -1.0 * normal.y : normal.y,
              away ? -1.0 * normal.z : normal.z};
    // After the camera's shear.
    const LaneVector p{point.x + camera.shearX * point.z, point.y + camera.shearY * point.z,
                       point.z};
    const LaneVector n = laneUnit(
        {normal.x, normal.y, normal.z - camera.shearX * normal.x - camera.shearY * normal.y});
    const LaneVector view = laneUnit(laneMinus(p, lanesOf(frame.eye)));
    const Lanes twice = 2.0 * laneDot(view, n);
    const LaneVector reflected{view.x - twice * n.x, view.y - twice * n.y, view.z - twice * n.z};
    Lanes r = ambient * red, g = ambient * green, b = ambient * blue;
    for (std::size_t k = 0; k < frame.lights.size(); ++k) {
        const LaneVector toLight = laneUnit(laneMinus(lanesOf(frame.lights[k]), p));
        const Lanes facing = laneDot(n, toLight);
        const auto lights = facing > 0.0;
        const Lanes lit = diffuse * facing * frame.intensity[k];
        const Lanes cosine = laneDot(reflected, toLight);
        Lanes highlight = lanesOf(0.0);
        if (frame.highlight[k]) {
            const Lanes shine = phong * lanePhongPower(cosine) * frame.intensity[k];
            highlight = cosine > 0.0 ? shine : highlight;
        }
        r = lights ? r + (lit * red + highlight) : r;
        g = lights ? g + (lit * green + highlight) : g;
        b = lights ? b + (lit * blue + highlight) : b;
    }
    std::memcpy(colours.red, &r, sizeof r);
    std::memcpy(colours.green, &g, sizeof g);
    std::memcpy(colours.blue, &b, sizeof b);
}
