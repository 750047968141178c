// The Embree scene of the spheres and the pictures traced through it. A join
// is Embree's round linear curve between the two spheres, which is exactly
// the two spheres and the cone that touches both; a sphere that no join
// draws is a sphere point. As in the POV-Ray scene and the mesh, a sphere of
// radius 0 and its joins are nothing, and a join of coincident or nested
// spheres is its two spheres alone (the larger one shows).
//
// Rays go to Embree in packets of eight along a row of a 16 x 16 tile, and
// only where the outline of some piece falls; the worker threads take
// tiles in turn and every pixel depends on its own ray alone, so that the
// picture is the same at any number of threads.
#include "raycast/picture_bounds.h"
#include "raycast/picture_threads.h"
#include "raycast/raycast.h"
#include "raycast/vectors.h"

#include "platform/errors.h"

#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KEMB_SHADE_AVX512 1
#include <immintrin.h>
#else
#define KEMB_SHADE_AVX512 0
#endif

namespace {

constexpr unsigned joinGeometry = 0;
constexpr unsigned sphereGeometry = 1;
constexpr int tileSide = 16;
constexpr int packetWidth = 8;

// The POV-Ray scene's textures: its background and finish, the colours with
// the two decimals the scene writes them with (linear, assumed_gamma 1).
constexpr double backgroundRed = 0.02, backgroundGreen = 0.02, backgroundBlue = 0.035;
constexpr double ambient = 0.08, diffuse = 0.8, phong = 0.45, phongSize = 40.0;

double channelAsWritten(std::uint32_t rgb, int shift) {
    return std::round(double((rgb >> shift) & 255) / 255.0 * 100.0) / 100.0;
}

// The picture's bytes are sRGB, as POV-Ray writes its PNG files. The code of
// a linear value is the one whose interval of linear values holds it, found
// among the 255 boundaries between the codes: from the lowest code of the
// value's 1/4096 of the range, at most one below its own, as the boundaries
// lie at least 1/3300 apart.
struct SrgbCodes {
    static constexpr int buckets = 4096;
    std::array<float, 255> boundary{};
    std::array<std::uint8_t, buckets> lowest{};
    SrgbCodes() {
        for (int code = 0; code < 255; ++code) {
            const double s = (code + 0.5) / 255.0;
            boundary[std::size_t(code)] =
                float(s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4));
        }
        for (int bucket = 0; bucket < buckets; ++bucket)
            lowest[std::size_t(bucket)] = search(float(bucket) / float(buckets));
    }
    std::uint8_t search(float value) const {
        return std::uint8_t(std::upper_bound(boundary.begin(), boundary.end(), value) -
                            boundary.begin());
    }
    std::uint8_t encode(double linear) const {
        const float value = float(linear);
        // Not a number comes out as the brightest code, as the search has it.
        if (!(value >= 0.0f && value < 1.0f)) return value < 0.0f ? 0 : 255;
        // value * buckets is exact, so the bucket starts at or below it.
        unsigned code = lowest[std::size_t(value * float(buckets))];
        while (code < 255 && !(value < boundary[code])) ++code;
        return std::uint8_t(code);
    }
};

const SrgbCodes& srgbCodes() {
    static const SrgbCodes codes;
    return codes;
}

struct Colour {
    double red = 0.0, green = 0.0, blue = 0.0;
};

Colour linearColour(std::uint32_t rgb) {
    return {channelAsWritten(rgb, 16), channelAsWritten(rgb, 8), channelAsWritten(rgb, 0)};
}

// The picture point (u, v) of a pixel's centre, each from -1/2 to 1/2, v up.
double pictureU(int x, int width) {
    return (double(x) + 0.5) / double(width) - 0.5;
}
double pictureV(int y, int height) {
    return 0.5 - (double(y) + 0.5) / double(height);
}

Vector3 sheared(const RayCamera& camera, const Vector3& p) {
    return {p.x + camera.shearX * p.z, p.y + camera.shearY * p.z, p.z};
}

} // namespace

