// The whole-chain drawing of discs, outlines and joins against the same
// chain drawn one primitive at a time, pixel for pixel: random chains over
// random viewports and windows, few and small discs (painted back to front)
// and many or huge ones (painted front to back), discs cut by every edge,
// centres just outside, far off, negative or non-finite, radii of 0 to far
// beyond the viewport, every join flag, and the model redraw of each view.
#include "model/model.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "support/kemb_test.h"
#include "views/views.h"

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

class DiscChainTest : public KembTest {
  protected:
    std::mt19937 random{20241223};

    // Each instruction set the chain can be painted with on this machine,
    // chosen in turn by the loops over them; the widest again afterwards.
    std::vector<ChainPath> paths;
    void SetUp() override {
        KembTest::SetUp();
        for (ChainPath path : {ChainPath::Plain, ChainPath::Avx512})
            if (chainPathSupported(path)) paths.push_back(path);
    }
    void TearDown() override {
        useChainPath(paths.back());
        KembTest::TearDown();
    }
    static const char* pathName(ChainPath path) {
        return path == ChainPath::Plain ? "plain" : "AVX-512";
    }

    float uniform(double low, double high) {
        return float(std::uniform_real_distribution<double>(low, high)(random));
    }
    int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

    // The screen under the chain: noise, so that every pixel the chain
    // leaves alone shows.
    void noise() {
        std::uint32_t state = random();
        for (auto& pixel : screen.pixels) {
            state = state * 1664525u + 1013904223u;
            pixel = std::uint8_t(state >> 28);
        }
    }

    // A value for one coordinate of a point of a window from low to high.
    float coordinate(float low, float high) {
        float size = high - low;
        switch (integer(0, 19)) {
        case 0:
            return uniform(low - 3.0 * size, high + 3.0 * size); // near, often outside
        case 1:
            return integer(0, 1) ? low - size * 0.01f : high + size * 0.01f; // just outside
        case 2:
            return integer(0, 1) ? 1e20f : -3e30f;
        case 3:
            return integer(0, 3) ? std::numeric_limits<float>::infinity()
                                 : std::numeric_limits<float>::quiet_NaN();
        default:
            return uniform(low, high);
        }
    }

    // A radius for a window `size` wide: mostly a few pixels, sometimes
    // none, wider than the viewport, huge, negative or not a number.
    float radiusFor(float size, int kind) {
        switch (kind) {
        case 0:
            return uniform(0.0, size * 0.004);
        case 1:
            return -uniform(0.0, size * 0.05);
        case 2:
            return uniform(size * 0.3, size * 3.0);
        case 3:
            return uniform(size * 3.0, size * 30.0);
        case 4:
            return integer(0, 1) ? 1e30f : std::numeric_limits<float>::quiet_NaN();
        default:
            return uniform(0.0, size * 0.05);
        }
    }
};

struct Chain {
    std::vector<float> x, y, radius;
    std::vector<std::int16_t> joinFlag;
};

// The chain drawn as its documentation says, one primitive after the other.
void drawOneByOne(const Chain& chain, const DiscChain& how) {
    for (int i = how.first; i <= how.last; ++i) {
        auto at = std::size_t(i);
        int fill = chain.joinFlag[at] == 0 ? how.startFillColour : how.joinedFillColour;
        fillCircle(chain.x[at], chain.y[at], chain.radius[at], fill);
        drawCircle(chain.x[at], chain.y[at], chain.radius[at], how.outlineColour);
        if (chain.joinFlag[at] == 1)
            drawLine(chain.x[at - 1], chain.y[at - 1], chain.x[at], chain.y[at], how.joinColour);
    }
}

