// The screen as a PNG picture: 640 x 480 RGB through the palette, encoded
// in memory and written through the safe write like every other file. The
// mouse pointer is an overlay of the window and never in these pixels.
#include "errors.h"
#include "file_io.h"
#include "screen.h"

#include <png.h>

#include <string_view>
#include <vector>

void writeScreenPng(const std::string& path) {
    std::vector<png_byte> rgb(std::size_t(screenWidth * screenHeight * 3));
    for (std::size_t at = 0; at < screen.pixels.size(); ++at) {
        std::uint32_t colour = paletteRgb[screen.pixels[at] & 15];
        rgb[at * 3] = png_byte(colour >> 16);
        rgb[at * 3 + 1] = png_byte(colour >> 8);
        rgb[at * 3 + 2] = png_byte(colour);
    }

    writeFileSafely(path, encodePng(rgb.data(), screenWidth, screenHeight, false));
}

std::string encodePng(const unsigned char* pixels, int width, int height, bool withAlpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = withAlpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // The first call measures, the second encodes.
    png_alloc_size_t size = 0;
    bool encoded = png_image_write_to_memory(&image, nullptr, &size, 0, pixels, 0, nullptr);
    std::string picture(size, '\0');
    encoded =
        encoded && png_image_write_to_memory(&image, picture.data(), &size, 0, pixels, 0, nullptr);
    png_image_free(&image);
    if (!encoded) raiseError(ErrorCode::outOfMemory);
    picture.resize(size);
    return picture;
}