struct RayScene::Impl {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
    std::vector<std::uint32_t> joinColour, sphereColour;
    // The same colours as the shading takes them, worked out once a commit.
    std::vector<Colour> joinPigment, spherePigment;
    // The drawn spheres, and the pieces made of them (a join of two, a
    // sphere alone), which bound what a picture can show.
    std::vector<BoundingSphere> outline;
    std::vector<std::array<unsigned, 2>> pieces;
    int joins = 0, loneSpheres = 0;
    PictureThreads threads;

    std::uint32_t colourOf(unsigned geometry, unsigned primitive) const {
        return geometry == joinGeometry ? joinColour[primitive] : sphereColour[primitive];
    }
    const Colour& pigmentOf(unsigned geometry, unsigned primitive) const {
        return geometry == joinGeometry ? joinPigment[primitive] : spherePigment[primitive];
    }
};

RayScene::RayScene() : impl_(std::make_unique<Impl>()) {
    // The scene is built on the calling thread: a model's few thousand
    // pieces build in well under a millisecond there, and Embree then
    // starts no pool of its own, whose threads would still be ending while
    // the program exits. The picture's rays go to the renderer's workers.
    impl_->device = rtcNewDevice("threads=1");
    if (impl_->device == nullptr) raiseError(ErrorCode::outOfMemory);
    impl_->scene = rtcNewScene(impl_->device);
    if (impl_->scene == nullptr) {
        rtcReleaseDevice(impl_->device);
        raiseError(ErrorCode::outOfMemory);
    }
    rtcCommitScene(impl_->scene);
}

RayScene::~RayScene() {
    rtcReleaseScene(impl_->scene);
    rtcReleaseDevice(impl_->device);
}

int RayScene::joinCount() const {
    return impl_->joins;
}
int RayScene::loneSphereCount() const {
    return impl_->loneSpheres;
}