// Equal, or both not a number.
bool same(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

std::string firstDifference(const ScreenState& expected) {
    std::size_t at = 0;
    while (at < screen.pixels.size() && screen.pixels[at] == expected.pixels[at]) ++at;
    if (at == screen.pixels.size()) return "none";
    return std::to_string(at % screenWidth) + "," + std::to_string(at / screenWidth) + " is " +
           std::to_string(screen.pixels[at]) + ", not " + std::to_string(expected.pixels[at]);
}

TEST_F(DiscChainTest, ChainGivesThePixelsOfItsPrimitivesOneByOne) {
    struct Scene {
        int items;        // how many discs
        int radiusKinds;  // radiusFor kinds 0 .. radiusKinds - 1 (5 and up: small)
        const char* what; // for the failure message
    };
    const Scene scenes[] = {
        {40, 8, "few small discs"},           {300, 1, "many dots"},
        {200, 6, "many discs of every size"}, {60, 3, "wide discs over each other"},
        {8, 5, "a few huge discs"},           {1500, 8, "a crowd"},
    };
    for (int round = 0; round < 60; ++round) {
        for (const Scene& scene : scenes) {
            graphicsScreen();
            // The program's viewport, or any other part of the screen.
            if (round % 3 == 0) {
                setViewport(0, 0, 479, 479);
            } else {
                int x1 = integer(0, 639), y1 = integer(0, 479);
                setViewport(x1, y1, std::min(639, x1 + integer(0, 400)),
                            std::min(479, y1 + integer(0, 300)));
            }
            float low = -25.0f, high = 25.0f;
            if (round % 4 == 1) {
                float centre = uniform(-1e4, 1e4), half = uniform(0.5, 300.0);
                low = centre - half;
                high = centre + half;
            }
            bool window = round % 5 != 4; // without a window, coordinates are pixels
            if (window) {
                setWorldWindow(low, low, high, high);
            } else {
                low = 0.0f;
                high = 640.0f;
            }
            Chain chain;
            auto slots = std::size_t(scene.items + 1);
            for (std::size_t i = 0; i < slots; ++i) {
                chain.x.push_back(coordinate(low, high));
                chain.y.push_back(coordinate(low, high));
                chain.radius.push_back(radiusFor(high - low, integer(0, scene.radiusKinds - 1)));
                int flag = integer(0, 9);
                chain.joinFlag.push_back(std::int16_t(flag < 6 ? 1 : flag < 9 ? 0 : flag - 11));
            }
            DiscChain how{chain.x.data(),        chain.y.data(), chain.radius.data(),
                          chain.joinFlag.data(), integer(1, 2),  scene.items,
                          integer(0, 15),        integer(0, 15), integer(0, 15),
                          integer(0, 15)};
            noise();
            screen.lastX = screen.lastY = 7.0f;
            ScreenState before = screen;
            drawOneByOne(chain, how);
            ScreenState expected = screen;
            for (ChainPath path : paths) {
                useChainPath(path);
                screen = before;
                drawDiscChain(how);
                SCOPED_TRACE(std::string(scene.what) + ", round " + std::to_string(round) + ", " +
                             pathName(path));
                ASSERT_TRUE(screen.pixels == expected.pixels)
                    << "first differing pixel " << firstDifference(expected);
                EXPECT_TRUE(same(screen.lastX, expected.lastX));
                EXPECT_TRUE(same(screen.lastY, expected.lastY));
                EXPECT_NE(screen.generation, before.generation);
            }
        }
    }
}

// The viewport's background in one call against the clear and its lines
// drawn one by one: every viewport, a pan near or far, grids of a few to a
// thousand lines, lines that start outside or never reach the viewport, the
// axes' colours among the others, text left in the cleared cells.
TEST_F(DiscChainTest, GridGivesThePixelsOfItsLinesOneByOne) {
    for (int round = 0; round < 400; ++round) {
        graphicsScreen();
        bool viewport = round % 7 != 6; // without one, the clear takes the screen
        if (!viewport) {
        } else if (round % 3 == 0) {
            setViewport(0, 0, 479, 479, integer(0, 15));
        } else {
            int x1 = integer(0, 639), y1 = integer(0, 479);
            setViewport(x1, y1, std::min(639, x1 + integer(0, 400)),
                        std::min(479, y1 + integer(0, 300)));
        }
        float low = -25.0f, high = 25.0f;
        if (round % 4 == 1) {
            float centre = uniform(-1e6, 1e6), half = uniform(0.5, 300.0);
            low = centre - half;
            high = centre + half;
        }
        if (round % 5 != 4)
            setWorldWindow(low, low, high, high);
        else {
            low = 0.0f;
            high = 640.0f;
        }
        float size = high - low;
        float left = coordinate(low, high), right = coordinate(low, high);
        float bottom = coordinate(low, high), top = coordinate(low, high);
        int lines = integer(0, 2) == 0 ? integer(0, 1024) : integer(0, 60);
        std::vector<float> across, upright;
        std::vector<std::uint8_t> acrossColours, uprightColours;
        for (int k = 0; k < lines; ++k) {
            across.push_back(integer(0, 9) ? low + size * float(k) / float(lines)
                                           : coordinate(low, high));
            upright.push_back(integer(0, 9) ? low + size * float(k) / float(lines)
                                            : coordinate(low, high));
            // Mostly the grid's own colours, the axes' among them.
            acrossColours.push_back(
                std::uint8_t(integer(0, 3) ? integer(0, 1) ? 8 : 12 : integer(0, 15)));
            uprightColours.push_back(
                std::uint8_t(integer(0, 3) ? integer(0, 1) ? 8 : 10 : integer(0, 15)));
        }
        GridLines grid;
        grid.across = across.data();
        grid.acrossColours = acrossColours.data();
        grid.acrossCount = integer(0, 5) == 0 ? 0 : lines;
        grid.upright = upright.data();
        grid.uprightColours = uprightColours.data();
        grid.uprightCount = integer(0, 5) == 0 ? 0 : lines;
        grid.left = left;
        grid.right = right;
        grid.bottom = bottom;
        grid.top = top;
        noise();
        for (int cell = 0; cell < 200; ++cell) {
            screen.cellChar[std::size_t(integer(0, int(screen.cellChar.size()) - 1))] = 'k';
            screen.cellColour[std::size_t(integer(0, int(screen.cellColour.size()) - 1))] = 3;
        }
        screen.lastX = screen.lastY = 7.0f;
        ScreenState before = screen;
        clearViewport();
        for (int k = 0; k < grid.acrossCount; ++k)
            drawLine(left, across[std::size_t(k)], right, across[std::size_t(k)],
                     acrossColours[std::size_t(k)]);
        drawUprightLines(upright.data(), uprightColours.data(), grid.uprightCount, bottom, top);
        ScreenState expected = screen;
        screen = before;
        clearViewportWithGrid(grid);
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(screen.pixels == expected.pixels)
            << "first differing pixel " << firstDifference(expected);
        EXPECT_TRUE(screen.cellChar == expected.cellChar);
        EXPECT_TRUE(screen.cellColour == expected.cellColour);
        EXPECT_TRUE(same(screen.lastX, expected.lastX));
        EXPECT_TRUE(same(screen.lastY, expected.lastY));
    }
}

// Wide circles whose outline only just reaches a corner of the viewport, or
// only just misses it, from centres inside and outside.
TEST_F(DiscChainTest, OutlinesGrazingTheViewportCornersKeepTheirPixels) {
    setViewport(100, 50, 579, 429);
    for (float centreX : {240.0f, -2000.0f, 5000.0f, -15000.0f})
        for (float centreY : {190.0f, -3000.0f, 9000.0f}) {
            // Without a window, coordinates count from the viewport's corner.
            for (float cornerX : {0.0f, 479.0f})
                for (float cornerY : {0.0f, 379.0f}) {
                    float reach = std::hypot(cornerX - centreX, cornerY - centreY);
                    for (float change = -2.0f; change <= 2.0f; change += 0.5f) {
                        Chain chain{
                            {0.0f, centreX}, {0.0f, centreY}, {0.0f, reach + change}, {0, 0}};
                        DiscChain how{chain.x.data(),
                                      chain.y.data(),
                                      chain.radius.data(),
                                      chain.joinFlag.data(),
                                      1,
                                      1,
                                      4,
                                      4,
                                      9,
                                      15};
                        noise();
                        ScreenState before = screen;
                        drawOneByOne(chain, how);
                        ScreenState expected = screen;
                        for (ChainPath path : paths) {
                            useChainPath(path);
                            screen = before;
                            drawDiscChain(how);
                            ASSERT_TRUE(screen.pixels == expected.pixels)
                                << pathName(path) << ", centre " << centreX << "," << centreY
                                << " radius " << reach + change << ": "
                                << firstDifference(expected);
                        }
                    }
                }
        }
}

// The model redraw of each view against the plain drawing of every sphere
// and join in slot order, over the program's grid and frame.
TEST_F(DiscChainTest, RedrawShowsEachSphereAndJoinInSlotOrder) {
    for (int round = 0; round < 24; ++round) {
        resetAll();
        graphicsScreen();
        int spheres = round % 3 == 0 ? 5000 : integer(1, 400);
        float size = round % 2 ? 2.0f : 40.0f; // small discs, or discs over each other
        // Slot 0 takes its numbers too, so that every round draws as it
        // always has, but keeps its own: it is never a sphere.
        std::vector<Sphere> chain;
        for (int slot = 0; slot <= spheres; ++slot) {
            Sphere sphere;
            sphere.x = uniform(-30, 30);
            sphere.y = uniform(-30, 30);
            sphere.z = uniform(-30, 30);
            sphere.radius = round % 8 == 7 ? uniform(0, 5000) : uniform(0, size);
            sphere.joinFlag = std::int16_t(slot % 7 == 0 ? 0 : 1);
            if (slot > 0) chain.push_back(sphere);
        }
        replaceStore(chain);
        view.viewNumber = round % 3 + 1;
        view.viewCentreX = round % 4 == 3 ? 20.5f : 0.0f;
        view.viewCentreZ = round % 5 == 4 ? -9.25f : 0.0f;
        view.viewHalfSize = round % 6 == 5 ? 10.0f : 25.0f;

        redrawView();
        ScreenState drawn = screen;

        // The same background, then the spheres one by one.
        clearFrom(1);
        redrawView();
        replaceStore(chain);
        hidePointer();
        for (int slot = 1; slot <= spheres; ++slot) {
            auto at = std::size_t(slot);
            drawSphere(slotCentre(slot), model.sphereRadius[at], model.joinFlag[at] == 0 ? 9 : 15);
            if (model.joinFlag[at] == 1) drawJoinToSlot(slot);
        }
        showPointer();
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(drawn.pixels == screen.pixels)
            << "first differing pixel " << firstDifference(drawn);
        EXPECT_EQ(drawn.lastX, screen.lastX);
        EXPECT_EQ(drawn.lastY, screen.lastY);
    }
}

} // namespace
