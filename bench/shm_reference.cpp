// The reference for the window's present: a minimal X client of its own,
// written against Xlib and the shared-memory extension with nothing of
// Kemb's window code. It opens a window of 640 x 480 pixels times the
// scale and shows a picture of palette indices in it: each present
// converts every index through the 16-colour palette straight into a
// shared-memory image, doubling pixels in the same pass at 2x, puts the
// image into the window and waits until the X server has it (XSync), as a
// present of the program does. The pictures are the program's redrawn
// view and the same with every colour changed, in turn, as the program's
// own whole-picture present benchmark shows them.
#include "benches.h"

#if KEMB_BENCH_SHM
#include "scene.h"

#include "frame/frame.h"
#include "platform/screen.h"
#include "views/views.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class ShmWindow {
  public:
    ShmWindow() = default;
    ShmWindow(const ShmWindow&) = delete;
    ShmWindow& operator=(const ShmWindow&) = delete;
    ~ShmWindow() {
        if (image) {
            XShmDetach(display, &segment);
            XDestroyImage(image);
        }
        if (segment.shmaddr) shmdt(segment.shmaddr);
        if (display) XCloseDisplay(display);
    }

    // False when there is no display, no shared memory or no 24-bit visual.
    bool open(int scale) {
        // A virtual X server on a loaded machine now and then refuses a
        // connection; a few tries ride that out.
        for (int attempt = 0; attempt < 3 && !display; ++attempt) display = XOpenDisplay(nullptr);
        if (!display || !XShmQueryExtension(display)) return false;
        int screenNumber = DefaultScreen(display);
        XVisualInfo wanted{};
        if (!XMatchVisualInfo(display, screenNumber, 24, TrueColor, &wanted)) return false;
        width = 640 * scale;
        height = 480 * scale;
        XSetWindowAttributes attributes{};
        attributes.colormap =
            XCreateColormap(display, RootWindow(display, screenNumber), wanted.visual, AllocNone);
        attributes.event_mask = ExposureMask | StructureNotifyMask;
        window = XCreateWindow(display, RootWindow(display, screenNumber), 0, 0, unsigned(width),
                               unsigned(height), 0, 24, InputOutput, wanted.visual,
                               CWColormap | CWEventMask, &attributes);
        gc = XCreateGC(display, window, 0, nullptr);
        XMapWindow(display, window);
        for (XEvent event;;) {
            XNextEvent(display, &event);
            if (event.type == MapNotify) break;
        }
        image = XShmCreateImage(display, wanted.visual, 24, ZPixmap, nullptr, &segment,
                                unsigned(width), unsigned(height));
        if (!image) return false;
        segment.shmid =
            shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
        if (segment.shmid < 0) return false;
        segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
        shmctl(segment.shmid, IPC_RMID, nullptr);
        segment.readOnly = False;
        if (!XShmAttach(display, &segment)) return false;
        XSync(display, False);
        // The 24-bit TrueColor pixel of each palette entry.
        for (std::size_t c = 0; c < colours.size(); ++c) colours[c] = 0xFF000000u | rgb(c);
        return true;
    }

    // The indices converted, scaled and shown.
    void present(const std::uint8_t* indices, int scale) {
        auto* rows = reinterpret_cast<std::uint8_t*>(image->data);
        const auto pitch = std::size_t(image->bytes_per_line);
        for (int y = 0; y < 480; ++y) {
            const std::uint8_t* from = indices + std::size_t(y) * 640;
            auto* to = reinterpret_cast<std::uint32_t*>(rows + std::size_t(y * scale) * pitch);
            if (scale == 1) {
                for (int x = 0; x < 640; ++x) to[x] = colours[from[x] & 15];
            } else {
                for (int x = 0; x < 640; ++x) {
                    std::uint32_t pixel = colours[from[x] & 15];
                    to[2 * x] = pixel;
                    to[2 * x + 1] = pixel;
                }
                std::memcpy(reinterpret_cast<std::uint8_t*>(to) + pitch, to,
                            std::size_t(width) * 4);
            }
        }
        XShmPutImage(display, window, gc, image, 0, 0, 0, 0, unsigned(width), unsigned(height),
                     False);
        XSync(display, False);
    }

  private:
    // The standard 16 colours, written out here.
    static std::uint32_t rgb(std::size_t colour) {
        static constexpr std::array<std::uint32_t, 16> table = {
            0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
            0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
        return table[colour];
    }

    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    int width = 0, height = 0;
    std::array<std::uint32_t, 16> colours{};
};

void shmPresent(benchmark::State& state, int scale) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under xvfb-run for the window figures");
        return;
    }
    ShmWindow window;
    if (!window.open(scale)) {
        state.SkipWithError("no shared-memory X window");
        return;
    }
    loadSceneIntoStore(radiusForPixels(typicalRadiusPixels));
    showStartScreen();
    redrawView();
    std::vector<std::uint8_t> first(screen.pixels.begin(), screen.pixels.end());
    std::vector<std::uint8_t> second(first);
    for (std::uint8_t& index : second) index ^= 1;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        auto start = std::chrono::steady_clock::now();
        window.present(odd ? second.data() : first.data(), scale);
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

} // namespace
#endif

void registerShmReferenceBenchmarks() {
#if KEMB_BENCH_SHM
    benchmark::RegisterBenchmark(BenchName::shmReference1x.c_str(), shmPresent, 1)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
    benchmark::RegisterBenchmark(BenchName::shmReference2x.c_str(), shmPresent, 2)
        ->Unit(benchmark::kMicrosecond)
        ->UseManualTime();
#endif
}
