// Draws Kemb's icon at build time: the program itself loads a small model
// headless and draws it with its own sphere routines on an empty viewport;
// the middle of the viewport, shrunk to 128 x 128 with each pixel the mean
// of a 3 x 3 block, becomes an RGBA picture in which the background is
// see-through. The same pixels, as a C++ array, go into the window, which
// shows them as its icon.
// Usage: kemb_make_icon MODEL.kmb ICON.png [PIXELS.cpp]
#include "frame/frame.h"
#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/screen.h"
#include "views/views.h"

#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int iconSize = 128;
constexpr int shrink = 3;
// The square of the 480 x 480 viewport the icon shows, centred in it.
constexpr int cropSize = iconSize * shrink;
constexpr int cropLeft = (480 - cropSize) / 2;
constexpr int cropTop = (480 - cropSize) / 2;

std::vector<png_byte> iconPixels() {
    std::vector<png_byte> rgba(std::size_t(iconSize * iconSize * 4));
    for (int y = 0; y < iconSize; ++y) {
        for (int x = 0; x < iconSize; ++x) {
            int red = 0, green = 0, blue = 0, covered = 0;
            for (int dy = 0; dy < shrink; ++dy) {
                for (int dx = 0; dx < shrink; ++dx) {
                    int colour = pixelAt(cropLeft + x * shrink + dx, cropTop + y * shrink + dy);
                    if (colour == 0) continue;
                    std::uint32_t rgb = paletteRgb[static_cast<std::size_t>(colour)];
                    red += int(rgb >> 16 & 255);
                    green += int(rgb >> 8 & 255);
                    blue += int(rgb & 255);
                    ++covered;
                }
            }
            png_byte* pixel = &rgba[std::size_t((y * iconSize + x) * 4)];
            if (covered > 0) {
                pixel[0] = png_byte(red / covered);
                pixel[1] = png_byte(green / covered);
                pixel[2] = png_byte(blue / covered);
            }
            pixel[3] = png_byte(255 * covered / (shrink * shrink));
        }
    }
    return rgba;
}

// The icon's rows of RGBA bytes as the source of the array the window's
// icon is made from.
std::string pixelsSource(const std::vector<png_byte>& rgba) {
    std::string text = "// Drawn by kemb_make_icon: the window's icon, " +
                       std::to_string(iconSize) + " x " + std::to_string(iconSize) + " RGBA.\n" +
                       "extern const int kembIconSize = " + std::to_string(iconSize) + ";\n" +
                       "extern const unsigned char kembIconPixels[] = {\n";
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        text += std::to_string(rgba[i]);
        text += (i + 1) % 24 == 0 ? ",\n" : ",";
    }
    text += "};\n";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: kemb_make_icon MODEL.kmb ICON.png [PIXELS.cpp]\n", stderr);
        return 2;
    }
    RunOptions options;
    options.scriptText = "# the model alone\n";
    StartOptions start;
    start.modelPath = argv[1];
    start.quiet = true;
    if (runProgram(options, start) != 0 || beepsSounded() != 0) {
        std::fprintf(stderr, "kemb_make_icon: cannot load %s\n", argv[1]);
        return 1;
    }
    // The spheres without the grid and the frame.
    clearViewport();
    drawModel();

    std::vector<png_byte> rgba = iconPixels();
    try {
        writeTextFileSafely(argv[2], encodePng(rgba.data(), iconSize, iconSize, true));
        if (argc == 4) writeTextFileSafely(argv[3], pixelsSource(rgba));
    } catch (const KembError& error) {
        std::fprintf(stderr, "kemb_make_icon: cannot write %s (error %d)\n", argv[2], error.code);
        return 1;
    }
    return 0;
}
