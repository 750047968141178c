// One present of the window frame after a redraw: the 640 x 480 palette
// indices compared with the picture shown last, converted to ARGB through
// the 16-entry palette and copied into the texture rows. The window keeps
// that conversion inside its backend, so this is the same work done by
// itself. Where a display is there (xvfb-run), the same frame also goes
// through SDL's software renderer into a real window at 1x and 2x.
#include "benches.h"
#include "scene.h"

#include "frame/frame.h"
#include "panel/panel.h"
#include "platform/backend.h"
#include "platform/input.h"
#include "platform/platform.h"
#include "platform/screen.h"
#include "views/views.h"

#include <benchmark/benchmark.h>

#if KEMB_BENCH_SDL
#include <SDL.h>
#endif

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t screenPixels = std::size_t(screenWidth) * screenHeight;
constexpr std::uint32_t opaque = 0xFF000000u;

// The picture last shown and its ARGB form, as the window keeps them.
struct ShownFrame {
    std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(screenPixels, 0);
    std::vector<std::uint32_t> argb = std::vector<std::uint32_t>(screenPixels, opaque);
};

// Converts the screen when it differs from what was shown; true when it did.
bool convertChangedScreen(ShownFrame& shown) {
    if (std::memcmp(shown.indices.data(), screen.pixels.data(), screenPixels) == 0) return false;
    std::memcpy(shown.indices.data(), screen.pixels.data(), screenPixels);
    std::array<std::uint32_t, 16> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = opaque | paletteRgb[i];
    for (std::size_t i = 0; i < screenPixels; ++i) shown.argb[i] = palette[shown.indices[i] & 15];
    return true;
}

void copyRows(const ShownFrame& shown, std::uint8_t* rows, int pitch) {
    for (int y = 0; y < screenHeight; ++y)
        std::memcpy(rows + std::ptrdiff_t(y) * pitch,
                    shown.argb.data() + std::ptrdiff_t(y) * screenWidth,
                    screenWidth * sizeof(std::uint32_t));
}

// A changed pixel in the last row, so that the comparison reads the whole
// picture before it finds the change.
void changeScreen() {
    screen.pixels[screenPixels - 1] ^= 1;
}

void paletteConversion(benchmark::State& state) {
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    redrawView();
    ShownFrame shown;
    std::vector<std::uint32_t> texture(screenPixels);
    for (auto _ : state) {
        changeScreen();
        convertChangedScreen(shown);
        copyRows(shown, reinterpret_cast<std::uint8_t*>(texture.data()),
                 screenWidth * int(sizeof(std::uint32_t)));
        benchmark::ClobberMemory();
    }
}

#if KEMB_BENCH_SDL

// The window as the program opens it: no framebuffer acceleration, the
// software renderer, a logical size of 640 x 480 and a streaming texture.
void sdlPresent(benchmark::State& state, int scale) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run for the window figures");
        return;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        state.SkipWithError("no display: run under xvfb-run for the window figures");
        return;
    }
    // Without a display SDL falls back to drivers that show nothing; their
    // figure would say nothing about a window.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string driverName = driver ? driver : "";
    if (driverName != "x11" && driverName != "wayland") {
        SDL_Quit();
        state.SkipWithError(("no display (SDL video driver \"" + driverName +
                             "\"): run under xvfb-run for the window figures")
                                .c_str());
        return;
    }
    state.SetLabel(driverName);
    SDL_Window* window =
        SDL_CreateWindow("kemb_bench", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         screenWidth * scale, screenHeight * scale, 0);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    SDL_Texture* texture =
        renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, screenWidth, screenHeight)
                 : nullptr;
    if (!texture) {
        state.SkipWithError(SDL_GetError());
    } else {
        SDL_RenderSetLogicalSize(renderer, screenWidth, screenHeight);
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
        redrawView();
        ShownFrame shown;
        for (auto _ : state) {
            changeScreen();
            convertChangedScreen(shown);
            void* pixels = nullptr;
            int pitch = 0;
            if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
                copyRows(shown, static_cast<std::uint8_t*>(pixels), pitch);
                SDL_UnlockTexture(texture);
            }
            SDL_RenderClear(renderer);
            SDL_RenderCopy(renderer, texture, nullptr, nullptr);
            SDL_RenderPresent(renderer);
            SDL_PumpEvents();
        }
    }
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}

// From a pointer move to the present that shows all of it, through the
// program's own window backend at the given scale: the move goes into SDL's
// event queue as the window system would put it there, the keyboard read
// takes it, the loop tail turns it into the cursor and the X/Y/Z readout,
// and the present that the next keyboard read starts with shows pointer and
// readout together. The window and the program's start screen are set up as
// a run sets them up; the pointer goes back and forth across the Front
// view, so that every move changes the readout. Counted too: the share of
// the frame whose picture changed (what the window uploads, beside the
// pointer's own boxes) for one readout change alone.
void inputToPresent(benchmark::State& state, int scale) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run for the window figures");
        return;
    }
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    RunOptions options;
    options.windowScale = scale;
    // A virtual X server on a loaded machine now and then refuses a
    // connection; a few tries ride that out.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) opened = startBackend(options);
    if (!opened) {
        state.SkipWithError("the window does not open");
        return;
    }
    showStartScreen();
    activeBackend()->present();
    int move = 0;
    double changedShare = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(SDL_GetMouseFocus());
        event.motion.x = (100 + 40 * (move % 2)) * scale;
        event.motion.y = (200 + 20 * (move % 3)) * scale;
        ++move;
        SDL_PushEvent(&event);
        benchmark::DoNotOptimize(pollKey()); // takes the move
        followPointer();
        activeBackend()->present(); // as the next keyboard read begins
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // One readout change alone, measured on the picture as the window
    // compares it.
    std::vector<std::uint8_t> before(screen.pixels.begin(), screen.pixels.end());
    view.cursorX += 1.25f;
    showCoordinates();
    changedShare = double(changedBox(before.data(), screen.pixels.data()).area()) /
                   double(screenWidth * screenHeight);
    state.counters["readout upload share"] = changedShare;
    stopBackend();
}

#endif

} // namespace

void registerPresentBenchmarks() {
    benchmark::RegisterBenchmark(BenchName::convert.c_str(), paletteConversion)
        ->Unit(benchmark::kMicrosecond);
#if KEMB_BENCH_SDL
    benchmark::RegisterBenchmark(BenchName::present1x.c_str(), sdlPresent, 1)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::present2x.c_str(), sdlPresent, 2)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(BenchName::latency1x.c_str(), inputToPresent, 1)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(BenchName::latency2x.c_str(), inputToPresent, 2)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
#endif
}