void RayScene::commit(const std::vector<RaySphere>& spheres) {
    Impl& s = *impl_;
    const std::size_t count = spheres.size();
    std::vector<bool> drawn(count, false);
    std::vector<unsigned> segments;
    s.joinColour.clear();
    s.sphereColour.clear();
    auto radiusOf = [&](std::size_t i) { return std::fabs(spheres[i].radius); };
    for (std::size_t i = 1; i < count; ++i) {
        if (!spheres[i].joined) continue;
        const float ra = radiusOf(i - 1), rb = radiusOf(i);
        if (!(ra > 0.0f) || !(rb > 0.0f)) continue;
        const Vector3 a{spheres[i - 1].x, spheres[i - 1].y, spheres[i - 1].z};
        const Vector3 b{spheres[i].x, spheres[i].y, spheres[i].z};
        const double apart = length(b - a);
        if (!(apart > std::fabs(double(ra) - double(rb))) || !std::isfinite(apart)) continue;
        segments.push_back(unsigned(i - 1));
        s.joinColour.push_back(spheres[i].colourRgb);
        drawn[i - 1] = drawn[i] = true;
    }
    std::vector<std::size_t> lone;
    for (std::size_t i = 0; i < count; ++i)
        if (!drawn[i] && radiusOf(i) > 0.0f) lone.push_back(i);

    if (s.joins > 0) rtcDetachGeometry(s.scene, joinGeometry);
    if (s.loneSpheres > 0) rtcDetachGeometry(s.scene, sphereGeometry);
    s.joins = s.loneSpheres = 0;

    if (!segments.empty()) {
        RTCGeometry curves = rtcNewGeometry(s.device, RTC_GEOMETRY_TYPE_ROUND_LINEAR_CURVE);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            curves, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, 4 * sizeof(float), count));
        for (std::size_t i = 0; i < count; ++i) {
            vertices[4 * i] = spheres[i].x;
            vertices[4 * i + 1] = spheres[i].y;
            vertices[4 * i + 2] = spheres[i].z;
            vertices[4 * i + 3] = radiusOf(i);
        }
        auto* indices = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            curves, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT, sizeof(unsigned), segments.size()));
        std::copy(segments.begin(), segments.end(), indices);
        rtcCommitGeometry(curves);
        rtcAttachGeometryByID(s.scene, curves, joinGeometry);
        rtcReleaseGeometry(curves);
    }
    if (!lone.empty()) {
        RTCGeometry points = rtcNewGeometry(s.device, RTC_GEOMETRY_TYPE_SPHERE_POINT);
        auto* vertices = static_cast<float*>(rtcSetNewGeometryBuffer(
            points, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT4, 4 * sizeof(float), lone.size()));
        for (std::size_t k = 0; k < lone.size(); ++k) {
            const RaySphere& sphere = spheres[lone[k]];
            vertices[4 * k] = sphere.x;
            vertices[4 * k + 1] = sphere.y;
            vertices[4 * k + 2] = sphere.z;
            vertices[4 * k + 3] = radiusOf(lone[k]);
            s.sphereColour.push_back(sphere.colourRgb);
        }
        rtcCommitGeometry(points);
        rtcAttachGeometryByID(s.scene, points, sphereGeometry);
        rtcReleaseGeometry(points);
    }
    rtcCommitScene(s.scene);
    // A kemb's pieces share its colour, worked out once for each run of them.
    auto pigments = [](const std::vector<std::uint32_t>& colours, std::vector<Colour>& pigment) {
        pigment.resize(colours.size());
        for (std::size_t k = 0; k < colours.size(); ++k)
            pigment[k] =
                k > 0 && colours[k] == colours[k - 1] ? pigment[k - 1] : linearColour(colours[k]);
    };
    pigments(s.joinColour, s.joinPigment);
    pigments(s.sphereColour, s.spherePigment);
    s.outline.clear();
    s.pieces.clear();
    s.outline.reserve(count);
    s.pieces.reserve(segments.size() + lone.size());
    std::vector<unsigned> outlineOf(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!(radiusOf(i) > 0.0f)) continue;
        outlineOf[i] = unsigned(s.outline.size());
        s.outline.push_back({spheres[i].x, spheres[i].y, spheres[i].z, radiusOf(i)});
    }
    for (unsigned first : segments) s.pieces.push_back({outlineOf[first], outlineOf[first + 1]});
    for (std::size_t i : lone) s.pieces.push_back({outlineOf[i], outlineOf[i]});
    s.joins = int(segments.size());
    s.loneSpheres = int(lone.size());
}

