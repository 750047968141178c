// The window's present. The palette conversion alone: the 640 x 480
// palette indices compared with the picture shown last, converted to ARGB
// through the 16-entry palette and copied into the texture rows, the work
// the window does inside its backend, done by itself. Where a display is
// there (xvfb-run), the program's own window backend at 1x and 2x: a
// present of a wholly new picture, a present of the X/Y/Z readout alone,
// and a pointer move to the present that shows it.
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
#include "platform/mouse.h"

#include <SDL.h>
#endif
#if KEMB_BENCH_XTEST
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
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

// The program's own window backend at the given scale, opened as a run
// opens it, with the benchmark model in the store and the start screen
// shown and presented; false, with the run skipped, without a display.
bool openWindow(benchmark::State& state, int scale) {
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run for the window figures");
        return false;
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
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    state.SetLabel(driver ? driver : "");
    showStartScreen();
    activeBackend()->present();
    return true;
}

// The window the backend opened.
SDL_Window* programWindow() {
    for (Uint32 id = 1; id < 1000; ++id)
        if (SDL_Window* window = SDL_GetWindowFromID(id)) return window;
    return nullptr;
}

// The whole picture new on every present: the redrawn view and the same
// picture with every pixel's colour changed, in turn, each converted
// through the palette, drawn scaled and sent to the X server.
void wholePresent(benchmark::State& state, int scale) {
    if (!openWindow(state, scale)) return;
    redrawView();
    std::vector<std::uint8_t> first(screen.pixels.begin(), screen.pixels.end());
    std::vector<std::uint8_t> second(first);
    for (std::uint8_t& index : second) index ^= 1;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        std::memcpy(screen.pixels.data(), odd ? second.data() : first.data(), screenPixels);
        ++screen.generation;
        auto start = std::chrono::steady_clock::now();
        activeBackend()->present();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    stopBackend();
}

// The X/Y/Z readout alone changed, as the cursor's move changes it, with
// the pointer where it was; counted too: the share of the frame whose
// picture changed.
void readoutPresent(benchmark::State& state, int scale) {
    if (!openWindow(state, scale)) return;
    double changedShare = 0.0;
    float step = 1.25f;
    for (auto _ : state) {
        std::vector<std::uint8_t> before(screen.pixels.begin(), screen.pixels.end());
        step = -step;
        view.cursorX += step;
        showCoordinates();
        changedShare = double(changedBox(before.data(), screen.pixels.data()).area()) /
                       double(screenWidth * screenHeight);
        auto start = std::chrono::steady_clock::now();
        activeBackend()->present();
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["readout upload share"] = changedShare;
    stopBackend();
}

// The pointer's place in screen pixels for the benchmark's nth move: back
// and forth across the Front view, so that every move changes the readout.
int moveX(int move) {
    return 100 + 40 * (move % 2);
}
int moveY(int move) {
    return 200 + 20 * (move % 3);
}

#if KEMB_BENCH_XTEST
// Moves the system pointer to the window's pixel (x, y) through the X
// server's test extension, as a real mouse would move it; false without
// the extension.
class FakePointer {
  public:
    explicit FakePointer(SDL_Window* window) {
        display = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
            XCloseDisplay(display);
            display = nullptr;
        }
        if (window) SDL_GetWindowPosition(window, &windowX, &windowY);
    }
    ~FakePointer() {
        if (display) XCloseDisplay(display);
    }
    FakePointer(const FakePointer&) = delete;
    FakePointer& operator=(const FakePointer&) = delete;
    bool works() const { return display != nullptr; }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(display, DefaultScreen(display), windowX + x, windowY + y,
                             CurrentTime);
        XFlush(display);
    }

  private:
    Display* display = nullptr;
    int windowX = 0, windowY = 0;
};
#endif

// From a pointer move to the present that shows all of it, through the
// program's own window backend at the given scale. The move comes from
// outside the program, through the X server's test extension (or, where
// that is missing, goes into SDL's event queue as the window system would
// put it there); the keyboard reads take it as the program's wait for a
// key does, the loop tail turns it into the cursor and the X/Y/Z readout,
// and the present that the next keyboard read starts with shows pointer
// and readout together and has reached the X server when it returns.
void inputToPresent(benchmark::State& state, int scale) {
    if (!openWindow(state, scale)) return;
    SDL_Window* window = programWindow();
#if KEMB_BENCH_XTEST
    FakePointer pointer(window);
    if (!pointer.works()) {
        stopBackend();
        state.SkipWithError("the X server has no test extension (XTest)");
        return;
    }
    state.SetLabel("XTest");
#endif
    int move = 0;
    for (auto _ : state) {
        int x = moveX(move), y = moveY(move);
        ++move;
        auto start = std::chrono::steady_clock::now();
#if KEMB_BENCH_XTEST
        pointer.moveTo(x * scale, y * scale);
#else
        SDL_Event event{};
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = SDL_GetWindowID(window);
        event.motion.x = x * scale;
        event.motion.y = y * scale;
        SDL_PushEvent(&event);
#endif
        // A keyboard read waits for the next event and takes it.
        for (int read = 0; read < 100; ++read) {
            benchmark::DoNotOptimize(pollKey());
            if (mouseDevice.pointerX == x && mouseDevice.pointerY == y) break;
        }
        followPointer();
        activeBackend()->present(); // as the next keyboard read begins
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        if (mouseDevice.pointerX != x || mouseDevice.pointerY != y) {
            state.SkipWithError("the pointer move did not reach the window");
            break;
        }
    }
    stopBackend();
}

#endif

} // namespace

void registerPresentBenchmarks() {
    benchmark::RegisterBenchmark(BenchName::convert.c_str(), paletteConversion)
        ->Unit(benchmark::kMicrosecond);
#if KEMB_BENCH_SDL
    benchmark::RegisterBenchmark(BenchName::present1x.c_str(), wholePresent, 1)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(BenchName::present2x.c_str(), wholePresent, 2)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(BenchName::readout1x.c_str(), readoutPresent, 1)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(BenchName::readout2x.c_str(), readoutPresent, 2)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(BenchName::latency1x.c_str(), inputToPresent, 1)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(BenchName::latency2x.c_str(), inputToPresent, 2)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
#endif
}
