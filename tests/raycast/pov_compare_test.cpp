// The ray-cast pictures beside POV-Ray's pictures of the same spheres
// (tests/fixtures/raycast, written and rendered by make_scenes.py there with
// shadowless lights and alpha): the same pixels covered, and the same shading
// within a few levels, as arithmetic differs a little between the two. The
// same picture at any number of threads, byte for byte.
#include "raycast/raycast.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t colour1 = 0xe65214, colour2 = 0x1f73eb, colour3 = 0x33b338,
                        colour4 = 0xf2c71f, colour5 = 0x9e40d9;

// The spheres of make_scenes.py.
const std::vector<RaySphere> chainSpheres = {{-2, 0, 0, 1, false, colour1},
                                             {0.5f, 1, 1, 0.6f, true, colour1},
                                             {2.5f, -0.5f, 2, 1.4f, true, colour1},
                                             {3, 2, 4, 0.3f, true, colour1},
                                             {-1, 3, 2, 0.8f, false, colour2}};
const std::vector<RaySphere> edgeSpheres = {
    {0, 0, 0, 2, false, colour1},       {0.5f, 0, 0, 0.5f, true, colour1},
    {5, 0, 0, 1, false, colour2},       {5, 0, 0, 1.5f, true, colour2},
    {-5, 0, 0, 1, false, colour3},      {-4, 2, 0, 0, true, colour3},
    {-3, 0.5f, 0, 0.7f, true, colour3}, {0, 4, 0, 0.8f, false, colour4},
    {4, 4, 1, 0.8f, true, colour4},     {-4, -4, 0, -1, false, colour5},
    {0, -4, 2, 0.5f, true, colour5}};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

Picture readPicture(const std::string& name) {
    std::ifstream file(std::string(KEMB_TEST_DIR) + "/fixtures/raycast/" + name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(file), {}};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return picture;
    image.format = PNG_FORMAT_RGBA;
    picture.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return {};
    }
    picture.width = int(image.width);
    picture.height = int(image.height);
    return picture;
}

struct SceneCase {
    std::string picture;
    const std::vector<RaySphere>* spheres;
    RayCamera camera;
};

RayCamera perspective(Vector3 eye, Vector3 look, double angleDeg, int width, int height) {
    RayCamera camera;
    EXPECT_TRUE(perspectiveCamera(eye, look, angleDeg, width, height, camera));
    return camera;
}

TEST(PovCompareTest, TheRayCastPictureCoversAndShadesAsPovRayDoes) {
    const std::vector<SceneCase> cases = {
        {"chain.png", &chainSpheres, perspective({3, 4, -12}, {0.5, 0.5, 1}, 40, 320, 240)},
        {"edges.png", &edgeSpheres, perspective({1, 2, -20}, {0, 0, 0}, 50, 320, 240)},
        {"preview.png", &chainSpheres, previewCamera(1, 1, 6, 240, 240)},
    };
    for (const SceneCase& scene : cases) {
        SCOPED_TRACE(scene.picture);
        const Picture pov = readPicture(scene.picture);
        ASSERT_GT(pov.width, 0);
        RayScene rays;
        rays.commit(*scene.spheres);
        PictureRequest request;
        request.camera = scene.camera;
        request.width = pov.width;
        request.height = pov.height;
        request.transparent = true;
        request.threads = 4;
        const std::vector<std::uint8_t> ours = rays.render(request);
        ASSERT_EQ(ours.size(), pov.rgba.size());
        const std::size_t pixels = ours.size() / 4;
        std::size_t coverageDiffers = 0, covered = 0, shadingOff = 0;
        int worst = 0;
        for (std::size_t at = 0; at < pixels; ++at) {
            const bool oursCovered = ours[at * 4 + 3] >= 128,
                       povCovered = pov.rgba[at * 4 + 3] >= 128;
            if (oursCovered != povCovered) {
                ++coverageDiffers;
                continue;
            }
            if (!oursCovered) continue;
            ++covered;
            int largest = 0;
            for (int channel = 0; channel < 3; ++channel)
                largest = std::max(largest, std::abs(int(ours[at * 4 + channel]) -
                                                     int(pov.rgba[at * 4 + channel])));
            worst = std::max(worst, largest);
            if (largest > 2) ++shadingOff;
        }
        EXPECT_GT(covered, pixels / 10);
        // At most 0.01 % of the pixels covered by one and not the other.
        EXPECT_LE(coverageDiffers * 10000, pixels) << coverageDiffers << " pixels";
        // Shading within a level or two: the same lights, finish and
        // colours, and sRGB bytes.
        EXPECT_LE(shadingOff * 1000, covered) << shadingOff << " pixels, worst " << worst;
        EXPECT_LE(worst, 4);
    }
}

// And the same whether its hits are shaded eight at once or one at a time.
TEST(PovCompareTest, ThePictureIsTheSameAtOneFourAndEightThreads) {
    RayScene rays;
    rays.commit(edgeSpheres);
    PictureRequest request;
    request.camera = perspective({1, 2, -20}, {0, 0, 0}, 50, 203, 117);
    request.width = 203;
    request.height = 117;
    request.threads = 1;
    const std::vector<std::uint8_t> one = rays.render(request);
    for (int threads : {4, 8}) {
        request.threads = threads;
        EXPECT_EQ(rays.render(request), one) << threads << " threads";
    }
    request.wideShading = false;
    EXPECT_EQ(rays.render(request), one) << "one hit at a time";
}

} // namespace
