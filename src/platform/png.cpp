// The screen as a PNG picture: 640 x 480 RGB through the palette. The
// mouse pointer is an overlay of the window and never in these pixels.
#include "errors.h"
#include "file_io.h"
#include "screen.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <vector>

void writeScreenPng(const std::string& path) {
    std::vector<png_byte> rgb(std::size_t(screenWidth * screenHeight * 3));
    for (std::size_t at = 0; at < screen.pixels.size(); ++at) {
        std::uint32_t colour = paletteRgb[screen.pixels[at] & 15];
        rgb[at * 3] = png_byte(colour >> 16);
        rgb[at * 3 + 1] = png_byte(colour >> 8);
        rgb[at * 3 + 2] = png_byte(colour);
    }

    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) raiseError(fileErrorCode(errno));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = screenWidth;
    image.height = screenHeight;
    image.format = PNG_FORMAT_RGB;
    errno = 0;
    bool written = png_image_write_to_stdio(&image, file, 0, rgb.data(), 0, nullptr) != 0;
    int writeErrno = errno;
    png_image_free(&image);
    bool closed = std::fclose(file) == 0;
    if (!closed && writeErrno == 0) writeErrno = errno;
    if (!written || !closed) {
        std::remove(path.c_str());
        raiseError(writeErrno ? fileErrorCode(writeErrno) : ErrorCode::deviceIoError);
    }
}
