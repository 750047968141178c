// The cameras and lights of the ray-cast pictures, each the same as the
// POV-Ray scene writes it, so that both renderers show the same picture.
// Kemb's X, Y and Z are POV-Ray's x, y and z: the eye looks from negative z
// towards positive z with y up, x to the right.
#include "raycast/raycast.h"
#include "raycast/vectors.h"

#include "model/kemb_colours.h"

#include <algorithm>
#include <cmath>
#include <numbers>

bool perspectiveCamera(const Vector3& eye, const Vector3& look, double angleDeg, int width,
                       int height, RayCamera& camera) {
    const Vector3 towards = look - eye;
    const double distance = length(towards);
    if (!(distance > 0.0) || !std::isfinite(distance)) return false;
    if (!(angleDeg > 0.0 && angleDeg < 180.0) || width < 1 || height < 1) return false;
    const Vector3 forward = (1.0 / distance) * towards;
    // POV-Ray's right is sky x direction, its up direction x right (a
    // left-handed frame: x right, y up, z away from the eye).
    const Vector3 sideways = cross(Vector3{0.0, 1.0, 0.0}, forward);
    if (!(length(sideways) > 1e-9)) return false;
    const Vector3 rightUnit = unit(sideways);
    const Vector3 upUnit = cross(forward, rightUnit);
    const double aspect = double(width) / double(height);
    const double angleRad = angleDeg * std::numbers::pi / 180.0;
    camera = RayCamera{};
    camera.eye = eye;
    camera.right = aspect * rightUnit;
    camera.up = upUnit;
    camera.direction = (0.5 * aspect / std::tan(angleRad / 2.0)) * forward;
    camera.lightDistance = distance;
    return true;
}

bool modelBounds(const ModelState& store, RayBounds& bounds) {
    bool any = false;
    const int end = slotIndex(store.nextSlot);
    for (int slot = 1; slot < end; ++slot) {
        const double r = std::fabs(double(store.sphereRadius[slot]));
        if (r == 0.0) continue;
        const double x = store.sphereX[slot], y = store.sphereY[slot], z = store.sphereZ[slot];
        if (!any) bounds = {x - r, x + r, y - r, y + r, z - r, z + r};
        bounds.minX = std::min(bounds.minX, x - r);
        bounds.maxX = std::max(bounds.maxX, x + r);
        bounds.minY = std::min(bounds.minY, y - r);
        bounds.maxY = std::max(bounds.maxY, y + r);
        bounds.minZ = std::min(bounds.minZ, z - r);
        bounds.maxZ = std::max(bounds.maxZ, z + r);
        any = true;
    }
    return any;
}

namespace {

// The fit camera's figures: far enough back for a mild perspective, the
// front of the bounds filling the picture with a tenth to spare.
struct FitFigures {
    double centreX, centreY, distance, halfHeight;
};

FitFigures fitFigures(const RayBounds& bounds, int width, int height) {
    const double halfX = (bounds.maxX - bounds.minX) / 2.0;
    const double halfY = (bounds.maxY - bounds.minY) / 2.0;
    return {(bounds.minX + bounds.maxX) / 2.0, (bounds.minY + bounds.maxY) / 2.0,
            4.0 * std::max(halfX, halfY),
            1.1 * std::max(halfY, halfX * double(height) / double(width))};
}

} // namespace

RayCamera fitCamera(const RayBounds& bounds, int width, int height) {
    const FitFigures fit = fitFigures(bounds, width, height);
    RayCamera camera;
    camera.eye = {fit.centreX, fit.centreY, bounds.minZ - fit.distance};
    camera.direction = {0.0, 0.0, fit.distance};
    camera.up = {0.0, 2.0 * fit.halfHeight, 0.0};
    camera.right = {2.0 * fit.halfHeight * double(width) / double(height), 0.0, 0.0};
    camera.lightDistance = fit.distance;
    return camera;
}

void fitCameraPlacement(const RayBounds& bounds, int width, int height, Vector3& eye, Vector3& look,
                        double& angleDeg) {
    const FitFigures fit = fitFigures(bounds, width, height);
    eye = {fit.centreX, fit.centreY, bounds.minZ - fit.distance};
    look = {fit.centreX, fit.centreY, bounds.minZ};
    const double halfWidth = fit.halfHeight * double(width) / double(height);
    angleDeg = 2.0 * std::atan(halfWidth / fit.distance) * 180.0 / std::numbers::pi;
}

namespace {

constexpr double previewEyeX = 239.0;
constexpr double previewEyeY = 239.0;
constexpr double previewEyeDistance = 1500.0;
// The window's edges fall on the centres of the viewport's outer pixels.
constexpr double viewportPixels = 480.0;

} // namespace

RayCamera previewCamera(double centreX, double centreY, double halfSize, int width, int height) {
    const double span = 2.0 * halfSize * viewportPixels / (viewportPixels - 1.0);
    RayCamera camera;
    camera.eye = {previewEyeX, previewEyeY, -previewEyeDistance};
    camera.direction = {centreX - previewEyeX, centreY - previewEyeY, previewEyeDistance};
    camera.right = {span * double(width) / double(height), 0.0, 0.0};
    camera.up = {0.0, span, 0.0};
    camera.shearX = (previewEyeX - centreX) / previewEyeDistance;
    camera.shearY = (previewEyeY - centreY) / previewEyeDistance;
    camera.previewLights = true;
    return camera;
}

std::array<RayLight, 2> cameraLights(const RayCamera& camera) {
    if (camera.previewLights)
        return {{{{-361.0, 1139.0, -2000.0}, 1.0, true}, {{939.0, -61.0, -1700.0}, 0.35, false}}};
    const Vector3 r = unit(camera.right), u = unit(camera.up), f = unit(camera.direction);
    const double d = camera.lightDistance;
    return {{{camera.eye + d * (-0.4 * r + 0.75 * u - 0.35 * f), 1.0, true},
             {camera.eye + d * (0.6 * r - 0.05 * u - 0.15 * f), 0.35, false}}};
}

std::vector<RaySphere> modelSpheres(const ModelState& store) {
    std::vector<RaySphere> spheres;
    const int end = slotIndex(store.nextSlot);
    spheres.reserve(std::size_t(std::max(end - 1, 0)));
    int kemb = 0;
    for (int slot = 1; slot < end; ++slot) {
        const bool joined = slot > 1 && store.joinFlag[slot] == 1;
        if (!joined) ++kemb;
        spheres.push_back({store.sphereX[slot], store.sphereY[slot], store.sphereZ[slot],
                           store.sphereRadius[slot], joined, kembColourRgb(kemb)});
    }
    return spheres;
}
