// The reference of the start-up figures: a minimal SDL2 program, written
// apart from Kemb, that does what each measured start of Kemb does and no
// more. `version` prints a line; `window SCALE` opens a 640 x 480 picture
// at that scale through SDL's software renderer and presents it once, then
// waits for events; `convert IN OUT` reads a file and writes it again
// through a temporary file flushed to the disk and renamed over OUT, the
// folder flushed after it, as the program's safe write does.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int showWindow(int scale) {
    // A window surface of its own, not one through a graphics driver.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_Window* window = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 640 * scale, 480 * scale, 0);
    if (!window) return 1;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) return 1;
    SDL_RenderSetLogicalSize(renderer, 640, 480);
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, 640, 480);
    if (!texture) return 1;
    std::vector<Uint32> pixels(640 * 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) pixels[y * 640 + x] = (x / 8 + y / 8) % 2 ? 0xff5555ff : 0;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), 640 * 4);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    SDL_Event event;
    while (SDL_WaitEvent(&event))
        if (event.type == SDL_QUIT) break;
    SDL_Quit();
    return 0;
}

int copyFile(const char* in, const char* out) {
    std::ifstream input(in, std::ios::binary);
    if (!input) return 1;
    const std::string text{std::istreambuf_iterator<char>(input), {}};
    const std::string temporary = std::string(out) + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                         std::fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (std::fclose(file) != 0 || !written) return 1;
    if (std::rename(temporary.c_str(), out) != 0) return 1;
    // The rename is on the disk once the folder is.
    std::string folder = out;
    folder.erase(folder.find_last_of('/') == std::string::npos ? 0 : folder.find_last_of('/'));
    const int descriptor = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (descriptor < 0) return 1;
    const bool synced = fsync(descriptor) == 0;
    close(descriptor);
    return synced ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "version") == 0) {
        std::printf("reference %d.%d\n", SDL_MAJOR_VERSION, SDL_MINOR_VERSION);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "window") == 0) return showWindow(std::atoi(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "convert") == 0) return copyFile(argv[2], argv[3]);
    std::fputs("usage: kemb_startup_reference version | window SCALE | convert IN OUT\n", stderr);
    return 2;
}
