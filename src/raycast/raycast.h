// The model's surface ray cast on the CPU through Embree: every join of two
// spheres is the round cone that touches both (the sweep of a sphere from one
// centre to the other), a sphere joined to nothing a sphere alone. The
// pictures are lit as the POV-Ray scene is lit, on its background, through a
// camera that is exactly POV-Ray's perspective camera, rendered in tiles by
// worker threads; the picture does not depend on how many there are.
#pragma once

#include "model/model.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

struct Vector3 {
    double x = 0.0, y = 0.0, z = 0.0;
    bool operator==(const Vector3&) const = default;
};

// A pinhole camera as POV-Ray's camera vectors describe it: the ray through
// the picture point (u, v), each from -1/2 to 1/2 (v upwards), runs from the
// eye along direction + u * right + v * up. The vectors need not be
// perpendicular (the preview's camera is not). Shading is done after the
// shear (x + shearX * z, y + shearY * z, z), which the preview's scene puts on
// everything; the other cameras have none. `lightDistance` places the lights
// of the perspective cameras.
struct RayCamera {
    Vector3 eye, direction{0.0, 0.0, 1.0}, right{1.0, 0.0, 0.0}, up{0.0, 1.0, 0.0};
    double shearX = 0.0, shearY = 0.0;
    double lightDistance = 1.0;
    bool previewLights = false;
    bool operator==(const RayCamera&) const = default;
};

// POV-Ray's perspective camera: location `eye`, look_at `look`, the
// horizontal angle in degrees, sky +Y, right = width / height. False (the
// camera untouched) when eye and look coincide, the view runs straight up or
// down, or the angle is not above 0 and below 180.
bool perspectiveCamera(const Vector3& eye, const Vector3& look, double angleDeg, int width,
                       int height, RayCamera& camera);
// The box around every sphere that has a size; false when there is none.
struct RayBounds {
    double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0, minZ = 0.0, maxZ = 0.0;
};
bool modelBounds(const ModelState& store, RayBounds& bounds);
// The model's bounds seen from the front (along +Z) with a tenth to spare,
// as the POV-Ray scene's fit camera frames them.
RayCamera fitCamera(const RayBounds& bounds, int width, int height);
// Its eye, the point it looks at and its horizontal angle, the same camera
// as perspectiveCamera takes it.
void fitCameraPlacement(const RayBounds& bounds, int width, int height, Vector3& eye, Vector3& look,
                        double& angleDeg);
// The preview's projection (key 4): the eye at (239, 239, -1500) looking onto
// the plane z = 0 through the Front view window centred on (centreX,
// centreY) with the half-size given.
RayCamera previewCamera(double centreX, double centreY, double halfSize, int width, int height);

// The two lights of a camera as the POV-Ray scene places them: one above,
// left of and behind the eye, a weaker one from the right. The weaker one
// is shadowless in the scene, and POV-Ray draws no highlight from such a
// light.
struct RayLight {
    Vector3 position;
    double intensity = 1.0;
    bool highlight = true;
};
std::array<RayLight, 2> cameraLights(const RayCamera& camera);

// One sphere as the renderer takes it: its centre and radius (a negative one
// stands for its size, 0 for nothing), whether it is joined to the one
// before it in the list, and its colour as 0xRRGGBB.
struct RaySphere {
    float x = 0.0f, y = 0.0f, z = 0.0f, radius = 0.0f;
    bool joined = false;
    std::uint32_t colourRgb = 0xffffff;
};
// The spheres of slots 1 .. nextSlot - 1, each kemb in its colour of
// model/kemb_colours.h.
std::vector<RaySphere> modelSpheres(const ModelState& store);

struct RayHit {
    bool hit = false;
    float distance = 0.0f; // along the unit ray
    Vector3 normal;        // unit, facing the ray
    std::uint32_t colourRgb = 0;
};

struct PictureRequest {
    RayCamera camera;
    int width = 480, height = 480;
    bool transparent = false; // the background with alpha 0
    int threads = 1;
    // The hits are shaded eight at once where the processor has the wide
    // instructions for it, else one at a time; the bytes are the same.
    bool wideShading = true;
};

// The ray-cast scene of a list of spheres. commit() replaces what it holds;
// trace and render must not run while a commit does.
class RayScene {
  public:
    RayScene();
    ~RayScene();
    RayScene(const RayScene&) = delete;
    RayScene& operator=(const RayScene&) = delete;

    void commit(const std::vector<RaySphere>& spheres);
    // How many joins and lone spheres the last commit made.
    int joinCount() const;
    int loneSphereCount() const;

    // The nearest surface along a ray (the direction need not be a unit).
    RayHit trace(const Vector3& origin, const Vector3& direction) const;
    // The picture as RGBA bytes, rows from the top.
    std::vector<std::uint8_t> render(const PictureRequest& request) const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ------------------------------------------------------------- the view ---

// The 3-D view's camera: it turns about `centre` (a turntable: the azimuth
// about the vertical axis, the elevation up and down, -90 to 90), the eye
// `distance` from it; `direction`, `halfHeight` and the picture's size give
// the lens, as the fit camera has them. An azimuth and elevation of 0 look
// along +Z.
struct OrbitCamera {
    Vector3 centre;
    double azimuthDeg = 0.0, elevationDeg = 0.0;
    double distance = 1.0;
    double lensDistance = 1.0, halfHeight = 1.0;
};
// The orbit that starts where the fit camera stands.
OrbitCamera orbitFromFit(const RayBounds& bounds, int width, int height);
RayCamera orbitRayCamera(const OrbitCamera& orbit, int width, int height);

// Pictures drawn on a thread of their own, so that whoever asks never waits:
// request() hands over what to draw (the spheres only when they changed),
// the newest request replacing one not yet started; `pictureReady` is
// called on the drawing thread when a picture is done, and takePicture()
// hands the newest one over. The scene is committed on the drawing thread,
// between pictures.
struct FinishedPicture {
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
};
class PictureWorker {
  public:
    explicit PictureWorker(void (*pictureReady)());
    ~PictureWorker();
    PictureWorker(const PictureWorker&) = delete;
    PictureWorker& operator=(const PictureWorker&) = delete;

    void request(std::shared_ptr<const std::vector<RaySphere>> spheres,
                 const PictureRequest& picture);
    bool takePicture(FinishedPicture& picture);
    // Until every request made so far is drawn.
    void waitUntilDrawn();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
