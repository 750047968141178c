// The 3-D view's drawing thread: it takes the newest request, commits the
// spheres when they changed, renders, and hands the picture back. Its
// pictures are the same bytes as a render on the asking thread.
#include "raycast/raycast.h"
#include "raycast/vectors.h"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>

// The fit camera looks along +Z, so its distance is the z gap alone; up spans v from -1/2 to 1/2,
// hence the half. The angles stay 0, which looks along +Z too.
OrbitCamera orbitFromFit(const RayBounds& bounds, int width, int height) {
    const RayCamera fit = fitCamera(bounds, width, height);
    OrbitCamera orbit;
    orbit.centre = {(bounds.minX + bounds.maxX) / 2.0, (bounds.minY + bounds.maxY) / 2.0,
                    (bounds.minZ + bounds.maxZ) / 2.0};
    orbit.distance = orbit.centre.z - fit.eye.z;
    orbit.lensDistance = fit.direction.z;
    orbit.halfHeight = fit.up.y / 2.0;
    return orbit;
}

RayCamera orbitRayCamera(const OrbitCamera& orbit, int width, int height) {
    const double az = orbit.azimuthDeg * std::numbers::pi / 180.0;
    const double el = orbit.elevationDeg * std::numbers::pi / 180.0;
    // Looking along forward; right stays level, so that the view can look
    // straight down as the Top view does.
    const Vector3 forward{std::cos(el) * std::sin(az), -std::sin(el), std::cos(el) * std::cos(az)};
    // Taken from the azimuth alone, so it keeps unit length at elevation 90, where forward is (0,
    // -1, 0) and, at azimuth 0, up becomes (0, 0, 1).
    const Vector3 rightUnit{std::cos(az), 0.0, -std::sin(az)};
    const Vector3 upUnit = cross(forward, rightUnit);
    RayCamera camera;
    camera.eye = orbit.centre - orbit.distance * forward;
    camera.direction = orbit.lensDistance * forward;
    camera.up = (2.0 * orbit.halfHeight) * upUnit;
    // A 640 x 480 picture with halfHeight 1 gets up of length 2 and right of length 2.67, so
    // pixels stay square.
    camera.right = (2.0 * orbit.halfHeight * double(width) / double(height)) * rightUnit;
    camera.lightDistance = orbit.lensDistance;
    return camera;
}

struct PictureWorker::Impl {
    void (*pictureReady)() = nullptr;
    std::mutex mutex;
    std::condition_variable wake, drawn;
    std::shared_ptr<const std::vector<RaySphere>> newSpheres;
    std::optional<PictureRequest> pending;
    bool drawing = false, stopping = false;
    std::optional<FinishedPicture> finished;
    std::thread thread;

    void run() {
        RayScene scene;
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || pending.has_value(); });
            if (stopping) return;
            const PictureRequest request = *pending;
            pending.reset();
            // The move leaves newSpheres null, so a later request without spheres draws the scene
            // as last committed.
            std::shared_ptr<const std::vector<RaySphere>> spheres = std::move(newSpheres);
            // Set under the same lock that cleared pending, or waitUntilDrawn() could find both
            // clear too early.
            drawing = true;
            lock.unlock();
            if (spheres) scene.commit(*spheres);
            FinishedPicture picture{scene.render(request), request.width, request.height};
            lock.lock();
            finished = std::move(picture);
            drawing = false;
            drawn.notify_all();
            // Called with the mutex held, so the callback must not call this worker's methods,
            // which would block on the same mutex.
            if (pictureReady) pictureReady();
        }
    }
};

PictureWorker::PictureWorker(void (*pictureReady)()) : impl_(std::make_unique<Impl>()) {
    impl_->pictureReady = pictureReady;
    impl_->thread = std::thread([this] { impl_->run(); });
}

// A picture being drawn is finished first; a request still pending is dropped.
PictureWorker::~PictureWorker() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->thread.join();
}

void PictureWorker::request(std::shared_ptr<const std::vector<RaySphere>> spheres,
                            const PictureRequest& picture) {
    {
        std::lock_guard lock(impl_->mutex);
        // Null keeps the spheres a replaced request brought: if B without spheres replaces A with
        // them, B is drawn with A's.
        if (spheres) impl_->newSpheres = std::move(spheres);
        impl_->pending = picture;
    }
    impl_->wake.notify_all();
}

// False leaves the caller's picture as it was. A picture not taken before the next is done is
// overwritten.
bool PictureWorker::takePicture(FinishedPicture& picture) {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->finished) return false;
    picture = std::move(*impl_->finished);
    impl_->finished.reset();
    return true;
}

void PictureWorker::waitUntilDrawn() {
    std::unique_lock lock(impl_->mutex);
    impl_->drawn.wait(lock, [&] { return !impl_->pending && !impl_->drawing; });
}
