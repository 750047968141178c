// The shared software screen: 640 x 480 pixels in 16 colours with an
// 80 x 30 text grid on the same pixels, the drawing viewport and world
// window, and the raster primitives every layer above draws with.
#pragma once

#include <array>
#include <cstdint>
#include <string>

constexpr int screenWidth = 640;
constexpr int screenHeight = 480;
constexpr int textColumns = 80;
constexpr int graphicsTextRows = 30;
constexpr int reportTextRows = 25;
constexpr int cellWidth = 8;
constexpr int cellHeight = 16;

// The shared software screen that every backend shows. Pixels hold palette
// indices 0-15; each text cell remembers the character last written into it
// and its colour, for the text dump.
struct ScreenState {
    std::array<std::uint8_t, screenWidth * screenHeight> pixels{};
    std::array<char, textColumns * graphicsTextRows> cellChar{};
    std::array<std::uint8_t, textColumns * graphicsTextRows> cellColour{};
    bool textMode = false; // the 80 x 25 text screen of the memory report
    int textRows = graphicsTextRows;
    int cursorRow = 1;       // 1-based
    int cursorColumn = 1;    // 1-based
    bool cursorHeld = false; // a character went into column 80
    int textColour = 7;
    // Drawing viewport, inclusive screen pixels.
    bool viewportSet = false;
    int viewX1 = 0, viewY1 = 0, viewX2 = screenWidth - 1, viewY2 = screenHeight - 1;
    // World window, y up; without one, coordinates are viewport pixels.
    bool windowSet = false;
    float windowX1 = 0.0f, windowY1 = 0.0f, windowX2 = 0.0f, windowY2 = 0.0f;
    // The graphics position that a line from the last point starts at.
    float lastX = 0.0f, lastY = 0.0f;
    // Bumped whenever a pixel or a cell changes, so backends present only
    // when something is new.
    std::uint64_t generation = 0;
    // The box of pixels that graphics may have drawn into since the screen
    // was set (empty while x1 > x2): a text cell outside it still shows
    // exactly the character and colour it remembers.
    int drawnX1 = screenWidth, drawnY1 = screenHeight, drawnX2 = -1, drawnY2 = -1;
};
extern ScreenState screen;

// The standard 16-colour palette as 0xRRGGBB.
extern const std::array<std::uint32_t, 16> paletteRgb;

// Switching screens clears the whole screen and drops viewport and window.
void graphicsScreen();
void textScreen();

// Viewport (x1, y1)-(x2, y2) in screen pixels, inclusive; a border colour of
// 0-15 draws a one-pixel frame just outside it, -1 draws none.
void setViewport(int x1, int y1, int x2, int y2, int borderColour = -1);
// Colour 0 over the viewport when one is set, else over the whole screen.
void clearViewport();
void setWorldWindow(float x1, float y1, float x2, float y2);
void resetWorldWindow();

// World coordinate of a viewport pixel column or row, and the screen pixel
// nearest to a world point (ties to even). Without a world window the
// coordinates are viewport pixels.
float pixelToWorldX(int pixelX);
float pixelToWorldY(int pixelY);
int worldToPixelX(float worldX);
int worldToPixelY(float worldY);

// Drawing in world coordinates, clipped to the viewport. Colours 0-15.
void plotPoint(float x, float y, int colour);
void drawLine(float x1, float y1, float x2, float y2, int colour);
void lineTo(float x, float y, int colour); // from the graphics position
void drawBox(float x1, float y1, float x2, float y2, int colour);
// Circle with the radius measured along x.
void drawCircle(float x, float y, float radius, int colour);
// 4-connected fill from the seed up to the border colour.
void floodFill(float x, float y, int fillColour, int borderColour);
// Exactly the pixels that drawCircle(x, y, radius, b) followed by
// floodFill(x, y, fillColour, b) would paint, for a border colour b found
// nowhere else on screen, filled span by span without drawing the circle.
void fillCircle(float x, float y, float radius, int fillColour);

// A chain of discs with their outlines and the joins between them, in one
// call: for each item i from first to last, exactly the pixels of
//   fillCircle(x[i], y[i], radius[i], fill), with fill the start colour
//     where joinFlag[i] is 0 and the joined colour otherwise,
//   drawCircle(x[i], y[i], radius[i], outlineColour),
//   and where joinFlag[i] is 1, drawLine(x[i - 1], y[i - 1], x[i], y[i],
//     joinColour) (item first - 1 is read only as the start of that join),
// one after the other, with the graphics position left as they leave it.
struct DiscChain {
    const float* x = nullptr;
    const float* y = nullptr;
    const float* radius = nullptr;
    const std::int16_t* joinFlag = nullptr;
    int first = 1, last = 0;
    int outlineColour = 0, joinColour = 0, startFillColour = 0, joinedFillColour = 0;
};
void drawDiscChain(const DiscChain& chain);

// The instruction sets drawDiscChain can paint with, all giving the same
// pixels. It takes the widest this machine has; the tests that compare them
// choose each in turn (false when this machine lacks it).
enum class ChainPath { Plain, Avx512 };
bool chainPathSupported(ChainPath path);
bool useChainPath(ChainPath path);

// Upright lines from (h[k], bottom) to (h[k], top) in colours[k], for k
// from 0 to count - 1: exactly the pixels of drawLine for each in turn,
// with the graphics position left as the last leaves it.
void drawUprightLines(const float* h, const std::uint8_t* colours, int count, float bottom,
                      float top);

// The viewport's background: the viewport cleared as clearViewport clears
// it, then lines from (left, across[k]) to (right, across[k]) in
// acrossColours[k], then upright lines from (upright[k], bottom) to
// (upright[k], top) in uprightColours[k]: exactly the pixels of
// clearViewport, drawLine for each line across and drawUprightLines, with
// the graphics position left as the last line leaves it.
struct GridLines {
    const float* across = nullptr;
    const std::uint8_t* acrossColours = nullptr;
    int acrossCount = 0;
    const float* upright = nullptr;
    const std::uint8_t* uprightColours = nullptr;
    int uprightCount = 0;
    float left = 0.0f, right = 0.0f, bottom = 0.0f, top = 0.0f;
};
void clearViewportWithGrid(const GridLines& grid);

// Reading a pixel of the screen (tests and the pointer overlay).
int pixelAt(int pixelX, int pixelY);

// The screen as a 640 x 480 PNG.
void writeScreenPng(const std::string& path);
// Rows of 8-bit RGB (or RGBA) pixels as the bytes of a PNG file; raises
// "Out of memory" when they cannot be encoded.
std::string encodePng(const unsigned char* pixels, int width, int height, bool withAlpha);