namespace {

// A ray ready for Embree: from the origin, tnear 0, tfar infinity, every
// mask bit, and no hit yet.
void startRay(RTCRayHit8& packet, int lane, const Vector3& origin, const Vector3& direction) {
    packet.ray.org_x[lane] = float(origin.x);
    packet.ray.org_y[lane] = float(origin.y);
    packet.ray.org_z[lane] = float(origin.z);
    packet.ray.dir_x[lane] = float(direction.x);
    packet.ray.dir_y[lane] = float(direction.y);
    packet.ray.dir_z[lane] = float(direction.z);
    packet.ray.tnear[lane] = 0.0f;
    packet.ray.tfar[lane] = std::numeric_limits<float>::infinity();
    packet.ray.time[lane] = 0.0f;
    packet.ray.mask[lane] = 0xffffffffu;
    packet.ray.id[lane] = 0;
    packet.ray.flags[lane] = 0;
    packet.hit.geomID[lane] = RTC_INVALID_GEOMETRY_ID;
    packet.hit.primID[lane] = RTC_INVALID_GEOMETRY_ID;
    packet.hit.instID[0][lane] = RTC_INVALID_GEOMETRY_ID;
}

// The unit normal of a hit, turned toward the ray.
Vector3 facingNormal(const RTCRayHit8& packet, int lane) {
    Vector3 normal =
        unit(Vector3{packet.hit.Ng_x[lane], packet.hit.Ng_y[lane], packet.hit.Ng_z[lane]});
    const Vector3 direction{packet.ray.dir_x[lane], packet.ray.dir_y[lane], packet.ray.dir_z[lane]};
    if (dot(normal, direction) > 0.0) normal = -1.0 * normal;
    return normal;
}

// Embree takes rays whose numbers lie within about 1.8e18.
bool finite(const Vector3& v) {
    constexpr double largest = 1e18;
    return std::fabs(v.x) <= largest && std::fabs(v.y) <= largest && std::fabs(v.z) <= largest;
}

Vector3 rayDirection(const RayCamera& camera, double u, double v) {
    return camera.direction + u * camera.right + v * camera.up;
}

// The camera's eye and lights after its shear, worked out once a picture.
struct ShadingFrame {
    Vector3 eye;
    std::array<Vector3, 2> lights;
    std::array<double, 2> intensity{};
    std::array<bool, 2> highlight{};
};

ShadingFrame shadingFrame(const RayCamera& camera) {
    const std::array<RayLight, 2> lights = cameraLights(camera);
    ShadingFrame frame;
    frame.eye = sheared(camera, camera.eye);
    for (std::size_t k = 0; k < lights.size(); ++k) {
        frame.lights[k] = sheared(camera, lights[k].position);
        frame.intensity[k] = lights[k].intensity;
        frame.highlight[k] = lights[k].highlight;
    }
    return frame;
}

// cosine^40, the phong size, by squaring: c^32 c^8.
double phongPower(double c) {
    static_assert(phongSize == 40.0);
    const double c2 = c * c, c4 = c2 * c2, c8 = c4 * c4, c16 = c8 * c8, c32 = c16 * c16;
    return c32 * c8;
}

// The colour POV-Ray gives a point of the surface: ambient, and from each
// light on the side the normal faces, diffuse and, from a light that is not
// shadowless, a phong highlight; all worked out after the camera's shear.
Colour shade(const RayCamera& camera, const ShadingFrame& frame, const Vector3& point,
             const Vector3& normal, const Colour& pigment) {
    const Vector3 p = sheared(camera, point);
    const Vector3 n = unit(Vector3{normal.x, normal.y,
                                   normal.z - camera.shearX * normal.x - camera.shearY * normal.y});
    const Vector3 view = unit(p - frame.eye);
    const Vector3 reflected = view - (2.0 * dot(view, n)) * n;
    Colour colour{ambient * pigment.red, ambient * pigment.green, ambient * pigment.blue};
    for (std::size_t k = 0; k < frame.lights.size(); ++k) {
        const Vector3 toLight = unit(frame.lights[k] - p);
        const double facing = dot(n, toLight);
        if (!(facing > 0.0)) continue;
        const double lit = diffuse * facing * frame.intensity[k];
        const double cosine = dot(reflected, toLight);
        const double highlight = frame.highlight[k] && cosine > 0.0
                                     ? phong * phongPower(cosine) * frame.intensity[k]
                                     : 0.0;
        colour.red += lit * pigment.red + highlight;
        colour.green += lit * pigment.green + highlight;
        colour.blue += lit * pigment.blue + highlight;
    }
    return colour;
}

// The hits of a packet's eight rays, as the shading takes them (a lane
// that hit nothing is shaded too, and left unused).
struct LaneHits {
    alignas(64) double distance[packetWidth];
    alignas(64) double directionX[packetWidth], directionY[packetWidth], directionZ[packetWidth];
    alignas(64) double normalX[packetWidth], normalY[packetWidth], normalZ[packetWidth];
    alignas(64) double red[packetWidth], green[packetWidth], blue[packetWidth];
    bool hit[packetWidth];
};
struct LaneColours {
    alignas(64) double red[packetWidth], green[packetWidth], blue[packetWidth];
};

// The hits one at a time, as trace() shades one.
void shadeEachHit(const RayCamera& camera, const ShadingFrame& frame, const LaneHits& hits,
                  LaneColours& colours) {
    for (int lane = 0; lane < packetWidth; ++lane) {
        if (!hits.hit[lane]) continue;
        const Vector3 direction{hits.directionX[lane], hits.directionY[lane],
                                hits.directionZ[lane]};
        Vector3 normal = unit(Vector3{hits.normalX[lane], hits.normalY[lane], hits.normalZ[lane]});
        if (dot(normal, direction) > 0.0) normal = -1.0 * normal;
        const double t = hits.distance[lane];
        const Vector3 point{camera.eye.x + t * direction.x, camera.eye.y + t * direction.y,
                            camera.eye.z + t * direction.z};
        const Colour colour = shade(camera, frame, point, normal,
                                    {hits.red[lane], hits.green[lane], hits.blue[lane]});
        colours.red[lane] = colour.red;
        colours.green[lane] = colour.green;
        colours.blue[lane] = colour.blue;
    }
}

#if KEMB_SHADE_AVX512
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx512f"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f")
#endif
namespace Avx512Path {

using Lanes = double __attribute__((vector_size(packetWidth * sizeof(double))));

[[gnu::always_inline]] inline Lanes lanesSqrt(const Lanes& v) {
    return Lanes(_mm512_maskz_sqrt_pd(__mmask8(0xff), __m512d(v)));
}

#include "raycast/shade_lanes.h"

} // namespace Avx512Path
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

using ShadeHits = void (*)(const RayCamera&, const ShadingFrame&, const LaneHits&, LaneColours&);

// The eight hits at once where the processor has the instructions for it.
ShadeHits hitShading() {
#if KEMB_SHADE_AVX512
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) return Avx512Path::shadeLanes;
#endif
    return shadeEachHit;
}

} // namespace

RayHit RayScene::trace(const Vector3& origin, const Vector3& direction) const {
    alignas(32) RTCRayHit8 packet{};
    alignas(32) int valid[packetWidth] = {-1, 0, 0, 0, 0, 0, 0, 0};
    const Vector3 unitDirection = unit(direction);
    if (!finite(origin) || !finite(unitDirection)) return {};
    for (int lane = 0; lane < packetWidth; ++lane) startRay(packet, lane, origin, unitDirection);
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect8(valid, impl_->scene, &context, &packet);
    RayHit hit;
    if (packet.hit.geomID[0] == RTC_INVALID_GEOMETRY_ID) return hit;
    hit.hit = true;
    hit.distance = packet.ray.tfar[0];
    hit.normal = facingNormal(packet, 0);
    hit.colourRgb = impl_->colourOf(packet.hit.geomID[0], packet.hit.primID[0]);
    return hit;
}

std::vector<std::uint8_t> RayScene::render(const PictureRequest& request) const {
    const int width = request.width, height = request.height;
    std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4);
    const RayCamera& camera = request.camera;
    const ShadingFrame shading = shadingFrame(camera);
    static const ShadeHits wideShading = hitShading();
    const ShadeHits shadeHits = request.wideShading ? wideShading : shadeEachHit;
    const SrgbCodes& codes = srgbCodes();
    const std::uint8_t backgroundAlpha = request.transparent ? 0 : 255;
    const std::array<std::uint8_t, 4> background{codes.encode(backgroundRed),
                                                 codes.encode(backgroundGreen),
                                                 codes.encode(backgroundBlue), backgroundAlpha};
    const int threads = std::clamp(request.threads, 1, 64);
    // The pixels the pieces may cover, marked a band of rows at a time by
    // the threads before they trace tiles. A thread that starts late on a
    // busy machine finds the bands taken and goes on to the tiles; only a
    // band still being marked is waited for.
    const PieceOutlines outlines(camera, width, height, impl_->outline, impl_->pieces);
    ReachedPixels reached;
    const int bands = outlines.everywhere() ? 0 : outlines.bands();
    if (bands > 0) {
        reached.everywhere = false;
        reached.width = width;
        reached.reached.assign(std::size_t(width) * std::size_t(height), 0);
    }
    std::atomic<int> nextBand{0}, markedBands{0};
    const int tilesAcross = (width + tileSide - 1) / tileSide;
    const int tiles = tilesAcross * ((height + tileSide - 1) / tileSide);
    std::atomic<int> nextTile{0};

    auto renderTiles = [&] {
        for (int band = nextBand++; band < bands; band = nextBand++) {
            outlines.markBand(band, reached);
            markedBands.fetch_add(1, std::memory_order_release);
        }
        while (markedBands.load(std::memory_order_acquire) < bands) std::this_thread::yield();
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        alignas(32) RTCRayHit8 packet;
        alignas(32) int valid[packetWidth];
        LaneHits hits;
        LaneColours colours;
        for (int tile = nextTile++; tile < tiles; tile = nextTile++) {
            const int left = (tile % tilesAcross) * tileSide, top = (tile / tilesAcross) * tileSide;
            const int right = std::min(left + tileSide, width);
            const int bottom = std::min(top + tileSide, height);
            for (int y = top; y < bottom; ++y) {
                const double v = pictureV(y, height);
                for (int x0 = left; x0 < right; x0 += packetWidth) {
                    bool any = false;
                    for (int lane = 0; lane < packetWidth; ++lane) {
                        const int x = x0 + lane;
                        const Vector3 direction =
                            rayDirection(camera, pictureU(std::min(x, right - 1), width), v);
                        // A camera of a model far out of Embree's range sees
                        // the background.
                        const bool usable = x < right && finite(camera.eye) && finite(direction) &&
                                            reached.reaches(std::min(x, right - 1), y);
                        valid[lane] = usable ? -1 : 0;
                        any = any || usable;
                        startRay(packet, lane, usable ? camera.eye : Vector3{},
                                 usable ? direction : Vector3{0.0, 0.0, 1.0});
                    }
                    if (any) rtcIntersect8(valid, impl_->scene, &context, &packet);
                    bool anyHit = false;
                    for (int lane = 0; lane < packetWidth; ++lane) {
                        const unsigned geometry = packet.hit.geomID[lane];
                        hits.hit[lane] = geometry != RTC_INVALID_GEOMETRY_ID;
                        anyHit = anyHit || hits.hit[lane];
                        const bool hit = hits.hit[lane];
                        hits.distance[lane] = hit ? packet.ray.tfar[lane] : 0.0f;
                        hits.directionX[lane] = packet.ray.dir_x[lane];
                        hits.directionY[lane] = packet.ray.dir_y[lane];
                        hits.directionZ[lane] = packet.ray.dir_z[lane];
                        hits.normalX[lane] = hit ? packet.hit.Ng_x[lane] : 0.0f;
                        hits.normalY[lane] = hit ? packet.hit.Ng_y[lane] : 0.0f;
                        hits.normalZ[lane] = hit ? packet.hit.Ng_z[lane] : 1.0f;
                        const Colour& pigment =
                            hit ? impl_->pigmentOf(geometry, packet.hit.primID[lane]) : Colour{};
                        hits.red[lane] = pigment.red;
                        hits.green[lane] = pigment.green;
                        hits.blue[lane] = pigment.blue;
                    }
                    if (anyHit) shadeHits(camera, shading, hits, colours);
                    for (int lane = 0; lane < packetWidth && x0 + lane < right; ++lane) {
                        std::uint8_t* pixel =
                            &rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x0 + lane)) *
                                  4];
                        if (!hits.hit[lane]) {
                            std::copy(background.begin(), background.end(), pixel);
                            continue;
                        }
                        pixel[0] = codes.encode(colours.red[lane]);
                        pixel[1] = codes.encode(colours.green[lane]);
                        pixel[2] = codes.encode(colours.blue[lane]);
                        pixel[3] = 255;
                    }
                }
            }
        }
    };

    impl_->threads.run(threads, renderTiles);
    return rgba;
}
